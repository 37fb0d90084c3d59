// Build TIN end to end without the window: scope, triangulation, filter, the command and
// its contours, for n relief points inside one boundary (their convex hull).
#include "surface/partial_tin_build.h"
#include "surface/surface_boundaries.h"
#include "surface/surface_host.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BuildTinOneBoundary(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<PointPtr> pts = surface_bench::terrain_points(n);
    for (int i = 0; i < n; ++i)
        pts[static_cast<std::size_t>(i)]->name = QString::number(i + 1);
    const std::vector<PointPtr> hull = compute_convex_hull_points(pts);
    std::size_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlainSurfaceHost host;
        host.points_.assign(pts);
        host.completed_contours_.push_back(hull);
        state.ResumeTiming();
        const bool ok = build_tin_surface(host, false, [] { return std::optional<TinBuildScope>(TinBuildScope{false, {0}}); });
        if (!ok)
            state.SkipWithError("build failed");
        triangles = host.tin_triangles_.size();
        state.PauseTiming();
        host.undo_stack.clear();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

} // namespace

BENCHMARK(BM_BuildTinOneBoundary)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
