// Built-in area fills, soil patterns and surface marks: the generator against the
// reference values and Python's random, grid rules at 1:1000 and 1:500, the node cap.
#include "areas/area_fill_builders.h"
#include "areas/boulder_pattern.h"
#include "areas/fill_random.h"
#include "areas/surface_fills.h"
#include "areas/vegetation_fills.h"
#include "app/runtime_bootstrap.h"
#include "signs/block_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <map>

namespace {

// Feeds small outlines, in metres, to the fill builders and checks the circles, lines, rings and
// block placements they return. The scale argument is 1.0 at 1:1000 and 0.5 at 1:500. Fills with
// random parts take their seed from the contour, so one outline gives the same marks on each build
// and fixed coordinates can be expected here. A contour without a seed or a walk over the node cap
// yields an empty result and not an error. The pick radius test first copies the block library to
// where the program looks for it.
std::vector<QPointF> rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

void expect_near(const QPointF& got, double x, double y, double tol = 1e-6)
{
    EXPECT_NEAR(got.x(), x, tol);
    EXPECT_NEAR(got.y(), y, tol);
}

} // namespace

TEST(FillRandom, ReferenceInitByArrayAndRes53)
{
    // Seeding from a four-word key is the Mersenne Twister's published self-test; if these words
    // agree, seeding and tempering both work.
    FillRandom key = FillRandom::from_key({0x123, 0x234, 0x345, 0x456});
    for (std::uint32_t want : {1067595299u, 955945823u, 477289528u, 4107218783u, 4228976476u})
        EXPECT_EQ(key.next_u32(), want);
    // Two draws from one object also pin how far each draw advances the state. This seed is the
    // one contour_fill_seed gives for the talus rectangle further down.
    FillRandom talus(616024);
    EXPECT_DOUBLE_EQ(talus.res53(), 0.22594196434458103);
    EXPECT_DOUBLE_EQ(talus.res53(), 0.796887126857864);
    EXPECT_DOUBLE_EQ(FillRandom(0).res53(), 0.8444218515250481);
    // A negative seed draws as its magnitude; the most negative one has no overflow.
    EXPECT_DOUBLE_EQ(FillRandom(-616024).res53(), 0.22594196434458103);
    EXPECT_EQ(fill_seed_magnitude(std::numeric_limits<std::int64_t>::min()), 9223372036854775808ull);
}

TEST(FillRandom, AgreesWithPythonsRandom)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "no /usr/bin/python3";
    // The seeds cover both signs and both sides of 2^32, where Python's seed grows from one 32-bit
    // key word to two, and the minimum, whose magnitude does not fit a signed 64-bit value.
    const std::vector<std::int64_t> seeds = {1, 41024, -41024, 4294967295LL, 4294967296LL, 123456789012345LL,
                                             std::numeric_limits<std::int64_t>::min()};
    QString script = QStringLiteral("import random\nfor s in [");
    for (std::int64_t s : seeds)
        script += QString::number(s) + ",";
    // repr prints the shortest text that reads back as the same double, so the loop below can
    // compare exactly, without a tolerance. Each seed gets its own line of three values.
    script += QStringLiteral("]:\n random.seed(s)\n print(' '.join(repr(random.random()) for _ in range(3)))\n");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    ASSERT_TRUE(py.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), static_cast<int>(seeds.size()));
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(seeds[i]);
        FillRandom r(seeds[i]);
        for (const QString& v : lines[static_cast<int>(i)].split(' '))
            EXPECT_EQ(r.res53(), v.toDouble());
    }
}

// The rectangle sums to 615, which becomes 615000. Bit 10 of that is clear, so combining it with 4
// << 8 = 1024 adds 1024 and gives 616024. An empty contour has the seed 0, which is not the same
// as having none.
TEST(FillRandom, ContourSeedAndItsOverflowCheck)
{
    // (100 + 110 + 200 + 205) x 1000 with 4 << 8 set.
    EXPECT_EQ(contour_fill_seed(rect(100, 200, 110, 205)), std::optional<std::int64_t>(616024));
    EXPECT_EQ(contour_fill_seed({}), std::optional<std::int64_t>(0));
    // A negative sum combines in two's complement.
    EXPECT_EQ(contour_fill_seed(rect(-10, -10, -5, -5)), std::optional<std::int64_t>(-30000 ^ 1024));
    // Coordinates whose sum times 1000 leaves the 64-bit range give no seed and no fill.
    const auto huge = rect(4e15, 4e15, 4.1e15, 4.1e15);
    // The four values sum to 1.62e16, and times 1000 that is 1.62e19, above the signed limit of
    // about 9.22e18. The builders below must treat the missing seed as no fill.
    EXPECT_FALSE(contour_fill_seed(huge));
    EXPECT_FALSE(contour_fill_seed({{std::nan(""), 0}, {1, 0}, {1, 1}}));
    EXPECT_TRUE(generate_talus_circles(huge, 1.0).empty());
    EXPECT_TRUE(build_surface_outline_marks(huge, QStringLiteral("polygonal_surface"), 1.0).empty());
}

