#ifndef ZARNIO_PROP_TYPE_LISTS_H
#define ZARNIO_PROP_TYPE_LISTS_H

#include "ZarnIo/ZProp.h"

// Element lists for the explicit instantiations of the typed families. A
// family instantiates a list for T, for ZProparray<T>, or for both.

#define ZARN_PROP_COMPLEX_TYPES(X)                                                 \
    X(std::complex<unsigned char>) X(std::complex<char>)                           \
    X(std::complex<unsigned short>) X(std::complex<short>)                         \
    X(std::complex<unsigned int>) X(std::complex<int>) X(std::complex<float>)      \
    X(std::complex<double>) X(std::complex<uint64_t>) X(std::complex<int64_t>)

// The 24 elements of the held arrays (numeric, complex, bool, cell, struct,
// text): the element types of get_as, make_as and the array holders.
#define ZARN_PROP_HELD_ELEMENTS(X) \
    ZARN_PROP_NUMERIC_TYPES(X) ZARN_PROP_COMPLEX_TYPES(X) X(bool) X(ZProp) X(ZPropstruct) X(ZPropstring)

#endif
