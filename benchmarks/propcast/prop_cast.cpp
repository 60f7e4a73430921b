// Array casts of 16,777,216 elements through zarn_prop_cast, each beside
// its baseline in the same run: zarn_dt_convert of the same source buffer
// into a freshly allocated, value-initialised std::vector (the cast
// re-creates its destination's storage too). Also logical arrays (no
// baseline) and one scalar cast. prop_cast.py runs this program and prints
// the ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "ZarnIo/ZProp.h"
#include "ZarnIo/ZarnConvert.h"
#include "ZarnIo/ZarnPropCast.h"

namespace {

// 2^24 elements, which fits both the unsigned extent in source() and the uint32_t length in
// baseline(), so neither cast there loses anything.
constexpr size_t count = size_t(1) << 24;

// A spread of ordinary values (no NaN, no denormal stalls), the same for
// every run.
template <class S>
ZProparray<S> source()
{
    ZProparray<S> a(1, unsigned(count));
    for (size_t i = 0; i < count; ++i) {
        // Runs from -1000 up to just under 99000 in steps of 0.37, wrapping around; i = 10 gives
        // -996.3. Narrow targets such as uint8 therefore also meet values outside their range.
        const double x = std::fmod(i * 0.37, 100000.0) - 1000.0;
        // Bool needs its own branch ahead of the integer one, where nearly every value would
        // become true; here one in three is true (i = 0, 3, 6). The integer branch wraps in narrow
        // types: for uint16, i = 501 gives 65631 + 1 = 65632, stored as 96.
        if constexpr (std::is_same<S, std::complex<double>>::value)
            a[i] = S(x, -x);
        else if constexpr (std::is_same<S, bool>::value)
            a[i] = (i * 7) % 3 == 0;
        else if constexpr (std::is_floating_point<S>::value)
            a[i] = S(x);
        else
            a[i] = static_cast<S>(i * 131 + (i >> 8));
    }
    return a;
}

// T and dst_code must describe the same element type, since the code tells the cast what to write
// and T is what dst holds. The source needs no code here because the ZProp carries its own type.
template <class S, class T>
void cast(benchmark::State& state, int dst_code)
{
    const ZProp src(source<S>());
    ZProparray<T> dst;
    for (auto _ : state) {
        // The array flag says that the destination is an array object; scalar_cast leaves it out
        // and passes the address of a plain int.
        zarn_prop_cast(src, &dst, dst_code | ZARN_DT_ARRAY);
        benchmark::DoNotOptimize(&dst);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

template <class S, class T>
void baseline(benchmark::State& state, int src_code, int dst_code)
{
    const ZProparray<S> src = source<S>();
    for (auto _ : state) {
        std::vector<T> out(count);
        // A nonzero result marks the run as failed, so a pair that was not converted does not pass
        // as a fast baseline.
        if (zarn_dt_convert(src_code, dst_code, src.data(), out.data(), uint32_t(count), nullptr,
                            nullptr) != 0)
            state.SkipWithError("unsupported pair");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

// Casts one double, 2.5, to int per iteration, so the reported time is the cost of a single call,
// without any array storage.
void scalar_cast(benchmark::State& state)
{
    const ZProp src(2.5);
    int out = 0;
    for (auto _ : state) {
        zarn_prop_cast(src, &out, ZARN_DT_INT32);
        benchmark::DoNotOptimize(out);
    }
}

constexpr int cplx(int code)
{
    return code | ZARN_DT_COMPLEX;
}

}  // namespace

int main(int argc, char** argv)
{
    // Registers a cast and its baseline under a common name, as in cast/double_uint8 and
    // baseline/double_uint8. Passing nullptr as the baseline registers the cast alone; the test
    // has to be if constexpr, as a nullptr cannot be run as a benchmark.
    const auto pair = [](const char* name, auto cast_fn, auto baseline_fn) {
        benchmark::RegisterBenchmark((std::string("cast/") + name).c_str(), cast_fn)
            ->Unit(benchmark::kMillisecond);
        if constexpr (!std::is_same<decltype(baseline_fn), std::nullptr_t>::value)
            benchmark::RegisterBenchmark((std::string("baseline/") + name).c_str(), baseline_fn)
                ->Unit(benchmark::kMillisecond);
    };
// The C++ types and the type codes are given separately and must agree, S with SC and T with TC;
// only the baseline needs SC.
#define ZARN_PAIR(name, S, T, SC, TC)                                            \
    pair(                                                                        \
        #name, [](benchmark::State& st) { cast<S, T>(st, TC); },                 \
        [](benchmark::State& st) { baseline<S, T>(st, SC, TC); })
    ZARN_PAIR(double_double, double, double, ZARN_DT_DOUBLE, ZARN_DT_DOUBLE);
    ZARN_PAIR(uint16_double, unsigned short, double, ZARN_DT_UINT16, ZARN_DT_DOUBLE);
    ZARN_PAIR(double_uint8, double, unsigned char, ZARN_DT_DOUBLE, ZARN_DT_UINT8);
    ZARN_PAIR(double_uint64, double, uint64_t, ZARN_DT_DOUBLE, ZARN_DT_UINT64);
    ZARN_PAIR(int16_cplx_single, short, std::complex<float>, ZARN_DT_INT16, cplx(ZARN_DT_SINGLE));
    ZARN_PAIR(cplx_double_cplx_single, std::complex<double>, std::complex<float>,
              cplx(ZARN_DT_DOUBLE), cplx(ZARN_DT_SINGLE));
#undef ZARN_PAIR
    pair("double_logical", [](benchmark::State& st) { cast<double, bool>(st, ZARN_DT_LOGICAL); },
         nullptr);
    pair("logical_double", [](benchmark::State& st) { cast<bool, double>(st, ZARN_DT_DOUBLE); },
         nullptr);
    pair("logical_logical", [](benchmark::State& st) { cast<bool, bool>(st, ZARN_DT_LOGICAL); },
         nullptr);
    benchmark::RegisterBenchmark("scalar_cast", scalar_cast);

    // Registration has to come before the run, which sees only what is registered by then.
    // Initialize reads the benchmark flags, such as a name filter, so it too must precede the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
