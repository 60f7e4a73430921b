/*
 * Builds holders: new_holder copies a value into a fresh holder that the caller owns, instantiated
 * below for each storable type.
 */
#include "ZarnIo/prop/holder.h"

template <class T>
ZProp::placeholder* ZProp::new_holder(const T& value)
{
    return new holder<T>(value);
}

// The 48 held types: the scalars and the arrays a property can hold.
#define ZARN_HOLDER(T) template ZProp::placeholder* ZProp::new_holder<T>(const T&);
#define ZARN_HOLDERS_OF(T)                          \
    ZARN_HOLDER(T)                                  \
    ZARN_HOLDER(std::complex<T>)                    \
    ZARN_HOLDER(ZProparray<T>)                      \
    ZARN_HOLDER(ZProparray<std::complex<T>>)
// Each numeric type gives four holders, two scalar and two array; the eight lines below add the
// remaining types.
ZARN_PROP_NUMERIC_TYPES(ZARN_HOLDERS_OF)
ZARN_HOLDER(bool)
ZARN_HOLDER(_s_zarn_RGB)
ZARN_HOLDER(ZPropstring)
ZARN_HOLDER(ZPropstruct)
ZARN_HOLDER(ZProparray<bool>)
ZARN_HOLDER(ZProparray<ZProp>)
ZARN_HOLDER(ZProparray<ZPropstring>)
ZARN_HOLDER(ZProparray<ZPropstruct>)
