// The run kernels: one per pair of the twenty element types.
#include "ZarnIo/stack/element_runs.h"

#include <cstring>
#include <type_traits>

#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/element_cast.h"
#include "ZarnIo/stack/stack_types.h"

namespace Zarn {
namespace stack {
namespace {

// Strides are distances in bytes, not elements: over 4-byte elements a stride of 16 reads every
// fourth one.
template <class S, class T>
void convert_run(const unsigned char* src, std::ptrdiff_t src_stride, unsigned char* dst,
                 std::ptrdiff_t dst_stride, std::size_t n)
{
    if (src_stride == std::ptrdiff_t(sizeof(S)) && dst_stride == std::ptrdiff_t(sizeof(T))) {
        // Contiguous on both sides: a loop the compiler can vectorise.
        if constexpr (std::is_same<S, T>::value) {
            // memmove lets the two runs overlap, which memcpy would not.
            std::memmove(dst, src, n * sizeof(T));
        } else {
            for (std::size_t i = 0; i < n; ++i)
                store_element(dst + i * sizeof(T),
                              element_cast<S, T>(load_element<S>(src + i * sizeof(S))));
        }
        return;
    }
    for (std::size_t i = 0; i < n; ++i, src += src_stride, dst += dst_stride)
        store_element(dst, element_cast<S, T>(load_element<S>(src)));
}

}  // namespace

template <class T>
run_fn run_kernel_into(int src_code)
{
    run_fn fn = nullptr;
    // The visitor turns the run-time code into a type: the tag's type becomes S, T being fixed by
    // the caller. For a code that matches none the lambda is not called, and fn stays null.
    visit_element_type(src_code, [&fn](auto tag) {
        fn = &convert_run<typename decltype(tag)::type, T>;
    });
    if (fn == nullptr)
        raise_error("Invalid type!");
    return fn;
}

// The template's body is visible in this file only, so callers elsewhere can link only against the
// types listed here.
#define ZARN_INSTANTIATE_(T) template run_fn run_kernel_into<T>(int);
ZARN_STACK_ELEMENT_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

}  // namespace stack
}  // namespace Zarn
