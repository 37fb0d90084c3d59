// Angle arithmetic, boundary chains, samplers and the crossing primitives of the trim
// kernel, checked against values worked out by hand.
#include "geometry/trim_primitives.h"
#include "geometry/trim_refine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace edit_trim;

namespace {

struct AngleCase {
    const char* what;
    double got;
    double want;
};

TEST(TrimAngles, SpansAndNormalisation)
{
    const AngleCase cases[] = {
        {"ccw span of equal angles is a full turn", _ccw_span_deg(30, 30), 360},
        {"ccw span across east", _ccw_span_deg(350, 10), 20},
        {"ccw span backwards", _ccw_span_deg(10, 350), 340},
        {"normalise negative", _normalize_angle_deg(-90), 270},
        {"normalise past a turn", _normalize_angle_deg(725), 5},
        {"normalise a full turn", _normalize_angle_deg(360), 0},
        {"angle at t on a clockwise arc", _arc_angle_at_t(90, 0, 0.25), 67.5},
    };
    for (const AngleCase& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-12) << c.what;
}

TEST(TrimAngles, OnArcTests)
{
    struct Case {
        double phi, s, e;
        bool want;
    };
    const Case cases[] = {
        {0.001, 0, 90, true},     // just past the start
        {359.999, 0, 90, false},  // just before the start
        {90.0015, 0, 90, true},   // the tolerance acts at the far end
        {45, 90, 0, true},        // clockwise arc
        {135, 90, 0, false},
        {-30, 0, -60, true},      // clockwise across east
        {200, 10, 370, true},     // a full turn
        {10.05, 10, 10.001, true},  // a sliver: near its end
        {9.95, 10, 10.001, true},   //   on either side
        {11, 10, 10.001, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_phi_on_arc_deg(c.phi, c.s, c.e), c.want) << c.phi << " on " << c.s << ".." << c.e;
    EXPECT_TRUE(_phi_on_ccw_arc(10, 350, 20));
    EXPECT_FALSE(_phi_on_ccw_arc(30, 350, 20));
}

TEST(TrimChains, ChainOfEachKind)
{
    const BoundarySpec cw = BoundarySpec::arc(0, 0, 10, 90, 0);
    const std::optional<Polyline> arc = trim_boundary_chain_world(&cw);
    ASSERT_TRUE(arc);
    ASSERT_EQ(arc->size(), 19u);
    EXPECT_NEAR(arc->front().y(), 10.0, 1e-12);
    EXPECT_NEAR(arc->back().x(), 10.0, 1e-12);
    EXPECT_NEAR((*arc)[1].x(), 10 * std::cos(85 * M_PI / 180), 1e-12); // runs clockwise

    const BoundarySpec circle = BoundarySpec::circle(3, 4, 5);
    ASSERT_EQ(trim_boundary_chain_world(&circle)->size(), 73u);

    const Polyline square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const BoundarySpec closed = BoundarySpec::polyline(square, true), open = BoundarySpec::polyline(square, false);
    EXPECT_EQ(trim_boundary_chain_world(&closed)->size(), 5u);
    EXPECT_EQ(trim_boundary_chain_world(&open)->size(), 4u);

    const BoundarySpec lone = BoundarySpec::polyline({{0, 0}}, false);
    const BoundarySpec zero = BoundarySpec::circle(0, 0, 0);
    EXPECT_FALSE(trim_boundary_chain_world(&lone));
    EXPECT_FALSE(trim_boundary_chain_world(&zero));
    EXPECT_FALSE(trim_boundary_chain_world(nullptr));
}

TEST(TrimChains, TheTwoArcSamplersStayApart)
{
    EXPECT_EQ(_build_arc_points(0, 0, 1, 0, 360).size(), 73u);   // 72 steps
    EXPECT_EQ(_sample_arc_points(0, 0, 1, 0, 360).size(), 74u);  // 73 steps
    EXPECT_EQ(_build_arc_points(0, 0, 1, 0, 30).size(), 9u);     // at least 8 steps
    EXPECT_EQ(_sample_arc_points(0, 0, 1, 0, 30).size(), 9u);
    EXPECT_EQ(_sample_arc_points(0, 0, 1, 0, 720).size(), 97u);  // at most 96 steps
}

TEST(TrimInside, CircleAndClosedPolyline)
{
    const BoundarySpec circle = BoundarySpec::circle(0, 0, 5);
    const std::optional<InsideTest> in = closed_trim_inside_predicate(&circle);
    ASSERT_TRUE(in);
    EXPECT_TRUE((*in)(4.99, 0));
    EXPECT_FALSE((*in)(5, 0)); // on the circle counts as outside
    const BoundarySpec square = BoundarySpec::polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    ASSERT_TRUE(closed_trim_inside_predicate(&square));
    EXPECT_TRUE((*closed_trim_inside_predicate(&square))(5, 5));
    for (const BoundarySpec& s : {BoundarySpec::segment({0, 0}, {1, 1}), BoundarySpec::arc(0, 0, 1, 0, 90),
                                  BoundarySpec::polyline({{0, 0}, {10, 0}, {10, 10}}, false)})
        EXPECT_FALSE(closed_trim_inside_predicate(&s)) << s.kind_name().toStdString();
}

TEST(TrimCrossings, SegmentsAndCircles)
{
    EXPECT_TRUE(_segment_segment_intersection_open({0, 0}, {1, 0}, {1, 0}, {1, 1})); // touching ends
    EXPECT_FALSE(_segment_segment_intersection_open({0, 0}, {2, 0}, {1, 0}, {3, 0})); // collinear overlap
    const std::optional<QPointF> x = _segment_segment_intersection_open({0, 0}, {10, 0}, {5, -5}, {5, 5});
    ASSERT_TRUE(x);
    EXPECT_NEAR(x->x(), 5, 1e-12);

    // A 1 m segment whose end lies 1e-6 m short of the circle still meets it.
    EXPECT_EQ(_finite_segment_circle_intersections({3.999999, 0}, {2.999999, 0}, 0, 0, 4).size(), 1u);
    EXPECT_EQ(_finite_segment_circle_intersections({-5, 4}, {5, 4}, 0, 0, 4).size(), 1u); // tangent
    EXPECT_EQ(_finite_segment_circle_intersections({-5, 0}, {5, 0}, 0, 0, 4).size(), 2u);
    EXPECT_TRUE(_finite_segment_circle_intersections({0, 0}, {0, 0}, 0, 0, 4).empty());
}

TEST(TrimCrossings, IndexedCrossingsMatchThePlainTest)
{
    // A wiggly target against a circle, an arc and a polyline boundary: the index that
    // skips far edges must find the very same crossings as the plain test.
    Polyline target;
    for (int i = 0; i <= 400; ++i)
        target.emplace_back(500000.0 + i * 0.1, 6000000.0 + 3.0 * std::sin(i * 0.37));
    const QPointF c(500020.0, 6000000.0);
    Polyline zigzag; // a long boundary, so the index's cell grid is used
    for (int i = 0; i <= 300; ++i)
        zigzag.emplace_back(499995.0 + i * 0.15, 6000000.0 + ((i % 2) ? 4.0 : -4.0) + 0.01 * i);
    const BoundarySpec specs[] = {
        BoundarySpec::polyline(zigzag, false),
        BoundarySpec::circle(c.x(), c.y(), 2.5),
        BoundarySpec::arc(c.x(), c.y(), 2.5, 200, -20),
        BoundarySpec::polyline({{500005, 5999990}, {500006, 6000010}, {500030, 5999995}, {500031, 6000009}}, false),
    };
    for (const BoundarySpec& spec : specs) {
        const Polyline chain = *trim_boundary_chain_world(&spec);
        const BoundaryIndex index(chain, &spec);
        std::size_t found = 0;
        for (std::size_t i = 0; i + 1 < target.size(); ++i) {
            const Polyline plain = _intersect_open_segment_with_trim_boundary(target[i], target[i + 1], chain, &spec);
            EXPECT_EQ(index.crossings(target[i], target[i + 1]), plain) << spec.kind_name().toStdString() << " " << i;
            found += plain.size();
        }
        EXPECT_GT(found, 2u) << spec.kind_name().toStdString();
        // The nearest chain point within a distance is the plain nearest point.
        for (const QPointF& p : target) {
            const std::optional<ChainPoint> plain = _closest_point_on_chain(p, chain);
            const auto near = index.closest_within(p, 0.5);
            ASSERT_EQ(bool(near), plain && std::sqrt(_dist_sq(p, plain->point)) <= 0.5);
            if (near) {
                EXPECT_EQ(near->first, plain->point);
                EXPECT_EQ(near->second, plain->edge);
            }
            EXPECT_EQ(index.any_edge_within(p, 0.5), _min_dist_sq_point_to_chain(p, chain) <= 0.25);
        }
    }
}

TEST(TrimArcs, OneCutPerClickKeepsTheDirection)
{
    // A quarter arc from 0 to 90 degrees crossed by the line x = y at t = 0.5.
    const Polyline chain{{0, 0}, {20, 20}};
    const QPointF late(10 * std::cos(72 * M_PI / 180), 10 * std::sin(72 * M_PI / 180));
    const QPointF early(10 * std::cos(18 * M_PI / 180), 10 * std::sin(18 * M_PI / 180));
    const std::optional<ArcDegrees> a = _trim_arc_degrees_world(0, 0, 10, 0, 90, chain, late);
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->start_deg, 0, 1e-12);
    EXPECT_NEAR(a->end_deg, 45, 1e-9);
    const std::optional<ArcDegrees> b = _trim_arc_degrees_world(0, 0, 10, 0, 90, chain, early);
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->start_deg, 45, 1e-9);
    EXPECT_NEAR(b->end_deg, 90, 1e-12);
    // The click right at the crossing decides nothing.
    EXPECT_FALSE(_trim_arc_degrees_world(0, 0, 10, 0, 90, chain, {10 * M_SQRT1_2, 10 * M_SQRT1_2}));
    // A crossing that would leave a sliver of less than 1e-4 degrees gives nothing.
    const double s = 0.00005 * M_PI / 180;
    EXPECT_FALSE(_trim_arc_degrees_world(0, 0, 10, 0, 90, {{0, 0}, {20 * std::cos(s), 20 * std::sin(s)}}, late));
}

