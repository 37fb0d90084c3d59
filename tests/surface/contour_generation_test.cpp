// Contour levels, tracing, index flags and end snapping.
#include "surface/contour_generation.h"

#include "model/numbers.h"
#include "surface/build_tin_command.h"
#include "surface_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>

using namespace surface_test;

namespace {

bool near_pt(const EastNorth& a, const EastNorth& b, double tol = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tol && std::abs(a.y() - b.y()) <= tol;
}

// A summit of height `peak` at (0, 0) with a ring of 8 points of height 0 at radius 10.
std::vector<TinTriangle> summit(double peak)
{
    auto top = pt("top", 0, 0, peak);
    std::vector<PointPtr> ring;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        ring.push_back(pt("r", 10 * std::cos(a), 10 * std::sin(a), 0.0));
    }
    std::vector<TinTriangle> t;
    for (int i = 0; i < 8; ++i)
        t.push_back(tri(top, ring[static_cast<std::size_t>(i)], ring[static_cast<std::size_t>((i + 1) % 8)]));
    return t;
}

} // namespace

TEST(ContourLevels, PrintAsDecimalsAndStartBelowLowest)
{
    const std::vector<double> levels = contour_levels(0.0, 1.0, 0.1);
    ASSERT_EQ(levels.size(), 11u);
    const char* expected[] = {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0"};
    for (std::size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(shortest_real(levels[i]), QString::fromLatin1(expected[i]));
    // Negative heights: the first level is at or below the lowest height.
    const std::vector<double> neg = contour_levels(-1.3, 0.2, 0.5);
    ASSERT_FALSE(neg.empty());
    EXPECT_EQ(neg.front(), -1.5);
    EXPECT_EQ(neg.back(), 0.0);
    EXPECT_TRUE(contour_levels(0, 10, 0).empty());
    EXPECT_TRUE(contour_levels(0, 10, -1).empty());
}

TEST(ContourLevels, CappedAtTenThousand)
{
    bool capped = false;
    EXPECT_EQ(contour_levels(0, 20000, 1.0, &capped).size(), 10000u);
    EXPECT_TRUE(capped);
    EXPECT_EQ(contour_levels(0, 9999, 1.0, &capped).size(), 10000u);
    EXPECT_FALSE(capped);

    auto a = pt("a", 0, 0, 0), b = pt("b", 10, 0, 20000), c = pt("c", 0, 10, 5);
    const auto contours = generate_elevation_contours({tri(a, b, c)}, 1.0, &capped);
    EXPECT_TRUE(capped);
    double top = -1;
    for (const auto& r : contours)
        top = std::max(top, r.elevation);
    EXPECT_EQ(top, 9999.0); // only the lowest 10000 levels
}

TEST(GenerateContours, EmptyInputs)
{
    EXPECT_TRUE(generate_elevation_contours({}, 0.5).empty());
    const auto t = grid_mesh(3, 10);
    EXPECT_TRUE(generate_elevation_contours(t, 0).empty());
    EXPECT_TRUE(generate_elevation_contours(t, -0.5).empty());
}

TEST(GenerateContours, GridOfNineByFive)
{
    const std::vector<PointPtr> pts = grid_9x5();
    const std::vector<TinTriangle> tin = delaunay_tin_from_points(pts);
    ASSERT_EQ(tin.size(), 64u);
    std::vector<ElevationContour> contours = generate_elevation_contours(tin, 0.5);
    apply_index_rule(contours, 5.0);
    ASSERT_EQ(contours.size(), 33u);
    std::set<double> levels;
    for (const ElevationContour& c : contours) {
        levels.insert(c.elevation);
        EXPECT_FALSE(c.polylines.empty()) << c.elevation;
        EXPECT_EQ(c.thick, c.elevation == 5.0 || c.elevation == 10.0 || c.elevation == 15.0) << c.elevation;
        for (const Polyline2D& l : c.polylines) {
            EXPECT_GE(l.size(), 2u);
            for (const EastNorth& p : l) {
                EXPECT_NEAR(p.x(), 1000 + 10 * c.elevation, 1e-9) << c.elevation;
                EXPECT_GE(p.y(), 5030 - 1e-9);
                EXPECT_LE(p.y(), 5110 + 1e-9);
            }
        }
    }
    ASSERT_EQ(levels.size(), 33u);
    EXPECT_EQ(*levels.begin(), 2.0);
    EXPECT_EQ(*levels.rbegin(), 18.0);
    // Between two columns a level crosses every row: one line from south to north.
    for (const ElevationContour& c : contours) {
        if (c.elevation != 2.5)
            continue;
        ASSERT_EQ(c.polylines.size(), 1u);
        const Polyline2D& l = c.polylines[0];
        EXPECT_NEAR(std::min(l.front().y(), l.back().y()), 5030, 1e-9);
        EXPECT_NEAR(std::max(l.front().y(), l.back().y()), 5110, 1e-9);
    }
}

TEST(GenerateContours, FlatTinBelowEpsilonGivesNothing)
{
    auto a = pt("a", 0, 0, 100.2), b = pt("b", 10, 0, 100.2), c = pt("c", 0, 10, 100.2);
    EXPECT_TRUE(generate_elevation_contours({tri(a, b, c)}, 0.5).empty());
}

TEST(GenerateContours, RingAroundSummitIsClosed)
{
    const auto contours = generate_elevation_contours(summit(10.25), 1.0);
    bool found = false;
    for (const ElevationContour& c : contours) {
        if (c.elevation != 5.0)
            continue;
        found = true;
        ASSERT_EQ(c.polylines.size(), 1u);
        const Polyline2D& l = c.polylines[0];
        EXPECT_EQ(l.size(), 9u);
        EXPECT_TRUE(near_pt(l.front(), l.back(), 1e-9));
    }
    EXPECT_TRUE(found);
}

TEST(GenerateContours, PeakOnLevelGivesEmptyRecordLast)
{
    const auto contours = generate_elevation_contours(summit(10.0), 1.0);
    ASSERT_FALSE(contours.empty());
    EXPECT_EQ(contours.back().elevation, 10.0);
    EXPECT_TRUE(contours.back().polylines.empty());
    for (std::size_t i = 0; i + 1 < contours.size(); ++i)
        EXPECT_FALSE(contours[i].polylines.empty()) << contours[i].elevation;
}

TEST(GenerateContours, AllVerticesOnOneLevelGiveEveryEdge)
{
    auto a = pt("a", 0, 0, 3), b = pt("b", 10, 0, 3), c = pt("c", 0, 10, 3);
    const auto contours = generate_elevation_contours({tri(a, b, c)}, 1.0);
    ASSERT_EQ(contours.size(), 1u);
    EXPECT_EQ(contours[0].elevation, 3.0);
    // The three edges are all there; the 135-degree corners at b and c are too sharp to
    // chain across, so they come out as c-a-b and b-c.
    std::size_t pieces = 0;
    for (const Polyline2D& l : contours[0].polylines)
        pieces += l.size() - 1;
    EXPECT_EQ(pieces, 3u);
    EXPECT_EQ(contours[0].polylines.size(), 2u);
}

TEST(GenerateContours, SharpTurnIsNotChained)
{
    // Two triangles whose level-5 segments meet at the shared vertex v at an acute angle
    // (about 160 degrees of turn): they stay two polylines meeting there.
    auto v = pt("v", 0, 0, 5);
    auto p1 = pt("p1", 10, 1, 0), q1 = pt("q1", 10, 3, 10);
    auto p2 = pt("p2", 10, -1, 0), q2 = pt("q2", 10, -3, 10);
    const auto contours = generate_elevation_contours({tri(v, p1, q1), tri(v, p2, q2)}, 5.0);
    const ElevationContour* five = nullptr;
    for (const auto& c : contours)
        if (c.elevation == 5.0)
            five = &c;
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->polylines.size(), 2u);
}

TEST(GenerateContours, GentleTurnIsChained)
{
    auto v = pt("v", 0, 0, 5);
    auto p1 = pt("p1", 10, -1, 0), q1 = pt("q1", 10, 1, 10);
    auto p2 = pt("p2", -10, -1, 0), q2 = pt("q2", -10, 1, 10);
    const auto contours = generate_elevation_contours({tri(v, p1, q1), tri(v, p2, q2)}, 5.0);
    for (const auto& c : contours)
        if (c.elevation == 5.0)
            EXPECT_EQ(c.polylines.size(), 1u);
}

TEST(IndexRule, Table)
{
    struct Case {
        double elevation, step;
        bool thick;
    } cases[] = {
        {100.0, 5, true}, {-5.0, 5, true}, {102.5, 5, false}, {99.9999996, 5, true},
        {0.0, 5, true},   {10.0, 0, false}, {10.0, -5, false}, {7.5, 2.5, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_index_contour(c.elevation, c.step), c.thick) << c.elevation << " / " << c.step;
    EXPECT_EQ(index_step_from_text(QStringLiteral("x"), 0.5), 5.0);
    EXPECT_EQ(index_step_from_text(QStringLiteral("x"), 2.0), 10.0);
    EXPECT_EQ(index_step_from_text(QStringLiteral(" 2.5 "), 2.0), 2.5);
    EXPECT_EQ(contour_interval_from_text(QStringLiteral("abc")), 0.5);
    EXPECT_EQ(contour_interval_from_text(QStringLiteral("0.25")), 0.25);
}

TEST(EndSnapping, ClustersAroundTheSeed)
{
    // Ends within tolerance of the seed s join its cluster and meet at the member nearest
    // their mean (0.02, 0.02), which is s: an end, so a crossing of the level, never the
    // mean itself. c is within tolerance of b but not of s and opens a cluster of its own.
    const double t = 0.1;
    std::vector<Polyline2D> lines{
        {EastNorth(0, 0), EastNorth(5, 5)},          // seed s = (0, 0)
        {EastNorth(0.06, 0), EastNorth(-5, 5)},      // b joins s
        {EastNorth(0, 0.06), EastNorth(-5, -5)},     // joins s
        {EastNorth(0.15, 0), EastNorth(5, -5)},      // c: 0.15 from s, own cluster
        {EastNorth(7, 7)},                           // fewer than 2 points: dropped
    };
    const auto out = _snap_polyline_endpoints(lines, t);
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(out[static_cast<std::size_t>(i)].front(), EastNorth(0, 0)) << i;
    EXPECT_TRUE(near_pt(out[3].front(), EastNorth(0.15, 0)));
    EXPECT_TRUE(near_pt(out[0].back(), EastNorth(5, 5)));
    // A closed polyline stays closed.
    std::vector<Polyline2D> ring{{EastNorth(0, 0), EastNorth(1, 0), EastNorth(0, 1), EastNorth(0, 0)}};
    const auto r = _snap_polyline_endpoints(ring, t);
    EXPECT_TRUE(near_pt(r[0].front(), r[0].back()));
    // No tolerance: unchanged copy.
    EXPECT_EQ(_snap_polyline_endpoints(lines, 0).size(), lines.size());
}

namespace {

// Height of the TIN at (x, y) by barycentric interpolation, NAN outside every triangle.
double tin_height(const std::vector<TinTriangle>& tin, double x, double y)
{
    for (const TinTriangle& t : tin) {
        const Point &a = *t[0], &b = *t[1], &c = *t[2];
        const double d = (b.north - c.north) * (a.east - c.east) + (c.east - b.east) * (a.north - c.north);
        const double u = ((b.north - c.north) * (x - c.east) + (c.east - b.east) * (y - c.north)) / d;
        const double v = ((c.north - a.north) * (x - c.east) + (a.east - c.east) * (y - c.north)) / d;
        const double w = 1.0 - u - v;
        if (u >= -1e-9 && v >= -1e-9 && w >= -1e-9)
            return u * a.height + v * b.height + w * c.height;
    }
    return NAN;
}

} // namespace

TEST(EndSnapping, EndsAroundAVertexJustOffTheLevelStayOnIt)
{
    // A half fan on the TIN border around v, 1 mm below 105.5: level 105.5 leaves the
    // border 5 mm east and 5 mm west of v, two ends within the snap tolerance whose mean
    // is v itself, 1 mm off the level.
    auto v = pt("v", 0, 0, 105.499);
    const double h[] = {106.5, 104.0, 106.5, 104.0, 106.5};
    std::vector<PointPtr> ray;
    for (int i = 0; i < 5; ++i)
        ray.push_back(pt("r", 5 * std::cos(i * M_PI / 4), 5 * std::sin(i * M_PI / 4), h[i]));
    std::vector<TinTriangle> tin;
    for (std::size_t i = 0; i + 1 < ray.size(); ++i)
        tin.push_back(tri(v, ray[i], ray[i + 1]));
    std::vector<ElevationContour> contours = generate_elevation_contours(tin, 0.5);
    snap_elevation_contour_polylines(0.015, contours);
    int checked = 0;
    for (const ElevationContour& c : contours)
        for (const Polyline2D& l : c.polylines)
            for (const EastNorth& p : l) {
                EXPECT_NEAR(tin_height(tin, p.x(), p.y()), c.elevation, 1e-6) << c.elevation << " at " << p.x()
                                                                               << ", " << p.y();
                ++checked;
            }
    EXPECT_GT(checked, 0);
}

TEST(EndSnapping, ToleranceFromPoints)
{
    EXPECT_EQ(_elevation_snap_tol({}), 0.02);
    EXPECT_EQ(_elevation_snap_tol({pt("a", 0, 0), pt("b", 10, 10)}), 0.015);
    EXPECT_NEAR(_elevation_snap_tol({pt("a", 0, 0), pt("b", 1000, 10)}), 0.12, 1e-12);
    EXPECT_EQ(_elevation_snap_tol({pt("a", 0, 0), pt("b", NAN, 10)}), 0.02);
}

TEST(FallbackTracers, TraceASlope)
{
    std::vector<PointPtr> pts;
    const auto tin = grid_mesh(5, 10, &pts); // height ix + iy over 0..8
    const auto by_tri = trace_contours_over_triangles(tin, 1.5);
    ASSERT_EQ(by_tri.size(), 6u); // 0, 1.5, ..., 7.5
    EXPECT_TRUE(contours_have_polylines(by_tri));
    const auto by_grid = trace_contours_over_grid(tin, 1.5, 50);
    ASSERT_EQ(by_grid.size(), 6u);
    EXPECT_TRUE(contours_have_polylines(by_grid));
    // Every traced point of level z lies on the plane e/10 + n/10 = z.
    for (const auto* list : {&by_tri, &by_grid})
        for (const auto& c : *list)
            for (const auto& l : c.polylines)
                for (const auto& p : l)
                    EXPECT_NEAR(p.x() / 10 + p.y() / 10, c.elevation, 1e-6);
}

TEST(GenerateContours, ThreadsAndVertexGridsGiveTheSameResult)
{
    // Heights to the centimetre: about one vertex in fifty lies on a 0.5 m level, so the
    // splitting, snapping and insertion at on-level vertices all run, on many levels.
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(0, 520);
    std::vector<PointPtr> pts;
    for (int i = 0; i < 30000; ++i) {
        const double x = u(rng), y = u(rng);
        const double z = 100 + 12 * std::sin(x / 60) * std::cos(y / 45) + 3 * std::sin(x / 13 + y / 17);
        pts.push_back(make_point(QString::number(i), 6000000 + y, 500000 + x, std::round(z * 100) / 100));
    }
    const std::vector<TinTriangle> tin = delaunay_tin_from_points(pts);
    ASSERT_GT(tin.size(), 50000u);

    const unsigned saved_threads = contour_tuning::threads;
    const std::size_t saved_min = contour_tuning::index_min_vertices;
    contour_tuning::threads = 1;
    contour_tuning::index_min_vertices = SIZE_MAX; // scan every time
    const auto plain = generate_elevation_contours(tin, 0.5);
    contour_tuning::threads = 6;
    contour_tuning::index_min_vertices = 0; // grids every time
    const auto parallel = generate_elevation_contours(tin, 0.5);
    contour_tuning::threads = saved_threads;
    contour_tuning::index_min_vertices = saved_min;

    ASSERT_EQ(plain.size(), parallel.size());
    std::size_t lines = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(plain[i].elevation, parallel[i].elevation) << i;
        ASSERT_EQ(plain[i].polylines, parallel[i].polylines) << plain[i].elevation;
        lines += plain[i].polylines.size();
    }
    EXPECT_GT(lines, 100u);
}

TEST(GenerateContours, OnLevelVertexNearASegmentSplitsIt)
{
    // The level-5 segment of the big triangle runs from (-5, 0) to (5, 0); the vertex V of
    // a far sliver lies on the level beside that segment's middle. Within 1 cm the segment
    // is split there and the polyline passes through V; 5 cm off it is not, however far
    // the sliver lies (the tolerance does not grow with the extent).
    struct Case {
        double offset, far;
        bool split;
    };
    for (const Case& c : {Case{0.005, 1000, true}, Case{0.05, 1000, false}, Case{0.05, 6e6, false}}) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.far);
        auto A = pt("A", -10, -10, 0), B = pt("B", 10, -10, 0), C = pt("C", 0, 10, 10);
        auto V = pt("V", 0, c.offset, 5), D = pt("D", c.far, c.far, 0), E = pt("E", c.far, c.far + 1, 0);
        const auto contours = generate_elevation_contours({tri(A, B, C), tri(V, D, E)}, 5.0);
        const ElevationContour* five = nullptr;
        for (const auto& l : contours)
            if (l.elevation == 5.0)
                five = &l;
        ASSERT_NE(five, nullptr);
        ASSERT_EQ(five->polylines.size(), 1u);
        const Polyline2D& l = five->polylines[0];
        ASSERT_EQ(l.size(), c.split ? 3u : 2u);
        if (c.split)
            EXPECT_TRUE(near_pt(l[1], EastNorth(0, c.offset)));
        EXPECT_NEAR(std::abs(l.front().x()), 5.0, 1e-12);
        EXPECT_NEAR(std::abs(l.back().x()), 5.0, 1e-12);
    }
}

