// Ground areas, landslides and relief signs in the DXF plan, read back with ezdxf
// (Debian's python3) and checked against GEOS areas.
#include "app/runtime_bootstrap.h"
#include "common/test_support.h"
#include "dxf/dxf_writer.h"
#include "export/dxf_export.h"
#include "areas/area_fill_builders.h"
#include "export/dxf_export_areas.h"
#include "geometry/geos_raii.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Runs the checker script on one file and parses the JSON it prints to stdout; stderr is kept for
// the failure message. The exit code is tested with EXPECT because ASSERT cannot be used in a
// function that returns a value. If the script fails, the returned object may be empty, and
// lookups in it then give zeros, empty strings and empty arrays.
QJsonObject check(const QString& path)
{
    QString out, err;
    const int rc = test_support::run_python(
        {QDir(test_support::scripts_dir()).filePath(QStringLiteral("dxf/check_dxf.py")), path}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

bool have_ezdxf()
{
    // The static makes the module probe run once per process, so the many tests that ask share one
    // Python start.
    static const bool has = test_support::python_has_module(QStringLiteral("ezdxf"));
    return has;
}

// This has to be a macro: GTEST_SKIP returns from the function it is expanded in, so inside a
// helper it would leave the helper and let the test body run on. Put it first in a test, before
// anything is exported.
#define NEED_EZDXF()                                                                                                   \
    if (!have_ezdxf())                                                                                                 \
    GTEST_SKIP() << "python3-ezdxf not installed"

// Keeps the order in which the checker lists the entities. Tests index the result by position, so
// they also pin the order in which the exporter writes objects of one type.
std::vector<QJsonObject> entities(const QJsonObject& r, const QString& type, const QString& layer)
{
    std::vector<QJsonObject> out;
    for (const QJsonValue& v : r.value("entities").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value("type").toString() == type && o.value("layer").toString() == layer)
            out.push_back(o);
    }
    return out;
}

// The counterpart of entities() that leaves the type open, for tests that check how HATCH,
// LWPOLYLINE, LINE and CIRCLE follow one another on a layer.
std::vector<QJsonObject> on_layer(const QJsonObject& r, const QString& layer)
{
    std::vector<QJsonObject> out;
    for (const QJsonValue& v : r.value("entities").toArray())
        if (v.toObject().value("layer").toString() == layer)
            out.push_back(v.toObject());
    return out;
}

// Takes (east, north) pairs, while make_point wants north before east, hence the swap. Corners are
// stored as given, and the ring is not closed by a repeated first point.
AreaSymbolRecord area(std::initializer_list<std::pair<double, double>> en)
{
    AreaSymbolRecord rec;
    for (const auto& [e, n] : en)
        rec.contour.push_back(make_point(QString(), n, e, 0.0));
    return rec;
}

AreaSymbolRecord square20() { return area({{0, 0}, {20, 0}, {20, 20}, {0, 20}}); }

// One export with its read-back. `report` is what the exporter says it did and `r` is what the
// file really holds; tests compare the two, for example a missing pattern in `r` with its skip in
// `report`. The temporary folder is a member, so the file lives as long as the object.
struct Exported {
    QTemporaryDir dir;
    QJsonObject r;
    DxfExportReport report;
    Exported(const DxfExportSnapshot& snap, dxf::Version v = dxf::Version::R2010)
    {
        const QString path = dir.filePath(QStringLiteral("plan.dxf"));
        report = export_scene_to_dxf(snap, path, v);
        // Must come after the export, which creates the file. The expectations below then hold for
        // any plan written through this type: a strict load and an audit without errors. A failed
        // checker run shows up here too, since a missing "strict_ok" reads as false.
        r = check(path);
        EXPECT_TRUE(r.value("strict_ok").toBool()) << r.value("strict_error").toString().toStdString();
        EXPECT_TRUE(r.value("audit_errors").toArray().isEmpty())
            << QJsonDocument(r.value("audit_errors").toArray()).toJson().toStdString();
    }
};

// Expects an array of at least two numbers, x then y; a third coordinate is ignored.
void expect_xy(const QJsonValue& v, double x, double y)
{
    EXPECT_NEAR(v.toArray()[0].toDouble(), x, 1e-6);
    EXPECT_NEAR(v.toArray()[1].toDouble(), y, 1e-6);
}

// Counts skip records whose section name matches exactly, case included: ground sections are
// spelled "Gravel" or "Boulder", while reed is counted under "reed". The cast lets the result be
// compared with unsigned literals without a sign warning.
std::size_t skips_of(const DxfExportReport& rep, const QString& section)
{
    return static_cast<std::size_t>(std::count_if(rep.skipped.begin(), rep.skipped.end(),
                                                  [&](const DxfSkippedObject& s) { return s.section == section; }));
}

} // namespace

