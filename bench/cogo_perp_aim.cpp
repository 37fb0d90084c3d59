// One mouse move of Perpendicular to line in its aim stage over 10^5 drawn polylines of
// ten edges each (10^6 edges), the whole site in a 1600 x 1000 view: the nearest edge
// and the foot through the edge grid built with the cached selectable list, the same
// through the plain scan of every edge, and the grid build that the first move after a
// pan or zoom pays.
#include "app/main_window.h"
#include "cogo/cogo_tools.h"
#include "canvas/drawing_widget.h"
#include "canvas/mode_canvas.h"
#include "cogo/cogo_edge_search.h"
#include "cogo/cogo_line_tools_gui.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

struct Site {
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    std::vector<QPointF> cursors;

    Site()
    {
        w->resize(1600, 1000);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        std::mt19937 rng(36);
        std::uniform_real_distribution<double> step(-1.5, 1.5);
        const double e0 = 410000.0, n0 = 6100000.0;
        std::vector<PointPtr> pts;
        for (int i = 0; i < 100; ++i)
            pts.push_back(make_point(QString::number(i + 1), n0 + (i / 10) * 200.0, e0 + (i % 10) * 320.0, 100.0));
        mw.project().points.assign(std::move(pts));
        std::vector<DrawElementPtr> elements;
        elements.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            double e = e0 + (i % 400) * 8.0, n = n0 + (i / 400) * 7.2;
            DataList chain;
            for (int k = 0; k <= 10; ++k) {
                chain.push_back(DataValue::pair(e, n));
                e += 0.6 + std::abs(step(rng));
                n += step(rng);
            }
            elements.push_back(std::make_shared<DrawElement>("polyline", DataMap{{"points", DataValue(chain)}}));
        }
        mw.project().draw_elements.assign(std::move(elements));
        w->fit_to_content();
        std::uniform_real_distribution<double> x(0, 1600), y(0, 1000);
        for (int k = 0; k < 4096; ++k)
            cursors.emplace_back(x(rng), y(rng));
    }
};

Site& site()
{
    static Site s;
    return s;
}

void BM_PerpAimMoveGrid(benchmark::State& st)
{
    Site& s = site();
    const PointPtr base = s.mw.project().points[55];
    s.w->tools().get<CogoPerpToLineTool>()._cogo_edge_grid.reset();
    ModeCanvas& canvas = mode_canvas(*s.w);
    cogo::perpendicular_foot_from_point(canvas, base->east, base->north, s.cursors[0]); // builds the grid
    std::size_t k = 0, feet = 0;
    for (auto _ : st) {
        const auto foot = cogo::perpendicular_foot_from_point(canvas, base->east, base->north, s.cursors[k++ % 4096]);
        feet += foot != nullptr;
        benchmark::DoNotOptimize(foot);
    }
    st.counters["objects"] = double(s.w->scene()._build_selectable_scene_objects()->objects.size());
    st.counters["with_foot"] = double(feet) / double(std::max<std::size_t>(k, 1));
}

void BM_PerpAimMovePlainScan(benchmark::State& st)
{
    Site& s = site();
    std::size_t k = 0;
    for (auto _ : st) {
        const auto list = s.w->scene()._build_selectable_scene_objects();
        benchmark::DoNotOptimize(cogo::nearest_linear_edge_scan(list->objects, s.cursors[k++ % 4096]));
    }
}

void BM_PerpAimGridBuild(benchmark::State& st)
{
    Site& s = site();
    const auto list = s.w->scene()._build_selectable_scene_objects();
    std::size_t entries = 0;
    for (auto _ : st) {
        const cogo::LinearEdgeGrid grid(list->objects, QRectF(0, 0, 1600, 1000));
        entries = grid.entries();
    }
    st.counters["cell_entries"] = double(entries);
}

} // namespace

BENCHMARK(BM_PerpAimMoveGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerpAimMovePlainScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PerpAimGridBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
