// The COGO constructions, names and division against hand-worked plane geometry, and
// the edge grid against the plain scan of every edge.
#include "cogo/cogo_edge_search.h"
#include "cogo/cogo_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The ASSERT ends the helper before an empty result is dereferenced. The default tolerance leaves
// room for rounding in the trigonometry and square roots.
void expect_xy(const std::optional<QPointF>& got, double e, double n, double tol = 1e-9)
{
    ASSERT_TRUE(got.has_value());
    EXPECT_NEAR(got->x(), e, tol);
    EXPECT_NEAR(got->y(), n, tol);
}

// Screen positions of plan points with a plain flip of y, as the canvas maps them.
QPointF screen(double e, double n) { return QPointF(100 + 10 * e, 500 - 10 * n); }

} // namespace

// Screen y grows downwards, so the side test has the opposite sign from one in plan coordinates.
// Here the base runs from (100, 500) to (200, 500), and the plan point (5, -1) lands at (150,
// 510), to the right of that direction.
TEST(CogoConstructions, SideOfTheBaseLineOnTheScreen)
{
    const QPointF s1 = screen(0, 0), s2 = screen(10, 0);
    EXPECT_TRUE(cogo::cursor_right_of(s1, s2, screen(5, -1)));   // below on the plan
    EXPECT_FALSE(cogo::cursor_right_of(s1, s2, screen(5, 1)));   // above
    EXPECT_FALSE(cogo::cursor_right_of(s1, s2, screen(20, 0)));  // on the line: left
}

TEST(CogoConstructions, TheWorkedCases)
{
    // Base line of 10 running east, so its right side is south: results on the right have negative
    // y.
    const QPointF p1(0, 0), p2(10, 0);
    // Completes the parallelogram: p1 + p3 - p2 = (0 + 10 - 10, 0 + 5 - 0) = (0, 5).
    expect_xy(cogo::fourth_point(p1, p2, QPointF(10, 5)), 0, 5);
    expect_xy(cogo::perpendicular_point(p1, p2, 3, true), 10, -3);
    expect_xy(cogo::perpendicular_point(p1, p2, 3, false), 10, 3);
    // The angle is measured at p2 from the direction back to p1. So 0 degrees returns towards p1,
    // giving (6, 0) for distance 4, and 180 degrees continues the line to (15, 0), where the side
    // makes no difference.
    expect_xy(cogo::polar_point(p1, p2, 90, 5, true), 10, -5);
    expect_xy(cogo::polar_point(p1, p2, 90, 5, false), 10, 5);
    expect_xy(cogo::polar_point(p1, p2, 180, 5, true), 15, 0);
    expect_xy(cogo::polar_point(p1, p2, 180, 5, false), 15, 0);
    expect_xy(cogo::polar_point(p1, p2, 0, 4, false), 6, 0);
    // The distance counts on from the second point: the unit direction (0.6, 0.8) times 5 is added
    // to (3, 4).
    expect_xy(cogo::line_point(p1, QPointF(3, 4), 5), 6, 8);
    // Radii 6 and 8 on a base of 10: the foot lies at (36 - 64 + 100) / 20 = 3.6 from p1 and the
    // height is sqrt(36 - 12.96) = 4.8. The flag picks the side.
    expect_xy(cogo::linear_intersection_point(p1, p2, 6, 8, true), 3.6, -4.8);
    expect_xy(cogo::linear_intersection_point(p1, p2, 6, 8, false), 3.6, 4.8);
    // 4 + 6 equals the base, so the circles touch in one point and both sides give it. Rounding
    // must not turn this case into no result.
    expect_xy(cogo::linear_intersection_point(p1, p2, 4, 6, true), 4, 0);
    expect_xy(cogo::linear_intersection_point(p1, p2, 4, 6, false), 4, 0);
    // The lines are unbounded: the crossing at x = 5 lies beyond the first pair, which ends at x =
    // 1.
    expect_xy(cogo::line_intersection_point(p1, QPointF(1, 0), QPointF(5, -1), QPointF(5, 1)), 5, 0);
}

