// The data manager at survey size and on the inputs that broke it: faces wound one way,
// whole contour lines, labels of a DXF, Windows-1251 names, failures that name their
// line, and every output of a 10^5-point survey read back by readers of its own.
#include "common/test_support.h"
#include "standalone/data_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>

using test_support::run_python;

namespace {

QString script(const char* name)
{
    return QDir(test_support::scripts_dir()).filePath(QStringLiteral("standalone/") + QString::fromLatin1(name));
}

class DataManagerSurvey : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    QString write(const char* name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    QTemporaryDir dir;
};

// Twice the plan area of a face, relative to its first corner.
double twice_area(const DataSurface& s, const std::array<int, 3>& f)
{
    const Vertex3 &a = s.vertices[std::size_t(f[0])], &b = s.vertices[std::size_t(f[1])], &c = s.vertices[std::size_t(f[2])];
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

} // namespace

TEST_F(DataManagerSurvey, EveryFaceOfASquareWithItsCentreWindsCounterClockwise)
{
    DataManager dm;
    const double x0 = 7400000.25, y0 = 6172000.5;
    dm.points = std::vector<DataPointRow>{{x0, y0, 1}, {x0 + 10, y0, 2}, {x0 + 10, y0 + 10, 3}, {x0, y0 + 10, 4},
                                          {x0 + 5, y0 + 5, 5}};
    ASSERT_TRUE(dm.build_tin());
    ASSERT_EQ(dm.tin->faces.size(), 4u);
    for (const auto& f : dm.tin->faces) {
        EXPECT_NE(std::find(f.begin(), f.end(), 4), f.end()); // each face has the centre
        EXPECT_NEAR(twice_area(*dm.tin, f), 50.0, 1e-6);       // a quarter of the square, counter-clockwise
    }
    // A stored surface wound the other way is turned; a face of no area stays.
    DataSurface s{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 2, 3}}};
    wind_faces_counter_clockwise(s);
    EXPECT_EQ(s.faces[0], (std::array<int, 3>{0, 2, 1}));
    EXPECT_EQ(s.faces[1], (std::array<int, 3>{0, 2, 3}));
}

