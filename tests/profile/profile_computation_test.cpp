// The ground profile over the TIN: index, orientation, turn vertices, the walk with its
// entry and exit, ordinates and the deflection angle.
#include "profile/profile_computation.h"
#include "profile_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace profile_test;

namespace {

std::vector<double> chainages(const ProfileWalk& w)
{
    std::vector<double> c;
    for (const ProfilePoint& p : w.points)
        c.push_back(p.chainage_m);
    return c;
}

// Points for the ordinate tests, running due east at height 0. The values in turns are indices
// into ch, not chainages, and each must be below ch.size() because the write through pts is
// unchecked.
std::vector<ProfilePoint> at_chainages(const std::vector<double>& ch, const std::vector<int>& turns = {})
{
    std::vector<ProfilePoint> pts;
    for (double c : ch)
        pts.push_back({c, c, 0.0, 0.0, false});
    for (int t : turns)
        pts[static_cast<std::size_t>(t)].is_turn_vertex = true;
    return pts;
}

} // namespace

// At north 55 the line meets a grid line every 10 m and the diagonal of each cell halfway between,
// so 200 m gives 40 intervals of 5 m and 41 samples. The grid's plane rises 0.01 m per metre east:
// 100.5 at east 50, then 0.05 more per sample.
TEST(ProfileWalk, StraightLineSamplesEveryEdgeCrossingOfTheGrid)
{
    const ProfileWalk w = walk_from_first(grid_index(), {{50, 55}, {250, 55}});
    EXPECT_TRUE(w.reached_end);
    ASSERT_EQ(w.points.size(), 41u);
    for (std::size_t i = 0; i < w.points.size(); ++i) {
        const ProfilePoint& p = w.points[i];
        EXPECT_NEAR(p.chainage_m, 5.0 * i, 1e-9) << i;
        EXPECT_NEAR(p.east, 50.0 + 5.0 * i, 1e-9) << i;
        EXPECT_NEAR(p.north, 55.0, 1e-9);
        EXPECT_NEAR(p.z_m, 100.5 + 0.05 * i, 1e-9) << i;
        EXPECT_FALSE(p.is_turn_vertex);
    }
    // Samples stand at every multiple of 5 m, so a step of 20 m hits one exactly each time: every
    // fourth sample, 0 to 200, which makes 11 ordinates.
    const std::vector<int> ords = select_ordinate_indices(w.points, 20.0);
    ASSERT_EQ(ords.size(), 11u);
    for (std::size_t k = 0; k < ords.size(); ++k)
        EXPECT_NEAR(w.points[static_cast<std::size_t>(ords[k])].chainage_m, 20.0 * k, 1e-9);
}

// The first segment lies wholly outside and the second crosses the west rim at east 0. Chainage
// counts from that entry and not from the first vertex, so the end at east 30 has chainage 30 and
// the length walked outside is left out.
TEST(ProfileWalk, PkZeroOutsideStartsAtTheEntryOnTheBoundary)
{
    const ProfileWalk w = walk_from_first(grid_index(), {{-40, 55}, {-20, 65}, {30, 65}});
    ASSERT_FALSE(w.points.empty());
    EXPECT_TRUE(w.reached_end);
    EXPECT_DOUBLE_EQ(w.points.front().chainage_m, 0.0);
    EXPECT_NEAR(w.points.front().east, 0.0, 1e-9);
    EXPECT_NEAR(w.points.front().north, 65.0, 1e-9);
    EXPECT_NEAR(w.points.front().z_m, 100.0, 1e-9);
    EXPECT_NEAR(w.points.back().east, 30.0, 1e-9);
    EXPECT_NEAR(w.points.back().chainage_m, 30.0, 1e-9);
}

