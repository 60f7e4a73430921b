// The iterator factory: a reading iterator by run-time element type.
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/typed_iterators.h"

namespace Zarn {
namespace stack {

// Turns the element code that a stack reports at run time into a const_iterator of the matching
// static type, returned through iterator_ptr. A code that matches no element type raises an error
// instead of returning an empty pointer.
template <class T>
iterator_ptr make_const_iterator(const ZStackInterface* stack, const ZStackRegion& region)
{
    return iterator_ptr(new ZStackInterface::const_iterator<T>(stack, region));
}

#define ZARN_INSTANTIATE_(T) \
    template iterator_ptr make_const_iterator<T>(const ZStackInterface*, const ZStackRegion&);
ZARN_STACK_ELEMENT_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

iterator_ptr create_typed_iterator(const ZStackInterface* stack, const ZStackRegion& region)
{
    iterator_ptr it;
    // The tag carries the element type as its nested `type`, so the generic lambda selects the
    // template instance.
    const bool known = visit_element_type(stack->get_dt(), [&](auto tag) {
        it = make_const_iterator<typename decltype(tag)::type>(stack, region);
    });
    if (!known)
        raise_error("Invalid type!");
    return it;
}

}  // namespace stack
}  // namespace Zarn
