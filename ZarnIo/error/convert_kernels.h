#ifndef ZARNIO_ERROR_CONVERT_KERNELS_H
#define ZARNIO_ERROR_CONVERT_KERNELS_H

// The buffer kernels of zarn_dt_convert, one template per mode, each a
// plain forward loop over convert_value that the compiler vectorises.
// Included only by the few source files that instantiate the kernels for
// every pair of the numeric type list and build the lookup tables.
//
// Buffers are addressed bytewise and read and written through memcpy: a
// caller may hand in buffers at any alignment, and memcpy of one element
// compiles to a plain (unaligned) load or store.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "ZarnIo/error/convert_dispatch.h"
#include "ZarnIo/error/element_rules.h"

namespace Zarn {
namespace convert {

template <class T>
inline T load(const unsigned char* p, size_t i) noexcept
{
    T v;
    std::memcpy(&v, p + i * sizeof(T), sizeof(T));
    return v;
}

template <class T>
inline void store(unsigned char* p, size_t i, T v) noexcept
{
    std::memcpy(p + i * sizeof(T), &v, sizeof(T));
}

// Each kernel is a class template with one static `run`, so that a table
// can be built from the template itself.

// n values of S into n values of T. Also serves complex to complex, with
// n counting parts, since each part follows the rule for its base types.
template <class S, class T>
struct dt_convert_kernel {
    static void run(const void* src, void* dst, size_t n) noexcept
    {
        if constexpr (std::is_same<S, T>::value) {
            std::memcpy(dst, src, n * sizeof(S));  // bit-exact: a signalling NaN stays one
        } else {
            const auto* s = static_cast<const unsigned char*>(src);
            auto* d = static_cast<unsigned char*>(dst);
            for (size_t i = 0; i < n; ++i)
                store<T>(d, i, convert_value<S, T>(load<S>(s, i)));
        }
    }
};

// n real values of S into n complex elements of T: imaginary parts zero.
template <class S, class T>
struct dt_convert_kernel<S, std::complex<T>> {
    static void run(const void* src, void* dst, size_t n) noexcept
    {
        const auto* s = static_cast<const unsigned char*>(src);
        auto* d = static_cast<unsigned char*>(dst);
        for (size_t i = 0; i < n; ++i) {
            store<T>(d, 2 * i, convert_value<S, T>(load<S>(s, i)));
            store<T>(d, 2 * i + 1, T(0));
        }
    }
};

// Planes of real and imaginary parts of S into n complex elements of T.
template <class S, class T>
struct dt_convert_join_kernel {
    static void run(const void* re, const void* im, void* dst, size_t n) noexcept
    {
        const auto* r = static_cast<const unsigned char*>(re);
        const auto* m = static_cast<const unsigned char*>(im);
        auto* d = static_cast<unsigned char*>(dst);
        for (size_t i = 0; i < n; ++i) {
            store<T>(d, 2 * i, convert_value<S, T>(load<S>(r, i)));
            store<T>(d, 2 * i + 1, convert_value<S, T>(load<S>(m, i)));
        }
    }
};

// n complex elements of S into planes of real and imaginary parts of T.
template <class S, class T>
struct dt_convert_split_kernel {
    static void run(const void* src, void* re, void* im, size_t n) noexcept
    {
        const auto* s = static_cast<const unsigned char*>(src);
        auto* r = static_cast<unsigned char*>(re);
        auto* m = static_cast<unsigned char*>(im);
        for (size_t i = 0; i < n; ++i) {
            store<T>(r, i, convert_value<S, T>(load<S>(s, 2 * i)));
            store<T>(m, i, convert_value<S, T>(load<S>(s, 2 * i + 1)));
        }
    }
};

// The real-to-complex instances, as a template over the base types.
template <class S, class T>
using dt_convert_widen_kernel = dt_convert_kernel<S, std::complex<T>>;

// The 10 x 10 table of one kernel family, indexed [source][target] in the
// order of real_element_types.
template <template <class, class> class Kernel, class Fn, class... Ts>
struct PairTableOf {
    template <class S>
    static constexpr PairRow<Fn> row()
    {
        return {{&Kernel<S, Ts>::run...}};
    }
    static constexpr PairTable<Fn> value = {{row<Ts>()...}};
};

template <template <class, class> class Kernel, class Fn, class... Ts>
Fn kernel_in(type_list<Ts...>, int src, int dst) noexcept
{
    return PairTableOf<Kernel, Fn, Ts...>::value[src][dst];
}

// The instance of Kernel for a pair of indices from numeric_index.
template <template <class, class> class Kernel, class Fn>
Fn kernel_for(int src, int dst) noexcept
{
    return kernel_in<Kernel, Fn>(real_element_types{}, src, dst);
}

}  // namespace convert
}  // namespace Zarn

#endif
