// The process id that the stack files compare with their owner's.
#include "ZarnIo/zip/process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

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

}  // namespace zip
}  // namespace Zarn
