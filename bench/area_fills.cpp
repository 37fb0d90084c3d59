// Area fills: a forest of 1 km^2 and of 10 km^2 at 1:1000 (about 10^4 and 10^5 placements,
// a contour of 10^3 vertices) beside matplotlib's Path.contains_points on the same grid
// nodes; a gabion mesh on a 100 m square beside shapely clipping the same segments; a
// fit-all frame of every fill kind (about 10^5 elements) with the cache warm.
#include "areas/area_fill_cache.h"
#include "areas/area_fill_paint_gui.h"
#include "areas/surface_fills.h"
#include "areas/vegetation_fills.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Survey-sized offsets added to every shape below, so the fills are computed on coordinates far
// from zero.
constexpr double E0 = 412000.0, N0 = 6172000.0;

// A wavy ring of n vertices enclosing about `area` square metres.
std::vector<QPointF> ring_of_area(double area, int n)
{
    // Radius of the circle with the wanted area: 1 km^2 gives about 564.2 m. The 2 percent wave
    // below adds only 0.02^2 / 2, or 0.02 percent, to the enclosed area.
    const double r = std::sqrt(area / M_PI);
    std::vector<QPointF> out;
    // The angle stops one step short of a full turn, so the first vertex is not repeated at the
    // end. The factor w swings seven times between 0.98 and 1.02.
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n, w = 1.0 + 0.02 * std::sin(7.0 * a);
        out.emplace_back(E0 + r * w * std::cos(a), N0 + r * w * std::sin(a));
    }
    return out;
}

void BM_ForestPlacements(benchmark::State& st)
{
    // The argument is in square kilometres. The ring is made before the loop, so its cost stays
    // out of the timing.
    const std::vector<QPointF> ring = ring_of_area(static_cast<double>(st.range(0)) * 1e6, 1000);
    std::size_t n = 0;
    for (auto _ : st) {
        n = vegetation_fill_placements(VegetationBlockFamily::forest, QStringLiteral("forest"), ring, 1.0).size();
        benchmark::DoNotOptimize(n);
    }
    st.counters["placements"] = static_cast<double>(n);
}
BENCHMARK(BM_ForestPlacements)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// Raw doubles in the machine's byte order with no header or count, so the length follows from the
// file size alone. The file is closed when f goes out of scope, before a script is started on it.
bool write_doubles(const QString& path, const std::vector<double>& v)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(reinterpret_cast<const char*>(v.data()), static_cast<qint64>(v.size() * sizeof(double)));
    return true;
}

std::vector<double> flat(const std::vector<QPointF>& pts)
{
    std::vector<double> v;
    for (const QPointF& p : pts) {
        v.push_back(p.x());
        v.push_back(p.y());
    }
    return v;
}

// Runs the anchor script; its first number is the time in seconds.
bool run_anchor(benchmark::State& st, const QString& mode, const QString& prefix, double& seconds, double& count)
{
    // The script is sought beside this source file, so the source tree has to be present when the
    // benchmark runs.
    const QString script = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("area_fills_anchor.py"));
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {script, mode, prefix});
    // Waits up to five minutes. waitForFinished is also false when the interpreter could not be
    // started, so that case ends in the same skip; the callers leave their loop as soon as they
    // get false.
    if (!py.waitForFinished(300000) || py.exitCode() != 0) {
        st.SkipWithError("anchor run failed (matplotlib or shapely under /usr/bin/python3)");
        return false;
    }
    const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char(' '));
    seconds = out.value(0).toDouble();
    count = out.value(1).toDouble();
    return true;
}

