// ZBFStackImp: the stack head and trailer on disk.
//
// The head is written at the first write and locks the description; the
// trailer follows the data at completion, after which the head's data
// length (and a growing stack's last extent) are patched in place. The
// reader checks every stored length and count against the file before it
// allocates for it.
#include <algorithm>
#include <cstring>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/ZarnPropXml.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zbf/zbf_format.h"
#include "ZarnIo/zbf/zbf_reader.h"
#include "ZarnIo/zbf/zbf_samples.h"

namespace {

namespace zbf = Zarn::zbf;

// These paths are used both to store the position and to find it again, so changing one makes the
// member unfindable in files already written.
const char* const axes_member = "global_pos.axes";
const char* const offset_member = "global_pos.offset";
const char* const projection_member = "global_pos.projection";

// The member at path, or an empty property (whose typed read then names
// the type it lacks) when there is none.
const ZProp& member_or_empty(const ZProp& root, const char* path)
{
    // Static because the function hands out a reference to it.
    static const ZProp none;
    try {
        return root.getp(path);
    } catch (const ZarnError&) {
        return none;
    }
}

}  // namespace

void ZBFStackImp::write_header()
{
    // The cast turns negative types into large numbers, so one comparison refuses them as well,
    // before a byte of the head is written.
    if (unsigned(compression_type_) > 1)
        Zarn::raise_error("Invalid compression type specified!");
    // The data length is not known yet and keeps its default here; write_trailer() patches it once
    // the data is complete.
    zbf::StackHeader head;
    const unsigned rank = get_rank();
    // write() has already refused ranks above zbf::max_rank, which keeps the loop inside the
    // head's fixed arrays.
    head.rank = rank;
    for (unsigned i = 0; i < rank; ++i) {
        head.sizes[i] = get_sizes()[i];
        head.lengths[i] = get_lengths()[i];
        head.offsets[i] = get_offsets()[i];
    }
    head.type = uint32_t(get_dt());
    head.compression = uint32_t(compression_type_);
    head.level = uint32_t(compression_level_);
    const std::string& name = get_name();
    const std::string& description = get_description();
    if (name.size() > 0xFFFFFFFFu || description.size() > 0xFFFFFFFFu)
        Zarn::raise_error("Stack name or description too long for the file!");
    head.name_length = uint32_t(name.size());
    head.description_length = uint32_t(description.size());
    head.data_present = data_less_ ? 0 : 1;

    unsigned char block[zbf::stack_header_size];
    zbf::encode(head, block);
    // The fixed block is followed directly by the name and description without separators. The
    // reader splits them by the two lengths in the block and takes the byte after them as the
    // start of the data.
    zbf::Bytes bytes;
    bytes.raw(block, sizeof block);
    bytes.raw(name.data(), name.size());
    bytes.raw(description.data(), description.size());
    bytes.write_to(*file_);
    // From here the trailer describes the stack as it is now.
    set_locked(true);
}

