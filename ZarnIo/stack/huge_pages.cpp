/*
 * Advises the kernel to use huge pages for the aligned 2 MiB blocks lying wholly inside a buffer.
 */
#include "ZarnIo/stack/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace Zarn {
namespace stack {

void back_with_huge_pages(void* buffer, std::size_t bytes)
{
    const std::uintptr_t huge = std::uintptr_t(1) << 21;
    // The start rounds up and the end down: 3 MiB starting at address 1 MiB gives the range 2 to 4
    // MiB.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(buffer) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace stack
}  // namespace Zarn
