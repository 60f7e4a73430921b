/*
 * Forwards four indices to the array a property holds: the non-const overloads obtain it through
 * make_as and return a writable reference, the const ones through get_as and return a read-only
 * one.
 */
#include "ZarnIo/ZProp.h"

// Cells and struct-array elements reached through the property.

ZProp& ZProp::operator()(unsigned i, unsigned j, unsigned k, unsigned l)
{
    return make_as<ZProparray<ZProp>>(0u)(i, j, k, l);
}

const ZProp& ZProp::operator()(unsigned i, unsigned j, unsigned k, unsigned l) const
{
    return get_as<ZProparray<ZProp>>()(i, j, k, l);
}

ZPropstruct& ZProp::s(unsigned i, unsigned j, unsigned k, unsigned l)
{
    return make_as<ZProparray<ZPropstruct>>(0u)(i, j, k, l);
}

const ZPropstruct& ZProp::s(unsigned i, unsigned j, unsigned k, unsigned l) const
{
    return get_as<ZProparray<ZPropstruct>>()(i, j, k, l);
}
