// Build TIN end to end without the window: scope, triangulation, filter, the command and
// its contours, for n relief points inside one boundary (their convex hull) and inside
// two boundaries (the halves of the site, triangulated with their outline as
// constraints); a partial build of one of two boundaries; CGAL's Delaunay of the same
// points as the anchor.
#include "surface/partial_tin_build.h"
#include "surface/surface_boundaries.h"
#include "surface/surface_host.h"
#include "surface/tin_triangulation.h"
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
        auto host = std::make_unique<PlainSurfaceHost>();
        host->points_.assign(pts);
        host->completed_contours_.push_back(hull);
        state.ResumeTiming();
        const bool ok = build_tin_surface(*host, false, [] { return std::optional<TinBuildScope>(TinBuildScope{false, {0}}); });
        if (!ok)
            state.SkipWithError("build failed");
        state.PauseTiming();
        triangles = host->tin_triangles_.size();
        host.reset(); // freeing the model is not part of the build
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

// The outside anchor: CGAL's Delaunay triangulation of the same points.
void BM_DelaunayOfThePoints(benchmark::State& state)
{
    const std::vector<PointPtr> pts = surface_bench::terrain_points(static_cast<int>(state.range(0)));
    std::vector<PlanXY> xy;
    for (const PointPtr& p : pts)
        xy.push_back({p->east, p->north});
    for (auto _ : state)
        benchmark::DoNotOptimize(delaunay_triangulate(xy).triangles.size());
}

// The site with its two halves as boundaries (corner points added), for the builds below.
std::vector<PointPtr> halves_site(int n, std::vector<PointPtr>& corner)
{
    std::vector<PointPtr> pts = surface_bench::terrain_points(n);
    const double side = std::sqrt(static_cast<double>(n) * 9.0);
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {0, 0}, {side / 2, 0}, {side, 0}, {side, side}, {side / 2, side}, {0, side}}) {
        corner.push_back(make_point(QString(), 6000000.0 + y, 500000.0 + x, surface_bench::terrain_height(x, y)));
        pts.push_back(corner.back());
    }
    for (std::size_t i = 0; i < pts.size(); ++i)
        pts[i]->name = QString::number(i + 1);
    return pts;
}

// Whole Build TIN over two boundaries: one constrained triangulation of their union.
void BM_BuildTinTwoBoundaries(benchmark::State& state)
{
    std::vector<PointPtr> corner;
    const std::vector<PointPtr> pts = halves_site(static_cast<int>(state.range(0)), corner);
    std::size_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<PlainSurfaceHost>();
        host->points_.assign(pts);
        host->completed_contours_.push_back({corner[0], corner[1], corner[4], corner[5]});
        host->completed_contours_.push_back({corner[1], corner[2], corner[3], corner[4]});
        state.ResumeTiming();
        if (!build_tin_surface(*host, false, [] { return std::optional<TinBuildScope>(TinBuildScope{false, {0, 1}}); }))
            state.SkipWithError("build failed");
        state.PauseTiming();
        triangles = host->tin_triangles_.size();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

// Partial Build TIN of the west of two boundaries (the halves of the site) after a
// whole build: the merge, the seam and the contours over the changed triangles.
void BM_PartialBuildOneOfTwo(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<PointPtr> pts = surface_bench::terrain_points(n);
    const double side = std::sqrt(static_cast<double>(n) * 9.0);
    std::vector<PointPtr> corner;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{
             {0, 0}, {side / 2, 0}, {side, 0}, {side, side}, {side / 2, side}, {0, side}}) {
        corner.push_back(make_point(QString(), 6000000.0 + y, 500000.0 + x, surface_bench::terrain_height(x, y)));
        pts.push_back(corner.back());
    }
    for (std::size_t i = 0; i < pts.size(); ++i)
        pts[i]->name = QString::number(i + 1);
    std::size_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto host = std::make_unique<PlainSurfaceHost>();
        host->points_.assign(pts);
        host->completed_contours_.push_back({corner[0], corner[1], corner[4], corner[5]});
        host->completed_contours_.push_back({corner[1], corner[2], corner[3], corner[4]});
        build_tin_surface(*host, false, [] { return std::optional<TinBuildScope>(TinBuildScope{false, {0, 1}}); });
        state.ResumeTiming();
        if (!build_tin_surface(*host, false, [] { return std::optional<TinBuildScope>(TinBuildScope{true, {0}}); }))
            state.SkipWithError("partial build failed");
        state.PauseTiming();
        triangles = host->tin_triangles_.size();
        host.reset();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(triangles);
}

} // namespace

BENCHMARK(BM_DelaunayOfThePoints)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PartialBuildOneOfTwo)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BuildTinOneBoundary)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BuildTinTwoBoundaries)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