TEST_F(DataManagerSurvey, Windows1251NamesAndFailuresThatNameTheirLine)
{
    // "Репер 1" and "угол дома" in Windows-1251, as a Russian surveying program writes them.
    const QByteArray cp1251 = QByteArray("7400000.5 6172000.25 101.5 \xD0\xE5\xEF\xE5\xF0 \xF3\xE3\xEE\xEB \xE4\xEE\xEC\xE0\r\n")
                            + "7400001 6172001 102\r\n";
    DataManager dm;
    ASSERT_TRUE(dm.load_txt(write("cp1251.txt", cp1251)));
    ASSERT_EQ(dm.points->size(), 2u);
    EXPECT_EQ((*dm.points)[0].name, QString::fromUtf8("Репер"));
    EXPECT_EQ((*dm.points)[0].description, QString::fromUtf8("угол дома"));
    EXPECT_EQ((*dm.points)[1].name, QString());
    EXPECT_FALSE(dm.last_load_failure);

    const QString bad = write("bad.txt", "1 2 3\n\n4 5 six\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.load_txt(bad));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error loading TXT: line 3: could not convert string to float: 'six'\n");
    ASSERT_TRUE(dm.last_load_failure);
    EXPECT_EQ(dm.last_load_failure->file, bad);
    EXPECT_EQ(dm.last_load_failure->line, 3);
    EXPECT_EQ(dm.last_load_failure->reason, QStringLiteral("could not convert string to float: 'six'"));
    EXPECT_EQ(dm.points->size(), 2u);

    // The DXF reader's reason carries its line.
    const QString dxf = write("bad.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\nnot a number\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.load_dxf(dxf));
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(dm.last_load_failure);
    EXPECT_EQ(dm.last_load_failure->file, dxf);
    EXPECT_EQ(dm.last_load_failure->line, 7);
    EXPECT_TRUE(dm.last_load_failure->reason.contains(QStringLiteral("not a number"))) << dm.last_load_failure->reason.toStdString();
    EXPECT_FALSE(dm.last_load_failure->reason.contains(QStringLiteral("at line")));
}

// Every output of a 10^5-point survey (with duplicates and a collinear row) read back by
// numpy, ElementTree, ogrinfo and ezdxf: counts, coordinates to 1e-6 m, winding.
TEST_F(DataManagerSurvey, OutputsOfAHundredThousandPointsReadBackWhole)
{
    const QString txt = path("survey.txt");
    QString out, err;
    ASSERT_EQ(run_python({script("make_survey.py"), txt, QStringLiteral("100000")}, &out, &err), 0) << err.toStdString();
    DataManager dm;
    ASSERT_TRUE(dm.load_txt(txt));
    ASSERT_EQ(dm.points->size(), 100000u);
    ASSERT_TRUE(dm.build_tin());
    for (const auto& f : dm.tin->faces)
        ASSERT_GT(twice_area(*dm.tin, f), 0.0);
    ASSERT_TRUE(dm.build_contours(1.0));
    // Whole lines: no two lines of a level end where one another ends.
    std::map<std::tuple<double, double, double>, int> ends;
    for (const auto& line : dm.contours) {
        if (line.front() == line.back())
            continue;
        ++ends[{line.front()[0], line.front()[1], line.front()[2]}];
        ++ends[{line.back()[0], line.back()[1], line.back()[2]}];
    }
    for (const auto& e : ends)
        ASSERT_EQ(e.second, 1) << std::get<0>(e.first) << " " << std::get<1>(e.first);
    const auto& r = *dm.points;
    auto at = [&](int i) { return DataList{r[std::size_t(i)].x, r[std::size_t(i)].y, r[std::size_t(i)].z}; };
    dm.symbols = {DataMap{{QStringLiteral("type"), QStringLiteral("forest")},
                          {QStringLiteral("points"), DataList{at(0), at(1), at(2)}}},
                  DataMap{{QStringLiteral("type"), QStringLiteral("cliff")},
                          {QStringLiteral("points"), DataList{at(3), at(4)}}}};
    const QStringList files{path("s.stl"), path("s.obj"), path("s.vtk"), path("s.x3d"), path("s.geojson"), path("s.dxf")};
    ASSERT_TRUE(dm.save_stl(files[0]));
    ASSERT_TRUE(dm.save_obj(files[1]));
    ASSERT_TRUE(dm.save_vtk(files[2]));
    ASSERT_TRUE(dm.save_x3d(files[3]));
    ASSERT_TRUE(dm.save_geojson(files[4]));
    // The DXF without the surface: ezdxf takes minutes over 10^6 entities of the faces'
    // polylines, and they add nothing that the other readers don't check.
    DataManager plain = dm;
    plain.tin.reset();
    ASSERT_TRUE(plain.save_dxf(files[5]));
    ASSERT_EQ(run_python(QStringList{script("check_survey_outputs.py"), txt} + files, &out, &err, 240000), 0)
        << err.toStdString();
    const QJsonObject j = QJsonDocument::fromJson(out.toUtf8()).object();
    const double faces = double(dm.tin->faces.size());
    for (const char* kind : {"obj", "vtk", "x3d"}) {
        const QJsonObject o = j[QLatin1String(kind)].toObject();
        EXPECT_EQ(o[QStringLiteral("vertices")].toDouble(), 100000) << kind;
        EXPECT_EQ(o[QStringLiteral("faces")].toDouble(), faces) << kind;
        EXPECT_LE(o[QStringLiteral("max_err")].toDouble(), 1e-6) << kind;
        EXPECT_EQ(o[QStringLiteral("cw")].toDouble(), 0) << kind;
    }
    EXPECT_EQ(j[QStringLiteral("vtk")].toObject()[QStringLiteral("type")].toString(), QStringLiteral("double"));
    const QJsonObject stl = j[QStringLiteral("stl")].toObject();
    EXPECT_EQ(stl[QStringLiteral("facets")].toDouble(), faces);
    EXPECT_EQ(stl[QStringLiteral("cw")].toDouble(), 0);
    EXPECT_EQ(stl[QStringLiteral("normal_down")].toDouble(), 0);
    EXPECT_LE(stl[QStringLiteral("normal_err")].toDouble(), 1e-6);
    EXPECT_LE(stl[QStringLiteral("max_err")].toDouble(), 1e-6);
    const QJsonObject geo = j[QStringLiteral("geojson")].toObject();
    const QJsonObject kinds = geo[QStringLiteral("kinds")].toObject();
    EXPECT_EQ(kinds[QStringLiteral("POINT")].toDouble(), 100000);
    EXPECT_EQ(kinds[QStringLiteral("POLYGON")].toDouble(), faces + 1);
    EXPECT_EQ(kinds[QStringLiteral("LINESTRING")].toDouble(), double(dm.contours.size()) + 1);
    EXPECT_EQ(geo[QStringLiteral("invalid")].toDouble(), 0);
    EXPECT_EQ(geo[QStringLiteral("cw_rings")].toDouble(), 0);
    EXPECT_LE(geo[QStringLiteral("point_max_err")].toDouble(), 1e-6);
    const QJsonObject dxf = j[QStringLiteral("dxf")].toObject();
    const QJsonObject dk = dxf[QStringLiteral("kinds")].toObject();
    EXPECT_EQ(dk[QStringLiteral("POINT")].toDouble(), 100000);
    EXPECT_EQ(dk[QStringLiteral("TEXT")].toDouble(), 100000);
    EXPECT_EQ(dk[QStringLiteral("POLYLINE")].toDouble(), double(dm.contours.size()) + 2);
    EXPECT_LE(dxf[QStringLiteral("point_max_err")].toDouble(), 1e-6);
}
