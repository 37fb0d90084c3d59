// Surface edits through the real window over grid sites of 1e5 and 1e6 points with one
// boundary round them, their TIN and contours, on a 1920 x 992 canvas: each benchmark
// times from the command to the end of the frame it causes (the undo is untimed).
// CGAL's Delaunay of the same points is the outside anchor of Build TIN.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "project/project_operations.h"
#include "surface/contour_generation.h"
#include "surface/main_window_surface_host.h"
#include "surface/structural_lines.h"
#include "surface/tin_triangulation.h"
#include "fresh_window.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <memory>

namespace {

struct Site {
    QTemporaryDir dir;
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    int side = 0;
    int round = 0;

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
        side = static_cast<int>(std::sqrt(double(pts.size())));
        w->project().completed_contours = std::vector<std::vector<PointPtr>>{surface_bench::grid_outline(pts, side)};
        mw.project().contour_height = QStringLiteral("1");
        mw.project().elevation_contours = generate_elevation_contours(tris, 1.0);
        mw.project().tin_triangles = std::move(tris);
        mw.project().points = std::move(pts);
        mw.project().project_name = QStringLiteral("Участок");
        mw.project().project_folder = dir.path();
        w->fit_to_content();
        QApplication::processEvents();
        w->repaint();
    }

    // An inner grid point, a different one each round.
    PointPtr inner_point()
    {
        const int r = 10 + (round * 7) % (side - 20), c = 10 + (round * 13) % (side - 20);
        ++round;
        return mw.project().points[static_cast<std::size_t>(r * side + c)];
    }
};

Site& site(int n)
{
    return surface_bench::cached_fixture<Site>(n);
}

void BM_WindowDeleteReliefPointFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const PointPtr p = s.inner_point();
        state.ResumeTiming();
        if (!s.mw.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.mw, std::vector<PointPtr>{p}))) {
            state.SkipWithError("not deleted");
            break;
        }
        s.w->repaint();
        state.PauseTiming();
        s.mw.undo_last_action();
        s.mw.project().redo_stack.clear();
        s.w->repaint();
        state.ResumeTiming();
    }
    state.counters["triangles"] = static_cast<double>(s.mw.project().tin_triangles.size());
}

// The first deletion of a relief point after File > Open of the saved site in a fresh
// window (its first frame drawn, untimed), to the end of the deletion's frame: nothing the
// edit needs of the TIN is made before it. With a pause, the window handles its events
// that long first (untimed), as while the surveyor finds the point.
void first_delete_after_open(benchmark::State& state, int pause_ms)
{
    Site& s = site(static_cast<int>(state.range(0)));
    if (project::project_file_path(s.mw.project()).isEmpty() || !QFileInfo::exists(project::project_file_path(s.mw.project())))
        project::save_project(s.mw);
    const QString path = project::project_file_path(s.mw.project());
    for (auto _ : state) {
        state.PauseTiming();
        auto mw = fresh_bench_window();
        if (!project::open_project_file(*mw, path))
            state.SkipWithError("the saved site did not open");
        mw->drawing_widget->repaint();
        QApplication::processEvents();
        for (QElapsedTimer t; !t.isValid() || t.elapsed() < pause_ms;) {
            if (!t.isValid())
                t.start();
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        const int r = s.side / 2 + 3, c = s.side / 2 - 5;
        const PointPtr p = mw->project().points[static_cast<std::size_t>(r * s.side + c)];
        state.ResumeTiming();
        if (!mw->execute_command(std::make_unique<DeleteSelectedPointsCommand>(mw.get(), std::vector<PointPtr>{p})))
            state.SkipWithError("not deleted");
        mw->drawing_widget->repaint();
        state.PauseTiming();
        mw.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_WindowFirstDeleteAfterOpenFrame(benchmark::State& state) { first_delete_after_open(state, 0); }
void BM_WindowFirstDeleteAfterOpenPauseFrame(benchmark::State& state) { first_delete_after_open(state, 1000); }

// The same deletion without its frame: the command and its TIN upkeep alone.
void BM_DeleteReliefPointCommand(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const PointPtr p = s.inner_point();
        state.ResumeTiming();
        if (!s.mw.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.mw, std::vector<PointPtr>{p}))) {
            state.SkipWithError("not deleted");
            break;
        }
        state.PauseTiming();
        s.mw.undo_last_action();
        s.mw.project().redo_stack.clear();
        state.ResumeTiming();
    }
}

// Deletions one after another (each on a TIN the one before left, as a user deletes
// points in turn), without their frames; all undone after the run.
void BM_DeleteReliefPointsInTurn(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    std::size_t done = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PointPtr p = s.inner_point();
        state.ResumeTiming();
        if (!s.mw.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.mw, std::vector<PointPtr>{p}))) {
            state.SkipWithError("not deleted");
            break;
        }
        ++done;
    }
    for (; done > 0; --done)
        s.mw.undo_last_action();
    s.mw.project().redo_stack.clear();
}

