// The scalar-source families: a held scalar into a T (cast_scalar) and into
// a one-element ZProparray<T> (cast_scalar_to_array). An instance only ties
// its two types to the steps below, which are typed by one side at most, so
// that the 726 instances stay small.
#include "ZarnIo/propcast/cast_table.h"
#include "ZarnIo/propcast/element_runs.h"

namespace Zarn::propcast {

namespace {

// The held S, after get_as has checked the exact type and worded the
// mismatch ("expected <S>").
template <class S>
const void* held_scalar(const ZProp& src)
{
    return &src.get_as<S>();
}

void convert_scalar(const void* value, void* dst, PairKey pair) noexcept
{
    const ElementKernel kernel = element_kernel(pair);
    kernel.fn(value, dst, kernel.parts);
}

void convert_into_array(const ZProp& src, const void* (*held)(const ZProp&), size_t size,
                        ZProparrayBase& out, Storage (*elements)(ZProparrayBase&), PairKey pair)
{
    // The reset comes first: after a mismatch the destination holds one zero
    // element of shape 1 x 1.
    out.set_size(1, 1, ZProparrayBase::absent, ZProparrayBase::absent, ZProparrayBase::new_data);
    const Storage value = {const_cast<void*>(held(src)), false, size};
    convert_storage(value, elements(out), 1, element_kernel(pair));
}

}  // namespace

template <class S, class T>
void cast_scalar(const ZProp& src, void* dst)
{
    convert_scalar(held_scalar<S>(src), dst, pair_key<S, T>);
}

template <class S, class T>
void cast_scalar_to_array(const ZProp& src, void* dst)
{
    convert_into_array(src, &held_scalar<S>, sizeof(S), *static_cast<ZProparray<T>*>(dst),
                       &elements_of<T>, pair_key<S, T>);
}

namespace {

struct ScalarFamily {
    template <class S, class T>
    static constexpr CastFn fn = &cast_scalar<S, T>;
};

struct ScalarToArrayFamily {
    template <class S, class T>
    static constexpr CastFn fn = &cast_scalar_to_array<S, T>;
};

}  // namespace

constexpr CastFamily scalar_casts = make_family<ScalarFamily>();
constexpr CastFamily scalar_to_array_casts = make_family<ScalarToArrayFamily>();

}  // namespace Zarn::propcast
