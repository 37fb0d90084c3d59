// Local TIN updates as the surveyor waits for them: one relief point inserted into a TIN
// of 10^6 terrain points (location, crossing test, command with its undo data, contour
// patch), and a batch of 10^3 points along a line into a TIN of 10^5 (one patch at the
// end). The first insert after a build pays for the locator grid and the whole-TIN
// crossing verdict; it is made before timing, as after any build.
#include "surface/contour_generation.h"
#include "surface/local_tin_updates.h"
#include "surface/surface_host.h"
#include "surface/tin_surface.h"
#include "surface/tin_triangulation.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

struct Site {
    PlainSurfaceHost host;
    std::mt19937_64 rng{11};
    double side;
    double min_e = INFINITY, min_n = INFINITY;
    explicit Site(int n) : side(std::sqrt(n * 9.0))
    {
        std::vector<PointPtr> pts = surface_bench::terrain_points(n);
        std::vector<TinTriangle> tris = surface_bench::delaunay_tin(pts);
        tris.reserve(tris.size() + 200000);
        std::vector<ElevationContour> c = generate_elevation_contours(tris, 1.0);
        apply_index_rule(c, 5.0);
        for (const PointPtr& p : pts)
            min_e = std::min(min_e, p->east), min_n = std::min(min_n, p->north);
        host.points_ = std::move(pts);
        host.tin_triangles_ = std::move(tris);
        host.elevation_contours_ = std::move(c);
    }
    // A point inside the site, 0.4 m above the terrain.
    PointPtr random_point()
    {
        std::uniform_real_distribution<double> u(0.2 * side, 0.8 * side);
        const double x = u(rng), y = u(rng);
        return make_point(QString(), min_n + y, min_e + x, surface_bench::terrain_height(x, y) + 0.4);
    }
};

void BM_InsertOnePoint(benchmark::State& st)
{
    Site& s = surface_bench::cached_fixture<Site>(static_cast<int>(st.range(0)));
    local_tin_insert_point(s.host, s.random_point()); // locator grid and crossing verdict
    for (auto _ : st) {
        const PointPtr p = s.random_point();
        s.host.points_.push_back(p);
        benchmark::DoNotOptimize(local_tin_insert_point(s.host, p));
    }
    s.host.undo_stack.clear(); // the entries' undo data is not part of the wait
    st.counters["triangles"] = static_cast<double>(s.host.tin_triangles_.size());
}
BENCHMARK(BM_InsertOnePoint)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_BatchInsertAlongALine(benchmark::State& st)
{
    Site& s = surface_bench::cached_fixture<Site>(static_cast<int>(st.range(0)));
    local_tin_insert_point(s.host, s.random_point());
    static int round = 0; // a new row in every repetition too
    for (auto _ : st) {
        // 10^3 points 0.3 m apart, a structural line on fresh ground each round (rows
        // 25 m apart).
        std::vector<PointPtr> line;
        for (int k = 0; k < 1000; ++k) {
            const double x = 0.2 * s.side + k * 0.3, y = 0.05 * s.side + (round % 32) * 25.0 + k * 0.01;
            line.push_back(make_point(QString(), s.min_n + y, s.min_e + x, surface_bench::terrain_height(x, y) + 0.3));
        }
        ++round;
        for (const PointPtr& p : line)
            s.host.points_.push_back(p);
        batch_local_tin_insert_points(s.host, line);
    }
    st.counters["triangles"] = static_cast<double>(s.host.tin_triangles_.size());
    st.counters["entries"] = static_cast<double>(s.host.undo_stack.size());
    s.host.undo_stack.clear();
}
BENCHMARK(BM_BatchInsertAlongALine)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

// The locator and the window index of the whole TIN: made on use (as an edit met them
// before File > Open prepared them), and prepared as after an Open, the interface
// thread's part alone and to the moment the next edit has them.
void BM_TinIndexesOnUse(benchmark::State& st)
{
    Site& s = surface_bench::cached_fixture<Site>(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        tin_locator().invalidate();
        tin_window_index().invalidate();
        tin_locator().ensure(s.host.tin_triangles_);
        tin_window_index().ensure(s.host.tin_triangles_);
    }
}
BENCHMARK(BM_TinIndexesOnUse)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_TinIndexesPrepareInterfacePart(benchmark::State& st)
{
    Site& s = surface_bench::cached_fixture<Site>(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        prepare_local_tin_indexes(s.host.tin_triangles_);
        st.PauseTiming();
        tin_locator();
        tin_window_index();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_TinIndexesPrepareInterfacePart)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_TinIndexesPrepareToReady(benchmark::State& st)
{
    Site& s = surface_bench::cached_fixture<Site>(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        prepare_local_tin_indexes(s.host.tin_triangles_);
        tin_locator();
        tin_window_index();
    }
}
BENCHMARK(BM_TinIndexesPrepareToReady)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
