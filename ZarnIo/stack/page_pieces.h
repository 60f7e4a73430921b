#ifndef ZARNIO_STACK_PAGE_PIECES_H
#define ZARNIO_STACK_PAGE_PIECES_H

// Work over the pages of a large range spread over a few threads. Filling
// a fresh block of shared memory is bound by the kernel's page faults and
// the copy by memory bandwidth; both go several times faster on several
// cores than on the calling thread alone.

#include <cstddef>
#include <functional>

namespace Zarn {
namespace stack {

// Work on the bytes [begin, end) of a range; returns 0 or an errno value.
using PieceWork = std::function<int(std::size_t begin, std::size_t end)>;

// Cuts [0, bytes) into consecutive pieces, each a whole number of pages but
// the last, and runs `work` once on each: on the calling thread alone when
// the range is small, otherwise on up to eight threads at once (never more
// than the hardware has). Returns after every piece has run, with the first
// non-zero value a piece returned, or 0. A thread that cannot be started
// leaves its piece to the calling thread. `work` must not throw.
int for_each_piece(std::size_t bytes, const PieceWork& work);

// memcpy of `bytes` bytes, spread as above.
void copy_pieces(void* to, const void* from, std::size_t bytes);

// Gives the whole pages inside [data, data + bytes) of private anonymous
// memory back to the system, spread as above; they read as zero afterwards.
// Freeing a large array afterwards then has no pages left to release, work
// that would otherwise run page by page on one thread.
void drop_pages(void* data, std::size_t bytes);

}  // namespace stack
}  // namespace Zarn

#endif
