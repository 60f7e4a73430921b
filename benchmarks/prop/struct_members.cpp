// Adding members to a struct through paths, beside the same number of
// std::vector appends of the same (name, property) pairs, each after the same
// linear search for the name. The search is quadratic on both sides; what
// the paths add on top (parsing, the struct's own storage growth) is the
// figure to watch. struct_members.py prints the ratio.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "ZarnIo/ZProp.h"

namespace {

std::vector<std::string> names(int n)
{
    std::vector<std::string> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.push_back("member" + std::to_string(i));
    return out;
}

void paths(benchmark::State& state)
{
    const std::vector<std::string> all = names(int(state.range(0)));
    for (auto _ : state) {
        ZProp root;
        for (size_t i = 0; i < all.size(); ++i)
            root[all[i]] = ZProp(int(i));
        benchmark::DoNotOptimize(root);
    }
}

void vector_appends(benchmark::State& state)
{
    const std::vector<std::string> all = names(int(state.range(0)));
    for (auto _ : state) {
        std::vector<std::pair<std::string, ZProp>> members;
        for (size_t i = 0; i < all.size(); ++i) {
            auto it = members.begin();
            while (it != members.end() && it->first != all[i])
                ++it;
            if (it == members.end())
                members.emplace_back(all[i], ZProp(int(i)));
        }
        benchmark::DoNotOptimize(members);
    }
}

}  // namespace

BENCHMARK(paths)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(vector_appends)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