// Each gravel triangle is expected twice, as a SOLID and as a HATCH, so both counts are 16 for the
// 20 m square. The first triangle stands unturned on the node (0, 0), which gives its plain size:
// 0.8 wide and 1.248436 high.
TEST(DxfGroundAreas, GravelTrianglesTurnPerPlacementInBothVersions)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.gravel_areas = {square20()};
    for (dxf::Version v : {dxf::Version::R2000, dxf::Version::R2010}) {
        Exported x(snap, v);
        const auto solids = entities(x.r, "SOLID", "Ground");
        const auto hatches = entities(x.r, "HATCH", "Ground");
        ASSERT_EQ(solids.size(), 16u);
        ASSERT_EQ(hatches.size(), 16u);
        const QJsonArray first = solids[0].value("vertices").toArray();
        expect_xy(first[0], -0.4, -0.624218);
        expect_xy(first[1], 0.4, -0.624218);
        expect_xy(first[2], 0.0, 0.624218);
        // The second triangle is the first one turned. Corner (-0.4, -0.624218) at -25 degrees
        // gives x = -0.4 * 0.906308 - 0.624218 * 0.422618 = -0.626329 and y = 0.4 * 0.422618 -
        // 0.624218 * 0.906308 = -0.396687, which the node (0, 5) moves to 4.603313.
        const QJsonArray second = hatches[1].value("paths").toArray()[0].toArray();
        ASSERT_GE(second.size(), 3);
        // Turned by -25 degrees about the node (0, 5).
        expect_xy(second[0], -0.626329, 4.603313);
        expect_xy(second[1], 0.098717, 4.265219);
        expect_xy(second[2], 0.263806, 5.565734);
        const auto outline = entities(x.r, "LWPOLYLINE", "Ground");
        ASSERT_EQ(outline.size(), 1u);
        // Four corners give five vertices because the outline comes back to its first corner by
        // repeating it.
        EXPECT_EQ(outline[0].value("vertices").toArray().size(), 5);
        EXPECT_EQ(outline[0].value("linetype").toString(), "DASHED");
        EXPECT_NEAR(outline[0].value("ltscale").toDouble(), 0.1, 1e-12);
        // DXF lineweights are in hundredths of a millimetre, so 9 is 0.09 mm.
        EXPECT_EQ(outline[0].value("lineweight").toInt(), 9);
        // True colour is checked for R2010 alone, since the R2000 format has no such group; there
        // an entity carries just its indexed colour.
        if (v == dxf::Version::R2010)
            EXPECT_EQ(solids[0].value("true_color").toInt(), 0x784800);
    }
}

// At a survey scale of 0.5 the pattern is refused but the outline is kept. Gravel and stone are
// exported together so that the skips can be seen to go to their own sections, one for each area.
TEST(DxfGroundAreas, ScaleBelowOneGivesOutlineOnlyAndOneSkip)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.survey_scale = QStringLiteral("0.5");
    snap.gravel_areas = {square20()};
    snap.stone_areas = {square20()};
    Exported x(snap);
    EXPECT_TRUE(entities(x.r, "SOLID", "Ground").empty());
    EXPECT_EQ(entities(x.r, "LWPOLYLINE", "Ground").size(), 2u);
    EXPECT_EQ(skips_of(x.report, "Gravel"), 1u);
    EXPECT_EQ(skips_of(x.report, "Stone"), 1u);
}

TEST(DxfGroundAreas, TalusWritesStoredCirclesWithDefaultRadiusAndItsLinetype)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.survey_scale = QStringLiteral("500");
    AreaSymbolRecord rec = square20();
    // One usable radius, one zero and one negative. The first is written as it is, and the other
    // two must both fall back to the default of 0.05 expected below.
    rec.circles = {{5, 5, 0.3}, {10, 10, 0.0}, {12, 12, -1.0}};
    snap.talus_areas = {rec, area({{0, 0}, {1, 1}})};
    Exported x(snap, dxf::Version::R2000);
    // The talus linetype has to be defined in the file's own table, otherwise the outline's
    // reference to it would point at nothing. In a DXF pattern a positive length is a dash and a
    // negative one a gap, so this is half a unit drawn, half a unit blank.
    const QJsonArray pattern = x.r.value("linetypes").toObject().value("TALUS_1M_DASH").toObject().value("pattern").toArray();
    ASSERT_EQ(pattern.size(), 2);
    EXPECT_NEAR(pattern[0].toDouble(), 0.5, 1e-12);
    EXPECT_NEAR(pattern[1].toDouble(), -0.5, 1e-12);
    const auto outline = entities(x.r, "LWPOLYLINE", "Ground");
    ASSERT_EQ(outline.size(), 1u); // the two-point area writes nothing
    // Bit 1 of the polyline flags marks it closed. The talus outline uses this flag, unlike the
    // windfall outline, which repeats its first corner and leaves the bit clear.
    EXPECT_EQ(outline[0].value("flags").toInt() & 1, 1);
    EXPECT_EQ(outline[0].value("linetype").toString(), "TALUS_1M_DASH");
    const auto circles = entities(x.r, "CIRCLE", "Ground");
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_NEAR(circles[0].value("radius").toDouble(), 0.3, 1e-12);
    EXPECT_NEAR(circles[1].value("radius").toDouble(), 0.05, 1e-12);
    EXPECT_NEAR(circles[2].value("radius").toDouble(), 0.05, 1e-12);
    EXPECT_EQ(circles[0].value("lineweight").toInt(), 9);
    const auto hatches = entities(x.r, "HATCH", "Ground");
    ASSERT_EQ(hatches.size(), 3u);
    // A filled circle reaches the HATCH as a polygon of 32 points, next to the true CIRCLE entity.
    EXPECT_EQ(hatches[0].value("paths").toArray()[0].toArray().size(), 32);
}

