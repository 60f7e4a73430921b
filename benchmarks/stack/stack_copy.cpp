// Whole-stack copies of 2048 x 2048 x 8 stacks through ZStackImp::copy:
// uint16 to uint16 beside one memcpy of the same 64 MiB, and the
// conversions uint16 to double and double to uint8. stack_copy.py runs this
// program and times numpy converting into a preallocated array.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ZarnIo/ZStack.h"

namespace {

const std::vector<unsigned> sizes = {2048, 2048, 8};
constexpr size_t elements = size_t(2048) * 2048 * 8;

ZStackImp filled(Ome::Type type)
{
    ZStackImp s(type, sizes, Ome::XYZTC);
    unsigned char* p = s.get_data_ptr();
    if (type == Ome::type_double) {
        auto* d = reinterpret_cast<double*>(p);
        for (size_t i = 0; i < elements; ++i)
            d[i] = double((i * 37) % 1000) * 0.25;
    } else {
        for (size_t i = 0; i < s.get_size(0); ++i)
            p[i] = static_cast<unsigned char>(i * 131 + (i >> 8));
    }
    return s;
}

void copy_stack(benchmark::State& state, Ome::Type from, int to)
{
    const ZStackImp src = filled(from);
    ZStackImp dst;
    dst.copy(&src, to);  // first allocation outside the timing
    for (auto _ : state) {
        dst.copy(&src, to);
        benchmark::DoNotOptimize(dst.get_data_ptr());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.get_size(0) + dst.get_size(0)));
}

void BM_Memcpy64MiB(benchmark::State& state)
{
    std::vector<unsigned char> s(elements * 2, 1), d(elements * 2, 2);
    for (auto _ : state) {
        std::memcpy(d.data(), s.data(), s.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * s.size()));
}

}  // namespace

BENCHMARK(BM_Memcpy64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy_stack, uint16_uint16, Ome::type_uint16, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy_stack, uint16_double, Ome::type_uint16, ZARN_DT_DOUBLE)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy_stack, double_uint8, Ome::type_double, ZARN_DT_UINT8)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
