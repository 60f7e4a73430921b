#ifndef ZARNIO_ZARNDATATYPES_H
#define ZARNIO_ZARNDATATYPES_H

#include <complex>
#include <cstdint>
#include <type_traits>
#include <typeinfo>

#include "ZarnIo/ZarnExport.h"

// The 32-bit element data-type codes. The low bits name the element; the
// flag ZARN_DT_COMPLEX makes it std::complex of that element (real part
// first) and ZARN_DT_ARRAY an N-dimensional ZProparray of it.
typedef int zarn_dt_code;

constexpr zarn_dt_code ZARN_DT_NONE = 0;
constexpr zarn_dt_code ZARN_DT_UINT8 = 0x1;
constexpr zarn_dt_code ZARN_DT_INT8 = 0x2;
constexpr zarn_dt_code ZARN_DT_UINT16 = 0x4;
constexpr zarn_dt_code ZARN_DT_INT16 = 0x8;
constexpr zarn_dt_code ZARN_DT_UINT32 = 0x10;
constexpr zarn_dt_code ZARN_DT_INT32 = 0x20;
constexpr zarn_dt_code ZARN_DT_SINGLE = 0x40;
constexpr zarn_dt_code ZARN_DT_DOUBLE = 0x80;
constexpr zarn_dt_code ZARN_DT_RGB = 0x400;
constexpr zarn_dt_code ZARN_DT_RGB_PACKED = 0x800;
constexpr zarn_dt_code ZARN_DT_UINT64 = 0x1000;
constexpr zarn_dt_code ZARN_DT_INT64 = 0x2000;
constexpr zarn_dt_code ZARN_DT_CELL = 0x4000;
constexpr zarn_dt_code ZARN_DT_STRUCT = 0x8000;
constexpr zarn_dt_code ZARN_DT_LOGICAL = 0x10000;
constexpr zarn_dt_code ZARN_DT_CHAR = 0x20000;
constexpr zarn_dt_code ZARN_DT_COMPLEX = 0x40000000;
constexpr zarn_dt_code ZARN_DT_ARRAY = static_cast<zarn_dt_code>(0x80000000u);

// `char` is the signed 8-bit element (int8) throughout the library.
static_assert(std::is_signed<char>::value, "char must be signed: it is the int8 element");
static_assert(sizeof(int) == 4 && sizeof(short) == 2, "32-bit int and 16-bit short expected");

// One colour as three consecutive bytes (byte 0, 1, 2); no padding.
struct _s_zarn_RGB {
    unsigned char r;
    unsigned char g;
    unsigned char b;
};
static_assert(sizeof(_s_zarn_RGB) == 3, "an RGB triple is three bytes");

// One colour packed into a 32-bit word: byte 0 in bits 0-7, byte 1 in bits
// 8-15, byte 2 in bits 16-23.
typedef unsigned int rgb_packed;

// The twenty numeric element types with their codes: X(T, CODE) for each.
// The ten real types come in this one order everywhere the library lists
// them (it is also the order of the stack iterators' value slots); each has
// a complex form std::complex<T> whose code adds ZARN_DT_COMPLEX.
#define ZARN_DT_REAL_TYPES(X) ZARN_DT_ELEMENTS_(X, ZARN_DT_SAME_, ZARN_DT_SAME_)
#define ZARN_DT_COMPLEX_TYPES(X) ZARN_DT_ELEMENTS_(X, ZARN_DT_COMPLEX_OF_, ZARN_DT_COMPLEX_CODE_)
#define ZARN_DT_NUMERIC_TYPES(X) ZARN_DT_REAL_TYPES(X) ZARN_DT_COMPLEX_TYPES(X)

#define ZARN_DT_ELEMENTS_(X, TYPE, CODE)                                          \
    X(TYPE(uint64_t), CODE(ZARN_DT_UINT64)) X(TYPE(unsigned int), CODE(ZARN_DT_UINT32)) \
    X(TYPE(unsigned short), CODE(ZARN_DT_UINT16))                                  \
    X(TYPE(unsigned char), CODE(ZARN_DT_UINT8)) X(TYPE(int64_t), CODE(ZARN_DT_INT64)) \
    X(TYPE(int), CODE(ZARN_DT_INT32)) X(TYPE(short), CODE(ZARN_DT_INT16))           \
    X(TYPE(char), CODE(ZARN_DT_INT8)) X(TYPE(double), CODE(ZARN_DT_DOUBLE))         \
    X(TYPE(float), CODE(ZARN_DT_SINGLE))
#define ZARN_DT_SAME_(A) A
#define ZARN_DT_COMPLEX_OF_(T) std::complex<T>
#define ZARN_DT_COMPLEX_CODE_(C) ((C) | ZARN_DT_COMPLEX)

// The code of an element type T: ZarnDtCode<T>::value. Defined for the
// twenty numeric types, bool and the RGB triple; the property value types
// add their own specialisations.
template <class T>
struct ZarnDtCode;

#define ZARN_DT_DEFINE_CODE_(T, CODE) \
    template <>                       \
    struct ZarnDtCode<T> : std::integral_constant<zarn_dt_code, CODE> {};
ZARN_DT_NUMERIC_TYPES(ZARN_DT_DEFINE_CODE_)
#undef ZARN_DT_DEFINE_CODE_

template <>
struct ZarnDtCode<bool> : std::integral_constant<zarn_dt_code, ZARN_DT_LOGICAL> {};
template <>
struct ZarnDtCode<_s_zarn_RGB> : std::integral_constant<zarn_dt_code, ZARN_DT_RGB> {};

// The name registered for a code, with the array flag ignored; "none" for
// every code without a name. The text lives as long as the library.
ZARN_C_API const char* zarn_dt_get_name(int code);

// The code registered under exactly this name (case-sensitive), or 0.
ZARN_C_API int zarn_dt_from_name(const char* name);

// The element size in bytes (complex codes: both parts); 0 for the cell,
// struct, char and cplx_logical codes, every array code and unknown codes.
ZARN_C_API int zarn_dt_get_size(int code);

// The run-time type identity behind a code: ZProparray<T> when the array
// flag is set, otherwise T; the identity of void for codes without a type.
ZARN_C_API const std::type_info* zarn_dt_get_type(int code);

#endif
