#ifndef TESTS_ZBF_SUPPORT_ZBF_SUPPORT_H
#define TESTS_ZBF_SUPPORT_ZBF_SUPPORT_H

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZStack.h"

using Bytes = std::vector<unsigned char>;

// An in-memory stack of the type and sizes whose sample bytes are
// sample_bytes(seed).
boost::shared_ptr<ZStackImp> sample_stack(int type, const std::vector<unsigned>& sizes, unsigned seed = 1);

// The stack's sample bytes.
Bytes samples_of(const ZStackInterface& stack);

// Little-endian fields of a file image.
uint32_t u32_at(const Bytes& file, uint64_t offset);
uint64_t u64_at(const Bytes& file, uint64_t offset);
void put_u32(Bytes& file, uint64_t offset, uint32_t value);
void put_u64(Bytes& file, uint64_t offset, uint64_t value);

// Opens a file read-only and attaches it to a new ZBF file in mode 0.
struct AttachedReader {
    explicit AttachedReader(const std::string& path);
    ~AttachedReader();
    ZBFFileImp file;
    int fd = -1;
};

#endif
