#ifndef ZARNIO_STACK_ELEMENT_CAST_H
#define ZARNIO_STACK_ELEMENT_CAST_H

// One element of S as one element of T, for any two of the twenty numeric
// element types. Real parts follow the library's one scalar rule per type
// pair (convert_value), so a region copy and a whole-stack conversion give
// the same values. Complex to real keeps the real part; real to complex
// gives an imaginary part of 0.

#include <complex>
#include <cstring>

#include "ZarnIo/error/element_rules.h"

namespace Zarn {
namespace stack {

template <class S, class T>
struct element_caster {
    static T cast(const S& s) noexcept { return convert_value<S, T>(s); }
};

template <class S, class T>
struct element_caster<S, std::complex<T>> {
    static std::complex<T> cast(const S& s) noexcept
    {
        return std::complex<T>(convert_value<S, T>(s), T(0));
    }
};

template <class S, class T>
struct element_caster<std::complex<S>, T> {
    static T cast(const std::complex<S>& s) noexcept { return convert_value<S, T>(s.real()); }
};

template <class S, class T>
struct element_caster<std::complex<S>, std::complex<T>> {
    static std::complex<T> cast(const std::complex<S>& s) noexcept
    {
        return std::complex<T>(convert_value<S, T>(s.real()), convert_value<S, T>(s.imag()));
    }
};

template <class S, class T>
inline T element_cast(const S& s) noexcept
{
    return element_caster<S, T>::cast(s);
}

// Elements are read and written through memcpy: a buffer (a mapped block,
// say) need not be aligned for T.
template <class T>
inline T load_element(const unsigned char* p) noexcept
{
    T v;
    std::memcpy(static_cast<void*>(&v), p, sizeof(T));
    return v;
}

template <class T>
inline void store_element(unsigned char* p, const T& v) noexcept
{
    std::memcpy(p, static_cast<const void*>(&v), sizeof(T));
}

}  // namespace stack
}  // namespace Zarn

#endif
