// What the user waits for in the real window over grid sites of 1e5 and 1e6 points with
// their TIN and contours, on a 1920 x 992 canvas: each benchmark times from the event to
// the end of the repaint it causes. The step benchmarks (bench_selection) time the pick
// and the window alone.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "selection/select_tool.h"
#include "selection/selection.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project_operations.h"
#include "app/starter_services.h"
#include "fresh_window.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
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
// A line from the point by (de, dn) drawn as the Line tool's undoable command; null if refused.
std::shared_ptr<DrawElement> draw_line(Site& s, const Point& a, double de, double dn)
{
    auto line = std::make_shared<DrawElement>(
        "line", DataMap{{"p1", DataValue::pair(a.east, a.north)},
                        {"p2", DataValue::pair(a.east + de, a.north + dn)}});
    if (!drawing_tools::run_create_command(*s.w, line, "Создать отрезок", "CreateLine", false))
        return nullptr;
    return line;
}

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

// A window over the middle quarter of the view, its second corner timed; `press_ms` is
// the part of it before the frame (the take and the selection's index).
void BM_WindowSelectQuarterFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    std::size_t selected = 0;
    double press_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cleared(s);
        s.w->tools().get<SelectTool>().start_window();
        click(s.w, QPoint(480, 248));
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        click(s.w, QPoint(1440, 744));
        press_ms += t.nsecsElapsed() / 1e6;
        s.w->repaint();
        selected = s.w->selection().selected_scene_object_keys.size();
    }
    state.counters["selected"] = double(selected);
    state.counters["press_ms"] = press_ms / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    // The selected quarter as drawn, to look at.
    if (const QByteArray path = qgetenv("TESKAR_SELECT_PNG"); !path.isEmpty())
        s.w->grab().save(QString::fromLocal8Bit(path));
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

// A selection as a surveyor makes one before moving the view: a hundred points round the
// middle of the site (a 10 x 10 block, every fifth row and column) and three drawn lines
// from its centre. The lines are undone and the selection cleared when it goes. Without
// `select` the lines are drawn and nothing is selected: the same frame without a selection.
struct SiteSelection {
    Site& s;
    int lines = 0;
    explicit SiteSelection(Site& site, bool select = true) : s(site)
    {
        const ModelList<PointPtr>& pts = s.mw.project().points;
        const int side = static_cast<int>(std::sqrt(static_cast<double>(pts.size())));
        std::vector<SceneObjectKey> keys;
        for (int r = side / 2 - 25; r < side / 2 + 25; r += 5)
            for (int c = side / 2 - 25; c < side / 2 + 25; c += 5)
                keys.push_back(SceneObjectKey{QStringLiteral("point"), {pts[std::size_t(r * side + c)]->name}});
        const PointPtr& a = pts[std::size_t((side / 2) * side + side / 2)];
        for (int k = 0; k < 3; ++k) {
            if (auto line = draw_line(s, *a, 30.0 * (k + 1), 20.0 - 15.0 * k)) {
                ++lines;
                keys.push_back(SceneObjectKey{QStringLiteral("draw"), {static_cast<qint64>(line->uid)}});
            }
        }
        start_edit_select_mode(*s.w);
        s.w->fit_to_content();
        if (select)
            s.w->selection().selected_scene_object_keys = std::move(keys);
        settle();
    }
    ~SiteSelection()
    {
        _clear_edit_selection(*s.w);
        for (int k = 0; k < lines; ++k)
            s.mw.undo_last_action();
        s.w->fit_to_content();
        settle();
    }
    // The view at rest and its complete frame drawn (out of line, so that profiles tell
    // its frames from the timed ones).
    [[gnu::noinline]] void settle()
    {
        s.w->_end_interaction();
        s.w->repaint();
        QApplication::processEvents();
    }
};

double ms_since(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Notes on `clock` when each paint event reaches the canvas.
class PaintStartClock : public QObject {
public:
    PaintStartClock(const QElapsedTimer& clock, qint64& start) : clock_(clock), start_(start) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            start_ = clock_.nsecsElapsed();
        return false;
    }

private:
    const QElapsedTimer& clock_;
    qint64& start_;
};

