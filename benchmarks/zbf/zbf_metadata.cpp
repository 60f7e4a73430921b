// Opening ZBF files whose bytes are nearly all metadata, beside read() of
// the same bytes in 64 KiB pieces: one data-less stack with 1,000,000 tags,
// and one with 1,000,000 empty column labels. Each line reports the bytes
// of the file per second; the goal for opening is at least 100 MB/s (a
// million tags in at most 0.2 s, warm cache).
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ZarnIo/ZBFFile.h"
#include "benchmarks/support/stack_data.h"

namespace {

constexpr unsigned entries = 1000000;

const std::string& tags_file()
{
    static const std::string p = [] {
        const std::string p = bench::path("tags.zbf");
        ZBFFile file(bench::wide(p), ZFile::write_mode);
        const auto stack = file->new_stack(true);
        stack->create({16, 16}, ZARN_DT_UINT8);
        char key[16];
        for (unsigned i = 0; i < entries; ++i) {
            std::snprintf(key, sizeof key, "tag%07u", i);
            stack->set_tag_string(key, std::to_string(i));
        }
        stack->commit(0);
        return p;
    }();
    return p;
}

const std::string& labels_file()
{
    static const std::string p = [] {
        const std::string p = bench::path("labels.zbf");
        ZBFFile file(bench::wide(p), ZFile::write_mode);
        const auto stack = file->new_stack(true);
        stack->create({entries}, ZARN_DT_UINT8);
        stack->set_col_labels(0, std::vector<std::string>(entries));
        stack->commit(0);
        return p;
    }();
    return p;
}

int64_t size_of(const std::string& p)
{
    const int fd = open(p.c_str(), O_RDONLY);
    const off_t size = lseek(fd, 0, SEEK_END);
    close(fd);
    return int64_t(size);
}

void BM_Open(benchmark::State& state, const std::string& (*file)())
{
    const std::string& p = file();
    for (auto _ : state) {
        ZBFFile opened(bench::wide(p), ZFile::read_mode);
        benchmark::DoNotOptimize(opened->number_of_stacks());
    }
    state.SetBytesProcessed(state.iterations() * size_of(p));
}

void BM_PlainRead(benchmark::State& state, const std::string& (*file)())
{
    const std::string& p = file();
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        const int fd = open(p.c_str(), O_RDONLY);
        while (read(fd, buffer.data(), buffer.size()) > 0) {
        }
        close(fd);
    }
    state.SetBytesProcessed(state.iterations() * size_of(p));
}

void Cleanup(benchmark::State& state)
{
    for (auto _ : state) {
    }
    unlink(tags_file().c_str());
    unlink(labels_file().c_str());
}

}  // namespace

BENCHMARK_CAPTURE(BM_Open, tags, tags_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainRead, tags, tags_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Open, labels, labels_file)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainRead, labels, labels_file)->Unit(benchmark::kMillisecond);
BENCHMARK(Cleanup)->Iterations(1);

BENCHMARK_MAIN();