TEST(AreaFills, TalusAtTwoScales)
{
    const auto c = rect(100, 200, 110, 205);
    const std::vector<TalusCircle> a = generate_talus_circles(c, 1.0);
    ASSERT_EQ(a.size(), 20u);
    expect_near({a.front().x, a.front().y}, 100.809117, 201.289301);
    expect_near({a.back().x, a.back().y}, 108.898642, 204.941327);
    for (const TalusCircle& t : a)
        EXPECT_DOUBLE_EQ(t.radius, 0.1);
    const std::vector<TalusCircle> b = generate_talus_circles(c, 0.5);
    // Half the scale halves the step in both directions, so the count grows about fourfold, from
    // 20 to 84, and the radius halves.
    ASSERT_EQ(b.size(), 84u);
    expect_near({b.front().x, b.front().y}, 100.192304, 200.078602);
    EXPECT_DOUBLE_EQ(b.front().radius, 0.05);
    EXPECT_TRUE(generate_talus_circles({{100, 200}, {110, 200}}, 1.0).empty());
}

TEST(AreaFills, StaggeredAndSquareGrids)
{
    const auto sq = rect(0, 0, 12, 12);
    const AreaFillGeometry regrowth = build_forest_regrowth_geometry(sq, 1.0);
    // The second column is shifted north by half the 6 m step. Nodes at 0 count and nodes at 12 do
    // not, so a 12 m side holds two per column. The order matters as well, since a scene key names
    // a tree by its index.
    EXPECT_EQ(regrowth.trees, (std::vector<QPointF>{{0, 0}, {0, 6}, {6, 3}, {6, 9}}));
    EXPECT_DOUBLE_EQ(regrowth.tree_radius, 0.4);
    const AreaFillGeometry garden = build_garden_geometry(sq, 1.0);
    EXPECT_EQ(garden.trees, (std::vector<QPointF>{{0, 0}, {0, 6}, {6, 0}, {6, 6}}));
    EXPECT_DOUBLE_EQ(garden.tree_radius, 0.75);
    // 1:500 halves the steps and the radius.
    const AreaFillGeometry half = build_garden_geometry(rect(0, 0, 6, 6), 0.5);
    EXPECT_EQ(half.trees, (std::vector<QPointF>{{0, 0}, {0, 3}, {3, 0}, {3, 3}}));
    EXPECT_DOUBLE_EQ(half.tree_radius, 0.375);
    EXPECT_DOUBLE_EQ(build_garden_geometry({}, 1.0).tree_radius, 0.0);
    // Windfall: bar then slanted line from the same west end, two per centre.
    const AreaFillGeometry wf = build_windfall_geometry(rect(0, 0, 16, 16), 1.0);
    // Four centres with two lines each. The first centre is at the origin, so its mark reaches to
    // -0.8, outside the outline: marks are kept or dropped by centre and not cut.
    ASSERT_EQ(wf.lines.size(), 8u);
    EXPECT_EQ(wf.lines[1].a, QPointF(-0.8, 0));
    EXPECT_EQ(wf.lines[1].b, QPointF(0.8, 1.6));
    // Bog bars of 0.8, 2.4 and 4.0 m one metre apart.
    const AreaFillGeometry bog = build_bog_geometry(rect(0, 0, 10, 10), 1.0);
    ASSERT_EQ(bog.strokes.size(), 3u);
    EXPECT_NEAR(bog.strokes[2].b.x() - bog.strokes[2].a.x(), 4.0, 1e-12);
    EXPECT_DOUBLE_EQ(bog.strokes[2].a.y(), 2.0);
}

