// The writing iterators, one instance per element type.
#include "ZarnIo/stack/typed_iterators.h"

template <class T>
ZStackInterface::iterator<T>::iterator(ZStackInterface* stack, const ZStackRegion& region)
    : Zarn::stack::typed_iterator<T>(stack, region)
{
}

#define ZARN_INSTANTIATE_(T) template class ZStackInterface::iterator<T>;
ZARN_STACK_ELEMENT_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_
