#ifndef ZARNIO_STACK_HUGE_PAGES_H
#define ZARNIO_STACK_HUGE_PAGES_H

#include <cstddef>

namespace Zarn {
namespace stack {

// Asks the kernel to back the whole 2 MiB pages inside a new buffer with
// huge pages, before anything touches it: a large buffer fills far faster in
// 2 MiB pages than in 4 KiB ones, since each page costs a fault. The kernel
// may decline, which changes nothing else.
void back_with_huge_pages(void* buffer, std::size_t bytes);

}  // namespace stack
}  // namespace Zarn

#endif
