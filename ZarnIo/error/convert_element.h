#ifndef ZARNIO_ERROR_CONVERT_ELEMENT_H
#define ZARNIO_ERROR_CONVERT_ELEMENT_H

// One element of S into one element of T, as the property casts convert
// scalars and arrays element by element. S and T are the ten numeric types
// and bool, or their complex forms; a complex value never becomes a real
// one (no such instance compiles). Writes exactly one T and nothing else;
// never throws, never reports.

#include <complex>
#include <type_traits>

#include "ZarnIo/error/element_rules.h"

namespace Zarn {

namespace element_rules {

template <class T>
constexpr bool is_real_element = is_float<T> || std::is_integral<T>::value;

}  // namespace element_rules

template <class S, class T>
inline void convert_element(const S& src, T& dst) noexcept
{
    dst = convert_value<S, T>(src);
}

// A real value into a complex one: the imaginary part is zero of T.
template <class S, class T>
inline void convert_element(const S& src, std::complex<T>& dst) noexcept
{
    static_assert(element_rules::is_real_element<S>, "real or complex element types only");
    dst = std::complex<T>(convert_value<S, T>(src), T(0));
}

// Complex to complex: part by part.
template <class S, class T>
inline void convert_element(const std::complex<S>& src, std::complex<T>& dst) noexcept
{
    dst = std::complex<T>(convert_value<S, T>(src.real()), convert_value<S, T>(src.imag()));
}

// A complex value has no real counterpart.
template <class S, class T>
void convert_element(const std::complex<S>& src, T& dst) = delete;

}  // namespace Zarn

#endif
