// Data manager: TXT and DXF point readers and the DXF, STL, OBJ, VTK, X3D and GeoJSON
// writers, checked against ezdxf and Python's json and xml readers.
#include "common/test_support.h"
#include "standalone/data_manager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <set>

using test_support::run_python;

namespace {

// Feeds small hand-made inputs to a DataManager and compares what it then holds, and what it
// writes, with exact values. The fixture gives each test its own temporary folder: write() puts an
// input there and returns the path for a loader, and saved files come back as raw text through
// read() or as JSON printed by a Python script through python_reads(). Tests of the writers mostly
// set points, contours, tin and symbols directly, so they don't depend on a loader. Failures are
// judged by the state left behind as well as by the return value: earlier points, contours or
// output files must survive a refused call.
class DataManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder to write in.
        ASSERT_TRUE(dir.isValid());
        // The variable is set for the whole process, so code that looks up HOME during the test
        // lands in the temporary folder.
        qputenv("HOME", dir.path().toUtf8());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Returns the full path so that a call can stand inside load_txt() or load_dxf(). The local
    // QFile is closed, and its buffer flushed, when the function returns, so the loader finds the
    // whole file. EXPECT is used because ASSERT can't stand in a function that returns a value.
    QString write(const char* name, const QByteArray& bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static QString read(const QString& p)
    {
        QFile f(p);
        // The marker keeps a file that can't be opened apart from an empty one when a comparison
        // fails.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }
    // The script gets the kind and the path and answers with one JSON object on its output. A
    // non-zero exit is recorded with the script's error text but doesn't stop the test; output
    // that isn't JSON turns into an empty object.
    static QJsonObject python_reads(const char* kind, const QString& file)
    {
        QString out, err;
        const int rc = run_python({QDir(test_support::scripts_dir()).filePath(QStringLiteral("standalone/read_outputs.py")),
                                   QString::fromLatin1(kind), file},
                                  &out, &err);
        EXPECT_EQ(rc, 0) << err.toStdString();
        return QJsonDocument::fromJson(out.toUtf8()).object();
    }
    // The two-face surface of the writer tests.
    static DataSurface two_faces()
    {
        // The unit square cut along the diagonal from (1,0) to (0,1). The first face lies flat at
        // z = 0, the second rises to z = 1 at vertex 3, and both run counter-clockwise seen from
        // above.
        return DataSurface{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 2}, {1, 3, 2}}};
    }
    // Deletes the folder and its contents when the fixture is destroyed after each test.
    QTemporaryDir dir;
};

} // namespace

TEST_F(DataManagerTest, TxtRowsNamesAndDescriptions)
{
    DataManager dm;
    // Six lines give three rows: the blank line, "1 2" and "lonely" have fewer than three words
    // and are passed over without an error. Tabs, leading spaces and runs of spaces all count as
    // separators.
    ASSERT_TRUE(dm.load_txt(write("a.txt", "1 2 3\n\n  512000.25\t6234000.5 101.2 P1 edge of  road \n1 2\nlonely\n"
                                           "-1e3 +2.5 0 P2\n")));
    ASSERT_TRUE(dm.points);
    ASSERT_EQ(dm.points->size(), 3u);
    const auto& r = *dm.points;
    EXPECT_EQ(r[0].name, QString());
    EXPECT_EQ(r[0].description, QString());
    EXPECT_EQ(r[1].x, 512000.25);
    EXPECT_EQ(r[1].y, 6234000.5);
    EXPECT_EQ(r[1].name, QStringLiteral("P1"));
    // The words from the fifth on are joined with single spaces, so the double space inside and
    // the one at the end of the line are gone.
    EXPECT_EQ(r[1].description, QStringLiteral("edge of road"));
    EXPECT_EQ(r[2].x, -1000.0);
    EXPECT_EQ(r[2].name, QStringLiteral("P2"));

    DataManager empty;
    // An empty file is a successful load of no rows: points is set but empty, unlike after a
    // failed first load, which leaves it unset.
    ASSERT_TRUE(empty.load_txt(write("e.txt", "")));
    ASSERT_TRUE(empty.points);
    EXPECT_TRUE(empty.points->empty());
}

