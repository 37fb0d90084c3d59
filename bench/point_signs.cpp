// Point signs: start-up with a 500-block library and 200 menu icons (the library read,
// flattened and drawn into icons), ezdxf reading the same library in the same run as the
// anchor; and frames of 10^5 and 10^6 placed signs with 10^4 of them in the view.
#include "app/runtime_bootstrap.h"
#include "signs/block_drawing.h"
#include "signs/block_icons.h"
#include "signs/block_library.h"
#include "signs/point_sign_painter.h"
#include "signs/point_sign_sprites.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr int kBlocks = 500, kIcons = 200;

QString script() { return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath("point_signs_library.py"); }

struct Library {
    QTemporaryDir dir;
    QString path;
    bool ok = false;
    Library()
    {
        path = dir.filePath(QString::fromUtf8("lib.dxf"));
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {script(), path, QString::number(kBlocks)});
        ok = py.waitForFinished(300000) && py.exitCode() == 0;
    }
};

Library& library()
{
    static Library lib;
    return lib;
}

// Each iteration starts from a fresh program folder, so nothing is cached yet.
void BM_StartupLibraryAndIcons(benchmark::State& st)
{
    if (!library().ok) {
        st.SkipWithError("ezdxf could not write the library");
        return;
    }
    int round = 0;
    for (auto _ : st) {
        st.PauseTiming();
        const QString folder = library().dir.filePath(QStringLiteral("run%1").arg(round++));
        QDir().mkpath(folder + QString::fromUtf8("/условные_знаки"));
        QFile::copy(library().path, folder + QString::fromUtf8("/условные_знаки/Vallorin_lib.dxf"));
        keep_program_folder_in(folder);
        st.ResumeTiming();
        for (int i = 0; i < kIcons; ++i)
            benchmark::DoNotOptimize(block_menu_icon(QString::fromUtf8("%1_Знак_%1").arg(i), 18));
    }
    st.counters["parses"] = block_library_parse_counts().first;
    st.counters["blocks"] = block_local_bbox(QString::fromUtf8("7_Знак_7")) ? 1 : 0;
}
BENCHMARK(BM_StartupLibraryAndIcons)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EzdxfReadsTheSameLibrary(benchmark::State& st)
{
    if (!library().ok) {
        st.SkipWithError("ezdxf could not write the library");
        return;
    }
    for (auto _ : st) {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {script(), QStringLiteral("--read"), library().path});
        if (!py.waitForFinished(120000) || py.exitCode() != 0) {
            st.SkipWithError("ezdxf run failed");
            return;
        }
        st.SetIterationTime(QString::fromUtf8(py.readAllStandardOutput()).trimmed().toDouble());
    }
}
BENCHMARK(BM_EzdxfReadsTheSameLibrary)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// n signs on a square grid at survey coordinates; the view shows 10^4 of them. The second
// argument is the canvas's antialiasing (on when idle, off while panning); "first_ms" is
// the frame that draws the sprites into an empty cache; the third, 0, draws every sign
// as vectors, the measure the sprites are held against.
void BM_PaintSignsTenThousandInView(benchmark::State& st)
{
    if (!library().ok) {
        st.SkipWithError("ezdxf could not write the library");
        return;
    }
    const QString folder = library().dir.filePath(QStringLiteral("paint"));
    QDir().mkpath(folder + QString::fromUtf8("/условные_знаки"));
    QFile::copy(library().path, folder + QString::fromUtf8("/условные_знаки/Vallorin_lib.dxf"));
    keep_program_folder_in(folder);
    const int n = static_cast<int>(st.range(0));
    const int side = static_cast<int>(std::lround(std::sqrt(double(n))));
    std::vector<PointSignPlacement> signs;
    signs.reserve(std::size_t(side) * side);
    const double e0 = 412000.0, n0 = 6171000.0, step = 10.0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            PointSignPlacement s;
            s.block_name = QString::fromUtf8("%1_Знак_%1").arg((i * side + j) % kBlocks);
            s.east = e0 + step * j;
            s.north = n0 + step * i;
            signs.push_back(s);
        }
    SceneState view;
    view.valid = true;
    view.min_east = e0;
    view.min_north = n0;
    view.padding = 0.0;
    view.width = 1920;
    view.height = 1080;
    view.scale = 1920.0 / (100 * step * 16.0 / 9.0 * 0.75); // about 100 x 100 signs in view
    const bool antialias = st.range(1) != 0, sprites = st.range(2) != 0;
    QImage img(view.width, view.height, QImage::Format_ARGB32_Premultiplied);
    auto frame = [&] {
        img.fill(Qt::white);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, antialias);
        if (sprites) {
            paint_point_signs(p, view, false, signs, QStringLiteral("500"));
            return;
        }
        // The vector drawing of every sign, the anchor of the sprites.
        p.setTransform(view.transform());
        const QRectF box = view.transform().inverted().mapRect(QRectF(0, 0, view.width, view.height));
        draw_geodetic_placements(p, signs, QStringLiteral("500"), false, box, false);
    };
    PointSignSprites::clear_cache();
    QElapsedTimer first;
    first.start();
    frame();
    st.counters["first_ms"] = double(first.nsecsElapsed()) / 1e6;
    for (auto _ : st)
        frame();
    st.counters["signs"] = double(signs.size());
    st.counters["sprites"] = double(PointSignSprites::cached_count());
}
BENCHMARK(BM_PaintSignsTenThousandInView)
    ->ArgNames({"placed", "aa", "sprites"})
    ->Args({100000, 1, 1})
    ->Args({1000000, 1, 1})
    ->Args({100000, 0, 1})
    ->Args({1000000, 0, 1})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
