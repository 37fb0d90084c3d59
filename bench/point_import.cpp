// Text point import of a 10^6-line survey file: reading, decoding and parsing, as the
// Points > Load from txt flow does before the load command.
#include "app/point_import.h"

#include <QDir>
#include <QFile>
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

void BM_TextImport(benchmark::State& state, bool cyrillic)
{
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("points.txt"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(survey_text(lines, cyrillic));
    }
    for (auto _ : state) {
        const point_import::TextParseResult r = point_import::parse_points_text(point_import::read_points_text_file(path));
        if (static_cast<int>(r.points.size()) != lines)
            state.SkipWithError("wrong point count");
        benchmark::DoNotOptimize(r.points.data());
    }
    state.SetItemsProcessed(state.iterations() * lines);
}

} // namespace

BENCHMARK_CAPTURE(BM_TextImport, ascii, false)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TextImport, utf8_annotations, true)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
