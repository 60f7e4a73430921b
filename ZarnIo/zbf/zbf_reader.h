#ifndef ZARNIO_ZBF_ZBF_READER_H
#define ZARNIO_ZBF_ZBF_READER_H

// Reading the metadata of a ZBF file (headers, string maps, trailers,
// labels) through one buffer, so that a file of a million small strings
// costs a few hundred system calls instead of millions. Every length and
// count read from the file is checked against what remains of it before
// anything is allocated for it.

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/zbf/zbf_format.h"

namespace Zarn::zbf {

// Thread safety: none; one reader over one file at a time. The file's own
// position is undefined while a reader works on it: its user seeks the file
// where it wants it once the reader is done.
class Reader {
public:
    // Starts at the file's position; end_of_file bounds every read.
    Reader(ZFile& file, uint64_t end_of_file);
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    uint64_t tell() const { return position_; }
    uint64_t end() const { return end_; }
    // Moves to position, which may be anywhere up to the end of the file.
    // Beyond it: "Failed seeking in file!" (-3).
    void seek(uint64_t position);

    // The short-read error of a file read, "Failed reading %u bytes from
    // file!" (-3), when count bytes do not remain.
    void require(uint64_t count) const;

    void read(void* out, uint64_t count);
    uint32_t u32();
    uint64_t u64();
    double f64();
    // Exactly length bytes (a stored length, all 32 bits of it).
    void text(std::string& out, uint32_t length);
    // A length-prefixed string.
    void str(std::string& out);
    // Entries until an empty key; a repeated key keeps the last value.
    void string_map(StringMap& map);
    // An extensible record: its size S, then min(S, 1444) - 4 bytes,
    // skipping what lies beyond 1444; fields past S keep their defaults and
    // the size becomes 1444. A size below 4 or past the end of the file:
    // "Invalid stack trailer record size %u!" (-4).
    void trailer_record(TrailerRecord& record);

private:
    // Makes at least count (at most the buffer's size) bytes lie in the
    // buffer from the position on; the caller has checked they remain.
    void fill(std::size_t count);

    ZFile& file_;
    uint64_t end_;
    uint64_t position_;
    // The bytes of the file from buffer_start_ on.
    std::vector<unsigned char> buffer_;
    uint64_t buffer_start_;
};

// The memory, in bytes, the OME lists of all stacks read from a file of
// this size may take together.
uint64_t ome_budget(uint64_t file_size);

// Runs work; an allocation that fails in it becomes ZarnError (-1) "Not
// enough memory to read the file!".
template <class Work>
decltype(auto) within_memory(Work&& work)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        raise_error("Not enough memory to read the file!");
    }
}

}  // namespace Zarn::zbf

#endif
