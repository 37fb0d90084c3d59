// The local contour patch after one point inserted into the TIN (one triangle split into
// three, the point raised 0.7 m above the surface), on TINs of 10^5 and 10^6 terrain
// points with contours every metre; the whole regeneration of the same contours is the
// cost the patch saves.
#include "surface/contour_generation.h"
#include "surface/contour_patch.h"
#include "surface/surface_host.h"
#include "surface/tin_surface.h"
#include "surface/tin_triangulation.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>

namespace {

struct Site {
    PlainSurfaceHost host;
    std::mt19937_64 rng{7};
};

Site& site(int n)
{
    static std::map<int, std::unique_ptr<Site>> cache;
    auto& slot = cache[n];
    if (slot)
        return *slot;
    slot = std::make_unique<Site>();
    Site& s = *slot;
    std::vector<PointPtr> pts = surface_bench::terrain_points(n);
    std::vector<TinTriangle> tris = surface_bench::delaunay_tin(pts);
    tris.reserve(tris.size() + 20000); // the inserts below never move the list
    std::vector<ElevationContour> c = generate_elevation_contours(tris, 1.0);
    snap_elevation_contour_polylines(_elevation_snap_tol(pts), c);
    apply_index_rule(c, 5.0);
    s.host.points_ = std::move(pts);
    s.host.tin_triangles_ = std::move(tris);
    s.host.elevation_contours_ = std::move(c);
    return s;
}

// Splits a random triangle at its centroid; returns the patch input.
std::pair<std::vector<TriData>, std::vector<TriData>> insert_one(Site& s)
{
    auto& tin = s.host.tin_triangles_;
    std::uniform_int_distribution<std::size_t> pick(0, tin.size() - 1);
    const std::size_t i = pick(s.rng);
    const TinTriangle old = tin[i];
    const double e = (old[0]->east + old[1]->east + old[2]->east) / 3.0;
    const double n = (old[0]->north + old[1]->north + old[2]->north) / 3.0;
    const double z = barycentric_interpolation(n, e, *old[0], *old[1], *old[2]) + 0.7;
    const PointPtr p = make_point(QString(), n, e, z);
    s.host.points_.push_back(p);
    const ListHandle before{tin.generation(), tin.size()};
    const std::vector<TinTriangle> added{{{old[0], old[1], p}}, {{old[1], old[2], p}}, {{old[2], old[0], p}}};
    tin[i] = added[0];
    tin.push_back(added[1]);
    tin.push_back(added[2]);
    note_local_tin_edit(s.host, before, {old}, added);
    return {tri_data_of(std::vector<TinTriangle>{old}), tri_data_of(added)};
}

void BM_PatchAfterOneInsert(benchmark::State& st)
{
    Site& s = site(static_cast<int>(st.range(0)));
    {
        const auto warm = insert_one(s); // builds the TIN's centroid grid once
        _patch_contours_locally(s.host, warm.first, warm.second);
    }
    for (auto _ : st) {
        const auto edit = insert_one(s);
        const auto t0 = std::chrono::steady_clock::now();
        _patch_contours_locally(s.host, edit.first, edit.second);
        const auto t1 = std::chrono::steady_clock::now();
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    st.counters["triangles"] = static_cast<double>(s.host.tin_triangles_.size());
    st.counters["levels"] = static_cast<double>(s.host.elevation_contours_.size());
}
BENCHMARK(BM_PatchAfterOneInsert)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_RegenerateAllContours(benchmark::State& st)
{
    Site& s = site(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        std::vector<ElevationContour> c = generate_elevation_contours(s.host.tin_triangles_.vec(), 1.0);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_RegenerateAllContours)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
