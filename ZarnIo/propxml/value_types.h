#ifndef ZARNIO_PROPXML_VALUE_TYPES_H
#define ZARNIO_PROPXML_VALUE_TYPES_H

// The element types that have a value text besides text.

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/element_types.h"

// The 21 element types with a one-value and a list text besides text: the
// ten numeric types, their complex forms and logical. X(T, CODE) for each.
#define ZARN_PROPXML_VALUE_TYPES(X) ZARN_DT_NUMERIC_TYPES(X) X(bool, ZARN_DT_LOGICAL)

namespace Zarn {
namespace propxml {

// The same 21 as a type list, for visit_code.
using value_text_types = join_t<numeric_element_types, type_list<bool>>;

}  // namespace propxml
}  // namespace Zarn

#endif
