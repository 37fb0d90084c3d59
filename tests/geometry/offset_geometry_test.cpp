// Parallel copies of world geometry: the 0.1 m distance steps (halves to even), the
// cursor's signed distance, closed polygons offset by their edges (checked by hand and
// against GEOS's own mitred buffer of the polygon), polygons that must be refused, open
// curves through GEOS keeping their direction, circles, arcs and the preview sampling.
#include "geometry/geos_raii.h"
#include "geometry/offset_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using edit_offset::Polyline;

TEST(OffsetDistance, RoundsToTenthsHalvesToEven)
{
    const std::pair<double, double> cases[] = {{0.25, 0.2}, {0.35, 0.4}, {1.25, 1.2}, {2.26, 2.3},
                                               {0.04, 0.0}, {-0.25, -0.2}, {0.05, 0.0}, {0.15, 0.2}};
    for (const auto& [in, want] : cases)
        EXPECT_DOUBLE_EQ(edit_offset::_round_distance_01(in), want) << in;
}

TEST(OffsetDistance, CursorSideAndDistanceByGeometry)
{
    const BoundarySpec west_east = BoundarySpec::segment({0, 0}, {10, 0});
    const BoundarySpec circle = BoundarySpec::circle(0, 0, 1);
    const BoundarySpec arc = BoundarySpec::arc(0, 0, 1, 0, 90);
    // An L: (0, 0) -> (10, 0) -> (10, 10); a hairpin turning back at (10, 0).
    const BoundarySpec ell = BoundarySpec::polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    const BoundarySpec hairpin = BoundarySpec::polyline({{0, 0}, {10, 0}, {0, 1}}, false);
    struct Case {
        const BoundarySpec* spec;
        QPointF cursor;
        double want;
    };
    const Case cases[] = {
        {&west_east, {5, 0.26}, 0.3},
        {&west_east, {5, -0.24}, -0.2},
        {&west_east, {5, 0}, 0.0},
        {&west_east, {5, 2.26}, 2.3},
        {&west_east, {5, -2.26}, -2.3},
        {&west_east, {13, 4}, 5.0}, // beyond the end: to the end point
        {&circle, {2.25, 0}, 1.2},
        {&circle, {0, 0.25}, -0.8},
        {&arc, {-2.25, 0}, 1.2}, // outside the sweep: the whole circle counts
        {&ell, {12, 5}, -2.0},   // right of the second leg
        {&ell, {5, 3}, 3.0},     // left of the first leg, nearer than the second
        {&hairpin, {11, 0.05}, 1.0}, // both legs nearest at their shared vertex: the first decides
    };
    for (const Case& c : cases) {
        const double got = edit_offset::signed_distance_to_spec(*c.spec, c.cursor);
        EXPECT_DOUBLE_EQ(got, c.want) << c.cursor.x() << ", " << c.cursor.y();
    }
    EXPECT_FALSE(std::signbit(edit_offset::signed_distance_to_spec(west_east, {5, 0})));
    // A closed polyline measures its closing edge too.
    const BoundarySpec square = BoundarySpec::polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    EXPECT_DOUBLE_EQ(edit_offset::signed_distance_to_spec(square, {-1.5, 5}), -1.5);
    EXPECT_DOUBLE_EQ(edit_offset::signed_distance_to_spec(BoundarySpec::polyline({{1, 1}}, false), {5, 5}), 0.0);
}

double side(const Polyline& p, std::size_t i) { return std::hypot(p[(i + 1) % p.size()].x() - p[i].x(), p[(i + 1) % p.size()].y() - p[i].y()); }

