// GeoJSON of 10^3 forest areas of 1 ha each at 1:1000 (some 1.1x10^5 features): the
// vegetation layer alone, the whole export to a file, and Python's json.dumps of the same
// document (Debian's /usr/bin/python3) as the outside anchor, timed in the same run.
#include "export/geojson_export.h"
#include "project/project.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A 32 x 32 block of 100 m squares (1 ha each) with 20 m lanes, at survey-like coordinates.
void fill_forest_site(Project& p)
{
    p.survey_scale = QStringLiteral("1000");
    std::vector<AreaSymbolRecord> areas;
    for (int i = 0; i < 1000; ++i) {
        // The 120 m step is the 100 m side plus the 20 m lane. Columns wrap at 32, so the last row
        // is partial: i = 999 gives column 7, row 31, with its corner at e = 473140, n = 2204920.
        const double e = 472300.0 + 120.0 * (i % 32), n = 2201200.0 + 120.0 * (i / 32);
        AreaSymbolRecord r;
        // make_point takes north before east. The corners run counterclockwise seen with east to
        // the right, and the first one is not repeated at the end.
        r.contour = {make_point("", n, e, 150.0), make_point("", n, e + 100, 151.0),
                     make_point("", n + 100, e + 100, 152.0), make_point("", n + 100, e, 151.5)};
        areas.push_back(std::move(r));
    }
    p.forest_areas.assign(std::move(areas));
}

void BM_GeoJsonForestLayer(benchmark::State& st)
{
    Project p;
    fill_forest_site(p);
    for (auto _ : st) {
        GeoJSONExporter ex;
        _export_vegetation(p, ex, 1.0);
        // The count has to be read before clear() empties the exporter.
        st.counters["features"] = static_cast<double>(ex.get_feature_count());
        st.PauseTiming();
        // ex is destroyed after timing resumes, so dropping the features here, while paused, keeps
        // that work out of the result.
        ex.clear();
        st.ResumeTiming();
    }
}
// One iteration per repetition: the function runs five times, refilling the site untimed each
// time, and only the statistics are printed.
BENCHMARK(BM_GeoJsonForestLayer)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_GeoJsonForestExport(benchmark::State& st)
{
    Project p;
    fill_forest_site(p);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("forest.geojson"));
    for (auto _ : st)
        if (!export_model_to_geojson(p, path))
            st.SkipWithError("the export failed");
}
BENCHMARK(BM_GeoJsonForestExport)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PythonJsonDumpsSameFeatures(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("forest.geojson"));
    Project p;
    fill_forest_site(p);
    // Written before the loop, so the export is not part of Python's time.
    if (!export_model_to_geojson(p, path)) {
        st.SkipWithError("the export failed");
        return;
    }
    const QString script = QDir(QStringLiteral(TESKAR_BENCH_DIR)).filePath(QStringLiteral("geojson_areas_json.py"));
    for (auto _ : st) {
        QProcess py;
        py.start(QStringLiteral("/usr/bin/python3"), {script, path});
        // The wait is limited to ten minutes; the exit status and code are read only once the
        // process has finished.
        bool ok = py.waitForFinished(600000) && py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
        const double s = ok ? QString::fromUtf8(py.readAllStandardOutput()).trimmed().toDouble(&ok) : -1.0;
        if (!ok) {
            std::fprintf(stderr, "python: %s\n", py.readAllStandardError().constData());
            st.SkipWithError("python's json did not run");
            return;
        }
        // Seconds as printed by the script: 0.85 would be reported as 850 ms.
        st.SetIterationTime(s);
    }
}
BENCHMARK(BM_PythonJsonDumpsSameFeatures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
