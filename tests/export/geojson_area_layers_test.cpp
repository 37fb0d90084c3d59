// GeoJSON area and relief layers: patterns at map scale, read back with Python's json.
#include "common/test_support.h"
#include "export/geojson_export.h"
#include "project/project.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Survey-like plan coordinates: every fixture is placed at this corner.
const double E0 = 472300.0, N0 = 2201200.0;

// Takes x before y, as the fixtures are read, while the Point constructor is given the northing
// first; swapping the two here would mirror every shape.
PointPtr pt(double e, double n, double h = 0.0) { return std::make_shared<Point>(QString(), n, e, h); }

// An axis-aligned rectangle from the corner (E0, N0), counter-clockwise, with heights.
std::vector<PointPtr> rect(double w, double h)
{
    // Each corner has its own height, so a vertex taken from the wrong place shows up in the z
    // check as well as in x and y.
    return {pt(E0, N0, 150.5), pt(E0 + w, N0, 151.0), pt(E0 + w, N0 + h, 152.25), pt(E0, N0 + h, 150.0)};
}

// Sets nothing but the contour. The circles list stays empty, which is what makes the exporter
// generate a pattern instead of writing stored circles.
AreaSymbolRecord area(std::vector<PointPtr> contour)
{
    AreaSymbolRecord r;
    r.contour = std::move(contour);
    return r;
}