TEST(DxfGroundAreas, BoulderOutlinesStandWithoutAReadableFigure)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    // Two areas of different shape, so that the skip count can be told apart: one record per area
    // gives 2, one per export would give 1.
    snap.boulder_areas = {square20(), area({{30, 0}, {50, 0}, {50, 20}})};
    snap.boulder_pattern_unreadable = true;
    {
        // First case: the figure file was found but could not be read. The outlines must survive
        // it.
        Exported x(snap);
        EXPECT_EQ(entities(x.r, "LWPOLYLINE", "Ground").size(), 2u);
        EXPECT_TRUE(entities(x.r, "HATCH", "Ground").empty());
        EXPECT_EQ(skips_of(x.report, "Boulder"), 2u); // each area drawn by its outline alone
    }
    snap.boulder_pattern_unreadable = false;
    {
        // No figure at all: counted the same way.
        Exported x(snap);
        EXPECT_EQ(entities(x.r, "LWPOLYLINE", "Ground").size(), 2u);
        EXPECT_EQ(skips_of(x.report, "Boulder"), 2u);
    }
    // A 2 x 1 rectangle whose middle is (1, 0.5). Moving the middle onto the node turns (0, 0)
    // into (-1, -0.5) and (2, 1) into (1, 0.5), the two corners checked below.
    snap.boulder_pattern = std::vector<QPointF>{{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    Exported x(snap);
    const auto hatches = entities(x.r, "HATCH", "Ground");
    // An ASSERT, because hatches[0] is read next and an empty vector would be indexed out of
    // bounds.
    ASSERT_FALSE(hatches.empty());
    // The first boulder is unturned, centred on the node (-14 + 14, -14 + 14) = (0, 0).
    const QJsonArray p = hatches[0].value("paths").toArray()[0].toArray();
    expect_xy(p[0], -1.0, -0.5);
    expect_xy(p[2], 1.0, 0.5);
    EXPECT_EQ(skips_of(x.report, "Boulder"), 0u);
}

namespace {

// Shoelace about (e0, n0), so that six-digit coordinates keep their precision.
double pieces_area(const std::vector<std::vector<dxf::Point2>>& pieces, double e0, double n0)
{
    double a = 0.0;
    for (const auto& p : pieces) {
        double s = 0.0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const dxf::Point2& u = p[i];
            // The modulo pairs the last point with the first, so pieces are taken as open rings
            // without a repeated end point.
            const dxf::Point2& v = p[(i + 1) % p.size()];
            // The origin is subtracted before multiplying. Raw products here would be near 3e12,
            // where doubles lie about 0.0005 apart, and the small piece areas would be lost in
            // their difference.
            s += (u.x - e0) * (v.y - n0) - (v.x - e0) * (u.y - n0);
        }
        // The absolute value is taken per piece, so pieces wound either way add up instead of
        // cancelling. Pieces that overlap are counted twice, which makes the total disagree with
        // the oracle.
        a += std::abs(s) / 2.0;
    }
    return a;
}

} // namespace

TEST(DxfGroundAreas, StonePiecesCoverTheTilesInsideTheArea)
{
    // An L with six-digit coordinates; the oracle is GEOS's area of every tile triangle
    // cut to the L, whatever path cut them.
    const double e0 = 512300.0, n0 = 6104200.0;
    // The concave corner at (25, 20) is the point of the shape: a tile triangle across it cannot
    // be cut correctly by treating the area as convex.
    const std::vector<QPointF> L = {{e0, n0},           {e0 + 60, n0},      {e0 + 60, n0 + 20},
                                    {e0 + 25, n0 + 20}, {e0 + 25, n0 + 50}, {e0, n0 + 50}};
    const double k = 1.0;
    geos::Geom region = geos::polygon(L);
    const double sx = 16.5, sy = 8.9;
    double expected = 0.0;
    int column = 0;
    // Maps a tile corner from figure units, 15.328 by 8.048, to a tile of sx by sy placed at (x,
    // y). Odd columns are mirrored left to right: u = 1.598 lands 1.720 east of x in an even
    // column and 16.5 - 1.720 = 14.780 east of it in an odd one.
    auto tri_at = [&](double u, double v, double x, double y, bool odd) {
        return QPointF(x + (odd ? 15.328 - u : u) / 15.328 * sx, y + v / 8.048 * sy);
    };
    // One row per triangle, as three (u, v) corners in figure units.
    const double tile[12][6] = {
        {1.598, 0.0, 2.324, 1.406, 1.336, 1.56},       {1.582, 2.266, 0.316, 3.216, 0.0, 2.266},
        {2.294, 2.492, 3.78, 1.952, 3.808, 2.95},      {4.786, 4.824, 5.664, 4.346, 5.942, 5.902},
        {4.96, 6.37, 5.546, 7.18, 4.038, 7.654},       {6.064, 6.64, 7.484, 7.336, 6.782, 8.048},
        {11.818, 5.708, 13.226, 6.428, 11.668, 6.698}, {13.328, 5.686, 14.27, 4.416, 14.278, 5.996},
        {13.758, 6.952, 15.328, 7.146, 14.898, 8.048}, {8.604, 3.544, 9.046, 2.026, 7.782, 2.974},
        {9.632, 0.002, 9.65, 1.584, 10.584, 0.308},    {10.366, 1.804, 11.468, 2.936, 9.906, 2.692}};
    // Tiles extend east from x, so starting at e0 misses nothing to the west. The margin on the
    // far side is harmless, as a tile wholly outside the L adds zero area.
    for (double x = e0; x <= e0 + 60 + 2 * sx; x += sx, ++column) {
        const bool odd = column % 2 == 1;
        // Odd columns are raised by half a tile, 4.45. Rows start two tiles below the area so that
        // the lowest strip is covered in raised columns as well.
        for (double y = n0 - 2 * sy + (odd ? sy / 2 : 0.0); y <= n0 + 50 + 2 * sy; y += sy)
            for (const auto& t : tile) {
                geos::Geom tri = geos::polygon({tri_at(t[0], t[1], x, y, odd), tri_at(t[2], t[3], x, y, odd),
                                                tri_at(t[4], t[5], x, y, odd)});
                geos::Geom cut = geos::intersection(tri.get(), region.get());
                expected += geos::area(cut.get());
            }
    }
    // Guards the oracle itself: were the tiling to miss the L, expected would be 0 and an empty
    // result would pass the comparison.
    ASSERT_GT(expected, 100.0);
    // Runs both cutting paths, with GEOS and without. They may split the triangles differently, so
    // total area is compared and not the number or shape of pieces.
    for (bool use_geos : {true, false}) {
        const auto pieces = dxf_stone_pieces(L, k, use_geos);
        ASSERT_TRUE(pieces.has_value());
        EXPECT_NEAR(pieces_area(*pieces, e0, n0), expected, 1e-6 * expected) << "geos " << use_geos;
        for (const auto& p : *pieces)
            for (const dxf::Point2& q : p) {
                // The area sum does not tell where pieces lie, so the west and north limits of the
                // L are checked point by point, with a micrometre for rounding.
                EXPECT_GE(q.x, e0 - 1e-6);
                EXPECT_LE(q.y, n0 + 50 + 1e-6);
            }
    }
}

