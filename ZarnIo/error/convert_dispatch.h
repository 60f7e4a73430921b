#ifndef ZARNIO_ERROR_CONVERT_DISPATCH_H
#define ZARNIO_ERROR_CONVERT_DISPATCH_H

// The kernel lookup of zarn_dt_convert: which kernel serves a pair of codes.
// The tables live in the source files that instantiate the kernels.

#include <array>
#include <cstddef>
#include <cstdint>

#include "ZarnIo/error/element_types.h"

namespace Zarn {
namespace convert {

using PlainFn = void (*)(const void* src, void* dst, size_t n);
using JoinFn = void (*)(const void* re, const void* im, void* dst, size_t n);
using SplitFn = void (*)(const void* src, void* re, void* im, size_t n);

template <class Fn>
using PairRow = std::array<Fn, real_element_count>;
template <class Fn>
using PairTable = std::array<PairRow<Fn>, real_element_count>;

// The index 0-9 of a real numeric code (no flag) in real_element_types, or
// -1 for every other code.
constexpr int numeric_index(int code) noexcept
{
    return index_of_code(real_element_types{}, code);
}

// The kernel for a pair of indices from numeric_index.
PlainFn plain_kernel_for(int src, int dst) noexcept;
PlainFn widen_kernel_for(int src, int dst) noexcept;
JoinFn join_kernel_for(int src, int dst) noexcept;
SplitFn split_kernel_for(int src, int dst) noexcept;

// The kernel for a pair of the two colour codes (ZARN_DT_RGB,
// ZARN_DT_RGB_PACKED), or null for any other pair.
PlainFn rgb_kernel_for(int src_type, int dst_type) noexcept;

}  // namespace convert
}  // namespace Zarn

#endif