// Exports to a temporary file, has the Python script read it back and parses what the script
// prints. The checks are EXPECT, since ASSERT cannot be used in a function that returns a value;
// after a failure the features array comes back empty or short and the caller's size checks stop
// the test. The directory is removed on return, so the script must finish first.
QJsonArray write_and_read(const Project& project, int* skipped = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.geojson");
    EXPECT_TRUE(export_model_to_geojson(project, path, skipped));
    QString out, err;
    const int rc = test_support::run_python(
        {QDir(test_support::scripts_dir()).filePath(QStringLiteral("export/read_geojson.py")), path}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object()["features"].toArray();
}

QJsonObject props(const QJsonValue& f) { return f.toObject()["properties"].toObject(); }
QString type_of(const QJsonValue& f) { return props(f)["type"].toString(); }
QJsonArray coords(const QJsonValue& f) { return f.toObject()["geometry"].toObject()["coordinates"].toArray(); }
QJsonArray ring(const QJsonValue& f) { return coords(f)[0].toArray(); }

// Property names in the order the script lists them under __keys__. The order has to travel as an
// array because QJsonObject sorts its own keys: "layer", "type", "fill" would come back with
// "fill" first.
QStringList keys(const QJsonValue& f)
{
    QStringList k;
    for (const QJsonValue& v : props(f)["__keys__"].toArray())
        k << v.toString();
    return k;
}

// Needs a position of exactly three numbers, so two-dimensional positions such as those of the
// cliff fill are checked by hand. A failed ASSERT leaves this helper only; the calling test goes
// on. The 1e-6 tolerance is well above the spacing of doubles near 2.2 million, about 5e-10.
void expect_near(const QJsonValue& p, double x, double y, double z = 0.0)
{
    const QJsonArray a = p.toArray();
    ASSERT_EQ(a.size(), 3);
    EXPECT_NEAR(a[0].toDouble(), x, 1e-6);
    EXPECT_NEAR(a[1].toDouble(), y, 1e-6);
    EXPECT_NEAR(a[2].toDouble(), z, 1e-9);
}

// Keeps the order of the file, which the tests rely on when they index the result by grid node.
std::vector<QJsonValue> of_type(const QJsonArray& f, const QString& type)
{
    std::vector<QJsonValue> out;
    for (const QJsonValue& v : f)
        if (type_of(v) == type)
            out.push_back(v);
    return out;
}

TEST(GeoJsonVegetation, ForestOutlineThenTreesAtTheInsideNodes)
{
    Project project;
    // The second contour has two points and encloses nothing: it must add neither an outline nor
    // trees, or the count of three below would not hold.
    project.forest_areas.assign({area(rect(12, 12)), area({pt(E0, N0), pt(E0 + 5, N0)})});
    const QJsonArray f = write_and_read(project);
    // 8 x 12 grid, odd columns raised: (0, 0) and (8, 6) inside; (0, 12) lies on the north edge.
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(type_of(f[0]), "forest");
    EXPECT_EQ(f[0].toObject()["geometry"].toObject()["type"].toString(), "Polygon");
    const QJsonArray outline = ring(f[0]);
    ASSERT_EQ(outline.size(), 5);
    expect_near(outline[2], E0 + 12, N0 + 12, 152.25);
    EXPECT_EQ(outline[4], outline[0]);
    const double centres[2][2] = {{E0, N0}, {E0 + 8, N0 + 6}};
    for (int i = 0; i < 2; ++i) {
        const QJsonValue tree = f[i + 1];
        EXPECT_EQ(type_of(tree), "tree");
        EXPECT_EQ(props(tree)["layer"].toString(), "Vegetation");
        EXPECT_EQ(props(tree)["color"].toString(), "#000000");
        const QJsonArray r = ring(tree);
        // 32 steps round the circle plus the closing point, so index 8 is a quarter turn: 8 / 32
        // of 360 degrees is 90, due north of the centre.
        ASSERT_EQ(r.size(), 33);
        expect_near(r[0], centres[i][0] + 1.0, centres[i][1]);
        expect_near(r[8], centres[i][0], centres[i][1] + 1.0); // counter-clockwise from east
        EXPECT_EQ(r[32], r[0]);
    }
    EXPECT_EQ(props(f[0])["color"].toString(), "#000000");
}

// Rebuilds the node list independently, with the plain point-in-polygon test at each grid node,
// and expects the exporter to give the same nodes in the same order: column by column from the
// west, each from south to north.
TEST(GeoJsonVegetation, InsideNodesMatchTheRayTestOnAnIrregularContour)
{
    // Concave, with a duplicate vertex, a collinear run and a vertex exactly on a grid row.
    const std::vector<PointPtr> c{pt(E0, N0), pt(E0 + 40, N0), pt(E0 + 40, N0), pt(E0 + 60, N0),
                                  pt(E0 + 61.3, N0 + 33.7), pt(E0 + 30, N0 + 12), pt(E0 + 14.25, N0 + 45),
                                  pt(E0 - 3.5, N0 + 30)};
    Project project;
    project.forest_areas.assign({area(c)});
    // At half scale the 8 x 12 grid becomes 4 x 6 and odd columns are raised by 3. Even columns
    // then have nodes at 0, 6, ... 30, which puts the row at N0 + 30 exactly through the last
    // vertex.
    const double k = 0.5;
    GeoJSONExporter ex;
    EXPECT_EQ(_export_vegetation(project, ex, k), 0);
    std::vector<std::pair<double, double>> want;
    int column = 0;
    for (double x = E0 - 3.5; x <= E0 + 61.3; x += 8 * k, ++column)
        for (double y = N0 + (column % 2 ? 6 * k : 0.0); y <= N0 + 45; y += 12 * k)
            if (_point_in_poly(x, y, c))
                want.emplace_back(x, y);
    // Guards against an empty pass: with few or no expected nodes the loop below would prove
    // little.
    ASSERT_GT(want.size(), 50u);
    ASSERT_EQ(ex.features.size(), want.size() + 1);
    for (std::size_t i = 0; i < want.size(); ++i) {
        // Feature 0 is the outline, so tree i is feature i + 1. The indexing goes from polygon to
        // outer ring to first vertex, which lies one radius, k, east of the node.
        const DataValue coords = ex.features[i + 1].coordinates();
        const DataList& first = coords.as_list()[0].as_list()[0].as_list();
        EXPECT_NEAR(first[0].to_double(), want[i].first + k, 1e-6) << i;
        EXPECT_NEAR(first[1].to_double(), want[i].second, 1e-6) << i;
    }
}

TEST(GeoJsonVegetation, ReedShapesAreTurnedScaledAndFilled)
{
    Project project;
    project.reed_areas.assign({area(rect(12, 12))});
    const QJsonArray f = write_and_read(project);
    // 6 x 12 grid reaching 6 m past the box: (0, 0) and (6, 6) inside.
    ASSERT_EQ(f.size(), 7);
    EXPECT_EQ(keys(f[0]), (QStringList{"layer", "type"}));
    EXPECT_EQ(props(f[0])["layer"].toString(), "Reed");
    const double nodes[2][2] = {{E0, N0}, {E0 + 6, N0 + 6}};
    // Each node gives three shapes in a fixed order, with 13, 23 and 23 ring points including the
    // closing one. Two nodes make six shapes, and with the outline seven features.
    const int sizes[3] = {13, 23, 23};
    for (int i = 0; i < 6; ++i) {
        const QJsonValue s = f[i + 1];
        EXPECT_EQ(keys(s), (QStringList{"layer", "type", "fill"}));
        EXPECT_EQ(type_of(s), "reed_pattern");
        EXPECT_EQ(props(s)["fill"].toString(), "black");
        EXPECT_EQ(ring(s).size(), sizes[i % 3]);
        EXPECT_EQ(ring(s).first(), ring(s).last());
    }
    // Only the first shape of each node is placed exactly; its start has the same offset at both
    // nodes, so it is moved and not turned from node to node.
    for (int n = 0; n < 2; ++n)
        expect_near(ring(f[1 + 3 * n])[0], nodes[n][0] + 0.0655, nodes[n][1] - 0.8425);
}

TEST(GeoJsonVegetation, BushSatellitesOnlyWhereTheirCentresAreInside)
{
    Project project;
    project.bush_areas.assign({area(rect(15, 15))});
    const QJsonArray f = write_and_read(project);
    // (0, 0): both satellites outside; (0, 10): only the -12 degree one; (10, 5): both.
    const auto circles = of_type(f, "bush_circle");
    ASSERT_EQ(circles.size(), 6u);
    // Satellite offsets are 0.5 m long at -12 and 108 degrees: 0.5 cos(-12) = 0.489, 0.5 sin(-12)
    // = -0.104. At node (0, 0) the first falls south of the box and the second west of it, so
    // neither is drawn; at (0, 10) the first lands at (0.489, 9.896), inside. That gives 1 + 2 + 3
    // = 6 circles.
    const double dx1 = 0.48907380036690284, dy1 = -0.10395584540887967;
    const double dx2 = -0.15450849718747367, dy2 = 0.4755282581475768;
    const double centres[6][2] = {{0, 0}, {0, 10}, {dx1, 10 + dy1}, {10, 5}, {10 + dx1, 5 + dy1}, {10 + dx2, 5 + dy2}};
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(ring(circles[i]).size(), 65);
        expect_near(ring(circles[i])[0], E0 + centres[i][0] + 0.4, N0 + centres[i][1]);
        EXPECT_FALSE(props(circles[i]).contains("color"));
    }
}