TEST(CogoConstructions, DegenerateInputGivesNothing)
{
    const QPointF p(3, 3);
    // Two equal points have no direction, so constructions based on one return an empty result
    // instead of dividing by a zero length.
    EXPECT_FALSE(cogo::perpendicular_point(p, p, 3, true));
    EXPECT_FALSE(cogo::polar_point(p, p, 90, 3, true));
    EXPECT_FALSE(cogo::line_point(p, p, 3));
    EXPECT_FALSE(cogo::linear_intersection_point(p, p, 3, 3, true));
    // 3 + 4 = 7 does not reach across the base of 10. In the next case the radius 20 exceeds 10 +
    // 4, so the smaller circle lies wholly within the larger.
    EXPECT_FALSE(cogo::linear_intersection_point(QPointF(0, 0), QPointF(10, 0), 3, 4, true));  // apart
    EXPECT_FALSE(cogo::linear_intersection_point(QPointF(0, 0), QPointF(10, 0), 20, 4, true)); // inside
    // Parallel lines first, then a first line of zero length; neither has a single crossing.
    EXPECT_FALSE(cogo::line_intersection_point(QPointF(0, 0), QPointF(1, 0), QPointF(0, 1), QPointF(5, 1)));
    EXPECT_FALSE(cogo::line_intersection_point(QPointF(0, 0), QPointF(0, 0), QPointF(0, 1), QPointF(5, 1)));
}

TEST(CogoConstructions, NearestPickKeepsTheEarliestOfEqualOnes)
{
    // The distances are about 5.1, 9 and smaller differences aside, 4 for the third point and 6
    // for the fourth, so index 2 wins.
    EXPECT_EQ(cogo::nearest_index({{0, 0}, {10, 0}, {5, 5}, {5, -5}}, QPointF(5, 1)), 2);
    // Both points are 5 away, and the lower index is kept.
    EXPECT_EQ(cogo::nearest_index({{0, 0}, {10, 0}}, QPointF(5, 0)), 0);
}

TEST(CogoNames, NextNameAfterTheLargestWholeNumber)
{
    struct Case {
        std::vector<const char*> names;
        std::vector<QString> want;
    };
    // In the first case 7 and the trimmed 9 count, while B12, -4 and 3.5 do not, so 10 follows.
    // With no usable number, as with -3 and K1 or an empty list, naming starts at 1.
    const Case cases[] = {
        {{"A", "B12", "7", " 9 ", "-4", "3.5"}, {"10"}},
        {{"-3", "K1"}, {"1"}},
        {{"1", "2", "3", "4"}, {"5", "6", "7"}},
        {{}, {"1", "2"}},
    };
    for (const Case& c : cases) {
        std::vector<PointPtr> pts;
        for (const char* n : c.names)
            pts.push_back(make_point(QString::fromUtf8(n), 0, 0, 0));
        // The length of the expected list is also the number of names asked for.
        EXPECT_EQ(cogo::allocate_point_names(pts, int(c.want.size())), c.want) << c.names.size();
    }
}

