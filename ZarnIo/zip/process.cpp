// The token of the calling process (ZProcessToken.h), which the stack files
// compare with their owner's, and the error of a call from another process.
#include "ZarnIo/zip/process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "ZarnIo/error/raise.h"

namespace Zarn {
namespace zip {

namespace {

// Both change only in a forked child, before fork() returns there, while
// it has a single thread: a reader never sees one without the other.
std::atomic<pid_t> current_pid{::getpid()};
std::atomic<std::uint64_t> forks{0};

// Runs in every forked child. Plain stores, no allocation: a child forked
// beside busy threads must not wait for a lock one of them held.
void renew()
{
    current_pid.store(::getpid(), std::memory_order_relaxed);
    forks.store(forks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Taken at load, before any thread of the library exists: a fork can never
// find the registration half done. Without it every query asks the system
// for the id, and only the id tells processes apart.
const bool renewed_in_children = ::pthread_atfork(nullptr, nullptr, renew) == 0;

}  // namespace

bool foreign_process(const ZProcessToken& owner)
{
    return !owner.empty() && !owner.is_current();
}

void require_process(const ZProcessToken& owner)
{
    if (foreign_process(owner))
        raise_error("The file belongs to the process that opened it!");
}

}  // namespace zip
}  // namespace Zarn

ZProcessToken ZProcessToken::current() noexcept
{
    using namespace Zarn::zip;
    if (!renewed_in_children)
        return ZProcessToken(::getpid(), 0);
    return ZProcessToken(current_pid.load(std::memory_order_relaxed), forks.load(std::memory_order_relaxed));
}
