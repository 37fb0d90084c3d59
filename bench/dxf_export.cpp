// Save DXF of a survey of 10^5 (and 10^6) terrain points with 1 m contours and index
// labels every 5 m: the plan writer on its snapshot, and the window's path (snapshot
// copy, progress dialog stages, save) into a temporary folder.
#include "app/runtime_bootstrap.h"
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
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>

#include <cmath>

#include <map>

namespace {

// The triangles hold the same Point objects as the points list, not copies; BM_EzdxfSameModel
// relies on this when it turns a corner back into an index by its address. vertices is the sum
// over all contour polylines and serves only as a counter.
struct Site {
    std::vector<PointPtr> points;
    std::vector<TinTriangle> triangles;
    std::vector<ElevationContour> contours;
    std::size_t vertices = 0;
};

const Site& site(int n)
{
    // Sites are kept per size, so benchmarks of the same size share one and pay for triangulation
    // and contours once, before their timed loops. References handed out stay valid when another
    // size is added, because a std::map does not move its nodes.
    static std::map<int, Site> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    Site s;
    s.points = surface_bench::terrain_points(n);
    std::vector<PlanXY> xy;
    for (const PointPtr& p : s.points)
        xy.push_back({p->east, p->north});
    // The triangulation sees only plan positions. Its indices refer to xy, which was filled in the
    // order of s.points, so index k is also point k; reordering or filtering one list alone would
    // join wrong corners. The loop reads a member of the returned temporary, which keeps the whole
    // temporary alive until the loop ends.
    for (const IndexTriangle& k : delaunay_triangulate(xy).triangles)
        s.triangles.push_back(TinTriangle{{s.points[static_cast<std::size_t>(k[0])],
                                           s.points[static_cast<std::size_t>(k[1])],
                                           s.points[static_cast<std::size_t>(k[2])]}});
    s.contours = generate_elevation_contours(s.triangles, 1.0);
    apply_index_rule(s.contours, 5.0);
    for (const ElevationContour& c : s.contours)
        for (const Polyline2D& p : c.polylines)
            s.vertices += p.size();
    // s is moved from here, so its vertex count has to be complete before this line.
    return cache.emplace(n, std::move(s)).first->second;
}

void BM_SaveDxfSnapshot(benchmark::State& st)
{
    const Site& s = site(static_cast<int>(st.range(0)));
    DxfExportSnapshot snap;
    // Only contours and triangles are put into this snapshot; points, drawing elements and signs
    // are left to BM_SaveDxfModel.
    snap.elevation_contours = s.contours;
    snap.tin_triangles.assign(s.triangles);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.dxf"));
    std::size_t created = 0;
    for (auto _ : st) {
        // Each iteration writes to the same path, so the size read after the loop is that of one
        // file, the last one.
        created = export_scene_to_dxf(snap, path, dxf::Version::R2010).created;
        benchmark::DoNotOptimize(created);
    }
    st.counters["entities"] = static_cast<double>(created);
    st.counters["contour_vertices"] = static_cast<double>(s.vertices);
    st.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_SaveDxfSnapshot)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// 10^4 drawing elements over the site: solid lines, dashed polylines of five vertices,
// closed rectangles (mask fills), circles and texts in turn. Element i of kind i % 5
// sits at (e0 + (i * 7) % 1000, n0 + (i * 13) % 1000); the ezdxf script builds the same.
std::vector<DrawElement> drawing_elements(int count, double e0, double n0)
{
    std::vector<DrawElement> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Element 150 sits at e0 + 50, n0 + 950. Kind and place both repeat every 1000 elements,
        // so 10^4 elements form ten layers lying on one another, with 2000 elements of each kind.
        const double e = e0 + (i * 7) % 1000, n = n0 + (i * 13) % 1000;
        const auto pt = [](double x, double y) { return DataValue::pair(x, y); };
        switch (i % 5) {
        case 0:
            out.emplace_back("line", DataMap{{"p1", pt(e, n)}, {"p2", pt(e + 20, n + 5)}, {"line_width_mm", 0.3}});
            break;
        case 1:
            out.emplace_back("polyline", DataMap{{"points", DataList{pt(e, n), pt(e + 10, n), pt(e + 10, n + 10),
                                                                     pt(e + 20, n + 10), pt(e + 30, n + 15)}},
                                                 {"line_style", "dash"}, {"dash_length_m", 2.0}, {"gap_length_m", 1.0}});
            break;
        case 2:
            // The first point is repeated as the fifth, and this is what closes the rectangle; no
            // closed flag is set.
            out.emplace_back("polyline", DataMap{{"points", DataList{pt(e, n), pt(e + 8, n), pt(e + 8, n + 4),
                                                                     pt(e, n + 4), pt(e, n)}}});
            break;
        case 3:
            out.emplace_back("circle", DataMap{{"center", pt(e, n)}, {"radius", 2.0}});
            break;
        // Only remainder 4 gets here. The number in the text makes every string different.
        default:
            out.emplace_back("text", DataMap{{"position", pt(e, n)}, {"text", QStringLiteral("Текст %1").arg(i)},
                                             {"font_family", "Arial"}});
        }
    }
    return out;
}

