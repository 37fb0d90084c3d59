// Height lookup of 10^6 random positions over the TIN of 10^6 terrain points.
#include "surface/build_tin_command.h"
#include "surface/tin_surface.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

namespace {

struct Fixture {
    ModelList<TinTriangle> tin;
    std::vector<std::pair<double, double>> queries; // (north, east)
    Fixture()
    {
        const auto pts = surface_bench::terrain_points(1000000);
        tin.assign(delaunay_tin_from_points(pts));
        std::mt19937_64 rng(9);
        const double side = std::sqrt(1000000.0 * 9.0);
        std::uniform_real_distribution<double> u(-0.02 * side, 1.02 * side); // a few outside
        for (int i = 0; i < 1000000; ++i)
            queries.emplace_back(6000000.0 + u(rng), 500000.0 + u(rng));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// The first query after a TIN change builds the index: measured together.
void BM_HeightLookupWithIndexBuild(benchmark::State& st)
{
    Fixture& f = fixture();
    for (auto _ : st) {
        TinHeightLookup lookup;
        double sum = 0;
        for (const auto& q : f.queries)
            sum += lookup.interpolate_height_from_surface(f.tin, q.first, q.second);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HeightLookupWithIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HeightLookupQueriesOnly(benchmark::State& st)
{
    Fixture& f = fixture();
    TinHeightLookup lookup;
    lookup.interpolate_height_from_surface(f.tin, f.queries[0].first, f.queries[0].second);
    for (auto _ : st) {
        double sum = 0;
        for (const auto& q : f.queries)
            sum += lookup.interpolate_height_from_surface(f.tin, q.first, q.second);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HeightLookupQueriesOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
