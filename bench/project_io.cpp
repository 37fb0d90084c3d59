// Project save and open: the document written to a file and the file read back, as
// File > Save and File > Open do, for sites of 1e5 and 1e6 points with a grid TIN of
// about two triangles per point. Python's json module loading and dumping the same file
// (Debian's /usr/bin/python3) is the outside anchor, timed in the same run.
#include "project/project_document.h"
#include "surface/contour_generation.h"
#include "surface_terrain.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

project::ProjectModel make_site(int n)
{
    project::ProjectModel m;
    m.header.name = QStringLiteral("Участок");
    surface_bench::grid_site(n, m.points, m.tin_triangles);
    // The contours Save writes with the TIN (0.5 m, every fifth an index contour).
    m.elevation_contours = generate_elevation_contours(m.tin_triangles, 0.5);
    apply_index_rule(m.elevation_contours, 2.5);
    return m;
}

void BM_ProjectSave(benchmark::State& state)
{
    const auto m = make_site(static_cast<int>(state.range(0)));
    // Written to a new file as Save does (streamed, not held whole). The file of the
    // run before is removed untimed: Save writes a new file and renames it over the old
    // one, whose pages are let go off the save's path, where truncating a 2 GB file in
    // place would cost a second of its own.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        project::write_project_document(m, project::WriteForm::Save, QStringLiteral("2026-01-01 00:00:00"), f);
        f.close();
    }
}

void BM_ProjectOpen(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    {
        const auto m = make_site(static_cast<int>(state.range(0)));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        project::write_project_document(m, project::WriteForm::Save, QStringLiteral("t"), f);
    }
    state.counters["MB"] = static_cast<double>(QFile(path).size()) / 1e6;
    bool pieces = true, from_file = true;
    for (auto _ : state) {
        auto r = project::read_project_file(path);
        pieces = pieces && r.read_in_pieces;
        from_file = from_file && r.from_file;
        benchmark::DoNotOptimize(r.model.points.data());
        // The model is freed outside the measured time, as the open one is before Open.
        state.PauseTiming();
        r = project::ReadResult();
        state.ResumeTiming();
    }
    state.counters["pieces"] = pieces ? 1 : 0;
    state.counters["from_file"] = from_file ? 1 : 0;
}

// Seconds python took for "load" or "dump" of the file, or a negative value when it
// did not run.
double python_json_seconds(const char* mode, const QString& path)
{
    const QString script = QDir(QStringLiteral(TESKAR_BENCH_DIR)).filePath(QStringLiteral("project_io_json.py"));
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {script, QString::fromLatin1(mode), path});
    if (!py.waitForFinished(1200000) || py.exitStatus() != QProcess::NormalExit || py.exitCode() != 0) {
        std::fprintf(stderr, "python %s: %s\n", mode, py.readAllStandardError().constData());
        return -1.0;
    }
    bool ok = false;
    const double s = QString::fromUtf8(py.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? s : -1.0;
}

void BM_PythonJson(benchmark::State& state, const char* mode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    {
        const auto m = make_site(static_cast<int>(state.range(0)));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        project::write_project_document(m, project::WriteForm::Save, QStringLiteral("t"), f);
    }
    for (auto _ : state) {
        const double s = python_json_seconds(mode, path);
        if (s < 0) {
            state.SkipWithError("python's json did not run");
            return;
        }
        state.SetIterationTime(s);
    }
}

} // namespace

BENCHMARK(BM_ProjectSave)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ProjectOpen)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_PythonJson, load, "load")->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_PythonJson, dump, "dump")->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
