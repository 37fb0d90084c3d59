// Painting line signs: 10 km of metal fence at 1:500 (3334 squares) in one frame, and
// 10^5 fences of 100 m of which 10^3 lie in the view; matplotlib's Agg renderer drawing
// the fence frame's primitives is timed in the same run (Debian's /usr/bin/python3).
#include "selection/scene_style_overrides.h"
#include "signs/line_sign_paint_gui.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Times the painting of fence signs into an off-screen image of kW by kH pixels, once for one long
// fence and once for a large set of short ones. Both cases build their records and view outside
// the timed loop, then repaint one image through paint_frame. The third case records the long
// fence's primitives, maps them to pixels with the same view and hands them to a Python script
// through two files, reporting the time the script prints.
constexpr int kW = 1920, kH = 1080;

SceneState view_of(double e0, double n0, double metres_wide)
{
    // The scale comes from the width alone, so the image's aspect ratio decides the height
    // covered: 2600 m across gives about 0.738 px per metre and 1462.5 m of height.
    SceneState s;
    s.valid = true;
    s.min_east = e0;
    s.min_north = n0;
    s.padding = 0.0;
    s.width = kW;
    s.height = kH;
    s.scale = kW / metres_wide;
    return s;
}

// A 10 km fence zigzagging across a 2.5 km view at survey coordinates.
LineSignRecord long_fence()
{
    LineSignRecord r;
    r.block_name = QString::fromUtf8("ограды металлические высотой 1м и более");
    const double e0 = 412000.0, n0 = 6171000.0;
    double length = 0.0;
    // Vertices run 25 to a row, 100 m apart in east and alternating 60 m in north, with a long leg
    // back to start the next row 400 m up. Two rows and the leg between them make about 8041 m, so
    // the second return leg is cut after about 1959 m. The 1e-9 slack keeps rounding in the sum
    // from adding one more tiny leg.
    for (int i = 0; length < 10000.0 - 1e-9; ++i) {
        QPointF p(e0 + 100.0 * (i % 25), n0 + 400.0 * (i / 25) + (i % 2) * 60.0);
        if (!r.vertices.empty()) {
            const QPointF q(r.vertices.back().east, r.vertices.back().north);
            const double d = std::hypot(p.x() - q.x(), p.y() - q.y());
            if (length + d > 10000.0)  // the last leg ends at 10 km exactly
                p = q + (p - q) * ((10000.0 - length) / d);
            length += std::hypot(p.x() - q.x(), p.y() - q.y());
        }
        r.vertices.push_back({QString(), p.x(), p.y()});
    }
    return r;
}

void paint_frame(const SceneState& st, const std::vector<LineSignRecord>& records, QImage& img)
{
    // Wiping the image first makes each frame start from the same background instead of piling up
    // on the last one.
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    paint_line_sign_records(p, st, false, QStringLiteral("lines_fences"), records, SceneStyleOverrideMap(), 0.5);
}

void BM_MetalFence10kmFrame(benchmark::State& st)
{
    const std::vector<LineSignRecord> records{long_fence()};
    const SceneState view = view_of(411950.0, 6170950.0, 2600.0);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st)
        paint_frame(view, records, img);
    // A fixed figure, not counted here; the matplotlib case counts its own squares.
    st.counters["squares"] = 3334;
}
BENCHMARK(BM_MetalFence10kmFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HundredThousandFences1000InView(benchmark::State& st)
{
    std::vector<LineSignRecord> records;
    records.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        LineSignRecord r;
        r.block_name = QString::fromUtf8("ограды деревянные");
        // The grid has 316 columns at a 150 m pitch, so each 100 m fence leaves a 50 m gap before
        // the next; i = 316 starts the second row.
        const double e = 400000.0 + 150.0 * (i % 316), n = 6100000.0 + 150.0 * (i / 316);
        r.vertices = {{QString(), e, n}, {QString(), e + 100.0, n}};
        records.push_back(std::move(r));
    }
    // About 32 x 32 records in the view.
    const SceneState view = view_of(400000.0, 6100000.0, 4700.0);
    QImage img(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st)
        paint_frame(view, records, img);
}
BENCHMARK(BM_HundredThousandFences1000InView)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The fence frame's primitives, drawn by matplotlib Agg; its best time in seconds.
void BM_MatplotlibAggSameFenceFrame(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("fence"));
    RecordingSignCanvas rec;
    const LineSignRecord fence = long_fence();
    draw_line_sign_polyline(rec, fence.block_name, line_sign_points(fence), 0.5, false);
    // This view and the 0.5 above must stay equal to those of the frame benchmark, or the two
    // timings would cover different drawings.
    const SceneState view = view_of(411950.0, 6170950.0, 2600.0);
    const QTransform t = view.transform();
    QFile lin(prefix + QStringLiteral(".lin")), pol(prefix + QStringLiteral(".pol"));
    if (!lin.open(QIODevice::WriteOnly) || !pol.open(QIODevice::WriteOnly)) {
        st.SkipWithError("cannot write the primitives");
        return;
    }
    std::size_t squares = 0;
    for (const RecordingSignCanvas::Item& i : rec.items()) {
        QFile& f = i.kind == RecordingSignCanvas::Kind::polygon ? pol : lin;
        if (i.kind == RecordingSignCanvas::Kind::polygon) {
            if (i.brush)  // the white fills; the outlines are the same squares
                continue;
            ++squares;
        } else if (i.kind != RecordingSignCanvas::Kind::line) {
            continue;
        }
        for (const QPointF& p : i.points) {
            const QPointF s = t.map(p);
            const double xy[2] = {s.x(), s.y()};
            // Raw native doubles, x then y in pixels, with no header or count, so the script has
            // to know the layout.
            f.write(reinterpret_cast<const char*>(xy), sizeof(xy));
        }
    }
    // Closing flushes the buffered data before the script opens the files.
    lin.close();
    pol.close();
    // Found beside this source file through __FILE__, so the source tree must still be in place at
    // run time.
    const QString script =
        QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("line_signs_matplotlib.py"));
    double best = 0.0;
    for (auto _ : st) {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {script, prefix, QString::number(kW), QString::number(kH)});
        if (!py.waitForFinished(120000) || py.exitCode() != 0) {
            st.SkipWithError("matplotlib run failed");
            return;
        }
        best = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char(' ')).value(0).toDouble();
        // Reports the script's own figure, which leaves process start-up out of the result; the
        // counter below keeps the last run's value.
        st.SetIterationTime(best);
    }
    st.counters["squares"] = static_cast<double>(squares);
    st.counters["matplotlib_ms"] = best * 1000.0;
}
BENCHMARK(BM_MatplotlibAggSameFenceFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QGuiApplication, which picks its platform plugin on construction; it
    // replaces any value already set.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