// The same grid nodes as the forest walk (8 m columns, 12 m rows, odd columns 6 m higher).
void BM_MatplotlibContainsSameNodes(benchmark::State& st)
{
    const std::vector<QPointF> ring = ring_of_area(static_cast<double>(st.range(0)) * 1e6, 1000);
    double x0 = ring[0].x(), x1 = x0, y0 = ring[0].y(), y1 = y0;
    for (const QPointF& p : ring) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    std::vector<QPointF> nodes;
    int c = 0;
    // Each node stands for 8 x 12 = 96 m^2, so about 10 400 of them fall inside 1 km^2. The walk
    // runs half a step past the far bounds, 4 m in x and 6 m in y.
    for (double x = x0; x <= x1 + 4.0; x += 8.0, ++c)
        for (double y = y0 + (c % 2 ? 6.0 : 0.0); y <= y1 + 6.0; y += 12.0)
            nodes.emplace_back(x, y);
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("forest"));
    if (!write_doubles(prefix + ".ring", flat(ring)) || !write_doubles(prefix + ".nodes", flat(nodes))) {
        st.SkipWithError("cannot write the nodes");
        return;
    }
    double seconds = 0.0, inside = 0.0;
    for (auto _ : st) {
        if (!run_anchor(st, QStringLiteral("contains"), prefix, seconds, inside))
            return;
        st.SetIterationTime(seconds);
    }
    st.counters["nodes"] = static_cast<double>(nodes.size());
    st.counters["inside"] = inside;
}
// The seconds reported by the script replace the time around the process. One iteration per size,
// since each further one would start the interpreter again on the same files.
BENCHMARK(BM_MatplotlibContainsSameNodes)->Arg(1)->Arg(10)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<QPointF> square100() { return {{E0, N0}, {E0 + 100, N0}, {E0 + 100, N0 + 100}, {E0, N0 + 100}}; }

void BM_GabionMesh100mSquare(benchmark::State& st)
{
    std::size_t n = 0;
    for (auto _ : st) {
        n = build_gabion_hex_mesh(square100(), 1.0).size();
        benchmark::DoNotOptimize(n);
    }
    st.counters["segments"] = static_cast<double>(n);
}
BENCHMARK(BM_GabionMesh100mSquare)->Unit(benchmark::kMillisecond);

// Shapely clipping the candidate cell edges of the same mesh.
void BM_ShapelyGabionSameSegments(benchmark::State& st)
{
    // Hexagons of side r with a corner pointing up: centres in a row are sqrt(3) * 0.6 = 1.039 m
    // apart, rows 0.9 m, and odd rows shift by half a cell so that the cells interlock.
    const double r = 0.6, dx = std::sqrt(3.0) * r, dy = 1.5 * r;
    std::vector<double> segs;
    int row = 0;
    // Centres are taken up to 1.2 m outside the square, since a cell centred outside can still
    // reach in with its edges.
    const double gx0 = E0 - 2 * r, gx1 = E0 + 100 + 2 * r, gy0 = N0 - 2 * r, gy1 = N0 + 100 + 2 * r;
    const std::vector<QPointF> sq = square100();
    for (double y = gy0; y <= gy1 + dy / 2; y += dy, ++row)
        for (double x = gx0 + (row % 2 ? dx / 2 : 0.0); x <= gx1 + dx / 2; x += dx) {
            // The comparisons are strict: row 0 and the first cell of each even row lie exactly on
            // the lower limits and are dropped, as is what the loops overshoot at the upper
            // limits.
            if (!(x > E0 - 2 * r && x < E0 + 100 + 2 * r && y > N0 - 2 * r && y < N0 + 100 + 2 * r))
                continue;
            // Edge 0 runs from (x, y + 0.6) to (x - 0.52, y + 0.3), the others follow
            // counter-clockwise. An edge between two kept cells is stored twice, once from each
            // side, and counts twice in the candidates.
            for (int i = 0; i < 6; ++i) {
                const double a = (90.0 + 60.0 * i) * M_PI / 180.0, b = (90.0 + 60.0 * (i + 1)) * M_PI / 180.0;
                for (double v : {x + r * std::cos(a), y + r * std::sin(a), x + r * std::cos(b), y + r * std::sin(b)})
                    segs.push_back(v);
            }
        }
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("gabion"));
    if (!write_doubles(prefix + ".ring", flat(sq)) || !write_doubles(prefix + ".segs", segs)) {
        st.SkipWithError("cannot write the segments");
        return;
    }
    double seconds = 0.0, kept = 0.0;
    for (auto _ : st) {
        if (!run_anchor(st, QStringLiteral("gabion"), prefix, seconds, kept))
            return;
        st.SetIterationTime(seconds);
    }
    st.counters["candidates"] = static_cast<double>(segs.size() / 4);
    st.counters["kept"] = kept;
}
BENCHMARK(BM_ShapelyGabionSameSegments)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

