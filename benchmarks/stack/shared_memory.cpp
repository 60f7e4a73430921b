// Moving samples into shared memory (ZStackDataHolder::share) beside one
// memcpy into freshly allocated, untouched memory of the same size, at 1 GiB
// and at 1 MiB (where the fixed costs of a block show); and opening a block by
// name at both sizes, which maps in place and must not grow with the size.
// Sizes that do not fit in /dev/shm or in free memory are skipped with a note.
#include <sys/mman.h>
#include <sys/statvfs.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZarnIo/ZarnSharedMemory.h"
#include "ZarnIo/stack/data_holder.h"

using Zarn::stack::ZStackDataHolder;

namespace {

constexpr std::int64_t kMiB = 1 << 20;
constexpr std::int64_t kGiB = 1 << 30;
constexpr std::uint64_t kMargin = 256 * kMiB;

std::uint64_t shm_free_bytes()
{
    struct statvfs fs;
    return ::statvfs("/dev/shm", &fs) == 0 ? std::uint64_t(fs.f_bavail) * fs.f_frsize : 0;
}

std::uint64_t available_memory_bytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit)
        if (key == "MemAvailable:")
            return kib * 1024;
    return 0;
}

// Skips the benchmark, saying why, unless `shm` bytes fit in /dev/shm and
// `memory` bytes in free memory.
bool fits(benchmark::State& state, std::uint64_t shm, std::uint64_t memory)
{
    const std::uint64_t shm_free = shm_free_bytes(), memory_free = available_memory_bytes();
    if (shm + kMargin <= shm_free && memory + kMargin <= memory_free)
        return true;
    const std::string note = "skipped: needs " + std::to_string(shm >> 20) + " MiB in /dev/shm (" +
                             std::to_string(shm_free >> 20) + " free) and " +
                             std::to_string(memory >> 20) + " MiB of memory (" +
                             std::to_string(memory_free >> 20) + " available)";
    state.SkipWithError(note.c_str());
    return false;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_MemcpyFresh(benchmark::State& state)
{
    const std::size_t n = std::size_t(state.range(0));
    if (!fits(state, 0, 2 * n))
        return;
    std::vector<char> source(n, 1);
    for (auto _ : state) {
        // Straight from the system: malloc would hand back a 1 MiB block it
        // had already touched in an earlier iteration.
        const auto start = std::chrono::steady_clock::now();
        void* target = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (target == MAP_FAILED) {
            state.SkipWithError("mmap failed");
            return;
        }
        std::memcpy(target, source.data(), n);
        benchmark::DoNotOptimize(target);
        state.SetIterationTime(seconds_since(start));
        ::munmap(target, n);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_Share(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    if (!fits(state, n, 2ull * n))
        return;
    for (auto _ : state) {
        ZStackDataHolder holder;
        holder.resize(n);
        std::memset(holder.data(), 1, n);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(holder.share());
        state.SetIterationTime(seconds_since(start));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_OpenByName(benchmark::State& state)
{
    const unsigned int n = static_cast<unsigned int>(state.range(0));
    if (!fits(state, n, n))
        return;
    Zarn::SharedMemory creator(n);
    const std::string name = creator.id();
    for (auto _ : state) {
        Zarn::SharedMemory opener(name);
        benchmark::DoNotOptimize(opener.data());
    }
}

}  // namespace

BENCHMARK(BM_MemcpyFresh)->Arg(kMiB)->Arg(kGiB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Share)->Arg(kMiB)->Arg(kGiB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenByName)->Arg(kMiB)->Arg(kGiB)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