// Loading is all or nothing: in "1 2 3\n4 5 six" the first line is good, yet its row must not
// replace or join the rows already held.
TEST_F(DataManagerTest, TxtFailureKeepsThePreviousPoints)
{
    // Each faulty line has at least three words, so it isn't passed over as too short, and one of
    // its first three words is no usable number. 1e999 is well-formed but too large for a double.
    const struct {
        const char* text;
        int line; // of the fault, 0 when not checked
    } bad[] = {{"X Y Z\n1 2 3\n", 0}, {"1,5 2 3\n", 0}, {"P1 1 2 3\n", 0}, {"1 2 3\n4 5 six\n", 0},
               // Words that read as numbers but are no coordinates.
               {"1 2 3\n4 nan 6\n", 2}, {"inf 2 3\n", 1}, {"1 2 -Infinity\n", 1}, {"1e999 2 3\n", 1}};
    for (const auto& c : bad) {
        // A fresh manager with one known row for each case, so a replaced or partly loaded list
        // shows up in the size or the name.
        DataManager dm;
        ASSERT_TRUE(dm.load_txt(write("good.txt", "7 8 9 KEEP\n")));
        testing::internal::CaptureStdout();
        EXPECT_FALSE(dm.load_txt(write("bad.txt", c.text))) << c.text;
        const std::string out = testing::internal::GetCapturedStdout();
        // rfind with position 0 matches only at the start, so this is a starts-with check; the
        // rest of the message differs from case to case.
        EXPECT_EQ(out.rfind("Error loading TXT: ", 0), 0u) << out;
        ASSERT_EQ(dm.points->size(), 1u);
        EXPECT_EQ(dm.points->front().name, QStringLiteral("KEEP"));
        if (c.line) {
            ASSERT_TRUE(dm.last_load_failure.has_value());
            EXPECT_EQ(dm.last_load_failure->line, c.line) << c.text;
        }
    }
    DataManager dm;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.load_txt(path("missing.txt")));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(dm.points);
}

TEST_F(DataManagerTest, DxfPointsTakeNearTextsAndWriteBackAudited)
{
    QString handles, err;
    const QString in = path("points.dxf");
    ASSERT_EQ(run_python({QDir(test_support::scripts_dir()).filePath(QStringLiteral("standalone/make_point_dxf.py")), in},
                         &handles, &err),
              0)
        << err.toStdString();
    // The second line is the name expected for the point whose text is too far away. Splitting on
    // \n alone would leave a carriage return on it, which trimmed() below removes.
    const QStringList h = handles.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(h.size(), 2);
    DataManager dm;
    ASSERT_TRUE(dm.load_dxf(in));
    ASSERT_EQ(dm.points->size(), 2u);
    EXPECT_EQ((*dm.points)[0].name, QStringLiteral("Репер 1")); // 0.5 away
    EXPECT_EQ((*dm.points)[1].name, h[1].trimmed());            // exactly 1.0 away: the handle stays
    EXPECT_EQ((*dm.points)[1].z, 12.5);

    dm.contours = {{{500000, 6200000, 11}, {500005, 6200000, 11}}};
    dm.tin = DataSurface{{{500000, 6200000, 10}, {500010, 6200000, 12.5}, {500000, 6200010, 11}}, {{0, 1, 2}}};
    dm.symbols = {DataMap{{QStringLiteral("type"), QStringLiteral("area")},
                          {QStringLiteral("points"), DataList{DataList{0.0, 0.0, 0.0}, DataList{10.0, 0.0, 0.0},
                                                              DataList{0.0, 10.0, 0.0}}}},
                  DataMap{{QStringLiteral("type"), QStringLiteral("line")},
                          {QStringLiteral("name"), QStringLiteral("Камни")},
                          {QStringLiteral("coordinates"), DataList{DataList{20.0, 0.0, 1.0}, DataList{30.0, 0.0, 1.0},
                                                                   DataList{30.0, 10.0, 1.0}}}},
                  DataMap{{QStringLiteral("symbol_type"), QStringLiteral("line")},
                          {QStringLiteral("coordinates"), DataList{DataList{1.0, 1.0, 1.0}, DataList{2.0, 2.0, 2.0}}}},
                  DataMap{{QStringLiteral("type"), QStringLiteral("area")},
                          {QStringLiteral("points"), DataList{DataList{5.0, 5.0, 5.0}}}},
                  DataValue(QStringLiteral("not a map"))};
    const QString out = path("out.dxf");
    ASSERT_TRUE(dm.save_dxf(out));
    const QJsonObject e = test_support::check_dxf_with_ezdxf(out);
    EXPECT_TRUE(e[QStringLiteral("strict_ok")].toBool());
    EXPECT_TRUE(e[QStringLiteral("audit_errors")].toArray().isEmpty());
    QStringList types;
    for (const auto& v : e[QStringLiteral("entities")].toArray())
        types << v.toObject()[QStringLiteral("type")].toString();
    // By source: two points with a label each, the contour, the face, then the symbols. The first
    // area gives an outline and a hatch, and so does the named line with three coordinates; the
    // entry with only symbol_type gives a plain polyline. The area of one point and the value that
    // isn't a map write nothing and don't fail the save.
    EXPECT_EQ(types, (QStringList{"POINT", "TEXT", "POINT", "TEXT", "POLYLINE", "POLYLINE", "LWPOLYLINE", "HATCH",
                                  "LWPOLYLINE", "HATCH", "POLYLINE"}));
    const QJsonArray ents = e[QStringLiteral("entities")].toArray();
    EXPECT_EQ(ents[1].toObject()[QStringLiteral("text")].toString(), QStringLiteral("Репер 1"));
    EXPECT_EQ(ents[1].toObject()[QStringLiteral("height")].toDouble(), 2.5);
    EXPECT_EQ(ents[3].toObject()[QStringLiteral("text")].toString(), h[1].trimmed());
    EXPECT_EQ(ents[5].toObject()[QStringLiteral("vertices")].toArray().size(), 3); // face not closed
    const QJsonObject area = ents[6].toObject();
    // Three corners come back as four vertices, and bit 1 of the flags, the closed bit, is set as
    // well.
    EXPECT_EQ(area[QStringLiteral("vertices")].toArray().size(), 4);
    EXPECT_EQ(area[QStringLiteral("flags")].toInt() & 1, 1);
    EXPECT_EQ(ents[7].toObject()[QStringLiteral("color")].toInt(), 7);
    EXPECT_TRUE(ents[7].toObject()[QStringLiteral("solid_fill")].toInt());
    for (const auto& v : ents)
        EXPECT_EQ(v.toObject()[QStringLiteral("layer")].toString(), QStringLiteral("0"));

    // A file the reader rejects leaves the points.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.load_dxf(write("bad.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\nnot a number\n")));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error loading DXF: ", 0), 0u);
    EXPECT_EQ(dm.points->size(), 2u);
}

