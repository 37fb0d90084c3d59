// File > Merge projects through the main window: a 1e5-point site merged with another
// 1e5-point site, once beside it (disjoint boundaries) and once over it (the boundaries
// overlap wholly, so the whole TIN and its contours are rebuilt). Reading the file is
// included; the undo after each run is not.
#include "app/dialog_service.h"
#include "app/feature_dispatch.h"
#include "app/main_window.h"
#include "app/settings_document.h"
#include "canvas/drawing_widget.h"
#include "project/project_document.h"
#include "surface/contour_generation.h"
#include "surface/tin_triangulation.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

// A grid site of n points shifted by (de, dn), its TIN, outline boundary and contours.
project::ProjectModel site(int n, double de, double dn)
{
    project::ProjectModel m;
    surface_bench::grid_site(n, m.points, m.tin_triangles);
    for (const PointPtr& p : m.points) {
        p->east += de;
        p->north += dn;
    }
    const std::size_t side = static_cast<std::size_t>(std::sqrt(static_cast<double>(m.points.size())));
    m.boundaries.push_back({m.points[0], m.points[side - 1], m.points[side * side - 1], m.points[side * (side - 1)]});
    m.elevation_contours = generate_elevation_contours(m.tin_triangles, 0.5);
    return m;
}

void BM_MergeProjects(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool overlapping = state.range(1) != 0;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.json"));
    {
        const project::ProjectModel other = site(n, overlapping ? 1.0 : 5000.0, overlapping ? 1.0 : 0.0);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(project::write_project_document(other, project::WriteForm::Save, QStringLiteral("t")));
    }
    MainWindow w;
    auto dialogs = std::make_unique<ScriptedDialogService>();
    ScriptedDialogService* s = dialogs.get();
    w.set_dialogs(std::move(dialogs));
    project::ProjectModel own = site(n, 0.0, 0.0);
    w.project().points = own.points;
    w.project().tin_triangles = own.tin_triangles;
    w.project().elevation_contours = own.elevation_contours;
    w.drawing_widget->project().completed_contours = own.boundaries;
    std::size_t triangles = 0, points = 0;
    for (auto _ : state) {
        s->file_answers.push_back(path);
        features::dispatch(QStringLiteral("project"), QStringLiteral("run_merge_projects"), &w);
        state.PauseTiming();
        triangles = w.project().tin_triangles.size();
        points = w.project().points.size();
        w.undo_last_action();
        state.ResumeTiming();
    }
    state.counters["points_after"] = static_cast<double>(points);
    state.counters["triangles_after"] = static_cast<double>(triangles);
}

// The outside anchor: CGAL's Delaunay triangulation of the points of both sites.
void BM_DelaunayOfBothSites(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const bool overlapping = state.range(1) != 0;
    std::vector<PlanXY> xy;
    for (const project::ProjectModel& m : {site(n, 0.0, 0.0), site(n, overlapping ? 1.0 : 5000.0, overlapping ? 1.0 : 0.0)})
        for (const PointPtr& p : m.points)
            xy.push_back({p->east, p->north});
    for (auto _ : state)
        benchmark::DoNotOptimize(delaunay_triangulate(xy).triangles.size());
}

} // namespace

BENCHMARK(BM_DelaunayOfBothSites)
    ->ArgNames({"points", "overlap"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_MergeProjects)
    ->ArgNames({"points", "overlap"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
// Two 1e6-point projects beside each other and over each other.
BENCHMARK(BM_MergeProjects)
    ->ArgNames({"points", "overlap"})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