TEST(AreaFills, LandslideStoneAndReed)
{
    const AreaFillGeometry ls = build_landslide_geometry(rect(0, 0, 10, 10));
    // The ring is closed, and index 8 being exactly (10, 0) shows that smoothing keeps the
    // original corner on the curve. A two-point input stays at two points.
    ASSERT_EQ(ls.smooth_contour.size(), 26u);
    EXPECT_EQ(ls.smooth_contour.front(), ls.smooth_contour.back());
    EXPECT_EQ(ls.smooth_contour[8], QPointF(10, 0));
    EXPECT_EQ(build_landslide_geometry({{0, 0}, {1, 1}}).smooth_contour.size(), 2u);
    // Stone triangles are whole: one with its centroid inside may reach over the outline.
    const std::vector<QPointF> tri = {{0, 0}, {40, 3}, {12, 25}};
    const AreaFillGeometry st = build_stone_geometry(tri, 1.0);
    ASSERT_FALSE(st.triangles.empty());
    // The loop wants each centroid inside and at least one vertex outside; together they show that
    // the outline selects triangles and does not clip them.
    bool reaches_over = false;
    for (const FillRing& t : st.triangles) {
        ASSERT_EQ(t.size(), 3u);
        const QPointF m = (t[0] + t[1] + t[2]) / 3.0;
        EXPECT_TRUE(fill_point_in_poly(m.x(), m.y(), tri));
        for (const QPointF& p : t)
            reaches_over |= !fill_point_in_poly(p.x(), p.y(), tri);
    }
    EXPECT_TRUE(reaches_over);
    // No tuft file: no reed shapes.
    EXPECT_TRUE(build_reed_geometry(tri, 1.0, std::nullopt).polygons.empty());
    const ReedPattern tuft{std::vector<QPointF>{{0, 0}, {2, 0}, {2, 1}}, std::vector<QPointF>{{0, 0}, {1, 1}, {0, 1}},
                           std::vector<QPointF>{{0, 0}, {1, 0}, {1, 1}}};
    // One tuft of three polygons fits. Vertex (2, 0) lies at (1, -0.5) from the tuft's centre; a
    // quarter turn makes that (0.5, 1), and with the first node at the origin it is also the final
    // position.
    const AreaFillGeometry reed = build_reed_geometry(rect(0, 0, 6, 12), 1.0, tuft);
    ASSERT_EQ(reed.polygons.size(), 3u);
    // Turned a quarter counter-clockwise about the tuft's centre (1, 0.5).
    expect_near(reed.polygons[0][1], -(0 - 0.5), 2 - 1);
}

TEST(AreaFills, GravelAndBoulderTurnByTheInsideCount)
{
    const auto c = rect(0.5, 0.5, 20.5, 10.5);
    const std::vector<FillRing> g = build_gravel_pattern_polygons(c, 1.0);
    ASSERT_GE(g.size(), 3u);
    // The first inside node's triangle points north; the next is turned 25 degrees clockwise.
    EXPECT_NEAR(g[0][1].x() - g[0][0].x(), 0.8, 1e-12);
    EXPECT_NEAR(g[0][2].y() - g[0][0].y(), 1.2484365222148863, 1e-9);
    const QPointF base1 = g[1][1] - g[1][0];
    EXPECT_NEAR(std::atan2(base1.y(), base1.x()) * 180 / M_PI, -25.0, 1e-9);
    // A sliver smaller than the step gets no node at all.
    EXPECT_TRUE(build_gravel_pattern_polygons({{2, 2}, {2.3, 2.1}, {2.2, 2.4}}, 1.0).empty());

    const std::optional<std::vector<QPointF>> outline = load_boulder_pattern();
    ASSERT_TRUE(outline);
    ASSERT_EQ(outline->size(), 38u);
    const std::vector<FillRing> b = build_boulder_pattern_polygons(rect(0.5, 0.5, 30.5, 30.5), 1.0, outline);
    ASSERT_GE(b.size(), 2u);
    ASSERT_EQ(b[0].size(), 38u);
    // Placed by the box centre (0.77535, 0.82285) on a node of the 7 m grid (from -13.5).
    const QPointF node0 = b[0][0] - QPointF(0.012 - 0.77535, 1.1946 - 0.82285);
    // remainder gives the signed distance to the nearest multiple of 7, so this tests that the
    // point is on the grid without knowing which node was first inside.
    EXPECT_NEAR(std::remainder(node0.x() + 13.5, 7.0), 0.0, 1e-9);
    // The same edge is measured in two neighbours, which cancels the outline's own direction.
    // Wrapping to half a turn either way keeps the -42 degree step readable when an angle passes
    // 180.
    const QPointF e0 = b[0][1] - b[0][0], e1 = b[1][1] - b[1][0];
    EXPECT_NEAR(std::remainder(std::atan2(e1.y(), e1.x()) - std::atan2(e0.y(), e0.x()), 2 * M_PI) * 180 / M_PI, -42.0,
                1e-9);
    EXPECT_TRUE(build_boulder_pattern_polygons(rect(0, 0, 30, 30), 1.0, std::nullopt).empty());
}

