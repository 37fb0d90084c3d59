// Picking and window selection on the real canvas over 10^5 scene objects: 2x10^4 survey
// points with three label parts each and 2x10^4 drawing lines, whole view. A click asks
// the cached selectable list (built once before the timing); a window builds its
// candidates afresh, as Select by window does.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QRect>

#include <memory>
#include <random>

namespace {

// Times single-click picks and window selections against one shared main window. The Site
// constructor sizes the canvas to 1600 by 1000, loads points and short lines, fits the view and
// draws 256 click positions over the canvas. The pick benchmarks ask for the selectable list
// before their loops and then cycle through those clicks, while the window benchmarks pass fixed
// screen rectangles and read the selection left in the widget. No benchmark moves the view, so
// they work on the same picture.
struct Site {
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    std::vector<QPointF> clicks;

    Site()
    {
        w->resize(1600, 1000);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        const int n = 20000, side = 160;
        std::vector<PointPtr> pts;
        for (int i = 0; i < n; ++i)
            pts.push_back(make_point(QString::number(i + 1), 6100000.0 + (i / side) * 3 + jitter(rng),
                                     410000.0 + (i % side) * 3 + jitter(rng), 100.0 + jitter(rng),
                                     QStringLiteral("опора")));
        mw.project().points.assign(std::move(pts));
        std::vector<DrawElementPtr> lines;
        for (int i = 0; i < 20000; ++i) {
            // Lines start 1 m east and north of a grid node and end at 2.2 m and 1.8 m, inside the
            // 3 m cell; with points straying at most 0.3 m, no line touches a point.
            const double e = 410000.0 + (i % 160) * 3.0 + 1.0, nn = 6100000.0 + (i / 160) * 3.0 + 1.0;
            lines.push_back(std::make_shared<DrawElement>(
                "line", DataMap{{"p1", DataValue::pair(e, nn)}, {"p2", DataValue::pair(e + 1.2, nn + 0.8)}}));
        }
        mw.project().draw_elements.assign(std::move(lines));
        w->fit_to_content();
        // These ranges repeat the canvas size set above, as does the whole-view rectangle below;
        // change them together. The generator is shared with the jitter, so another number of
        // points also changes the clicks.
        std::uniform_real_distribution<double> x(0, 1600), y(0, 1000);
        for (int i = 0; i < 256; ++i)
            clicks.emplace_back(x(rng), y(rng));
    }
};

Site& site()
{
    static Site s;
    return s;
}

void BM_PickOneClick(benchmark::State& st)
{
    Site& s = site();
    // Asked for before the loop so that the first click does not pay for building the list.
    const std::size_t objects = s.w->scene()._build_selectable_scene_objects()->objects.size();
    std::size_t i = 0, hits = 0;
    for (auto _ : st)
        hits += s.w->scene()._find_nearest_scene_object(s.clicks[i++ % s.clicks.size()]) != nullptr;
    st.counters["objects"] = double(objects);
    // Share of clicks that found an object: 192 hits in 256 passes give 0.75. The clicks repeat
    // after 256 passes, so a run that stops mid-round weights the early ones slightly more.
    st.counters["hit_share"] = double(hits) / double(st.iterations());
}
BENCHMARK(BM_PickOneClick)->Unit(benchmark::kMillisecond);

void BM_PickOneClickLinear(benchmark::State& st)
{
    Site& s = site();
    s.w->scene()._build_selectable_scene_objects();
    std::size_t i = 0;
    // Starts from the same first click as BM_PickOneClick, so the two times can be set side by
    // side.
    for (auto _ : st)
        benchmark::DoNotOptimize(s.w->scene()._find_nearest_trim_scene_object(s.clicks[i++ % s.clicks.size()]));
}
BENCHMARK(BM_PickOneClickLinear)->Unit(benchmark::kMillisecond);

void BM_WindowSelectWholeView(benchmark::State& st)
{
    Site& s = site();
    for (auto _ : st)
        _select_scene_objects_inside_screen_rect(*s.w, QRect(0, 0, 1600, 1000));
    st.counters["selected"] = double(s.w->selection().selected_scene_object_keys.size());
}
BENCHMARK(BM_WindowSelectWholeView)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WindowSelectQuarter(benchmark::State& st)
{
    Site& s = site();
    // Half the canvas width and half its height, centred: x from 400 to 1200 and y from 250 to
    // 750, a quarter of the area.
    for (auto _ : st)
        _select_scene_objects_inside_screen_rect(*s.w, QRect(400, 250, 800, 500));
    st.counters["selected"] = double(s.w->selection().selected_scene_object_keys.size());
}
BENCHMARK(BM_WindowSelectQuarter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
