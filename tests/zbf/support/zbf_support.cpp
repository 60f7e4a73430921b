/*
 * Builds stacks with predictable samples, reads and patches little-endian fields in a file image,
 * and ties a descriptor to the file attached to it. The field helpers go through at(), so an
 * offset past the image throws instead of touching other memory.
 */
#include "zbf_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/temp_dir.h"

boost::shared_ptr<ZStackImp> sample_stack(int type, const std::vector<unsigned>& sizes, unsigned seed)
{
    boost::shared_ptr<ZStackImp> stack(new ZStackImp(0u));
    stack->create(sizes, type);
    const size_t bytes = stack->get_size(0);
    const Bytes data = sample_bytes(bytes, seed);
    if (bytes != 0)
        std::memcpy(stack->get_data_ptr(), data.data(), bytes);
    return stack;
}

Bytes samples_of(const ZStackInterface& stack)
{
    const unsigned char* p = stack.get_data_ptr();
    return Bytes(p, p + stack.get_size(0));
}

uint32_t u32_at(const Bytes& file, uint64_t offset)
{
    // Bytes 02 01 00 00 give 0x0102, whatever the byte order of the host.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(file.at(offset + i)) << (8 * i);
    return v;
}

uint64_t u64_at(const Bytes& file, uint64_t offset)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(file.at(offset + i)) << (8 * i);
    return v;
}

void put_u32(Bytes& file, uint64_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        file.at(offset + i) = uint8_t(value >> (8 * i));
}

void put_u64(Bytes& file, uint64_t offset, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        file.at(offset + i) = uint8_t(value >> (8 * i));
}

AttachedReader::AttachedReader(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    // A constructor that throws gets no destructor call, so the descriptor is closed here before
    // the error goes on.
    try {
        file.attach(fd, ZFile::read_mode);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

AttachedReader::~AttachedReader()
{
    // The file lets go before its descriptor is closed, and no exception may leave a destructor.
    try {
        file.detach();
    } catch (...) {
    }
    if (fd >= 0)
        ::close(fd);
}
