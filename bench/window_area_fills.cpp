// A plan of 10^3 forest areas (about 2.8 x 10^5 fill elements) in the real window at fit
// view, on a 1920 x 992 canvas: from a pan step or a wheel-zoom step to the end of the
// frame it causes, both while the view moves and once it has settled.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "areas/project_area_fills.h"
#include "canvas/drawing_widget.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

namespace {

constexpr double E0 = 7400000.0, N0 = 6172000.0;
constexpr int kSide = 32;                        // 32 x 32 = 1024 areas
constexpr double kPitch = 200.0, kArea = 170.0;  // metres

PointPtr point_at(double e, double n, const QString& name)
{
    auto p = std::make_shared<Point>();
    p->east = e;
    p->north = n;
    p->name = name;
    return p;
}

struct ForestSite {
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    std::size_t elements = 0;

    explicit ForestSite(int)
    {
        mw.set_dialogs(std::make_unique<ScriptedDialogService>());
        mw.resize(2000, 1100);
        mw.show();
        w->resize(1920, 992);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        Project& pj = mw.project();
        const double far = kSide * kPitch;
        pj.points.push_back(point_at(E0, N0, QStringLiteral("1")));
        pj.points.push_back(point_at(E0 + far, N0, QStringLiteral("2")));
        pj.points.push_back(point_at(E0 + far, N0 + far, QStringLiteral("3")));
        pj.points.push_back(point_at(E0, N0 + far, QStringLiteral("4")));
        for (int i = 0; i < kSide * kSide; ++i) {
            const double e = E0 + (i % kSide) * kPitch + 15.0, n = N0 + (i / kSide) * kPitch + 15.0;
            AreaSymbolRecord r;
            // A slightly skewed quadrilateral, so that the forest grid is cut unevenly.
            r.contour = {point_at(e, n, {}), point_at(e + kArea, n + 7.0, {}),
                         point_at(e + kArea - 5.0, n + kArea, {}), point_at(e + 3.0, n + kArea - 4.0, {})};
            pj.forest_areas.push_back(std::move(r));
        }
        for (const AreaFillEntry& a : project_area_fills(pj, QStringLiteral("forest"))->areas)
            elements += a.fill.lines.size() + a.fill.strokes.size() + a.fill.trees.size() + a.fill.circles.size() +
                        a.fill.polygons.size() + a.fill.triangles.size() + a.placements.size() +
                        a.outline_marks.size() + a.hex_mesh_segments.size();
        w->fit_to_content();
        w->_end_interaction();
        QApplication::processEvents();
        w->repaint();
    }
};

ForestSite& site() { return surface_bench::cached_fixture<ForestSite>(0); }

// The view settled and drawn before each timed step.
void settle(ForestSite& s)
{
    s.w->_end_interaction();
    s.w->repaint();
}

// Arg 0: the frame while the view moves; 1: the frame once it has settled.
void BM_ForestPanFrame(benchmark::State& state)
{
    ForestSite& s = site();
    double sign = 1;
    for (auto _ : state) {
        state.PauseTiming();
        settle(s);
        state.ResumeTiming();
        s.w->_pan_by(37 * sign, 23 * sign);
        if (state.range(0))
            s.w->_end_interaction();
        s.w->repaint();
        sign = -sign;
    }
    state.counters["elements"] = double(s.elements);
}

void BM_ForestZoomFrame(benchmark::State& state)
{
    ForestSite& s = site();
    int direction = 1;
    for (auto _ : state) {
        state.PauseTiming();
        settle(s);
        state.ResumeTiming();
        s.w->zoom_at_point(direction, QPointF(960, 496));
        if (state.range(0))
            s.w->_end_interaction();
        s.w->repaint();
        direction = -direction;
    }
    state.counters["elements"] = double(s.elements);
}

} // namespace

BENCHMARK(BM_ForestPanFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_ForestZoomFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6);

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