TEST_F(DataManagerTest, SurfaceWriters)
{
    DataManager dm;
    // No surface is set yet, so both writers return false and must not leave even an empty file
    // behind.
    EXPECT_FALSE(dm.save_stl(path("none.stl")));
    EXPECT_FALSE(dm.save_x3d(path("none.x3d")));
    EXPECT_FALSE(QFile::exists(path("none.stl")));
    EXPECT_FALSE(QFile::exists(path("none.x3d")));

    dm.tin = two_faces();
    ASSERT_TRUE(dm.save_vtk(path("s.vtk")));
    ASSERT_TRUE(dm.save_obj(path("s.obj")));
    ASSERT_TRUE(dm.save_stl(path("s.stl")));
    ASSERT_TRUE(dm.save_x3d(path("s.x3d")));
    const QStringList vtk = read(path("s.vtk")).split(QLatin1Char('\n'));
    EXPECT_EQ(vtk.mid(0, 6), (QStringList{"# vtk DataFile Version 3.0", "TIN Surface", "ASCII", "DATASET POLYDATA",
                                          "POINTS 4 double", "0.0 0.0 0.0"}));
    // Five header lines and four vertices put POLYGONS at index 9. Its second number counts the
    // integers that follow: 2 faces of 1 + 3 each make 8.
    EXPECT_EQ(vtk.mid(9, 3), (QStringList{"POLYGONS 2 8", "3 0 1 2", "3 1 3 2"}));
    // OBJ counts vertices from 1, so the face 1 3 2 is written as 2 4 3.
    EXPECT_EQ(read(path("s.obj")), QStringLiteral("v 0.0 0.0 0.0\nv 1.0 0.0 0.0\nv 0.0 1.0 0.0\nv 1.0 1.0 1.0\n"
                                                  "f 1 2 3\nf 2 4 3\n"));
    const QStringList stl = read(path("s.stl")).split(QLatin1Char('\n'));
    EXPECT_EQ(stl.mid(0, 8), (QStringList{"solid TIN", "facet normal 0.0 0.0 1.0", "outer loop", "vertex 0.0 0.0 0.0",
                                          "vertex 1.0 0.0 0.0", "vertex 0.0 1.0 0.0", "endloop", "endfacet"}));
    // (1,0,0)-(1,1,1)-(0,1,0): normal (-1, -1, 1) / sqrt(3).
    const QStringList n = stl[8].split(QLatin1Char(' '));
    // A facet takes seven lines after the "solid" line, so index 8 is the second facet. Its words
    // are "facet", "normal", x, y, z, which makes n[2] the x part and n[4] the z part.
    ASSERT_EQ(n.size(), 5);
    EXPECT_NEAR(n[2].toDouble(), -1 / std::sqrt(3.0), 1e-15);
    EXPECT_NEAR(n[4].toDouble(), 1 / std::sqrt(3.0), 1e-15);
    // The text ends with a newline, so the split has an empty last element and the closing line is
    // the one before it.
    EXPECT_EQ(stl[stl.size() - 2], QStringLiteral("endsolid TIN"));

    const QJsonObject x = python_reads("x3d", path("s.x3d"));
    EXPECT_EQ(x[QStringLiteral("root")].toString(), QStringLiteral("X3D"));
    EXPECT_EQ(x[QStringLiteral("version")].toString(), QStringLiteral("3.3"));
    EXPECT_EQ(x[QStringLiteral("profile")].toString(), QStringLiteral("Immersive"));
    EXPECT_EQ(x[QStringLiteral("solid")].toString(), QStringLiteral("false"));
    EXPECT_TRUE(x[QStringLiteral("doctype")].toBool());
    // -1 ends each face in an X3D index list.
    EXPECT_EQ(x[QStringLiteral("coordIndex")].toString(), QStringLiteral("0 1 2 -1 1 3 2 -1 "));
    EXPECT_EQ(x[QStringLiteral("point")].toString(), QStringLiteral("0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0 0.0 1.0 1.0 1.0 "));

    // Survey coordinates and a face of no area (three vertices on one line).
    dm.tin = DataSurface{{{512000.5, 6234000.25, 101.0}, {512001.5, 6234000.25, 101.0}, {512002.5, 6234000.25, 101.0},
                          {0.00001, 0, 1e16}},
                         {{0, 1, 2}}};
    // The cross product of this face's edges is zero; dividing by its length would print nan, so a
    // zero normal is expected instead.
    ASSERT_TRUE(dm.save_stl(path("flat.stl")));
    const QString flat = read(path("flat.stl"));
    EXPECT_TRUE(flat.contains(QStringLiteral("facet normal 0.0 0.0 0.0\n")));
    EXPECT_FALSE(flat.contains(QStringLiteral("nan")));
    EXPECT_TRUE(flat.contains(QStringLiteral("vertex 512000.5 6234000.25 101.0\n")));
    ASSERT_TRUE(dm.save_obj(path("far.obj")));
    // The fourth vertex belongs to no face but is still listed. It checks how very small and very
    // large numbers are spelled: with an exponent, as Python prints them.
    EXPECT_TRUE(read(path("far.obj")).contains(QStringLiteral("v 1e-05 0.0 1e+16\n")));

    // A face naming a missing vertex fails and leaves the earlier file as it was.
    dm.tin = DataSurface{{{0, 0, 0}}, {{0, 1, 2}}};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.save_vtk(path("s.vtk")));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error saving VTK: ", 0), 0u);
    // This count comes from the two-face save above; the one-face surface would have given 1 4.
    EXPECT_TRUE(read(path("s.vtk")).contains(QStringLiteral("POLYGONS 2 8")));
}

