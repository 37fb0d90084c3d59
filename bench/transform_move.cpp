// Editing > Move as the surveyor waits for it, through the real window offscreen:
// 10^4 drawing lines moved in a plan of 10^5 (and 10^6) survey points, its undo and its
// redo; the snap of one mouse move over 10^5 survey points and 10^5 line grips; one vertex
// of a 10^5-point TIN moved with the contour upkeep (1 m contours) and taken back; Rotate
// and Scale of the lines with 10^4 survey points and their labels.
#include "app/main_window.h"
#include "surface/main_window_surface_host.h"
#include "canvas/drawing_widget.h"
#include "transform/transform_tools.h"
#include "selection/scene_object_key.h"
#include "surface/contour_generation.h"
#include "surface_terrain.h"
#include "transform/move_scene_objects_gui.h"
#include "transform/rotate_scale_commands_gui.h"
#include "bench_fixtures.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// n survey points 2 m apart and `lines` drawing lines over them.
struct Plan {
    MainWindow mw;
    std::vector<SceneObjectKey> line_keys;

    Plan(int n_points, int lines)
    {
        mw.resize(1400, 900);
        mw.drawing_widget->resize(1200, 800);
        const int side = static_cast<int>(std::sqrt(double(n_points)));
        std::vector<PointPtr> pts = bench_fixtures::grid_points(n_points);
        mw.project().points.assign(std::move(pts));
        std::vector<DrawElementPtr> elements;
        for (int i = 0; i < lines; ++i) {
            const double e = 500000.0 + (i % side) * 2.0 + 0.3, n = 6000000.0 + (i / side) * 4.0 + 0.7;
            elements.push_back(std::make_shared<DrawElement>(
                QStringLiteral("line"),
                DataMap{{"p1", DataValue::pair(e, n)}, {"p2", DataValue::pair(e + 1.1, n + 0.9)}}));
            line_keys.push_back(scene_key("draw", {qint64(elements.back()->uid)}));
        }
        mw.project().draw_elements.assign(std::move(elements));
    }
};

Plan& plan(int n_points, int lines) { return bench_fixtures::kept_site<Plan>(n_points, lines); }

std::unique_ptr<MoveSceneObjectsCommand> move_command(Plan& p)
{
    return std::make_unique<MoveSceneObjectsCommand>(&surface_host(p.mw), p.line_keys, QPointF(0.25, -0.5));
}

void BM_MoveDrawingElementsExecute(benchmark::State& st)
{
    Plan& p = plan(static_cast<int>(st.range(0)), 10000);
    bench_fixtures::time_execute(st, p.mw, [&] { return move_command(p); }, "nothing moved");
}
BENCHMARK(BM_MoveDrawingElementsExecute)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MoveDrawingElementsUndo(benchmark::State& st)
{
    Plan& p = plan(static_cast<int>(st.range(0)), 10000);
    p.mw.execute_command(move_command(p));
    for (auto _ : st) {
        p.mw.undo_last_action();
        st.PauseTiming();
        p.mw.redo_last_action();
        st.ResumeTiming();
    }
    p.mw.undo_last_action();
    p.mw.project().redo_stack.clear();
}
BENCHMARK(BM_MoveDrawingElementsUndo)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MoveDrawingElementsRedo(benchmark::State& st)
{
    Plan& p = plan(static_cast<int>(st.range(0)), 10000);
    p.mw.execute_command(move_command(p));
    for (auto _ : st) {
        st.PauseTiming();
        p.mw.undo_last_action();
        st.ResumeTiming();
        p.mw.redo_last_action();
    }
    p.mw.undo_last_action();
    p.mw.project().redo_stack.clear();
}
BENCHMARK(BM_MoveDrawingElementsRedo)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Rotate and Scale of the same 10^4 lines with 10^4 survey points and their labels (the
// labels turn and scale with their points: one anchor each before the dispatch).
std::vector<SceneObjectKey> lines_points_labels(Plan& p)
{
    std::vector<SceneObjectKey> keys = p.line_keys;
    for (int i = 0; i < 10000; ++i) {
        const QString name = QString::number(i * 7);
        keys.push_back(scene_key("point", {name}));
        keys.push_back(scene_key("point_label", {name, QStringLiteral("name")}));
    }
    return keys;
}

template <typename Make>
void transform_execute(benchmark::State& st, Make make)
{
    Plan& p = plan(static_cast<int>(st.range(0)), 10000);
    const std::vector<SceneObjectKey> keys = lines_points_labels(p);
    bench_fixtures::time_execute(st, p.mw, [&] { return make(p, keys); }, "nothing changed");
}

void BM_RotateLinesPointsLabelsExecute(benchmark::State& st)
{
    transform_execute(st, [](Plan& p, const std::vector<SceneObjectKey>& keys) {
        return std::make_unique<RotateSceneObjectsCommand>(&surface_host(p.mw), keys, QPointF(500100.0, 6000100.0), 30.0);
    });
}
BENCHMARK(BM_RotateLinesPointsLabelsExecute)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScaleLinesPointsLabelsExecute(benchmark::State& st)
{
    transform_execute(st, [](Plan& p, const std::vector<SceneObjectKey>& keys) {
        return std::make_unique<ScaleSceneObjectsCommand>(&surface_host(p.mw), keys, QPointF(500100.0, 6000100.0), 1.5);
    });
}
BENCHMARK(BM_ScaleLinesPointsLabelsExecute)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

// One snap per mouse move: the grip grid is made with the first query on a list.
void BM_SnapPerMouseMove(benchmark::State& st)
{
    Plan& p = plan(100000, 50000); // 10^5 point grips and 10^5 line-end grips
    DrawingWidget& w = *p.mw.drawing_widget;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> x(0, w.width()), y(0, w.height());
    w.tools().get<TransformTool>().find_snap_candidate(QPointF(10, 10));
    int hits = 0;
    for (auto _ : st) {
        const auto c = w.tools().get<TransformTool>().find_snap_candidate(QPointF(x(rng), y(rng)));
        hits += c.has_value();
    }
    st.counters["hit_share"] = double(hits) / double(st.iterations());
}
BENCHMARK(BM_SnapPerMouseMove)->Unit(benchmark::kMicrosecond);

// A grid TIN of 10^5 points with one boundary around it and 1 m contours.
struct TinSite {
    MainWindow mw;
    std::vector<PointPtr> pts;
    int side = 0;
    TinSite()
    {
        std::vector<TinTriangle> tris;
        surface_bench::grid_site(100000, pts, tris);
        side = static_cast<int>(std::sqrt(double(pts.size())));
        mw.project().points.assign(pts);
        mw.drawing_widget->project().completed_contours =
            std::vector<std::vector<PointPtr>>{surface_bench::grid_outline(pts, side)};
        mw.project().elevation_contours = generate_elevation_contours(tris, 1.0);
        mw.project().tin_triangles = std::move(tris);
    }
};

void BM_MoveOneTinVertexWithUpkeep(benchmark::State& st)
{
    static TinSite s;
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<int> cell(10, s.side - 10);
    for (auto _ : st) {
        const PointPtr& p = s.pts[std::size_t(cell(rng) * s.side + cell(rng))];
        // A third of the way to a neighbour: no triangle turns over.
        if (!s.mw.execute_command(std::make_unique<MoveSceneObjectsCommand>(
                &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("point", {p->name})}, QPointF(0.6, 0.4))))
            st.SkipWithError("nothing moved");
        st.PauseTiming();
        s.mw.undo_last_action();
        s.mw.project().redo_stack.clear();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_MoveOneTinVertexWithUpkeep)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