TEST(ProfileWalk, LeavingMidSegmentEndsOnTheBoundaryAndSamplesNothingAfter)
{
    // Out over the east edge and back in further north: only the part up to the exit.
    const ProfileWalk w = walk_from_first(grid_index(), {{250, 55}, {350, 55}, {350, 75}, {250, 75}});
    // False although the last vertex lies on the surface again: the walk stops at its first exit,
    // at east 300, which is 300 - 250 = 50 m from the start.
    EXPECT_FALSE(w.reached_end);
    ASSERT_FALSE(w.points.empty());
    EXPECT_NEAR(w.points.back().east, 300.0, 1e-9);
    EXPECT_NEAR(w.points.back().north, 55.0, 1e-9);
    EXPECT_NEAR(w.points.back().chainage_m, 50.0, 1e-9);
    EXPECT_NEAR(w.points.back().z_m, 103.0, 1e-9);
}

TEST(ProfileWalk, AlongATinEdgeSamplesOnlyItsVertices)
{
    const ProfileWalk w = walk_from_first(grid_index(), {{50, 50}, {100, 50}});
    EXPECT_TRUE(w.reached_end);
    // Edges lying along the line are parallel to it and give no crossing; the samples come from
    // the other edges, which meet the line at the grid vertices 10 m apart. The comparison is
    // exact, so a near-duplicate sample would fail it too.
    EXPECT_EQ(chainages(w), (std::vector<double>{0, 10, 20, 30, 40, 50}));
    for (const ProfilePoint& p : w.points)
        EXPECT_NEAR(p.z_m, 100.0 + 0.01 * p.east, 1e-9);
}

TEST(ProfileWalk, ThroughATinVertexGivesOneSampleThere)
{
    // Slope 2/3 meets the grid vertex (60, 50) and no TIN edge direction.
    const ProfileWalk w = walk_from_first(grid_index(), {{45, 40}, {75, 60}});
    // From (45, 40) the line reaches north 40 + 15 * 2/3 = 50 at east 60. Several edges end at
    // that vertex and each can report the same crossing, so the count shows that they collapse
    // into one sample.
    int at_vertex = 0;
    for (const ProfilePoint& p : w.points)
        if (std::abs(p.east - 60.0) < 1e-9 && std::abs(p.north - 50.0) < 1e-9) {
            ++at_vertex;
            EXPECT_NEAR(p.z_m, 100.6, 1e-12);
        }
    // Exactly one: zero would mean the vertex was stepped over, more would mean repeated crossings
    // survived. The loop below checks the same for the whole walk, since a repeated sample would
    // break the strict increase of chainage.
    EXPECT_EQ(at_vertex, 1);
    for (std::size_t i = 1; i < w.points.size(); ++i)
        EXPECT_GT(w.points[i].chainage_m, w.points[i - 1].chainage_m);
}

// The second vertex lies on the east rim itself and the next segment starts there, heading
// outwards. The walk must end on that vertex with reached_end false, even though the whole first
// segment was covered.
TEST(ProfileWalk, SegmentLeadingAwayFromABoundaryVertexEndsTheWalk)
{
    const ProfileWalk w = walk_from_first(grid_index(), {{250, 50}, {300, 50}, {350, 80}});
    EXPECT_FALSE(w.reached_end);
    ASSERT_FALSE(w.points.empty());
    EXPECT_NEAR(w.points.back().east, 300.0, 1e-9);
    EXPECT_NEAR(w.points.back().north, 50.0, 1e-9);
}

TEST(ProfileWalk, LineNeverMeetingTheSurfaceGivesNothing)
{
    // The line runs along the extension of the south rim, beyond its end at east 300. Being
    // collinear with boundary edges must not count as touching them.
    const ProfileWalk w = walk_from_first(grid_index(), {{400, 0}, {500, 0}});
    EXPECT_TRUE(w.points.empty());
    EXPECT_FALSE(w.reached_end);
    // A single vertex has no segment to walk, so the result is empty even though the point lies on
    // the surface.
    EXPECT_TRUE(compute_profile_points(grid_index(), {{10, 10}}, {false}).points.empty());
}