TEST(DxfGroundAreas, StoneAreaWritesSolidFansAndOneHatch)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.stone_areas = {square20()};
    Exported x(snap, dxf::Version::R2000);
    const auto hatches = entities(x.r, "HATCH", "Ground");
    ASSERT_EQ(hatches.size(), 1u);
    // Style 2 tells a DXF reader to ignore nesting and fill each path for itself. With the other
    // styles, a path lying inside another could be left as a hole.
    EXPECT_EQ(hatches[0].value("hatch_style").toInt(), 2);
    // Cuts the same square with factor 1.0, which matches the snapshot's untouched survey scale,
    // so the file can be compared with the pieces themselves and no count is written in by hand.
    const auto pieces = dxf_stone_pieces({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, 1.0, true);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(hatches[0].value("paths").toArray().size(), static_cast<int>(pieces->size()));
    // A piece of n points splits into a fan of n - 2 triangles, one SOLID each: a triangle gives
    // 1, a pentagon 3. The subtraction is unsigned, so it relies on pieces having at least three
    // points.
    std::size_t fan = 0;
    for (const auto& p : *pieces)
        fan += p.size() - 2;
    EXPECT_EQ(entities(x.r, "SOLID", "Ground").size(), fan);
    const auto outline = entities(x.r, "LWPOLYLINE", "Ground");
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].value("color").toInt(), 7);
    EXPECT_NEAR(outline[0].value("ltscale").toDouble(), 0.05, 1e-12);
}

TEST(DxfLandslides, RingMaskOutlineAndContourCutThroughTheArea)
{
    NEED_EZDXF();
    const std::vector<QPointF> tri = {{0, 0}, {10, 0}, {5, 8}};
    EXPECT_EQ(dxf_landslide_ring(tri).size(), 31u);
    // Ends within 1 mm: no closing curve, the ring closed by repeating the first point.
    const std::vector<QPointF> near = dxf_landslide_ring({{0, 0}, {10, 0}, {5, 8}, {0.0005, 0}});
    ASSERT_EQ(near.size(), 32u);
    EXPECT_EQ(near.back(), QPointF(0, 0));
    EXPECT_EQ(near[30], QPointF(0.0005, 0));

    DxfExportSnapshot snap;
    // With no smoothing passes the contour keeps its two vertices, so the cut positions below
    // depend on the landslide's outline alone.
    snap.chaikin_iterations = 0;
    snap.landslide_areas = {area({{0, 0}, {10, 0}, {5, 8}})};
    {
        Exported x(snap, dxf::Version::R2000);
        const auto relief = on_layer(x.r, "Relief");
        // The mask has to come before the outline, because later entities are normally drawn on
        // top and the fill would otherwise cover the line.
        ASSERT_EQ(relief.size(), 2u);
        EXPECT_EQ(relief[0].value("type").toString(), "HATCH");
        EXPECT_EQ(relief[0].value("color").toInt(), 9);
        EXPECT_EQ(relief[1].value("vertices").toArray().size(), 31);
        // 129 is 128 + 1: closed, with the linetype running on across vertices. Without 128 the
        // dashes would restart at each of the 31 closely spaced points and the line could look
        // solid.
        EXPECT_EQ(relief[1].value("flags").toInt(), 129);
    }
    // One segment crosses the whole landslide between its two vertices.
    snap.landslide_areas = {square20()};
    // Both contour vertices lie outside the square, so a test of vertices alone would drop this
    // line; the crossing must be found on the segment.
    snap.elevation_contours = {ElevationContour{150.0, {{{-10, 5}, {30, 5}}}, false}};
    Exported x(snap);
    const auto lines = entities(x.r, "LWPOLYLINE", "Relief");
    ASSERT_EQ(lines.size(), 2u);
    const QJsonArray v = lines[1].value("vertices").toArray();
    ASSERT_EQ(v.size(), 2);
    // min and max are used because the direction of the cut piece is not part of the contract. The
    // ends lie 1.065354 beyond 0 and 20: the cut follows the smoothed outline, which bulges past
    // the straight sides of the square.
    const double a = v[0].toArray()[0].toDouble(), b = v[1].toArray()[0].toDouble();
    EXPECT_NEAR(std::min(a, b), -1.065354, 1e-6);
    EXPECT_NEAR(std::max(a, b), 21.065354, 1e-6);
    EXPECT_NEAR(v[0].toArray()[1].toDouble(), 5.0, 1e-9);
    EXPECT_NEAR(lines[1].value("ltscale").toDouble(), 3.0 / 18.0, 1e-12);
    EXPECT_EQ(lines[1].value("flags").toInt() & 128, 128);
}