// Called by complete() when data_length_ and a growing stack's last extent are final and the file
// stands at the end of the data. What follows the record has no markers of its own, so its order
// here must match read_header(): labels, column positions, column labels, metadata, flush
// positions, tags.
void ZBFStackImp::write_trailer()
{
    const unsigned rank = get_rank();
    std::string metadata;
    try {
        const ZStackPosition& position = get_stack_position();
        ZProp meta;
        meta[axes_member] = ZProp(position.axes);
        meta[offset_member] = ZProp(position.offset);
        meta[projection_member] = ZProp(position.projection);
        zarn_export_xml(metadata, meta, 2);
    } catch (const ZarnError& e) {
        Zarn::raise_error("Invalid meta information! Could not export to xml.\n%s", e.what());
    }
    // Keeps the text in memory the same as the one that goes to the file.
    set_meta_data_string(metadata);

    zbf::TrailerRecord record;
    // Unit slots beyond the rank carry nothing and are written as zero
    // bytes; a reader's default for a slot it does not get stays
    // dimensionless.
    for (unsigned i = rank; i < zbf::max_rank; ++i)
        record.units[i] = zbf::UnitRecord{};
    for (unsigned i = 0; i < rank; ++i) {
        // The flags tell the reader which axes have a list further on. An equidistant axis needs
        // none, as the head holds its length and offset.
        record.column_position_flags[i] = is_equidistant(i) ? 0 : 1;
        record.column_label_flags[i] = get_col_labels(i).empty() ? 0 : 1;
        zbf::store_unit_record(get_units(i), record.units[i]);
    }
    zbf::store_unit_record(get_data_units(), record.data_unit);
    if (metadata.size() > 0xFFFFFFFFu)
        Zarn::raise_error("Invalid meta information! Could not export to xml.\n%s", "too long");
    record.metadata_length = uint32_t(metadata.size());
    // Without a block size no positions are stored; the reader in turn takes over the block size
    // only when the count is above 0.
    record.flush_count = flush_block_size_ != 0 ? flush_positions_.size() : 0;
    record.flush_block_size = flush_block_size_;
    record.tag_map_size = zbf::string_map_size(tags_);
    // Zero lets every reader version pass the check in read_header().
    record.min_reader_version = 0;

    unsigned char block[zbf::trailer_record_size];
    zbf::encode(record, block);
    zbf::Bytes bytes;
    bytes.raw(block, sizeof block);
    for (unsigned i = 0; i < rank; ++i)
        bytes.str(get_label(i));
    for (unsigned i = 0; i < rank; ++i) {
        const unsigned size = get_dimension_size(i);
        if (record.column_position_flags[i] == 0 || size == 0)
            continue;
        const std::vector<double>& positions = get_col_positions(i);
        // The list carries no count: the reader takes as many values as the axis is long. A
        // shorter list is therefore filled up with 0.0, since one value too few would shift
        // everything after it.
        for (unsigned k = 0; k < size; ++k)
            bytes.f64(k < positions.size() ? positions[k] : 0.0);
    }
    for (unsigned i = 0; i < rank; ++i) {
        const unsigned size = get_dimension_size(i);
        if (record.column_label_flags[i] == 0 || size == 0)
            continue;
        const std::vector<std::string>& labels = get_col_labels(i);
        static const std::string none;
        // Filled up to the axis length for the same reason, with empty texts.
        for (unsigned k = 0; k < size; ++k)
            bytes.str(k < labels.size() ? labels[k] : none);
    }
    bytes.raw(metadata.data(), metadata.size());
    if (record.flush_count != 0)
        for (uint64_t p : flush_positions_)
            bytes.u64(p);
    bytes.string_map(tags_);

    const uint64_t record_position = file_->tell();
    // A record at position 1000 with 300 bytes in the buffer ends at 1300, and that absolute
    // position is what the record stores.
    end_ = record_position + bytes.size();
    // The end is known before the write: the record goes down complete.
    bytes.set_u64(zbf::end_position_field, end_);
    bytes.write_to(*file_);

    // The head is patched after the trailer is down, so a failed trailer write leaves the head's
    // length untouched.
    zbf::patch_u64(*file_, stack_start_ + zbf::data_length_field, data_length_);
    // Extents take 4 bytes each, so with rank 3 the last one lies 8 bytes into the field. The rank
    // is at least 1 here, because a growing layout needs a last extent.
    if (growing_)
        zbf::patch_u32(*file_, stack_start_ + zbf::sizes_field + 4 * (rank - 1), get_sizes().back());
    // The patches moved the file position back into the head; whatever is written next must follow
    // this stack.
    zbf::seek_to(*file_, end_);
}