TEST(ProfileWalk, TurnVertexIsSampledWithItsFlag)
{
    // East 195.2 is on no edge at north 55, where the nearest crossing is the diagonal at 195. The
    // sample there therefore exists only because of the turn: chainage 195.2 - 50 = 145.2, height
    // 100 + 1.952, then 40 m north to 185.2.
    const ProfileWalk w = walk_from_first(grid_index(), {{50, 55}, {195.2, 55}, {195.2, 95}});
    EXPECT_TRUE(w.reached_end);
    int turns = 0;
    for (const ProfilePoint& p : w.points)
        if (p.is_turn_vertex) {
            ++turns;
            EXPECT_NEAR(p.chainage_m, 145.2, 1e-9);
            EXPECT_NEAR(p.z_m, 101.952, 1e-9);
        }
    EXPECT_EQ(turns, 1);
    EXPECT_NEAR(w.points.back().chainage_m, 185.2, 1e-9);
}

// At survey coordinates a probe 1e-6 m along an oblique boundary edge is often judged
// just outside by rounding; the walk follows the edge all the same.
TEST(ProfileWalk, AlongAnObliqueBoundaryEdgeAtSurveyCoordinates)
{
    // The fixed seed repeats the same sequence of edges on each run, so a failure can be traced by
    // its k.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(3.0, 40.0);
    int probes_outside = 0;
    for (int k = 0; k < 200; ++k) {
        const double E = 512345.678, N = 6123456.789;
        const double dx = u(rng), dy = u(rng);
        auto A = make_point("A", N, E, 100), B = make_point("B", N + dy, E + dx, 110);
        // C lies 20 m west and 30 m north of B, which keeps it left of A to B: the cross product
        // is 30 dx + 20 dy, at least 150 for the range drawn. The triangle is never degenerate,
        // and A-B is a boundary edge with the surface on one side only.
        auto C = make_point("C", N + dy + 30, E + dx - 20, 120);
        const TINIndex idx = *build_tin_index({TinTriangle{{A, B, C}}});
        const EastNorth a(E, N), b(E + dx, N + dy);
        const EastNorth d = (b - a) / std::hypot(dx, dy);
        // The probe is one micrometre along the edge, while doubles near 6.1 million are about
        // 1e-9 m apart. Rounding can thus put it slightly to either side of an oblique edge.
        if (!idx.locate_triangle(a + 1e-6 * d))
            ++probes_outside;
        const ProfileWalk w = compute_profile_points(idx, {a, b}, {false, false});
        ASSERT_TRUE(w.reached_end) << k;
        // Only the two ends: the single triangle has no other edge that crosses A-B between them.
        ASSERT_EQ(w.points.size(), 2u) << k;
        EXPECT_NEAR(w.points.back().z_m, 110.0, 1e-6);
    }
    // Guards the test itself. Were no probe judged outside, the loop would pass without having met
    // the case it is written for.
    EXPECT_GT(probes_outside, 0);
}

TEST(ProfileWalk, SamplesCloserThanAMicrometreMergeKeepingTheTurnFlag)
{
    // A turn vertex 1e-7 m past a grid line: its sample merges into the crossing's.
    const ProfileWalk w = compute_profile_points(grid_index(), {{55, 55}, {60.0000001, 55}, {60.0000001, 58}},
                                                 {false, true, false});
    // The crossing at chainage 5 and the turn at 5.0000001 become one sample, which keeps the
    // crossing's position and takes over the turn flag. Losing the flag would lose the turn vertex
    // for the ordinates.
    ASSERT_GE(w.points.size(), 3u);
    EXPECT_NEAR(w.points[1].east, 60.0, 1e-9);
    EXPECT_TRUE(w.points[1].is_turn_vertex);
    for (std::size_t i = 1; i < w.points.size(); ++i)
        EXPECT_GT(w.points[i].chainage_m - w.points[i - 1].chainage_m, 1e-6);
}

