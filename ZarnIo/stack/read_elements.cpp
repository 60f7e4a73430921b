// The region-to-buffer read loops, one instance per destination type.
#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/element_runs.h"
#include "ZarnIo/stack/iterator_base.h"

namespace Zarn {
namespace stack {

// Fills dst with the region's elements converted to T, packed without gaps in walk order, one run
// along region axis 0 at a time. dst needs room for every element left in the walk, and src
// finishes at its end.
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
        // Taking the whole run makes this step carry into the next axis or end the walk.
        src->advance(n);
    }
}

#define ZARN_INSTANTIATE_(T) \
    template void read_elements<T>(T*, ZStackInterface::iterator_base*);
ZARN_STACK_ELEMENT_TYPES(ZARN_INSTANTIATE_)
#undef ZARN_INSTANTIATE_

}  // namespace stack
}  // namespace Zarn