AreaSymbolRecord record_of(const std::vector<QPointF>& ring, const QString& symbol = QString())
{
    AreaSymbolRecord r;
    for (const QPointF& p : ring) {
        auto pt = std::make_shared<Point>();
        pt->east = p.x();
        pt->north = p.y();
        r.contour.push_back(pt);
    }
    r.symbol_id = symbol;
    return r;
}

// Every cached kind on its own 420 m square of a 6 x 3 site at 1:1000, drawn fit-all.
void BM_FitAllFrameEveryFill(benchmark::State& st)
{
    // kinds[i] and symbols[i] describe square i, so both arrays must keep the same length. The
    // repeated surface_dxf puts three records with different symbols into one list.
    const char* kinds[] = {"forest_regrowth", "windfall", "clearcut", "grass", "tall_grass", "garden", "lawn",
                           "bog", "stone", "gravel", "boulder", "bush", "reed", "forest", "herb_dxf", "surface_dxf",
                           "surface_dxf", "surface_dxf"};
    const char* symbols[] = {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "steppe_grass",
                             "polygonal_surface", "cemetery_surface", "takyr_surface"};
    std::map<QString, ModelList<AreaSymbolRecord>> lists;
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        // A 440 m pitch leaves 20 m gaps between the squares: i = 8 lands in column 2 of row 1, at
        // E0 + 880, N0 + 440.
        const double e = E0 + (i % 6) * 440.0, n = N0 + (i / 6) * 440.0;
        lists[QString::fromLatin1(kinds[i])].push_back(
            record_of({{e, n}, {e + 420, n}, {e + 420, n + 420}, {e, n + 420}}, QString::fromLatin1(symbols[i])));
    }
    // The counting pass below asks for each kind once before the timing starts; the frames then
    // ask with the same lists and scale.
    AreaFillCaches caches;
    std::size_t elements = 0;
    for (const auto& [kind, list] : lists)
        for (const AreaFillEntry& e : caches.get(kind, list, QStringLiteral("1000"))->areas)
            elements += e.fill.lines.size() + e.fill.strokes.size() + e.fill.trees.size() + e.fill.circles.size() +
                        e.fill.polygons.size() + e.fill.triangles.size() + e.placements.size() +
                        e.outline_marks.size() + e.hex_mesh_segments.size();
    SceneState s;
    s.valid = true;
    s.width = 1920;
    s.height = 1080;
    s.min_east = E0;
    s.min_north = N0;
    // The site is 6 x 440 = 2640 m by 3 x 440 = 1320 m. The two factors are 0.689 and 0.742 px per
    // metre; the smaller one fits both directions.
    s.scale = std::min((1920.0 - 100.0) / 2640.0, (1080.0 - 100.0) / 1320.0);
    QImage img(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, true);
        AreaFillPaintContext ctx{s, false, QStringLiteral("1000"), nullptr, nullptr};
        for (const auto& [kind, list] : lists)
            paint_area_fill_kind(p, ctx, kind, *caches.get(kind, list, QStringLiteral("1000")));
    }
    st.counters["elements"] = static_cast<double>(elements);
    st.counters["builds"] = static_cast<double>(caches.builds());
}
BENCHMARK(BM_FitAllFrameEveryFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when the application object is made, so the variable has to be
    // set first; offscreen lets the run work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