TEST(DxfRelief, SlopeSignsWriteMaskEdgesAndStrokes)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    ReliefSymbolRecord slope;
    // make_point takes north before east, so the upper edge runs along north 10 and the lower
    // along north 0. Strokes are given the other way, as x1, y1, x2, y2: {5, 10, 5, 5} goes from
    // (5, 10) down to (5, 5).
    slope.upper = {make_point("", 10, 0, 0), make_point("", 10, 20, 0)};
    slope.lower = {make_point("", 0, 0, 0), make_point("", 0, 20, 0)};
    slope.strokes = {{5, 10, 5, 5}, {10, 10, 10, 2}};
    // With one point left, the lower edge is no line. The mask between the edges and the lower
    // polyline must both go, while the upper edge and the strokes stay.
    ReliefSymbolRecord lame = slope;
    lame.lower = {make_point("", 0, 0, 0)};
    ReliefSymbolRecord fort = slope;
    // A zero radius again asks for a default, which is 0.1 for relief circles.
    fort.circles = {{3, 4, 0.0}};
    snap.relief[2] = {slope, lame};
    snap.relief[3] = {fort};
    for (dxf::Version ver : {dxf::Version::R2000, dxf::Version::R2010}) {
        Exported x(snap, ver);
        const auto e = on_layer(x.r, "Relief");
        std::vector<QString> types;
        for (const QJsonObject& o : e)
            types.push_back(o.value("type").toString());
        // The full sequence is compared, so a change in drawing order fails as clearly as a
        // missing entity. It also fixes the indices used below: 5 entities for the slope, 3
        // without a lower edge, then 5 more put the circle at 13.
        const std::vector<QString> want = {"HATCH", "LWPOLYLINE", "LWPOLYLINE", "LINE", "LINE", // slope
                                           "LWPOLYLINE", "LINE", "LINE",                          // no lower edge
                                           "HATCH", "LWPOLYLINE", "LWPOLYLINE", "LINE", "LINE", "CIRCLE"};
        ASSERT_EQ(types, want);
        // The mask's indexed colour depends on the version: 9 in R2000, where no true colour can
        // be stored, and 7 in R2010.
        EXPECT_EQ(e[0].value("color").toInt(), ver == dxf::Version::R2000 ? 9 : 7);
        EXPECT_EQ(e[0].value("hatch_style").toInt(), 2);
        EXPECT_EQ(e[1].value("linetype").toString(), "BYLAYER");
        EXPECT_EQ(e[2].value("linetype").toString(), "DASHED");
        EXPECT_NEAR(e[2].value("ltscale").toDouble(), 0.05, 1e-12);
        EXPECT_EQ(e[3].value("lineweight").toInt(), 9);
        expect_xy(e[3].value("vertices").toArray()[1], 5, 5);
        EXPECT_NEAR(e[13].value("radius").toDouble(), 0.1, 1e-12);
        if (ver == dxf::Version::R2000)
            EXPECT_FALSE(e[0].toVariantMap().contains("true_color"));
    }
}

// ---- vegetation and surface areas ----

namespace {

// Surface and herb kinds also live in vegetation_areas under their own keys, so this helper serves
// them as well as the vegetation proper.
DxfExportSnapshot with_areas(const char* kind, std::vector<AreaSymbolRecord> recs)
{
    DxfExportSnapshot snap;
    snap.vegetation_areas[QString::fromLatin1(kind)] = std::move(recs);
    return snap;
}

AreaSymbolRecord with_symbol(AreaSymbolRecord rec, const char* id)
{
    rec.symbol_id = QString::fromLatin1(id);
    return rec;
}

} // namespace

TEST(DxfVegetationAreas, WindfallOutlineAndStrokesAtTheGridNodes)
{
    NEED_EZDXF();
    for (dxf::Version v : {dxf::Version::R2000, dxf::Version::R2010}) {
        // The second record has two points, too few for an area, and must add neither an outline
        // nor strokes to the counts.
        Exported x(with_areas("windfall", {square20(), area({{0, 0}, {5, 5}})}), v);
        const auto outline = entities(x.r, "LWPOLYLINE", "Vegetation");
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_EQ(outline[0].value("vertices").toArray().size(), 5);
        EXPECT_EQ(outline[0].value("flags").toInt() & 1, 0);
        EXPECT_EQ(outline[0].value("color").toInt(), 7);
        EXPECT_EQ(outline[0].value("linetype").toString(), "DASHED");
        EXPECT_NEAR(outline[0].value("ltscale").toDouble(), 0.05, 1e-12);
        const auto lines = entities(x.r, "LINE", "Vegetation");
        ASSERT_EQ(lines.size(), 16u);
        // Nodes stand 8 apart, with every other column raised by 4: rows 0, 8, 16 at x = 0 and 16,
        // rows 4 and 12 at x = 8. That makes 3 + 2 + 3 = 8 nodes, and two strokes each give the 16
        // lines. Nodes on the edge of the square count.
        const double nodes[8][2] = {{0, 0}, {0, 8}, {0, 16}, {8, 4}, {8, 12}, {16, 0}, {16, 8}, {16, 16}};
        // Strokes come in pairs per node, so 2i and 2i + 1 belong to node i. The first is checked
        // at its start and the second at its end.
        for (int i = 0; i < 8; ++i) {
            expect_xy(lines[2 * i].value("vertices").toArray()[0], nodes[i][0] - 0.8, nodes[i][1]);
            expect_xy(lines[2 * i + 1].value("vertices").toArray()[1], nodes[i][0] + 0.8, nodes[i][1] + 1.6);
        }
    }
}

TEST(DxfVegetationAreas, RegrowthCirclesComeWithTheCollectedFillsAndBogIsGreen)
{
    NEED_EZDXF();
    DxfExportSnapshot snap = with_areas("forest_regrowth", {square20()});
    snap.vegetation_areas[QStringLiteral("bog")] = {square20()};
    Exported x(snap);
    const auto circles = entities(x.r, "CIRCLE", "Vegetation");
    ASSERT_FALSE(circles.empty());
    EXPECT_NEAR(circles[0].value("radius").toDouble(), 0.4, 1e-12);
    const auto outlines = entities(x.r, "LWPOLYLINE", "Vegetation");
    // The bog outline is expected second although "bog" sorts before "forest_regrowth": the order
    // of writing is not the alphabetical order of the keys. Indexed colour 3 is green.
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[1].value("color").toInt(), 3);
    const auto bog = entities(x.r, "LINE", "Vegetation");
    ASSERT_FALSE(bog.empty());
    EXPECT_EQ(bog[0].value("color").toInt(), 3);
}

TEST(DxfVegetationAreas, ReedWithoutItsFigureKeepsTheOutline)
{
    NEED_EZDXF();
    DxfExportSnapshot snap = with_areas("reed", {square20(), square20()});
    {
        Exported x(snap);
        EXPECT_EQ(entities(x.r, "LWPOLYLINE", "Vegetation").size(), 2u);
        EXPECT_TRUE(entities(x.r, "HATCH", "Vegetation").empty());
        EXPECT_EQ(skips_of(x.report, "reed"), 2u);
    }
    // The three figures are the three tufts of one node. Two areas with 8 nodes and 3 tufts give
    // 48 hatches.
    snap.reed_pattern = ReedPattern{std::vector<QPointF>{{0, 0}, {1, 0}, {0, 2}},
                                    std::vector<QPointF>{{2, 0}, {3, 0}, {2, 2}},
                                    std::vector<QPointF>{{4, 0}, {5, 0}, {4, 2}}};
    Exported x(snap);
    // 8 nodes of the 6 x 12 grid in the square, three tufts each.
    EXPECT_EQ(entities(x.r, "HATCH", "Vegetation").size(), 2u * 8u * 3u);
    EXPECT_EQ(skips_of(x.report, "reed"), 0u);
}

