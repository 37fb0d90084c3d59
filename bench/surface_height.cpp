// Height lookup of 10^6 random positions over the TINs of 10^5 and 10^6 terrain points.
#include "surface/build_tin_command.h"
#include "surface/tin_surface.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

struct Fixture {
    ModelList<TinTriangle> tin;
    std::vector<std::pair<double, double>> queries; // (north, east)
    explicit Fixture(int n)
    {
        const auto pts = surface_bench::terrain_points(n);
        tin.assign(delaunay_tin_from_points(pts));
        std::mt19937_64 rng(9);
        const double side = std::sqrt(n * 9.0);
        std::uniform_real_distribution<double> u(-0.02 * side, 1.02 * side); // a few outside
        for (int i = 0; i < 1000000; ++i)
            queries.emplace_back(6000000.0 + u(rng), 500000.0 + u(rng));
    }
};

Fixture& fixture(int n) { return surface_bench::cached_fixture<Fixture>(n); }

// The first query after a TIN change builds the index: measured together.
void BM_HeightLookupWithIndexBuild(benchmark::State& st)
{
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        TinHeightLookup lookup;
        double sum = 0;
        for (const auto& q : f.queries)
            sum += lookup.interpolate_height_from_surface(f.tin, q.first, q.second);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HeightLookupWithIndexBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HeightLookupQueriesOnly(benchmark::State& st)
{
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    TinHeightLookup lookup;
    lookup.interpolate_height_from_surface(f.tin, f.queries[0].first, f.queries[0].second);
    for (auto _ : st) {
        double sum = 0;
        for (const auto& q : f.queries)
            sum += lookup.interpolate_height_from_surface(f.tin, q.first, q.second);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HeightLookupQueriesOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same positions sorted by north then east: queries that follow one another in
// space, as the labels of one view do.
void BM_HeightLookupCoherentQueries(benchmark::State& st)
{
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    auto q = f.queries;
    std::sort(q.begin(), q.end());
    TinHeightLookup lookup;
    lookup.interpolate_height_from_surface(f.tin, q[0].first, q[0].second);
    for (auto _ : st) {
        double sum = 0;
        for (const auto& x : q)
            sum += lookup.interpolate_height_from_surface(f.tin, x.first, x.second);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_HeightLookupCoherentQueries)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
