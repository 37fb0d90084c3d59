// Terrain profile over the TINs of 10^5 and 10^6 terrain points: the index the profile
// builds for every preview or export, and the walk of a 10 km zig-zag line from PK0 at
// its first vertex (inside the surface, so no entry search), reported apart and together.
#include "profile/profile_computation.h"
#include "surface/build_tin_command.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <stdexcept>

namespace {

struct Fixture {
    std::vector<TinTriangle> tin;
    std::vector<EastNorth> line;
    explicit Fixture(int n)
    {
        tin = delaunay_tin_from_points(surface_bench::terrain_points(n));
        // Legs from near the south edge to near the north edge and back, advancing east,
        // until the line is 10 km long.
        const double side = std::sqrt(n * 9.0), lo = 0.05 * side, hi = 0.95 * side;
        const int legs = static_cast<int>(std::ceil(10000.0 / (hi - lo)));
        for (int k = 0; k <= legs; ++k)
            line.emplace_back(500000.0 + lo + (hi - lo) * k / legs, 6000000.0 + (k % 2 ? hi : lo));
    }
};

Fixture& fixture(int n) { return surface_bench::cached_fixture<Fixture>(n); }

std::size_t walk(const TINIndex& idx, const std::vector<EastNorth>& line)
{
    const auto proj = project_point_to_polyline(line.front(), line);
    const bool fwd = compute_go_forward_by_remaining_length(line, proj->segment, proj->t, proj->point);
    const std::vector<bool> flags(line.size(), true);
    const OrientedLine o = orient_polyline_from_projection(line, flags, proj->segment, proj->t, proj->point, fwd);
    const ProfileWalk w = compute_profile_points(idx, o.points, compute_turn_vertex_flags(o.points, o.flags));
    if (!w.reached_end)
        throw std::runtime_error("the benchmark line left the surface");
    return w.points.size() + select_ordinate_indices(w.points, 20.0).size();
}

void BM_ProfileIndex(benchmark::State& st)
{
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    for (auto _ : st)
        benchmark::DoNotOptimize(build_tin_index(f.tin));
    st.counters["triangles"] = static_cast<double>(f.tin.size());
}

void BM_ProfileWalk(benchmark::State& st)
{
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    const TINIndex idx = *build_tin_index(f.tin);
    std::size_t samples = 0;
    for (auto _ : st)
        benchmark::DoNotOptimize(samples = walk(idx, f.line));
    st.counters["samples"] = static_cast<double>(samples);
}

void BM_ProfileIndexAndWalk(benchmark::State& st)
{
    Fixture& f = fixture(static_cast<int>(st.range(0)));
    for (auto _ : st)
        benchmark::DoNotOptimize(walk(*build_tin_index(f.tin), f.line));
}

} // namespace

BENCHMARK(BM_ProfileIndex)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ProfileWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ProfileIndexAndWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
