#ifndef ZARNIO_PROPCAST_CAST_TABLE_H
#define ZARNIO_PROPCAST_CAST_TABLE_H

// The typed instances of zarn_prop_cast and the one table that finds them.
//
// Three families, one instance per (S, T): S the element type the source
// holds, T the element type the destination code names (std::complex<E>
// for a complex code). Every instance takes the caller's source and its
// untyped destination pointer as zarn_prop_cast received them:
//   cast_scalar<S, T>           dst is a T: the held S converted;
//   cast_scalar_to_array<S, T>  dst is a ZProparray<T>: reset to 1 x 1 first,
//                               then its one element is the held S converted;
//   cast_array<S, T>            dst is a ZProparray<T>: the held
//                               ZProparray<S>'s repaired shape and its
//                               elements converted in storage order.
// Each checks that the source holds exactly S (or ZProparray<S>) and throws
// ZarnError "Type mismatch: found %s%s, expected %s%s" otherwise; only the
// scalar-to-array family has written its destination by then.
//
// The element types are the eleven real ones (the ten numeric types and
// bool) and their complex forms. A real target takes the eleven real
// sources, a complex target all twenty-two: 3 x (121 + 242) = 1,089.

#include <complex>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/element_types.h"

namespace Zarn::propcast {

using real_cast_types = join_t<real_element_types, type_list<bool>>;
using complex_cast_types = join_t<complex_element_types, type_list<std::complex<bool>>>;
constexpr int group_size = int(real_cast_types::size);
static_assert(complex_cast_types::size == real_cast_types::size, "one complex form per element");

// An element code's place: its index in its group's list and whether the
// group is the complex one; index -1 for every code that is no cast element.
struct Element {
    int index;
    bool complex;
};

constexpr Element element_of(int code) noexcept
{
    const int real = index_of_code(real_cast_types{}, code);
    if (real >= 0)
        return {real, false};
    return {index_of_code(complex_cast_types{}, code), true};
}

using CastFn = void (*)(const ZProp& src, void* dst);

enum class Route { scalar, scalar_to_array, array };

// The instances of one family for one group of targets (real or complex)
// and one group of sources: fn[target][source], in the order of the lists.
struct CastBlock {
    CastFn fn[group_size][group_size];
};

template <class S, class T>
void cast_scalar(const ZProp& src, void* dst);
template <class S, class T>
void cast_scalar_to_array(const ZProp& src, void* dst);
template <class S, class T>
void cast_array(const ZProp& src, void* dst);

// The instances of one family: a real target takes real sources only.
struct CastFamily {
    CastBlock real_from_real;
    CastBlock complex_from_real;
    CastBlock complex_from_complex;
};

// The families, each defined in the source file that instantiates it.
extern const CastFamily scalar_casts;
extern const CastFamily scalar_to_array_casts;
extern const CastFamily array_casts;

// The instance of the route for two element codes (array flags cleared,
// complex flags kept), or null when the pair has none.
CastFn find_instance(Route route, int src_element, int dst_element) noexcept;

// Builds the blocks of a family: Family::fn<S, T> is the instance's address.
template <class Family, class T, class... Ss>
constexpr void fill_row(CastFn (&row)[group_size], type_list<Ss...>)
{
    int s = 0;
    ((row[s++] = Family::template fn<Ss, T>), ...);
}

template <class Family, class Sources, class... Ts>
constexpr CastBlock make_block(Sources sources, type_list<Ts...>)
{
    CastBlock block{};
    int t = 0;
    (fill_row<Family, Ts>(block.fn[t++], sources), ...);
    return block;
}

template <class Family>
constexpr CastFamily make_family()
{
    return {make_block<Family>(real_cast_types{}, real_cast_types{}),
            make_block<Family>(real_cast_types{}, complex_cast_types{}),
            make_block<Family>(complex_cast_types{}, complex_cast_types{})};
}

}  // namespace Zarn::propcast

#endif
