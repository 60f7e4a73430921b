// The typed value slots, one instance per element type.
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/typed_iterators.h"

namespace Zarn {
namespace stack {

template <class T>
typed_iterator<T>::typed_iterator(const ZStackInterface* stack, const ZStackRegion& region)
    : iterator_base(stack, region)
{
    if (element_code() != ZarnDtCode<T>::value)
        raise_error("Invalid iterator type!");
}

#define ZARN_INSTANTIATE_(T) template class typed_iterator<T>;
ZARN_STACK_ELEMENT_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

}  // namespace stack
}  // namespace Zarn
