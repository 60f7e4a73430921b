// ZBFFileImp: opening a file in its mode, walking the chain of stacks,
// handing out stacks and reading or writing whole ones. What the file writes
// of its own, its settings and its tie to a process have files of their own.
#include <cstdint>
#include <cstring>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zbf/zbf_format.h"
#include "ZarnIo/zbf/zbf_reader.h"

namespace {

namespace zbf = Zarn::zbf;

// The in-memory stack read_stack fills: it keeps the stored description as
// a stack read from the file does, its OME lists within ome_bytes. Its
// samples are not zeroed first, since the read overwrites every one of them
// or the stack is dropped.
class StoredStack : public ZStackImp {
public:
    explicit StoredStack(uint64_t ome_bytes) : ZStackImp(0u)
    {
        set_stored_description(true);
        set_stored_ome_bytes(ome_bytes);
    }
    using ZStackImp::create_in_block;
    using ZStackImp::create_unzeroed;
};

bool little_endian_host()
{
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1;
}

}  // namespace

ZBFFileInterface::~ZBFFileInterface() = default;

ZBFFileImp::ZBFFileImp()
    : file_link_(new ZBFFileImp*(this)), ome_reference_(&ome_root_), ome_(ome_reference_)
{
    if (!little_endian_host())
        Zarn::raise_error("Machines with big endian currently not supported!");
    fresh_root_ = ome_root_;
}

ZBFFileImp::~ZBFFileImp()
{
    if (foreign()) {
        let_go_foreign();
        return;
    }
    try {
        finish_writing();
    } catch (...) {
        // A file that cannot be finished stays as far as it got, with what
        // its stacks still hold, and no stack keeps pointing at it.
        release_stacks();
    }
}

void ZBFFileImp::open(const ZPropstring& path, ZFile::mode mode)
{
    // A mode from outside may hold any number: it is taken as one.
    const int m = mode;
    zbf::within_memory([&] {
        open_here([&] {
            if (m == ZFile::read_mode && open_dbl(path) == 0)
                return;
            ZFile::open(path, ZFile::mode(m));
            opened_by_path_ = true;
            read_header(m);
        });
    });
}

void ZBFFileImp::attach(int handle, ZFile::mode mode)
{
    // Taken as a number, as in open: mode itself is read once, here.
    const int m = mode;
    zbf::within_memory([&] {
        open_here([&] {
            if (m < 0 || m > 2)
                Zarn::raise_error_code(-15, "Invalid opening mode!");
            ZFile::attach(handle, ZFile::mode(m));
            read_header(m);
        });
    });
}

void ZBFFileImp::close()
{
    require_owner();
    finish_writing();
    ZFile::close();
    owner_ = ZProcessToken();
}

int ZBFFileImp::detach()
{
    require_owner();
    finish_writing();
    owner_ = ZProcessToken();
    return ZFile::detach();
}

void ZBFFileImp::read_header(int mode)
{
    release_stacks();
    writable_ = false;
    switch (mode) {
    case ZFile::read_mode:
        read_file_header();
        break;
    case ZFile::write_mode:
        pending_link_ = 0;
        header_pending_ = true;
        writable_ = true;
        break;
    case ZFile::append_mode:
        read_file_header();
        zbf::seek_to(*this, ZFile::seek(~uint64_t(0)));
        writable_ = true;
        break;
    default:
        Zarn::raise_error_code(-15, "Invalid opening mode!");
    }
}

void ZBFFileImp::read_file_header()
{
    const uint64_t start = tell();
    const uint64_t file_end = ZFile::seek(~uint64_t(0));
    zbf::seek_to(*this, start);
    header_start_ = start;
    uint64_t first_link = 0;
    // One buffer serves the header and every stack head and trailer, so a
    // chain of small stacks is read once, not a buffer's worth per stack.
    zbf::Reader in(*this, file_end);
    try {
        pending_link_ = start + zbf::first_stack_field;
        unsigned char block[zbf::file_header_size];
        in.read(block, sizeof block);
        zbf::FileHeader header;
        if (!zbf::decode(block, header))
            Zarn::raise_error_code(-4, "No ZBF file header found!");
        format_version_ = header.version;
        in.text(description_, header.description_length);
        if (format_version_ > 1) {
            map_field_position_ = in.tell();
            map_position_ = in.u64();
            const uint64_t after_field = in.tell();
            // 0: the writer never finished; the stacks it completed are
            // still linked, and there is no map to read.
            if (map_position_ != 0) {
                if (map_position_ < after_field || map_position_ > file_end ||
                    file_end - map_position_ < 4)
                    Zarn::raise_error_code(-4, "Invalid string map position specified in header!");
                in.seek(map_position_);
                in.string_map(string_map_);
                end_of_map_ = in.tell();
                in.seek(after_field);
            }
        }
        header_end_ = in.tell();
        header_pending_ = false;
        first_link = header.first_stack;
    } catch (...) {
        ZFile::seek(start);
        throw;
    }

    try {
        // The stacks' OME lists share one budget, however many the file
        // declares.
        uint64_t ome_bytes_left = zbf::ome_budget(file_end);
        uint64_t previous = 0;
        for (uint64_t link = first_link; link != 0;) {
            // Each head lies after the header and after the head before it,
            // with room for itself: the chain cannot loop.
            if (link < header_end_ || link <= previous || link > file_end ||
                file_end - link < zbf::stack_header_size)
                Zarn::raise_error_code(-4, "Invalid stack position specified in header!");
            in.seek(link);
            pending_link_ = link + zbf::next_stack_field;
            boost::shared_ptr<ZBFStackImp> stack(new ZBFStackImp(this));
            stack->set_stored_ome_bytes(ome_bytes_left);
            const uint64_t next = stack->read_header(in);
            ome_bytes_left -= std::min(ome_bytes_left, stack->ome_list_bytes());
            stack->state_ = 0;
            stack->committed_ = true;
            stacks_.push_back(stack);
            previous = link;
            link = next;
        }
    } catch (...) {
        ZFile::seek(header_end_);
        throw;
    }
    zbf::seek_to(*this, header_end_);
}