TEST(GeoJsonVegetation, TinyScaleKeepsTheOutlineOnly)
{
    Project project;
    project.forest_areas.assign({area(rect(100, 100))});
    GeoJSONExporter ex;
    _export_vegetation(project, ex, 0.001); // 1:1 would need some 10^8 grid nodes
    // Steps of 8 mm by 12 mm over 100 m would be about 12500 columns of 8333 nodes. The pattern is
    // dropped as a whole, but the outline must survive.
    EXPECT_EQ(ex.features.size(), 1u);
}

TEST(GeoJsonGround, GravelTurnsEachTriangleByMinus42Degrees)
{
    Project project;
    project.gravel_areas.assign({area(rect(12, 12))});
    const QJsonArray f = write_and_read(project);
    EXPECT_EQ(type_of(f[0]), "gravel");
    EXPECT_EQ(props(f[0])["layer"].toString(), "Gravel");
    const auto tri = of_type(f, "gravel_triangle");
    ASSERT_EQ(tri.size(), 8u); // columns 0, 5, 10: three, two and three nodes
    // Half the height of the triangle, whose half width is 0.4. Turning the first corner (-0.4,
    // -hh) by -42 degrees gives x = -0.4 * 0.7431 - 0.6242 * 0.6691 = -0.7149 and y = 0.4 * 0.6691
    // - 0.6242 * 0.7431 = -0.1962, the offsets expected of the second triangle.
    const double hh = 0.6242182611074432;
    expect_near(ring(tri[0])[0], E0 - 0.4, N0 - hh);
    expect_near(ring(tri[0])[1], E0 + 0.4, N0 - hh);
    expect_near(ring(tri[0])[2], E0, N0 + hh);
    // The second, at (0, 5), turned by -42 degrees.
    expect_near(ring(tri[1])[0], E0 - 0.7149414737460532, N0 + 5 - 0.19623232816695008);
    expect_near(ring(tri[1])[1], E0 - 0.12042561336413782, N0 + 5 - 0.7315368132540367);
    expect_near(ring(tri[1])[2], E0 + 0.4176835435550955, N0 + 5 + 0.4638845707104934);
    EXPECT_EQ(ring(tri[1]).size(), 4);
    EXPECT_EQ(ring(tri[1])[3], ring(tri[1])[0]);
}

