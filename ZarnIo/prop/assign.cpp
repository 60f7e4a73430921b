#include "ZarnIo/prop/type_lists.h"

template <class T, std::enable_if_t<ZarnPropTypes::assign<T>, int>>
ZProp& ZProp::operator=(const T& value)
{
    // The copy is complete before the old holder goes, so the value may be
    // this property's own.
    replace_holder(new_holder(value));
    return *this;
}

#define ZARN_ASSIGN(T) template ZProp& ZProp::operator=<T, 0>(const T&);
#define ZARN_ASSIGN_COMPLEX(T) ZARN_ASSIGN(T) ZARN_ASSIGN(ZProparray<T>)
ZARN_PROP_COMPLEX_TYPES(ZARN_ASSIGN_COMPLEX)
ZARN_ASSIGN(int)
ZARN_ASSIGN(ZProparray<double>)
