#ifndef ZARNIO_PROP_TYPE_LISTS_H
#define ZARNIO_PROP_TYPE_LISTS_H

#include "ZarnIo/ZProp.h"
#include "ZarnIo/error/element_types.h"

// The element types of the held arrays (numeric, complex, bool, cell,
// struct, text): X(T, CODE) for each of the 24. A family instantiates the
// list for T, for ZProparray<T>, or for both.
#define ZARN_PROP_HELD_ELEMENTS(X) \
    ZARN_DT_NUMERIC_TYPES(X) X(bool, ZARN_DT_LOGICAL) ZARN_PROP_VALUE_TYPES(X)

namespace Zarn {
namespace prop {

#define ZARN_PROP_LIST_ITEM_(T, ...) , T
// The same 24 as a type list, for visit_code.
using held_element_types =
    typename Zarn::detail::drop_first<void ZARN_PROP_HELD_ELEMENTS(ZARN_PROP_LIST_ITEM_)>::type;
#undef ZARN_PROP_LIST_ITEM_

}  // namespace prop
}  // namespace Zarn

#endif
