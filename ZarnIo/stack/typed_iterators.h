#ifndef ZARNIO_STACK_TYPED_ITERATORS_H
#define ZARNIO_STACK_TYPED_ITERATORS_H

// The typed iterators over a stack of element type T (one of the twenty
// numeric types): const_iterator<T> reads a stack (its set slots may still
// store into it: both kinds share one slot table), iterator<T> writes one. Both share
// one implementation of the forty converting set/get slots, so they agree
// slot by slot. Instantiated once per type in one source file per family.

#include "ZarnIo/stack/element_cast.h"
#include "ZarnIo/stack/iterator_base.h"

namespace Zarn {
namespace stack {

// The forty value slots over elements of T.
template <class T>
class typed_iterator : public ZStackInterface::iterator_base {
public:
#define ZARN_TYPED_SLOTS_(U, ...)                                                   \
    void set(const U& v) override { store_element(element(), element_cast<U, T>(v)); } \
    void set(const std::complex<U>& v) override                                \
    {                                                                          \
        store_element(element(), element_cast<std::complex<U>, T>(v));        \
    }                                                                          \
    void get(U& out) const override { out = element_cast<T, U>(load_element<T>(element())); } \
    void get(std::complex<U>& out) const override                              \
    {                                                                          \
        out = element_cast<T, std::complex<U>>(load_element<T>(element()));    \
    }
    ZARN_DT_REAL_TYPES(ZARN_TYPED_SLOTS_)
#undef ZARN_TYPED_SLOTS_

    // Advances and returns the element before the advance.
    T& operator++(int)
    {
        T* before = reinterpret_cast<T*>(element());
        ++*this;
        return *before;
    }
    using iterator_base::operator++;

protected:
    // Throws ZarnError "Invalid iterator type!" when the stack's elements are
    // not of T (also for an empty region).
    typed_iterator(const ZStackInterface* stack, const ZStackRegion& region);
};

}  // namespace stack
}  // namespace Zarn

template <class T>
class ZStackInterface::const_iterator : public Zarn::stack::typed_iterator<T> {
public:
    const_iterator(const ZStackInterface* stack, const ZStackRegion& region);
};

template <class T>
class ZStackInterface::iterator : public Zarn::stack::typed_iterator<T> {
public:
    iterator(ZStackInterface* stack, const ZStackRegion& region);
};

#define ZARN_TYPED_ITERATOR_EXTERN_(T, ...)                   \
    extern template class Zarn::stack::typed_iterator<T>; \
    extern template class ZStackInterface::const_iterator<T>; \
    extern template class ZStackInterface::iterator<T>;
ZARN_DT_NUMERIC_TYPES(ZARN_TYPED_ITERATOR_EXTERN_)
#undef ZARN_TYPED_ITERATOR_EXTERN_

#endif
