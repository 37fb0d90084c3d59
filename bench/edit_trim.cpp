// Trim of a long contour against a circle boundary (its 72-edge chain), at survey
// coordinates: the whole pipeline (refinement, snapping, region trim, end moves) for a
// click inside the circle (the crossed piece goes) and outside it (the nearer half of
// the contour goes). GEOS's own intersection and difference of the same line and disc
// run beside it as the floor: the pipeline does at least that much work.
#include "geometry/geos_raii.h"
#include "geometry/trim_pipeline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace {

using namespace edit_trim;

// A meandering contour of n vertices 0.1 m apart, east from E 500 000, N 6 000 000.
Polyline contour(int n)
{
    Polyline pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = i * 0.1;
        pts.emplace_back(500000.0 + x, 6000000.0 + 6.0 * std::sin(x / 17.0) + 1.5 * std::sin(x / 3.1));
    }
    return pts;
}

struct Case {
    Polyline line;
    BoundarySpec circle;
    Polyline chain;
    QPointF inside_click, outside_click;
};

const Case& fixture(int n)
{
    static std::map<int, Case> cases;
    auto it = cases.find(n);
    if (it == cases.end()) {
        Case c;
        c.line = contour(n);
        const QPointF mid = c.line[c.line.size() / 2];
        c.circle = BoundarySpec::circle(mid.x(), mid.y(), 25.0);
        c.chain = *trim_boundary_chain_world(&c.circle);
        c.inside_click = mid + QPointF(0.3, 0.2);
        c.outside_click = c.line[c.line.size() / 4];
        it = cases.emplace(n, std::move(c)).first;
    }
    return it->second;
}

// One trim per iteration; `pieces` is what the click must leave.
void run_trim(benchmark::State& st, bool inside, std::size_t pieces)
{
    const Case& c = fixture(static_cast<int>(st.range(0)));
    const QPointF click = inside ? c.inside_click : c.outside_click;
    for (auto _ : st) {
        TrimPieces r = _apply_trim_polyline_points(c.line, false, c.chain, click, &c.circle);
        if (!r || r->size() != pieces)
            st.SkipWithError("the trim did not remove the clicked part");
        benchmark::DoNotOptimize(r);
    }
}

// The crossed piece inside the circle goes: two pieces remain.
void BM_TrimContourClickInside(benchmark::State& st) { run_trim(st, true, 2); }
BENCHMARK(BM_TrimContourClickInside)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The nearer half outside the circle goes: one piece remains.
void BM_TrimContourClickOutside(benchmark::State& st) { run_trim(st, false, 1); }
BENCHMARK(BM_TrimContourClickOutside)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The floor: GEOS's intersection and difference of the same line and disc.
void BM_GeosIntersectionAndDifference(benchmark::State& st)
{
    const Case& c = fixture(static_cast<int>(st.range(0)));
    for (auto _ : st) {
        const geos::Geom line = geos::line_string(c.line);
        const geos::Geom disc = geos::buffer(geos::point(c.circle.cx, c.circle.cy).get(), c.circle.r, 128);
        const geos::Geom in = geos::intersection(line.get(), disc.get());
        const geos::Geom out = geos::difference(line.get(), disc.get());
        if (!in || !out)
            st.SkipWithError("GEOS failed");
        benchmark::DoNotOptimize(in.get());
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(BM_GeosIntersectionAndDifference)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A closed outline of 10^4 vertices (a wavy ring of radius 200 m) as the boundary of the
// same contours, clicked inside.
void BM_TrimContourByLongOutline(benchmark::State& st)
{
    const Case& c = fixture(static_cast<int>(st.range(0)));
    Polyline ring;
    for (int i = 0; i < 10000; ++i) {
        const double a = 2 * M_PI * i / 10000.0;
        const double r = 200.0 + 3.0 * std::sin(37 * a);
        ring.emplace_back(c.circle.cx + r * std::cos(a), c.circle.cy + r * std::sin(a));
    }
    const BoundarySpec outline = BoundarySpec::polyline(ring, true);
    const Polyline chain = *trim_boundary_chain_world(&outline);
    for (auto _ : st) {
        TrimPieces r = _apply_trim_polyline_points(c.line, false, chain, c.inside_click, &outline);
        if (!r || r->size() != 2)
            st.SkipWithError("the crossed piece was not removed");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_TrimContourByLongOutline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
