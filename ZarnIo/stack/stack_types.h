#ifndef ZARNIO_STACK_STACK_TYPES_H
#define ZARNIO_STACK_STACK_TYPES_H

// The twenty numeric element types a stack can hold, and dispatch from a
// run-time data-type code to a template instance over them.

#include <complex>
#include <cstdint>

#include "ZarnIo/ZarnDataTypes.h"

// The ten real element types in iterator slot order; X(U) for each.
#define ZARN_STACK_REAL_TYPES(X) \
    X(uint64_t)                  \
    X(unsigned int)              \
    X(unsigned short)            \
    X(unsigned char)             \
    X(int64_t)                   \
    X(int)                       \
    X(short)                     \
    X(char)                      \
    X(double)                    \
    X(float)

// All twenty, each real type followed by its complex form.
#define ZARN_STACK_ELEMENT_TYPES(X) \
    ZARN_STACK_REAL_TYPES(X)        \
    ZARN_STACK_REAL_TYPES_COMPLEX_(X)
#define ZARN_STACK_REAL_TYPES_COMPLEX_(X) \
    X(std::complex<uint64_t>)             \
    X(std::complex<unsigned int>)         \
    X(std::complex<unsigned short>)       \
    X(std::complex<unsigned char>)        \
    X(std::complex<int64_t>)              \
    X(std::complex<int>)                  \
    X(std::complex<short>)                \
    X(std::complex<char>)                 \
    X(std::complex<double>)               \
    X(std::complex<float>)

namespace Zarn {
namespace stack {

template <class T>
struct type_tag {
    using type = T;
};

// Calls f(type_tag<T>{}) for the element type T of code and returns true, or
// returns false when code is not one of the twenty numeric codes.
template <class F>
bool visit_element_type(int code, F&& f)
{
#define ZARN_STACK_VISIT_(T)              \
    if (code == ZarnDtCode<T>::value) {   \
        f(type_tag<T>{});                 \
        return true;                      \
    }
    ZARN_STACK_ELEMENT_TYPES(ZARN_STACK_VISIT_)
#undef ZARN_STACK_VISIT_
    return false;
}

}  // namespace stack
}  // namespace Zarn

#endif
