// The 64 MiB uint16 stack of the segment benchmark through whole ZBF files:
// write_stack and read_stack compressed at level 1 (serial and on all
// cores) and stored, beside raw zlib with the same flushes and
// write()/read() of the same bytes; a read as double beside a plain read
// plus one zarn_dt_convert; random single-sample reads beside raw inflate
// of one flush block; and a stack growing by one 64 x 64 plane per call
// 10,000 times beside one write of all its planes. zbf_stack.py runs this
// program and prints the ratios against the goals.
//
// "bench_zbf_stack peak write|read|convert FILE" instead does that one
// thing once and prints the process's peak resident size in KiB. BM_NewStack
// times a fresh stack of the result's type, its samples zeroed: at most what
// read_stack's fresh result costs beyond the plain baselines, which reuse a
// buffer (read_stack leaves the samples unset until the read writes them).
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "ZarnIo/ZStack.h"
#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/zip/zip_pool.h"
#include "benchmarks/support/stack_data.h"

namespace {

using bench::path;
using bench::total;
using bench::wide;

using bench::sizes;

void write_file(const std::string& p, int compression)
{
    ZBFFile file(wide(p), ZFile::write_mode);
    file->set_compression(compression, 1);
    file->write_stack(&bench::in_memory_stack(), 0);
}

void BM_RawDeflate(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bench::raw_deflate(bench::stack()).size());
}

void BM_RawInflate(benchmark::State& state)
{
    std::vector<unsigned char> out(total);
    for (auto _ : state)
        if (!bench::raw_inflate(bench::compressed(), out))
            state.SkipWithError("inflate");
}

void BM_PlainWrite(benchmark::State& state)
{
    const std::string p = path("plain");
    for (auto _ : state) {
        const int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        for (size_t at = 0; at < total; at += bench::piece)
            if (write(fd, bench::stack().data() + at, bench::piece) != ssize_t(bench::piece))
                state.SkipWithError("write");
        close(fd);
    }
}

void BM_PlainRead(benchmark::State& state)
{
    const std::string p = path("plain");
    {
        const int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (write(fd, bench::stack().data(), total) != ssize_t(total))
            state.SkipWithError("write");
        close(fd);
    }
    std::vector<unsigned char> out(total);
    for (auto _ : state) {
        const int fd = open(p.c_str(), O_RDONLY);
        for (size_t at = 0; at < total; at += bench::piece)
            if (read(fd, out.data() + at, bench::piece) != ssize_t(bench::piece))
                state.SkipWithError("read");
        close(fd);
    }
}

void BM_WriteStack(benchmark::State& state, int compression, unsigned workers)
{
    Zarn::zip::set_zip_workers(workers);
    const std::string p = path(compression ? "zipped" : "stored");
    for (auto _ : state)
        write_file(p, compression);
    Zarn::zip::set_zip_workers(0);
}

void BM_ReadStack(benchmark::State& state, int compression, unsigned workers, int type)
{
    const std::string p = path(compression ? "zipped" : "stored");
    write_file(p, compression);
    Zarn::zip::set_zip_workers(workers);
    boost::shared_ptr<ZStackInterface> back;
    for (auto _ : state) {
        ZBFFile file(wide(p), ZFile::read_mode);
        back = file->read_stack(0, type);
    }
    Zarn::zip::set_zip_workers(0);
    if (type == ZARN_DT_UINT16 && std::memcmp(back->get_data_ptr(), bench::stack().data(), total) != 0)
        state.SkipWithError("read back differs");
}

// The plain read followed by one conversion of the whole buffer to double.
void BM_ReadThenConvert(benchmark::State& state)
{
    const std::string p = path("zipped");
    write_file(p, 1);
    std::vector<double> converted(total / 2);
    Zarn::zip::set_zip_workers(1);
    for (auto _ : state) {
        ZBFFile file(wide(p), ZFile::read_mode);
        const auto back = file->read_stack(0, 0);
        zarn_dt_convert(ZARN_DT_UINT16, ZARN_DT_DOUBLE, back->get_data_ptr(), converted.data(),
                        uint32_t(total / 2), nullptr, nullptr);
        benchmark::DoNotOptimize(converted[1]);
    }
    Zarn::zip::set_zip_workers(0);
}

void BM_RandomSample(benchmark::State& state)
{
    const std::string p = path("zipped");
    write_file(p, 1);
    ZBFFile file(wide(p), ZFile::read_mode);
    const auto stack = file->stack(0);
    std::mt19937 rng(3);
    uint16_t sample = 0;
    for (auto _ : state) {
        int position = int(rng() % (total / 2));
        stack->read(ZARN_DT_UINT16, &sample, nullptr, 1, position);
        benchmark::DoNotOptimize(sample);
    }
}

