#ifndef ZARNIO_JSON_PROP_BRIDGE_H
#define ZARNIO_JSON_PROP_BRIDGE_H

// What both directions of the JSON/property bridge share.

#include <stdexcept>
#include <vector>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/element_types.h"

namespace Json {

// The type name of a property's code ("32 bit signed integer array", ...,
// "unsupported").
const char* property_type_name(const ZProp& property);

// "Property has <type name> type": a property type the bridge cannot handle
// or a value that does not fit it.
class WrongTypeError : public std::invalid_argument {
public:
    explicit WrongTypeError(const ZProp& property);
    WrongTypeError(const WrongTypeError& other);
    ~WrongTypeError() override;
};

// The extents of the nested JSON arrays of a property array, outermost
// first: none without elements, {1} for one element, else the extents above
// 1 from the last to the first. Throws ZarnError for a shape that does not
// match the element count.
std::vector<unsigned> nesting_shape(const ZProparrayBase& array);

// The element types the bridge converts, alone and as arrays: the ten real
// numbers, logical, text and struct (cell arrays are handled on their own).
using bridge_element_types =
    Zarn::join_t<Zarn::real_element_types, Zarn::type_list<bool, ZPropstring, ZPropstruct>>;

}  // namespace Json

#endif
