// Stack descriptions with 10,000 and 100,000 OME planes: constructing one,
// re-sizing it (the planes are rebuilt) and setting the offset that every
// plane mirrors. info_planes.py prints the time per plane: flat figures
// mean linear growth.
#include <benchmark/benchmark.h>

#include "ZarnIo/ZStackInfo.h"

namespace {

// planes planes along Z (XYZTC), 4 x 4 each.
std::vector<unsigned> sizes_for(int64_t planes)
{
    return {4, 4, unsigned(planes)};
}

void BM_ConstructDescription(benchmark::State& state)
{
    for (auto _ : state) {
        ZStackInfoImp info(Ome::type_uint16, sizes_for(state.range(0)), Ome::XYZTC);
        benchmark::DoNotOptimize(info.get_number_of_elements());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_RecreateDescription(benchmark::State& state)
{
    ZStackInfoImp info(Ome::type_uint16, sizes_for(state.range(0)), Ome::XYZTC);
    for (auto _ : state)
        info.create(sizes_for(state.range(0)), ZARN_DT_UINT16);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SetZOffset(benchmark::State& state)
{
    ZStackInfoImp info(Ome::type_uint16, sizes_for(state.range(0)), Ome::XYZTC);
    info.set_len(2, 2.0 * double(state.range(0)));
    double offset = 0.0;
    for (auto _ : state)
        info.set_off(2, offset += 1.0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ConstructDescription)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecreateDescription)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetZOffset)->Arg(1000)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