TEST(CogoDivision, EqualPartsOfLinesRingsAndCircles)
{
    // Worked example: the closed 10 x 5 outline is 30 long, so three parts are 10 each and the
    // samples lie at 0, 10 and 20, the last one at (5, 5). A closed outline includes its start; an
    // open one gives n - 1 inner points. The open chain that returns to its first point is still
    // open, so halving its length of 16 gives just (4, 4).
    struct Case {
        const char* what;
        BoundarySpec spec;
        int n;
        std::vector<QPointF> want;
    };
    const double r = 5.0;
    // 72 equal chords: a quarter of the outline is 18 chords, so the samples fall on
    // chord ends at 90-degree steps.
    const Case cases[] = {
        // An open object's ends are not repeated: only the inner points.
        {"10 m line into 4", BoundarySpec::segment({0, 0}, {10, 0}), 4, {{2.5, 0}, {5, 0}, {7.5, 0}}},
        {"closed 10 x 5 into 3", BoundarySpec::polyline({{0, 0}, {10, 0}, {10, 5}, {0, 5}}, true), 3,
         {{0, 0}, {10, 0}, {5, 5}}},
        {"count 1 open", BoundarySpec::segment({1, 1}, {4, 5}), 1, {}},
        {"count 1 closed", BoundarySpec::polyline({{0, 0}, {10, 0}, {10, 5}}, true), 1, {{0, 0}}},
        {"zero length", BoundarySpec::segment({2, 2}, {2, 2}), 3, {}},
        {"repeated first point, open", BoundarySpec::polyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, false), 2,
         {{4, 4}}},
        {"circle into 4", BoundarySpec::circle(1, 2, r), 4, {{1 + r, 2}, {1, 2 + r}, {1 - r, 2}, {1, 2 - r}}},
    };
    for (const Case& c : cases) {
        const std::vector<QPointF> got = cogo::sample_points_along_boundary(c.spec, c.n);
        // Sizes must agree before the loop indexes both lists.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x(), c.want[i].x(), 1e-9) << c.what << " " << i;
            EXPECT_NEAR(got[i].y(), c.want[i].y(), 1e-9) << c.what << " " << i;
        }
    }
    // A count of zero gives no points and must not be used as a divisor.
    EXPECT_TRUE(cogo::sample_points_along_boundary(BoundarySpec::segment({0, 0}, {1, 0}), 0).empty());
    EXPECT_TRUE(cogo::boundary_is_closed(BoundarySpec::circle(0, 0, 1)));
    EXPECT_FALSE(cogo::boundary_is_closed(BoundarySpec::arc(0, 0, 1, 0, 90)));
}

// ---- the edge grid ------------------------------------------------------------------------

namespace {

SceneObject line(QPointF a, QPointF b)
{
    SceneObject o;
    o.shape = QStringLiteral("line");
    o.p1 = a;
    o.p2 = b;
    return o;
}

// The closed flag matters for a polyline; the scan test below leaves it unset on a polygon and
// still expects the closing edge.
SceneObject chain(std::vector<QPointF> pts, const char* shape, bool closed = false)
{
    SceneObject o;
    o.shape = QString::fromLatin1(shape);
    o.points = std::move(pts);
    o.closed = closed;
    return o;
}

SceneObject circle(QPointF c, double r)
{
    SceneObject o;
    o.shape = QStringLiteral("circle");
    o.center = c;
    o.radius_px = r;
    return o;
}

} // namespace

// The objects are placed so that each cursor below has one clear answer, or a deliberate tie,
// under a reach of 18 px.
TEST(CogoEdgeSearch, StrictlyNearerWinsAndTiesKeepTheFirst)
{
    const std::vector<SceneObject> objs{
        line({0, 10}, {100, 10}),                             // 10 px above the cursor row
        line({0, 30}, {100, 30}),                             // 10 px below: tie, the first stays
        chain({{60, 0}, {110, 0}, {110, 50}}, "polygon"),     // closing edge 110,50 -> 60,0
        circle({200, 200}, 30),
        chain({{300, 300}, {400, 300}}, "text"),              // not linear
    };
    auto hit = cogo::nearest_linear_edge_scan(objs, QPointF(10, 20));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, 0u);
    EXPECT_DOUBLE_EQ(hit->distance, 10.0);
    // The second line is 3 px away and the polygon's closing edge about 9.2 px, so a later object
    // wins when it is strictly nearer.
    hit = cogo::nearest_linear_edge_scan(objs, QPointF(80, 33));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, 1u);
    // The closing edge runs along y = x - 60, about 1.4 px from here. It is numbered after the two
    // drawn edges, hence index 2.
    hit = cogo::nearest_linear_edge_scan(objs, QPointF(100, 42));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object, 2u);
    EXPECT_EQ(hit->edge, 2u);
    // A circle: the point of the ring on the ray to the cursor and a one-pixel tangent.
    hit = cogo::nearest_linear_edge_scan(objs, QPointF(200, 160));
    ASSERT_TRUE(hit);
    // The cursor is 40 px above the centre and the radius is 30, which leaves a distance of 10 and
    // the ring point (200, 170). The tangent there is horizontal, so both ends share that y.
    EXPECT_EQ(hit->object, 3u);
    EXPECT_NEAR(hit->distance, 10.0, 1e-12);
    EXPECT_NEAR(hit->p1.y(), 170.0, 1e-12);
    EXPECT_NEAR(std::hypot(hit->p2.x() - hit->p1.x(), hit->p2.y() - hit->p1.y()), 1.0, 1e-12);
    EXPECT_NEAR(hit->p2.y(), 170.0, 1e-12);
    // Exactly 18 px is not within reach; nothing at all near the text.
    EXPECT_FALSE(cogo::nearest_linear_edge_scan({line({0, 0}, {100, 0})}, QPointF(50, 18)));
    EXPECT_TRUE(cogo::nearest_linear_edge_scan({line({0, 0}, {100, 0})}, QPointF(50, 17.99)));
    // The cursor lies on the text's own points, so a hit here would mean its outline was searched.
    EXPECT_FALSE(cogo::nearest_linear_edge_scan(objs, QPointF(350, 300)));
}

