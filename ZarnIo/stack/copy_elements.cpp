// The region-to-region copy loops, one instance per destination type.
#include <algorithm>

#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/element_runs.h"
#include "ZarnIo/stack/typed_iterators.h"

namespace Zarn {
namespace stack {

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

#define ZARN_INSTANTIATE_(T)                                                        \
    template void copy_elements<T>(ZStackInterface*, const ZStackRegion&,          \
                                   ZStackInterface::iterator_base*);
ZARN_STACK_ELEMENT_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

}  // namespace stack
}  // namespace Zarn
