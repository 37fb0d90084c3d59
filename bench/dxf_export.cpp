// Save DXF of a survey of 10^5 (and 10^6) terrain points with 1 m contours and index
// labels every 5 m: the plan writer on its snapshot, and the window's path (snapshot
// copy, progress dialog stages, save) into a temporary folder.
#include "app/settings_document.h"
#include "app/main_window.h"
#include "export/dxf_export.h"
#include "surface/contour_generation.h"
#include "surface/tin_triangulation.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTemporaryDir>

#include <map>

namespace {

struct Site {
    std::vector<PointPtr> points;
    std::vector<TinTriangle> triangles;
    std::vector<ElevationContour> contours;
    std::size_t vertices = 0;
};

const Site& site(int n)
{
    static std::map<int, Site> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    Site s;
    s.points = surface_bench::terrain_points(n);
    std::vector<PlanXY> xy;
    for (const PointPtr& p : s.points)
        xy.push_back({p->east, p->north});
    for (const IndexTriangle& k : delaunay_triangulate(xy).triangles)
        s.triangles.push_back(TinTriangle{{s.points[static_cast<std::size_t>(k[0])],
                                           s.points[static_cast<std::size_t>(k[1])],
                                           s.points[static_cast<std::size_t>(k[2])]}});
    s.contours = generate_elevation_contours(s.triangles, 1.0);
    apply_index_rule(s.contours, 5.0);
    for (const ElevationContour& c : s.contours)
        for (const Polyline2D& p : c.polylines)
            s.vertices += p.size();
    return cache.emplace(n, std::move(s)).first->second;
}

void BM_SaveDxfSnapshot(benchmark::State& st)
{
    const Site& s = site(static_cast<int>(st.range(0)));
    DxfExportSnapshot snap;
    snap.elevation_contours = s.contours;
    snap.tin_triangles.assign(s.triangles);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.dxf"));
    std::size_t created = 0;
    for (auto _ : st) {
        created = export_scene_to_dxf(snap, path, dxf::Version::R2010).created;
        benchmark::DoNotOptimize(created);
    }
    st.counters["entities"] = static_cast<double>(created);
    st.counters["contour_vertices"] = static_cast<double>(s.vertices);
    st.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_SaveDxfSnapshot)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveDxfWindow(benchmark::State& st)
{
    const Site& s = site(static_cast<int>(st.range(0)));
    MainWindow w;
    w.points.assign(s.points);
    w.tin_triangles.assign(s.triangles);
    w.elevation_contours.assign(s.contours);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.dxf"));
    QProgressDialog progress(&w);
    for (auto _ : st) {
        const DxfExportReport r = w._export_scene_to_dxf(path, QStringLiteral("R2010"), &progress);
        benchmark::DoNotOptimize(r.created);
    }
}
BENCHMARK(BM_SaveDxfWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
