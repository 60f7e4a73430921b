// The colour kernels: RGB triples (three bytes each, no gap) and packed
// words (byte 0 in bits 0-7, byte 1 in bits 8-15, byte 2 in bits 16-23,
// bits 24-31 zero), each way and each to itself.
#include <cstring>

#include "ZarnIo/ZarnDataTypes.h"
#include "ZarnIo/error/convert_dispatch.h"

namespace Zarn {
namespace convert {
namespace {

void copy_triples(const void* src, void* dst, size_t n) noexcept
{
    std::memcpy(dst, src, n * sizeof(_s_zarn_RGB));
}

void copy_words(const void* src, void* dst, size_t n) noexcept
{
    std::memcpy(dst, src, n * sizeof(rgb_packed));
}

void pack_triples(const void* src, void* dst, size_t n) noexcept
{
    const auto* s = static_cast<const unsigned char*>(src);
    auto* d = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < n; ++i) {
        const rgb_packed w = rgb_packed(s[3 * i]) | rgb_packed(s[3 * i + 1]) << 8 |
                             rgb_packed(s[3 * i + 2]) << 16;
        std::memcpy(d + 4 * i, &w, sizeof w);
    }
}

void unpack_words(const void* src, void* dst, size_t n) noexcept
{
    const auto* s = static_cast<const unsigned char*>(src);
    auto* d = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < n; ++i) {
        rgb_packed w;
        std::memcpy(&w, s + 4 * i, sizeof w);
        d[3 * i] = static_cast<unsigned char>(w);
        d[3 * i + 1] = static_cast<unsigned char>(w >> 8);
        d[3 * i + 2] = static_cast<unsigned char>(w >> 16);
    }
}

}  // namespace

PlainFn rgb_kernel_for(int src_type, int dst_type) noexcept
{
    const bool from_triples = src_type == ZARN_DT_RGB;
    const bool to_triples = dst_type == ZARN_DT_RGB;
    if (!from_triples && src_type != ZARN_DT_RGB_PACKED)
        return nullptr;
    if (!to_triples && dst_type != ZARN_DT_RGB_PACKED)
        return nullptr;
    if (from_triples)
        return to_triples ? copy_triples : pack_triples;
    return to_triples ? unpack_words : copy_words;
}

}  // namespace convert
}  // namespace Zarn
