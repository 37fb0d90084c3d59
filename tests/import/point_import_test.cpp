// Readers of the point import: text grammar and decoding, DXF vertex rules checked
// against what ezdxf reads from the same files, GeoJSON rules.
#include "app/point_import.h"
#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace point_import;

namespace {

QString fixture(const QString& name)
{
    return QDir(test_support::fixtures_dir()).filePath(QStringLiteral("import/") + name);
}

QByteArray read_fixture(const QString& name)
{
    QFile f(fixture(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

std::vector<PointPtr> named(std::initializer_list<const char*> names)
{
    std::vector<PointPtr> out;
    for (const char* n : names)
        out.push_back(make_point(QString::fromUtf8(n), 0, 0, 0));
    return out;
}

} // namespace

// ---- Text ------------------------------------------------------------------------------

TEST(TextImport, MixedFixtureGivesTwoPointsAndOneWarning)
{
    const TextParseResult r = parse_points_text(read_points_text_file(fixture("mixed.txt")));
    ASSERT_EQ(r.points.size(), 2u);
    const Point& a = *r.points[0];
    EXPECT_EQ(a.name, "12");
    EXPECT_DOUBLE_EQ(a.north, 5432.123);
    EXPECT_DOUBLE_EQ(a.east, 3122.456);
    EXPECT_DOUBLE_EQ(a.height, 154.2);
    EXPECT_EQ(a.annotation, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_FALSE(a.point_format.has_value());
    EXPECT_FALSE(a.situational.has_value());
    // The decimal commas split into extra fields: north 100, east 5, height 200, note "5".
    const Point& b = *r.points[1];
    EXPECT_EQ(b.name, "P1");
    EXPECT_DOUBLE_EQ(b.north, 100.0);
    EXPECT_DOUBLE_EQ(b.east, 5.0);
    EXPECT_DOUBLE_EQ(b.height, 200.0);
    EXPECT_EQ(b.annotation, "5");
    // Line numbers count from the first line of the trimmed text; only the number error warns.
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_EQ(r.warnings[0], "Warning: Invalid line 5: 14 abc 1 2 - could not convert string to float: 'abc'");
}

TEST(TextImport, LineGrammarTable)
{
    struct Case {
        const char* text;
        int points;
        const char* name;
        double north, east, height;
        const char* annotation;
        int warnings;
    };
    const Case cases[] = {
        {"A 1 2 3", 1, "A", 1, 2, 3, "", 0},
        {"A\t1\t2\t3\tnote", 1, "A", 1, 2, 3, "note", 0},
        {"A, 1, 2, 3", 1, "A", 1, 2, 3, "", 0},
        {"A;;1;;2;;3", 1, "A", 1, 2, 3, "", 0},
        {"  A 1 2 3 x y z  ", 1, "A", 1, 2, 3, "x", 0},
        {"A 1e3 -2.5E-1 +4", 1, "A", 1000, -0.25, 4, "", 0},
        {"A .5 5. 1_000", 1, "A", 0.5, 5, 1000, "", 0},
        {"A 1 2", 0, "", 0, 0, 0, "", 0},
        {"# A 1 2 3", 0, "", 0, 0, 0, "", 0},
        {"A 1 2 x", 0, "", 0, 0, 0, "", 1},
        {"A 1 inf 3", 0, "", 0, 0, 0, "", 1},
        {"A nan 2 3", 0, "", 0, 0, 0, "", 1},
        {"A 1e999 2 3", 0, "", 0, 0, 0, "", 1},
        {"A 0x10 2 3", 0, "", 0, 0, 0, "", 1},
        {"A +-1 2 3", 0, "", 0, 0, 0, "", 1},
        {"", 0, "", 0, 0, 0, "", 0},
        {"Ёж 1 2 3 примечание-длиннее-двадцати", 1, "Ёж", 1, 2, 3, "примечание-длиннее-д", 0},
        // Twenty characters are code points, not UTF-16 units.
        {"A 1 2 3 \xF0\x9F\x98\x80\xF0\x9F\x98\x80" "abcdefghijklmnopqrstu", 1, "A", 1, 2, 3,
         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80" "abcdefghijklmnopqr", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextParseResult r = parse_points_text(QString::fromUtf8(c.text));
        ASSERT_EQ(static_cast<int>(r.points.size()), c.points);
        EXPECT_EQ(r.warnings.size(), c.warnings);
        if (c.points == 1) {
            EXPECT_EQ(r.points[0]->name, QString::fromUtf8(c.name));
            EXPECT_DOUBLE_EQ(r.points[0]->north, c.north);
            EXPECT_DOUBLE_EQ(r.points[0]->east, c.east);
            EXPECT_DOUBLE_EQ(r.points[0]->height, c.height);
            EXPECT_EQ(r.points[0]->annotation, QString::fromUtf8(c.annotation));
        }
    }
}

TEST(TextImport, LineEndsAndNumbering)
{
    // \r, \n and \r\n each end one line; a blank line in between still counts.
    const TextParseResult r = parse_points_text(QStringLiteral("A 1 2 3\rB 4 5 6\r\n\r\nC x 1 1\nD 7 8 9"));
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.points[0]->name, "A");
    EXPECT_EQ(r.points[1]->name, "B");
    EXPECT_EQ(r.points[2]->name, "D");
    ASSERT_EQ(r.warnings.size(), 1);
    EXPECT_TRUE(r.warnings[0].startsWith("Warning: Invalid line 4: C x 1 1 - ")) << r.warnings[0].toStdString();
}

TEST(TextImport, DecodingFallsBackToWindows1251ThenLatin1)
{
    const QString cp = read_points_text_file(fixture("cp1251.txt"));
    const QString utf = read_points_text_file(fixture("utf8_cyrillic.txt"));
    EXPECT_EQ(cp, utf);
    const TextParseResult r = parse_points_text(cp);
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_EQ(r.points[0]->name, QString::fromUtf8("Репер1"));
    EXPECT_EQ(r.points[0]->annotation, QString::fromUtf8("Угол"));
    EXPECT_EQ(r.points[1]->name, QString::fromUtf8("Точка2"));
    EXPECT_EQ(r.points[1]->annotation, QString::fromUtf8("ёлка"));

    // 0x98 has no character in Windows-1251: Latin-1 takes the file.
    const QByteArray latin("Caf\xE9\x98 1 2 3");
    EXPECT_EQ(decode_points_text(latin), QString::fromLatin1(latin));
    // An overlong UTF-8 form is not UTF-8.
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF", 2));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80", 3)); // surrogate
    EXPECT_FALSE(is_valid_utf8("abc\xE2\x82", 5));  // cut off
    EXPECT_TRUE(is_valid_utf8("\xE2\x82\xAC\xF0\x9F\x98\x80", 7));
    // A byte-order mark does not become part of the first name.
    const TextParseResult bom = parse_points_text(decode_points_text(QByteArray("\xEF\xBB\xBF" "7 1 2 3")));
    ASSERT_EQ(bom.points.size(), 1u);
    EXPECT_EQ(bom.points[0]->name, "7");
}

TEST(TextImport, UnreadableFileThrows)
{
    EXPECT_THROW(read_points_text_file(fixture("does_not_exist.txt")), std::runtime_error);
}

// ---- Names ---------------------------------------------------------------------------------

TEST(ImportNames, NextNumberFollowsLargestWholeNumberName)
{
    EXPECT_EQ(next_point_number({}), 1u);
    EXPECT_EQ(next_point_number(named({"P1", "A", "1.5"})), 1u);
    EXPECT_EQ(next_point_number(named({"3", "12", "P40", "7"})), 13u);
    EXPECT_EQ(next_point_number(named({"-5", "+8", " 9 "})), 10u);
    EXPECT_EQ(next_point_number(named({"0012"})), 13u);
    EXPECT_EQ(next_point_number(named({"99999999999999999999999"})), 1u); // beyond 64 bits
}

// ---- DXF -----------------------------------------------------------------------------------

namespace {

void expect_matches_ezdxf(const QString& name, const DxfParseResult& r, std::uint64_t first)
{
    QFile f(fixture(name + ".expected.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray expected = QJsonDocument::fromJson(f.readAll()).array();
    ASSERT_EQ(r.points.size(), static_cast<std::size_t>(expected.size())) << name.toStdString();
    for (int i = 0; i < expected.size(); ++i) {
        const QJsonArray v = expected[i].toArray();
        const Point& p = *r.points[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.name, QString::number(first + static_cast<std::uint64_t>(i)));
        EXPECT_NEAR(p.east, v[0].toDouble(), 1e-9) << i;
        EXPECT_NEAR(p.north, v[1].toDouble(), 1e-9) << i;
        EXPECT_NEAR(p.height, v[2].toDouble(), 1e-9) << i;
        EXPECT_TRUE(p.annotation.isEmpty());
    }
}

} // namespace

TEST(DxfImport, FixturesMatchEzdxfReading)
{
    struct Case {
        const char* file;
        int count;
    };
    const Case cases[] = {
        {"points_z5.dxf", 1},            // the paper-space copy and the flat POINT are left out
        {"face3d_z0.dxf", 4},            // faces keep z 0; the triangle repeats its third corner
        {"lwpolyline_elevation.dxf", 2}, // only the polyline at elevation 12
        {"lwpolyline_flat.dxf", 0},
        {"kinds.dxf", 11},               // LINE end at z 0 and ARC at z 0 dropped, INSERT not expanded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const DxfParseResult r = parse_points_dxf(fixture(c.file), 1);
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(static_cast<int>(r.points.size()), c.count);
        expect_matches_ezdxf(c.file, r, 1);
    }
}

TEST(DxfImport, TriangularFaceCornersAndNamesFromGivenNumber)
{
    const DxfParseResult r = parse_points_dxf(fixture("face3d_z0.dxf"), 41);
    ASSERT_EQ(r.points.size(), 4u);
    EXPECT_EQ(r.points[0]->name, "41");
    EXPECT_EQ(r.points[3]->name, "44");
    EXPECT_EQ(r.points[2]->east, r.points[3]->east);
    EXPECT_EQ(r.points[2]->north, r.points[3]->north);
    // x is east, y is north.
    EXPECT_EQ(r.points[1]->east, 10.0);
    EXPECT_EQ(r.points[1]->north, 0.0);
}

TEST(DxfImport, DamagedOrMissingFileGivesNothing)
{
    for (const char* name : {"truncated.dxf", "does_not_exist.dxf", "mixed.txt"}) {
        SCOPED_TRACE(name);
        const DxfParseResult r = parse_points_dxf(fixture(name));
        EXPECT_TRUE(r.points.empty());
        EXPECT_FALSE(r.error.isEmpty());
    }
}

// "nan" and "inf" are no coordinates: a drawing holding them gives no points, as a
// damaged one does, rather than points at NaN.
TEST(DxfImport, NanAndInfCoordinatesGiveNothing)
{
    for (const char* word : {"2.5", "nan", "inf", "-inf", "NaN", "1e999"}) {
        SCOPED_TRACE(word);
        const bool number = QByteArray(word) == "2.5";
        const QByteArray dxf = QByteArray("0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n1.5\n20\n") + word +
                               "\n30\n7.25\n0\nENDSEC\n0\nEOF\n";
        const DxfParseResult r = parse_points_dxf_bytes(dxf);
        EXPECT_EQ(r.points.size(), number ? 1u : 0u);
        EXPECT_EQ(r.error.isEmpty(), number);
    }
}

// ---- GeoJSON -------------------------------------------------------------------------------

TEST(GeoJsonImport, MultiPointWithoutHeights)
{
    const GeoJsonParseResult r = parse_points_geojson(read_fixture("multipoint_noz.geojson"), 11);
    ASSERT_EQ(r.status, GeoJsonStatus::ok);
    ASSERT_EQ(r.points.size(), 3u);
    EXPECT_EQ(r.with_height, 0);
    EXPECT_EQ(r.points[0]->name, "11");
    EXPECT_EQ(r.points[2]->name, "13");
    EXPECT_EQ(r.points[1]->east, 501.5);
    EXPECT_EQ(r.points[1]->north, 101.5);
    EXPECT_EQ(r.points[2]->height, 0.0);
    for (const PointPtr& p : r.points)
        EXPECT_TRUE(p->situational.value_or(false)); // no height: a plan point only
}

TEST(GeoJsonImport, MixedFeatures)
{
    const GeoJsonParseResult r = parse_points_geojson(read_fixture("mixed.geojson"), 1);
    ASSERT_EQ(r.status, GeoJsonStatus::ok) << r.error.toStdString();
    // Point with z, Point with null z, then the two MultiPoint positions; the short and
    // the non-numeric positions, the polygon and the missing geometries give nothing.
    ASSERT_EQ(r.points.size(), 4u);
    EXPECT_EQ(r.with_height, 2);
    EXPECT_EQ(r.points[0]->east, 7000.25);
    EXPECT_EQ(r.points[0]->north, 3000.5);
    EXPECT_EQ(r.points[0]->height, 150.75);
    EXPECT_EQ(r.points[1]->height, 0.0);
    EXPECT_EQ(r.points[2]->height, 151.0);
    EXPECT_EQ(r.points[3]->name, "4");
    // Only the positions without a height are situational.
    const bool situational[] = {false, true, false, true};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.points[i]->situational.value_or(false), situational[i]) << i;
}

TEST(GeoJsonImport, StructureAndErrorTable)
{
    struct Case {
        const char* file;
        GeoJsonStatus status;
    };
    const Case cases[] = {
        {"linestring.geojson", GeoJsonStatus::ok},
        {"toplevel_array.geojson", GeoJsonStatus::invalid_structure},
        {"no_features.geojson", GeoJsonStatus::invalid_structure},
        {"null_features.geojson", GeoJsonStatus::invalid_structure},
        {"invalid_json.geojson", GeoJsonStatus::error},
        {"bad_feature_partway.geojson", GeoJsonStatus::error},
        {"bad_multipoint.geojson", GeoJsonStatus::error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const GeoJsonParseResult r = parse_points_geojson(read_fixture(c.file), 1);
        EXPECT_EQ(r.status, c.status);
        // Nothing comes out of a file that fails part-way.
        EXPECT_TRUE(r.points.empty());
        EXPECT_EQ(r.error.isEmpty(), c.status != GeoJsonStatus::error);
    }
    // A byte-order mark in front of the JSON is accepted.
    const GeoJsonParseResult bom = parse_points_geojson(
        QByteArray("\xEF\xBB\xBF{\"features\": [{\"geometry\": {\"type\": \"Point\", \"coordinates\": [1, 2, 3]}}]}"), 1);
    EXPECT_EQ(bom.status, GeoJsonStatus::ok);
    EXPECT_EQ(bom.points.size(), 1u);
    EXPECT_EQ(parse_points_geojson(QByteArray("{\"features\": \"abc\"}"), 1).status, GeoJsonStatus::error);
}
