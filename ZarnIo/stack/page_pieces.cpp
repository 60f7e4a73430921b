#include "ZarnIo/stack/page_pieces.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <thread>

namespace Zarn {
namespace stack {

namespace {

// Below this many bytes per thread, starting the thread costs more than it
// saves.
constexpr std::size_t kMinPieceBytes = std::size_t(4) << 20;
// The pages of one shared-memory object share the kernel's locks: beyond
// this many threads their faults queue there instead of going faster.
constexpr unsigned kMaxThreads = 8;

std::size_t page_bytes()
{
    static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
    return size;
}

unsigned threads_for(std::size_t bytes)
{
    const std::size_t by_size = bytes / kMinPieceBytes;
    if (by_size <= 1)
        return 1;
    const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::min({hardware, by_size, std::size_t(kMaxThreads)}));
}

}  // namespace

int for_each_piece(std::size_t bytes, const PieceWork& work)
{
    const unsigned count = threads_for(bytes);
    if (count == 1)
        return bytes == 0 ? 0 : work(0, bytes);

    const std::size_t page = page_bytes();
    const std::size_t step = (bytes / count + page - 1) / page * page;
    std::array<int, kMaxThreads> results{};
    std::array<std::thread, kMaxThreads> threads;
    auto run = [&](unsigned i) {
        const std::size_t begin = std::min(bytes, i * step);
        const std::size_t end = std::min(bytes, begin + step);
        if (begin < end)
            results[i] = work(begin, end);
    };
    for (unsigned i = 1; i < count; ++i) {
        try {
            threads[i] = std::thread(run, i);
        } catch (...) {
            run(i);  // no thread to spare: the work still gets done
        }
    }
    run(0);
    for (std::thread& thread : threads)
        if (thread.joinable())
            thread.join();
    for (unsigned i = 0; i < count; ++i)
        if (results[i] != 0)
            return results[i];
    return 0;
}

void copy_pieces(void* to, const void* from, std::size_t bytes)
{
    for_each_piece(bytes, [to, from](std::size_t begin, std::size_t end) {
        std::memcpy(static_cast<char*>(to) + begin, static_cast<const char*>(from) + begin,
                    end - begin);
        return 0;
    });
}

void drop_pages(void* data, std::size_t bytes)
{
    // Only pages that lie wholly inside the range: the bytes around it may
    // belong to someone else (the allocator's bookkeeping, a neighbour).
    const std::size_t page = page_bytes();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + bytes) / page * page;
    if (last <= first)
        return;
    char* const base = reinterpret_cast<char*>(first);
    // Nothing is lost when the system refuses: the pages go with the array.
    for_each_piece(last - first, [base](std::size_t begin, std::size_t end) {
        ::madvise(base + begin, end - begin, MADV_DONTNEED);
        return 0;
    });
}

}  // namespace stack
}  // namespace Zarn
