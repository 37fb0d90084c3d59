// File > Export KML of a survey of 10^5 (and 10^6) labelled points (name and height
// texts beside each point) in WGS 84 / UTM zone 37N: the whole export (temporary DXF,
// read back, conversion, save), the conversion alone, and GDAL's ogr2ogr converting the
// same DXF with the same WKT as the outside anchor.
#include "export/kml_export.h"
#include "project/project_document.h"
#include "surface_terrain.h"
#include "window_bench_main.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

namespace {

QString utm37n_wkt()
{
    QFile f(QStringLiteral(TESKAR_SOURCE_RESOURCES "/converter/msk_prj.json"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(f.readAll())
        .object()["local_coordinate_systems"]
        .toObject()["WGS 84 / UTM zone 37N"]
        .toObject()["prj"]
        .toString();
}

const DxfExportSnapshot& snapshot(int n)
{
    static std::map<int, DxfExportSnapshot> cache;
    auto it = cache.find(n);
    if (it != cache.end())
        return it->second;
    DxfExportSnapshot snap;
    snap.points = surface_bench::terrain_points(n);
    for (std::size_t i = 0; i < snap.points.size(); ++i)
        snap.points[i]->name = QString::number(i + 1);
    return cache.emplace(n, std::move(snap)).first->second;
}

void BM_KmlExport(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    const DxfExportSnapshot& snap = snapshot(n);
    const QString wkt = utm37n_wkt();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.kml"));
    for (auto _ : st)
        _export_scene_to_kml(snap, path, wkt, QStringLiteral("bench"), QStringLiteral("English"));
    st.counters["kml_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_KmlExport)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_KmlExport)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The DXF the export writes first, made once per size.
QString site_dxf(QTemporaryDir& dir, int n)
{
    const QString path = dir.filePath(QStringLiteral("site.dxf"));
    export_scene_to_dxf(snapshot(n), path, dxf::Version::R2010);
    return path;
}

void BM_KmlConvertDxf(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString dxf = site_dxf(dir, static_cast<int>(st.range(0)));
    const QString wkt = utm37n_wkt();
    for (auto _ : st)
        _convert_dxf_to_kml_by_layers(dxf, dir.filePath(QStringLiteral("site.kml")), wkt, QStringLiteral("bench"),
                                      QStringLiteral("English"));
}
BENCHMARK(BM_KmlConvertDxf)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

// The sizes the export's memory is weighed against: the project file of the same site
// (points only, as Save writes it) and the DXF the export writes first.
void BM_KmlSiteFiles(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.json"));
    project::ProjectModel m;
    m.header.name = QStringLiteral("bench");
    m.points = snapshot(n).points;
    for (auto _ : st) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        project::write_project_document(m, project::WriteForm::Save, QStringLiteral("2026-01-01 00:00:00"), f);
    }
    st.counters["project_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    st.counters["dxf_MB"] = static_cast<double>(QFileInfo(site_dxf(dir, n)).size()) / 1e6;
}
BENCHMARK(BM_KmlSiteFiles)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Ogr2ogrSameDxf(benchmark::State& st)
{
    QTemporaryDir dir;
    const QString dxf = site_dxf(dir, static_cast<int>(st.range(0)));
    const QString wkt = utm37n_wkt();
    for (auto _ : st) {
        QFile::remove(dir.filePath(QStringLiteral("ogr.kml")));
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(QStringLiteral("ogr2ogr"), {QStringLiteral("-f"), QStringLiteral("KML"), dir.filePath(QStringLiteral("ogr.kml")),
                                            dxf, QStringLiteral("-s_srs"), wkt, QStringLiteral("-t_srs"),
                                            QStringLiteral("EPSG:4326")});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            st.SkipWithError("ogr2ogr failed");
            break;
        }
        st.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_Ogr2ogrSameDxf)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmarks(argc, argv);
}