TEST(DxfSurfaceAreas, MarksAndCrossesOnGround)
{
    NEED_EZDXF();
    {
        Exported x(with_areas("surface_dxf", {with_symbol(square20(), "polygonal_surface")}));
        const auto rings = entities(x.r, "LWPOLYLINE", "Ground");
        ASSERT_EQ(rings.size(), 5u); // the outline, then four marks
        EXPECT_EQ(rings[0].value("color").toInt(), 7);
        // Marks stand on a 10 m grid with the second column raised by 5. The square holds four:
        // (0, 0), (0, 10), (10, 5) and (10, 15).
        const double centres[4][2] = {{0, 0}, {0, 10}, {10, 5}, {10, 15}};
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(rings[i].value("color").toInt(), 33);
            EXPECT_EQ(rings[i].value("true_color").toInt(), 0x8B4513);
            // Builds the bounding box of a mark, starting from limits beyond any coordinate here.
            // Turned marks have no simple expected corners, so they are checked by the box
            // containing its node; the size is compared for the unturned first mark alone.
            double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
            const QJsonArray v = rings[i].value("vertices").toArray();
            for (const QJsonValue& q : v) {
                x0 = std::min(x0, q.toArray()[0].toDouble());
                x1 = std::max(x1, q.toArray()[0].toDouble());
                y0 = std::min(y0, q.toArray()[1].toDouble());
                y1 = std::max(y1, q.toArray()[1].toDouble());
            }
            EXPECT_TRUE(x0 < centres[i - 1][0] && centres[i - 1][0] < x1 && y0 < centres[i - 1][1] &&
                        centres[i - 1][1] < y1)
                << i;
            if (i == 1) { // unturned
                EXPECT_NEAR(x1 - x0, 4.702461, 1e-6);
                EXPECT_NEAR(y1 - y0, 2.346465, 1e-6);
            }
        }
    }
    Exported x(with_areas("surface_dxf", {with_symbol(square20(), "cemetery_surface")}));
    const auto lines = entities(x.r, "LINE", "Ground");
    ASSERT_EQ(lines.size(), 32u);
    for (const QJsonObject& l : lines) {
        const QJsonArray v = l.value("vertices").toArray();
        // The length is measured from both coordinate differences, so it holds for strokes in any
        // direction.
        EXPECT_NEAR(std::hypot(v[1].toArray()[0].toDouble() - v[0].toArray()[0].toDouble(),
                               v[1].toArray()[1].toDouble() - v[0].toArray()[1].toDouble()),
                    1.0, 1e-9);
    }
}

TEST(DxfVegetationAreas, StoredPlacementsWinOverTheGeneratedFill)
{
    NEED_EZDXF();
    // No block library: every placement written is one note, so the notes count them.
    QTemporaryDir lib;
    QDir().mkpath(lib.filePath(QStringLiteral("условные_знаки")));
    // Points the program at a folder that holds no block library. This has to precede the exports,
    // whose placements then all fail to find their block and are counted.
    keep_program_folder_in(lib.path());
    AreaSymbolRecord herb = with_symbol(square20(), "steppe_grass");
    DxfExportSnapshot snap = with_areas("herb_dxf", {herb});
    std::size_t generated = 0;
    {
        Exported x(snap);
        // The count for the generated fill, taken first as the reference for the run with a stored
        // placement.
        generated = skips_of(x.report, "Vegetation");
    }
    FillBlockPlacement kept;
    kept.east = 3;
    kept.north = 4;
    kept.block_name = QStringLiteral("нет такого блока");
    // An engaged list, even of one item, must replace the generated fill and not add to it.
    herb.stored.placements = std::vector<FillBlockPlacement>{kept};
    snap.vegetation_areas[QStringLiteral("herb_dxf")] = {herb};
    Exported x(snap);
    // The folder setting is not tied to this test's scope, so it is cleared here; otherwise it
    // would still name a temporary folder that is deleted when the test ends.
    keep_program_folder_in(QString());
    // Without this the next check proves little: if the generated fill also gave one note, a
    // result of 1 could not show which source was used.
    EXPECT_GT(generated, 1u);
    EXPECT_EQ(skips_of(x.report, "Vegetation"), 1u);
    EXPECT_EQ(entities(x.r, "LWPOLYLINE", "Vegetation").size(), 1u);
}

TEST(DxfGroundAreas, StoneHatchesHoldAtMost1200Paths)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.stone_areas = {area({{0, 0}, {200, 0}, {200, 200}, {0, 200}})};
    const auto pieces = dxf_stone_pieces({{0, 0}, {200, 0}, {200, 200}, {0, 200}}, 1.0, true);
    ASSERT_TRUE(pieces);
    // More than 2400 pieces need at least three hatches, so a full one, a following one and the
    // remainder are all exercised.
    ASSERT_GT(pieces->size(), 2400u);
    Exported x(snap, dxf::Version::R2000);
    const auto hatches = entities(x.r, "HATCH", "Ground");
    // Rounds up: 2400 paths give 3599 / 1200 = 2 hatches, 2401 give 3600 / 1200 = 3.
    ASSERT_EQ(hatches.size(), (pieces->size() + 1199) / 1200);
    std::size_t paths = 0;
    for (const QJsonObject& h : hatches) {
        const int n = h.value("paths").toArray().size();
        EXPECT_LE(n, 1200);
        paths += static_cast<std::size_t>(n);
    }
    // The sum shows that no piece is lost or written twice where one hatch ends and the next
    // begins. The first must be filled to the cap, so the split is not an even share.
    EXPECT_EQ(paths, pieces->size());
    EXPECT_EQ(hatches[0].value("paths").toArray().size(), 1200);
}