TEST(OffsetPolygon, UnitSquareInwardOutwardAndPastCollapse)
{
    const Polyline square{{0, 0}, {1, 0}, {1, 1}, {0, 1}}; // counter-clockwise: left is inside
    for (const auto& [d, want] : std::vector<std::pair<double, double>>{{0.1, 0.8}, {-0.1, 1.2}, {0.45, 0.1}}) {
        const std::optional<Polyline> got = edit_offset::_offset_closed_polygon_vertex(square, d);
        ASSERT_TRUE(got) << d;
        ASSERT_EQ(got->size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(side(*got, i), want, 1e-12) << d;
        EXPECT_NEAR((*got)[0].x(), d, 1e-12);
        EXPECT_NEAR((*got)[0].y(), d, 1e-12);
    }
    // Past the collapse every edge turns round: a square of side 0.2 would stand there.
    EXPECT_FALSE(edit_offset::_offset_closed_polygon_vertex(square, 0.6));
    EXPECT_FALSE(edit_offset::_offset_closed_polygon_vertex(square, 0.5)); // collapsed to a point
    // An L whose short arm collapses before the rest: an inward 0.6 m offset of a 1 m arm.
    const Polyline ell{{0, 0}, {5, 0}, {5, 1}, {1, 1}, {1, 5}, {0, 5}};
    EXPECT_TRUE(edit_offset::_offset_closed_polygon_vertex(ell, 0.4));
    EXPECT_FALSE(edit_offset::_offset_closed_polygon_vertex(ell, 0.6));
}

TEST(OffsetPolygon, CollinearAndRepeatedVerticesAreDroppedFirst)
{
    const Polyline with_collinear{{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Polyline with_repeat{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const Polyline want{{1, 1}, {9, 1}, {9, 9}, {1, 9}};
    for (const Polyline& in : {with_collinear, with_repeat}) {
        const std::optional<Polyline> got = edit_offset::_offset_closed_polygon_vertex(in, 1.0);
        ASSERT_TRUE(got);
        ASSERT_EQ(got->size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR((*got)[i].x(), want[i].x(), 1e-12);
            EXPECT_NEAR((*got)[i].y(), want[i].y(), 1e-12);
        }
    }
    // A spike back along its own edge has no corner to mitre.
    EXPECT_FALSE(edit_offset::_offset_closed_polygon_vertex({{0, 0}, {10, 0}, {5, 0}, {5, 5}}, 0.5));
}

// GEOS's buffer with mitred joins (and a limit no corner reaches) is the same outline as an
// outward edge offset; their symmetric difference must vanish.
TEST(OffsetPolygon, OutwardOffsetMatchesGeosMitredBuffer)
{
    const std::vector<Polyline> shapes = {
        {{0, 0}, {7, -1}, {12, 4}, {8, 9}, {1, 6}},                                   // convex, ccw
        {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}},       // concave U, ccw, 2 m slot
        {{500000.5, 6000000.25}, {500030, 6000001}, {500028, 6000020}, {500003, 6000018}}, // survey coordinates
    };
    for (const Polyline& ring : shapes) {
        for (double d : {0.3, 0.8}) {
            const std::optional<Polyline> got = edit_offset::_offset_closed_polygon_vertex(ring, -d); // right = outside
            ASSERT_TRUE(got);
            const geos::Geom mine = geos::polygon(*got);
            const geos::Geom src = geos::polygon(ring);
            const geos::Geom oracle = geos::buffer_flat_mitre(src.get(), d, 8, 1000.0);
            ASSERT_TRUE(mine && oracle);
            const geos::Geom a = geos::difference(mine.get(), oracle.get());
            const geos::Geom b = geos::difference(oracle.get(), mine.get());
            EXPECT_LT(geos::area(a.get()) + geos::area(b.get()), 1e-6 * geos::area(oracle.get()));
        }
    }
}

TEST(OffsetSpec, CirclesArcsSegmentsAndZero)
{
    const std::optional<BoundarySpec> inner = edit_offset::offset_geometry_spec(BoundarySpec::circle(3, 4, 1), -0.5);
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, BoundarySpec::circle(3, 4, 0.5));
    EXPECT_FALSE(edit_offset::offset_geometry_spec(BoundarySpec::circle(3, 4, 1), -1.0));
    const std::optional<BoundarySpec> arc = edit_offset::offset_geometry_spec(BoundarySpec::arc(0, 0, 2, 30, 120), 1.0);
    ASSERT_TRUE(arc);
    EXPECT_EQ(*arc, BoundarySpec::arc(0, 0, 3, 30, 120));
    const std::optional<BoundarySpec> seg = edit_offset::offset_geometry_spec(BoundarySpec::segment({0, 0}, {10, 0}), -1.5);
    ASSERT_TRUE(seg);
    EXPECT_EQ(*seg, BoundarySpec::segment({0, -1.5}, {10, -1.5}));
    const BoundarySpec poly = BoundarySpec::polyline({{0, 0}, {3, 1}, {5, 5}}, false);
    EXPECT_EQ(edit_offset::offset_geometry_spec(poly, 0.0), poly);
    EXPECT_FALSE(edit_offset::offset_geometry_spec(poly, NAN));
    // A closed polyline keeps its flag; a repeated closing vertex goes.
    const std::optional<BoundarySpec> sq =
        edit_offset::offset_geometry_spec(BoundarySpec::polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, true), 0.1);
    ASSERT_TRUE(sq);
    EXPECT_TRUE(sq->closed);
    EXPECT_EQ(sq->points.size(), 4u);
    EXPECT_FALSE(edit_offset::offset_geometry_spec(BoundarySpec::polyline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true), 0.6));
}

