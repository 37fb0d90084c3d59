// Print PDF of a survey of 10^5 terrain points with 1 m contours (index every 5 m): all
// 20 sheets of a 4 x 5 grid at 1:1200 with the layout page, from the snapshot, and the
// window's path (snapshot copy, events processed after every page).
#include "app/main_window.h"
#include "app/settings_document.h"
#include "canvas/drawing_widget.h"
#include "print/pdf_output_run_gui.h"
#include "print/tiled_pdf_export.h"
#include "surface/contour_generation.h"
#include "surface/tin_triangulation.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

struct Site {
    std::vector<PointPtr> points;
    std::vector<std::vector<PointPtr>> boundaries;
    std::vector<ElevationContour> contours;
    std::size_t vertices = 0;
};

const Site& site()
{
    static Site s;
    if (!s.points.empty())
        return s;
    s.points = surface_bench::terrain_points(100000);
    std::vector<PlanXY> xy;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const PointPtr& p : s.points) {
        xy.push_back({p->east, p->north});
        x0 = std::min(x0, p->east), x1 = std::max(x1, p->east);
        y0 = std::min(y0, p->north), y1 = std::max(y1, p->north);
    }
    std::vector<TinTriangle> tris;
    for (const IndexTriangle& k : delaunay_triangulate(xy).triangles)
        tris.push_back(TinTriangle{{s.points[static_cast<std::size_t>(k[0])], s.points[static_cast<std::size_t>(k[1])],
                                    s.points[static_cast<std::size_t>(k[2])]}});
    s.contours = generate_elevation_contours(tris, 1.0);
    apply_index_rule(s.contours, 5.0);
    for (const ElevationContour& c : s.contours)
        for (const Polyline2D& p : c.polylines)
            s.vertices += p.size();
    s.boundaries = {{make_point("b1", y0, x0, 0), make_point("b2", y0, x1, 0), make_point("b3", y1, x1, 0),
                     make_point("b4", y1, x0, 0)}};
    return s;
}

PdfPrintSettings settings()
{
    PdfPrintSettings p;
    p.scale_denom = 1200;
    return p;
}

void BM_PrintPdfSnapshot(benchmark::State& st)
{
    const Site& s = site();
    PdfPrintSnapshot snap;
    snap.language = QStringLiteral("English");
    snap.boundaries = s.boundaries;
    snap.elevation_contours = s.contours;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.pdf"));
    int pages = 0;
    for (auto _ : st) {
        pages = export_tiled_pdf(snap, path, settings());
        benchmark::DoNotOptimize(pages);
    }
    st.counters["pages"] = pages;
    st.counters["contour_vertices"] = static_cast<double>(s.vertices);
    st.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_PrintPdfSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintPdfWindow(benchmark::State& st)
{
    const Site& s = site();
    MainWindow w;
    w.points.assign(s.points);
    w.elevation_contours.assign(s.contours);
    w.drawing_widget->completed_contours = s.boundaries;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.pdf"));
    for (auto _ : st) {
        const PdfPrintSnapshot snap = pdf_print_snapshot(w);
        const int pages = export_tiled_pdf(snap, path, settings(), std::nullopt, [](int, int, int) {
            QCoreApplication::processEvents();
            return true;
        });
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_PrintPdfWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