TEST_F(DataManagerTest, GeoJsonAsciiFeaturesInOrder)
{
    DataManager dm;
    dm.points = std::vector<DataPointRow>{{512000.5, 6234000.25, 101.0, QStringLiteral("Репер"), QStringLiteral("угол 🏠")}};
    dm.contours = {{{0, 0, 100}, {1, 1, 100}}};
    dm.tin = two_faces();
    dm.symbols = {DataMap{{QStringLiteral("type"), QStringLiteral("area")},
                          {QStringLiteral("points"), DataList{DataList{0.0, 0.0, 0.0}, DataList{4.0, 0.0, 0.0},
                                                              DataList{4.0, 4.0, 0.0}}}}};
    ASSERT_TRUE(dm.save_geojson(path("a.geojson")));
    const QJsonObject r = python_reads("geojson", path("a.geojson"));
    EXPECT_TRUE(r[QStringLiteral("ascii")].toBool());
    const QJsonArray f = r[QStringLiteral("data")].toObject()[QStringLiteral("features")].toArray();
    // One point, one contour, two faces and one symbol, in that order; the indexes below rely on
    // it.
    ASSERT_EQ(f.size(), 5);
    const QJsonObject p = f[0].toObject();
    EXPECT_EQ(p[QStringLiteral("properties")].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Репер"));
    EXPECT_EQ(p[QStringLiteral("properties")].toObject()[QStringLiteral("description")].toString(),
              QStringLiteral("угол 🏠"));
    EXPECT_EQ(p[QStringLiteral("geometry")].toObject()[QStringLiteral("coordinates")].toArray()[0].toDouble(), 512000.5);
    EXPECT_EQ(f[1].toObject()[QStringLiteral("geometry")].toObject()[QStringLiteral("type")].toString(),
              QStringLiteral("LineString"));
    EXPECT_TRUE(f[1].toObject()[QStringLiteral("properties")].isNull());
    const QJsonArray face = f[2].toObject()[QStringLiteral("geometry")].toObject()[QStringLiteral("coordinates")].toArray()[0].toArray();
    ASSERT_EQ(face.size(), 4);
    // A polygon ring in GeoJSON must end on its first position, so three corners become four. The
    // area symbol further down is closed the same way.
    EXPECT_EQ(face[0], face[3]);
    const QJsonObject sym = f[4].toObject();
    EXPECT_EQ(sym[QStringLiteral("properties")].toObject()[QStringLiteral("type")].toString(), QStringLiteral("area"));
    EXPECT_EQ(sym[QStringLiteral("geometry")].toObject()[QStringLiteral("coordinates")].toArray()[0].toArray().size(), 4);
    // Parsed JSON would hide the layout, so the indentation and the ".0" kept on a whole number
    // are checked in the raw text.
    const QString text = read(path("a.geojson"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("{\n  \"type\": \"FeatureCollection\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n          101.0\n"))) << text.left(400).toStdString();

    // An entry without a kind fails the whole save; the earlier file stays whole.
    dm.symbols.push_back(DataMap{{QStringLiteral("points"), DataList{}}});
    // The bad entry stands after everything that could be written, so a save that filled the
    // target as it went would have changed the file before failing.
    const QString before = read(path("a.geojson"));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.save_geojson(path("a.geojson")));
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error saving GeoJSON: ", 0), 0u);
    EXPECT_EQ(read(path("a.geojson")), before);
}