TEST(AreaFills, BoulderFileReader)
{
    QTemporaryDir dir;
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty coordinates", R"({"polyline": {"geometry": {"coordinates": []}}})"},
        {"missing level", R"({"polyline": {"coordinates": [[0,0],[1,0],[1,1]]}})"},
        {"a triple", R"({"polyline": {"geometry": {"coordinates": [[0,0,0],[1,0],[1,1]]}}})"},
        {"a text", R"({"polyline": {"geometry": {"coordinates": [["0",0],[1,0],[1,1]]}}})"},
        {"not json", "polyline"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QStringLiteral("валун.json"));
        QFile f(path);
        // The path is reused for each case, and Truncate keeps the tail of a longer earlier text
        // out. The file is closed before loading so that buffered bytes are written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        EXPECT_FALSE(load_boulder_pattern_file(path));
    }
    EXPECT_FALSE(load_boulder_pattern_file(dir.filePath(QStringLiteral("none.json"))));
}

TEST(AreaFills, NodeCapAndSmallScales)
{
    // Below 1:100 nothing is walked; neither is a walk of more than 2 x 10^5 nodes.
    const auto sq = rect(0, 0, 12, 12);
    EXPECT_TRUE(build_garden_geometry(sq, 0.05).trees.empty());
    EXPECT_TRUE(generate_talus_circles(sq, 0.05).empty());
    EXPECT_TRUE(build_gravel_pattern_polygons(sq, 0.05).empty());
    // Steps differ by kind, so the sizes used to pass the cap do too: 500 m for the gabion mesh,
    // 1000 m for talus, 5000 m for windfall, gravel and stone. Over the cap the result is empty
    // and not a partial fill.
    const auto big = rect(0, 0, 5000, 5000);
    EXPECT_TRUE(build_windfall_geometry(big, 1.0).lines.empty());
    EXPECT_TRUE(build_gravel_pattern_polygons(big, 1.0).empty());
    EXPECT_TRUE(generate_talus_circles(rect(0, 0, 1000, 1000), 1.0).empty());
    EXPECT_TRUE(build_gabion_hex_mesh(rect(0, 0, 500, 500), 1.0).empty());
    EXPECT_TRUE(build_stone_geometry(big, 1.0).triangles.empty());
    // Just under the cap still fills.
    EXPECT_FALSE(build_windfall_geometry(rect(0, 0, 3000, 3000), 1.0).lines.empty());
}

TEST(SurfaceFills, PolygonalMarks)
{
    const std::vector<SurfaceOutlineMark> m =
        build_surface_outline_marks(rect(0, 0, 20, 20), QStringLiteral("polygonal_surface"), 1.0);
    ASSERT_EQ(m.size(), 4u);
    // Columns are east, north, rotation. The turn goes down by 25 degrees per mark in drawing
    // order, and the second column starts half a step further north.
    const double want[4][3] = {{0, 0, 0}, {0, 10, -25}, {10, 5, -50}, {10, 15, -75}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m[i].kind, "outline_polygon");
        EXPECT_DOUBLE_EQ(m[i].east, want[i][0]);
        EXPECT_DOUBLE_EQ(m[i].north, want[i][1]);
        EXPECT_DOUBLE_EQ(m[i].rotation_deg, want[i][2]);
    }
    EXPECT_NEAR(m[0].width_m, 4.702461, 1e-6);
    EXPECT_NEAR(m[0].height_m, 2.346465, 1e-6);
    EXPECT_NEAR(m[1].width_m, 4.275563, 1e-6);
    EXPECT_NEAR(m[1].height_m, 1.826032, 1e-6);
    // Crosses draw no numbers and stay unturned; the ring of a polygon mark is closed.
    const auto crosses = build_surface_outline_marks(rect(0, 0, 20, 20), QStringLiteral("cemetery_surface"), 1.0);
    ASSERT_FALSE(crosses.empty());
    EXPECT_DOUBLE_EQ(crosses.back().rotation_deg, 0.0);
    EXPECT_DOUBLE_EQ(crosses.back().size_m, 1.0);
    const std::vector<QPointF> ring = mark_world_ring(m[0]);
    ASSERT_GE(ring.size(), 4u);
    EXPECT_EQ(ring.front(), ring.back());
    EXPECT_EQ(mark_world_ring(m[0]).size(), ring.size());
    // Spotted ellipse rings have 37 points.
    const auto spots = build_surface_outline_marks(rect(0, 0, 20, 20), QStringLiteral("spotted_surface"), 1.0);
    ASSERT_FALSE(spots.empty());
    EXPECT_EQ(mark_world_ring(spots[0]).size(), 37u);
}

