// What the user waits for in the real window over grid sites of 1e5 and 1e6 points with
// their TIN and contours, on a 1920 x 992 canvas: each benchmark times from the event to
// the end of the repaint it causes. The step benchmarks (bench_selection) time the pick
// and the window alone.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "selection/canvas_selection.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project_operations.h"
#include "selection/edit_modes.h"
#include "fresh_window.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Site {
    QTemporaryDir dir;
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    std::vector<QPoint> clicks;
    std::vector<std::size_t> clicked_points;  // the points under `clicks`

    explicit Site(int n)
    {
        mw.set_dialogs(std::make_unique<ScriptedDialogService>());
        mw.resize(2000, 1100);
        mw.show();
        w->resize(1920, 992);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        std::vector<PointPtr> pts;
        std::vector<TinTriangle> tris;
        surface_bench::grid_site(n, pts, tris);
        mw.project().points = std::move(pts);
        mw.project().tin_triangles = std::move(tris);
        mw.project().project_name = QStringLiteral("Участок");
        mw.project().project_folder = dir.path();
        // Save makes the contours of the TIN, as the saved project holds them.
        project::save_project(mw);
        w->fit_to_content();
        QApplication::processEvents();
        start_edit_select_mode(*w);
        // Clicks on points spread over the view (the screen spots of every 997th point).
        const SceneState s = w->_build_scene_state();
        for (std::size_t i = 0; i < mw.project().points.size(); i += 997) {
            const QPointF p = s.to_screen_coords(mw.project().points[i]->east, mw.project().points[i]->north);
            if (p.x() > 4 && p.y() > 4 && p.x() < 1916 && p.y() < 988) {
                clicks.emplace_back(int(p.x()), int(p.y()));
                clicked_points.push_back(i);
            }
        }
        w->repaint();
        // A click asks the selectable list of the view, made once while the view settled.
        w->scene()._build_selectable_scene_objects();
    }
};

Site& site(int n)
{
    return surface_bench::cached_fixture<Site>(n);
}

void click(DrawingWidget* w, const QPoint& pos)
{
    QMouseEvent e(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QMouseEvent r(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &r);
}

// Before each timed step: no selection, and its frame drawn.
void cleared(Site& s)
{
    _clear_edit_selection(*s.w);
    s.w->repaint();
}

void BM_WindowClickFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    std::size_t i = 0, selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cleared(s);
        state.ResumeTiming();
        click(s.w, s.clicks[i++ % s.clicks.size()]);
        s.w->repaint();
        selected += s.w->selection().selected_scene_object_keys.size();
    }
    state.counters["selected"] = double(selected) / double(state.iterations());
}

void BM_WindowClickAfterPanFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    double sign = 1;
    for (auto _ : state) {
        state.PauseTiming();
        cleared(s);
        s.w->_pan_by(37 * sign, 23 * sign);
        sign = -sign;
        s.w->_end_interaction();  // the view has settled
        s.w->repaint();
        state.ResumeTiming();
        click(s.w, s.clicks[i++ % s.clicks.size()]);
        s.w->repaint();
    }
}

// A window over the middle quarter of the view, its second corner timed.
void BM_WindowSelectQuarterFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    std::size_t selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cleared(s);
        start_select_window(*s.w);
        click(s.w, QPoint(480, 248));
        state.ResumeTiming();
        click(s.w, QPoint(1440, 744));
        s.w->repaint();
        selected = s.w->selection().selected_scene_object_keys.size();
    }
    state.counters["selected"] = double(selected);
}

// A zoom step about the middle of the view, then the frame once the view has settled
// (the layer images of the new view drawn afresh); in and out by turns.
void BM_WindowZoomFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    int direction = 1;
    for (auto _ : state) {
        state.PauseTiming();
        cleared(s);
        state.ResumeTiming();
        s.w->zoom_at_point(direction, QPointF(960, 496));
        s.w->_end_interaction();
        s.w->repaint();
        direction = -direction;
    }
}