TEST(GeoJsonGround, BoulderRingCentredTurnedAndScaled)
{
    Project project;
    project.boulder_areas.assign({area(rect(12, 12))});
    const QJsonArray f = write_and_read(project);
    EXPECT_EQ(type_of(f[0]), "boulder");
    EXPECT_EQ(props(f[0])["layer"].toString(), "Ground");
    const auto b = of_type(f, "boulder_pattern");
    ASSERT_GE(b.size(), 2u);
    // First inside node (0, 0), then (0, 7) turned by -42 degrees.
    ASSERT_EQ(ring(b[0]).size(), 38);
    // The ring's first vertex relative to its node, unturned. Turned by -42 degrees, (-0.76335,
    // 0.37175) becomes (-0.3185, 0.7870), which is what the second boulder must show about (0, 7).
    expect_near(ring(b[0])[0], E0 - 0.76335, N0 + 0.37175);
    EXPECT_EQ(ring(b[0])[37], ring(b[0])[0]);
    expect_near(ring(b[1])[0], E0 - 0.31853029961426327, N0 + 7 + 0.7870449372352557);
}

TEST(GeoJsonGround, StonesWholeWhereTheirCentroidIsInside)
{
    Project project;
    const std::vector<PointPtr> c = rect(30, 20);
    project.stone_areas.assign({area(c)});
    const QJsonArray f = write_and_read(project);
    const auto tri = of_type(f, "stone_triangle");
    ASSERT_GT(tri.size(), 20u);
    // Must become true: at least one stone has to cross the contour. This shows that stones are
    // chosen by centroid and written whole, neither clipped at the edge nor dropped for touching
    // it.
    bool reaches_out = false;
    for (const QJsonValue& t : tri) {
        const QJsonArray r = ring(t);
        ASSERT_EQ(r.size(), 4);
        double mx = 0, my = 0;
        for (int i = 0; i < 3; ++i) {
            const double x = r[i].toArray()[0].toDouble(), y = r[i].toArray()[1].toDouble();
            mx += x / 3;
            my += y / 3;
            reaches_out = reaches_out || x < E0 || x > E0 + 30 || y < N0 || y > N0 + 20;
        }
        EXPECT_TRUE(_point_in_poly(mx, my, c));
    }
    EXPECT_TRUE(reaches_out);
}

TEST(GeoJsonGround, TalusStoredCirclesReplaceTheGeneratedOnes)
{
    Project project;
    AreaSymbolRecord stored = area(rect(10, 10));
    // The first circle has its own radius; the second has zero, which stands for no stored radius
    // and calls for the default.
    stored.circles = {{E0 + 1, N0 + 2, 0.3}, {E0 + 4, N0 + 4, 0.0}};
    project.talus_areas.assign({stored, area(rect(3, 3))});
    // Scale 500 gives k = 0.5, so the default radius is 0.1 * 0.5 = 0.05. The stored 0.3 is a
    // ground size and must come through unscaled. The exact comparisons hold because halving a
    // double loses nothing.
    project.survey_scale = "500";
    const QJsonArray f = write_and_read(project);
    const auto pts = of_type(f, "talus_circle");
    ASSERT_GT(pts.size(), 4u);
    expect_near(coords(pts[0]), E0 + 1, N0 + 2);
    EXPECT_EQ(props(pts[0])["radius"].toDouble(), 0.3);
    // Index 2 already belongs to the second area, so the first area wrote its two stored circles
    // and no generated ones.
    EXPECT_EQ(props(pts[1])["radius"].toDouble(), 0.05); // none stored: 0.1 k
    expect_near(coords(pts[2]), E0, N0); // the second area's grid starts at its corner
    for (std::size_t i = 2; i < pts.size(); ++i)
        EXPECT_EQ(props(pts[i])["radius"].toDouble(), 0.05);
}