TEST(ProfileIndex, SkipsUnreadableTrianglesAndCountsTheKeptOnes)
{
    // Takes east before north, the reverse of make_point, so that the triangles below read as (e,
    // n).
    auto p = [](double e, double n, double h = 0) { return make_point("", n, e, h); };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<TinTriangle> tris{{{p(0, 0), nullptr, p(1, 1)}},
                                  {{p(0, 0), p(nan, 0), p(1, 1)}},
                                  {{p(0, 0), p(10, 0), p(0, 10, 5)}},
                                  {{p(10, 0), p(10, 10), p(0, 10, 5)}}};
    // The first triangle has a null vertex and the second a NaN coordinate. The two kept ones are
    // renumbered 0 and 1, so indices from locate_triangle refer to idx->triangles and not to the
    // input list.
    const auto idx = build_tin_index(tris);
    ASSERT_TRUE(idx);
    ASSERT_EQ(idx->triangles.size(), 2u);
    EXPECT_DOUBLE_EQ(idx->max_e, 10.0);
    // A point on the shared edge goes to the first triangle in the visiting order.
    EXPECT_EQ(idx->locate_triangle({5, 5}), 0);
    EXPECT_EQ(idx->locate_triangle({9, 9}), 1);
    EXPECT_FALSE(idx->locate_triangle({10.001, 5}));
    // Triangle 0 lies on the plane z = n / 2, through heights 0, 0 and 5: north 5 gives 2.5 and
    // north 20 gives 10.
    EXPECT_NEAR(idx->z_at(0, {0, 5}), 2.5, 1e-12);
    EXPECT_NEAR(idx->z_at(0, {-10, 20}), 10.0, 1e-12); // the plane is extended
    EXPECT_FALSE(build_tin_index({}));
    // Triangles that are all unreadable give the same null result as an empty list, so callers
    // have one case to test.
    EXPECT_FALSE(build_tin_index({tris[0], tris[1]}));
}

TEST(ProfileIndex, BoundaryEdgesAreTheEdgesOfOneTriangle)
{
    // 30 x 10 cells: 2 * (30 + 10) boundary edges.
    const std::vector<BoundaryEdge> edges = boundary_edges(grid_index());
    EXPECT_EQ(edges.size(), 80u);
    for (const BoundaryEdge& e : edges) {
        // Both ends must share the same rim. Testing each end alone would let through a diagonal
        // that cuts off a corner, whose ends lie on two different rims.
        const bool on_rim = (e.p.e == 0 && e.q.e == 0) || (e.p.e == 300 && e.q.e == 300) ||
                            (e.p.n == 0 && e.q.n == 0) || (e.p.n == 100 && e.q.n == 100);
        EXPECT_TRUE(on_rim);
    }
}

TEST(ProfileLine, OrientationFromEitherEnd)
{
    const std::vector<EastNorth> line{{0, 0}, {10, 0}, {20, 5}};
    const std::vector<bool> flags{true, true, true};
    struct Case {
        EastNorth pk0;
        std::vector<EastNorth> points;
    };
    for (const Case& c : {Case{{0, 0}, {{0, 0}, {10, 0}, {20, 5}}}, Case{{20, 5}, {{20, 5}, {10, 0}, {0, 0}}}}) {
        const auto proj = *project_point_to_polyline(c.pk0, line);
        // The direction goes to the longer remainder. From (20, 5), the last vertex, nothing
        // remains ahead, so the line is walked backwards.
        const bool fwd = compute_go_forward_by_remaining_length(line, proj.segment, proj.t, proj.point);
        const OrientedLine o = orient_polyline_from_projection(line, flags, proj.segment, proj.t, proj.point, fwd);
        ASSERT_EQ(o.points.size(), c.points.size());
        for (std::size_t i = 0; i < o.points.size(); ++i) {
            EXPECT_EQ(o.points[i], c.points[i]);
            // The starting point is the projection, so its flag is false although the input vertex
            // there was flagged. It also coincides with a line end, and that end must not appear
            // twice: three points stay three.
            EXPECT_EQ(o.flags[i], i != 0);
        }
        EXPECT_EQ(compute_turn_vertex_flags(o.points, o.flags), (std::vector<bool>{false, true, false}));
    }
    EXPECT_FALSE(project_point_to_polyline({0, 0}, {{1, 1}}));
    // One flag for three points: a length mismatch yields an empty line.
    EXPECT_TRUE(orient_polyline_from_projection(line, {true}, 0, 0, {0, 0}, true).points.empty());
}

