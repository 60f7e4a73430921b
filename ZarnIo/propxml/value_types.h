#ifndef ZARNIO_PROPXML_VALUE_TYPES_H
#define ZARNIO_PROPXML_VALUE_TYPES_H

// The element types that have a value text, and the way from a data-type
// code to one of them.

#include "ZarnIo/ZProp.h"
#include "ZarnIo/prop/type_lists.h"

// The 21 element types with a one-value and a list text besides text:
// the ten numeric types, their complex forms and logical. X(T) for each.
#define ZARN_PROPXML_VALUE_TYPES(X) ZARN_PROP_NUMERIC_TYPES(X) ZARN_PROP_COMPLEX_TYPES(X) X(bool)

namespace Zarn {
namespace propxml {

template <class T>
struct type_tag {
    using type = T;
};

#define ZARN_PROPXML_VISIT_(T)          \
    if (code == ZarnDtCode<T>::value) { \
        f(type_tag<T>());               \
        return true;                    \
    }

// Calls f(type_tag<T>()) for the one of the 21 types whose code is exactly
// code (complex flag included, no array flag) and returns true; false, f
// not called, for every other code.
template <class F>
bool visit_value_type(int code, F&& f)
{
    ZARN_PROPXML_VALUE_TYPES(ZARN_PROPXML_VISIT_)
    return false;
}

// The same over the ten real numeric types.
template <class F>
bool visit_real_type(int code, F&& f)
{
    ZARN_PROP_NUMERIC_TYPES(ZARN_PROPXML_VISIT_)
    return false;
}

#undef ZARN_PROPXML_VISIT_

}  // namespace propxml
}  // namespace Zarn

#endif
