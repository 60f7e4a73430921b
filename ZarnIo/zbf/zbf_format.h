#ifndef ZARNIO_ZBF_ZBF_FORMAT_H
#define ZARNIO_ZBF_ZBF_FORMAT_H

// The bytes of a ZBF file: its fixed blocks, serialised field by field in
// little-endian order (never by copying a struct), the unit records, and the
// writing of the variable parts (zbf_reader.h reads them).
//
// File:   header (26 bytes + description [+ 8-byte map position]),
//         stacks (head 368 bytes + name + description, data, trailer),
//         string map (format 2).
// Trailer: record (1444 bytes as written, extensible), labels, column
//         positions and labels, metadata text, flush table, tag map.

#include <cstdint>
#include <map>
#include <string>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/si.h"

namespace Zarn::zbf {

constexpr unsigned file_magic_size = 10;
constexpr unsigned stack_magic_size = 16;
extern const unsigned char file_magic[file_magic_size];
extern const unsigned char stack_magic[stack_magic_size];

constexpr unsigned file_header_size = 26;
constexpr unsigned stack_header_size = 368;
constexpr unsigned trailer_record_size = 1444;
constexpr unsigned unit_record_size = 80;
// Field offsets patched after the block was written.
constexpr unsigned first_stack_field = 14;
constexpr unsigned sizes_field = 24;
constexpr unsigned data_length_field = 352;
constexpr unsigned next_stack_field = 360;
constexpr unsigned end_position_field = 1432;

// The fixed arrays of a stack head hold this many axes.
constexpr unsigned max_rank = 15;
constexpr uint32_t written_format_version = 2;
constexpr uint32_t written_stack_version = 5;
// The highest minimum reader version this reader honours.
constexpr uint32_t reader_version = 5;
// zlib's largest expansion (a deflate stream of runs of one byte): no more
// bytes can come out of a compressed segment than this many times its size.
constexpr uint64_t max_inflate_ratio = 1032;

struct FileHeader {
    uint32_t version = written_format_version;
    uint64_t first_stack = 0;
    uint32_t description_length = 0;
};

struct StackHeader {
    uint32_t version = written_stack_version;
    uint32_t rank = 0;
    uint32_t sizes[max_rank] = {};
    double lengths[max_rank] = {};
    double offsets[max_rank] = {};
    uint32_t type = 0;
    uint32_t compression = 0;
    uint32_t level = 0;
    uint32_t name_length = 0;
    uint32_t description_length = 0;
    uint32_t data_present = 0;
    uint64_t data_length = 0;
    uint64_t next = 0;
};

struct UnitRecord {
    int32_t numerators[si::base_dimension_count];
    int32_t denominators[si::base_dimension_count];
    double factor;
};

struct TrailerRecord {
    uint32_t size = trailer_record_size;
    uint32_t column_position_flags[max_rank] = {};
    uint32_t column_label_flags[max_rank] = {};
    uint32_t metadata_length = 0;
    UnitRecord data_unit;
    UnitRecord units[max_rank];
    uint64_t flush_count = 0;
    uint64_t flush_block_size = 0;
    uint64_t tag_map_size = 0;
    uint64_t end = 0;
    // No requirement unless the record says so.
    uint32_t min_reader_version = 0xFFFFFFFFu;

    TrailerRecord();
};

void store_unit_record(const si::value& value, UnitRecord& record);
// Copies exponents and factor; the value's validity stays as it was.
void load_unit_record(const UnitRecord& record, si::value& value);
void clear_unit_record(UnitRecord& record);

void encode(const FileHeader& header, unsigned char (&out)[file_header_size]);
// False when the magic is not there.
bool decode(const unsigned char (&in)[file_header_size], FileHeader& header);
void encode(const StackHeader& header, unsigned char (&out)[stack_header_size]);
bool decode(const unsigned char (&in)[stack_header_size], StackHeader& header);
void encode(const TrailerRecord& record, unsigned char (&out)[trailer_record_size]);
// Every field as the block holds it, the size included.
void decode(const unsigned char (&in)[trailer_record_size], TrailerRecord& record);

void write_u32(ZFileAccess& file, uint32_t value);
void write_u64(ZFileAccess& file, uint64_t value);
// Writes value at position and returns to where the file was, also when
// the write is refused: what follows is written where it belongs.
void patch_u32(ZFile& file, uint64_t position, uint32_t value);
void patch_u64(ZFile& file, uint64_t position, uint64_t value);
// Seeks and refuses a position the system would not take ("Failed seeking
// in file!", -3).
void seek_to(ZFile& file, uint64_t position);

using StringMap = std::map<std::string, std::string>;

// Bytes gathered in memory and written in one transfer.
class Bytes {
public:
    void u32(uint32_t value);
    void u64(uint64_t value);
    void f64(double value);
    void raw(const void* data, size_t count);
    // A length-prefixed string.
    void str(const std::string& text);
    void string_map(const StringMap& map);
    // Overwrites 8 bytes at offset (already appended).
    void set_u64(size_t offset, uint64_t value);
    size_t size() const { return bytes_.size(); }
    // Writes everything; "Failed writing ..." for more than 4294967295 bytes.
    void write_to(ZFileAccess& file) const;

private:
    std::string bytes_;
};

// The entries in key order and the terminating empty key; empty keys are
// the caller's to refuse.
void write_string_map(ZFileAccess& file, const StringMap& map);
// 4 + per entry 8 + key length + value length.
uint64_t string_map_size(const StringMap& map);

}  // namespace Zarn::zbf

#endif
