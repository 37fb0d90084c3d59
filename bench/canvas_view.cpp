// The canvas mapping over a large survey: a conversion per mouse move must not scan
// the point list (the extent comes from the bounds cache), while a replaced list costs
// one scan.
#include "app/settings_document.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "window_bench_main.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <random>

namespace {

std::vector<PointPtr> survey(int n)
{
    // A fixed seed keeps the extent the same from run to run.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> north(6.0e6, 6.0e6 + 5000.0);
    std::uniform_real_distribution<double> east(4.0e5, 4.0e5 + 8000.0);
    std::vector<PointPtr> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        pts.push_back(make_point(QString::number(i), north(rng), east(rng), 100.0));
    return pts;
}

void BM_ScreenToWorldCached(benchmark::State& state)
{
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    w->resize(1600, 1000);
    // The list has to be in place before fit_to_content, which sets the view from it; both stay
    // outside the timing.
    mw.project().points = survey(static_cast<int>(state.range(0)));
    w->fit_to_content();
    int x = 0;
    for (auto _ : state) {
        // The cursor sweeps the 1600 px width at mid-height and starts over: x = 1600 maps to
        // column 0 again.
        benchmark::DoNotOptimize(w->screen_to_world_coordinates(QPointF(x % 1600, 500)));
        ++x;
    }
}
BENCHMARK(BM_ScreenToWorldCached)->Arg(1000)->Arg(1000000);

void BM_BoundsAfterListReplaced(benchmark::State& state)
{
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    const std::vector<PointPtr> pts = survey(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // The copy of the shared pointers is made with the clock stopped. Assigning in every
        // iteration matters: without it only the first bounds request would follow a replaced
        // list, and the rest would measure the cache.
        mw.project().points = pts;
        state.ResumeTiming();
        benchmark::DoNotOptimize(w->_get_points_bounds());
    }
}
BENCHMARK(BM_BoundsAfterListReplaced)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
