#ifndef ZARNIO_STACK_ELEMENT_RUNS_H
#define ZARNIO_STACK_ELEMENT_RUNS_H

// Runs of elements converted in one call: what the copy loops use in place
// of one virtual get per element. Each kernel applies element_cast, the
// same conversion as the iterators' get and set, so a run gives exactly
// the values of the element-by-element walk.

#include <cstddef>

namespace Zarn {
namespace stack {

// n elements from src (byte distance src_stride) to dst (dst_stride).
using run_fn = void (*)(const unsigned char* src, std::ptrdiff_t src_stride, unsigned char* dst,
                        std::ptrdiff_t dst_stride, std::size_t n);

// The kernel from elements of the code src_code into elements of T.
// Throws ZarnError "Invalid type!" for a code outside the twenty numeric
// element types.
template <class T>
run_fn run_kernel_into(int src_code);

}  // namespace stack
}  // namespace Zarn

#endif
