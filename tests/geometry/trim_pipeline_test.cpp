// The polyline trim pipeline and the trims built on it, near the origin and at survey
// coordinates (E 500 000, N 6 000 000), where the tolerances scale with the coordinates.
// Areas and distances are checked by plain formulas (shoelace, hypot), not by the code
// under test.
#include "geometry/geos_raii.h"
#include "geometry/trim_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace edit_trim;

namespace {

// Sums consecutive pairs only, so the ring must repeat its first point or the closing edge is
// lost. Winding does not matter. Pass local coordinates: at survey size the products reach 3e12,
// where doubles are about 0.0005 apart, far coarser than the 1e-6 the tests allow.
double shoelace_area(const Polyline& ring)
{
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        a += ring[i].x() * ring[i + 1].y() - ring[i + 1].x() * ring[i].y();
    return std::abs(a) / 2.0;
}

// Runs each test once per origin. Tests write small local coordinates, the helpers shift them by
// the origin before the call and back afterwards, so one set of expected numbers serves both
// places.
class TrimAt : public ::testing::TestWithParam<QPointF> {
protected:
    QPointF o() const { return GetParam(); }
    QPointF at(double x, double y) const { return o() + QPointF(x, y); }
    Polyline path(std::initializer_list<QPointF> pts) const
    {
        Polyline out;
        for (const QPointF& p : pts)
            out.push_back(o() + p);
        return out;
    }
    // Local coordinates back, so expectations read as in the small examples.
    Polyline local(const Polyline& pts) const
    {
        Polyline out;
        for (const QPointF& p : pts)
            out.push_back(p - o());
        return out;
    }
    TrimPieces trim(const Polyline& target, bool closed, const BoundarySpec& spec, QPointF click) const
    {
        // The chain and the spec must describe the same boundary, so both come from one argument.
        // The dereference needs a spec that yields a chain; a zero-radius circle, for example,
        // would not.
        return _apply_trim_polyline_points(target, closed, *trim_boundary_chain_world(&spec), click, &spec);
    }
    void expect_path(const Polyline& got, std::initializer_list<QPointF> want, double tol = 1e-6) const
    {
        // A fatal failure leaves only this helper, not the calling test. It has to come first
        // because the loop indexes got by the positions in want. Vertices are compared in order,
        // so a reversed piece fails too.
        ASSERT_EQ(got.size(), want.size());
        std::size_t i = 0;
        for (const QPointF& w : want) {
            EXPECT_NEAR(got[i].x() - o().x(), w.x(), tol) << "vertex " << i;
            EXPECT_NEAR(got[i].y() - o().y(), w.y(), tol) << "vertex " << i;
            ++i;
        }
    }
};

TEST_P(TrimAt, SegmentCutBySegmentKeepsTheUnclickedSide)
{
    const BoundarySpec cutter = BoundarySpec::segment(at(5, -5), at(5, 5));
    // The cut falls at x = 5 and the click at x = 8, so the right half goes.
    const TrimPieces r = trim(path({{0, 0}, {10, 0}}), false, cutter, at(8, 0));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    expect_path(r->front(), {{0, 0}, {5, 0}});
}

TEST_P(TrimAt, SegmentAgainstACircle)
{
    const BoundarySpec circle = BoundarySpec::circle(o().x(), o().y(), 5);
    const Polyline inner = path({{-2, 0}, {2, 0}});
    // No value means the trim was refused, while an empty list means it succeeded and nothing is
    // left. Callers have to tell the two apart, so the presence of a value is asserted before the
    // emptiness.
    const TrimPieces gone = trim(inner, false, circle, at(0, 1));
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->empty()) << "wholly inside, clicked inside: the whole target goes";
    EXPECT_FALSE(trim(inner, false, circle, at(0, 7))) << "wholly inside, clicked outside: cannot trim";

    // The line meets the circle at x = -5 and x = 5. The click lies between them, so the middle
    // goes and two outer pieces stay.
    const TrimPieces through = trim(path({{-10, 0}, {10, 0}}), false, circle, at(0, 1));
    ASSERT_TRUE(through);
    ASSERT_EQ(through->size(), 2u);
    for (const Polyline& piece : *through) {
        const Polyline p = local(piece);
        // The direction of a piece is not assumed: the end with the smaller distance from x = 0 is
        // the cut end, for example -5 rather than -10.
        const QPointF inner_end = std::abs(p.front().x()) < std::abs(p.back().x()) ? p.front() : p.back();
        const QPointF outer_end = std::abs(p.front().x()) < std::abs(p.back().x()) ? p.back() : p.front();
        EXPECT_NEAR(std::hypot(inner_end.x(), inner_end.y()), 5.0, 1e-6) << "cut end on the circle";
        EXPECT_NEAR(std::abs(outer_end.x()), 10.0, 1e-9);
    }
}

