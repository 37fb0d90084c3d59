// File > Export KML: the KML is read back with Python's xml and its coordinates compared
// with PROJ's cs2cs; the fixture DXF files are written by ezdxf.
#include "common/project_window.h"
#include "common/test_support.h"
#include "export/kml_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Takes the WKT from the program's own table of coordinate systems. The checks here do not stop
// the test, so a missing file or entry returns an empty string and the export that uses it fails
// afterwards.
QString utm37n_wkt()
{
    QFile f(QStringLiteral(TESKAR_SOURCE_RESOURCES "/converter/msk_prj.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject all = QJsonDocument::fromJson(f.readAll()).object()["local_coordinate_systems"].toObject();
    const QString wkt = all["WGS 84 / UTM zone 37N"].toObject()["prj"].toString();
    EXPECT_FALSE(wkt.isEmpty());
    return wkt;
}

// The Python script turns the KML into JSON with folders and placemarks as arrays, so their order
// in the file is kept and can be compared.
QJsonObject read_kml(const QString& path)
{
    QString out, err;
    const int rc = test_support::run_python(
        {QDir(test_support::scripts_dir()).filePath(QStringLiteral("export/read_kml.py")), path}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// Hands the path back so that a test can create the DXF and name it in one statement. The script's
// normal output is not wanted; its error text is shown if it fails.
QString make_fixture(const QString& kind, const QString& path)
{
    QString err;
    const int rc = test_support::run_python(
        {QDir(test_support::scripts_dir()).filePath(QStringLiteral("export/make_kml_fixture.py")), kind, path},
        nullptr, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return path;
}

// Looks at one level only, so a sub-folder is found by passing its parent's "folders" array. When
// no name matches the result is an empty object, which reads as a folder without placemarks; a
// test that needs the folder to exist must check that separately.
QJsonObject folder_named(const QJsonArray& folders, const QString& name)
{
    for (const QJsonValue& f : folders)
        if (f.toObject()["name"].toString() == name)
            return f.toObject();
    return QJsonObject();
}

QStringList names(const QJsonArray& folders)
{
    QStringList out;
    for (const QJsonValue& f : folders)
        out << f.toObject()["name"].toString();
    return out;
}

// (longitude, latitude) of a plan point by cs2cs from the same WKT.
std::pair<double, double> cs2cs(const QString& wkt, double e, double n)
{
    QProcess p;
    // Twelve decimals of a degree are far finer than the 1e-9 the tests allow, so the printed
    // reference adds no visible error of its own.
    p.start(QStringLiteral("cs2cs"), {QStringLiteral("-f"), QStringLiteral("%.12f"), wkt, QStringLiteral("+to"),
                                      QStringLiteral("+proj=longlat +datum=WGS84 +no_defs")});
    p.waitForStarted();
    // East goes before north, the reverse of the order in which Point is built.
    p.write(QByteArray::number(e, 'f', 6) + ' ' + QByteArray::number(n, 'f', 6) + '\n');
    // cs2cs reads until its input ends. Without this it would keep waiting for another line, and
    // waitForFinished would run into its timeout.
    p.closeWriteChannel();
    p.waitForFinished();
    // The output is longitude, latitude and height, separated by blanks or tabs. With fewer than
    // two parts the check fails and (0, 0) is returned, so the caller never indexes past the end.
    const QStringList parts = QString::fromUtf8(p.readAllStandardOutput()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    EXPECT_GE(parts.size(), 2) << p.readAllStandardError().toStdString();
    return parts.size() >= 2 ? std::make_pair(parts[0].toDouble(), parts[1].toDouble()) : std::make_pair(0.0, 0.0);
}

bool has_cs2cs() { return !QStandardPaths::findExecutable(QStringLiteral("cs2cs")).isEmpty(); }

// Lists what an export has left in the temporary folder. The tests expect an empty list after
// success and after failure alike.
QStringList kml_temp_folders(const QString& tmp)
{
    return QDir(tmp).entryList({QStringLiteral("teskar_kml_*")}, QDir::AllEntries | QDir::NoDotAndDotDot);
}

// A window with a project whose temporary files go to a folder of the test's own.
struct KmlWindow : ProjectWindow {
    QTemporaryDir tmp;
    // Members are initialised before the constructor's body runs, so this keeps the value from
    // before the change, and tmp itself is created in the usual place.
    QByteArray old_tmpdir = qgetenv("TMPDIR");
    KmlWindow()
    {
        // On Unix Qt takes its temporary path from TMPDIR, so the exporter's work folder lands in
        // tmp, where other programs or tests running at the same time cannot disturb the check for
        // leftovers.
        qputenv("TMPDIR", tmp.path().toUtf8());
        // The tests compare whole messages, so the language must be fixed.
        mw.language = QStringLiteral("English");
    }
    // Runs before tmp is destroyed, so the variable does not point to a deleted folder once the
    // window is gone.
    ~KmlWindow() { qputenv("TMPDIR", old_tmpdir); }
    // The answer must be queued before the menu call, because the save dialog asks for it during
    // that call. The returned path is the one typed: for "plan" the file on disk is plan.kml.
    QString export_to(const QString& name)
    {
        const QString path = dir.filePath(name);
        dialogs->file_answers.push_back(path);
        mw.menu_file_export_kml();
        return path;
    }
};

TEST(KmlExport, MissingOrNonWktDefinitionIsRefusedBeforeAnyFile)
{
    // An empty value, blanks, a PROJ string and an EPSG code. PROJ itself understands the last
    // two, but the export wants WKT and gives the same message for each of the four.
    for (const QString& prj : {QString(), QStringLiteral("   \n"), QStringLiteral("+proj=utm +zone=37 +datum=WGS84"),
                               QStringLiteral("EPSG:32637")}) {
        KmlWindow k;
        k.mw.project().msk_prj = prj;
        // With a point in the project the refusal cannot be put down to having nothing to export.
        k.mw.project().points.assign({std::make_shared<Point>("1", 6000000.0, 500000.0, 10.0)});
        k.export_to(QStringLiteral("plan.kml"));
        const auto* box = k.dialogs->last(QStringLiteral("critical"));
        ASSERT_NE(box, nullptr) << prj.toStdString();
        EXPECT_EQ(box->title, "Error");
        EXPECT_EQ(box->text,
                  "Failed to export KML: Select a local CRS (MSK) in project properties before exporting KML.");
        EXPECT_FALSE(QFile::exists(k.dir.filePath("plan.kml")));
        EXPECT_TRUE(kml_temp_folders(k.tmp.path()).isEmpty());
    }
}

TEST(KmlExport, BrokenWktGivesProjsErrorAndLeavesNothing)
{
    KmlWindow k;
    // Begins like real WKT, unlike the values in the test above, but its brackets are never
    // closed, so it cannot be parsed.
    k.mw.project().msk_prj = QStringLiteral("PROJCS[\"broken\",GEOGCS[");
    k.export_to(QStringLiteral("plan.kml"));
    const auto* box = k.dialogs->last(QStringLiteral("critical"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text.startsWith("Failed to export KML: ")) << box->text.toStdString();
    // Something must follow the prefix: an error without any reason would pass the check above.
    EXPECT_NE(box->text, "Failed to export KML: ");
    EXPECT_FALSE(QFile::exists(k.dir.filePath("plan.kml")));
    EXPECT_TRUE(kml_temp_folders(k.tmp.path()).isEmpty());
}

TEST(KmlExport, SurveyPointReachesWgs84AsCs2csPutsIt)
{
    if (!has_cs2cs())
        GTEST_SKIP() << "cs2cs (proj-bin) missing";
    KmlWindow k;
    const QString wkt = utm37n_wkt();
    k.mw.project().msk_prj = wkt;
    // North comes first: the first point is at north 6000000 and east 500000. The second has
    // fractions in both numbers, to test the precision.
    k.mw.project().points.assign({std::make_shared<Point>("1", 6000000.0, 500000.0, 10.0),
                        std::make_shared<Point>("2", 6012345.678, 512345.678, 11.0, QStringLiteral("опора"))});
    // The name has no extension, so the export adds .kml. The status line and the message box must
    // show the completed path, not the typed one.
    const QString asked = k.export_to(QStringLiteral("plan"));
    const QString path = asked + ".kml";
    ASSERT_TRUE(QFile::exists(path)) << (k.dialogs->last() ? k.dialogs->last()->text.toStdString() : "");
    EXPECT_EQ(k.status(), "KML saved: " + path);
    ASSERT_NE(k.dialogs->last(QStringLiteral("information")), nullptr);
    EXPECT_EQ(k.dialogs->last(QStringLiteral("information"))->text, "File saved successfully:\n" + path);
    EXPECT_TRUE(kml_temp_folders(k.tmp.path()).isEmpty());

    const QJsonObject doc = read_kml(path);
    EXPECT_EQ(doc["root"].toString(), "{http://www.opengis.net/kml/2.2}kml");
    EXPECT_EQ(doc["name"].toString(), QString::fromUtf8("Участок"));
    const QJsonArray folders = doc["folders"].toArray();
    // The project has nothing but points, and the layers that stay empty get no folder in the
    // file.
    for (const char* gone : {"Grid", "Boundary", "Structural_line", "Elevation_points_txt"})
        EXPECT_FALSE(names(folders).contains(gone)) << gone;
    const QJsonObject pts = folder_named(folders, "Elevation_points");
    ASSERT_FALSE(pts.isEmpty()) << names(folders).join(',').toStdString();
    const QJsonArray placemarks = pts["placemarks"].toArray();
    ASSERT_EQ(placemarks.size(), 2);
    const QJsonObject p0 = placemarks[0].toObject();
    EXPECT_EQ(p0["kind"].toString(), "Point");
    EXPECT_EQ(p0["style"].toString(), "#point_style");
    EXPECT_EQ(p0["altitudeMode"].toString(), "clampToGround");
    const QJsonArray c0 = p0["coords"].toArray()[0].toArray();
    ASSERT_EQ(c0.size(), 2); // no altitude
    // East 500000 is the false easting of UTM, so the point lies on the central meridian of its
    // zone: 37 * 6 - 183 = 39 degrees.
    EXPECT_NEAR(c0[0].toDouble(), 39.0, 1e-7);
    EXPECT_NEAR(c0[1].toDouble(), 54.1481041, 1e-7);
    // Height labels take the yellow label style.
    const QJsonArray heights = folder_named(folders, "Elevation_points_hight")["placemarks"].toArray();
    ASSERT_EQ(heights.size(), 2);
    EXPECT_EQ(heights[0].toObject()["style"].toString(), "#point_height_text_style");
    const QJsonObject styles = doc["styles"].toObject();
    // KML writes colours as alpha, blue, green, red, so ff00ffff is opaque yellow. The ns0 prefix
    // is the one Python's ElementTree puts before a namespace when it prints an element.
    EXPECT_TRUE(styles["point_style"].toString().contains("<ns0:color>ff00ffff</ns0:color>"))
        << styles["point_style"].toString().toStdString();
    EXPECT_TRUE(styles["point_style"].toString().contains("https://"));
    // Read in the same order, this is blue 00, green 55 and red aa: a brown.
    EXPECT_TRUE(styles["index_text_style"].toString().contains("ff0055aa"));
    EXPECT_TRUE(styles["white_polygon_style"].toString().contains("<ns0:fill>1</ns0:fill>"));
    const auto [lon0, lat0] = cs2cs(wkt, 500000.0, 6000000.0);
    // 1e-9 of a degree of latitude is about 0.1 mm on the ground.
    EXPECT_NEAR(c0[1].toDouble(), lat0, 1e-9);
    // Full precision: six significant digits would be metres off.
    const QJsonArray c1 = placemarks[1].toObject()["coords"].toArray()[0].toArray();
    // Cut to six digits, north 6012345.678 would become 6012350, more than 4 m away, and east
    // 512345.678 would become 512346.
    const auto [lon1, lat1] = cs2cs(wkt, 512345.678, 6012345.678);
    EXPECT_NEAR(c1[0].toDouble(), lon1, 1e-9);
    EXPECT_NEAR(c1[1].toDouble(), lat1, 1e-9);
}

TEST(KmlExport, AChosenNameEndingInKmlOfAnyCaseIsKept)
{
    KmlWindow k;
    k.mw.project().msk_prj = utm37n_wkt();
    const QString path = k.export_to(QStringLiteral("plan.KML"));
    EXPECT_TRUE(QFile::exists(path));
    // A check for the extension that minded the case would have produced plan.KML.kml.
    EXPECT_FALSE(QFile::exists(path + ".kml"));
    EXPECT_EQ(k.dialogs->count("critical"), 0);
}

class KmlConverter : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests below need no check
        // for ezdxf themselves.
        if (!test_support::python_has_module(QStringLiteral("ezdxf")))
            GTEST_SKIP() << "python3-ezdxf missing";
    }
    QTemporaryDir dir;
};

TEST_F(KmlConverter, EntityKindsLayersAndStyles)
{
    const QString dxf = make_fixture(QStringLiteral("mixed"), dir.filePath("mixed.dxf"));
    const QString kml = dir.filePath("mixed.kml");
    // The site name is empty here, and the document then takes the name Teskar.
    _convert_dxf_to_kml_by_layers(dxf, kml, utm37n_wkt(), QString(), QStringLiteral("English"));
    const QJsonObject doc = read_kml(kml);
    EXPECT_EQ(doc["name"].toString(), "Teskar");
    EXPECT_EQ(doc["styles"].toObject().size(), 11);
    const QJsonArray folders = doc["folders"].toArray();
    // The order counts as well as the names. Blank is listed although it holds no placemarks, and
    // this line is what proves that its folder exists.
    EXPECT_EQ(names(folders).join(','), "Arcs,Circles,Solids,Hatches,Blank,Ground,Marks,Index_contours,Vegetation,Far");

    const QJsonArray arcs = folder_named(folders, "Arcs")["placemarks"].toArray();
    ASSERT_EQ(arcs.size(), 2);
    // The arc passes through 0, so its sweep is 10 - 350 + 360 = 20 degrees. Nine positions are 8
    // steps of 2.5 degrees, finer than the 5 degrees used for the longer arc below.
    EXPECT_EQ(arcs[0].toObject()["coords"].toArray().size(), 9);  // 350 to 10 degrees
    // 18 steps of 5 degrees need 19 positions, as both ends are written.
    EXPECT_EQ(arcs[1].toObject()["coords"].toArray().size(), 19); // 90 degrees
    EXPECT_EQ(arcs[0].toObject()["tessellate"].toString(), "1");

    const QJsonObject circle = folder_named(folders, "Circles")["placemarks"].toArray()[0].toObject();
    EXPECT_EQ(circle["kind"].toString(), "Polygon");
    const QJsonArray ring = circle["coords"].toArray();
    ASSERT_EQ(ring.size(), 73); // 72 corners, the ring closed
    EXPECT_EQ(ring.first(), ring.last());

    const QJsonArray solids = folder_named(folders, "Solids")["placemarks"].toArray();
    ASSERT_EQ(solids.size(), 1); // four coinciding corners give nothing
    EXPECT_EQ(solids[0].toObject()["coords"].toArray().size(), 4);

    const QJsonArray hatches = folder_named(folders, "Hatches")["placemarks"].toArray();
    ASSERT_EQ(hatches.size(), 2);
    EXPECT_FALSE(hatches[0].toObject()["inner"].toBool());
    EXPECT_EQ(hatches[1].toObject()["coords"].toArray().size(), 4);

    EXPECT_TRUE(folder_named(folders, "Blank")["placemarks"].toArray().isEmpty());

    const QJsonObject ground = folder_named(folders, "Ground");
    // This layer is not split by kind: its placemarks lie directly in the layer's folder.
    EXPECT_TRUE(ground["folders"].toArray().isEmpty());
    ASSERT_EQ(ground["placemarks"].toArray().size(), 2);
    EXPECT_EQ(ground["placemarks"].toArray()[0].toObject()["style"].toString(), "#line_style");

    const QJsonObject marks = folder_named(folders, "Marks");
    // Here the placemarks are sorted by kind, and each kind has its own sub-folder inside the
    // layer's folder.
    EXPECT_EQ(names(marks["folders"].toArray()), (QStringList{"points", "text"}));
    const QJsonObject text = folder_named(marks["folders"].toArray(), "text")["placemarks"].toArray()[0].toObject();
    EXPECT_EQ(text["name"].toString(), QString::fromUtf8("Колодец"));
    EXPECT_EQ(text["style"].toString(), "#text_style");

    const QJsonObject index = folder_named(folders, "Index_contours");
    EXPECT_EQ(names(index["folders"].toArray()), QStringList{"contours"});
    // The WIPEOUT is neither written as a placemark nor given a sub-folder.
    EXPECT_TRUE(index["placemarks"].toArray().isEmpty()); // the WIPEOUT
    EXPECT_EQ(folder_named(index["folders"].toArray(), "contours")["placemarks"].toArray()[0].toObject()["style"]
                  .toString(),
              "#contour_style");

    // A layer of two kinds: its LINE takes the white line style, its polyline the plain one.
    const QJsonObject veg = folder_named(folders, "Vegetation");
    EXPECT_EQ(names(veg["folders"].toArray()), (QStringList{"lines", "polylines"}));
    EXPECT_EQ(folder_named(veg["folders"].toArray(), "lines")["placemarks"].toArray()[0].toObject()["style"].toString(),
              "#white_line_style");
    EXPECT_EQ(
        folder_named(veg["folders"].toArray(), "polylines")["placemarks"].toArray()[0].toObject()["style"].toString(),
        "#line_style");

    // A point PROJ cannot place is left out; its neighbour stays.
    const QJsonArray far = folder_named(folders, "Far")["placemarks"].toArray();
    // One bad point must not stop the conversion or leave a placemark with unusable coordinates.
    ASSERT_EQ(far.size(), 1);
    EXPECT_NEAR(far[0].toObject()["coords"].toArray()[0].toArray()[0].toDouble(), 39.0, 1e-7);
}

TEST_F(KmlConverter, MarkupInNamesAndPlacemarksBetweenSubFoldersReadBack)
{
    const QString dxf = make_fixture(QStringLiteral("markup"), dir.filePath("markup.dxf"));
    const QString kml = dir.filePath("markup.kml");
    // The name holds characters that XML reserves. If they were written as they are, the reader
    // could not parse the file; escaped, they come back unchanged.
    _convert_dxf_to_kml_by_layers(dxf, kml, utm37n_wkt(), QStringLiteral("<Site & \"A\">"),
                                  QStringLiteral("English"));
    const QJsonObject doc = read_kml(kml);
    EXPECT_EQ(doc["name"].toString(), "<Site & \"A\">");
    const QJsonArray folders = doc["folders"].toArray();
    EXPECT_EQ(names(folders).join(','), "Marks,Index_contours");

    const QJsonObject marks = folder_named(folders, "Marks");
    // "points" appears once although it holds two placemarks, so a later point joins the folder
    // already made and does not open a second one of the same name.
    EXPECT_EQ(names(marks["folders"].toArray()), (QStringList{"points", "text"}));
    EXPECT_EQ(folder_named(marks["folders"].toArray(), "points")["placemarks"].toArray().size(), 2);
    EXPECT_EQ(folder_named(marks["folders"].toArray(), "text")["placemarks"].toArray()[0].toObject()["name"],
              "a<b & \"c\">d");

    // The circle has no category of its own: it stays in the layer's folder, beside the
    // sub-folders made before and after it.
    const QJsonObject index = folder_named(folders, "Index_contours");
    // The circle must neither end up in one of these two folders nor cause a third.
    EXPECT_EQ(names(index["folders"].toArray()), (QStringList{"contours", "text"}));
    ASSERT_EQ(index["placemarks"].toArray().size(), 1);
    EXPECT_EQ(index["placemarks"].toArray()[0].toObject()["kind"], "Polygon");
    EXPECT_EQ(folder_named(index["folders"].toArray(), "contours")["placemarks"].toArray().size(), 2);
}

TEST_F(KmlConverter, ProgressMovesEvery250Entities)
{
    const QString dxf = make_fixture(QStringLiteral("many"), dir.filePath("many.dxf"));
    QStringList labels;
    _convert_dxf_to_kml_by_layers(dxf, dir.filePath("many.kml"), utm37n_wkt(), "p", QStringLiteral("English"),
                                  [&](const QString& l) { labels << l; });
    // 600 is not a multiple of 250, so the third label is the closing report after the last
    // entity. The saving label comes once the entities are done.
    EXPECT_EQ(labels, (QStringList{"Converting DXF to KML... 250 / 600", "Converting DXF to KML... 500 / 600",
                                   "Converting DXF to KML... 600 / 600", "Saving KML..."}));
}

TEST_F(KmlConverter, AFailedSaveKeepsTheOldFile)
{
    const QString dxf = make_fixture(QStringLiteral("many"), dir.filePath("many.dxf"));
    // The target folder does not exist, so the converter must throw and not return as if it had
    // saved. Unlike the menu command, it shows no message box: the error reaches the caller.
    EXPECT_THROW(_convert_dxf_to_kml_by_layers(dxf, dir.filePath("missing/x.kml"), utm37n_wkt(), "p",
                                               QStringLiteral("English")),
                 std::exception);
    const QString kml = dir.filePath("old.kml");
    QFile f(kml);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    // Closing flushes the text to disk, so the file really holds "old" before the converter is
    // given its path.
    f.close();
    // The definition is a PROJ string and not WKT, so this call throws as well. The file at the
    // target path must then still hold its three bytes, neither emptied nor removed.
    EXPECT_THROW(_convert_dxf_to_kml_by_layers(dxf, kml, QStringLiteral("+proj=longlat"), "p",
                                               QStringLiteral("English")),
                 std::exception);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

} // namespace
