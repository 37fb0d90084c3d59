// Text point import of a 10^6-line survey file: reading, decoding and parsing, as the
// Points > Load from txt flow does before the load command; numpy.loadtxt of the same
// file is timed in the same run (Debian's /usr/bin/python3) as the outside anchor.
// Freeing the points is left out of the time: the load keeps them.
#include "app/point_import.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>

namespace {

QByteArray survey_text(int lines, bool cyrillic)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> n(5400000.0, 5410000.0), e(7300000.0, 7310000.0), h(100.0, 300.0);
    QByteArray out;
    out.reserve(lines * 56);
    char buf[160];
    for (int i = 0; i < lines; ++i) {
        const int len = std::snprintf(buf, sizeof buf, "%d %.3f %.3f %.2f %s\n", i + 1, n(rng), e(rng), h(rng),
                                      cyrillic ? "\xD1\x83\xD0\xB3\xD0\xBE\xD0\xBB" : "corner");
        out.append(buf, len);
    }
    return out;
}

bool write_survey(const QString& path, int lines, bool cyrillic)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(survey_text(lines, cyrillic)) >= 0;
}

// Median seconds of numpy.loadtxt on the file, or a negative value when it did not run.
double numpy_loadtxt_seconds(const QString& path, int lines)
{
    const QString script =
        QFileInfo(QStringLiteral(__FILE__)).absoluteDir().filePath(QStringLiteral("point_import_numpy.py"));
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {script, path});
    if (!py.waitForFinished(600000) || py.exitCode() != 0)
        return -1.0;
    const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char(' '));
    return out.value(1).trimmed().toInt() == lines ? out.value(0).toDouble() : -1.0;
}

void BM_TextImport(benchmark::State& state, bool cyrillic)
{
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("points.txt"));
    if (!write_survey(path, lines, cyrillic)) {
        state.SkipWithError("cannot write the survey file");
        return;
    }
    for (auto _ : state) {
        point_import::TextParseResult r = point_import::read_points_text_file_parsed(path);
        if (static_cast<int>(r.points.size()) != lines)
            state.SkipWithError("wrong point count");
        benchmark::DoNotOptimize(r.points.data());
        state.PauseTiming();
        r = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

// The anchor: numpy.loadtxt of the same kind of file, as the benchmark's own time.
void BM_NumpyLoadtxt(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("points.txt"));
    if (!write_survey(path, lines, false)) {
        state.SkipWithError("cannot write the survey file");
        return;
    }
    for (auto _ : state) {
        const double s = numpy_loadtxt_seconds(path, lines);
        if (s < 0) {
            state.SkipWithError("numpy.loadtxt did not run");
            return;
        }
        state.SetIterationTime(s);
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_TextImport, ascii, false)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_TextImport, utf8_annotations, true)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NumpyLoadtxt)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
