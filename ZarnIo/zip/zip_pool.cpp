// The process-wide worker pool behind parallel zlib.
#include "ZarnIo/zip/zip_pool.h"

#include <pthread.h>

#include <atomic>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

#include "ZarnIo/zip/process.h"

namespace Zarn {
namespace zip {

namespace {

std::atomic<void (*)()> handover_hook{nullptr};

}  // namespace

class ZipPool {
public:
    explicit ZipPool(unsigned threads)
    {
        try {
            for (unsigned i = 0; i < threads; ++i)
                threads_.emplace_back([this] { work(); });
        } catch (...) {
            // Fewer threads than asked for still work; none means serial.
        }
        for (auto& t : threads_)
            t.detach();
    }

    unsigned size() const { return unsigned(threads_.size()); }

    // Queues the job; a throw (the queue cannot grow) leaves it unqueued.
    void push(ZipJob& job, ZipBatch& batch)
    {
        if (void (*hook)() = handover_hook.load())
            hook();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.emplace_back(&job, &batch);
        }
        ready_.notify_one();
    }

private:
    // The pool lives as long as the process (its threads are detached and
    // never told to stop), so a worker may touch it at exit.
    void work()
    {
        for (;;) {
            std::pair<ZipJob*, ZipBatch*> item;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                item = queue_.front();
                queue_.pop_front();
            }
            item.first->run();
            item.second->finished(*item.first);
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<ZipJob*, ZipBatch*>> queue_;
};

namespace {

std::atomic<unsigned> worker_setting{0};
std::mutex pool_mutex;
ZipPool* pool = nullptr;
// Pools a forked child left behind: kept reachable, never touched again.
std::vector<ZipPool*>* abandoned = nullptr;

void before_fork()
{
    pool_mutex.lock();
}

void after_fork_parent()
{
    pool_mutex.unlock();
}

void after_fork_child()
{
    // The child has none of the pool's threads, and its queue lock may have
    // been held by one of them: forget the pool, start another when needed.
    if (pool != nullptr) {
        if (abandoned == nullptr)
            abandoned = new std::vector<ZipPool*>;
        abandoned->push_back(pool);
        pool = nullptr;
    }
    pool_mutex.unlock();
}

unsigned hardware_threads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

ZipPool* the_pool()
{
    static const bool registered = pthread_atfork(before_fork, after_fork_parent, after_fork_child) == 0;
    if (!registered)
        return nullptr;
    std::lock_guard<std::mutex> lock(pool_mutex);
    if (pool == nullptr)
        pool = new ZipPool(hardware_threads());
    return pool->size() > 0 ? pool : nullptr;
}

}  // namespace

void set_zip_workers(unsigned count)
{
    worker_setting = count;
}

unsigned zip_workers()
{
    const unsigned hw = hardware_threads();
    const unsigned setting = worker_setting;
    const unsigned wanted = setting == 0 || setting > hw ? hw : setting;
    if (wanted <= 1)
        return 1;
    ZipPool* p = the_pool();
    if (p == nullptr)
        return 1;
    return wanted < p->size() ? wanted : p->size();
}

unsigned blocks_in_flight(uint64_t block_size, unsigned workers)
{
    uint64_t n = parallel_budget / block_size;
    if (n < 2)
        n = 2;
    if (n > uint64_t(workers) * 2)
        n = uint64_t(workers) * 2;
    return unsigned(n);
}

void set_zip_handover_hook(void (*hook)())
{
    handover_hook = hook;
}

bool ZipBatch::hand_over(ZipJob& job) noexcept
{
    try {
        ZipPool* p = the_pool();
        if (p == nullptr)
            return false;
        p->push(job, *this);
        return true;
    } catch (...) {
        return false;
    }
}

ZipBatch::ZipBatch() : process_(ZProcessToken::current()) {}

void ZipBatch::require_owner() const
{
    require_process(process_);
}

void ZipBatch::submit(ZipJob& job)
{
    require_owner();
    // Counted before it is queued, since a worker may finish it at once.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job.done_ = false;
        ++pending_;
    }
    // A job the pool cannot take (no pool, or no memory for its queue) runs
    // here, so nothing waits for a job that no worker will ever see, and the
    // caller gets the same result as from the pool.
    if (here_ || !hand_over(job)) {
        job.run();
        finished(job);
    }
}

void ZipBatch::finished(ZipJob& job)
{
    std::lock_guard<std::mutex> lock(mutex_);
    job.done_ = true;
    --pending_;
    changed_.notify_all();
}

void ZipBatch::wait(ZipJob& job)
{
    require_owner();
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return job.done_; });
}

bool ZipBatch::is_done(ZipJob& job)
{
    require_owner();
    std::lock_guard<std::mutex> lock(mutex_);
    return job.done_;
}

void ZipBatch::wait_all()
{
    // In a forked child the parent's jobs never run, and the mutex is not
    // touched: a worker may have held it at the fork.
    if (foreign_process(process_))
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return pending_ == 0; });
}

}  // namespace zip
}  // namespace Zarn