TEST_P(TrimAt, CutEndsLieOnTheTrueCircleBetweenTheDiscsVertices)
{
    // Crossings at about 37 and 143 degrees, between the vertices of the disc polygon,
    // whose chords lie inside the circle.
    const BoundarySpec circle = BoundarySpec::circle(o().x(), o().y(), 20);
    // The true crossings are at x = -16 and x = 16, since 16² + 12² = 20². A cut on a chord of the
    // disc would lie some 18 mm inside the circle, which the 1e-6 tolerance rejects.
    const TrimPieces r = trim(path({{-40, 12}, {40, 12}}), false, circle, at(0, 11));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    const Polyline left = local((*r)[0]), right = local((*r)[1]);
    EXPECT_NEAR(std::hypot(left.back().x(), left.back().y()), 20.0, 1e-6);
    EXPECT_NEAR(std::hypot(right.front().x(), right.front().y()), 20.0, 1e-6);
    EXPECT_NEAR(left.back().y(), 12.0, 1e-6) << "and on the target line";
    // Just the outer end and the cut end: refinement must leave no extra vertices behind.
    EXPECT_EQ(left.size(), 2u);
}

TEST_P(TrimAt, LineThroughASquareBoundaryEndsOnItsSides)
{
    const BoundarySpec square = BoundarySpec::polyline(path({{0, 0}, {4, 0}, {4, 4}, {0, 4}}), true);
    // The line rises 0.2 per metre, so it enters at y = 1 + 3 * 0.2 = 1.6 and leaves at y = 1 + 7
    // * 0.2 = 2.4.
    const TrimPieces r = trim(path({{-3, 1}, {7, 3}}), false, square, at(2, 2));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    expect_path((*r)[0], {{-3, 1}, {0, 1.6}});
    expect_path((*r)[1], {{4, 2.4}, {7, 3}});
    // Clicked outside: the outside piece nearest the click goes.
    const TrimPieces left = trim(path({{-3, 1}, {7, 3}}), false, square, at(-2, 1));
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1u);
    // The crossing at (4, 2.4) stays as a vertex although nothing is cut there.
    expect_path(left->front(), {{0, 1.6}, {4, 2.4}, {7, 3}});
}

