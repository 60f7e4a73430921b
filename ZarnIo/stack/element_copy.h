#ifndef ZARNIO_STACK_ELEMENT_COPY_H
#define ZARNIO_STACK_ELEMENT_COPY_H

// The bridge from a stack's run-time element type to the typed iterators,
// and the loops that move elements from a reading iterator into a
// destination, converting each to the destination's type T (one of the
// twenty numeric element types).

#include <boost/shared_ptr.hpp>

#include "ZarnIo/ZStackInterface.h"

namespace Zarn {
namespace stack {

using iterator_ptr = boost::shared_ptr<ZStackInterface::iterator_base>;

// A new const_iterator<T> over the stack and region (its constructor's
// errors pass through).
template <class T>
iterator_ptr make_const_iterator(const ZStackInterface* stack, const ZStackRegion& region);

// The const_iterator for the stack's element type. Throws ZarnError
// "Invalid type!" when that is not one of the twenty numeric types.
iterator_ptr create_typed_iterator(const ZStackInterface* stack, const ZStackRegion& region);

// Fills the destination region of dst (a stack of T) from the source
// iterator, in walk order, until the source (or, should the two regions not
// pair, the destination) is at its end. With zero_first every sample of dst
// is first set to zero, once the destination walk is set up: errors of the
// destination iterator's constructor pass through before anything is
// written.
template <class T>
void copy_elements(ZStackInterface* dst, const ZStackRegion& dst_region,
                   ZStackInterface::iterator_base* src, bool zero_first = false);

// Writes the source's remaining elements one after the other from dst on.
template <class T>
void read_elements(T* dst, ZStackInterface::iterator_base* src);

}  // namespace stack
}  // namespace Zarn

#endif
