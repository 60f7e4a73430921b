#include "ZarnIo/prop/type_lists.h"

template <class T, std::enable_if_t<ZarnPropTypes::get_const<T>, int>>
const T& ZProp::get_as() const
{
    return *static_cast<const T*>(checked_value(typeid(T), ZarnDtCode<T>::value));
}

template <class T, std::enable_if_t<ZarnPropTypes::get_mutable<T>, int>>
T& ZProp::get_as()
{
    // Unshare first: a failing check still leaves this property its own clone.
    own();
    return *static_cast<T*>(const_cast<void*>(checked_value(typeid(T), ZarnDtCode<T>::value)));
}

#define ZARN_GET_CONST(T) template const T& ZProp::get_as<T, 0>() const;
#define ZARN_GET_MUTABLE(T) template T& ZProp::get_as<T, 0>();
#define ZARN_GET_BOTH(T)           \
    ZARN_GET_CONST(T)              \
    ZARN_GET_CONST(ZProparray<T>)  \
    ZARN_GET_MUTABLE(T)            \
    ZARN_GET_MUTABLE(ZProparray<T>)
ZARN_PROP_HELD_ELEMENTS(ZARN_GET_BOTH)
// Types with a code but no holder: readable (always a mismatch), not writable.
ZARN_GET_CONST(_s_zarn_RGB)
ZARN_GET_CONST(ZProparray<_s_zarn_RGB>)
ZARN_GET_CONST(std::complex<bool>)
ZARN_GET_CONST(ZProparray<std::complex<bool>>)
