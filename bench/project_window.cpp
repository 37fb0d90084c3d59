// File > Save and File > Open through the main window, for sites of 1e5 and 1e6 points
// with a grid TIN: the document plus everything the window does around it (collecting
// the model, swapping the opened one in, refreshing the canvas).
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/settings_document.h"
#include "canvas/drawing_widget.h"
#include "project/project_operations.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

void fill_site(MainWindow& w, int n)
{
    std::vector<PointPtr> pts;
    std::vector<TinTriangle> tris;
    surface_bench::grid_site(n, pts, tris);
    w.project().points = std::move(pts);
    w.project().tin_triangles = std::move(tris);
}

struct Window {
    QTemporaryDir dir;
    MainWindow w;
    explicit Window(int n)
    {
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.resize(1200, 800);
        w.show();
        fill_site(w, n);
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        // Contours are part of what Save writes when a TIN exists; made once here.
        project::save_project(w);
        QApplication::processEvents();
    }
};

// File > Save as the user meets it: until the window is back. A large file's commit (its
// disk sync and rename) then goes on in the background; the time from the return to its
// end is reported apart, untimed.
void BM_WindowSave(benchmark::State& state)
{
    Window site(static_cast<int>(state.range(0)));
    double commit_ms = 0;
    for (auto _ : state) {
        site.w.save_project();
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        QApplication::processEvents();
        project::finish_pending_save(site.w);
        commit_ms += static_cast<double>(t.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["commit_ms"] = commit_ms / static_cast<double>(state.iterations());
}

// A save that ends with its file committed, as Close and Exit wait for it.
void BM_WindowSaveCommitted(benchmark::State& state)
{
    Window site(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(project::save_project(site.w).written);
}

void BM_WindowOpen(benchmark::State& state)
{
    Window site(static_cast<int>(state.range(0)));
    const QString path = project::project_file_path(site.w.project());
    MainWindow other;
    other.set_dialogs(std::make_unique<ScriptedDialogService>());
    other.resize(1200, 800);
    other.show();
    double paint_ms = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(project::open_project_file(other, path));
        // The first frame of the opened survey, reported apart.
        state.PauseTiming();
        QElapsedTimer t;
        t.start();
        other.drawing_widget->repaint();
        paint_ms += static_cast<double>(t.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["first_frame_ms"] = paint_ms / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_WindowSave)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowSaveCommitted)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowOpen)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
