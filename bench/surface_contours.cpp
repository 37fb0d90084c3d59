// Contour generation over the TIN of 10^4 .. 10^6 terrain points at a 1 m interval,
// and, on the 10^5-point TIN, matplotlib's triangulated contour generator on the same
// triangles and levels, timed in the same run (Debian's /usr/bin/python3).
#include "surface/contour_generation.h"
#include "surface/build_tin_command.h"
#include "surface/tin_triangulation.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <map>

namespace {

// Holds one triangulation in two forms, so that both contour generators run on the same triangles:
// `index` has triples of positions in `points`, which can be written out as raw numbers, and
// `triangles` has the same triples, in the same order, as shared points. Reordering `points` alone
// would break `index`.
struct Tin {
    std::vector<PointPtr> points;
    std::vector<IndexTriangle> index;
    std::vector<TinTriangle> triangles;
};

const Tin& tin(int n)
{
    // One TIN per point count, made on first use and then shared by the benchmarks of that size,
    // before their timed loops start. The returned reference stays good when other sizes are
    // added, since a std::map does not move its elements.
    static std::map<int, Tin> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    Tin t;
    t.points = surface_bench::terrain_points(n);
    std::vector<PlanXY> xy;
    for (const PointPtr& p : t.points)
        xy.push_back({p->east, p->north});
    // The triangulation's indices count positions in `xy`, which was filled in the order of
    // `t.points`, so they address the points directly below.
    t.index = delaunay_triangulate(xy).triangles;
    for (const IndexTriangle& k : t.index)
        t.triangles.push_back(TinTriangle{{t.points[static_cast<std::size_t>(k[0])], t.points[static_cast<std::size_t>(k[1])],
                                           t.points[static_cast<std::size_t>(k[2])]}});
    return cache.emplace(n, std::move(t)).first->second;
}

std::size_t count_lines(const std::vector<ElevationContour>& c)
{
    std::size_t n = 0;
    for (const auto& r : c)
        n += r.polylines.size();
    return n;
}

void BM_GenerateContours(benchmark::State& st)
{
    const Tin& t = tin(static_cast<int>(st.range(0)));
    std::size_t levels = 0, lines = 0;
    for (auto _ : st) {
        // The contours are made and freed inside the loop, so the time includes releasing them.
        std::vector<ElevationContour> c = generate_elevation_contours(t.triangles, 1.0);
        levels = c.size();
        lines = count_lines(c);
        benchmark::DoNotOptimize(c.data());
    }
    st.counters["levels"] = static_cast<double>(levels);
    st.counters["polylines"] = static_cast<double>(lines);
    st.counters["triangles"] = static_cast<double>(t.triangles.size());
}
BENCHMARK(BM_GenerateContours)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GenerateAndSnapContours(benchmark::State& st)
{
    const Tin& t = tin(static_cast<int>(st.range(0)));
    // Worked out once ahead of the loop, so only the generation and the snapping are timed.
    const double tol = _elevation_snap_tol(t.points);
    for (auto _ : st) {
        std::vector<ElevationContour> c = generate_elevation_contours(t.triangles, 1.0);
        snap_elevation_contour_polylines(tol, c);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_GenerateAndSnapContours)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);

// Writes the bytes as they lie in memory, with no header or count; a short write counts as a
// failure.
bool write_raw(const QString& path, const void* data, std::size_t bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    return f.write(static_cast<const char*>(data), static_cast<qint64>(bytes)) == static_cast<qint64>(bytes);
}

// Both generators on the same TIN and levels; the benchmark's own time is ours, the
// counters give both best-of figures and the ratio.
void BM_ContoursVersusMatplotlib(benchmark::State& st)
{
    const Tin& t = tin(static_cast<int>(st.range(0)));
    // Looked up beside this source file through the path given at compile time, so the source tree
    // must still be there at run time.
    const QString script = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("surface_contours_matplotlib.py"));
    QTemporaryDir dir;
    if (!dir.isValid() || !QFileInfo::exists(script)) {
        st.SkipWithError("no temporary folder or script");
        return;
    }
    double zmin = INFINITY, zmax = -INFINITY;
    std::vector<double> xyz;
    for (const PointPtr& p : t.points) {
        xyz.insert(xyz.end(), {p->east, p->north, p->height});
        zmin = std::min(zmin, p->height);
        zmax = std::max(zmax, p->height);
    }
    // The same 1 m interval as the generator call below, so both sides contour the same levels.
    const std::vector<double> levels = contour_levels(zmin, zmax, 1.0);
    const QString prefix = dir.filePath(QStringLiteral("tin"));
    // Three doubles a point, in the order that the .tri indices refer to. Changing the layout of
    // IndexTriangle changes the .tri file that the script reads.
    if (!write_raw(prefix + ".xyz", xyz.data(), xyz.size() * sizeof(double)) ||
        !write_raw(prefix + ".tri", t.index.data(), t.index.size() * sizeof(IndexTriangle)) ||
        !write_raw(prefix + ".lev", levels.data(), levels.size() * sizeof(double))) {
        st.SkipWithError("cannot write the TIN");
        return;
    }
    double mpl = 0, ours_best = INFINITY;
    for (auto _ : st) {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {script, prefix});
        // Waits up to 600000 ms, ten minutes; a process that could not start ends here as well.
        if (!py.waitForFinished(600000) || py.exitCode() != 0) {
            st.SkipWithError("matplotlib run failed");
            return;
        }
        // The first word of the output is the script's time; text that is not a number gives 0,
        // and so a speedup of 0.
        mpl = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char(' ')).value(0).toDouble();
        for (int k = 0; k < 3; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            std::vector<ElevationContour> c = generate_elevation_contours(t.triangles, 1.0);
            // The clock stops before `c` is freed, unlike in the benchmarks above.
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            benchmark::DoNotOptimize(c.data());
            ours_best = std::min(ours_best, s);
        }
        // Reports the fastest single generation, leaving out the Python run and the file writing.
        st.SetIterationTime(ours_best);
    }
    st.counters["levels"] = static_cast<double>(levels.size());
    st.counters["ours_s"] = ours_best;
    st.counters["matplotlib_s"] = mpl;
    // With 2 s for matplotlib and 0.5 s here the ratio is 4; above 1 means this generator is
    // faster.
    st.counters["speedup"] = mpl / ours_best;
}
BENCHMARK(BM_ContoursVersusMatplotlib)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
