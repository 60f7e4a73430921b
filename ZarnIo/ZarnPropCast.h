#ifndef ZARNIO_ZARNPROPCAST_H
#define ZARNIO_ZARNPROPCAST_H

#include "ZarnIo/ZarnExport.h"

class ZProp;

// Converts the numeric value that src holds into caller-owned memory of the
// type that dst_code names, by the library's element conversion rules
// (truncation toward zero, wrap-around, round to nearest; never saturating,
// never failing on a value).
//
// dst_code is an element code (0x1 uint8 ... 0x10000 logical), optionally
// with ZARN_DT_COMPLEX, optionally with ZARN_DT_ARRAY. dst must point to a
// live object of exactly the type the code names; this is not checked:
//   real code              a T                        gets the value
//   complex code           a std::complex<T>          gets the value (a real
//                                                     source: imaginary 0)
//   with ZARN_DT_ARRAY     a ZProparray<T> or of      gets new shape and
//                          std::complex<T>            elements
// The routes: a scalar into a scalar; a scalar into an array, which becomes
// 1 x 1 holding the value; an array into an array, which takes the source's
// shape (repaired as ZProparrayBase::get_size(true) repairs it) and every
// element in storage order. A destination array keeps its user bits.
//
// Throws ZarnError, checked in this order, leaving dst untouched:
//   "Cannot cast from array to scalar!"  src holds an array, dst_code has no
//                                        array flag;
//   "Invalid cast!"  dst_code names none of the eleven real element types
//                    (uint8 ... uint64, single, double, logical) or their
//                    complex forms; or src holds no such value (empty, text,
//                    struct, RGB, cells) or a complex one for a real target;
//   "Destination pointer is null!"  dst is null.
// Then the typed conversion may throw "Type mismatch: found %s%s, expected
// %s%s" (only for a holder whose type and code disagree; a scalar-to-array
// destination is already 1 x 1 with one zero element then), "Invalid size
// vector in property array!" (a source array whose shape cannot be
// reconciled with its elements, or with more than 4294967295 elements; dst
// untouched) and std::bad_alloc.
//
// src is only read: its holder is neither copied nor unshared. dst may be
// the very array src holds.
//
// Thread safety: takes no lock; concurrent calls are safe when no thread
// writes src, any property sharing its holder, or dst meanwhile.
ZARN_API void zarn_prop_cast(const ZProp& src, void* dst, int dst_code);

#endif