// The scan defines the right answer, and the grid may only be faster. Both get the same random
// objects and cursors.
TEST(CogoEdgeSearch, GridAnswersAsThePlainScan)
{
    // A fixed seed makes a failure repeatable.
    std::mt19937_64 rng(36);
    std::uniform_real_distribution<double> u(-300, 1300);
    std::vector<SceneObject> objs;
    for (int i = 0; i < 3000; ++i) {
        const int kind = int(rng() % 4);
        const QPointF a(u(rng), u(rng) * 0.7);
        if (kind == 0) {
            objs.push_back(line(a, a + QPointF(u(rng) * 0.1, u(rng) * 0.1)));
        } else if (kind == 3) {
            objs.push_back(circle(a, std::abs(u(rng)) * 0.05));
        } else {
            std::vector<QPointF> pts{a};
            for (int k = 0; k < 6; ++k)
                pts.push_back(pts.back() + QPointF(u(rng) * 0.02, u(rng) * 0.02));
            // Kind 1 is a polyline, closed about half the time; kind 2 is a polygon, whose flag
            // stays false.
            objs.push_back(chain(pts, kind == 1 ? "polyline" : "polygon", kind == 1 && rng() % 2));
        }
        // Duplicates make ties; a long edge crosses the whole view.
        if (i % 97 == 0)
            objs.push_back(objs.back());
    }
    objs.push_back(line({-5000, 400}, {6000, 420}));
    // The view is smaller than the area the objects are spread over, so some lie partly or wholly
    // outside the grid's rectangle.
    const cogo::LinearEdgeGrid grid(objs, QRectF(0, 0, 1000, 700));
    // Cursors go up to 40 px beyond the view, farther than the 18 px reach, to test the border
    // from both sides.
    std::uniform_real_distribution<double> cx(-40, 1040), cy(-40, 740);
    int hits = 0;
    for (int k = 0; k < 1500; ++k) {
        const QPointF c(cx(rng), cy(rng));
        const auto a = cogo::nearest_linear_edge_scan(objs, c);
        const auto b = grid.nearest(objs, c);
        ASSERT_EQ(a.has_value(), b.has_value()) << c.x() << "," << c.y();
        if (!a)
            continue;
        ++hits;
        // Object and edge must match as well as the distance, so the grid has to settle ties in
        // scan order. The distances are compared exactly, without a tolerance.
        EXPECT_EQ(a->object, b->object);
        EXPECT_EQ(a->edge, b->edge);
        EXPECT_EQ(a->distance, b->distance);
    }
    // Two searches that found nothing would agree as well; this makes sure that enough of the 1500
    // cursors had an edge to find.
    EXPECT_GT(hits, 400);
}
