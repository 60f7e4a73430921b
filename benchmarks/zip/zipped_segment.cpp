// A 64 MiB uint16 stack (512 x 512 x 128, smooth structure plus noise, fixed
// seed) through a zipped segment in a file at level 1 with B = 262,144, in
// 4 MiB pieces as the stack code moves it: compressed serially and on all
// cores, and stored; beside raw zlib deflate/inflate of the same buffer with
// the same full flushes, and write()/read() of the same bytes. Also random
// 2-byte reads beside raw inflate of one block. zipped_segment.py runs this
// program and prints the ratios against the goals.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/zip/zip_pool.h"
#include "benchmarks/support/stack_data.h"

namespace {

using bench::block;
using bench::compressed;
using bench::path;
using bench::piece;
using bench::raw_deflate;
using bench::stack;
using bench::total;
using bench::wide;

void BM_RawDeflate(benchmark::State& state)
{
    // Each pass includes setting up the zlib stream and allocating the output buffer, since
    // raw_deflate does both itself.
    for (auto _ : state)
        benchmark::DoNotOptimize(raw_deflate(stack()).size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

void BM_RawInflate(benchmark::State& state)
{
    const auto& c = compressed();
    // One buffer serves all passes, so its allocation and first touch stay outside the timing.
    std::vector<unsigned char> out(total);
    for (auto _ : state)
        if (!bench::raw_inflate(c, out))
            state.SkipWithError("inflate");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

void BM_PlainWrite(benchmark::State& state)
{
    const std::string p = path("plain");
    for (auto _ : state) {
        // O_TRUNC makes each pass write the file from empty. There is no fsync, so the time does
        // not include waiting for the disk.
        const int fd = open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        // total is an exact multiple of piece (64 MiB / 4 MiB = 16 calls), so the last piece ends
        // at the end of the buffer. A short write counts as a failure.
        for (size_t at = 0; at < total; at += piece)
            if (write(fd, stack().data() + at, piece) != ssize_t(piece))
                state.SkipWithError("write");
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

void BM_PlainRead(benchmark::State& state)
{
    const std::string p = path("plain");
    {
        // The file is written here so that this benchmark can run alone under a filter. The inner
        // scope destroys the ZFile before the path is opened for reading.
        ZFile file(wide(p), ZFile::write_mode);
        for (size_t at = 0; at < total; at += piece)
            file.write(stack().data() + at, piece);
    }
    std::vector<unsigned char> out(total);
    for (auto _ : state) {
        const int fd = open(p.c_str(), O_RDONLY);
        for (size_t at = 0; at < total; at += piece)
            if (read(fd, out.data() + at, piece) != ssize_t(piece))
                state.SkipWithError("read");
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

// What a reader needs to open the segment again: its length in the file, and the flush positions
// that let it start at a block.
struct Written {
    uint64_t length;
    std::vector<uint64_t> table;
};

Written write_segment(const std::string& p, int level)
{
    // Declared before the segment, so it is destroyed after it and outlives every use the segment
    // makes of it. The segment starts at offset 0 of this new file, which is the offset the
    // readers pass to init_r.
    ZFile file(wide(p), ZFile::write_mode);
    ZZippedSegment seg;
    seg.init_w(file, level, 0xFFFFFFFFu);
    // Set before the first write, so that the whole segment uses one block size. Readers must pass
    // the same value with the table.
    seg.set_flush_block_size(block);
    for (size_t at = 0; at < total; at += piece)
        seg.write(stack().data() + at, piece);
    Written w;
    // The length is only known once the segment is ended, so this comes before the table is
    // fetched.
    w.length = seg.write_end();
    uint64_t b;
    w.table = seg.get_flush_positions(b);
    return w;
}

void BM_SegmentWrite(benchmark::State& state, int level, unsigned workers)
{
    // 1 worker is the serial case and 0 the parallel one. The setting outlives this function, so
    // it is put back to 0 for the benchmarks that follow.
    Zarn::zip::set_zip_workers(workers);
    const std::string p = path(level ? "zipped" : "stored");
    for (auto _ : state)
        benchmark::DoNotOptimize(write_segment(p, level).length);
    Zarn::zip::set_zip_workers(0);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

void BM_SegmentRead(benchmark::State& state, int level, unsigned workers)
{
    const std::string p = path(level ? "zipped" : "stored");
    // Written before the worker count is set, so the count under test applies only to the reads.
    const Written w = write_segment(p, level);
    Zarn::zip::set_zip_workers(workers);
    std::vector<unsigned char> out(total);
    for (auto _ : state) {
        // File and segment are opened anew in each pass, so opening is part of the time and no
        // decoder state carries over.
        ZFile file(wide(p), ZFile::read_mode);
        ZZippedSegment seg;
        seg.init_r(file, level, 0, w.length, unsigned(total));
        // A stored segment is opened without flush positions; only a compressed one gets the
        // table.
        if (level > 0)
            seg.set_flush_positions(w.table, block);
        for (size_t at = 0; at < total; at += piece)
            seg.read(out.data() + at, piece);
    }
    Zarn::zip::set_zip_workers(0);
    // Compared after the loop, so the check costs no measured time; it covers the last pass.
    if (out != stack())
        state.SkipWithError("read back differs");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

void BM_RandomRead2(benchmark::State& state)
{
    const std::string p = path("zipped");
    const Written w = write_segment(p, 1);
    // Opened once for all passes, so each one times a seek and a read, not the opening.
    ZFile file(wide(p), ZFile::read_mode);
    ZZippedSegment seg;
    seg.init_r(file, 1, 0, w.length, unsigned(total));
    seg.set_flush_positions(w.table, block);
    std::mt19937 rng(3);
    unsigned char two[2];
    for (auto _ : state) {
        // Draws a sample index and doubles it, so the offset is even and at most total - 2. Index
        // 131,072 gives offset 262,144, the first byte of the second block; a sample never
        // straddles two blocks.
        seg.seek((rng() % (total / 2)) * 2);
        seg.read(two, 2);
        benchmark::DoNotOptimize(two[0]);
    }
}

// Raw inflate of one whole block from the segment's compressed bytes in
// memory.
void BM_RawInflateBlock(benchmark::State& state)
{
    const std::string p = path("zipped");
    const Written w = write_segment(p, 1);
    std::vector<unsigned char> c(w.length);
    {
        ZFile file(wide(p), ZFile::read_mode);
        // The segment begins at offset 0 of the file, so the table's positions index this buffer
        // directly.
        file.read(c.data(), unsigned(c.size()));
    }
    std::vector<unsigned char> out(block);
    z_stream zs{};
    // Raw mode, because decoding starts in the middle of the stream, where there is no zlib
    // header.
    inflateInit2(&zs, -MAX_WBITS);
    std::mt19937 rng(3);
    for (auto _ : state) {
        // k runs from 1 to the last index, so k - 1 is valid and the block lies between two
        // neighbouring entries. The table needs at least two entries.
        const size_t k = 1 + rng() % (w.table.size() - 1);
        // Clears the window left by the previous random block; a block after a full flush needs no
        // earlier data.
        inflateReset(&zs);
        zs.next_in = c.data() + w.table[k - 1];
        zs.avail_in = unsigned(w.table[k] - w.table[k - 1]);
        zs.next_out = out.data();
        zs.avail_out = block;
        inflate(&zs, Z_SYNC_FLUSH);
    }
    inflateEnd(&zs);
}

void Cleanup(benchmark::State& state)
{
    // The library expects each benchmark to run its loop, even when there is nothing to time.
    for (auto _ : state) {
    }
    // These names must match the ones the benchmarks above pass to path(), which adds the process
    // id; another run's files are left alone.
    for (const char* name : {"plain", "zipped", "stored"})
        std::remove(path(name).c_str());
}

}  // namespace

BENCHMARK(BM_RawDeflate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SegmentWrite, serial, 1, 1)->Unit(benchmark::kMillisecond);
// The parallel cases use wall-clock time, since by default the CPU time of the main thread alone
// is counted and work done on other threads would be missed.
BENCHMARK_CAPTURE(BM_SegmentWrite, parallel, 1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SegmentWrite, stored, 0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SegmentRead, serial, 1, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SegmentRead, parallel, 1, 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SegmentRead, stored, 0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawInflateBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RandomRead2)->Unit(benchmark::kMicrosecond);
// Registered last because benchmarks run in order of registration and the ones above use these
// files.
BENCHMARK(Cleanup)->Iterations(1);

// The stack and zlib's stream of it are made before any timing.
int main(int argc, char** argv)
{
    benchmark::DoNotOptimize(stack().data());
    benchmark::DoNotOptimize(compressed().data());
    benchmark::Initialize(&argc, argv);
    // An unknown flag ends the run here, before any benchmark has written a file.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