TEST(ProfileLine, TurnVerticesNeedAnOriginalVertexAndARealBend)
{
    struct Case {
        std::vector<EastNorth> pts;
        std::vector<bool> flags;
        std::vector<bool> turns;
    };
    const Case cases[] = {
        {{{0, 0}, {10, 0}, {10, 10}}, {true, true, true}, {false, true, false}},
        {{{0, 0}, {10, 0}, {10, 10}}, {true, false, true}, {false, false, false}}, // inserted vertex
        {{{0, 0}, {10, 0}, {20, 0}}, {true, true, true}, {false, false, false}},   // straight on
        {{{0, 0}, {10, 0}, {0, 0}}, {true, true, true}, {false, false, false}},    // reversal
        {{{0, 0}, {10, 0}, {10, 0}}, {true, true, true}, {false, false, false}},   // zero leg
        {{{0, 0}, {10, 0}, {10, 10}}, {true, true}, {false, false, false}},        // flags of another length
    };
    for (const Case& c : cases)
        EXPECT_EQ(compute_turn_vertex_flags(c.pts, c.flags), c.turns);
}

TEST(ProfileOrdinates, StepFromTheLastOrdinateOnly)
{
    struct Case {
        std::vector<double> ch;
        std::vector<int> turns;
        double step;
        std::vector<int> expected;
    };
    // From 0 the mark is 20, and 15 is nearer than 26; from 15 the mark is 35, and 38 is nearer
    // than 26; 41 is kept as the end. The turn at 7 is added without moving the mark, which would
    // otherwise be 27 and pick 26. In 0, 15, 25 the tie at 20 goes to the earlier sample. A step
    // of zero or less leaves the ends and the turns.
    const Case cases[] = {
        {{0, 7, 15, 26, 38, 41}, {}, 20, {0, 2, 4, 5}},
        {{0, 7, 15, 26, 38, 41}, {1}, 20, {0, 1, 2, 4, 5}},
        {{0, 15, 25}, {}, 20, {0, 1, 2}},
        {{0, 7, 15, 26, 38, 41}, {3}, 0, {0, 3, 5}},
        {{0, 7, 15}, {}, -5, {0, 2}},
        {{0}, {}, 20, {0}},
        {{}, {}, 20, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(select_ordinate_indices(at_chainages(c.ch, c.turns), c.step), c.expected);
}

TEST(ProfileDeflection, AngleAndSide)
{
    struct Case {
        EastNorth prev, cur, nxt;
        double angle;
        int side;
    };
    // The angle is unsigned and side carries the direction, 1 for left and -1 for right; straight
    // on and reversal count as 1. Reversal is tried in both headings because a zero cross product
    // can come out as -0.0, for which atan2 would give -180.
    const Case cases[] = {
        {{0, 0}, {10, 0}, {10, 10}, 90, 1},
        {{0, 0}, {10, 0}, {10, -10}, 90, -1},
        {{0, 0}, {10, 0}, {20, 0}, 0, 1},
        {{0, 0}, {10, 0}, {0, 0}, 180, 1},
        {{10, 0}, {0, 0}, {10, 0}, 180, 1},
        {{0, 0}, {10, 0}, {20, 10}, 45, 1},
    };
    for (const Case& c : cases) {
        const auto d = compute_left_deflection_angle_deg(c.prev, c.cur, c.nxt);
        ASSERT_TRUE(d);
        EXPECT_NEAR(d->angle_deg, c.angle, 1e-9);
        EXPECT_EQ(d->side, c.side);
    }
    // Equal first points leave the incoming leg without a direction, so there is no angle to
    // return.
    EXPECT_FALSE(compute_left_deflection_angle_deg({0, 0}, {0, 0}, {1, 1}));
}

TEST(ProfileGeometry, SegmentCrossingsLeaveParallelEdgesOut)
{
    EXPECT_FALSE(_seg_intersection_params({0, 0}, {10, 0}, {0, 0}, {5, 0}));  // collinear
    EXPECT_FALSE(_seg_intersection_params({0, 0}, {10, 0}, {0, 1}, {5, 1}));  // parallel
    EXPECT_FALSE(_seg_intersection_params({0, 0}, {10, 0}, {11, -1}, {11, 1})); // beyond the end
    // The crossing is at (4, 0): s is the fraction along the first segment, 4 / 10, and t along
    // the second, 1 / 4.
    const auto x = _seg_intersection_params({0, 0}, {10, 0}, {4, -1}, {4, 3});
    ASSERT_TRUE(x);
    EXPECT_NEAR(x->s, 0.4, 1e-15);
    EXPECT_NEAR(x->t, 0.25, 1e-15);
}

// A survey at real coordinates with a stray point at (0, 0) in its TIN: the grid cells
// become huge, but every sample over the grid still lies on its plane.
TEST(ProfileWalk, StrayPointAtTheOriginLeavesTheProfileOverTheSurvey)
{
    const double E0 = 2400000.456, N0 = 6100000.123;
    std::vector<PointPtr> pts;
    for (int n = 0; n <= 100; n += 10)
        for (int e = 0; e <= 300; e += 10)
            pts.push_back(make_point(QString(), N0 + n, E0 + e, 100.0 + 0.01 * e));
    pts.push_back(make_point(QStringLiteral("stray"), 0, 0, 0));
    // Its height, 101.5, is the plane's own at 150 m east, so the expected heights hold whichever
    // of the two points is kept.
    pts.push_back(make_point(QStringLiteral("dup"), N0 + 50, E0 + 150, 101.5)); // a repeated position
    const auto idx = build_tin_index(delaunay_tin_from_points(pts));
    ASSERT_TRUE(idx);
    const ProfileWalk w = walk_from_first(*idx, {{E0 + 50, N0 + 55}, {E0 + 250, N0 + 55}, {E0 + 250, N0 + 95}});
    EXPECT_TRUE(w.reached_end);
    // A lower bound, as the first leg alone gives 41 samples and the second, 40 m north, adds its
    // own.
    ASSERT_GE(w.points.size(), 41u);
    for (std::size_t i = 0; i < w.points.size(); ++i) {
        EXPECT_NEAR(w.points[i].z_m, 100.0 + 0.01 * (w.points[i].east - E0), 1e-6) << i;
        if (i > 0)
            EXPECT_GT(w.points[i].chainage_m, w.points[i - 1].chainage_m);
    }
    EXPECT_NEAR(w.points.back().chainage_m, 240.0, 1e-6);
}

TEST(ProfileWalk, NonFiniteLineVerticesEndTheWalkWithoutSamplesBeyond)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        // The finite third vertex must not restart the walk: only the starting sample at east 50
        // remains.
        const ProfileWalk w =
            compute_profile_points(grid_index(), {{50, 55}, {bad, 55}, {100, 55}}, {false, false, false});
        EXPECT_FALSE(w.reached_end);
        ASSERT_EQ(w.points.size(), 1u);
        EXPECT_DOUBLE_EQ(w.points[0].east, 50);
        EXPECT_TRUE(compute_profile_points(grid_index(), {{bad, 55}, {bad, 60}}, {false, false}).points.empty());
    }
}
