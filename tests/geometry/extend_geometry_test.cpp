// Extending to a boundary: rays along the target's own direction, the end nearer the
// click, and arcs grown along their circle, checked against crossings worked out by hand.
#include "geometry/extend_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace edit_trim;

namespace {

Polyline chain_of(const BoundarySpec& spec) { return *trim_boundary_chain_world(&spec); }

} // namespace

TEST(ExtendGeometry, RayMeetsTheBoundaryAheadOnly)
{
    const BoundarySpec wall = BoundarySpec::segment({10, -5}, {10, 5});
    const auto hits = _ray_boundary_intersections({4, 0}, {4, 0}, chain_of(wall), &wall);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].t, 1.5, 1e-12) << "t counts direction lengths";
    EXPECT_TRUE(_ray_boundary_intersections({0, 0}, {-4, 0}, chain_of(wall), &wall).empty()) << "behind";
    EXPECT_TRUE(_ray_boundary_intersections({0, 0}, {0, 1}, chain_of(wall), &wall).empty()) << "parallel";
    EXPECT_FALSE(_ray_segment_intersection({0, 0}, {1, 0}, {10, 1}, {10, 5})) << "passes beside a finite wall";
}

TEST(ExtendGeometry, EndOnTheBoundaryMovesOnToTheNextCrossing)
{
    const BoundarySpec ring = BoundarySpec::circle(0, 0, 5);
    const auto ends = _extend_segment_endpoint({-8, 0}, {-5, 0}, false, chain_of(ring), &ring);
    ASSERT_TRUE(ends);
    EXPECT_NEAR(ends->second.x(), 5.0, 1e-9);
    EXPECT_NEAR(ends->second.y(), 0.0, 1e-9);
}

TEST(ExtendGeometry, PolylineMovesOnlyItsNearerEndAndClosedOnesAreRefused)
{
    const BoundarySpec wall = BoundarySpec::segment({-10, -5}, {-10, 5});
    const Polyline pts{{0, 0}, {3, 1}, {6, 0}};
    const auto grown = _extend_polyline_points(pts, {1, 0}, chain_of(wall), &wall);
    ASSERT_TRUE(grown);
    ASSERT_EQ(grown->size(), 3u);
    EXPECT_NEAR((*grown)[0].x(), -10.0, 1e-9);
    EXPECT_NEAR((*grown)[0].y(), -10.0 / 3.0, 1e-9) << "along the first segment's own direction";
    EXPECT_EQ((*grown)[1], pts[1]);
    EXPECT_EQ((*grown)[2], pts[2]);
    EXPECT_FALSE(_extend_polyline_points({{0, 0}, {3, 1}, {6, 0}, {0, 0}}, {1, 0}, chain_of(wall), &wall));
    EXPECT_EQ(_choose_polyline_end({{0, 0}, {4, 0}}, {2, 0}), true) << "a tie takes the first end";
}

TEST(ExtendGeometry, ArcsGrowAlongTheirCircle)
{
    struct Case {
        const char* what;
        BoundarySpec boundary;
        QPointF click;
        double start, end;
    };
    const Case cases[] = {
        // x = -0.5 meets the unit circle at 120 and 240 degrees, both outside 0..90.
        // The clicked start alone grows, back to 240 degrees; the end stays.
        {"two crossings outside: the clicked end", BoundarySpec::segment({-0.5, -5}, {-0.5, 5}), {1, 0}, -120, 90},
        // x = 0.5 crosses the arc at 60 degrees: only the clicked start moves, to -60.
        {"already crossed: the clicked end", BoundarySpec::segment({0.5, -5}, {0.5, 5}), {1, 0}, -60, 90},
        // One crossing at 180 degrees: the clicked end grows to it, the start stays.
        {"one crossing: the clicked end", BoundarySpec::segment({-0.5, 0}, {-5, 0}), {0, 1}, 0, 180},
    };
    for (const Case& c : cases) {
        const auto arc = _extend_arc_degrees_world(0, 0, 1, 0, 90, c.click, chain_of(c.boundary), &c.boundary);
        ASSERT_TRUE(arc) << c.what;
        EXPECT_NEAR(arc->start_deg, c.start, 1e-6) << c.what;
        EXPECT_NEAR(arc->end_deg, c.end, 1e-6) << c.what;
    }
}

TEST(ExtendGeometry, ArcWhoseCircleMissesTheBoundaryIsNotGrownAlongAChord)
{
    const BoundarySpec wall = BoundarySpec::segment({-10, -5}, {-10, 5});
    EXPECT_FALSE(_extend_arc_degrees_world(0, 0, 1, 0, 90, {0, 1}, chain_of(wall), &wall));
    // The last chord's prolongation meets the wall near 171.8 degrees, away from the circle.
    EXPECT_FALSE(_extend_draw_arc_via_polyline(0, 0, 1, 0, 90, {0, 1}, chain_of(wall), &wall));
}
