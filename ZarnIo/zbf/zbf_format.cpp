// The ZBF blocks, field by field in little-endian order, and the bounded
// readers of the variable parts.
#include "ZarnIo/zbf/zbf_format.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ZarnIo/error/raise.h"

namespace Zarn::files::zbf {

const unsigned char file_magic[file_magic_size] = {'Z', 'A', 'R', 'N', '_', 'B', 'F', '\n', 0xFF, 0xFF};
const unsigned char stack_magic[stack_magic_size] = {'Z', 'A', 'R', 'N', '_', 'B', 'F', '_',
                                                     'S', 'T', 'A', 'C', 'K', '\n', 0xFF, 0xFF};

namespace {

// Puts fields one after the other into a block.
class Put {
public:
    explicit Put(unsigned char* at) : at_(at) {}
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            *at_++ = static_cast<unsigned char>(v >> (8 * i));
    }
    void u64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            *at_++ = static_cast<unsigned char>(v >> (8 * i));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void f64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
    }
    void bytes(const unsigned char* p, unsigned n)
    {
        std::memcpy(at_, p, n);
        at_ += n;
    }
    void unit(const UnitRecord& r)
    {
        for (int k = 0; k < si::base_dimension_count; ++k) {
            i32(r.numerators[k]);
            i32(r.denominators[k]);
        }
        f64(r.factor);
    }

private:
    unsigned char* at_;
};

// Takes fields one after the other out of a block.
class Take {
public:
    explicit Take(const unsigned char* at) : at_(at) {}
    uint32_t u32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(*at_++) << (8 * i);
        return v;
    }
    uint64_t u64()
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= uint64_t(*at_++) << (8 * i);
        return v;
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    double f64()
    {
        const uint64_t bits = u64();
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    void unit(UnitRecord& r)
    {
        for (int k = 0; k < si::base_dimension_count; ++k) {
            r.numerators[k] = i32();
            r.denominators[k] = i32();
        }
        r.factor = f64();
    }
    void skip(unsigned n) { at_ += n; }

private:
    const unsigned char* at_;
};

}  // namespace

TrailerRecord::TrailerRecord()
{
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
        record.denominators[k] = 1;
    }
    record.factor = 1.0;
}

void encode(const FileHeader& header, unsigned char (&out)[file_header_size])
{
    Put put(out);
    put.bytes(file_magic, file_magic_size);
    put.u32(header.version);
    put.u64(header.first_stack);
    put.u32(header.description_length);
}

bool decode(const unsigned char (&in)[file_header_size], FileHeader& header)
{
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
    put.u64(r.end);
    put.u32(r.min_reader_version);
}

void read_trailer_record(ZFileAccess& file, TrailerRecord& record, uint64_t end_of_file)
{
    const uint64_t start = file.tell();
    check_available(start, end_of_file, 4);
    const uint32_t size = read_u32(file);
    if (size < 4 || size > end_of_file - start)
        raise_error_code(-4, "Invalid stack trailer record size %u!", size);

    // The bytes the record holds, over the defaults for the rest.
    unsigned char block[trailer_record_size];
    encode(TrailerRecord(), block);
    const unsigned stored = std::min<uint32_t>(size, trailer_record_size);
    file.read(block + 4, stored - 4);
    if (size > trailer_record_size)
        file.seek(start + size);

    Take take(block);
    take.skip(4);
    record.size = trailer_record_size;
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
    record.min_reader_version = take.u32();
}

void check_available(uint64_t position, uint64_t end_of_file, uint64_t count)
{
    if (position > end_of_file || count > end_of_file - position)
        raise_os_error(-3, 0, "Failed reading %u bytes from file!",
                       unsigned(std::min<uint64_t>(count, 0xFFFFFFFFu)));
}

void read_text(ZFileAccess& file, std::string& text, uint32_t length, uint64_t end_of_file)
{
    // Not read_str: it takes a length of 0xFFFFFFFF as "the length follows".
    check_available(file.tell(), end_of_file, length);
    text.resize(length);
    if (length != 0)
        file.read(&text[0], length);
}

uint32_t read_u32(ZFileAccess& file)
{
    unsigned char b[4];
    file.read(b, 4);
    return Take(b).u32();
}

uint64_t read_u64(ZFileAccess& file)
{
    unsigned char b[8];
    file.read(b, 8);
    return Take(b).u64();
}

void write_u32(ZFileAccess& file, uint32_t value)
{
    unsigned char b[4];
    Put(b).u32(value);
    file.write(b, 4);
}

void write_u64(ZFileAccess& file, uint64_t value)
{
    unsigned char b[8];
    Put(b).u64(value);
    file.write(b, 8);
}

void seek_to(ZFile& file, uint64_t position)
{
    if (file.seek(position) != position) {
        const int err = errno;
        raise_os_error(-3, err, "Failed seeking in file!");
    }
}

void patch_u32(ZFile& file, uint64_t position, uint32_t value)
{
    const uint64_t back = file.tell();
    seek_to(file, position);
    try {
        write_u32(file, value);
    } catch (...) {
        file.seek(back);
        throw;
    }
    seek_to(file, back);
}

void patch_u64(ZFile& file, uint64_t position, uint64_t value)
{
    const uint64_t back = file.tell();
    seek_to(file, position);
    try {
        write_u64(file, value);
    } catch (...) {
        file.seek(back);
        throw;
    }
    seek_to(file, back);
}

void read_string_map(ZFileAccess& file, StringMap& map)
{
    std::string key;
    std::string value;
    for (;;) {
        file.read_str(key, 0xFFFFFFFFu);
        if (key.empty())
            return;
        file.read_str(value, 0xFFFFFFFFu);
        map[key].swap(value);
    }
}

void write_string_map(ZFileAccess& file, const StringMap& map)
{
    Bytes bytes;
    bytes.string_map(map);
    bytes.write_to(file);
}

void Bytes::u32(uint32_t value)
{
    unsigned char b[4];
    Put(b).u32(value);
    bytes_.append(reinterpret_cast<const char*>(b), 4);
}

void Bytes::u64(uint64_t value)
{
    unsigned char b[8];
    Put(b).u64(value);
    bytes_.append(reinterpret_cast<const char*>(b), 8);
}

void Bytes::f64(double value)
{
    unsigned char b[8];
    Put(b).f64(value);
    bytes_.append(reinterpret_cast<const char*>(b), 8);
}

void Bytes::raw(const void* data, size_t count)
{
    bytes_.append(static_cast<const char*>(data), count);
}

void Bytes::str(const std::string& text)
{
    if (text.size() > 0xFFFFFFFFu)
        raise_error("String of %zu bytes is too long for the file!", text.size());
    u32(uint32_t(text.size()));
    bytes_ += text;
}

void Bytes::string_map(const StringMap& map)
{
    for (const auto& entry : map) {
        str(entry.first);
        str(entry.second);
    }
    u32(0);
}

void Bytes::set_u64(size_t offset, uint64_t value)
{
    Put(reinterpret_cast<unsigned char*>(&bytes_[offset])).u64(value);
}

void Bytes::write_to(ZFileAccess& file) const
{
    if (bytes_.size() > 0xFFFFFFFFu)
        raise_os_error(-3, 0, "Failed writing %u bytes to file!", 0xFFFFFFFFu);
    file.write(bytes_.data(), unsigned(bytes_.size()));
}

uint64_t string_map_size(const StringMap& map)
{
    uint64_t size = 4;
    for (const auto& entry : map)
        size += 8 + uint64_t(entry.first.size()) + entry.second.size();
    return size;
}

}  // namespace Zarn::files::zbf