// One wheel notch with a selection at the middle of the view, in and out by turns: the
// step's time is from the wheel event to the end of the first frame it causes. Then the
// window's own event loop runs until the view settles (its interaction timer) and a
// little beyond: `settled_ms` is the frame that ends the interaction (`settled_paint_ms`
// its paint alone), `complete` and `preview` count the frames of the notch drawn
// complete and simplified.
void wheel_notches(benchmark::State& state, bool select)
{
    Site& s = site(static_cast<int>(state.range(0)));
    SiteSelection selection(s, select);
    PaintPipeline& pipe = s.w->paint_pipeline();
    // The end of each frame: its last layer, the height marks, is drawn last.
    QElapsedTimer clock;
    clock.start();
    qint64 frame_end = 0, interaction_end = 0;
    const auto marks = pipe.hooks.draw_elevation_height_marks_layer;
    pipe.hooks.draw_elevation_height_marks_layer = [&, marks](QPainter& p, const SceneState& st, bool dark) {
        marks(p, st, dark);
        frame_end = clock.nsecsElapsed();
    };
    const QMetaObject::Connection ended =
        QObject::connect(s.w->_interaction_end_timer, &QTimer::timeout, [&] { interaction_end = clock.nsecsElapsed(); });
    // The start of each paint event, to tell the settled frame's paint from the wait for it.
    qint64 paint_start = 0;
    PaintStartClock paint_clock(clock, paint_start);
    s.w->installEventFilter(&paint_clock);
    int direction = 1;
    double settled = 0, settled_paint = 0, complete = 0, preview = 0;
    const QPointF middle(960, 496);
    for (auto _ : state) {
        selection.settle();
        const std::size_t complete0 = pipe.complete_frames, preview0 = pipe.preview_frames;
        const qint64 start = clock.nsecsElapsed();
        QWheelEvent wheel(middle, QPointF(s.w->mapToGlobal(middle.toPoint())), QPoint(), QPoint(0, 120 * direction),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(s.w, &wheel);
        s.w->repaint();
        state.SetIterationTime(double(frame_end - start) / 1e9);
        direction = -direction;
        // The window's own loop: its interaction timer, the frame that asks for, and a
        // little more.
        interaction_end = 0;
        QElapsedTimer wait;
        wait.start();
        while ((interaction_end == 0 || frame_end < interaction_end || wait.elapsed() < 300) && wait.elapsed() < 3000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        settled += interaction_end && frame_end > interaction_end ? double(frame_end - interaction_end) / 1e6 : 0.0;
        settled_paint += interaction_end && paint_start > interaction_end && frame_end > paint_start
                             ? double(frame_end - paint_start) / 1e6
                             : 0.0;
        complete += double(pipe.complete_frames - complete0);
        preview += double(pipe.preview_frames - preview0);
    }
    QObject::disconnect(ended);
    s.w->removeEventFilter(&paint_clock);
    pipe.hooks.draw_elevation_height_marks_layer = marks;
    const double n = double(state.iterations());
    state.counters["settled_ms"] = settled / n;
    state.counters["settled_paint_ms"] = settled_paint / n;
    state.counters["complete"] = complete / n;
    state.counters["preview"] = preview / n;
}

void BM_WindowWheelSelectionFrame(benchmark::State& state) { wheel_notches(state, true); }

// The same notches over the same drawing with nothing selected: what the selection adds.
void BM_WindowWheelFrame(benchmark::State& state) { wheel_notches(state, false); }

// A middle-button pan with a selection: each step moves the mouse 9 px right and 5 px
// up (back again on the next stroke) and is timed from the move event to the end of its
// frame; `fps` is the frames a second those steps allow.
void BM_WindowPanSelectionFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    SiteSelection selection(s);
    auto send = [&](QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, s.w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(s.w, &e);
    };
    constexpr int kSteps = 20;  // per stroke
    double total_ms = 0;
    std::size_t steps = 0;
    int sign = 1;
    for (auto _ : state) {
        QPoint pos(960, 496);
        send(QEvent::MouseButtonPress, pos, Qt::MiddleButton, Qt::MiddleButton);
        s.w->repaint();
        double stroke = 0;
        for (int i = 0; i < kSteps; ++i) {
            pos += QPoint(9 * sign, -5 * sign);
            QElapsedTimer t;
            t.start();
            send(QEvent::MouseMove, pos, Qt::NoButton, Qt::MiddleButton);
            s.w->repaint();
            stroke += ms_since(t);
        }
        state.SetIterationTime(stroke / 1e3 / kSteps);
        total_ms += stroke;
        steps += kSteps;
        send(QEvent::MouseButtonRelease, pos, Qt::MiddleButton, Qt::NoButton);
        sign = -sign;
        selection.settle();
    }
    state.counters["fps"] = total_ms > 0 ? 1e3 * double(steps) / total_ms : 0;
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
        state.ResumeTiming();
        draw_line(s, *a, 40.0, 25.0);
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
        draw_line(s, *a, 40.0, 25.0);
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
WINDOW_ROW(BM_WindowWheelSelectionFrame)->UseManualTime();
WINDOW_ROW(BM_WindowWheelFrame)->UseManualTime();
WINDOW_ROW(BM_WindowPanSelectionFrame)->UseManualTime();
WINDOW_ROW(BM_WindowFirstClickAfterOpenFrame);
WINDOW_ROW(BM_WindowFirstClickAfterFitFrame);

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