TEST(DxfLandslides, ContoursAreSmoothedCutAndJoinedIntoOneRunPerPassage)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.chaikin_iterations = 2;
    snap.landslide_areas = {square20()};
    // A bent contour crossing the landslide once, and a closed one wholly inside it.
    snap.elevation_contours = {
        ElevationContour{150.0, {{{-10, 4}, {3, 6}, {8, 4}, {13, 7}, {30, 5}}}, true},
        ElevationContour{151.0, {{{5, 5}, {15, 5}, {15, 15}, {5, 15}, {5, 5}}}, false}};
    Exported x(snap);
    const auto lines = entities(x.r, "LWPOLYLINE", "Relief");
    ASSERT_EQ(lines.size(), 3u); // the outline, one run per contour
    const QJsonArray bent = lines[1].value("vertices").toArray();
    // Cut without smoothing, the line would have exactly 5 vertices: the three inner ones and two
    // crossings. More than 5 therefore shows that smoothing took place.
    EXPECT_GT(bent.size(), 5);
    // The contour flagged true is drawn at 0.30 mm, the one flagged false at 0.09 mm.
    EXPECT_EQ(lines[1].value("lineweight").toInt(), 30);
    const double a = bent[0].toArray()[0].toDouble(), b = bent[bent.size() - 1].toArray()[0].toDouble();
    EXPECT_LT(std::min(a, b), 0.0);  // out to the smoothed outline past the corners
    EXPECT_GT(std::max(a, b), 20.0);
    const QJsonArray ring = lines[2].value("vertices").toArray();
    ASSERT_GT(ring.size(), 5);
    // The closed contour touches no edge, so it must come back as one run whose ends meet. A join
    // that failed at the starting vertex would leave it open or in two parts.
    EXPECT_NEAR(ring[0].toArray()[0].toDouble(), ring[ring.size() - 1].toArray()[0].toDouble(), 1e-9);
    EXPECT_NEAR(ring[0].toArray()[1].toDouble(), ring[ring.size() - 1].toArray()[1].toDouble(), 1e-9);
    EXPECT_EQ(lines[2].value("lineweight").toInt(), 9);
}

TEST(DxfSurfaceAreas, TussocksAreWrittenWithTheFinerLineweight)
{
    NEED_EZDXF();
    QTemporaryDir lib;
    QDir().mkpath(lib.filePath(QStringLiteral("условные_знаки")));
    {
        // Builds a small library with one line in each block. The block names must be exactly
        // those the exporter looks up for the two symbols, and the file must be saved before the
        // first export.
        dxf::NewDocument doc(dxf::Version::R2010);
        for (const char* name : {"464_Поверхности_кочковатые", "457_Такыры"})
            doc.block(name).add_line({-1.0, 0.0, 0.0}, {1.0, 0.0, 0.0});
        doc.save(lib.filePath(QStringLiteral("условные_знаки/Vallorin_lib.dxf")));
    }
    keep_program_folder_in(lib.path());
    // Tussocks set 0.2 mm on each entity; takyrs keep the layer's lineweight.
    const std::pair<const char*, int> cases[] = {{"tussocky_surface", 20}, {"takyr_surface", -1}};
    for (const auto& [symbol, lineweight] : cases) {
        SCOPED_TRACE(symbol);
        for (dxf::Version v : {dxf::Version::R2000, dxf::Version::R2010}) {
            Exported x(with_areas("surface_dxf", {with_symbol(square20(), symbol)}), v);
            const auto lines = entities(x.r, "LINE", "Ground");
            ASSERT_FALSE(lines.empty());
            for (const QJsonObject& l : lines)
                EXPECT_EQ(l.value("lineweight").toInt(), lineweight);
            // No skips means the blocks were really found in the library built above, so the lines
            // come from placed symbols.
            EXPECT_EQ(skips_of(x.report, "Ground"), 0u);
        }
    }
    keep_program_folder_in(QString());
}

