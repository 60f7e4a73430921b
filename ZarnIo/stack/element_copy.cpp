// Runs of elements converted in one call (one kernel per pair of the twenty
// element types), and the copy loops built on them.
#include "ZarnIo/stack/element_runs.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "ZarnIo/error/element_types.h"
#include "ZarnIo/error/raise.h"
#include "ZarnIo/stack/element_cast.h"
#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/iterator_base.h"
#include "ZarnIo/stack/typed_iterators.h"

namespace Zarn {
namespace stack {
namespace {

template <class S, class T>
void convert_run(const unsigned char* src, std::ptrdiff_t src_stride, unsigned char* dst,
                 std::ptrdiff_t dst_stride, std::size_t n)
{
    if (src_stride == std::ptrdiff_t(sizeof(S)) && dst_stride == std::ptrdiff_t(sizeof(T))) {
        // Contiguous on both sides: a loop the compiler can vectorise.
        if constexpr (std::is_same<S, T>::value) {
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
    visit_code(numeric_element_types{}, src_code, [&fn](auto tag) {
        fn = &convert_run<typename decltype(tag)::type, T>;
    });
    if (fn == nullptr)
        raise_error("Invalid type!");
    return fn;
}

#define ZARN_INSTANTIATE_(T, ...) template run_fn run_kernel_into<T>(int);
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

// The region-to-buffer read loops, one instance per destination type.

template <class T>
void read_elements(T* dst, ZStackInterface::iterator_base* src)
{
    if (src->at_end())
        return;
    const run_fn run = run_kernel_into<T>(src->element_code());
    auto* out = reinterpret_cast<unsigned char*>(dst);
    while (!src->at_end()) {
        const std::size_t n = src->run_length();
        run(src->element(), src->run_stride(), out, std::ptrdiff_t(sizeof(T)), n);
        out += n * sizeof(T);
        src->advance(n);
    }
}

#define ZARN_INSTANTIATE_(T, ...) \
    template void read_elements<T>(T*, ZStackInterface::iterator_base*);
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

// The region-to-region copy loops, one instance per destination type.

template <class T>
void copy_elements(ZStackInterface* dst, const ZStackRegion& dst_region,
                   ZStackInterface::iterator_base* src)
{
    ZStackInterface::iterator<T> out(dst, dst_region);
    if (src->at_end())
        return;
    // Both walks move along their axis 0 in runs; each step converts the
    // longer common run in one call.
    const run_fn run = run_kernel_into<T>(src->element_code());
    while (!src->at_end() && !out.at_end()) {
        const std::size_t n = std::min(src->run_length(), out.run_length());
        run(src->element(), src->run_stride(), out.element(), out.run_stride(), n);
        src->advance(n);
        out.advance(n);
    }
}

#define ZARN_INSTANTIATE_(T, ...)                                                        \
    template void copy_elements<T>(ZStackInterface*, const ZStackRegion&,          \
                                   ZStackInterface::iterator_base*);
ZARN_DT_NUMERIC_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

}  // namespace stack
}  // namespace Zarn