void ZBFFileImp::release_stacks()
{
    // Every stack of this opening and every copy of one, wherever it went,
    // reaches the file through the one link: emptied, it cuts them all off.
    *file_link_ = nullptr;
    file_link_.reset(new ZBFFileImp*(this));
    for (const auto& stack : stacks_)
        stack->segment_.end();
    for (const auto& handed : handed_out_) {
        if (const auto stack = handed.lock())
            dynamic_cast<ZBFStackImp*>(stack.get())->segment_.end();
    }
    stacks_.clear();
    handed_out_.clear();
}

boost::shared_ptr<ZBFStackInterface> ZBFFileImp::new_stack(bool without_data)
{
    require_owner();
    if (!ZFile::is_open() || !writable_)
        Zarn::raise_error("File not open for writing!");
    flush();
    boost::shared_ptr<ZBFStackImp> stack(new ZBFStackImp(this));
    stack->set_compression(compression_type_, compression_level_);
    stack->data_less_ = without_data;
    stacks_.push_back(stack);
    return stack;
}

const ZBFStackImp& ZBFFileImp::stored_stack(unsigned index) const
{
    require_owner();
    if (index >= stacks_.size())
        Zarn::raise_error_code(-4, "Invalid stack index %d!", int(index));
    return *stacks_[index];
}

boost::shared_ptr<ZBFStackInterface> ZBFFileImp::stack(unsigned index)
{
    const ZBFStackImp& stored = stored_stack(index);
    return zbf::within_memory([&] {
        boost::shared_ptr<ZBFStackImp> copy(new ZBFStackImp(stored));
        // Copies already gone need no cutting off.
        for (size_t i = handed_out_.size(); i-- > 0;)
            if (handed_out_[i].expired())
                handed_out_.erase(handed_out_.begin() + long(i));
        handed_out_.push_back(copy);
        return boost::shared_ptr<ZBFStackInterface>(copy);
    });
}

void ZBFFileImp::write_stack(const ZStackInterface* stack, int type)
{
    require_owner();
    const boost::shared_ptr<ZBFStackInterface> target = new_stack(false);
    target->create(stack, type);
    target->write(stack->get_dt(), stack->get_data_ptr(), nullptr, 0xFFFFFFFFu);
}

boost::shared_ptr<ZStackInterface> ZBFFileImp::read_stack(unsigned index, int type)
{
    return read_whole(index, type, false);
}

boost::shared_ptr<ZStackInterface> ZBFFileImp::read_stack_in_block(unsigned index)
{
    return read_whole(index, 0, true);
}

boost::shared_ptr<ZStackInterface> ZBFFileImp::read_whole(unsigned index, int type, bool in_block)
{
    const ZBFStackImp& stored = stored_stack(index);
    return zbf::within_memory([&] {
        // Described from the file's own stack, not a copy of it: the
        // description, OME lists and all, is made once, the lists within
        // the budget opening gave the stack.
        boost::shared_ptr<StoredStack> result(new StoredStack(stored.stored_ome_bytes()));
        if (in_block)
            result->create_in_block(&stored, type);
        else
            result->create_unzeroed(&stored, type);
        // Every sample is written, or the exception drops the stack.
        ZBFStackImp reader(stored, ZBFStackImp::SamplesOnly());
        reader.read_all(result->get_dt(), result->get_data_ptr(), nullptr);
        return boost::shared_ptr<ZStackInterface>(result);
    });
}

uint64_t ZBFFileImp::seek_stack_end(unsigned index)
{
    require_owner();
    if (writable_ || !ZFile::is_open())
        Zarn::raise_error("File must be open in read mode to allow seeking to end of file!");
    if (index >= stacks_.size())
        Zarn::raise_error("Invalid stack number!");
    zbf::seek_to(*this, stacks_[index]->end_);
    return stacks_[index]->end_;
}