TEST(SurfaceFills, GabionMeshIsClippedToTheOutline)
{
    // A concave L: edges that cross the notch are clipped too.
    const std::vector<QPointF> ell = {{0, 0}, {20, 0}, {20, 8}, {8, 8}, {8, 20}, {0, 20}};
    const std::vector<FillSegment> mesh = build_gabion_hex_mesh(ell, 1.0);
    ASSERT_GT(mesh.size(), 500u);
    // The L is the 20 m box without the square north-east of (8, 8). The small margin absorbs
    // rounding at the clip points.
    auto inside_or_on = [](const QPointF& p) {
        const double e = 1e-9;
        const bool in_box = p.x() >= -e && p.x() <= 20 + e && p.y() >= -e && p.y() <= 20 + e;
        return in_box && !(p.x() > 8 + e && p.y() > 8 + e);
    };
    // Midpoints are rounded to a millionth of a metre. A midpoint does not depend on the direction
    // of a segment, so two cells that walk their shared edge opposite ways meet in one entry.
    std::map<std::pair<long, long>, int> midpoints;
    for (const FillSegment& s : mesh) {
        EXPECT_TRUE(inside_or_on(s.a) && inside_or_on(s.b));
        const QPointF m = (s.a + s.b) / 2.0;
        ++midpoints[{std::lround(m.x() * 1e6), std::lround(m.y() * 1e6)}];
    }
    // Interior edges are shared by two cells and come twice.
    int twice = 0;
    for (const auto& [key, n] : midpoints)
        twice += n == 2;
    EXPECT_GT(twice, static_cast<int>(midpoints.size()) / 2);
    // A bow tie is clipped against its repaired polygon; fewer than 3 vertices give nothing.
    EXPECT_FALSE(build_gabion_hex_mesh({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, 1.0).empty());
    EXPECT_TRUE(build_gabion_hex_mesh({{0, 0}, {10, 10}}, 1.0).empty());
    const SurfaceFill g = build_surface_fill(ell, QStringLiteral("gabion_surface"), 1.0);
    EXPECT_EQ(g.hex_mesh_segments.size(), mesh.size());
    EXPECT_TRUE(g.placements.empty() && g.outline_marks.empty());
    const SurfaceFill takyr = build_surface_fill(rect(0, 0, 16, 16), QStringLiteral("takyr_surface"), 1.0);
    EXPECT_EQ(takyr.placements.size(), 4u);
    EXPECT_EQ(takyr.block_name, QString::fromUtf8("457_Такыры"));
    EXPECT_TRUE(build_surface_fill(rect(0, 0, 16, 16), QStringLiteral("nothing"), 1.0).block_name.isEmpty());
}

TEST(SurfaceFills, PickRadii)
{
    EXPECT_DOUBLE_EQ(surface_placement_pick_radius_world(QString(), 1.0, QStringLiteral("polygonal_surface")), 2.75);
    EXPECT_DOUBLE_EQ(surface_placement_pick_radius_world(QString::fromUtf8("71_Кладбища"), 2.0), 1.1);
    EXPECT_DOUBLE_EQ(surface_placement_pick_radius_world(QStringLiteral("gabion_surface"), 1.0), 0.66);
    EXPECT_GE(surface_placement_pick_radius_world(QStringLiteral("no_such_block"), 1.0), 1.05);
    // Every library block of the surface table is in the program's library.
    const QString lib = QDir(program_folder()).filePath(QString::fromUtf8("условные_знаки"));
    QDir().mkpath(lib);
    // QFile::copy refuses to overwrite, so a library left by an earlier run has to go first.
    QFile::remove(lib + "/Vallorin_lib.dxf");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(TESKAR_SOURCE_RESOURCES "/условные_знаки/Vallorin_lib.dxf"),
                            lib + "/Vallorin_lib.dxf"));
    for (const QString& id : surface_symbol_ids()) {
        // Gabions are drawn as a mesh, so no library block is looked up for them; the dereference
        // below counts on a block name for the others.
        if (id == QLatin1String("gabion_surface"))
            continue;
        SCOPED_TRACE(id.toStdString());
        EXPECT_NO_THROW(get_block_graphics(*surface_symbol_block_name(id)));
    }
    EXPECT_TRUE(get_block_primary_ellipse_params(QString::fromUtf8("462_б_Поверхности_пятнистые")));
}
