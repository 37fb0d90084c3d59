// Point signs: start-up with a 500-block library and 200 menu icons (the library read,
// flattened and drawn into icons), ezdxf reading the same library in the same run as the
// anchor; and frames of 10^5 and 10^6 placed signs with 10^4 of them in the view.
#include "app/runtime_bootstrap.h"
#include "signs/block_icons.h"
#include "signs/block_library.h"
#include "signs/point_sign_painter.h"

#include <benchmark/benchmark.h>

#include <QDir>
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

// n signs on a square grid at survey coordinates; the view shows 10^4 of them.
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
    QImage img(view.width, view.height, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        img.fill(Qt::white);
        QPainter p(&img);
        paint_point_signs(p, view, false, signs, QStringLiteral("500"));
    }
    st.counters["signs"] = double(signs.size());
}
BENCHMARK(BM_PaintSignsTenThousandInView)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
