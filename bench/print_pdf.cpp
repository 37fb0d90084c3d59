// Print PDF of a survey of 10^5 terrain points with 1 m contours (index every 5 m): all
// 20 sheets of a 4 x 5 grid at 1:1200 with the layout page, from the snapshot, and the
// window's path (snapshot copy, events processed after every page). The whole plan (TIN,
// labelled points, index labels, 10^3 drawing elements, stone and forest areas) is timed
// at 10^5 and 10^6 points beside matplotlib's PdfPages drawing the same culled primitives
// of the 10^5 site (Debian's /usr/bin/python3).
#include "app/main_window.h"
#include "app/settings_document.h"
#include "canvas/drawing_widget.h"
#include "print/pdf_output_run_gui.h"
#include "surface/main_window_surface_host.h"
#include "print/plan_content_pdf.h"
#include "print/tiled_pdf_export.h"
#include "surface/contour_generation.h"
#include "surface/tin_triangulation.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <map>

namespace {

// The triangles share their corner points with the points vector, and vertices sums the points of
// every contour polyline.
struct Site {
    std::vector<PointPtr> points;
    std::vector<std::vector<PointPtr>> boundaries;
    std::vector<ElevationContour> contours;
    std::vector<TinTriangle> tin;
    std::size_t vertices = 0;
};

// Builds the site of n points on the first call and keeps it for the life of the program, so
// benchmarks that ask for the same size share one. Entries of a std::map do not move, so a
// reference returned earlier stays valid when another size is added.
const Site& site(int n = 100000)
{
    static std::map<int, Site> sites;
    Site& s = sites[n];
    // The lookup above has already created an empty entry for a new size, so an empty points list
    // is the sign that the site must still be built.
    if (!s.points.empty())
        return s;
    s.points = surface_bench::terrain_points(n);
    for (std::size_t i = 0; i < s.points.size(); ++i)
        s.points[i]->name = QStringLiteral("P%1").arg(i + 1);
    std::vector<PlanXY> xy;
    // The bounds start inside out, so the first point replaces all four of them.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const PointPtr& p : s.points) {
        // The coordinates keep the order of s.points, which lets the triangle indices below
        // address the points directly.
        xy.push_back({p->east, p->north});
        x0 = std::min(x0, p->east), x1 = std::max(x1, p->east);
        y0 = std::min(y0, p->north), y1 = std::max(y1, p->north);
    }
    std::vector<TinTriangle> tris;
    for (const IndexTriangle& k : delaunay_triangulate(xy).triangles)
        tris.push_back(TinTriangle{{s.points[static_cast<std::size_t>(k[0])], s.points[static_cast<std::size_t>(k[1])],
                                    s.points[static_cast<std::size_t>(k[2])]}});
    s.tin = tris;
    s.contours = generate_elevation_contours(tris, 1.0);
    // The rule works on finished contours, so it has to come after their generation.
    apply_index_rule(s.contours, 5.0);
    for (const ElevationContour& c : s.contours)
        for (const Polyline2D& p : c.polylines)
            s.vertices += p.size();
    // The corners run counter-clockwise from the south-west one, and make_point takes north before
    // east. plan_snapshot() depends on this order: it reads the origin from the first corner and
    // the width from the second.
    s.boundaries = {{make_point("b1", y0, x0, 0), make_point("b2", y0, x1, 0), make_point("b3", y1, x1, 0),
                     make_point("b4", y1, x0, 0)}};
    return s;
}

// All the benchmarks here take their settings from this one place, so the PDF runs and the
// matplotlib anchor lay out their sheets at the same scale.
PdfPrintSettings settings()
{
    PdfPrintSettings p;
    p.scale_denom = 1200;
    return p;
}