TEST(TrimArcs, SampledCrossingSearchFindsTheChordCrossing)
{
    const std::vector<double> ts = _snap_arc_boundary_intersection_ts(0, 0, 10, 0, 90, {{0, 0}, {20, 20}});
    ASSERT_EQ(ts.size(), 1u);
    EXPECT_NEAR(ts[0], 0.5, 1e-9);
    const std::vector<double> exact = _arc_boundary_intersection_ts(0, 0, 10, 90, 0, {{0, 0}, {20, 20}, {5, 0}});
    ASSERT_EQ(exact.size(), 2u); // the diagonal, then the leg back inside the circle
    EXPECT_NEAR(exact[0], 0.5, 1e-12);
    EXPECT_NEAR(exact[1], (90 - std::atan2(4.932121111929344, 8.699090833947007) * 180 / M_PI) / 90, 1e-9);
}

TEST(TrimArcs, EndPointAngles)
{
    const auto ccw = _arc_angles_from_polyline_endpoints(0, 0, 0, 180, {0, 10}, {10, 0});
    const auto cw = _arc_angles_from_polyline_endpoints(0, 0, 180, 0, {0, 10}, {10, 0});
    ASSERT_TRUE(ccw && cw);
    EXPECT_DOUBLE_EQ(ccw->first, 90);
    EXPECT_DOUBLE_EQ(ccw->second, 360);
    EXPECT_DOUBLE_EQ(cw->first, 90);
    EXPECT_DOUBLE_EQ(cw->second, 0);
    EXPECT_FALSE(_arc_angles_from_polyline_endpoints(0, 0, 10, 10, {0, 10}, {10, 0}));
}

} // namespace
