// ZBFStackImp: construction, the layout and the other changes of the
// description, the compression and flush settings, and the checks that
// writing, reading and those changes share.
#include <functional>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zbf/zbf_samples.h"

namespace {

namespace zbf = Zarn::zbf;

// The product of all extents but the last; the description's own limit
// when it does not fit 32 bits.
unsigned slice_of(const std::vector<unsigned>& sizes)
{
    // Multiplied in 64 bits and checked after each factor, so it cannot wrap before it is refused:
    // a value within the limit times a 32-bit extent still fits. Sizes {640, 480, 0} give 307200;
    // a single extent gives 1, the empty product.
    uint64_t product = 1;
    for (size_t i = 0; i + 1 < sizes.size(); ++i) {
        product *= sizes[i];
        if (product > ZARN_MAX_COUNT)
            Zarn::raise_error("The product exceeds the maximum size.");
    }
    return unsigned(product);
}

// A stored description of other's element type and sizes, and nothing else:
// it holds no OME channels or planes whatever the sizes ask for.
ZStackInfoImp sizes_and_type(const ZStackInfoImp& other)
{
    struct Bare : ZStackInfoImp {
        explicit Bare(const ZStackInfoImp& of)
        {
            set_stored_description(true);
            set_stored_ome_bytes(0);
            create(of.get_sizes(), of.get_dt());
        }
    };
    // Returning slices Bare to its base, which loses nothing because Bare adds no fields.
    return Bare(other);
}

}  // namespace

// The file's link is kept beside the plain pointer: require_file() looks through it and so notices
// a file that has been closed. A null file gives a null link, which is refused there too.
ZBFStackImp::ZBFStackImp(ZBFFileImp* file)
    : ZStackInfoImp(0), file_link_(file != nullptr ? file->file_link_ : nullptr), file_(file)
{
    set_stored_description(true);
}

ZBFStackImp::ZBFStackImp(const ZBFStackImp& other) : ZBFStackImp(other, other, other.tags_) {}

ZBFStackImp::ZBFStackImp(const ZBFStackImp& other, SamplesOnly)
    : ZBFStackImp(other, sizes_and_type(other), {})
{
}

// Both copy constructors end here. file_ starts null until require_file() fetches it through the
// link. segment_ and conversion_ are not taken over, so read() sets up a segment of the copy's
// own.
ZBFStackImp::ZBFStackImp(const ZBFStackImp& other, const ZStackInfoImp& description,
                         const std::map<std::string, std::string>& tags)
    : ZStackInfoInterface(other),
      ZBFStackInterface(other),
      ZStackInfoImp(description),
      tags_(tags),
      file_link_(other.file_link_),
      file_(nullptr),
      data_less_(other.data_less_),
      compression_type_(other.compression_type_),
      compression_level_(other.compression_level_),
      state_(other.state_),
      committed_(other.committed_),
      data_start_(other.data_start_),
      data_length_(other.data_length_),
      stack_start_(other.stack_start_),
      end_(other.end_),
      slice_size_(other.slice_size_),
      remaining_(other.remaining_),
      written_(other.written_),
      next_position_(other.next_position_),
      growing_(other.growing_),
      flush_block_size_(other.flush_block_size_),
      flush_positions_(other.flush_positions_)
{
}

ZBFStackImp::~ZBFStackImp() = default;

void ZBFStackImp::create(const std::vector<unsigned>& sizes, int type)
{
    require_own_process();
    if (state_ != -1)
        Zarn::raise_error("Cannot set data layout!");
    // A last extent of 0 makes a growing stack, whose length follows from the samples written:
    // with slices of 307200 samples, 614400 written samples make the last extent 2.
    const bool grows = !sizes.empty() && sizes.back() == 0;
    // Computed before anything changes, so a product over the limit leaves the stack as it was.
    const unsigned slice = grows ? slice_of(sizes) : 1;
    // If the base class's create() throws, state_ is still -1 and no growing layout is left
    // behind, so the call can be repeated.
    growing_ = false;
    slice_size_ = 1;
    ZStackInfoImp::create(sizes, type);
    growing_ = grows;
    slice_size_ = slice;
    state_ = 1;
}

void ZBFStackImp::create(const ZStackInfoInterface* other, int type)
{
    // Sets the sizes through create(sizes, type) above.
    set_layout([&] { ZStackInfoImp::create(other, type); });
}

void ZBFStackImp::create(const ZStackInfoInterface* other, const ZStackRegion& region)
{
    set_layout([&] { ZStackInfoImp::create(other, region); });
}

void ZBFStackImp::set_layout(const std::function<void()>& layout)
{
    require_own_process();
    if (state_ != -1)
        Zarn::raise_error("Cannot set data layout!");
    try {
        layout();
    } catch (...) {
        // The layout call may have passed through create(sizes, type), which sets state_ to 1,
        // before a later step of it failed. Going back to -1 lets a layout be set again.
        state_ = -1;
        throw;
    }
    state_ = 1;
}

void ZBFStackImp::set_stack_position(const ZStackPosition& position)
{
    require_own_process();
    ZStackInfoImp::set_stack_position(position);
}

void ZBFStackImp::check_unlocked() const
{
    require_own_process();
    ZStackInfoImp::check_unlocked();
}

void ZBFStackImp::set_compression(int type, int level)
{
    require_own_process();
    // Once writing has begun (state 2) the head on disk already names the type and level. The
    // values are not checked here: write_header() refuses types other than 0 and 1, and write() a
    // level above 9 for type 1.
    if (state_ != -1 && state_ != 1)
        Zarn::raise_error("Cannot change compression mode!");
    compression_type_ = type;
    compression_level_ = level;
}

void ZBFStackImp::compression(int& type, int& level) const
{
    type = compression_type_;
    level = compression_level_;
}

void ZBFStackImp::set_flush_block_size(unsigned bytes)
{
    require_own_process();
    if (state_ != 1)
        Zarn::raise_error("Flush block size can only be set before starting to write!");
    // choose_flush_block_size() has the last word at the first write: data under 65536 bytes gets
    // no flush blocks whatever is set here.
    flush_block_size_ = bytes;
}

void ZBFStackImp::require_file()
{
    file_ = file_link_ != nullptr ? *file_link_ : nullptr;
    if (file_ == nullptr)
        Zarn::raise_error("Cannot access ZBFStack, file has been closed!");
    file_->require_owner();
}

// Unlike require_file(), this lets a stack with no file or a closed one pass, since changing the
// description in memory needs no file.
void ZBFStackImp::require_own_process() const
{
    if (file_link_ != nullptr && *file_link_ != nullptr)
        (*file_link_)->require_owner();
}

void ZBFStackImp::check_sample_size(int type) const
{
    // Cells, structures, texts and unknown codes have no element size: no
    // samples of theirs can be counted or converted.
    if (zbf::element_size(type) == 0 || zbf::element_size(get_dt()) == 0)
        Zarn::raise_error("Samples of type '%s' cannot be transferred!",
                          zarn_dt_get_name(zbf::element_size(type) == 0 ? type : get_dt()));
}

uint64_t ZBFStackImp::data_bytes() const
{
    // Widened before multiplying, because callers compare the result with the 32-bit limit: 2^30
    // elements of 8 bytes are 2^33 bytes, which would wrap to 0 in 32 bits.
    return uint64_t(get_number_of_elements()) * zbf::element_size(get_dt());
}