// The snapshot is filled before the loop, so only the export is timed. Points, TIN and drawing
// elements stay out of it; BM_PrintPdfWholePlan adds them.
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
    // Each pass writes to the same path, so this is the size of the file left by the last one.
    st.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_PrintPdfSnapshot)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrintPdfWindow(benchmark::State& st)
{
    const Site& s = site();
    MainWindow w;
    w.project().points.assign(s.points);
    w.project().elevation_contours.assign(s.contours);
    w.drawing_widget->project().completed_contours = s.boundaries;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.pdf"));
    for (auto _ : st) {
        // Taking the snapshot inside the loop puts its cost into the time, unlike in
        // BM_PrintPdfSnapshot.
        const PdfPrintSnapshot snap = pdf_print_snapshot(surface_host(w));
        const int pages = export_tiled_pdf(snap, path, settings(), std::nullopt, [](int, int, int) {
            QCoreApplication::processEvents();
            return true;
        });
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_PrintPdfWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole plan of a site: points with names and heights, TIN, contours with index
// labels, 10^3 drawing elements (lines, circles, texts), 40 stone and 40 forest areas.
PdfPrintSnapshot plan_snapshot(const Site& s)
{
    PdfPrintSnapshot snap;
    snap.language = QStringLiteral("English");
    snap.boundaries = s.boundaries;
    snap.elevation_contours = s.contours;
    snap.points = s.points;
    snap.tin_surface = s.tin;
    // The same triangles go in twice: above as shared points with heights, here as plain east and
    // north pairs in the same order.
    for (const TinTriangle& t : s.tin)
        snap.tin_triangles.push_back({QPointF(t[0]->east, t[0]->north), QPointF(t[1]->east, t[1]->north),
                                      QPointF(t[2]->east, t[2]->north)});
    const double e0 = s.boundaries[0][0]->east, n0 = s.boundaries[0][0]->north;
    // This is the east-west width, but it also wraps the north positions below, which suits a site
    // about as tall as it is wide.
    const double side = s.boundaries[0][1]->east - e0;
    for (int i = 0; i < 1000; ++i) {
        // The remainder spreads the elements without a random generator, so the plan is the same
        // on each run. With a side of 1000, i = 30 gives 1131 and 2739, which wrap to 131 east and
        // 739 north of the corner.
        const double e = e0 + std::fmod(i * 37.7, side), n = n0 + std::fmod(i * 91.3, side);
        DataMap d;
        if (i % 3 == 0) {
            d.set("p1", DataValue::pair(e, n));
            d.set("p2", DataValue::pair(e + 20, n + 5));
            snap.draw_elements.push_back(std::make_shared<DrawElement>("line", d));
        } else if (i % 3 == 1) {
            d.set("center", DataValue::pair(e, n));
            d.set("radius", DataValue(3.0));
            snap.draw_elements.push_back(std::make_shared<DrawElement>("circle", d));
        } else {
            d.set("position", DataValue::pair(e, n));
            d.set("text", DataValue(QStringLiteral("Note %1").arg(i)));
            snap.draw_elements.push_back(std::make_shared<DrawElement>("text", d));
        }
    }
    for (int i = 0; i < 80; ++i) {
        // Wrapping at side - 40 leaves room for the 40 x 30 rectangle inside the square; this
        // needs a side above 40.
        const double e = e0 + std::fmod(i * 53.1, side - 40), n = n0 + std::fmod(i * 71.9, side - 40);
        PdfArea a;
        a.contour = {QPointF(e, n), QPointF(e + 40, n), QPointF(e + 40, n + 30), QPointF(e, n + 30)};
        // Odd numbers become stone and even ones forest, which splits the 80 areas into 40 of
        // each.
        snap.areas[i % 2 ? QStringLiteral("stone_areas") : QStringLiteral("forest_areas")].push_back(a);
    }
    return snap;
}

void BM_PrintPdfWholePlan(benchmark::State& st)
{
    const Site& s = site(static_cast<int>(st.range(0)));
    // The site and its snapshot are ready before the loop, so triangulation and contouring do not
    // count, however long they take at 10^6 points.
    const PdfPrintSnapshot snap = plan_snapshot(s);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.pdf"));
    int pages = 0;
    for (auto _ : st) {
        pages = export_tiled_pdf(snap, path, settings());
        benchmark::DoNotOptimize(pages);
    }
    st.counters["pages"] = pages;
    st.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_PrintPdfWholePlan)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The primitives that each sheet of the 10^5 plan draws after culling, in page points:
// lines (x0, y0, x1, y1, width), circles (x, y, r) and texts (x, y, size, text).
struct SheetPrimitives {
    // Both lists are flat: five numbers for each line and three for each circle, so their lengths
    // must stay multiples of 5 and 3 for a reader to split them.
    std::vector<double> lines, circles;
    QStringList texts;
};

// Collects what one sheet shows. v is the sheet's rectangle in ground coordinates and d its scale
// denominator; each kind of primitive is first culled against v grown by a reach, then mapped to
// the page.
SheetPrimitives sheet_primitives(const PdfPlan& plan, const PageMapping& to_page, const QRectF& v, double d)
{
    SheetPrimitives out;
    // Only the end points go through the mapping; the width is already in page points.
    const auto line = [&](const QPointF& a, const QPointF& b, double w) {
        const QPointF p = to_page(a.x(), a.y()), q = to_page(b.x(), b.y());
        out.lines.insert(out.lines.end(), {p.x(), p.y(), q.x(), q.y(), w});
    };
    // The reaches of the sheets: 1 mm of paper for lines, the labels' for points.
    const double mm_m = d / 1000.0;
    // At a denominator of 1200, 1 mm of paper is 1.2 m on the ground, so a line just outside the
    // edge whose stroke could reach in is kept.
    const QRectF near = v.adjusted(-mm_m, -mm_m, mm_m, mm_m);
    // Compares the segment's bounding box with the grown rectangle by hand because
    // QRectF::intersects is false for a box of zero width or height, which would drop segments
    // running exactly north or east. A slanted segment passing close to a corner may be kept
    // without touching the sheet.
    const auto meets = [&](const QPointF& a, const QPointF& b) {
        return std::max(a.x(), b.x()) >= near.left() && std::min(a.x(), b.x()) <= near.right() &&
               std::max(a.y(), b.y()) >= near.top() && std::min(a.y(), b.y()) <= near.bottom();
    };
    for (const auto& t : plan.snap.tin_triangles) {
        const QRectF box = QRectF(t[0], t[1]).normalized().united(QRectF(t[2], t[2]));
        if (box.intersects(near) || near.contains(t[2]))
            for (int i = 0; i < 3; ++i)
                line(t[static_cast<std::size_t>(i)], t[static_cast<std::size_t>((i + 1) % 3)], 0.28);
    }
    for (const PdfPlan::Contour& c : plan.contours)
        for (std::size_t i = 0; i + 1 < c.points.size(); ++i)
            if (meets(c.points[i], c.points[i + 1]))
                line(c.points[i], c.points[i + 1], c.thick ? 0.85 : 0.28);
    // The sum is in page points, about 83.35, and dividing by the page scale turns it into ground
    // units: at 1:1200 a metre is about 2.36 points, so the reach is about 35 m. A point off the
    // sheet is kept when its labels may still show.
    const double reach = (16 * 4.54 + 2 * PT_PER_MM + 4.54 + 0.5) / to_page.scale;
    const QRectF grown = v.adjusted(-reach, -reach, reach, reach);
    for (const PointPtr& p : plan.snap.points) {
        if (!grown.contains(p->east, p->north))
            continue;
        const QPointF at = to_page(p->east, p->north);
        out.circles.insert(out.circles.end(), {at.x(), at.y(), 0.425});
        // The name is filled in last, so a percent sign with a digit inside it cannot be taken for
        // a placeholder.
        out.texts << QStringLiteral("%1 %2 4.54 %3").arg(at.x() - 3).arg(at.y()).arg(p->name);
        out.texts << QStringLiteral("%1 %2 4.54 %3").arg(at.x() + 3).arg(at.y() + 1.4).arg(p->height, 0, 'f', 2);
    }
    for (const IndexContourLabel& l : plan.index_labels(d))
        if (grown.contains(l.x, l.y)) {
            const QPointF at = to_page(l.x, l.y);
            out.texts << QStringLiteral("%1 %2 4.25 %3").arg(at.x()).arg(at.y()).arg(l.text);
        }
    return out;
}

// Works in two stages: the sheets are laid out and their primitives written to files, untimed;
// then the script draws those files and reports its own time.
void BM_MatplotlibPdfPagesSamePrimitives(benchmark::State& st)
{
    const PdfPrintSnapshot snap = plan_snapshot(site());
    const PdfPlan plan(snap);
    const PdfPrintSettings s = settings().normalized();
    // The bounding box is dereferenced directly, which relies on the snapshot having a boundary;
    // plan_snapshot() copies the four corners of the site.
    const SheetGrid grid = compute_tiles_for_bbox(*bbox_from_contours(snap.boundaries), s);
    QTemporaryDir dir;
    std::size_t lines = 0, texts = 0;
    for (const SheetTile& t : grid.tiles) {
        double d = 0.0;
        // The call also fills d through the pointer, so it must come before sheet_primitives()
        // uses the value.
        const PageMapping to_page = _sheet_page_mapping(s, t, std::nullopt, &d);
        const double m = s.margin_pt();
        // The drawing area inside the page margins is mapped back to ground coordinates to give
        // the culling rectangle.
        const QRectF v = sheet_world_rect(to_page, QRectF(m, m, s.draw_area_pt().width(), s.draw_area_pt().height()));
        const SheetPrimitives p = sheet_primitives(plan, to_page, v, d);
        // The index is padded to three digits, so sheet 7 becomes sheet007 and the names sort in
        // sheet order.
        const QString stem = QDir(dir.path()).filePath(QStringLiteral("sheet%1").arg(t.index, 3, 10, QLatin1Char('0')));
        // Lines and circles are stored as raw doubles in the machine's byte order, texts as UTF-8
        // lines. The files close at the end of each pass, so everything is on disk before the
        // script starts.
        QFile lf(stem + ".lin"), cf(stem + ".cir"), tf(stem + ".txt");
        if (!lf.open(QIODevice::WriteOnly) || !cf.open(QIODevice::WriteOnly) || !tf.open(QIODevice::WriteOnly)) {
            st.SkipWithError("cannot write the primitives");
            return;
        }
        lf.write(reinterpret_cast<const char*>(p.lines.data()), static_cast<qint64>(p.lines.size() * sizeof(double)));
        cf.write(reinterpret_cast<const char*>(p.circles.data()),
                 static_cast<qint64>(p.circles.size() * sizeof(double)));
        tf.write(p.texts.join(QLatin1Char('\n')).toUtf8());
        lines += p.lines.size() / 5;
        texts += static_cast<std::size_t>(p.texts.size());
    }
    // The script is looked up beside this source file, so the source tree must still be in place
    // when the benchmark runs.
    const QString script =
        QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("print_pdf_matplotlib.py"));
    for (auto _ : st) {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"),
                 {script, dir.path(), QString::number(s.page_size_pt().width()),
                  QString::number(s.page_size_pt().height()), dir.filePath(QStringLiteral("anchor.pdf"))});
        // The limit is in milliseconds, 20 minutes here; a process that fails to start also ends
        // in this branch.
        if (!py.waitForFinished(1200000) || py.exitCode() != 0) {
            st.SkipWithError("matplotlib run failed");
            return;
        }
        // The first word of the output is taken as seconds, so the start of Python counts only if
        // the script includes it.
        st.SetIterationTime(QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char(' ')).value(0).toDouble());
    }
    st.counters["sheets"] = static_cast<double>(grid.tiles.size());
    st.counters["lines"] = static_cast<double>(lines);
    st.counters["texts"] = static_cast<double>(texts);
}
BENCHMARK(BM_MatplotlibPdfPagesSamePrimitives)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
