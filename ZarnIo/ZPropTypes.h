#ifndef ZARNIO_ZPROPTYPES_H
#define ZARNIO_ZPROPTYPES_H

// The property value types, their data-type codes, and which value types
// each typed family of ZProp accepts. A type outside a family's list does not
// compile: `long long` and `signed char` are other types than the int64 and
// int8 elements (`int64_t` is `long` here, and `char` is the int8 element).

#include <complex>
#include <cstdint>
#include <type_traits>

#include "ZarnIo/ZarnDataTypes.h"

class ZProp;
class ZPropstring;
class ZPropstruct;
template <class T>
class ZProparray;

// The value types of the library's own: X(T, CODE) for each.
#define ZARN_PROP_VALUE_TYPES(X) \
    X(ZProp, ZARN_DT_CELL) X(ZPropstruct, ZARN_DT_STRUCT) X(ZPropstring, ZARN_DT_CHAR)

#define ZARN_PROP_DEFINE_CODE_(T, CODE) \
    template <>                         \
    struct ZarnDtCode<T> : std::integral_constant<zarn_dt_code, CODE> {};
ZARN_PROP_VALUE_TYPES(ZARN_PROP_DEFINE_CODE_)
#undef ZARN_PROP_DEFINE_CODE_
// Complex bool has a code ("cplx_logical") but no holder; the typed checks
// still name it.
template <>
struct ZarnDtCode<std::complex<bool>>
    : std::integral_constant<zarn_dt_code, ZARN_DT_LOGICAL | ZARN_DT_COMPLEX> {};
template <class T>
struct ZarnDtCode<ZProparray<T>>
    : std::integral_constant<zarn_dt_code, ZarnDtCode<T>::value | ZARN_DT_ARRAY> {};

// Which value types each typed family accepts (compile-time predicates for
// the exported templates' constraints).
namespace Zarn {
namespace prop {

template <class T, class... U>
constexpr bool one_of = (std::is_same<T, U>::value || ...);

#define ZARN_PROP_LIST_ITEM_(T, ...) , T
template <class T>
constexpr bool numeric = one_of<T ZARN_DT_REAL_TYPES(ZARN_PROP_LIST_ITEM_)>;
#undef ZARN_PROP_LIST_ITEM_

template <class T>
struct complex_of : std::false_type {};
template <class E>
struct complex_of<std::complex<E>> : std::true_type { using elem = E; };

template <class T>
constexpr bool complex_numeric = [] {
    if constexpr (complex_of<T>::value)
        return numeric<typename complex_of<T>::elem>;
    else
        return false;
}();

template <class T>
struct array_of : std::false_type {};
template <class E>
struct array_of<ZProparray<E>> : std::true_type { using elem = E; };

// True when T is a ZProparray whose element satisfies Pred.
template <class T, template <class> class Pred>
constexpr bool array_with = [] {
    if constexpr (array_of<T>::value)
        return Pred<typename array_of<T>::elem>::value;
    else
        return false;
}();

// The element kinds, as predicates usable by array_with.
template <class E>
struct held_element
    : std::integral_constant<bool, numeric<E> || complex_numeric<E> ||
                                       one_of<E, bool, ZProp, ZPropstruct, ZPropstring>> {};
template <class E>
struct named_element
    : std::integral_constant<bool, held_element<E>::value ||
                                       one_of<E, _s_zarn_RGB, std::complex<bool>>> {};
template <class E>
struct pointer_element
    : std::integral_constant<bool, held_element<E>::value || std::is_same<E, _s_zarn_RGB>::value> {};
template <class E>
struct complex_element : std::integral_constant<bool, complex_numeric<E>> {};

// The 48 types a holder can hold: the scalars (no bare ZProp) and the arrays
// (no RGB or complex bool arrays).
template <class T>
constexpr bool held = (held_element<T>::value && !std::is_same<T, ZProp>::value) ||
                      std::is_same<T, _s_zarn_RGB>::value || array_with<T, held_element>;

// get_as const: every type with a code (52); get_as and make_as: the same
// without the RGB triple and complex bool and their arrays (48).
template <class T>
constexpr bool get_const = named_element<T>::value || array_with<T, named_element>;
template <class T>
constexpr bool get_mutable = held_element<T>::value || array_with<T, held_element>;

// Typed assignment (22): complex numbers, int, double arrays, complex arrays.
template <class T>
constexpr bool assign = complex_numeric<T> || one_of<T, int, ZProparray<double>> ||
                        array_with<T, complex_element>;

// get_ptr (50) and get_to (24).
template <class T>
constexpr bool pointer = pointer_element<T>::value || array_with<T, pointer_element>;
template <class T>
constexpr bool copy_out = numeric<T> || complex_numeric<T> ||
                          one_of<T, bool, _s_zarn_RGB, ZProparray<double>, ZProparray<ZPropstring>>;

}  // namespace prop
}  // namespace Zarn

#endif
