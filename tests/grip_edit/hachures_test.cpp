// Relief hachures, the two polyline samplers and the contact test of contour pieces,
// checked against positions worked out by hand on straight parallel edges.
#include "selection/grip_edit.h"
#include "selection/selection_index.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace grip_edit;

namespace {

std::vector<PointPtr> edge(double north, double east0, double east1)
{
    return {make_point("a", north, east0, 0.0), make_point("b", north, east1, 0.0)};
}

ReliefSymbolRecord parallel_edges(double gap, double length)
{
    ReliefSymbolRecord r;
    r.upper = edge(100.0 + gap, 500.0, 500.0 + length);
    r.lower = edge(100.0, 500.0, 500.0 + length);
    return r;
}

} // namespace

TEST(ReliefHachures, SlopeStrokesAlternateByTheGap)
{
    struct Case {
        double gap, odd_factor;
    };
    for (const Case c : {Case{1.5, 0.5}, Case{3.0, 0.2}}) {
        SCOPED_TRACE(c.gap);
        ReliefSymbolRecord r = parallel_edges(c.gap, 8.0);
        r.circles.push_back({1, 2, 3}); // a plain slope keeps its circles untouched
        _recompute_symbol_strokes_after_contour_edit(QStringLiteral("slope_symbol"), r, 1.0);
        // Upper samples every 2 m: 0, 2, 4, 6, 8; the lower edge gets as many, evenly.
        ASSERT_EQ(r.strokes.size(), 5u);
        for (std::size_t i = 0; i < r.strokes.size(); ++i) {
            const ReliefStroke& s = r.strokes[i];
            const double f = i % 2 == 0 ? 0.9 : c.odd_factor;
            EXPECT_NEAR(s.e1, 500.0 + 2.0 * double(i), 1e-9);
            EXPECT_NEAR(s.n1, 100.0 + c.gap, 1e-9);
            EXPECT_NEAR(s.e2, s.e1, 1e-9);
            EXPECT_NEAR(s.n1 - s.n2, f * c.gap, 1e-9);
        }
        EXPECT_EQ(r.circles.size(), 1u);
    }
}

TEST(ReliefHachures, FortifiedSlopeCirclesHalfAMetreBeyondOddStrokes)
{
    const double k = 2.0; // survey scale 1:2000: samples every 4 m, circles r = 0.2
    ReliefSymbolRecord r = parallel_edges(3.0, 16.0);
    _recompute_symbol_strokes_after_contour_edit(QStringLiteral("slope_fort_symbol"), r, k);
    ASSERT_EQ(r.strokes.size(), 5u);
    ASSERT_EQ(r.circles.size(), 2u);
    for (std::size_t j = 0; j < 2; ++j) {
        const ReliefStroke& s = r.strokes[2 * j + 1];
        EXPECT_NEAR(s.n1 - s.n2, 0.2 * 3.0, 1e-9);
        EXPECT_NEAR(r.circles[j].e, s.e2, 1e-9);
        EXPECT_NEAR(r.circles[j].n, s.n2 - 0.5, 1e-9);
        EXPECT_NEAR(r.circles[j].r, 0.1 * k, 1e-12);
    }
}

TEST(ReliefHachures, KindFactorsAndShortEdges)
{
    // An upper edge shorter than 2 k gives two hachures, from its first and last point.
    ReliefSymbolRecord r = parallel_edges(1.0, 1.5);
    _recompute_symbol_strokes_after_contour_edit(QStringLiteral("rock_symbol"), r, 1.0);
    ASSERT_EQ(r.strokes.size(), 2u);
    EXPECT_NEAR(r.strokes[0].e1, 500.0, 1e-12);
    EXPECT_NEAR(r.strokes[1].e1, 501.5, 1e-12);
    EXPECT_NEAR(r.strokes[1].n1 - r.strokes[1].n2, 0.15, 1e-12);
    ReliefSymbolRecord cliff = parallel_edges(2.0, 4.0);
    _recompute_symbol_strokes_after_contour_edit(QStringLiteral("cliff_symbol"), cliff, 1.0);
    ASSERT_EQ(cliff.strokes.size(), 3u);
    EXPECT_NEAR(cliff.strokes[1].n1 - cliff.strokes[1].n2, 1.5, 1e-12);
    // An edge of one point changes nothing.
    ReliefSymbolRecord bad = parallel_edges(1.0, 4.0);
    bad.lower.resize(1);
    bad.strokes.push_back({1, 2, 3, 4});
    _recompute_symbol_strokes_after_contour_edit(QStringLiteral("slope_symbol"), bad, 1.0);
    ASSERT_EQ(bad.strokes.size(), 1u);
    EXPECT_EQ(bad.strokes[0].e1, 1.0);
}

TEST(PolylineSamplers, SpacingAndDistribution)
{
    const std::vector<QPointF> line{{0, 0}, {5, 0}};
    const std::vector<QPointF> s = _sample_polyline_by_spacing(line, 2.0);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_NEAR(s[1].x(), 2.0, 1e-12);
    EXPECT_NEAR(s[2].x(), 4.0, 1e-12);
    const std::vector<QPointF> d = _distribute_points_on_polyline(line, 3);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NEAR(d[0].x(), 0.0, 1e-12);
    EXPECT_NEAR(d[1].x(), 2.5, 1e-12);
    EXPECT_NEAR(d[2].x(), 5.0, 1e-12);
    // Spacing carries over a bend: 3 + 3 m with step 2 gives 2 on the first leg, 4 on the second.
    const std::vector<QPointF> bent = _sample_polyline_by_spacing({{0, 0}, {3, 0}, {3, 3}}, 2.0);
    ASSERT_EQ(bent.size(), 4u);
    EXPECT_NEAR(bent[2].x(), 3.0, 1e-12);
    EXPECT_NEAR(bent[2].y(), 1.0, 1e-12);
    EXPECT_NEAR(bent[3].y(), 3.0, 1e-12);
    EXPECT_TRUE(_distribute_points_on_polyline(line, 0).empty());
    EXPECT_EQ(_distribute_points_on_polyline({{1, 1}, {1, 1}}, 4).size(), 4u);
}

TEST(ContourPieces, ConnectedWithinAQuarterMetreOnBothAxes)
{
    ElevationContour level;
    level.polylines = {{{0, 0}, {10, 0}}, {{10.2, 0.3}, {20, 0}}, {{10.25, 0.25}, {20, 5}}, {{1, 1}}};
    EXPECT_FALSE(_contour_polylines_connected(level, 0, 1));
    EXPECT_TRUE(_contour_polylines_connected(level, 0, 2));
    EXPECT_FALSE(_contour_polylines_connected(level, 0, 3));
    EXPECT_FALSE(_contour_polylines_connected(level, 0, 9));
}
