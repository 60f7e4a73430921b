// The array family: a held ZProparray<S> into a caller's ZProparray<T> of
// the same (repaired) shape, element by element in storage order. An
// instance only ties its two types to the steps below, which are typed by
// one side at most.
#include <algorithm>
#include <vector>

#include "ZarnIo/ZarnLimits.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/propcast/cast_table.h"
#include "ZarnIo/propcast/element_runs.h"

namespace Zarn::propcast {

namespace {

struct HeldArray {
    const ZProparrayBase* array;
    Storage elements;
    size_t count;
};

// The held ZProparray<S>, after get_as has checked the exact type and
// worded the mismatch ("expected <S>[]").
template <class S>
HeldArray held_array(const ZProp& src)
{
    const ZProparray<S>& a = src.get_as<ZProparray<S>>();
    return {&a, storage_of(a), static_cast<const std::vector<S>&>(a).size()};
}

void convert_array(const ZProp& src, HeldArray (*held)(const ZProp&), ZProparrayBase& to,
                   Storage (*elements)(ZProparrayBase&), PairKey pair)
{
    const HeldArray from = held(src);
    // Shapes count in 32 bits; storage grown past that through the vector
    // interface has no shape that describes it (its 32-bit count wraps).
    if (from.count > ZARN_MAX_COUNT)
        raise_error("Invalid size vector in property array!");
    const std::vector<unsigned> shape = from.array->get_size(true);
    if (from.array == &to) {
        // The destination is the source itself (same type): re-creating its
        // storage would lose the values, which are already the converted
        // ones; only the repaired shape is stored.
        to.set_size(shape, ZProparrayBase::shape_only);
        return;
    }
    to.set_size(shape, ZProparrayBase::new_data);
    const size_t n = std::min<size_t>(from.count, to.get_count());
    convert_storage(from.elements, elements(to), n, element_kernel(pair));
}

}  // namespace

template <class S, class T>
void cast_array(const ZProp& src, void* dst)
{
    convert_array(src, &held_array<S>, *static_cast<ZProparray<T>*>(dst), &elements_of<T>,
                  pair_key<S, T>);
}

namespace {

struct ArrayFamily {
    template <class S, class T>
    static constexpr CastFn fn = &cast_array<S, T>;
};

}  // namespace

constexpr CastFamily array_casts = make_family<ArrayFamily>();

}  // namespace Zarn::propcast
