// The fixed ZBF blocks and unit records, field by field in little-endian
// order.
#include "ZarnIo/zbf/zbf_format.h"

#include <cstring>

#include "ZarnIo/zbf/zbf_fields.h"

namespace Zarn::zbf {

// Converts the file header, stack head and trailer record between structs and byte arrays of fixed
// size. Each encode() and its decode() walk the same fields in the same order, so that order is
// the file format: a change on one side needs the same change on the other and in the field
// offsets used for patching. The file header and stack head begin with a magic that decode()
// checks first; the trailer record has none. Unit records carry the exponents and factor of an
// si::value.
const unsigned char file_magic[file_magic_size] = {'Z', 'A', 'R', 'N', '_', 'B', 'F', '\n', 0xFF, 0xFF};
const unsigned char stack_magic[stack_magic_size] = {'Z', 'A', 'R', 'N', '_', 'B', 'F', '_',
                                                     'S', 'T', 'A', 'C', 'K', '\n', 0xFF, 0xFF};

TrailerRecord::TrailerRecord()
{
    // UnitRecord has no initialisers of its own, so without these calls a default record would
    // hold indeterminate values, and Reader::trailer_record() encodes such a record as its
    // defaults.
    clear_unit_record(data_unit);
    for (UnitRecord& u : units)
        clear_unit_record(u);
}

void store_unit_record(const si::value& value, UnitRecord& record)
{
    for (int k = 0; k < si::base_dimension_count; ++k) {
        record.numerators[k] = value.exponents[k].numerator;
        record.denominators[k] = value.exponents[k].denominator;
    }
    record.factor = value.factor;
}

void load_unit_record(const UnitRecord& record, si::value& value)
{
    for (int k = 0; k < si::base_dimension_count; ++k) {
        value.exponents[k].numerator = record.numerators[k];
        value.exponents[k].denominator = record.denominators[k];
    }
    value.factor = record.factor;
}

void clear_unit_record(UnitRecord& record)
{
    for (int k = 0; k < si::base_dimension_count; ++k) {
        record.numerators[k] = 0;
        // A denominator of 1 keeps each zero exponent a valid fraction, 0/1.
        record.denominators[k] = 1;
    }
    record.factor = 1.0;
}

void encode(const FileHeader& header, unsigned char (&out)[file_header_size])
{
    Put put(out);
    put.bytes(file_magic, file_magic_size);
    put.u32(header.version);
    // Lands at byte 10 + 4 = 14, which is first_stack_field, where the link is patched in once the
    // first stack is finished.
    put.u64(header.first_stack);
    put.u32(header.description_length);
}

bool decode(const unsigned char (&in)[file_header_size], FileHeader& header)
{
    // A mismatch returns before the header is touched, so the caller's values survive.
    if (std::memcmp(in, file_magic, file_magic_size) != 0)
        return false;
    Take take(in + file_magic_size);
    header.version = take.u32();
    header.first_stack = take.u64();
    header.description_length = take.u32();
    return true;
}

void encode(const StackHeader& h, unsigned char (&out)[stack_header_size])
{
    Put put(out);
    put.bytes(stack_magic, stack_magic_size);
    put.u32(h.version);
    put.u32(h.rank);
    // All 15 slots are written whatever the rank, which keeps later offsets constant: sizes start
    // at 24, lengths at 84, offsets at 204 and the type at 324.
    for (uint32_t s : h.sizes)
        put.u32(s);
    for (double l : h.lengths)
        put.f64(l);
    for (double o : h.offsets)
        put.f64(o);
    put.u32(h.type);
    put.u32(h.compression);
    put.u32(h.level);
    put.u32(h.name_length);
    put.u32(h.description_length);
    put.u32(h.data_present);
    // Four filler bytes after byte 348 put data_length at 352 and next at 360, the offsets that
    // are patched later; decode() skips them.
    put.u32(0);
    put.u64(h.data_length);
    put.u64(h.next);
}

bool decode(const unsigned char (&in)[stack_header_size], StackHeader& h)
{
    if (std::memcmp(in, stack_magic, stack_magic_size) != 0)
        return false;
    Take take(in + stack_magic_size);
    h.version = take.u32();
    h.rank = take.u32();
    for (uint32_t& s : h.sizes)
        s = take.u32();
    for (double& l : h.lengths)
        l = take.f64();
    for (double& o : h.offsets)
        o = take.f64();
    h.type = take.u32();
    h.compression = take.u32();
    h.level = take.u32();
    h.name_length = take.u32();
    h.description_length = take.u32();
    h.data_present = take.u32();
    take.skip(4);
    h.data_length = take.u64();
    h.next = take.u64();
    return true;
}

void encode(const TrailerRecord& r, unsigned char (&out)[trailer_record_size])
{
    Put put(out);
    put.u32(r.size);
    for (uint32_t f : r.column_position_flags)
        put.u32(f);
    for (uint32_t f : r.column_label_flags)
        put.u32(f);
    put.u32(r.metadata_length);
    put.unit(r.data_unit);
    for (const UnitRecord& u : r.units)
        put.unit(u);
    put.u64(r.flush_count);
    put.u64(r.flush_block_size);
    put.u64(r.tag_map_size);
    // Comes after 128 bytes of sizes and flags, 16 unit records of 80 bytes and three 8-byte
    // counts: 128 + 1280 + 24 = 1432, which is end_position_field.
    put.u64(r.end);
    put.u32(r.min_reader_version);
}

void decode(const unsigned char (&in)[trailer_record_size], TrailerRecord& record)
{
    Take take(in);
    record.size = take.u32();
    for (uint32_t& f : record.column_position_flags)
        f = take.u32();
    for (uint32_t& f : record.column_label_flags)
        f = take.u32();
    record.metadata_length = take.u32();
    take.unit(record.data_unit);
    for (UnitRecord& u : record.units)
        take.unit(u);
    record.flush_count = take.u64();
    record.flush_block_size = take.u64();
    record.tag_map_size = take.u64();
    record.end = take.u64();
    // For a stored record of 1440 bytes the reader leaves the default 0xFFFFFFFF in these last
    // four bytes, so no minimum version is demanded.
    record.min_reader_version = take.u32();
}

}  // namespace Zarn::zbf
