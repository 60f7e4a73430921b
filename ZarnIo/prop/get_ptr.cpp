/*
 * Points out at the value inside the holder once checked_value accepts the type; the holder is
 * neither copied nor unshared here.
 */
#include "ZarnIo/prop/type_lists.h"

template <class T, std::enable_if_t<ZarnPropTypes::pointer<T>, int>>
void ZProp::get_ptr(const T*& out) const
{
    out = static_cast<const T*>(checked_value(typeid(T), ZarnDtCode<T>::value));
}

#define ZARN_GET_PTR(T) template void ZProp::get_ptr<T, 0>(const T*&) const;
#define ZARN_GET_PTR_BOTH(T) ZARN_GET_PTR(T) ZARN_GET_PTR(ZProparray<T>)
ZARN_PROP_HELD_ELEMENTS(ZARN_GET_PTR_BOTH)
ZARN_GET_PTR_BOTH(_s_zarn_RGB)