// Found by the random undo history: a stray survey point at (0, 0) beside a site of
// six- and seven-digit coordinates made the on-level vertex tolerances hundreds of
// metres, so a summit exactly on a level, 90 m from that level's line over a slope,
// bent the line through it; the local patch, which traces only the triangles around an
// edit, drew the line straight. A stray triangle far off leaves the site's lines as
// they are.
TEST(GenerateContours, AStrayTriangleFarOffLeavesTheSiteLinesAlone)
{
    const double e0 = 412000, n0 = 6172000;
    auto P = [&](const char* name, double de, double dn, double h) { return pt(name, e0 + de, n0 + dn, h); };
    // A summit at level 100 over a ring at 99.5, and a slope from 99 to 101 whose level
    // 100 runs north along east 100.
    auto top = P("top", 10, 10, 100.0);
    auto r1 = P("r1", 8, 8, 99.5), r2 = P("r2", 12, 8, 99.5), r3 = P("r3", 12, 12, 99.5), r4 = P("r4", 8, 12, 99.5);
    auto s1 = P("s1", 90, -100, 99), s2 = P("s2", 110, -100, 101), s3 = P("s3", 110, 120, 101),
         s4 = P("s4", 90, 120, 99);
    std::vector<TinTriangle> site = {tri(top, r1, r2), tri(top, r2, r3), tri(top, r3, r4), tri(top, r4, r1),
                                     tri(s1, s2, s3), tri(s1, s3, s4)};
    std::vector<TinTriangle> with_stray = site;
    with_stray.push_back(tri(pt("z1", 0, 0, 50.3), pt("z2", 1, 0, 50.3), pt("z3", 0, 1, 50.3)));
    auto level_length = [](const std::vector<ElevationContour>& contours, double z) {
        double len = 0.0;
        for (const ElevationContour& c : contours)
            if (c.elevation == z)
                for (const Polyline2D& l : c.polylines)
                    for (std::size_t i = 1; i < l.size(); ++i)
                        len += std::hypot(l[i].x() - l[i - 1].x(), l[i].y() - l[i - 1].y());
        return len;
    };
    const double alone = level_length(generate_elevation_contours(site, 1.0), 100.0);
    EXPECT_NEAR(alone, 220.0, 1e-6);
    EXPECT_NEAR(level_length(generate_elevation_contours(with_stray, 1.0), 100.0), alone, 1e-6);
    const std::vector<std::vector<Polyline2D>> traced = trace_contour_levels(with_stray, {100.0});
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_NEAR(level_length({ElevationContour{100.0, traced[0]}}, 100.0), alone, 1e-6);
}
