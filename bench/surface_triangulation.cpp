// Delaunay triangulation of 10^4 .. 10^6 terrain points (CGAL alone, and with the TIN
// records), and the crossing check of the resulting TIN.
#include "surface/build_tin_command.h"
#include "surface/tin_triangulation.h"
#include "surface/tin_validation.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

#include <map>

namespace {

const std::vector<PointPtr>& points(int n)
{
    // Kept for the whole run, so the benchmarks below work on the same points for a given n. A map
    // never moves its nodes, so a returned reference stays valid when another size is added.
    static std::map<int, std::vector<PointPtr>> cache;
    auto it = cache.find(n);
    if (it == cache.end())
        it = cache.emplace(n, surface_bench::terrain_points(n)).first;
    return it->second;
}

void BM_DelaunayPositions(benchmark::State& st)
{
    const auto& pts = points(static_cast<int>(st.range(0)));
    // The coordinates are copied out before the loop, so the time covers triangulating bare
    // positions and freeing each result.
    std::vector<PlanXY> xy;
    for (const PointPtr& p : pts)
        xy.push_back({p->east, p->north});
    for (auto _ : st) {
        DelaunayResult r = delaunay_triangulate(xy);
        benchmark::DoNotOptimize(r.triangles.data());
        st.counters["triangles"] = static_cast<double>(r.triangles.size());
    }
}
BENCHMARK(BM_DelaunayPositions)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DelaunayTin(benchmark::State& st)
{
    const auto& pts = points(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        // Starts from the point records, so reading their coordinates and building the triangles
        // both count here, unlike in BM_DelaunayPositions.
        std::vector<TinTriangle> tin = delaunay_tin_from_points(pts);
        benchmark::DoNotOptimize(tin.data());
    }
}
BENCHMARK(BM_DelaunayTin)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CrossingCheck(benchmark::State& st)
{
    // Built once, outside the timing; each iteration checks this same TIN.
    const std::vector<TinTriangle> tin = delaunay_tin_from_points(points(static_cast<int>(st.range(0))));
    for (auto _ : st) {
        const CrossingCheck c = validate_tin_no_edge_crossings(tin);
        if (!c.ok)
            st.SkipWithError("a Delaunay TIN must pass");
    }
}
// With a fixed count the library makes no trial runs to choose one, which would each build the TIN
// again.
BENCHMARK(BM_CrossingCheck)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
