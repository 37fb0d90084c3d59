// The list of selectable scene objects of the real canvas: 5x10^4 survey points with
// three label parts each, 5x10^3 drawing elements and 10^4 fill elements (talus circles),
// whole view. A request after a pan rebuilds the list once; the next request answers
// from the cache.
#include "app/main_window.h"
#include "app/settings_document.h"
#include "canvas/drawing_widget.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <random>

namespace {

// Times requests for the selectable objects of a filled main window, with and without a view
// change in between. The Site constructor sizes the canvas, loads points, drawing elements and
// talus areas into the project, then fits the view to them. The benchmarks share that one window:
// two of them shift offset_x before each request so that the list is made again, and the shift
// stays in the window for whatever runs next. The cached one leaves the view alone.
struct Site {
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;

    Site()
    {
        w->resize(1600, 1000);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        const int n = 50000, side = 224;
        std::vector<PointPtr> pts;
        pts.reserve(n);
        // make_point takes north before east, while DataValue::pair and the circles below take
        // east first. With 224 points to a row, i = 225 lands in row 1, column 1, 2 m north and 2
        // m east of the first point, give or take the 0.3 m jitter.
        for (int i = 0; i < n; ++i)
            pts.push_back(make_point(QString::number(i + 1), 6100000.0 + (i / side) * 2 + jitter(rng),
                                     410000.0 + (i % side) * 2 + jitter(rng), 100.0 + jitter(rng),
                                     QStringLiteral("опора")));
        mw.project().points.assign(std::move(pts));
        std::vector<DrawElementPtr> elements;
        for (int i = 0; i < 5000; ++i) {
            const double e = 410000.0 + (i % 70) * 6.0, nn = 6100000.0 + (i / 70) * 6.0;
            // A row has 70 elements, an even number, so texts fall in the even columns and lines
            // in the odd ones in each row.
            if (i % 2)
                elements.push_back(std::make_shared<DrawElement>(
                    "line", DataMap{{"p1", DataValue::pair(e, nn)}, {"p2", DataValue::pair(e + 3, nn + 2)}}));
            else
                elements.push_back(std::make_shared<DrawElement>(
                    "text", DataMap{{"position", DataValue::pair(e, nn)}, {"text", DataValue("КНС")}}));
        }
        mw.project().draw_elements.assign(std::move(elements));
        std::vector<AreaSymbolRecord> talus;
        for (int a = 0; a < 100; ++a) {
            AreaSymbolRecord r;
            const double e = 410000.0 + (a % 10) * 40.0, nn = 6100000.0 + (a / 10) * 40.0;
            r.contour = {make_point("", nn, e, 0), make_point("", nn, e + 30, 0), make_point("", nn + 30, e + 30, 0),
                         make_point("", nn + 30, e, 0)};
            // Ten by ten circles, 3 m apart, start 1 m inside the 30 m contour and end at 28 m, so
            // their centres stay within it; 100 areas give the 10^4 circles.
            for (int c = 0; c < 100; ++c)
                r.circles.push_back({e + 1 + (c % 10) * 3.0, nn + 1 + (c / 10) * 3.0, 0.4});
            talus.push_back(std::move(r));
        }
        mw.project().talus_areas.assign(std::move(talus));
        // Comes last because the fit needs both the canvas size and the loaded content.
        w->fit_to_content();
    }
};

Site& site()
{
    // A local static, made on the first call from a benchmark: a QWidget must not be constructed
    // before the QApplication, which rules out a global.
    static Site s;
    return s;
}

void BM_SelectableListAfterPan(benchmark::State& st)
{
    Site& s = site();
    std::size_t objects = 0;
    for (auto _ : st) {
        // Moving the view by one pixel makes the next request rebuild; without it, later passes
        // would time the cache.
        s.w->offset_x += 1.0;
        objects = s.w->scene()._build_selectable_scene_objects()->objects.size();
    }
    st.counters["objects"] = double(objects);
}
BENCHMARK(BM_SelectableListAfterPan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// What a pick after a pan waits for: the list and its key map.
void BM_SelectableMapAfterPan(benchmark::State& st)
{
    Site& s = site();
    for (auto _ : st) {
        s.w->offset_x += 1.0;
        benchmark::DoNotOptimize(s.w->scene()._get_selectable_scene_object_map()->size());
    }
}
BENCHMARK(BM_SelectableMapAfterPan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SelectableListCached(benchmark::State& st)
{
    Site& s = site();
    s.w->scene()._build_selectable_scene_objects();
    // What is timed is the request for the key map, not the list; the list is asked for once
    // before the loop, and the view does not move between passes.
    for (auto _ : st)
        benchmark::DoNotOptimize(s.w->scene()._get_selectable_scene_object_map().get());
}
BENCHMARK(BM_SelectableListCached)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
