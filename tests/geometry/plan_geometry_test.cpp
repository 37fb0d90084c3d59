/*
 * Checks the plan geometry helpers against values worked out by hand: turn direction, segment
 * crossing, point in polygon, distance to a segment and the mapping to screen coordinates. The
 * crossing and polygon tests walk a table and put each row through several argument orders or
 * input forms, so they catch disagreement between forms as well as wrong values. The tests share
 * no state and can run in any order.
 */
#include "geometry/plan_geometry.h"

#include <gtest/gtest.h>

#include <vector>

TEST(PlanGeometry, Orientation)
{
    // The value is twice the signed area of the triangle, positive for a left turn: area 0.5 gives
    // 1.0.
    EXPECT_EQ(orient2d(0, 0, 1, 0, 0, 1), 1.0);
    EXPECT_EQ(orient2d(0, 0, 1, 0, 0, -1), -1.0);
    EXPECT_EQ(orient2d(0, 0, 1, 1, 2, 2), 0.0);
    EXPECT_EQ(sign_with_eps(2e-9), 1);
    EXPECT_EQ(sign_with_eps(-2e-9), -1);
    // A value equal to the default tolerance still counts as zero.
    EXPECT_EQ(sign_with_eps(1e-9), 0);
    EXPECT_EQ(sign_with_eps(0.5, 1.0), 0);
}

TEST(PlanGeometry, SegmentIntersectionTable)
{
    struct Case { double ax, ay, bx, by, cx, cy, dx, dy; bool meet; const char* what; };
    // In the two tolerance rows the first segment is 2 long, so an offset of 1e-10 gives a turn
    // value of 2e-10, which counts as zero, while 1e-8 gives 2e-8, which does not.
    const std::vector<Case> cases = {
        {0, 0, 1, 0, 1, 0, 2, 1, true, "shared end"},
        {0, 0, 2, 0, 1, 0, 3, 0, true, "collinear overlap"},
        {0, 0, 1, 0, 2, 0, 3, 0, false, "collinear gap"},
        {0, 0, 2, 0, 1, 0, 1, 1, true, "end on the other segment"},
        {0, 0, 1, 0, 0, 1, 1, 1, false, "parallel"},
        {0, 0, 2, 2, 0, 2, 2, 0, true, "proper crossing"},
        {0, 0, 1, 1, 3, 0, 2, 1, false, "apart, not parallel"},
        {0, 0, 2, 0, 1, 1e-10, 1, 1, true, "within tolerance"},
        {0, 0, 2, 0, 1, 1e-8, 1, 1, false, "beyond tolerance"},
        {0, 0, 0, 0, 0, 0, 0, 0, true, "two equal single points"},
        {1, 0, 1, 0, 0, 0, 2, 0, true, "single point on a segment"},
        {1, 1, 1, 1, 0, 0, 2, 0, false, "single point off a segment"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(segments_intersect2d(c.ax, c.ay, c.bx, c.by, c.cx, c.cy, c.dx, c.dy), c.meet) << c.what;
        // symmetric in the two segments
        EXPECT_EQ(segments_intersect2d(c.cx, c.cy, c.dx, c.dy, c.ax, c.ay, c.bx, c.by), c.meet) << c.what;
    }
    EXPECT_TRUE(on_segment2d(0, 0, 2, 0, 2, 0));
    EXPECT_FALSE(on_segment2d(0, 0, 2, 0, 2.1, 0));
}

TEST(PlanGeometry, PointInPolygonAllFormsAgree)
{
    const std::vector<QPointF> ccw = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<QPointF> cw = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    struct Case { double x, y; bool inside; };
    // The left and bottom sides count as inside, the right and top sides as outside, so squares
    // laid side by side never both claim a point on their shared side.
    const std::vector<Case> cases = {
        {0, 0.5, true}, {0.5, 0, true}, {1, 0.5, false}, {0.5, 1, false}, {0, 0, true},
        {1, 0, false}, {1, 1, false}, {0, 1, false}, {0.5, 0.5, true}, {2, 0.5, false}, {-0.1, 0.5, false},
    };
    for (const auto* ring : {&ccw, &cw}) {
        std::vector<PointPtr> pts;
        std::vector<Point> values;
        std::vector<MixedVertex> mixed_p;
        std::vector<MixedVertex> mixed_s;
        for (const QPointF& q : *ring) {
            // The y value goes in before x here, while the plain coordinate lists below take x
            // first.
            pts.push_back(make_point(QStringLiteral("p"), q.y(), q.x(), 0));
            values.push_back(*pts.back());
            mixed_p.emplace_back(pts.back());
            mixed_s.emplace_back(std::vector<double>{q.x(), q.y(), 99.0});
        }
        for (const auto& c : cases) {
            EXPECT_EQ(point_in_poly_xy(c.x, c.y, *ring), c.inside) << c.x << "," << c.y;
            EXPECT_EQ(point_in_poly_east_north(c.x, c.y, pts), c.inside) << c.x << "," << c.y;
            EXPECT_EQ(point_in_poly_east_north(c.x, c.y, values), c.inside) << c.x << "," << c.y;
            EXPECT_EQ(point_in_poly_mixed(c.x, c.y, mixed_p), c.inside) << c.x << "," << c.y;
            EXPECT_EQ(point_in_poly_mixed(c.x, c.y, mixed_s), c.inside) << c.x << "," << c.y;
        }
    }
    EXPECT_FALSE(point_in_poly_xy(0, 0, {}));
    // Concave ring: the notch is outside.
    const std::vector<QPointF> u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    // At y = 2 the arms cover x from 0 to 1 and from 2 to 3, so 1.5 falls between them.
    EXPECT_FALSE(point_in_poly_xy(1.5, 2, u));
    EXPECT_TRUE(point_in_poly_xy(0.5, 2, u));
    // A vertex of neither kind drops its edges.
    std::vector<MixedVertex> bad = {std::vector<double>{0, 0}, std::vector<double>{1}, std::vector<double>{1, 1},
                                    std::vector<double>{0, 1}};
    EXPECT_NO_THROW(point_in_poly_mixed(0.5, 0.5, bad));
}

TEST(PlanGeometry, DistanceToSegmentAndLooseMapping)
{
    EXPECT_DOUBLE_EQ(distance_point_to_segment2d(5, 5, 2, 1, 2, 1), 5.0);
    EXPECT_DOUBLE_EQ(distance_point_to_segment2d(3, 4, 0, 0, 10, 0), 4.0);
    // The foot of the perpendicular falls before the start, so the distance runs to the end point
    // (0, 0): hypot(3, 4) = 5.
    EXPECT_DOUBLE_EQ(distance_point_to_segment2d(-3, 4, 0, 0, 10, 0), 5.0);
    EXPECT_DOUBLE_EQ(distance_point_to_segment2d(13, 4, 0, 0, 10, 0), 5.0);
    // With the last argument left out, x = 10 * 2 + 50 and y = 600 - 5 * 2 - 50, so north points
    // up the screen.
    const QPointF s = world_east_north_to_screen(110, 205, 100, 200, 2, 0, 0, 600);
    EXPECT_DOUBLE_EQ(s.x(), 70.0);
    EXPECT_DOUBLE_EQ(s.y(), 540.0);
    const QPointF t = world_east_north_to_screen(10, 20, 0, 0, 1, 5, 7, 0, 10);
    EXPECT_DOUBLE_EQ(t.x(), 25.0);
    EXPECT_DOUBLE_EQ(t.y(), -37.0);
}
