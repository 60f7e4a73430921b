/*
 * Turns an empty property into a default value of the requested type, then returns it through
 * get_as, which unshares the holder and checks the type.
 */
#include "ZarnIo/prop/type_lists.h"

template <class T, std::enable_if_t<ZarnPropTypes::get_mutable<T>, int>>
T& ZProp::make_as()
{
    // No holder holds a bare ZProp: make_as<ZProp>() leaves an empty
    // property empty and fails in the check.
    if constexpr (!std::is_same<T, ZProp>::value) {
        if (holder_ == nullptr)
            holder_ = new_holder(T());
    }
    return get_as<T>();
}

template <class A, std::enable_if_t<ZarnPropTypes::array_with<A, ZarnPropTypes::held_element>, int>>
A& ZProp::make_as(unsigned count)
{
    // count applies only to an empty property; an array already held keeps its size.
    if (holder_ == nullptr) {
        // Resized before the property takes it, so a failure leaves the property empty.
        placeholder* fresh = new_holder(A());
        try {
            static_cast<A*>(fresh->value_ptr())->resize(count, false);
        } catch (...) {
            delete fresh;
            throw;
        }
        holder_ = fresh;
    }
    return get_as<A>();
}

#define ZARN_MAKE_AS(T)                    \
    template T& ZProp::make_as<T, 0>();    \
    template ZProparray<T>& ZProp::make_as<ZProparray<T>, 0>(); \
    template ZProparray<T>& ZProp::make_as<ZProparray<T>, 0>(unsigned);
ZARN_PROP_HELD_ELEMENTS(ZARN_MAKE_AS)
