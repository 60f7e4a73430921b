#ifndef ZARNIO_OME_ELEMENT_H
#define ZARNIO_OME_ELEMENT_H

#include "ZarnIo/JsonReference.h"

namespace Ome {

// The element reference of a view: bound to node itself, which must be null
// or an object, and given initial (unless null) before any member is bound.
template <class P>
typename P::template Reference<Json::Object> bind_element(Json::Value* node, const Json::Value& initial)
{
    typename P::template Reference<Json::Object> element(node);
    if (!initial.is_null())
        element = initial;
    return element;
}

}  // namespace Ome

#endif
