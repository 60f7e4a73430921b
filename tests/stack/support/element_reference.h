#ifndef TESTS_STACK_SUPPORT_ELEMENT_REFERENCE_H
#define TESTS_STACK_SUPPORT_ELEMENT_REFERENCE_H

// The expected element conversion, spelled out from the shared scalar rule:
// complex to real takes the real part, real to complex gives a zero
// imaginary part, complex to complex converts part by part.

#include <complex>
#include <cstring>
#include <type_traits>

#include "ZarnIo/error/element_rules.h"

template <class T>
struct is_complex : std::false_type {};
template <class T>
struct is_complex<std::complex<T>> : std::true_type {};

template <class T>
struct base_of {
    using type = T;
};
template <class T>
struct base_of<std::complex<T>> {
    using type = T;
};

template <class T>
typename base_of<T>::type real_of(const T& v)
{
    if constexpr (is_complex<T>::value)
        return v.real();
    else
        return v;
}

template <class T>
typename base_of<T>::type imag_of(const T& v)
{
    if constexpr (is_complex<T>::value)
        return v.imag();
    else
        return typename base_of<T>::type(0);
}

template <class S, class T>
T expected_cast(const S& s)
{
    using SB = typename base_of<S>::type;
    using TB = typename base_of<T>::type;
    const TB re = Zarn::convert_value<SB, TB>(real_of(s));
    if constexpr (is_complex<T>::value)
        return T(re, Zarn::convert_value<SB, TB>(imag_of(s)));
    else
        return re;
}

// Bitwise equality, so that NaN results compare.
template <class T>
bool same_bits(const T& a, const T& b)
{
    return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(T)) == 0;
}

#endif
