// zarn_dt_convert on 64 MiB buffers (the larger of source and target),
// beside memcpy of 64 MiB in the same run. Throughput counts the bytes read
// plus the bytes written, so a pair that runs at memcpy speed shows the
// memcpy figure. convert.py runs this program and compares with numpy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/ZarnDataTypes.h"

namespace {

constexpr size_t mib64 = size_t(64) << 20;

// A buffer filled with bytes whose values, read as any element type, are a
// spread of ordinary numbers (no NaN, no denormal stalls).
std::vector<unsigned char> source_bytes(int code, size_t bytes)
{
    std::vector<unsigned char> buf(bytes);
    const int base = code & ~ZARN_DT_COMPLEX;
    if (base == ZARN_DT_DOUBLE) {
        std::vector<double> v(bytes / sizeof(double));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = std::fmod(i * 0.37, 100000.0) - 1000.0;
        std::memcpy(buf.data(), v.data(), bytes);
    } else {
        for (size_t i = 0; i < bytes; ++i)
            buf[i] = static_cast<unsigned char>(i * 131 + (i >> 8));
    }
    return buf;
}

enum class Plane { none, join, split };

void convert_pair(benchmark::State& state, int src, int dst, Plane plane)
{
    const int ss = zarn_dt_get_size(src), ds = zarn_dt_get_size(dst);
    const size_t largest = std::max(ss, ds);
    const size_t count = mib64 / largest;
    // In join mode the source is two planes, in split mode the target.
    const size_t src_bytes = count * ss, dst_bytes = count * ds;
    std::vector<unsigned char> s = source_bytes(src, src_bytes);
    std::vector<unsigned char> si = plane == Plane::join ? source_bytes(src, src_bytes)
                                                         : std::vector<unsigned char>();
    std::vector<unsigned char> d(dst_bytes, 1), di(plane == Plane::split ? dst_bytes : 0, 1);
    for (auto _ : state) {
        const int rc = zarn_dt_convert(src, dst, s.data(), d.data(), static_cast<uint32_t>(count),
                                       si.empty() ? nullptr : si.data(),
                                       di.empty() ? nullptr : di.data());
        if (rc != 0)
            state.SkipWithError("unsupported pair");
        benchmark::ClobberMemory();
    }
    const size_t traffic = src_bytes * (plane == Plane::join ? 2 : 1) +
                           dst_bytes * (plane == Plane::split ? 2 : 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(traffic));
    state.counters["elements"] = double(count);
}

void memcpy_64mib(benchmark::State& state)
{
    std::vector<unsigned char> s = source_bytes(ZARN_DT_UINT8, mib64), d(mib64, 1);
    for (auto _ : state) {
        std::memcpy(d.data(), s.data(), mib64);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * mib64));
}

constexpr int cplx(int code)
{
    return code | ZARN_DT_COMPLEX;
}

}  // namespace

BENCHMARK(memcpy_64mib)->Unit(benchmark::kMillisecond);
#define ZARN_PAIR(name, src, dst, plane) \
    BENCHMARK_CAPTURE(convert_pair, name, src, dst, plane)->Unit(benchmark::kMillisecond)
ZARN_PAIR(double_double, ZARN_DT_DOUBLE, ZARN_DT_DOUBLE, Plane::none);
ZARN_PAIR(uint16_double, ZARN_DT_UINT16, ZARN_DT_DOUBLE, Plane::none);
ZARN_PAIR(uint8_single, ZARN_DT_UINT8, ZARN_DT_SINGLE, Plane::none);
ZARN_PAIR(int16_cplx_single, ZARN_DT_INT16, cplx(ZARN_DT_SINGLE), Plane::none);
ZARN_PAIR(double_uint16, ZARN_DT_DOUBLE, ZARN_DT_UINT16, Plane::none);
ZARN_PAIR(double_int32, ZARN_DT_DOUBLE, ZARN_DT_INT32, Plane::none);
ZARN_PAIR(double_uint64, ZARN_DT_DOUBLE, ZARN_DT_UINT64, Plane::none);
ZARN_PAIR(cplx_double_split, cplx(ZARN_DT_DOUBLE), ZARN_DT_DOUBLE, Plane::split);
ZARN_PAIR(double_join_cplx, ZARN_DT_DOUBLE, cplx(ZARN_DT_DOUBLE), Plane::join);
ZARN_PAIR(rgb_pack, ZARN_DT_RGB, ZARN_DT_RGB_PACKED, Plane::none);
ZARN_PAIR(rgb_unpack, ZARN_DT_RGB_PACKED, ZARN_DT_RGB, Plane::none);
#undef ZARN_PAIR

BENCHMARK_MAIN();
