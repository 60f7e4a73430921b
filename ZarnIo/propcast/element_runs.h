#ifndef ZARNIO_PROPCAST_ELEMENT_RUNS_H
#define ZARNIO_PROPCAST_ELEMENT_RUNS_H

// How the casts move elements: the buffer kernel of a pair of element types
// and one run of n elements through it, over plain, complex and bit-packed
// logical storage. The kernels are those of zarn_dt_convert (each applies
// the one scalar rule, convert_value, per element), with the pairs that
// involve bool added; so every route converts exactly as buffers do.

#include <cstddef>
#include <type_traits>
#include <vector>

#include "ZarnIo/ZProparray.h"
#include "ZarnIo/error/convert_dispatch.h"
#include "ZarnIo/propcast/cast_table.h"

namespace Zarn::propcast {

// The kernel of a pair and how many kernel values make one element: 2 when
// complex elements convert part by part, else 1.
struct ElementKernel {
    convert::PlainFn fn;
    size_t parts;
};

// A pair of element types by their places, as the instances pass it on.
struct PairKey {
    Element src;
    Element dst;
};

template <class S, class T>
constexpr PairKey pair_key = {element_of(ZarnDtCode<S>::value), element_of(ZarnDtCode<T>::value)};

// The kernel of a pair; never null for the pairs the families serve (a
// complex source needs a complex target).
ElementKernel element_kernel(PairKey pair) noexcept;

// Where a run reads or writes: plain storage of elements `size` bytes wide,
// or (packed) 64-bit words of a logical array, element i in bit i % 64 of
// word i / 64.
struct Storage {
    void* data;
    bool packed;
    size_t size;
};

// The storage of an array's elements; a logical array's is libstdc++'s bit
// vector, whose words are the iterator's word pointer.
template <class T>
Storage storage_of(const ZProparray<T>& a) noexcept
{
    if constexpr (std::is_same<T, bool>::value)
        return {a.begin()._M_p, true, 0};
    else
        return {const_cast<T*>(a.data()), false, sizeof(T)};
}

// The storage of the ZProparray<T> whose shape part `array` is.
template <class T>
Storage elements_of(ZProparrayBase& array) noexcept
{
    return storage_of(static_cast<ZProparray<T>&>(array));
}

// n elements from `from` into the first n of `to` through the kernel.
// Packed words are read and written whole; the bits of `to` past n in its
// last word are cleared.
void convert_storage(Storage from, Storage to, size_t n, ElementKernel kernel) noexcept;

}  // namespace Zarn::propcast

#endif