TEST_F(DataManagerTest, BuildTinAndContoursFromRows)
{
    DataManager dm;
    // A surface needs points and contours need a surface; with neither set, both calls return
    // false.
    EXPECT_FALSE(dm.build_tin());
    EXPECT_FALSE(dm.build_contours(1.0));
    dm.points = std::vector<DataPointRow>{{0, 0, 0}, {5, 5, 5}, {10, 10, 10}};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.build_tin()); // collinear
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(dm.tin);

    // The plane z = x - 512000 over a square with its centre, at survey coordinates.
    const double x0 = 512000, y0 = 6234000;
    dm.points = std::vector<DataPointRow>{{x0, y0, 0}, {x0 + 10, y0, 10}, {x0, y0 + 10, 0}, {x0 + 10, y0 + 10, 10},
                                          {x0 + 5, y0 + 5, 5}};
    ASSERT_TRUE(dm.build_tin());
    ASSERT_EQ(dm.tin->vertices.size(), 5u);
    // With the centre point, each side of the square forms one triangle with it, so the count
    // doesn't depend on which diagonal would have been chosen.
    EXPECT_EQ(dm.tin->faces.size(), 4u);
    ASSERT_TRUE(dm.build_contours(2.5));
    ASSERT_FALSE(dm.contours.empty());
    std::set<double> levels;
    for (const auto& line : dm.contours) {
        ASSERT_GE(line.size(), 2u);
        for (const Vertex3& v : line) {
            EXPECT_NEAR(v[0] - x0, v[2], 1e-6); // every vertex lies on its level of the plane
            EXPECT_GE(v[1], y0 - 1e-9);
            EXPECT_LE(v[1], y0 + 10 + 1e-9);
        }
        levels.insert(line.front()[2]);
    }
    // Heights run from 0 to 10, so a step of 2.5 has these three levels inside the square. Levels
    // 0 and 10 fall on its edges and are deliberately not asserted either way.
    EXPECT_TRUE(levels.count(2.5) && levels.count(5.0) && levels.count(7.5));
    const auto kept = dm.contours;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(dm.build_contours(1e-9)); // billions of levels: refused
    // A step of zero would never get from one level to the next, so it is refused too.
    EXPECT_FALSE(dm.build_contours(0.0));
    testing::internal::GetCapturedStdout();
    // Both refusals must leave the lines of the 2.5 run exactly as they were.
    EXPECT_EQ(dm.contours, kept);
}
