// Stack descriptions with 1,000 to 1,000,000 OME planes beside the same
// plane elements as plain JSON: constructing a description against building
// the plain planes, copying one against copying the plain tree, setting the
// offset that every plane mirrors against touching the same members of the
// plain planes, and the memory each takes. info_planes.py prints the ratios.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/ZStackInfo.h"

namespace {

// planes planes along Z (XYZTC), 4 x 4 each.
std::vector<unsigned> sizes_for(int64_t planes)
{
    return {4, 4, unsigned(planes)};
}

// The members of a plane element, as the description's planes hold them.
const char* const plane_keys[] = {
    "DeltaT", "DeltaTUnit", "ExposureTime", "ExposureTimeUnit", "PositionX", "PositionXUnit", "PositionY",
    "PositionYUnit", "PositionZ", "PositionZUnit", "TheC", "TheT", "TheZ",
};

// The plain counterpart of a description's planes: an array of plane
// objects with the same members and numbers.
Json::Value plain_planes(int64_t planes)
{
    Json::Value node;
    Json::List& list = node.as_list();
    for (int64_t i = 0; i < planes; ++i) {
        Json::Value& plane = list.emplace_back();
        for (const char* key : plane_keys)
            plane[key];
        plane["TheZ"] = Json::Value(int(i));
        plane["TheT"] = Json::Value(0);
        plane["TheC"] = Json::Value(0);
    }
    return node;
}

ZStackInfoImp description(int64_t planes)
{
    return ZStackInfoImp(Ome::type_uint16, sizes_for(planes), Ome::XYZTC);
}

void BM_ConstructDescription(benchmark::State& state)
{
    for (auto _ : state) {
        ZStackInfoImp info = description(state.range(0));
        benchmark::DoNotOptimize(info.get_number_of_elements());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildPlainPlanes(benchmark::State& state)
{
    for (auto _ : state) {
        Json::Value planes = plain_planes(state.range(0));
        benchmark::DoNotOptimize(planes.kind());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CopyDescription(benchmark::State& state)
{
    const ZStackInfoImp info = description(state.range(0));
    for (auto _ : state) {
        ZStackInfoImp copy(info);
        benchmark::DoNotOptimize(copy.get_number_of_elements());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CopyPlainPlanes(benchmark::State& state)
{
    const Json::Value planes = plain_planes(state.range(0));
    for (auto _ : state) {
        Json::Value copy(planes);
        benchmark::DoNotOptimize(copy.kind());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SetZOffset(benchmark::State& state)
{
    ZStackInfoImp info = description(state.range(0));
    info.set_len(2, 2.0 * double(state.range(0)));
    double offset = 0.0;
    for (auto _ : state)
        info.set_off(2, offset += 1.0);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What set_off(2, ...) writes, done on the plain planes: each plane's
// position from its TheZ, and the unit.
void BM_TouchPlainPlanes(benchmark::State& state)
{
    Json::Value planes = plain_planes(state.range(0));
    const int n = int(state.range(0));
    const Json::Value unit("\xc2\xb5m");
    double offset = 0.0;
    for (auto _ : state) {
        offset += 1.0;
        for (Json::Value& plane : *planes.if_list()) {
            Json::Object& members = plane.as_object();
            members["PositionZ"] = Json::Value((members["TheZ"].as_int() - (n - 1) * 0.5) * 2.0 + offset);
            members["PositionZUnit"] = unit;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The heap bytes in use and the resident bytes of this process.
struct Usage {
    double heap;
    double resident;
};

Usage usage()
{
    const struct mallinfo2 m = mallinfo2();
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return {double(m.uordblks + m.hblkhd), double(resident) * double(sysconf(_SC_PAGESIZE))};
}

// What building a value with make takes while it lives, measured in a child
// process so that memory freed by earlier runs does not hide the growth.
template <class Make>
Usage growth(Make&& make)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {0, 0};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Usage before = usage();
        auto kept = make();
        const Usage after = usage();
        benchmark::DoNotOptimize(&kept);
        const Usage grown{after.heap - before.heap, after.resident - before.resident};
        ssize_t written = write(fds[1], &grown, sizeof grown);
        _exit(written == sizeof grown ? 0 : 1);
    }
    close(fds[1]);
    Usage grown{0, 0};
    if (read(fds[0], &grown, sizeof grown) != sizeof grown)
        grown = {0, 0};
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return grown;
}

void BM_Memory(benchmark::State& state)
{
    const int64_t n = state.range(0);
    Usage info{0, 0};
    Usage plain{0, 0};
    for (auto _ : state) {
        info = growth([n] { return description(n); });
        plain = growth([n] { return plain_planes(n); });
    }
    state.counters["description_heap"] = info.heap / double(n);
    state.counters["description_resident"] = info.resident / double(n);
    state.counters["plain_heap"] = plain.heap / double(n);
    state.counters["plain_resident"] = plain.resident / double(n);
}

#define PLANE_COUNTS ->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)

}  // namespace

BENCHMARK(BM_ConstructDescription) PLANE_COUNTS;
BENCHMARK(BM_BuildPlainPlanes) PLANE_COUNTS;
BENCHMARK(BM_CopyDescription) PLANE_COUNTS;
BENCHMARK(BM_CopyPlainPlanes) PLANE_COUNTS;
BENCHMARK(BM_SetZOffset) PLANE_COUNTS;
BENCHMARK(BM_TouchPlainPlanes) PLANE_COUNTS;
BENCHMARK(BM_Memory) PLANE_COUNTS->Iterations(1);

BENCHMARK_MAIN();