ReliefSymbolRecord relief(std::vector<PointPtr> upper, std::vector<PointPtr> lower)
{
    ReliefSymbolRecord r;
    r.upper = std::move(upper);
    r.lower = std::move(lower);
    // Each stroke is x1, y1, x2, y2, running from the upper side to the lower. They are the same
    // whatever edges are passed in.
    r.strokes = {{E0, N0 + 5, E0, N0 + 1}, {E0 + 4, N0 + 5, E0 + 4, N0 + 1}};
    return r;
}

TEST(GeoJsonRelief, BandEdgesStrokesAndDotsInOrder)
{
    Project project;
    project.cliff_symbols.assign({relief({pt(E0, N0 + 5, 120.5), pt(E0 + 4, N0 + 5, 121), pt(E0 + 8, N0 + 6, 121.5)},
                                         {pt(E0, N0, 118), pt(E0 + 8, N0, 118.5)})});
    // A lower edge of one point is no line: this record gives neither a lower edge nor a fill,
    // which needs both. So it adds four features (upper, two strokes, circle) to the five of the
    // cliff.
    ReliefSymbolRecord fortified = relief({pt(E0, N0 + 5), pt(E0 + 4, N0 + 5)}, {pt(E0, N0)});
    fortified.circles = {{E0 + 2, N0 + 3, 0.1}};
    project.slope_fortified_symbols.assign({fortified});
    const QJsonArray f = write_and_read(project);
    ASSERT_EQ(f.size(), 9);
    const QStringList want{"cliff_fill", "cliff_upper", "cliff_lower", "cliff_stroke", "cliff_stroke",
                           "slope_fortified_upper", "slope_fortified_stroke", "slope_fortified_stroke",
                           "slope_fortified_circle"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(type_of(f[i]), want[i]) << i;
    const QJsonArray band = ring(f[0]);
    // Three upper points, two lower and the closing one. The lower edge is walked backwards so
    // that the band does not cross itself, hence index 3 is its east end, (8, 0). The fill's
    // positions carry no height, unlike the upper edge below.
    ASSERT_EQ(band.size(), 6); // upper forward, lower back, closed
    EXPECT_EQ(band[0].toArray().size(), 2);
    EXPECT_EQ(band[3].toArray()[0].toDouble(), E0 + 8);
    EXPECT_EQ(band[3].toArray()[1].toDouble(), N0);
    EXPECT_EQ(band[5], band[0]);
    EXPECT_EQ(props(f[0])["fill_rgb"].toArray(), (QJsonArray{254, 254, 254}));
    EXPECT_EQ(props(f[0])["layer"].toString(), "Cliff");
    expect_near(coords(f[1])[2], E0 + 8, N0 + 6, 121.5);
    EXPECT_EQ(props(f[2])["linetype"].toString(), "DASHED");
    expect_near(coords(f[3])[1], E0, N0 + 1);
    EXPECT_EQ(props(f[5])["layer"].toString(), "Slope");
    expect_near(coords(f[8]), E0 + 2, N0 + 3);
    EXPECT_EQ(props(f[8])["radius_m"].toDouble(), 0.1);
}

TEST(GeoJsonMend, ABadRecordIsSkippedAndCountedTheRestWritten)
{
    Project project;
    std::vector<PointPtr> bad = rect(12, 12);
    bad[2] = nullptr; // a point without coordinates, as a damaged file leaves it
    project.forest_areas.assign({area(rect(12, 12)), area(bad), area(rect(20, 20))});
    // The first record has a missing point in its upper edge only, yet its good lower edge must
    // not be written either. The second has no lower edge at all, which is allowed: its upper edge
    // is written and it is not counted as skipped.
    project.cliff_symbols.assign({relief({pt(E0, N0), nullptr}, {pt(E0, N0 - 1), pt(E0 + 1, N0 - 1)}),
                                  relief({pt(E0, N0 + 5), pt(E0 + 4, N0 + 5)}, {})});
    project.landslide_areas.assign({area(rect(5, 5))});
    // Starts at a value no count can have, so the check fails if the export leaves it untouched.
    int skipped = -1;
    const QJsonArray f = write_and_read(project, &skipped);
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(of_type(f, "forest").size(), 2u);
    EXPECT_EQ(of_type(f, "tree").size(), 2u + 6u); // 12 m: two nodes; 20 m: 0 and 16 at 0, 12; 8 at 6, 18
    EXPECT_EQ(of_type(f, "cliff_upper").size(), 1u);
    EXPECT_EQ(of_type(f, "cliff_lower").size(), 0u);
    ASSERT_EQ(of_type(f, "landslide").size(), 1u);
    EXPECT_EQ(keys(of_type(f, "landslide")[0]), (QStringList{"layer", "type"}));
}

TEST(GeoJsonMend, ALongListKeepsItsOrderAndSkipsOnlyItsBadRecords)
{
    // Enough records to be built in runs on several threads: the features are those of the
    // good records written one at a time, in the list's order, and each bad one is counted.
    auto shifted = [](double de, double dn, double w, double h, bool bad) {
        std::vector<PointPtr> c{pt(E0 + de, N0 + dn, 150.5), pt(E0 + de + w, N0 + dn, 151.0),
                                pt(E0 + de + w * 0.7, N0 + dn + h, 152.25), pt(E0 + de, N0 + dn + h * 1.1, 150.0)};
        if (bad)
            c[1] = nullptr;
        return area(std::move(c));
    };
    Project project, one;
    std::vector<AreaSymbolRecord> forest, stones;
    std::vector<AreaSymbolRecord> good_forest, good_stones;
    for (int i = 0; i < 301; ++i) {
        // Bad records sit at the first, middle and last places, where an error in splitting or
        // joining runs would show. Stones leave the first one good, so the two lists expect
        // different counts, 3 and 2.
        const bool bad = i == 0 || i == 150 || i == 300;
        // Width and height cycle with periods 17 and 13, so neighbouring records differ in size
        // and features put in the wrong order do not compare equal. Stones lie in rows from 600 m
        // south of the corner, apart from the forests.
        forest.push_back(shifted(40.0 * (i % 20), 40.0 * (i / 20), 12 + i % 17, 9 + i % 13, bad));
        stones.push_back(shifted(40.0 * (i % 20), -600.0 - 40.0 * (i / 20), 30 + i % 7, 20, bad && i != 0));
        if (!bad)
            good_forest.push_back(forest.back());
        if (!bad || i == 0)
            good_stones.push_back(stones.back());
    }
    project.forest_areas.assign(forest);
    project.stone_areas.assign(stones);
    GeoJSONExporter all;
    EXPECT_EQ(_export_vegetation(project, all, 1.0), 3);
    EXPECT_EQ(_export_ground_signs(project, all, 1.0), 2);

    // One exporter collects the features of all the single-record calls. Forests go in first and
    // stones after, matching the two calls above.
    GeoJSONExporter want;
    for (const AreaSymbolRecord& r : good_forest) {
        one.forest_areas.assign({r});
        EXPECT_EQ(_export_vegetation(one, want, 1.0), 0);
    }
    // Emptied so that from here on the project holds a single stone area and nothing else.
    one.forest_areas.assign({});
    for (const AreaSymbolRecord& r : good_stones) {
        one.stone_areas.assign({r});
        EXPECT_EQ(_export_ground_signs(one, want, 1.0), 0);
    }
    ASSERT_EQ(all.features.size(), want.features.size());
    for (std::size_t i = 0; i < want.features.size(); ++i) {
        // Compared exactly, without a tolerance: building on several threads may change neither
        // the order nor a single coordinate. ASSERT stops at the first difference, since one
        // shifted feature would make the rest fail too.
        const GeoJSONExporter::Feature &a = all.features[i], &b = want.features[i];
        ASSERT_EQ(a.geometry_type, b.geometry_type) << i;
        ASSERT_EQ(a.values, b.values) << i;
        ASSERT_EQ(a.dims, b.dims) << i;
        ASSERT_EQ(a.sizes, b.sizes) << i;
        ASSERT_EQ(a.properties, b.properties) << i;
    }
}

} // namespace