DxfExportSnapshot model_snapshot(const Site& s)
{
    DxfExportSnapshot snap;
    snap.points = s.points;
    snap.tin_triangles.assign(s.triangles);
    // The first survey point is the origin for the elements and signs, so the list must not be
    // empty.
    const PointPtr& first = s.points.front();
    snap.draw_elements = drawing_elements(10000, first->east, first->north);
    // 10^3 point signs from the shipped library and 10^3 utility-network lines of 100 m.
    for (int i = 0; i < 1000; ++i) {
        PointSignPlacement p;
        p.block_name = QStringLiteral("11_Реперы");
        p.east = first->east + (i * 17) % 1000;
        p.north = first->north + (i * 29) % 1000;
        snap.point_signs[0].push_back(p);
        LineSignRecord r;
        r.block_name = QStringLiteral("водопровод наземный");
        // The start stays below 900 m so that the end, 100 m further east, still lies within the
        // 1000 m site: i = 90 gives 990 % 900 = 90, a line from 90 to 190 m.
        r.vertices = {{QString(), first->east + (i * 11) % 900, first->north + (i * 23) % 1000},
                      {QString(), first->east + (i * 11) % 900 + 100, first->north + (i * 23) % 1000}};
        snap.line_signs[0].push_back(r);
    }
    snap.point_sign_families[0] = snap.line_sign_families[0] = true;
    return snap;
}

// The whole survey model: points with their texts, TIN faces, 10^4 drawing elements and
// 10^3 point and line signs (the library copied into a program folder of its own).
void BM_SaveDxfModel(benchmark::State& st)
{
    const Site& s = site(static_cast<int>(st.range(0)));
    QTemporaryDir program;
    // QFile::copy does not create folders, so the target folder has to be made first.
    QDir().mkpath(program.filePath(QStringLiteral("условные_знаки")));
    QFile::copy(QStringLiteral(TESKAR_SOURCE_RESOURCES "/условные_знаки/Vallorin_lib.dxf"),
                program.filePath(QStringLiteral("условные_знаки/Vallorin_lib.dxf")));
    // The program folder is redirected before the export so that the signs are looked up in the
    // copied library.
    keep_program_folder_in(program.path());
    const DxfExportSnapshot snap = model_snapshot(s);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("model.dxf"));
    std::size_t created = 0;
    for (auto _ : st) {
        created = export_scene_to_dxf(snap, path, dxf::Version::R2010).created;
        benchmark::DoNotOptimize(created);
    }
    // The redirection is taken back before the temporary folder is deleted at the end of the
    // function, so later benchmarks are not left pointing at a folder that is gone.
    keep_program_folder_in(QString());
    st.counters["entities"] = static_cast<double>(created);
    st.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_SaveDxfModel)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ezdxf (Debian's python3) writing the same entities as BM_SaveDxfModel at 10^5 points:
// the points, their texts, the faces and the elements, timed inside the script.
void BM_EzdxfSameModel(benchmark::State& st)
{
    const Site& s = site(static_cast<int>(st.range(0)));
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("site"));
    {
        // The inner block closes both files, and so flushes them, before the script reads them. A
        // point is three doubles, 24 bytes; a triangle is three 32-bit indices, 12 bytes.
        QFile pts(prefix + QStringLiteral(".pts")), tri(prefix + QStringLiteral(".tri"));
        if (!pts.open(QIODevice::WriteOnly) || !tri.open(QIODevice::WriteOnly)) {
            st.SkipWithError("cannot write the site files");
            return;
        }
        std::map<const Point*, std::int32_t> index;
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            const Point& p = *s.points[i];
            index[&p] = static_cast<std::int32_t>(i);
            const double v[3] = {p.east, p.north, p.height};
            pts.write(reinterpret_cast<const char*>(v), sizeof(v));
        }
        for (const TinTriangle& t : s.triangles) {
            // The lookup goes by address, so the corners must be the very objects of s.points;
            // operator[] would give an unknown pointer the index 0.
            const std::int32_t v[3] = {index[t[0].get()], index[t[1].get()], index[t[2].get()]};
            tri.write(reinterpret_cast<const char*>(v), sizeof(v));
        }
    }
    const QString script = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("dxf_export_ezdxf.py"));
    double seconds = 0.0;
    for (auto _ : st) {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {script, prefix, dir.filePath(QStringLiteral("ezdxf.dxf"))});
        // Waits up to ten minutes; a failed start, a timeout and a nonzero exit code all end in
        // the same skip.
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            st.SkipWithError("ezdxf run failed");
            return;
        }
        // The output is expected to be one number, the seconds; it becomes the iteration time in
        // place of the time around the process.
        seconds = QString::fromUtf8(py.readAllStandardOutput()).trimmed().toDouble();
        st.SetIterationTime(seconds);
    }
    st.counters["ezdxf_ms"] = seconds * 1000.0;
}
BENCHMARK(BM_EzdxfSameModel)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SaveDxfWindow(benchmark::State& st)
{
    const Site& s = site(static_cast<int>(st.range(0)));
    MainWindow w;
    // Unlike BM_SaveDxfSnapshot, the project here also holds the survey points, so the two times
    // do not cover the same content.
    w.project().points.assign(s.points);
    w.project().tin_triangles.assign(s.triangles);
    w.project().elevation_contours.assign(s.contours);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.dxf"));
    // Declared after w and therefore destroyed before it; in the reverse order the window would
    // delete its child dialog, which lives on the stack.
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