// File > Open of the saved site in a fresh window, to the end of its first frame.
void BM_WindowOpenFirstFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    const QString path = project::project_file_path(s.mw.project());
    for (auto _ : state) {
        state.PauseTiming();
        auto mw = fresh_bench_window();
        state.ResumeTiming();
        if (!project::open_project_file(*mw, path))
            state.SkipWithError("the saved site did not open");
        mw->drawing_widget->repaint();
        state.PauseTiming();
        mw.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

// The first click after File > Open of the saved site in a fresh window (its first frame
// drawn, untimed), to the end of the click's frame: the selectable list of the view is not
// made before the click.
void BM_WindowFirstClickAfterOpenFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    const QString path = project::project_file_path(s.mw.project());
    std::size_t i = 0, selected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto mw = fresh_bench_window();
        DrawingWidget* w = mw->drawing_widget;
        if (!project::open_project_file(*mw, path))
            state.SkipWithError("the saved site did not open");
        w->repaint();
        QApplication::processEvents();
        start_edit_select_mode(*w);
        // The spot of the same point in the opened window's view.
        const Point& p = *mw->project().points[s.clicked_points[i++ % s.clicked_points.size()]];
        const QPointF spot = w->_build_scene_state().to_screen_coords(p.east, p.north);
        state.ResumeTiming();
        click(w, QPoint(int(spot.x()), int(spot.y())));
        w->repaint();
        state.PauseTiming();
        selected += w->selection().selected_scene_object_keys.size();
        mw.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["selected"] = double(selected) / double(state.iterations());
}

// The first click after Fit view (zoomed in and its frame drawn first, untimed).
void BM_WindowFirstClickAfterFitFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cleared(s);
        // A click in the zoomed view makes the list of that view.
        s.w->zoom_at_point(1, QPointF(960, 496));
        s.w->_end_interaction();
        s.w->repaint();
        click(s.w, QPoint(3, 3));
        s.w->repaint();
        s.w->fit_to_content();
        s.w->_end_interaction();
        s.w->repaint();
        QApplication::processEvents();
        state.ResumeTiming();
        click(s.w, s.clicks[i++ % s.clicks.size()]);
        s.w->repaint();
    }
}

// One drawn line as an undoable command, then its frame; the undo is untimed.
void BM_WindowSmallCommandFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    const PointPtr& a = s.mw.project().points[s.mw.project().points.size() / 2];
    for (auto _ : state) {
        state.PauseTiming();
        cleared(s);
        auto line = std::make_shared<DrawElement>(
            "line", DataMap{{"p1", DataValue::pair(a->east, a->north)},
                            {"p2", DataValue::pair(a->east + 40.0, a->north + 25.0)}});
        state.ResumeTiming();
        drawing_tools::run_create_command(*s.w, line, "Создать отрезок", "CreateLine", false);
        s.w->repaint();
        state.PauseTiming();
        s.mw.undo_last_action();
        s.w->repaint();
        state.ResumeTiming();
    }
}

// The undo of one drawn line (the line and its frame untimed), to the end of its frame.
void BM_WindowSmallCommandUndoFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    const PointPtr& a = s.mw.project().points[s.mw.project().points.size() / 2];
    for (auto _ : state) {
        state.PauseTiming();
        cleared(s);
        auto line = std::make_shared<DrawElement>(
            "line", DataMap{{"p1", DataValue::pair(a->east, a->north)},
                            {"p2", DataValue::pair(a->east + 40.0, a->north + 25.0)}});
        drawing_tools::run_create_command(*s.w, line, "Создать отрезок", "CreateLine", false);
        s.w->repaint();
        state.ResumeTiming();
        s.mw.undo_last_action();
        s.w->repaint();
        state.PauseTiming();
        s.mw.project().redo_stack.clear();
        state.ResumeTiming();
    }
}

} // namespace

#define WINDOW_ROW(fn) BENCHMARK(fn)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)
WINDOW_ROW(BM_WindowClickFrame);
WINDOW_ROW(BM_WindowClickAfterPanFrame);
WINDOW_ROW(BM_WindowSelectQuarterFrame);
WINDOW_ROW(BM_WindowSmallCommandFrame);
WINDOW_ROW(BM_WindowSmallCommandUndoFrame);
WINDOW_ROW(BM_WindowZoomFrame);
WINDOW_ROW(BM_WindowOpenFirstFrame);
WINDOW_ROW(BM_WindowFirstClickAfterOpenFrame);
WINDOW_ROW(BM_WindowFirstClickAfterFitFrame);

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