TEST(DxfGroundAreas, BoulderFigureIsLookedForBesideTheProgramThenInZav)
{
    QTemporaryDir root;
    const QString program = root.filePath(QStringLiteral("teskar"));
    // The lambda returns nothing, which is what allows ASSERT_TRUE in it; a failure leaves the
    // lambda alone and not the test.
    const auto write_figure = [](const QString& folder, const char* json) {
        QDir().mkpath(folder + QStringLiteral("/условные_знаки"));
        QFile f(folder + QStringLiteral("/условные_знаки/валун.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    };
    QDir().mkpath(program);
    keep_program_folder_in(program);
    // ZAV lies beside the program folder, under the same root. The program folder has no figure
    // yet, so this one must be picked up.
    write_figure(root.filePath(QStringLiteral("ZAV")), R"({"polyline": {"geometry": {"coordinates": [[0, 0], [3, 0], [3, 1]]}}})");
    DxfExportSnapshot snap;
    load_dxf_area_patterns(snap);
    ASSERT_TRUE(snap.boulder_pattern);
    EXPECT_EQ(snap.boulder_pattern->size(), 3u);
    EXPECT_EQ(snap.boulder_pattern->at(1), QPointF(3, 0));
    // The program's own file wins; a broken one is unreadable, not passed over for ZAV's.
    write_figure(program, "{not json");
    // The same snapshot is loaded again on purpose: the three points from the first load must be
    // cleared, or a stale figure would be drawn in place of the unreadable one.
    load_dxf_area_patterns(snap);
    EXPECT_FALSE(snap.boulder_pattern);
    EXPECT_TRUE(snap.boulder_pattern_unreadable);
    keep_program_folder_in(QString());
}

TEST(DxfLandslides, ContourCutWithoutGeosKeepsThePassagesThroughTheArea)
{
    // An L-shaped landslide with survey-like coordinates; the contours pass between its
    // vertices, leave through the notch and run along inside it.
    const double e0 = 6400000.0, n0 = 5300000.0;
    const auto at = [&](double x, double y) { return QPointF(e0 + x, n0 + y); };
    // The notch is the part with both x and y above 10. A line at y = 15 is therefore inside just
    // from 0 to 10, while one at y = 5 runs the full 20.
    const std::vector<QPointF> L = {at(0, 0), at(20, 0), at(20, 10), at(10, 10), at(10, 20), at(0, 20)};
    struct Case {
        std::vector<QPointF> line;
        std::vector<std::vector<QPointF>> pieces;
    };
    // The third case enters at (0, 5), bends at (5, 5) and leaves at (5, 20): the inner vertex
    // must be kept and the outer end replaced by the crossing. The last case misses the area and
    // must yield no piece, not an empty one.
    const Case cases[] = {
        {{at(-5, 15), at(25, 15)}, {{at(0, 15), at(10, 15)}}},
        {{at(-5, 5), at(25, 5)}, {{at(0, 5), at(20, 5)}}},
        {{at(-5, 5), at(5, 5), at(5, 25)}, {{at(0, 5), at(5, 5), at(5, 20)}}},
        {{at(15, -5), at(15, 25)}, {{at(15, 0), at(15, 10)}}},
        {{at(30, 30), at(40, 40)}, {}},
    };
    for (const Case& c : cases)
        for (const bool use_geos : {true, false}) {
            SCOPED_TRACE(use_geos ? "GEOS" : "without GEOS");
            const auto pieces = dxf_landslide_contour_pieces(c.line, L, use_geos);
            // Sizes are asserted before indexing. Points are then compared in order, so both
            // cutters must also keep the contour's own direction.
            ASSERT_EQ(pieces.size(), c.pieces.size());
            for (std::size_t i = 0; i < pieces.size(); ++i) {
                ASSERT_EQ(pieces[i].size(), c.pieces[i].size());
                for (std::size_t j = 0; j < pieces[i].size(); ++j) {
                    EXPECT_NEAR(pieces[i][j].x(), c.pieces[i][j].x(), 1e-6);
                    EXPECT_NEAR(pieces[i][j].y(), c.pieces[i][j].y(), 1e-6);
                }
            }
        }
}

// An area too large for its pattern at the survey scale is written by its outline alone
// and counted once in the export's box, whatever its kind: a 6 km square passes the node
// cap of every pattern here (the coarsest, bush, walks 601 x 602 nodes of 10 m). The same
// kinds on a 40 m square write their pattern and count nothing.
TEST(DxfGroundAreas, AreasOverTheNodeCapAreCountedOncePerArea)
{
    NEED_EZDXF();
    const auto square = [](double side) { return area({{0, 0}, {side, 0}, {side, side}, {0, side}}); };
    // Stone, gravel and talus have their own lists in the snapshot; the remaining kinds go under
    // their name in vegetation_areas.
    const auto place = [](DxfExportSnapshot& snap, const QString& kind, const AreaSymbolRecord& rec) {
        if (kind == QLatin1String("stone"))
            snap.stone_areas = {rec};
        else if (kind == QLatin1String("gravel"))
            snap.gravel_areas = {rec};
        else if (kind == QLatin1String("talus"))
            snap.talus_areas = {rec}; // no circles: the cap refused them when it was made
        else
            snap.vegetation_areas[kind] = {rec};
    };
    // A library of its own holding the forest block.
    QTemporaryDir program;
    QDir().mkpath(QDir(program.path()).filePath(QStringLiteral("условные_знаки")));
    {
        dxf::NewDocument doc(dxf::Version::R2010);
        // The block content is a plain circle, drawn as a full arc. Without this block the small
        // forest area would be counted for its missing symbol and the check for no skips would
        // fail.
        doc.block(QStringLiteral("368_Леса_естественные_высокоствольные").toStdString())
            .add_arc({0.0, 0.0, 0.0}, 1.0, 0.0, 360.0);
        doc.save(QDir(program.path()).filePath(QStringLiteral("условные_знаки/Vallorin_lib.dxf")));
    }
    keep_program_folder_in(program.path());
    for (const char* kind : {"stone", "gravel", "talus", "forest", "forest_regrowth", "windfall", "grass", "tall_grass",
                             "garden", "bog", "lawn"}) {
        SCOPED_TRACE(kind);
        DxfExportSnapshot big;
        place(big, QString::fromLatin1(kind), square(6000));
        Exported x(big);
        // Exactly one record in the whole report, whatever its section, and an ASSERT because the
        // record itself is read next.
        ASSERT_EQ(x.report.skipped.size(), 1u);
        EXPECT_TRUE(x.report.skipped[0].what.contains(QStringLiteral("too many fill nodes")))
            << x.report.skipped[0].what.toStdString();
        // The outline, dashes and all, without a single pattern element.
        EXPECT_LT(x.r.value("entities").toArray().size(), 40);

        DxfExportSnapshot small;
        AreaSymbolRecord rec = square(40);
        // The exporter writes the circles stored with a talus area, so the small one has to be
        // given its circles first; the other kinds get their pattern during the export.
        if (QLatin1String(kind) == QLatin1String("talus"))
            rec.circles = generate_talus_circles(contour_coords_of(rec), 1.0);
        place(small, QString::fromLatin1(kind), rec);
        QTemporaryDir dir;
        // Calls the exporter directly, without the Python read-back, as the report is all that is
        // needed here.
        const DxfExportReport rep = export_scene_to_dxf(small, dir.filePath(QStringLiteral("small.dxf")), dxf::Version::R2010);
        // The message reads skipped[0], which exists whenever the message is built: gtest
        // evaluates the streamed part on failure alone.
        EXPECT_TRUE(rep.skipped.empty()) << rep.skipped[0].section.toStdString() << ": " << rep.skipped[0].what.toStdString();
        // An outline alone would not reach this count, so it shows that the pattern was written.
        EXPECT_GT(rep.created, 10u);
    }
    keep_program_folder_in(QString());
}