TEST(OffsetSpec, OpenCurveKeepsItsDirectionOnBothSides)
{
    const Polyline ell{{0, 0}, {10, 0}, {10, 10}};
    for (double d : {1.0, -1.0}) {
        const std::optional<Polyline> got = edit_offset::_offset_open_curve(ell, false, d);
        ASSERT_TRUE(got) << d;
        // Left of the direction of travel is north of the first leg and west of the second.
        EXPECT_NEAR(got->front().x(), 0.0, 1e-9) << d;
        EXPECT_NEAR(got->front().y(), d, 1e-9) << d;
        EXPECT_NEAR(got->back().x(), 10.0 - d, 1e-9) << d;
        EXPECT_NEAR(got->back().y(), 10.0, 1e-9) << d;
        // The inner side meets in one mitred corner, the outer side in its mitre tip.
        ASSERT_EQ(got->size(), 3u) << d;
        EXPECT_NEAR((*got)[1].x(), 10.0 - d, 1e-9);
        EXPECT_NEAR((*got)[1].y(), d, 1e-9);
    }
    // Around a hairpin the mitre would reach 20 m out; the limit cuts it square to the
    // corner's bisector at 5 times the distance from the corner.
    const Polyline pin{{0, 0}, {10, 0}, {0, 1}};
    const std::optional<Polyline> sharp = edit_offset::_offset_open_curve(pin, false, -1.0);
    ASSERT_TRUE(sharp);
    const QPointF u1(-1, 0), u2 = QPointF(-10, 1) / std::hypot(10.0, 1.0);
    const QPointF out = -(u1 + u2) / std::hypot((u1 + u2).x(), (u1 + u2).y());
    double reach = -1e9;
    for (const QPointF& p : *sharp)
        reach = std::max(reach, QPointF::dotProduct(p - QPointF(10, 0), out));
    EXPECT_NEAR(reach, 5.0, 1e-9);
}

TEST(OffsetSpec, OpenCurveThatFallsApartKeepsTheLongestPiece)
{
    // A narrow slot: offset into it by more than its half width, the curve runs along the
    // outer legs only and the pieces in the slot vanish or split off.
    const Polyline slot{{0, 0}, {20, 0}, {20, 10}, {11, 10}, {11, 2}, {9, 2}, {9, 10}, {0, 10}};
    const std::optional<Polyline> got = edit_offset::_offset_open_curve(slot, false, -1.5);
    ASSERT_TRUE(got);
    const geos::Geom whole = geos::offset_curve_mitre(geos::line_string(slot).get(), -1.5);
    double longest = 0.0, total = 0.0;
    for (const Polyline& part : geos::line_strings(whole.get())) {
        double len = 0.0;
        for (std::size_t i = 1; i < part.size(); ++i)
            len += std::hypot(part[i].x() - part[i - 1].x(), part[i].y() - part[i - 1].y());
        longest = std::max(longest, len);
        total += len;
    }
    double mine = 0.0;
    for (std::size_t i = 1; i < got->size(); ++i)
        mine += std::hypot((*got)[i].x() - (*got)[i - 1].x(), (*got)[i].y() - (*got)[i - 1].y());
    EXPECT_NEAR(mine, longest, 1e-9);
    EXPECT_LE(mine, total);
}

// The preview offsets a long line simplified to a fraction of a pixel: the curve it draws
// stays that close to the exact copy, in both directions, with far fewer vertices.
TEST(OffsetSpec, SimplifiedPreviewCurveStaysWithinItsToleranceOfTheExactCopy)
{
    Polyline line;
    for (int i = 0; i < 5000; ++i) {
        const double t = i / 4999.0;
        line.emplace_back(500000.0 + 1000.0 * t, 6000000.0 + 80.0 * std::sin(t * 20.0) + 2.0 * std::sin(t * 150.0));
    }
    const double tol = 0.05;
    const std::optional<Polyline> exact = edit_offset::_offset_open_curve(line, false, 3.0);
    const std::optional<Polyline> rough = edit_offset::_offset_open_curve(line, false, 3.0, tol);
    ASSERT_TRUE(exact && rough);
    EXPECT_LT(rough->size() * 5, exact->size());
    const geos::Geom ge = geos::line_string(*exact), gr = geos::line_string(*rough);
    double worst = 0.0;
    for (const QPointF& p : *rough)
        worst = std::max(worst, *geos::distance(ge.get(), geos::point(p.x(), p.y()).get()));
    for (const QPointF& p : *exact)
        worst = std::max(worst, *geos::distance(gr.get(), geos::point(p.x(), p.y()).get()));
    EXPECT_LE(worst, 2 * tol);
    // Closed polygons are never simplified: the preview shows the command's own result.
    const BoundarySpec square = BoundarySpec::polyline({{0, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0, 1}}, true);
    EXPECT_EQ(edit_offset::offset_geometry_spec(square, 0.1, 0.3), edit_offset::offset_geometry_spec(square, 0.1));
}

