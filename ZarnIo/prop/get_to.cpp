/*
 * Assigns a copy of the held value to the caller's variable after checked_value returns, so a
 * check that throws leaves out unchanged.
 */
#include "ZarnIo/prop/type_lists.h"

template <class T, std::enable_if_t<ZarnPropTypes::copy_out<T>, int>>
void ZProp::get_to(T& out) const
{
    out = *static_cast<const T*>(checked_value(typeid(T), ZarnDtCode<T>::value));
}

#define ZARN_GET_TO(T) template void ZProp::get_to<T, 0>(T&) const;
ZARN_PROP_NUMERIC_TYPES(ZARN_GET_TO)
ZARN_PROP_COMPLEX_TYPES(ZARN_GET_TO)
ZARN_GET_TO(bool)
ZARN_GET_TO(_s_zarn_RGB)
ZARN_GET_TO(ZProparray<double>)
ZARN_GET_TO(ZProparray<ZPropstring>)