// A line of 10^3 generated points (1 m apart on 1e6 points, 0.5 m on 1e5) across the
// middle of the site, 0.3 m above the ground.
void BM_WindowStructuralLineFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Site& s = site(n);
    const QString scale = n >= 1000000 ? QStringLiteral("500") : QStringLiteral("250");
    const double step = structural_line_step(scale);
    std::size_t generated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.mw.project().survey_scale = scale;
        const double y0 = 0.37 + 2.0 * (s.side / 4 + (s.round % 20) * 3), x0 = 0.21 + 2.0 * (s.side / 8);
        ++s.round;
        auto at = [&](double x, double y) {
            return make_point(QStringLiteral("SLB%1_%2").arg(s.round).arg(x), 6100000.0 + 0.123 + y,
                              2400000.0 + 0.456 + x, surface_bench::terrain_height(x, y) + 0.3);
        };
        const double length = 1000.0 * step - 0.5 * step;
        const PointPtr a = at(x0, y0), b = at(x0 + length * 0.8, y0 + length * 0.6);
        s.mw.project().points.push_back(a);
        s.mw.project().points.push_back(b);
        auto cmd = std::make_unique<_CreateSL>(&surface_host(s.mw), densify_structural_line({a, b}, step, s.round));
        generated = cmd->rec.generated.size();
        state.ResumeTiming();
        if (!s.mw.execute_command(std::move(cmd))) {
            state.SkipWithError("no line");
            break;
        }
        s.w->repaint();
        state.PauseTiming();
        s.mw.undo_last_action();
        s.mw.project().redo_stack.clear();
        std::vector<PointPtr> pts = s.mw.project().points.vec();
        pts.resize(pts.size() - 2);
        s.mw.project().points.assign(std::move(pts));
        s.w->repaint();
        state.ResumeTiming();
    }
    state.counters["generated"] = static_cast<double>(generated);
}

// The same line without its frame: the command and its TIN upkeep alone.
void BM_StructuralLineCommand(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Site& s = site(n);
    const QString scale = n >= 1000000 ? QStringLiteral("500") : QStringLiteral("250");
    const double step = structural_line_step(scale);
    for (auto _ : state) {
        state.PauseTiming();
        s.mw.project().survey_scale = scale;
        const double y0 = 0.37 + 2.0 * (s.side / 4 + (s.round % 20) * 3), x0 = 0.21 + 2.0 * (s.side / 8);
        ++s.round;
        auto at = [&](double x, double y) {
            return make_point(QStringLiteral("SLC%1_%2").arg(s.round).arg(x), 6100000.0 + 0.123 + y,
                              2400000.0 + 0.456 + x, surface_bench::terrain_height(x, y) + 0.3);
        };
        const double length = 1000.0 * step - 0.5 * step;
        const PointPtr a = at(x0, y0), b = at(x0 + length * 0.8, y0 + length * 0.6);
        s.mw.project().points.push_back(a);
        s.mw.project().points.push_back(b);
        auto cmd = std::make_unique<_CreateSL>(&surface_host(s.mw), densify_structural_line({a, b}, step, s.round));
        state.ResumeTiming();
        if (!s.mw.execute_command(std::move(cmd))) {
            state.SkipWithError("no line");
            break;
        }
        state.PauseTiming();
        s.mw.undo_last_action();
        s.mw.project().redo_stack.clear();
        std::vector<PointPtr> pts = s.mw.project().points.vec();
        pts.resize(pts.size() - 2);
        s.mw.project().points.assign(std::move(pts));
        state.ResumeTiming();
    }
}

// Build TIN of the one boundary from an empty TIN, to its first frame.
void BM_WindowBuildTinFrame(benchmark::State& state)
{
    Site& s = site(static_cast<int>(state.range(0)));
    const std::vector<TinTriangle> tin = s.mw.project().tin_triangles.vec();
    const std::vector<ElevationContour> contours = s.mw.project().elevation_contours.vec();
    std::size_t triangles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.mw.project().tin_triangles.clear();
        s.mw.project().elevation_contours.clear();
        s.w->repaint();
        state.ResumeTiming();
        if (!s.mw.menu_surface_build_tin()) {
            state.SkipWithError("not built");
            break;
        }
        s.w->repaint();
        state.PauseTiming();
        triangles = s.mw.project().tin_triangles.size();
        s.mw.undo_last_action();
        s.mw.project().redo_stack.clear();
        state.ResumeTiming();
    }
    s.mw.project().tin_triangles = tin;
    s.mw.project().elevation_contours = contours;
    state.counters["triangles"] = static_cast<double>(triangles);
}

// The outside anchor: CGAL's Delaunay triangulation of the same points.
void BM_DelaunayOfTheSitePoints(benchmark::State& state)
{
    std::vector<PointPtr> pts;
    std::vector<TinTriangle> tris;
    surface_bench::grid_site(static_cast<int>(state.range(0)), pts, tris);
    std::vector<PlanXY> xy;
    for (const PointPtr& p : pts)
        xy.push_back({p->east, p->north});
    for (auto _ : state)
        benchmark::DoNotOptimize(delaunay_triangulate(xy).triangles.size());
}

} // namespace

#define WINDOW_ROW(fn) BENCHMARK(fn)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)
WINDOW_ROW(BM_DelaunayOfTheSitePoints);
WINDOW_ROW(BM_WindowBuildTinFrame);
WINDOW_ROW(BM_WindowDeleteReliefPointFrame);
WINDOW_ROW(BM_DeleteReliefPointCommand);
WINDOW_ROW(BM_WindowFirstDeleteAfterOpenFrame);
WINDOW_ROW(BM_WindowFirstDeleteAfterOpenPauseFrame);
BENCHMARK(BM_DeleteReliefPointsInTurn)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
WINDOW_ROW(BM_WindowStructuralLineFrame);
WINDOW_ROW(BM_StructuralLineCommand);

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