TEST(OffsetSpec, PreviewSamplesCirclesInSeventyTwoSteps)
{
    const std::optional<Polyline> c = edit_offset::spec_to_scene_polyline_points(BoundarySpec::circle(5, 5, 2));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->size(), 73u);
    EXPECT_NEAR(c->front().x(), c->back().x(), 1e-9);
    EXPECT_NEAR(c->front().y(), c->back().y(), 1e-9);
    const std::optional<Polyline> sq =
        edit_offset::spec_to_scene_polyline_points(BoundarySpec::polyline({{0, 0}, {1, 0}, {1, 1}}, true));
    ASSERT_TRUE(sq);
    EXPECT_EQ(sq->size(), 3u);
}

} // namespace

namespace {

double dist(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

} // namespace

// An acute corner next to an end: the copy starts and ends on the source's end normals,
// without the hooks GEOS leaves along the end caps.
TEST(OffsetSpec, OpenCurveEndsOnTheSourcesEndNormals)
{
    const double k = 1.0 / std::hypot(10.0, 1.0);
    struct Case {
        Polyline line;
        double d;
        QPointF first, last;
    };
    for (const Case& c : {Case{{{0, 0}, {10, 0}, {0, 1}}, -1.0, {0, -1}, {k, 1 + 10 * k}},
                          Case{{{0, 1}, {10, 0}, {0, 0}}, 1.0, {k, 1 + 10 * k}, {0, -1}},
                          Case{{{412085.0, 6172014.0}, {412095.0, 6172014.0}, {412085.0, 6172015.0}}, -1.0,
                               {412085.0, 6172013.0}, {412085.0 + k, 6172015.0 + 10 * k}}}) {
        for (const double tolerance : {0.0, 0.01}) { // the command's copy, the preview's
            SCOPED_TRACE(c.line.front().x());
            SCOPED_TRACE(tolerance);
            const std::optional<Polyline> got = edit_offset::_offset_open_curve(c.line, false, c.d, tolerance);
            ASSERT_TRUE(got);
            EXPECT_LT(dist(got->front(), c.first), 1e-6) << got->front().x() << " " << got->front().y();
            EXPECT_LT(dist(got->back(), c.last), 1e-6) << got->back().x() << " " << got->back().y();
            // Every vertex keeps the distance from the source (the mitre cut within 5 d).
            const geos::Geom src = geos::line_string(c.line);
            for (const QPointF& p : *got) {
                const std::optional<double> e = geos::distance(src.get(), geos::point(p.x(), p.y()).get());
                ASSERT_TRUE(e);
                EXPECT_GE(*e, std::abs(c.d) - 1e-6);
            }
        }
    }
}

// A line whose ends meet is offset as a ring, closed again on the copy's first vertex:
// a 10 m square at +-1.3 gives squares of sides 7.4 and 12.6 (GEOS would give an open L).
TEST(OffsetSpec, LineWithMeetingEndsIsOffsetAsARing)
{
    for (const QPointF o : {QPointF(0, 0), QPointF(412085.973, 6172014.117)})
        for (const double d : {1.3, -1.3}) {
            const Polyline ring{o, o + QPointF(10, 0), o + QPointF(10, 10), o + QPointF(0, 10), o + QPointF(0, 4e-6)};
            const std::optional<BoundarySpec> got =
                edit_offset::offset_geometry_spec(BoundarySpec::polyline(ring, false), d);
            ASSERT_TRUE(got);
            ASSERT_EQ(got->points.size(), 5u) << d;
            EXPECT_EQ(got->points.front(), got->points.back());
            const double side = d > 0 ? 7.4 : 12.6; // counter-clockwise: left is inside
            for (std::size_t i = 0; i + 1 < got->points.size(); ++i)
                EXPECT_NEAR(dist(got->points[i], got->points[i + 1]), side, 1e-6) << d << " " << i;
            EXPECT_NEAR(got->points.front().x(), o.x() + d, 1e-6);
            EXPECT_NEAR(got->points.front().y(), o.y() + d, 1e-6);
        }
}
