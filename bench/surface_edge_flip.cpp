// The edit-edge tool on survey-like TINs: the edge pick near a click (grid candidates and
// the worker's search) on 2 x 10^6 triangles, and one whole flip (crossing validation,
// regional contour redraw, joining) with its undo on a 10^5-point TIN.
#include "canvas/edge_pick_worker.h"
#include "canvas/paint_layers.h"
#include "surface/contour_generation.h"
#include "surface/edge_flip_tool_gui.h"
#include "surface/surface_host.h"
#include "surface/tin_edit_commands.h"
#include "surface/tin_triangulation.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

struct Site {
    PlainSurfaceHost host;
    EdgeGridIndex index;
    QRectF box;
    explicit Site(int n)
    {
        std::vector<PointPtr> pts = surface_bench::terrain_points(n);
        std::vector<TinTriangle> tris = surface_bench::delaunay_tin(pts);
        std::vector<ElevationContour> c = generate_elevation_contours(tris, 1.0);
        apply_index_rule(c, 5.0);
        // Built while `tris` is still here. The candidates' tri1 and tri2 are later used as
        // positions in the host's list, so the order must not change in between.
        index.build(tris);
        box = index.bounds().value_or(QRectF());
        // The interval as text, matching the 1.0 that the contours above were generated with.
        host.contour_height_ = QStringLiteral("1");
        host.points_ = std::move(pts);
        host.tin_triangles_ = std::move(tris);
        host.elevation_contours_ = std::move(c);
    }
};

Site& site(int n) { return surface_bench::cached_fixture<Site>(n); }

// 1 m = 4 px, north up.
QTransform view(const QRectF& box) { return QTransform(4, 0, 0, -4, -4 * box.left(), 4 * box.bottom()); }

// Stays out of the outer tenth on every side: in a box 1000 m wide the offsets run from 100 to 900
// m.
QPointF random_ground(std::mt19937_64& rng, const QRectF& box)
{
    std::uniform_real_distribution<double> u(0.1, 0.9);
    return {box.left() + u(rng) * box.width(), box.top() + u(rng) * box.height()};
}

void BM_EdgePickNearClick(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    const QTransform t = view(s.box);
    const std::vector<EdgePickTriangle> none;
    std::mt19937_64 rng(3);
    for (auto _ : state) {
        const QPointF g = random_ground(rng, s.box);
        // 16 pixels at the view's 4 pixels per metre make a radius of 4 m on the ground; a change
        // of scale in view() must be repeated here.
        const std::vector<EdgeCandidate> c = s.index.candidates(g.x(), g.y(), 16.0 / 4.0);
        benchmark::DoNotOptimize(pick_interior_edge(t.map(g), t, none, 16.0, c.empty() ? nullptr : &c));
    }
    state.counters["triangles"] = static_cast<double>(s.host.tin_triangles_.size());
}

void BM_EdgeFlipWithUndo(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    std::mt19937_64 rng(5);
    // Finding an edge that can be flipped is kept off the clock. Random spots are tried until one
    // yields a command, so the TIN must have such an edge within reach.
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<EdgeFlipCommand> cmd;
        while (!cmd) {
            const QPointF g = random_ground(rng, s.box);
            for (const EdgeCandidate& e : s.index.candidates(g.x(), g.y(), 2.0)) {
                const auto& tin = s.host.tin_triangles_;
                const TinTriangle& t1 = tin[static_cast<std::size_t>(e.tri1)];
                const TinTriangle& t2 = tin[static_cast<std::size_t>(e.tri2)];
                // Finds the corner by exact comparison, with no tolerance; a position that matches
                // none gives null, and the candidate is skipped.
                auto at = [](const TinTriangle& t, const QPointF& p) {
                    for (int k = 0; k < 3; ++k)
                        if (t[k]->east == p.x() && t[k]->north == p.y())
                            return t[k];
                    return PointPtr();
                };
                const PointPtr p1 = at(t1, e.a), p2 = at(t1, e.b), o1 = at(t1, e.opp1), o2 = at(t2, e.opp2);
                // The new diagonal o1-o2 lies inside the four-sided figure only if that is convex;
                // otherwise the new triangles would overlap.
                if (p1 && p2 && o1 && o2 && edge_flip_is_convex(*p1, *p2, *o1, *o2)) {
                    // With p1 (0,0), p2 (4,0), o1 (2,3) and o2 (2,-3), the shared edge p1-p2 gives
                    // way to o1-o2: one triangle keeps p1, the other p2, and both turn the same
                    // way.
                    cmd = std::make_unique<EdgeFlipCommand>(&s.host, e.tri1, e.tri2, TinTriangle{{o1, p1, o2}},
                                                            TinTriangle{{o1, o2, p2}}, EdgeEnds{p1, p2}, EdgeEnds{o1, o2});
                    break;
                }
            }
        }
        state.ResumeTiming();
        // The undo is timed too, and it puts the TIN back for the next pass, which picks from the
        // same index without rebuilding it.
        cmd->execute();
        cmd->undo();
    }
}

} // namespace

// A Delaunay triangulation has nearly two triangles per point, so 10^6 points give about 2 x 10^6
// triangles.
BENCHMARK(BM_EdgePickNearClick)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_EdgeFlipWithUndo)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_MAIN();
