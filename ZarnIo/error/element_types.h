#ifndef ZARNIO_ERROR_ELEMENT_TYPES_H
#define ZARNIO_ERROR_ELEMENT_TYPES_H

// Element types as compile-time lists, and the one way from a run-time
// data-type code to the C++ type it names. Every family of per-type code
// (conversion kernels, property holders, stack iterators, the JSON bridge)
// takes its types from these lists and dispatches through visit_code, so a
// list is written once (ZARN_DT_NUMERIC_TYPES) and a code switch nowhere.
//
// A list may hold any types that have a ZarnDtCode; the property types add
// theirs in ZarnIo/ZPropTypes.h.

#include <complex>
#include <cstddef>
#include <type_traits>

#include "ZarnIo/ZarnDataTypes.h"

namespace Zarn {

template <class... Ts>
struct type_list {
    static constexpr std::size_t size = sizeof...(Ts);
};

// What a visitor receives: an empty value that names the type.
template <class T>
struct type_tag {
    using type = T;
};

namespace detail {

template <class First, class... Rest>
struct drop_first {
    using type = type_list<Rest...>;
};

template <class... Lists>
struct join;
template <class... A>
struct join<type_list<A...>> {
    using type = type_list<A...>;
};
template <class... A, class... B, class... More>
struct join<type_list<A...>, type_list<B...>, More...> : join<type_list<A..., B...>, More...> {};

}  // namespace detail

// The lists joined in order.
template <class... Lists>
using join_t = typename detail::join<Lists...>::type;

#define ZARN_TYPE_LIST_ITEM_(T, ...) , T
// The ten real numeric element types, in the order of ZARN_DT_REAL_TYPES.
using real_element_types =
    typename detail::drop_first<void ZARN_DT_REAL_TYPES(ZARN_TYPE_LIST_ITEM_)>::type;
// Their complex forms, in the same order.
using complex_element_types =
    typename detail::drop_first<void ZARN_DT_COMPLEX_TYPES(ZARN_TYPE_LIST_ITEM_)>::type;
#undef ZARN_TYPE_LIST_ITEM_
// The twenty types a stack can hold: the real ones, then the complex ones.
using numeric_element_types = join_t<real_element_types, complex_element_types>;

constexpr int real_element_count = int(real_element_types::size);

// Calls f(type_tag<T>{}) for the type T of the list whose code is `code`
// and returns true; returns false, without calling f, when no type of the
// list has that code. Codes are compared whole (flags included).
template <class... Ts, class F>
bool visit_code(type_list<Ts...>, int code, F&& f)
{
    return ((code == ZarnDtCode<Ts>::value && (f(type_tag<Ts>{}), true)) || ...);
}

// Whether a type of the list has the code.
template <class... Ts>
constexpr bool has_code(type_list<Ts...>, int code) noexcept
{
    return ((code == ZarnDtCode<Ts>::value) || ...);
}

// The position in the list of the type with the code, or -1.
template <class... Ts>
constexpr int index_of_code(type_list<Ts...>, int code) noexcept
{
    int index = 0;
    const bool found = ((code == ZarnDtCode<Ts>::value || (++index, false)) || ...);
    return found ? index : -1;
}

// Calls f(type_tag<T>{}) for every type of the list, in order.
template <class... Ts, class F>
void for_each_type(type_list<Ts...>, F&& f)
{
    (f(type_tag<Ts>{}), ...);
}

// Whether T is one of the list's types.
template <class T, class... Ts>
constexpr bool in_list(type_list<Ts...>) noexcept
{
    return (std::is_same<T, Ts>::value || ...);
}

}  // namespace Zarn

#endif