TEST_P(TrimAt, ClosedSquareSplitByALine)
{
    // The cutter overshoots the square at both ends, so it divides it fully into two halves of 5
    // by 10.
    const BoundarySpec cutter = BoundarySpec::segment(at(5, -5), at(5, 15));
    const Polyline square = path({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const TrimPieces r = trim(square, true, cutter, at(10, 5));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    const Polyline ring = local(r->front());
    EXPECT_EQ(ring.front(), ring.back()) << "a ring repeats its first point";
    EXPECT_NEAR(shoelace_area(ring), 50.0, 1e-6);
    for (const QPointF& p : ring)
        EXPECT_LE(p.x(), 5.0 + 1e-9) << "the clicked right half is gone";

    // The circle lies wholly within the square, 2 m from each side, and the answer is no value
    // rather than a square with a hole.
    const BoundarySpec circle = BoundarySpec::circle(at(5, 5).x(), at(5, 5).y(), 3);
    EXPECT_FALSE(trim(square, true, circle, at(5, 5))) << "closed target, closed boundary";
}

TEST_P(TrimAt, USplitIntoThreeKeepsTwoRingsLargestFirst)
{
    // A U cut across both arms gives three faces; removing the bottom leaves the two
    // arm tops apart, the wider (15 m2) first.
    const Polyline u = path({{0, 0}, {10, 0}, {10, 10}, {7, 10}, {7, 2}, {2, 2}, {2, 10}, {0, 10}});
    const BoundarySpec cutter = BoundarySpec::segment(at(-1, 5), at(11, 5));
    // The cut at y = 5 leaves a bottom of 35 m2 and arm tops of 10 and 15 m2. The click at (5, 1)
    // picks the bottom.
    const TrimPieces r = trim(u, true, cutter, at(5, 1));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    EXPECT_NEAR(shoelace_area(local((*r)[0])), 15.0, 1e-6);
    EXPECT_NEAR(shoelace_area(local((*r)[1])), 10.0, 1e-6);
    // Removing one arm top leaves the rest as one ring.
    const TrimPieces arm = trim(u, true, cutter, at(1, 7));
    ASSERT_TRUE(arm);
    ASSERT_EQ(arm->size(), 1u);
    // The bottom and the other arm top are joined again across the cut: 35 + 15 = 50.
    EXPECT_NEAR(shoelace_area(local(arm->front())), 50.0, 1e-6);
}

TEST_P(TrimAt, CircleTargetBecomesTheUnclickedArc)
{
    const std::optional<ArcDegrees> a =
        _trim_full_circle_to_arc_degrees_chain(o().x(), o().y(), 5, path({{-10, 0}, {10, 0}}), at(0, 4));
    ASSERT_TRUE(a);
    EXPECT_NEAR(a->start_deg, 180, 1e-9);
    // The end is given as 360, not 0, so that the kept lower half still runs counter-clockwise
    // from a smaller to a larger angle.
    EXPECT_NEAR(a->end_deg, 360, 1e-9);
    // Touching at one point, or missing, trims nothing.
    EXPECT_FALSE(_trim_full_circle_to_arc_degrees_chain(o().x(), o().y(), 5, path({{-10, 5}, {10, 5}}), at(0, 4)));
    EXPECT_FALSE(_trim_full_circle_to_arc_degrees_chain(o().x(), o().y(), 5, path({{-10, 9}, {10, 9}}), at(0, 4)));
}

TEST_P(TrimAt, CircleCrossedFourTimesLosesOnlyTheClickedPiece)
{
    // A zigzag through a circle of radius 5: crossings at about 30, 150, 210, 330 degrees.
    const double s = 5 * std::sin(M_PI / 6);
    const Polyline zig = path({{-20, s}, {20, s}, {20, -s}, {-20, -s}});
    // The click sits at 180 degrees, between the crossings at 150 and 210, so 60 degrees go and
    // 300 stay.
    const std::optional<ArcDegrees> a = _trim_full_circle_to_arc_degrees_chain(o().x(), o().y(), 5, zig, at(-4.9, 0));
    ASSERT_TRUE(a);
    // Only the start is normalised, because the arc passes east and its angles may carry an extra
    // full turn. The span is checked as a difference for the same reason.
    EXPECT_NEAR(_normalize_angle_deg(a->start_deg), 210, 1e-6) << "from the third crossing";
    EXPECT_NEAR(a->end_deg - a->start_deg, 300, 1e-6) << "counter-clockwise to the second";
}

TEST_P(TrimAt, OneSegmentStorageKeepsTheLongerEnd)
{
    const BoundarySpec circle = BoundarySpec::circle(at(3, 0).x(), at(3, 0).y(), 2);
    // The circle cuts the segment at x = 1 and x = 5, leaving pieces of length 1 and 5.
    const TrimPieces r = _trim_segment_world_to_boundary(at(0, 0), at(10, 0), *trim_boundary_chain_world(&circle),
                                                         at(3, 0.5), &circle);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    // Reduces the result to a single piece for a target that can hold only one; the shorter piece
    // from 0 to 1 is lost.
    const std::optional<Polyline> kept = _collapse_trim_to_longest_piece(r);
    ASSERT_TRUE(kept);
    expect_path(*kept, {{5, 0}, {10, 0}}, 1e-6);
}

TEST_P(TrimAt, ArcWhosePolylineTrimLeavesTwoPiecesIsNotTrimmed)
{
    // A half circle whose middle is cut out by a small circle boundary.
    const BoundarySpec hole = BoundarySpec::circle(at(0, 10).x(), at(0, 10).y(), 2);
    const Polyline chain = *trim_boundary_chain_world(&hole);
    // Two separate pieces cannot be written as one start and one end angle, so the answer is no
    // value instead of a partial arc.
    EXPECT_FALSE(_trim_draw_arc_via_polyline(o().x(), o().y(), 10, 0, 180, chain, at(0, 10), &hole));
    // Cut near one end it keeps one piece and the old direction.
    const BoundarySpec end_hole = BoundarySpec::circle(at(10, 0).x(), at(10, 0).y(), 2);
    const std::optional<ArcDegrees> a = _trim_draw_arc_via_polyline(
        o().x(), o().y(), 10, 0, 180, *trim_boundary_chain_world(&end_hole), at(10, 0.5), &end_hole);
    ASSERT_TRUE(a);
    // A chord of length 2 on a radius of 10 spans 2 * asin(2 / 20), about 11.48 degrees, so the
    // start moves there from 0.
    EXPECT_NEAR(a->start_deg, 2 * std::asin(0.1) * 180 / M_PI, 0.05);
    EXPECT_NEAR(a->end_deg, 180, 1e-6);
}

TEST_P(TrimAt, OpenPolylineChunksAroundTheClick)
{
    // A zigzag crossing the boundary line y = 0 three times.
    const BoundarySpec axis = BoundarySpec::segment(at(-5, 0), at(25, 0));
    const Polyline zig = path({{0, 2}, {5, -2}, {10, 2}, {15, -2}});
    // The path meets the line at x = 2.5, 7.5 and 12.5. The click is by the peak at x = 10, so the
    // chunk from 7.5 to 12.5 goes.
    const TrimPieces middle = trim(zig, false, axis, at(10, 1.9));
    ASSERT_TRUE(middle);
    ASSERT_EQ(middle->size(), 2u);
    expect_path((*middle)[0], {{0, 2}, {2.5, 0}, {5, -2}, {7.5, 0}});
    expect_path((*middle)[1], {{12.5, 0}, {15, -2}});
    // A click on the first chunk leaves one piece, in which the crossings at 7.5 and 12.5 stay as
    // vertices.
    const TrimPieces start = trim(zig, false, axis, at(0.5, 1.5));
    ASSERT_TRUE(start);
    ASSERT_EQ(start->size(), 1u);
    expect_path(start->front(), {{2.5, 0}, {5, -2}, {7.5, 0}, {10, 2}, {12.5, 0}, {15, -2}});
}

TEST_P(TrimAt, ClosedTargetCrossedByAnArcGoesByStretches)
{
    // A square crossed twice by a large arc is split along the arc's chain.
    const BoundarySpec arc = BoundarySpec::arc(at(5, -20).x(), at(5, -20).y(), 25, 60, 120);
    // The arc peaks at (5, 5) and meets the sides x = 0 and x = 10 at y = -20 + sqrt(600), about
    // 4.49. The click at y = 9 is above it, so the lower part stays.
    const TrimPieces r = trim(path({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), true, arc, at(5, 9));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    for (const QPointF& p : local(r->front()))
        EXPECT_LE(std::hypot(p.x() - 5, p.y() + 20), 25 + 2e-3) << "only the part inside the arc stays";
}

// Near N 6 000 000 neighbouring doubles are about 1e-9 apart, so expectations there cannot be much
// tighter than that.
INSTANTIATE_TEST_SUITE_P(Origins, TrimAt, ::testing::Values(QPointF(0, 0), QPointF(500000, 6000000)));

TEST(TrimRefine, CrossingsBecomeVertices)
{
    const BoundarySpec axis = BoundarySpec::segment({-10, 0}, {20, 0});
    const Polyline chain = *trim_boundary_chain_world(&axis);
    // An open three-vertex path crossed once in each edge gains exactly two vertices.
    EXPECT_EQ(_refine_polyline_with_boundary_intersections({{0, 1}, {5, -1}, {10, 1}}, false, chain, &axis).size(), 5u);

    const BoundarySpec near = BoundarySpec::segment({5.001, -5}, {5.001, 5});
    const BoundarySpec nearer = BoundarySpec::segment({5.00003, -5}, {5.00003, 5});
    const Polyline line{{0, 0}, {5, 0}, {10, 0}};
    // Three vertices plus the new one; merging it into (5, 0) would move the cut by 1 mm.
    EXPECT_EQ(_refine_polyline_with_boundary_intersections(line, false, *trim_boundary_chain_world(&near), &near).size(),
              4u)
        << "a crossing 1 mm from a vertex is its own vertex";
    EXPECT_EQ(
        _refine_polyline_with_boundary_intersections(line, false, *trim_boundary_chain_world(&nearer), &nearer).size(),
        3u)
        << "one within 4e-5 m of the vertex is not";

    // A segment shorter than 2.4 mm crossed within 1.2 mm of both ends stays unsplit.
    EXPECT_EQ(_split_segment_at_boundary_intersections({-0.001, 0}, {0.001, 0}, {{0, -1}, {0, 1}}, nullptr).size(), 2u);

    // A closed square refines to a list that starts and ends with its first vertex.
    const Polyline sq = _refine_polyline_with_boundary_intersections({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true,
                                                                     {{5, -5}, {5, 15}}, nullptr);
    // Four corners, the crossings at (5, 0) and (5, 10), and the first vertex again make seven.
    ASSERT_EQ(sq.size(), 7u);
    EXPECT_EQ(sq.front(), sq.back());
}

TEST(TrimRefine, RepeatedRefinementInsertsEveryCrossing)
{
    // A long edge crossing a circle twice: both crossings must end up as vertices.
    const BoundarySpec circle = BoundarySpec::circle(500000, 6000000, 5);
    const Polyline chain = *trim_boundary_chain_world(&circle);
    const Polyline r = _refine_until_boundary_splits_complete({{499990, 6000001}, {500010, 6000001}}, false, chain,
                                                              &circle);
    // The same predicate must say no after refinement and yes for the raw edge below; otherwise it
    // could pass by giving one fixed answer.
    EXPECT_FALSE(_polyline_needs_more_boundary_splits(r, false, chain, &circle));
    EXPECT_TRUE(_polyline_needs_more_boundary_splits({{499990, 6000001}, {500010, 6000001}}, false, chain, &circle));
}

TEST(TrimSnap, NearVerticesMoveOntoTheBoundary)
{
    // The first point is repeated by hand because the chain is a plain point list, with no closed
    // flag to add the last side.
    const Polyline square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const Polyline snapped = _snap_polyline_vertices_to_trim_chain({{5, 0.002}, {5, 0.003}, {5, 5}}, square);
    EXPECT_EQ(snapped[0], QPointF(5, 0)) << "2 mm off moves onto the boundary";
    EXPECT_EQ(snapped[1], QPointF(5, 0.003)) << "3 mm off stays";
    EXPECT_EQ(snapped[2], QPointF(5, 5));

    // Distance from the ring is measured along the radius: 5.0029 is within reach, 5.0031 is not.
    const Polyline ring = _snap_polyline_vertices_to_circle_ring({{5.0029, 0}, {0, 5.0031}}, 0, 0, 5);
    EXPECT_NEAR(ring[0].x(), 5.0, 1e-12) << "2.9 mm off the ring moves radially onto it";
    EXPECT_NEAR(ring[1].y(), 5.0031, 1e-12);
}

TEST(TrimSides, MidpointAndRemoveSideTests)
{
    const Polyline axis{{-10, 0}, {10, 0}};
    // The edge's midpoint is (1, 1), above the axis like the click.
    EXPECT_TRUE(_midpoint_same_trim_side_as_click({0, 1}, {2, 1}, axis, {5, 3}));
    EXPECT_FALSE(_midpoint_same_trim_side_as_click({0, 1}, {2, 1}, axis, {5, -3}));
    // A click 0.03 mm from the line has no side, so it matches neither.
    EXPECT_FALSE(_midpoint_same_trim_side_as_click({0, 1}, {2, 1}, axis, {5, 0.00003})) << "click on the line";
    // An edge that only touches the boundary (midpoint within 0.8 mm, an end beyond 4 mm)
    // is not removed, although its midpoint lies on the click's side.
    const Polyline down{{0, 0}, {0, -1}};
    const BoundarySpec seg = BoundarySpec::segment({0, 0}, {0, -1});
    // The midpoint (0.0003, 0.0005) is about 0.6 mm from the boundary's end, and the edge's ends
    // are about 4.7 and 5.3 mm away. The side test alone says yes, which shows that the refusal
    // below comes from the touching rule.
    EXPECT_TRUE(_midpoint_same_trim_side_as_click({-0.0047, 0.0005}, {0.0053, 0.0005}, down, {5, -0.5}));
    EXPECT_FALSE(_polyline_edge_on_remove_side({-0.0047, 0.0005}, {0.0053, 0.0005}, down, {5, -0.5}, &seg));
    // An edge ending on the boundary goes when the click lies on its side of that end.
    const BoundarySpec ax = BoundarySpec::segment({-10, 0}, {10, 0});
    EXPECT_TRUE(_polyline_edge_on_remove_side({0, 5}, {0, 0}, axis, {0, 3}, &ax));
    EXPECT_FALSE(_polyline_edge_on_remove_side({0, 5}, {0, 0}, axis, {0, -3}, &ax));
}

TEST(TrimChunks, RunAlongTheBoundaryIsOneCrossing)
{
    const BoundarySpec axis = BoundarySpec::segment({-10, 0}, {30, 0});
    const Polyline target{{0, 3}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, -3}};
    // Vertices 1 to 4 all lie on the axis. Counting each as a crossing would cut the path into
    // tiny chunks along the boundary.
    const std::vector<std::size_t> xs = _boundary_crossing_indices(target, {{-10, 0}, {30, 0}}, &axis);
    ASSERT_EQ(xs.size(), 1u);
    EXPECT_EQ(xs[0], 2u) << "the middle of the run 1..4, rounded down";
}

TEST(TrimIntervals, GroupNearestTheClickGoes)
{
    // The band is open, so points at n = 0 and n = 1 count as outside, just as points on a circle
    // do for its own inside test.
    const InsideTest in_band = [](double, double n) { return n > 0 && n < 1; };
    // The crossings at n = 0 and n = 1 are already vertices, so each edge lies wholly in or out of
    // the band: out, in, out.
    const Polyline target{{0, -1}, {0, 0}, {0, 1}, {0, 2}};
    const TrimPieces inside = _closed_boundary_interval_trim(target, false, {0.1, 0.5}, in_band);
    ASSERT_TRUE(inside);
    EXPECT_EQ(*inside, (std::vector<Polyline>{{{0, -1}, {0, 0}}, {{0, 1}, {0, 2}}}));
    // The click at n = 1.8 is nearest the top group. The two groups left over touch at (0, 0) and
    // come back as one path, not two.
    const TrimPieces top = _closed_boundary_interval_trim(target, false, {0.1, 1.8}, in_band);
    ASSERT_TRUE(top);
    EXPECT_EQ(*top, (std::vector<Polyline>{{{0, -1}, {0, 0}, {0, 1}}}));
    // With a single group there is nothing to choose between, so this step gives no value.
    EXPECT_FALSE(_closed_boundary_interval_trim({{0, 0.2}, {0, 0.8}}, false, {0, 0.5}, in_band)) << "one group";
    EXPECT_FALSE(_closed_boundary_interval_trim(target, true, {0.1, 0.5}, in_band)) << "closed target";
}

TEST(TrimComponents, OnlyLinesAndPolygonsConvert)
{
    EXPECT_FALSE(_geometry_to_polyline_components(nullptr));
    EXPECT_FALSE(_polygon_geometry_to_components(nullptr));
    const geos::Geom pt = geos::point(1, 2);
    EXPECT_FALSE(_geometry_to_polyline_components(pt.get()));
    const geos::Geom a = geos::line_string({{0, 0}, {1, 0}}), b = geos::line_string({{0, 5}, {1, 5}});
    const geos::Geom none = geos::intersection(a.get(), b.get());
    // Parallel lines give an empty geometry, not a null one. The converter treats these
    // differently: null has no value, empty gives an empty list.
    ASSERT_TRUE(none);
    EXPECT_EQ(_geometry_to_polyline_components(none.get()), TrimPieces(std::vector<Polyline>{}));
    EXPECT_FALSE(_polygon_geometry_to_components(a.get()));
    const geos::Geom sq = geos::polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // The two converters do not stand in for each other: each refuses the kind the other accepts.
    EXPECT_FALSE(_geometry_to_polyline_components(sq.get()));
    const TrimPieces ring = _polygon_geometry_to_components(sq.get());
    ASSERT_TRUE(ring);
    ASSERT_EQ(ring->size(), 1u);
    // Built from four points, the ring comes back with its first point repeated.
    EXPECT_EQ(ring->front().size(), 5u);
}

TEST(TrimHostile, NonFiniteInputIsDropped)
{
    const BoundarySpec cutter = BoundarySpec::segment({5, -5}, {5, 5});
    const Polyline chain = *trim_boundary_chain_world(&cutter);
    const double nan = std::nan("");
    // Without the bad vertex the path is the plain line from (0, 0) to (10, 0), cut at x = 5 as
    // usual.
    const TrimPieces r = _apply_trim_polyline_points({{0, 0}, {nan, 1}, {10, 0}}, false, chain, {8, 0}, &cutter);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(r->front(), (Polyline{{0, 0}, {5, 0}}));
    // A bad vertex can be left out, but without a finite click no side can be chosen, so the whole
    // trim is refused.
    EXPECT_FALSE(_apply_trim_polyline_points({{0, 0}, {10, 0}}, false, chain, {nan, 0}, &cutter));
    // A single point has no edge to cut.
    EXPECT_FALSE(_apply_trim_polyline_points({{0, 0}}, false, chain, {8, 0}, &cutter));
}

} // namespace
