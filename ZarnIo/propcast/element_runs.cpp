// The element kernels of the casts and the runs over plain and bit-packed
// storage.
#include "ZarnIo/propcast/element_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ZarnIo/error/convert_kernels.h"

namespace Zarn::propcast {

namespace {

using convert::PlainFn;
using word = uint64_t;
constexpr size_t word_bits = 64;
static_assert(sizeof(std::_Bit_type) == sizeof(word), "bit vector words of 64 bits expected");

constexpr int bool_index = element_of(ZARN_DT_LOGICAL).index;
static_assert(bool_index == real_element_count, "bool follows the numeric types");

// The kernels of pairs with bool on one side, which zarn_dt_convert does not
// serve: [other type's index], for plain pairs and for real-to-complex ones.
template <template <class, class> class Kernel, class... Ts>
struct BoolKernels {
    static constexpr PlainFn from_bool[] = {&Kernel<bool, Ts>::run...};
    static constexpr PlainFn to_bool[] = {&Kernel<Ts, bool>::run...};
};

template <class... Ts>
using PlainBool = BoolKernels<convert::dt_convert_kernel, Ts...>;
template <class... Ts>
using WidenBool = BoolKernels<convert::dt_convert_widen_kernel, Ts...>;

template <template <class...> class Kernels, class... Ts>
constexpr Kernels<Ts...> kernels_over(type_list<Ts...>)
{
    return {};
}

using Plain = decltype(kernels_over<PlainBool>(real_cast_types{}));
using Widen = decltype(kernels_over<WidenBool>(real_cast_types{}));

// Elements per chunk when one side is packed: the bools pass through a byte
// buffer of this size that stays in the first-level cache.
constexpr size_t chunk = 4096;
static_assert(chunk % word_bits == 0, "chunks start on word boundaries");

void unpack(const word* words, size_t first, size_t n, bool* out) noexcept
{
    for (size_t i = 0; i < n; ++i) {
        const size_t k = first + i;
        out[i] = ((words[k / word_bits] >> (k % word_bits)) & 1) != 0;
    }
}

// Writes n bits from `first` (a multiple of 64), whole words; the rest of a
// last partial word is cleared.
void pack(const bool* in, size_t first, size_t n, word* words) noexcept
{
    for (size_t k = 0; k * word_bits < n; ++k) {
        const size_t bits = std::min(word_bits, n - k * word_bits);
        word w = 0;
        for (size_t b = 0; b < bits; ++b)
            w |= word(in[k * word_bits + b]) << b;
        words[first / word_bits + k] = w;
    }
}

unsigned char* at(Storage s, size_t i) noexcept
{
    return static_cast<unsigned char*>(s.data) + i * s.size;
}

}  // namespace

ElementKernel element_kernel(PairKey pair) noexcept
{
    const int src = pair.src.index, dst = pair.dst.index;
    const bool src_complex = pair.src.complex, dst_complex = pair.dst.complex;
    if (src_complex && !dst_complex)
        return {nullptr, 0};
    const size_t parts = src_complex ? 2 : 1;
    if (src != bool_index && dst != bool_index) {
        if (dst_complex && !src_complex)
            return {convert::widen_kernel_for(src, dst), 1};
        return {convert::plain_kernel_for(src, dst), parts};
    }
    const bool widen = dst_complex && !src_complex;
    if (src == bool_index)
        return {widen ? Widen::from_bool[dst] : Plain::from_bool[dst], parts};
    return {widen ? Widen::to_bool[src] : Plain::to_bool[src], parts};
}

void convert_storage(Storage from, Storage to, size_t n, ElementKernel kernel) noexcept
{
    if (n == 0)
        return;
    if (!from.packed && !to.packed) {
        kernel.fn(from.data, to.data, n * kernel.parts);
        return;
    }
    const auto* src_words = static_cast<const word*>(from.data);
    auto* dst_words = static_cast<word*>(to.data);
    if (from.packed && to.packed) {
        // bool to bool copies: whole words, the last one up to n.
        const size_t full = n / word_bits, rest = n % word_bits;
        std::memcpy(dst_words, src_words, full * sizeof(word));
        if (rest != 0)
            dst_words[full] = src_words[full] & ((word(1) << rest) - 1);
        return;
    }
    // One side packed: the bools pass through a byte buffer, chunk by chunk.
    bool bytes[chunk];
    for (size_t first = 0; first < n; first += chunk) {
        const size_t m = std::min(chunk, n - first);
        if (from.packed) {
            unpack(src_words, first, m, bytes);
            kernel.fn(bytes, at(to, first), m);
        } else {
            kernel.fn(at(from, first), bytes, m);
            pack(bytes, first, m, dst_words);
        }
    }
}

}  // namespace Zarn::propcast