// Raw inflate of one flush block from zlib's own stream in memory.
void BM_RawInflateBlock(benchmark::State& state)
{
    const auto& c = bench::compressed();
    // The block starts: where a full flush leaves the stream byte-aligned.
    std::vector<size_t> starts;
    {
        z_stream zs{};
        deflateInit(&zs, 1);
        std::vector<unsigned char> out(c.size() + 1024);
        zs.next_out = out.data();
        zs.avail_out = unsigned(out.size());
        for (size_t at = 0; at < total; at += bench::block) {
            zs.next_in = const_cast<unsigned char*>(bench::stack().data() + at);
            zs.avail_in = bench::block;
            deflate(&zs, Z_FULL_FLUSH);
            starts.push_back(zs.total_out);
        }
        deflateEnd(&zs);
    }
    std::vector<unsigned char> out(bench::block);
    z_stream zs{};
    inflateInit2(&zs, -MAX_WBITS);
    std::mt19937 rng(3);
    for (auto _ : state) {
        const size_t k = 1 + rng() % (starts.size() - 2);
        inflateReset(&zs);
        zs.next_in = const_cast<unsigned char*>(c.data() + starts[k - 1]);
        zs.avail_in = unsigned(starts[k] - starts[k - 1]);
        zs.next_out = out.data();
        zs.avail_out = bench::block;
        inflate(&zs, Z_SYNC_FLUSH);
    }
    inflateEnd(&zs);
}

constexpr unsigned planes = 10000;
constexpr unsigned plane_samples = 64 * 64;

const std::vector<uint16_t>& plane_data()
{
    static const std::vector<uint16_t> data(size_t(planes) * plane_samples, 7);
    return data;
}

void BM_GrowingStack(benchmark::State& state)
{
    const std::string p = path("growing");
    for (auto _ : state) {
        ZBFFile file(wide(p), ZFile::write_mode);
        const auto stack = file->new_stack(false);
        stack->create({64, 64, 0}, ZARN_DT_UINT16);
        for (unsigned k = 0; k < planes; ++k)
            stack->write(ZARN_DT_UINT16, plane_data().data() + size_t(k) * plane_samples, nullptr, plane_samples);
        stack->commit(0);
    }
}

void BM_AllPlanesAtOnce(benchmark::State& state)
{
    const std::string p = path("growing");
    for (auto _ : state) {
        ZBFFile file(wide(p), ZFile::write_mode);
        const auto stack = file->new_stack(false);
        stack->create({64, 64, planes}, ZARN_DT_UINT16);
        stack->write(ZARN_DT_UINT16, plane_data().data(), nullptr, 0xFFFFFFFFu);
    }
}

void Cleanup(benchmark::State& state)
{
    for (auto _ : state) {
    }
    for (const char* name : {"plain", "zipped", "stored", "growing"})
        std::remove(path(name).c_str());
}

// A fresh in-memory stack of the benchmark's sizes, its samples zeroed.
void BM_NewStack(benchmark::State& state, int type)
{
    for (auto _ : state) {
        ZStackImp stack(0u);
        stack.create(sizes, type);
        benchmark::DoNotOptimize(stack.get_data_ptr());
    }
}

// The peak resident size of this program image in KiB. VmHWM starts afresh
// at exec, unlike getrusage's figure, which keeps the parent's peak from
// before the fork.
long peak_kib()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
            break;
    std::fclose(status);
    return kib;
}

// One operation on FILE, then the peak resident size in KiB: "write" writes
// the stack there (the process holds the stack twice, as the segment
// benchmark's bytes and as a ZStackImp), "read" and "convert" read it back
// as stored or as double and hold nothing else.
int peak(const std::string& what, const std::string& file_path)
{
    if (what == "write") {
        ZBFFile file(wide(file_path), ZFile::write_mode);
        file->set_compression(1, 1);
        file->write_stack(&bench::in_memory_stack(), 0);
    } else {
        ZBFFile file(wide(file_path), ZFile::read_mode);
        const auto back = file->read_stack(0, what == "convert" ? ZARN_DT_DOUBLE : 0);
        benchmark::DoNotOptimize(back->get_data_ptr());
    }
    std::printf("%ld\n", peak_kib());
    return 0;
}

}  // namespace

BENCHMARK(BM_RawDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteStack, serial, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteStack, parallel, 1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteStack, stored, 0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStack, serial, 1, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStack, parallel, 1, 0, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStack, stored, 0, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStack, double, 1, 1, ZARN_DT_DOUBLE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadThenConvert)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NewStack, uint16, ZARN_DT_UINT16)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NewStack, double, ZARN_DT_DOUBLE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflateBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RandomSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrowingStack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllPlanesAtOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(Cleanup)->Iterations(1);

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "peak")
        return peak(argv[2], argv[3]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
