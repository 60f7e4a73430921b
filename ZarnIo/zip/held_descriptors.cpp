// The record of the descriptors this process holds, the gate that keeps
// forks out of a change to it, and the fork handlers that make a child let
// go of them (see held_descriptors.h).
#include "ZarnIo/zip/held_descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

#include "ZarnIo/ZarnLimits.h"

namespace Zarn::zip {

namespace {

struct Record {
    int* holder;
    bool owned;
};

// Changes hold the gate shared, a fork's preparation exclusively: a fork
// waits for the changes under way, and changes wait for the fork. A fork
// that waits goes before the changes that come after it, so a steady flow
// of opens cannot hold it off for good.
const pthread_rwlock_t fresh_gate = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;
pthread_rwlock_t gate = PTHREAD_RWLOCK_WRITER_NONRECURSIVE_INITIALIZER_NP;

// Changed under the gate (shared) and the mutex; read by the fork handlers
// under the gate (exclusive), when no change is under way. Never destroyed:
// a thread may still close a file while the process exits.
struct Records {
    std::mutex mutex;
    std::vector<Record> list;
    std::size_t reserved = 0;  // room promised to changes under way
    std::size_t owned = 0;     // records of descriptors opened here
};
Records& records = *new Records;

// The pipe through which a child tells its parent that it has closed its
// copies; only while a fork of a process holding some is under way.
int confirm[2] = {-1, -1};

std::vector<Record>::iterator find(int& holder)
{
    return std::find_if(records.list.begin(), records.list.end(),
                        [&](const Record& r) { return r.holder == &holder; });
}

void close_confirm()
{
    for (int& end : confirm) {
        if (end != -1)
            ::close(end);
        end = -1;
    }
}

void prepare()
{
    const int saved = errno;
    ::pthread_rwlock_wrlock(&gate);
    // Without a pipe (no descriptors to close, or none to be had) the
    // parent does not wait.
    if (records.owned > 0 && ::pipe2(confirm, O_CLOEXEC) != 0)
        confirm[0] = confirm[1] = -1;
    errno = saved;
}

// Until the child has written its byte, or has ended (and with it the
// last writing end), or the wait is over.
void wait_for_child(int fd)
{
    timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long passed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (passed >= ZARN_FORK_RELEASE_WAIT_MS)
            return;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(ZARN_FORK_RELEASE_WAIT_MS - passed));
        if (ready >= 0 || errno != EINTR)
            return;
    }
}

void in_parent()
{
    const int saved = errno;
    if (confirm[0] != -1) {
        ::close(confirm[1]);
        confirm[1] = -1;
        wait_for_child(confirm[0]);
        close_confirm();
    }
    ::pthread_rwlock_unlock(&gate);
    errno = saved;
}

// Plain system calls and stores: a child forked beside busy threads must
// not wait for a lock one of them held (an allocator's among them).
void in_child()
{
    const int saved = errno;
    for (const Record& record : records.list) {
        if (record.owned)
            ::close(*record.holder);
        *record.holder = -1;
    }
    records.list.clear();  // keeps its memory: nothing is freed here
    records.owned = 0;
    if (confirm[1] != -1) {
        const char done = 1;
        while (::write(confirm[1], &done, 1) < 0 && errno == EINTR) {
        }
    }
    close_confirm();
    // The parent's thread took the gate; to the lock this thread is another
    // (its thread id changed at the fork), so the child starts a fresh one.
    std::memcpy(&gate, &fresh_gate, sizeof gate);
    errno = saved;
}

// Registered at load, before any thread of the library exists, and before
// anything is opened. Without the handlers a child keeps its copies, as
// any program's child does.
[[maybe_unused]] const bool handled = ::pthread_atfork(prepare, in_parent, in_child) == 0;

}  // namespace

DescriptorChange::DescriptorChange()
{
    ::pthread_rwlock_rdlock(&gate);
}

DescriptorChange::~DescriptorChange()
{
    if (reserved_) {
        std::lock_guard<std::mutex> lock(records.mutex);
        --records.reserved;
    }
    ::pthread_rwlock_unlock(&gate);
}

bool DescriptorChange::reserve() noexcept
{
    std::lock_guard<std::mutex> lock(records.mutex);
    try {
        records.list.reserve(records.list.size() + records.reserved + 1);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    ++records.reserved;
    reserved_ = true;
    return true;
}

void DescriptorChange::hold(int& holder, bool owns) noexcept
{
    std::lock_guard<std::mutex> lock(records.mutex);
    // Within the room reserved: no allocation.
    records.list.push_back({&holder, owns});
    if (owns)
        ++records.owned;
    if (reserved_) {
        reserved_ = false;
        --records.reserved;
    }
}

void DescriptorChange::hand_over(int& from, int& to) noexcept
{
    std::lock_guard<std::mutex> lock(records.mutex);
    const auto record = find(from);
    if (record != records.list.end())
        record->holder = &to;
}

void DescriptorChange::forget(int& holder) noexcept
{
    std::lock_guard<std::mutex> lock(records.mutex);
    const auto record = find(holder);
    if (record == records.list.end())
        return;
    if (record->owned)
        --records.owned;
    *record = records.list.back();
    records.list.pop_back();
}

}  // namespace Zarn::zip
