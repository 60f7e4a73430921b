// ZBFFileImp: what the file itself writes: its header, the link to each
// completed stack, and at the end the text map with the OME-XML of its root;
// flushing and finishing a file.
#include <sstream>

#include "ZarnIo/JsonXml.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zbf/zbf_format.h"

namespace {

namespace zbf = Zarn::zbf;

const char* const ome_xml_key = "ome_xml";

// Runs a write at the file's position. A write refused part way leaves the
// file where it began, so that a retry puts the bytes there again rather
// than behind the part that got through.
template <class Write>
void write_in_place(ZFile& file, Write write)
{
    const uint64_t start = file.tell();
    try {
        write();
    } catch (...) {
        file.seek(start);
        throw;
    }
}

}  // namespace

void ZBFFileImp::write_file_header()
{
    if (!header_pending_)
        return;
    header_start_ = tell();
    zbf::FileHeader header;
    header.version = format_version_;
    if (description_.size() > 0xFFFFFFFFu)
        Zarn::raise_error("File description too long for the file!");
    header.description_length = uint32_t(description_.size());
    unsigned char block[zbf::file_header_size];
    zbf::encode(header, block);
    zbf::Bytes bytes;
    bytes.raw(block, sizeof block);
    bytes.raw(description_.data(), description_.size());
    // 0 until the map is written: a file cut short has no map to read.
    if (format_version_ > 1)
        bytes.u64(map_position_);
    write_in_place(*this, [&] { bytes.write_to(*this); });
    pending_link_ = header_start_ + zbf::first_stack_field;
    map_field_position_ = header_start_ + zbf::file_header_size + description_.size();
    header_end_ = tell();
    header_pending_ = false;
}

void ZBFFileImp::flush()
{
    require_owner();
    if (!writable_)
        return;
    write_file_header();
    if (!stacks_.empty() && stacks_.back()->state_ != 0)
        stacks_.back()->commit(0);
}

void ZBFFileImp::finish_writing()
{
    if (writable_) {
        flush();
        if (format_version_ > 1) {
            // The map goes down whole before the header points at it: until
            // then the header keeps the map it had (none in a new file), so
            // a file cut short here still opens with all its stacks.
            const uint64_t map_position = tell();
            write_ome_xml();
            zbf::patch_u64(*this, map_field_position_, map_position);
            map_position_ = map_position;
        }
    } else if (ZFile::is_open() && format_version_ > 1 && end_of_map_ != 0) {
        zbf::seek_to(*this, end_of_map_);
    }
    release_stacks();
}

void ZBFFileImp::write_ome_xml()
{
    // A root nobody touched says nothing new: the text read from the file
    // (with its creator and UUID) stays as it was.
    const auto stored = string_map_.find(ome_xml_key);
    if (!(stored != string_map_.end() && ome_root_ == fresh_root_)) {
        std::ostringstream text;
        Json::write_xml(ome_root_, text);
        string_map_[ome_xml_key] = text.str();
    }
    write_in_place(*this, [&] { zbf::write_string_map(*this, string_map_); });
}

void ZBFFileImp::on_stack_finished(const ZBFStackImp* stack)
{
    if (stacks_.empty() || stacks_.back().get() != stack)
        Zarn::raise_error("Invalid call to on_stack_finished()!");
    if (pending_link_ != 0)
        zbf::patch_u64(*this, pending_link_, stack->stack_start_);
    pending_link_ = stack->stack_start_ + zbf::next_stack_field;
}
