// Trim to line and Extend to line as the user waits for them in a large plan, through the
// real window offscreen: one press's command (lookup, pieces, the undo copies, the keyed
// state that follows, the refresh) and its undo, per iteration. The plan holds 10^5
// survey points, 2000 drawing lines, a contour level of 10^4 polylines with an override on
// each, and an area outline and a structural line of 10^4 vertices each.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "edit/edit_trim_gui.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace ek = element_keys;

namespace {

constexpr double E0 = 500000.0, N0 = 6000000.0;

std::vector<PointPtr> wavy_path(int n, double north, bool named)
{
    std::vector<PointPtr> out;
    for (int i = 0; i < n; ++i)
        out.push_back(make_point(named ? QStringLiteral("W%1").arg(i) : QString(), N0 + north + std::sin(i * 0.05),
                                 E0 + i * 0.1, 100.0 + i * 0.01));
    return out;
}

struct Plan {
    MainWindow mw;
    DrawElementPtr line;

    Plan()
    {
        std::vector<PointPtr> pts;
        for (int i = 0; i < 100000; ++i)
            pts.push_back(make_point(QString::number(i), N0 + (i / 316) * 2.0, E0 + (i % 316) * 2.0, 100.0));
        mw.project().points.assign(std::move(pts));
        std::vector<DrawElementPtr> elements;
        for (int i = 0; i < 2000; ++i)
            elements.push_back(std::make_shared<DrawElement>(
                ek::type_line, DataMap{{ek::p1, DataValue::pair(E0 + i * 0.3, N0)},
                                       {ek::p2, DataValue::pair(E0 + i * 0.3, N0 + 100.0)}}));
        line = elements[1000];
        mw.project().draw_elements.assign(std::move(elements));
        ElevationContour level;
        for (int i = 0; i < 10000; ++i)
            level.polylines.push_back({QPointF(E0 + i * 0.05, N0), QPointF(E0 + i * 0.05, N0 + 50.0)});
        mw.project().elevation_contours.assign({level});
        for (qint64 i = 0; i < 10000; ++i)
            mw.drawing_widget->project().scene_object_style_overrides.set(scene_key("contour", {qint64(0), i}),
                                                                {{"color", DataValue("#ff0000")}});
        std::vector<PointPtr> ring = wavy_path(10000, 20.0, false);
        ring.push_back(make_point(QString(), N0 + 60.0, E0 + 1000.0, 0));
        ring.push_back(make_point(QString(), N0 + 60.0, E0, 0));
        mw.project().forest_areas.push_back(AreaSymbolRecord{ring, {}, {}, {}});
        mw.project().structural_lines.push_back(StructuralLine{wavy_path(10000, 80.0, true), {}});
    }
};

Plan& plan()
{
    static Plan p;
    return p;
}

// A straight boundary across the plan from south to north at east e.
BoundarySpec across_at(double e) { return BoundarySpec::segment({E0 + e, N0 - 10.0}, {E0 + e, N0 + 200.0}); }

void run_and_undo(benchmark::State& st, bool (*op)(Workbench&, CanvasToolView*, const BoundarySpec&,
                                                     const SceneObjectKey&, QPointF),
                  const BoundarySpec& boundary, const SceneObjectKey& key, QPointF click)
{
    Plan& p = plan();
    for (auto _ : st) {
        if (!op(*p.mw.drawing_widget->workbench(), &p.mw.drawing_widget->tools().view(), boundary, key, click))
            st.SkipWithError("the edit was refused");
        p.mw.undo_last_action();
    }
}

void BM_TrimDrawingLine(benchmark::State& st)
{
    const BoundarySpec b = BoundarySpec::segment({E0 + 200.0, N0 + 50.0}, {E0 + 400.0, N0 + 50.0});
    run_and_undo(st, edit_trim::perform_trim_operation, b, scene_key("draw", {qint64(plan().line->uid)}),
                 QPointF(E0 + 300.0, N0 + 80.0));
}

void BM_TrimContourShiftingOverrides(benchmark::State& st)
{
    const BoundarySpec ring = BoundarySpec::circle(E0 + 250.0, N0 + 25.0, 5.0);
    run_and_undo(st, edit_trim::perform_trim_operation, ring, scene_key("contour", {qint64(0), qint64(5000)}),
                 QPointF(E0 + 250.0, N0 + 25.0));
}

void BM_TrimAreaOutline10k(benchmark::State& st)
{
    run_and_undo(st, edit_trim::perform_trim_operation, across_at(900.0),
                 scene_key("forest", {qint64(0), QStringLiteral("contour")}), QPointF(E0 + 950.0, N0 + 40.0));
}

void BM_TrimStructuralLine10k(benchmark::State& st)
{
    run_and_undo(st, edit_trim::perform_trim_operation, across_at(900.0), scene_key("struct_line", {qint64(0)}),
                 QPointF(E0 + 950.0, N0 + 80.0));
}

void BM_ExtendStructuralLine10k(benchmark::State& st)
{
    run_and_undo(st, edit_trim::perform_extend_operation, across_at(1100.0), scene_key("struct_line", {qint64(0)}),
                 QPointF(E0 + 999.0, N0 + 80.0));
}

} // namespace

BENCHMARK(BM_TrimDrawingLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimContourShiftingOverrides)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimAreaOutline10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimStructuralLine10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtendStructuralLine10k)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return run_window_benchmarks(argc, argv); }
