// Editing > Delete in a large plan, through the real window offscreen: one drawing line,
// one contour polyline (whose later keys are renumbered) and one survey point of 10^5,
// each deleted and undone per iteration, with 10^4 style overrides on contour keys that
// every deletion filters and renumbers.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "selection/delete_scene_objects_gui.h"
#include "selection/scene_object_key.h"
#include "bench_fixtures.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Plan {
    MainWindow mw;
    DrawElementPtr line;

    explicit Plan(int n_points)
    {
        mw.project().points.assign(bench_fixtures::grid_points(n_points));
        std::vector<DrawElementPtr> elements;
        for (int i = 0; i < 2000; ++i)
            elements.push_back(std::make_shared<DrawElement>(
                QStringLiteral("line"), DataMap{{"p1", DataValue::pair(500000.0 + i, 6000000.0)},
                                                {"p2", DataValue::pair(500000.0 + i, 6000100.0)}}));
        line = elements[1000];
        mw.project().draw_elements.assign(std::move(elements));
        ElevationContour level;
        for (int i = 0; i < 10000; ++i)
            level.polylines.push_back({QPointF(500000.0 + i * 0.5, 6000000.0), QPointF(500000.0 + i * 0.5, 6000050.0)});
        mw.project().elevation_contours.assign({level});
        for (qint64 i = 0; i < 10000; ++i)
            mw.drawing_widget->project().scene_object_style_overrides.set(scene_key("contour", {qint64(0), i}),
                                                                {{"color", DataValue("#ff0000")}});
    }
};

// The window lives inside the benchmark, so it is gone before the application.
void delete_and_undo(benchmark::State& st, SceneObjectKey (*key_of)(const Plan&))
{
    Plan p(100000);
    const SceneObjectKey key = key_of(p);
    for (auto _ : st) {
        if (!p.mw.execute_command(std::make_unique<DeleteSceneObjectsCommand>(p.mw.drawing_widget->workbench(), std::vector<SceneObjectKey>{key})))
            st.SkipWithError("nothing was deleted");
        p.mw.undo_last_action();
    }
}

void BM_DeleteDrawingLineAndUndo(benchmark::State& st)
{
    delete_and_undo(st, [](const Plan& p) { return scene_key("draw", {qint64(p.line->uid)}); });
}
BENCHMARK(BM_DeleteDrawingLineAndUndo)->Unit(benchmark::kMillisecond);

void BM_DeleteContourPolylineAndUndo(benchmark::State& st)
{
    delete_and_undo(st, [](const Plan&) { return scene_key("contour", {qint64(0), qint64(10)}); });
}
BENCHMARK(BM_DeleteContourPolylineAndUndo)->Unit(benchmark::kMillisecond);

void BM_DeleteSurveyPointAndUndo(benchmark::State& st)
{
    delete_and_undo(st, [](const Plan&) { return scene_key("point", {QStringLiteral("50000")}); });
}
BENCHMARK(BM_DeleteSurveyPointAndUndo)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
