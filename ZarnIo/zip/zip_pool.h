#ifndef ZARNIO_ZIP_ZIP_POOL_H
#define ZARNIO_ZIP_ZIP_POOL_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "ZarnIo/ZProcessToken.h"

namespace Zarn {
namespace zip {

// The compression workers of the stack files: one process-wide pool of as
// many threads as the hardware runs, started on first use. A forked child
// abandons its parent's pool (whose threads it lacks) and starts its own
// when it needs one.

// The workers the stack files use: 1 means serial; above 1 they hand the
// pool twice that many blocks at a time. The setting (0, the default, for
// the hardware's thread count) is for tests and benchmarks; the answer never
// exceeds the hardware's thread count, and is 1 when no pool can be started.
void set_zip_workers(unsigned count);
unsigned zip_workers();

// Blocks larger than this are never worked on in parallel; and the blocks
// in flight together hold about this much uncompressed data at most.
constexpr uint64_t max_parallel_block = uint64_t(16) << 20;
constexpr uint64_t parallel_budget = uint64_t(64) << 20;

// How many blocks of block_size may be in flight with `workers` workers:
// what the budget holds, at least 2 and at most 2 per worker.
unsigned blocks_in_flight(uint64_t block_size, unsigned workers);

// For tests: called as each job is handed to the pool, where a throw stands
// for the pool's queue failing to take it; nullptr (the default) for none.
void set_zip_handover_hook(void (*hook)());

// A unit of work. run() must not throw.
class ZipJob {
public:
    virtual void run() noexcept = 0;

protected:
    ~ZipJob() = default;

private:
    friend class ZipBatch;
    bool done_ = true;
};

// The jobs one caller has handed to the pool. The caller keeps each job
// alive until it has waited for it; the destructor waits for all.
//
// A batch belongs to the process that made it. In a forked child the jobs
// handed over before the fork never run (the pool's threads stayed with the
// parent), and the batch's lock may have been held by one of them at the
// fork: there submit, wait and is_done throw the ownership error of
// process.h at once, without taking the lock, and wait_all and the
// destructor return at once, so that a child can let go of a stream its
// parent was writing. A child makes batches of its own.
class ZipBatch {
public:
    ZipBatch();
    ~ZipBatch() { wait_all(); }
    ZipBatch(const ZipBatch&) = delete;
    ZipBatch& operator=(const ZipBatch&) = delete;

    // Hands the job to the pool; with no pool, or one that cannot take it,
    // runs it at once on the calling thread.
    void submit(ZipJob& job);
    void wait(ZipJob& job);
    void wait_all();
    // Whether the job has run (without waiting).
    bool is_done(ZipJob& job);
    // Throws the ownership error in a process other than the batch's.
    void require_owner() const;

    // With here set, submit() runs each job at once on the calling thread:
    // the same jobs, serially (for one worker).
    void set_here(bool here) { here_ = here; }

private:
    friend class ZipPool;
    // Queues the job with the pool; false when it is not queued.
    bool hand_over(ZipJob& job) noexcept;
    void finished(ZipJob& job);

    bool here_ = false;
    const ZProcessToken process_;  // the one that made the batch
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned pending_ = 0;
};

}  // namespace zip
}  // namespace Zarn

#endif
