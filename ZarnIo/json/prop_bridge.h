#ifndef ZARNIO_JSON_PROP_BRIDGE_H
#define ZARNIO_JSON_PROP_BRIDGE_H

// What both directions of the JSON/property bridge share.

#include <stdexcept>
#include <vector>

#include "ZarnIo/ZProp.h"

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

template <class T>
struct TypeTag {
    using type = T;
};

// Calls f(TypeTag<T>()) for the element type T that a code without the array
// flag names among the integers, single, double, logical, text and struct;
// false (f not called) for any other code.
template <class F>
bool with_element_type(int code, F&& f)
{
    switch (code) {
    case ZARN_DT_UINT8: f(TypeTag<unsigned char>()); return true;
    case ZARN_DT_INT8: f(TypeTag<char>()); return true;
    case ZARN_DT_UINT16: f(TypeTag<unsigned short>()); return true;
    case ZARN_DT_INT16: f(TypeTag<short>()); return true;
    case ZARN_DT_UINT32: f(TypeTag<unsigned int>()); return true;
    case ZARN_DT_INT32: f(TypeTag<int>()); return true;
    case ZARN_DT_UINT64: f(TypeTag<uint64_t>()); return true;
    case ZARN_DT_INT64: f(TypeTag<int64_t>()); return true;
    case ZARN_DT_SINGLE: f(TypeTag<float>()); return true;
    case ZARN_DT_DOUBLE: f(TypeTag<double>()); return true;
    case ZARN_DT_LOGICAL: f(TypeTag<bool>()); return true;
    case ZARN_DT_CHAR: f(TypeTag<ZPropstring>()); return true;
    case ZARN_DT_STRUCT: f(TypeTag<ZPropstruct>()); return true;
    default: return false;
    }
}

}  // namespace Json

#endif
