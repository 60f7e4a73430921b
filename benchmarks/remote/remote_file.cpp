// The Python module's roads to stack files, on the 64 MiB uint16 stack of
// the ZBF benchmark, stored (so the copies, not zlib, show): Remote::File
// writing a stack whose samples lie in a shared-memory block beside
// write_stack of the same samples in memory; Remote::File reading a stack
// and sharing it (what korpy.File.read then Stack.data do) beside
// read_stack plus one memcpy of the samples; zarn_dbl_read with request 175
// of a 64 MiB float file beside read() of the same bytes. remote_file.py
// runs this program and prints the ratios against the goals.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ZarnIo/RemoteStack.h"
#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnDbl.h"
#include "benchmarks/support/stack_data.h"

namespace {

using bench::path;
using bench::total;
using bench::wide;

using bench::sizes;

// The same samples in a stack that already lives in its block.
const Remote::Stack::Shared& in_block()
{
    static const Remote::Stack::Shared s = [] {
        Remote::Stack::Shared stack(Remote::get_stack(Remote::type_uint16, sizes));
        ZStackInterface& local = *dynamic_cast<Remote::StackObject&>(*stack).stack();
        std::memcpy(local.get_data_ptr(), bench::stack().data(), total);
        stack->share();
        return stack;
    }();
    return s;
}

const std::string& stored_file()
{
    static const std::string p = [] {
        const std::string name = path("remote-stored");
        ZBFFile file(wide(name), ZFile::write_mode);
        file->write_stack(&bench::in_memory_stack(), 0);
        return name;
    }();
    return p;
}

// 512 x 512 x 64 floats: the same 64 MiB.
const std::string& dbl_file()
{
    static const std::string p = [] {
        const std::string name = path("remote.dbl");
        const int extents[4] = {512, 512, 64, 1};
        const float lengths[4] = {1, 1, 1, 1};
        zarn_dbl_write(name.c_str(), extents, lengths, bench::stack().data(), 2);
        return name;
    }();
    return p;
}

// Every write makes a new file: rewriting one that the kernel is still
// writing back waits for the disk in the truncation.
void remove_untimed(benchmark::State& state, const std::string& p)
{
    state.PauseTiming();
    std::remove(p.c_str());
    state.ResumeTiming();
}

void BM_WriteStack(benchmark::State& state)
{
    const std::string p = path("remote-write");
    for (auto _ : state) {
        remove_untimed(state, p);
        ZBFFile file(wide(p), ZFile::write_mode);
        file->write_stack(&bench::in_memory_stack(), 0);
    }
}

void BM_RemoteWrite(benchmark::State& state)
{
    const std::string p = path("remote-write");
    const Remote::Stack::Shared& stack = in_block();
    for (auto _ : state) {
        remove_untimed(state, p);
        Remote::File file(p, Remote::File::Write);
        file.write(stack, false);
    }
}

void BM_ReadStackThenCopy(benchmark::State& state)
{
    std::vector<unsigned char> out(total);
    ZBFFile file(wide(stored_file()), ZFile::read_mode);
    for (auto _ : state) {
        const auto stack = file->read_stack(0, 0);
        std::memcpy(out.data(), stack->get_data_ptr(), total);
    }
}

void BM_RemoteReadThenShare(benchmark::State& state)
{
    const Remote::File file(stored_file(), Remote::File::Read);
    for (auto _ : state)
        benchmark::DoNotOptimize(file.read(0)->share());
}

void BM_PlainReadDbl(benchmark::State& state)
{
    std::vector<unsigned char> out(total);
    const std::string& p = dbl_file();
    for (auto _ : state) {
        const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (read(fd, out.data(), 128) != 128)
            state.SkipWithError("read");
        for (size_t at = 0; at < total;) {
            const ssize_t n = read(fd, out.data() + at, total - at);
            if (n <= 0) {
                state.SkipWithError("read");
                break;
            }
            at += size_t(n);
        }
        close(fd);
    }
}

void BM_DblRead175(benchmark::State& state)
{
    const std::string& p = dbl_file();
    for (auto _ : state) {
        int extents[4];
        float lengths[4];
        std::intptr_t request = 175;
        if (zarn_dbl_read(p.c_str(), extents, lengths, &request) != 2)
            state.SkipWithError("zarn_dbl_read");
        std::free(reinterpret_cast<void*>(request));
    }
}

void Cleanup(benchmark::State& state)
{
    for (auto _ : state) {
    }
    for (const char* name : {"remote-write", "remote-stored", "remote.dbl"})
        std::remove(path(name).c_str());
}

}  // namespace

BENCHMARK(BM_WriteStack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStackThenCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoteReadThenShare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadDbl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DblRead175)->Unit(benchmark::kMillisecond);
BENCHMARK(Cleanup)->Iterations(1);

BENCHMARK_MAIN();
