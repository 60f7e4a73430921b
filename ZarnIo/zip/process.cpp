// The process id that the stack files compare with their owner's, and the
// error of a call from another process.
#include "ZarnIo/zip/process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

#include "ZarnIo/error/raise.h"

namespace Zarn {
namespace zip {

namespace {

std::atomic<pid_t> current{::getpid()};

void renew()
{
    current.store(::getpid(), std::memory_order_relaxed);
}

// Taken at load, before any thread of the library exists: a fork can never
// find the registration half done. Without it every query asks the system.
const bool renewed_in_children = ::pthread_atfork(nullptr, nullptr, renew) == 0;

}  // namespace

pid_t this_process()
{
    return renewed_in_children ? current.load(std::memory_order_relaxed) : ::getpid();
}

bool foreign_process(pid_t owner)
{
    return owner != 0 && owner != this_process();
}

void require_process(pid_t owner)
{
    if (foreign_process(owner))
        raise_error("The file belongs to the process that opened it!");
}

}  // namespace zip
}  // namespace Zarn
