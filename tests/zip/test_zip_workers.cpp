// The compression workers: the setting is bounded by the hardware; a job
// the pool's queue cannot take runs on the caller's thread, so nothing waits
// for it and the stream comes out the same; and a forked child (as Python's
// multiprocessing makes) compresses and reads in parallel without waiting on
// its parent's threads, even when the parent was busy with the pool at the
// moment of the fork, while a batch of jobs its parent made refuses it.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "ZarnIo/ZarnError.h"
#include "ZarnIo/zip/zip_pool.h"
#include "tests/support/forked_child.h"
#include "tests/support/temp_dir.h"
#include "tests/zip/support/segment_support.h"

namespace {

using Zarn::zip::set_zip_handover_hook;
using Zarn::zip::set_zip_workers;
using Zarn::zip::zip_workers;

TEST(ZipWorkers, TheSettingIsBoundedByTheHardware)
{
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    set_zip_workers(1);
    EXPECT_EQ(zip_workers(), 1u);
    set_zip_workers(0);
    EXPECT_LE(zip_workers(), hw);
    EXPECT_GE(zip_workers(), 1u);
    set_zip_workers(100000);
    EXPECT_LE(zip_workers(), hw);
    set_zip_workers(0);
}

// Reads the first count bytes of the segment written to the file with 8
// workers.
std::vector<OpResult> read_in_parallel(const std::string& name, const WrittenSegment& w, size_t count)
{
    ReadSettings rs = settings_for(w, 1);
    rs.workers = 8;
    return run_script(name, rs, {{SegmentOp::read, count}});
}

std::atomic<unsigned> handovers{0};
std::atomic<unsigned> refused{0};

// Every other hand-over fails as a queue that cannot grow does.
void refuse_every_other()
{
    if (handovers++ % 2 == 1) {
        ++refused;
        throw std::bad_alloc();
    }
}

// True where the process gets more than one worker.
bool has_pool()
{
    set_zip_workers(8);
    const bool parallel = zip_workers() > 1;
    set_zip_workers(0);
    return parallel;
}

// What a parallel write and read gave while the hand-overs failed.
struct RefusedRun {
    Bytes written;
    unsigned refused_writing = 0;
    std::vector<OpResult> read;
    unsigned refused_reading = 0;
};

TEST(ZipWorkers, AJobThePoolCannotTakeRunsOnTheCallersThread)
{
    if (!has_pool())
        GTEST_SKIP() << "one hardware thread: no pool";

    const Bytes data = sample_bytes(3000000, 5);
    TempDir dir;
    WriteSettings ws;
    ws.block_size = 65536;
    ws.splits = {100000};
    const WrittenSegment serial = write_segment(dir.file("serial"), data, ws);

    // A run that waits for a job never queued would hang: it runs on a
    // thread of its own, which owns all it uses, and is given a minute.
    auto run = std::make_shared<RefusedRun>();
    const std::string name = dir.file("parallel");
    std::packaged_task<void()> task([run, name, data, ws] {
        WriteSettings parallel = ws;
        parallel.workers = 8;
        refused = 0;
        struct Refusing {
            Refusing() { set_zip_handover_hook(refuse_every_other); }
            ~Refusing() { set_zip_handover_hook(nullptr); }
        } refusing;
        const WrittenSegment w = write_segment(name, data, parallel);
        run->written = w.file;
        run->refused_writing = refused.exchange(0);
        run->read = read_in_parallel(name, w, data.size());
        run->refused_reading = refused.exchange(0);
    });
    std::future<void> ended = task.get_future();
    std::thread(std::move(task)).detach();
    ASSERT_EQ(ended.wait_for(std::chrono::minutes(1)), std::future_status::ready)
        << "a job the pool refused is waited for";
    ended.get();

    EXPECT_GT(run->refused_writing, 0u);
    EXPECT_GT(run->refused_reading, 0u);
    EXPECT_TRUE(run->written == serial.file) << "the stream differs from the serial one";
    ASSERT_EQ(run->read.size(), 2u);
    EXPECT_EQ(run->read[1].error, "");
    EXPECT_TRUE(run->read[1].bytes == data);
}

// Waits for the child at most a minute; a hung child is killed and fails.
int wait_child(pid_t pid)
{
    for (int i = 0; i < 6000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 101;
}

// In the child: writes and reads the data in parallel and compares with the
// parent's segment; exits 0 when all agrees.
[[noreturn]] void child_round_trip(const TempDir& dir, int i, const Bytes& data, const WrittenSegment& parent,
                                   const WriteSettings& ws)
{
    const std::string name = dir.file("child" + std::to_string(i));
    const WrittenSegment child = write_segment(name, data, ws);
    const std::vector<OpResult> r = read_in_parallel(name, child, data.size());
    const bool good = child.file == parent.file && r.size() == 2 && r[1].error.empty() && r[1].bytes == data;
    _exit(good ? 0 : 1);
}

// A job that takes a while, so that a wait that returns early is seen.
struct SlowJob final : Zarn::zip::ZipJob {
    void run() noexcept override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ran = true;
    }
    std::atomic<bool> ran{false};
};

// What a forked child tries on a batch its parent made.
struct BatchCall {
    const char* name;
    void (*call)(Zarn::zip::ZipBatch& batch, SlowJob& parents_job);
};

const BatchCall batch_calls[] = {
    {"submit",
     [](Zarn::zip::ZipBatch& batch, SlowJob&) {
         SlowJob job;
         batch.submit(job);
         batch.wait(job);
     }},
    {"wait", [](Zarn::zip::ZipBatch& batch, SlowJob& parents_job) { batch.wait(parents_job); }},
    {"is_done", [](Zarn::zip::ZipBatch& batch, SlowJob& parents_job) { batch.is_done(parents_job); }},
};

TEST(ZipWorkers, AForkedChildCannotUseItsParentsBatch)
{
    for (const BatchCall& c : batch_calls) {
        SCOPED_TRACE(c.name);
        Zarn::zip::ZipBatch batch;  // as a segment the parent made holds one
        SlowJob job;
        batch.submit(job);  // with the workers at the fork, where there are any
        const std::string report = in_child([&] {
            // The parent's job never runs here: nothing may wait for it, and
            // the batch's lock is not taken (a worker may have held it at the
            // fork). Letting go of the batch returns at once.
            std::string result = "no error";
            try {
                c.call(batch, job);
            } catch (const ZarnError& error) {
                result = error.get_msg() == "The file belongs to the process that opened it!" && error.get_id() == -1
                             ? ""
                             : error.get_msg();
            }
            batch.wait_all();
            return result;
        });
        EXPECT_EQ(report, "");
        batch.wait(job);
        EXPECT_TRUE(job.ran);
    }
}

struct ForkFixture : ::testing::Test {
    ForkFixture() : data(sample_bytes(3000000, 11))
    {
        ws.block_size = 65536;
        ws.workers = 8;
        parent = write_segment(dir.file("parent"), data, ws);  // the pool is running now
    }
    TempDir dir;
    Bytes data;
    WriteSettings ws;
    WrittenSegment parent;
};

TEST_F(ForkFixture, AForkedChildWorksInParallel)
{
    for (int i = 0; i < 3; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            child_round_trip(dir, i, data, parent, ws);
        EXPECT_EQ(wait_child(pid), 0) << "child " << i;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers' runtimes are not safe to fork while other threads
// allocate (the child can wait forever on their locks), so this runs only in
// builds without them.
TEST_F(ForkFixture, AForkedChildWorksWhileTheParentIsBusy)
{
    // Another thread keeps the pool busy while the forks happen. (A child
    // inherits the descriptors, and with them the locks, of the files open
    // at the fork: each round takes a new name.)
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        for (int round = 0; !stop; ++round) {
            const std::string name = dir.file("busy" + std::to_string(round));
            write_segment(name, data, ws);
            unlink(name.c_str());
        }
    });
    for (int i = 0; i < 4; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            child_round_trip(dir, i, data, parent, ws);
        EXPECT_EQ(wait_child(pid), 0) << "child " << i;
    }
    stop = true;
    busy.join();
}
#endif

}  // namespace
