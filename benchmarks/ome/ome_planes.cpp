// Building the planes of an OME image through the views, and binding a view
// over an existing image, for 1,000 to 100,000 planes, beside building the
// same plain JSON objects: the time per plane must not grow with the count.
#include <benchmark/benchmark.h>

#include "ZarnIo/Json.h"
#include "ZarnIo/Ome.h"

namespace {

// The thirteen member names of a plain plane, so that the plain objects have a comparable number
// of members to create.
const char* const plane_keys[] = {
    "DeltaT", "DeltaTUnit", "ExposureTime", "ExposureTimeUnit", "PositionX", "PositionXUnit", "PositionY",
    "PositionYUnit", "PositionZ", "PositionZUnit", "TheC", "TheT", "TheZ",
};

// Fills node through a view that goes away on return; the caller keeps only the JSON the view
// wrote. Planes differ in Z alone: three of them get (Z, T, C) = (0, 0, 0), (1, 0, 0) and (2, 0,
// 0).
void build_image(Json::Value& node, int planes)
{
    Ome::Image<> image(&node, Json::Value(), 0);
    for (int i = 0; i < planes; ++i) {
        auto plane = image.planes.append();
        plane->the_Z = Json::Value(i);
        plane->the_T = Json::Value(0);
        plane->the_C = Json::Value(0);
    }
}

void BM_ViewAppendPlanes(benchmark::State& state)
{
    for (auto _ : state) {
        // A new node each time, so appending starts from an empty image and freeing the whole tree
        // is timed as well.
        Json::Value node;
        build_image(node, int(state.range(0)));
        benchmark::DoNotOptimize(node.kind());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ViewOverExistingPlanes(benchmark::State& state)
{
    Json::Value node;
    // Built once before the timed loop, which then binds a new view to the same unchanged node.
    build_image(node, int(state.range(0)));
    for (auto _ : state) {
        Ome::Image<> image(&node, Json::Value(), 0);
        benchmark::DoNotOptimize(image.planes.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PlainJsonPlanes(benchmark::State& state)
{
    for (auto _ : state) {
        Json::Value node;
        Json::List& planes = node[""]["ome:Pixels"][""]["ome:Plane"].as_list();
        for (int i = 0; i < state.range(0); ++i) {
            Json::Value& plane = planes.emplace_back();
            // Naming a key creates its member; the three assignments below then overwrite existing
            // members, and the other ten stay as created.
            for (const char* key : plane_keys)
                plane[key];
            plane["TheZ"] = i;
            plane["TheT"] = 0;
            plane["TheC"] = 0;
        }
        benchmark::DoNotOptimize(node.kind());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_ViewAppendPlanes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewOverExistingPlanes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainJsonPlanes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
