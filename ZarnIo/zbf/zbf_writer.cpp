// Writing the variable parts of a ZBF file: bytes gathered in memory and
// written in one transfer, the string maps, and the fields patched in place
// once what they point at is down.
#include <cerrno>

#include "ZarnIo/error/raise.h"
#include "ZarnIo/zbf/zbf_fields.h"
#include "ZarnIo/zbf/zbf_format.h"

namespace Zarn::zbf {

// Encodes numbers, strings and key/value maps and sends them to the file, either at once or
// gathered in a Bytes object that write_to hands over in one call. The patch functions overwrite a
// field at a given position and then restore the file offset, so the caller can go on writing
// where it was. string_map_size has to agree byte for byte with what string_map produces.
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
    // ZFile::seek returns all ones when the system call fails instead of throwing, so this
    // comparison is what turns a failed seek into an error.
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
        // seek_to could throw here and hide the write's own error, so the plain seek is used and
        // its result ignored.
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
    // A zero where the next key's length would stand ends the map; an empty map is these 4 bytes
    // alone.
    u32(0);
}

void Bytes::set_u64(size_t offset, uint64_t value)
{
    // Replaces 8 bytes already gathered, so offset + 8 must not exceed their number.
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
    // 4 for the closing zero, then 8 for each entry's two lengths: the single entry "a" = "xy"
    // gives 4 + 8 + 1 + 2 = 15.
    uint64_t size = 4;
    for (const auto& entry : map)
        size += 8 + uint64_t(entry.first.size()) + entry.second.size();
    return size;
}

}  // namespace Zarn::zbf