// Fills a stack that has no layout yet, starting at the reader's current position, and returns the
// head's next field. Format errors raise code -4.
uint64_t ZBFStackImp::read_header(zbf::Reader& in)
{
    const uint64_t file_end = in.end();
    const uint64_t head_start = in.tell();
    unsigned char block[zbf::stack_header_size];
    in.read(block, sizeof block);
    zbf::StackHeader head;
    if (!zbf::decode(block, head))
        Zarn::raise_error_code(-4, "Stack header not in zbf format!");
    // Checked before the rank is used as a loop bound over the head's fixed arrays.
    if (head.rank > zbf::max_rank)
        Zarn::raise_error_code(-4, "Invalid rank %u in stack header!", head.rank);
    stack_start_ = head_start;

    // The data must be in the file and able to hold the samples the sizes
    // ask for, before any description of that size is built.
    const uint64_t names_end = head_start + zbf::stack_header_size + head.name_length +
                               uint64_t(head.description_length);
    // The first test also protects the second: with names_end past file_end the subtraction would
    // wrap to a huge number and let any length through.
    if (names_end > file_end || head.data_length > file_end - names_end)
        Zarn::raise_error_code(-4, "Stack data beyond the end of the file!");
    if (head.data_length != 0) {
        // Saturates far above any file: the product of 15 extents would wrap.
        const uint64_t ceiling = uint64_t(1) << 48;
        // A type without an element size gives 0 bytes and passes here; check_sample_size()
        // refuses its samples when they are read.
        uint64_t bytes = zbf::element_size(int(head.type));
        // Dividing the ceiling instead of multiplying first avoids the wrap: 2^40 bytes times an
        // extent of 4096 exceeds 2^48, seen as 2^40 > 2^36, and becomes 2^48. The test for 0
        // avoids a division by zero, and an empty axis makes the product 0.
        for (unsigned i = 0; i < head.rank; ++i)
            bytes = head.sizes[i] != 0 && bytes > ceiling / head.sizes[i] ? ceiling : bytes * head.sizes[i];
        // Compressed data holds at most max_inflate_ratio times its length;
        // that product wraps for lengths above 2^54, so the samples' bytes
        // are divided instead (rounding up, which says the same).
        const uint64_t ratio = zbf::max_inflate_ratio;
        // Rounding up counts a started byte as a whole one: samples one byte larger than the ratio
        // need 2 bytes of compressed data.
        const bool fits = head.compression == 1 ? (bytes + ratio - 1) / ratio <= head.data_length
                                                : bytes <= head.data_length;
        if (!fits)
            Zarn::raise_error_code(-4, "Stack data too short for its sizes!");
    }

    const std::vector<unsigned> sizes(head.sizes, head.sizes + head.rank);
    // Comes first because it sets the extents that the lengths, offsets, units and lists below
    // belong to.
    create(sizes, int(head.type));
    set_len(std::vector<double>(head.lengths, head.lengths + head.rank));
    set_off(std::vector<double>(head.offsets, head.offsets + head.rank));

    std::string text;
    in.text(text, head.name_length);
    set_name(text);
    in.text(text, head.description_length);
    set_description(text);

    data_start_ = in.tell();
    data_length_ = head.data_length;
    compression_type_ = int(head.compression);
    compression_level_ = int(head.level);
    // A zero length means no stored samples, whatever the sizes say; read() then fills the
    // caller's buffer with zeros.
    data_less_ = data_length_ == 0;
    // Flush positions come from the trailer alone, so a stack without them must not keep earlier
    // ones.
    flush_block_size_ = 0;
    flush_positions_.clear();

    // Version 0 has no trailer, so the stack ends where its data ends.
    if (head.version == 0) {
        end_ = data_start_ + data_length_;
    } else {
        in.seek(data_start_ + data_length_);
        zbf::TrailerRecord record;
        in.trailer_record(record);
        // All ones is exempt from the version check and does not count as a high requirement.
        if (record.min_reader_version != 0xFFFFFFFFu && record.min_reader_version > zbf::reader_version)
            Zarn::raise_error_code(-4, "Cannot read stack with file format reader version %d. Need >= %d!",
                                   int(zbf::reader_version), int(record.min_reader_version));
        const unsigned rank = head.rank;
        std::vector<std::string> labels(rank);
        for (unsigned i = 0; i < rank; ++i) {
            in.str(labels[i]);
            si::value unit;
            zbf::load_unit_record(record.units[i], unit);
            set_units(i, unit);
        }
        set_labels(labels);
        si::value data_unit;
        zbf::load_unit_record(record.data_unit, data_unit);
        set_data_units(data_unit);

        for (unsigned i = 0; i < rank; ++i) {
            // The same two conditions as in write_trailer(): a flagged axis of extent 0 has no
            // list in the file, and reading one would consume the bytes of the next item.
            if (record.column_position_flags[i] == 0 || sizes[i] == 0)
                continue;
            // A list of 1000000 positions needs 8000000 bytes in the file before the vector is
            // allocated.
            in.require(uint64_t(sizes[i]) * 8);
            std::vector<double> positions(sizes[i]);
            for (double& p : positions)
                p = in.f64();
            set_col_positions(i, positions);
        }
        for (unsigned i = 0; i < rank; ++i) {
            if (record.column_label_flags[i] == 0 || sizes[i] == 0)
                continue;
            // Four bytes per label is the least the list can take, which bounds the count before
            // the allocation; the texts come on top.
            in.require(uint64_t(sizes[i]) * 4);
            std::vector<std::string> column_labels(sizes[i]);
            for (std::string& label : column_labels)
                in.str(label);
            set_col_labels(i, column_labels);
        }

        if (record.metadata_length > 0) {
            in.text(text, record.metadata_length);
            set_meta_data_string(text);
            try {
                ZProp meta;
                zarn_import_xml(text, meta, 0);
                // Older versions keep their metadata as text, but no position is taken from it.
                if (head.version >= 3) {
                    ZStackPosition position;
                    position.create(this, 0);
                    // A missing member yields an empty property, whose typed read throws, so the
                    // stack is refused with the message below instead of getting a partial
                    // position.
                    position.axes = member_or_empty(meta, axes_member).get_as<ZProparray<ZPropstring>>();
                    position.offset = member_or_empty(meta, offset_member).get_as<ZProparray<double>>();
                    position.projection =
                        member_or_empty(meta, projection_member).get_as<ZProparray<double>>();
                    set_stack_position(position);
                }
            } catch (const ZarnError& e) {
                Zarn::raise_error("Invalid metadata found!\n%s", e.what());
            }
        }

        if (record.flush_count > 0) {
            // The count has 64 bits and times 8 could wrap: 2^61 positions would ask for 0 bytes.
            // A count above an eighth of the file asks for the largest number instead, which no
            // file can meet.
            in.require(record.flush_count > file_end / 8 ? ~uint64_t(0) : record.flush_count * 8);
            flush_positions_.resize(record.flush_count);
            for (uint64_t& p : flush_positions_)
                p = in.u64();
            flush_block_size_ = record.flush_block_size;
        }
        if (record.tag_map_size > 0)
            in.string_map(tags_);
        // A stored end of 0 means none was recorded; the end is then where reading the trailer
        // stopped.
        end_ = record.end != 0 ? record.end : in.tell();
        if (end_ > file_end)
            Zarn::raise_error_code(-4, "Stack end beyond the end of the file!");
    }
    // Locked last, after the setters above have filled in the description.
    set_locked(true);
    return head.next;
}
