// Region copies of a 512 x 512 x 64 uint16 stack into float through the
// element copy loops, beside hand-written nested loops in the same program:
// a crop (read into a buffer) and a copy with axes 0 and 1 swapped (region
// to region). region_copy.py runs this program and times numpy beside it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ZarnIo/stack/element_copy.h"
#include "ZarnIo/stack/typed_iterators.h"
// The stand-in stack over a vector that the stack tests use.
#include "tests/stack/support/vector_stack.cpp"
#include "tests/stack/support/region_box.h"

namespace {

constexpr unsigned nx = 512, ny = 512, nz = 64;

VectorStack& source()
{
    static VectorStack stack = [] {
        VectorStack s(ZARN_DT_UINT16, {nx, ny, nz});
        auto* p = reinterpret_cast<uint16_t*>(s.get_data_ptr());
        for (size_t i = 0; i < size_t(nx) * ny * nz; ++i)
            p[i] = uint16_t(i * 2654435761u >> 7);
        return s;
    }();
    return stack;
}

// The crop: 384 x 384 x 48 from (64, 64, 8).
const ZStackRegion crop = box({64, 64, 8}, {448, 448, 56}, {0, 1, 2});
constexpr size_t crop_elements = size_t(384) * 384 * 48;

void set_bytes(benchmark::State& state, size_t elements)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(elements * (2 + 4)));
}

void crop_read_elements(benchmark::State& state)
{
    std::vector<float> out(crop_elements);
    for (auto _ : state) {
        auto it = Zarn::stack::create_typed_iterator(&source(), crop);
        Zarn::stack::read_elements(out.data(), it.get());
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, crop_elements);
}

// One virtual get per element: the plain walk the runs replace.
void crop_walk_get(benchmark::State& state)
{
    std::vector<float> out(crop_elements);
    for (auto _ : state) {
        auto it = Zarn::stack::create_typed_iterator(&source(), crop);
        float* o = out.data();
        for (; !it->at_end(); ++*it)
            it->get(*o++);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, crop_elements);
}

void crop_hand_loop(benchmark::State& state)
{
    std::vector<float> out(crop_elements);
    const auto* src = reinterpret_cast<const uint16_t*>(source().get_data_ptr());
    for (auto _ : state) {
        float* o = out.data();
        for (size_t z = 8; z < 56; ++z)
            for (size_t y = 64; y < 448; ++y)
                for (size_t x = 64; x < 448; ++x)
                    *o++ = float(src[x + nx * (y + ny * z)]);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, crop_elements);
}

constexpr size_t all_elements = size_t(nx) * ny * nz;

void swap_copy_elements(benchmark::State& state)
{
    ZStackRegion swapped = box({0, 0, 0}, {int(nx), int(ny), int(nz)}, {1, 0, 2});
    ZStackRegion from;
    ZStackRegion to;
    bool inside = false;
    const std::vector<unsigned> sizes = swapped.validate(&source(), inside, from, to);
    VectorStack dst(ZARN_DT_SINGLE, sizes);
    for (auto _ : state) {
        auto it = Zarn::stack::create_typed_iterator(&source(), from);
        Zarn::stack::copy_elements<float>(&dst, to, it.get());
        benchmark::DoNotOptimize(dst.get_data_ptr());
    }
    set_bytes(state, all_elements);
}

void swap_hand_loop(benchmark::State& state)
{
    std::vector<float> out(all_elements);
    const auto* src = reinterpret_cast<const uint16_t*>(source().get_data_ptr());
    for (auto _ : state) {
        for (size_t z = 0; z < nz; ++z)
            for (size_t y = 0; y < ny; ++y)
                for (size_t x = 0; x < nx; ++x)
                    out[y + ny * (x + nx * z)] = float(src[x + nx * (y + ny * z)]);
        benchmark::DoNotOptimize(out.data());
    }
    set_bytes(state, all_elements);
}

}  // namespace

BENCHMARK(crop_read_elements)->Unit(benchmark::kMillisecond);
BENCHMARK(crop_walk_get)->Unit(benchmark::kMillisecond);
BENCHMARK(crop_hand_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(swap_copy_elements)->Unit(benchmark::kMillisecond);
BENCHMARK(swap_hand_loop)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
