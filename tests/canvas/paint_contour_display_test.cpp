// Contour smoothing, path entries and index-label placement.
#include "canvas/contour_display.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expect_points(const std::vector<QPointF>& got, const std::vector<QPointF>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x(), want[i].x(), 1e-12) << "point " << i;
        EXPECT_NEAR(got[i].y(), want[i].y(), 1e-12) << "point " << i;
    }
}

TEST(ChaikinSmoothing, ClosedSquareTwoPassesGivesSeventeenPointsClosedAgain)
{
    const std::vector<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const auto out = _smooth_contour_polyline(square, 2);
    ASSERT_EQ(out.size(), 17u);
    expect_points({out.begin(), out.begin() + 4}, {{3.75, 0}, {6.25, 0}, {8.125, 0.625}, {9.375, 1.875}});
    EXPECT_EQ(out.back(), QPointF(3.75, 0));
    // No input corner survives in a closed ring.
    for (const QPointF& p : out)
        for (const QPointF& c : square)
            EXPECT_FALSE(p == c) << p.x() << "," << p.y();
}

TEST(ChaikinSmoothing, OpenPolylineKeepsEndsAndDoublesPerPass)
{
    const std::vector<QPointF> open{{0, 0}, {10, 0}, {10, 10}};
    expect_points(_smooth_contour_polyline(open, 2),
                  {{0, 0}, {0.625, 0}, {1.875, 0}, {3.75, 0}, {6.25, 0}, {8.125, 0.625}, {9.375, 1.875},
                   {10, 3.75}, {10, 6.25}, {10, 8.125}, {10, 9.375}, {10, 10}});
    for (int it = 1; it <= 6; ++it) {
        const auto out = _smooth_contour_polyline(open, it);
        EXPECT_EQ(out.size(), static_cast<std::size_t>(3) << it) << "iterations " << it;
        EXPECT_EQ(out.front(), QPointF(0, 0));
        EXPECT_EQ(out.back(), QPointF(10, 10));
    }
}

TEST(ChaikinSmoothing, EdgeCases)
{
    EXPECT_TRUE(_smooth_contour_polyline({}, 2).empty());
    // Two points stay a straight segment; zero or negative iterations still cut once.
    expect_points(_smooth_contour_polyline({{1, 2}, {3, 4}}, 2), {{1, 2}, {3, 4}});
    EXPECT_EQ(_smooth_contour_polyline({{0, 0}, {10, 0}, {10, 10}}, 0).size(), 6u);
    EXPECT_EQ(_smooth_contour_polyline({{0, 0}, {10, 0}, {10, 10}}, -3).size(), 6u);
    // Points with an empty (non-finite) coordinate are left out before counting.
    const auto out = _smooth_contour_polyline({{0, 0}, {NAN, 1}, {10, 0}}, 2);
    expect_points(out, {{0, 0}, {10, 0}});
    // Closed means first and last within 1e-7 m; 1e-6 apart is an open line of 4 points.
    EXPECT_EQ(_smooth_contour_polyline({{0, 0}, {10, 0}, {10, 10}, {0, 1e-8}}, 1).size(), 7u);
    EXPECT_EQ(_smooth_contour_polyline({{0, 0}, {10, 0}, {10, 10}, {0, 1e-6}}, 1).size(), 8u);
    // A closed ring of n distinct points gives 4n + 1 at two passes, at survey coordinates too.
    const std::vector<QPointF> tri{{412000.5, 6120000.25}, {412010.5, 6120000.25}, {412005.5, 6120008.25},
                                   {412000.5, 6120000.25}};
    const auto ring = _smooth_contour_polyline(tri, 2);
    EXPECT_EQ(ring.size(), 13u);
    EXPECT_EQ(ring.front(), ring.back());
}

TEST(ContourPaths, SimplePathAndEntriesKeepModelIndices)
{
    const QPainterPath closed = _build_polyline_path_simple({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
    EXPECT_EQ(closed.elementCount(), 4);
    EXPECT_TRUE(closed.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(closed.elementAt(3)), QPointF(0, 0));
    EXPECT_TRUE(_build_polyline_path_simple({}).isEmpty());

    ElevationContour a;
    a.elevation = 100;
    a.thick = true;
    a.polylines = {{{0, 0}}, {{0, 0}, {5, 5}}, {{0, 0}, {5, 0}, {5, 5}}};
    ElevationContour b;
    b.elevation = 101;
    b.polylines = {{}, {{1, 1}, {2, 2}, {3, 1}}};
    const auto entries = build_contour_path_entries({a, b}, 2);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].thick);
    EXPECT_EQ(entries[0].key, (ContourKey{0, 1}));  // the one-point polyline has no entry
    EXPECT_EQ(contour_entry_path(entries[0]).elementCount(), 2);  // two points: one straight segment
    EXPECT_EQ(entries[1].key, (ContourKey{0, 2}));
    EXPECT_EQ(entries[1].smoothed.size(), 12u);
    EXPECT_FALSE(entries[2].thick);
    EXPECT_EQ(entries[2].key, (ContourKey{1, 1}));
}

TEST(ContourPens, IndexAndOrdinary)
{
    const QPen thick = _elevation_contour_segment_pen(true);
    EXPECT_EQ(thick.color(), QColor(120, 72, 0));
    EXPECT_EQ(thick.widthF(), 2.0);
    const QPen thin = _elevation_contour_segment_pen(false);
    EXPECT_EQ(thin.color(), QColor(160, 100, 40));
    EXPECT_EQ(thin.widthF(), 1.0);
}

TEST(IndexLabels, Texts)
{
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {{120.0, "120"}, {120.5, "120.5"}, {120.25, "120.25"}, {0.0, "0"},
                          {120.50, "120.5"}, {-3.1, "-3.1"}, {99.999, "100"}, {1000.10, "1000.1"},
                          {-0.001, "0"}, {-0.0, "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(_format_index_contour_label(c.v), QString::fromUtf8(c.text)) << c.v;
    EXPECT_EQ(_format_index_contour_label(QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(_format_index_contour_label(QStringLiteral("120.00")), QStringLiteral("120"));
}

TEST(IndexLabels, DistancesAtScales)
{
    struct Case {
        double length, k;
        std::vector<double> want;
    };
    const Case cases[] = {
        {149.0, 1.0, {74.5}},
        {150.0, 1.0, {25.0, 125.0}},
        {260.0, 1.0, {25.0, 125.0, 225.0}},
        {250.0, 1.0, {25.0, 125.0, 225.0}},  // 225 = L - 25 exactly: kept
        {74.0, 0.5, {37.0}},
        {75.0, 0.5, {12.5, 62.5}},
        {1e-7, 1.0, {}},
        {0.0, 1.0, {}},
        {-5.0, 1.0, {}},
    };
    for (const Case& c : cases) {
        const auto got = _index_contour_label_distances(c.length, c.k);
        ASSERT_EQ(got.size(), c.want.size()) << c.length << " k=" << c.k;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.length;
    }
    EXPECT_TRUE(_index_contour_label_distances(NAN, 1.0).empty());
}

TEST(IndexLabels, LengthAndPointAtDistance)
{
    EXPECT_EQ(_polyline_length_m({}), 0.0);
    EXPECT_EQ(_polyline_length_m({{1, 1}}), 0.0);
    EXPECT_DOUBLE_EQ(_polyline_length_m({{0, 0}, {3, 4}, {3, 10}}), 11.0);

    const std::vector<QPointF> line{{0, 0}, {0, 0}, {10, 0}, {10, 10}};
    EXPECT_FALSE(_point_and_tangent_at_distance({{1, 1}}, 1.0));
    auto p = _point_and_tangent_at_distance(line, 15.0);
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->x, 10.0);
    EXPECT_DOUBLE_EQ(p->y, 5.0);
    EXPECT_DOUBLE_EQ(p->tx, 0.0);
    EXPECT_DOUBLE_EQ(p->ty, 1.0);
    // A negative distance is taken as 0 (the zero-length first segment is skipped).
    p = _point_and_tangent_at_distance(line, -4.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(QPointF(p->x, p->y), QPointF(0, 0));
    EXPECT_EQ(QPointF(p->tx, p->ty), QPointF(1, 0));
    // Beyond the end: the last point with the last direction, or (1, 0) after a zero segment.
    p = _point_and_tangent_at_distance(line, 99.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(QPointF(p->x, p->y), QPointF(10, 10));
    EXPECT_EQ(QPointF(p->tx, p->ty), QPointF(0, 1));
    p = _point_and_tangent_at_distance({{0, 0}, {4, 0}, {4, 0}}, 99.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(QPointF(p->tx, p->ty), QPointF(1, 0));
}

// A plane rising to the north (height = north), and the same falling.
std::optional<double> rising_north(double north, double) { return north; }
std::optional<double> falling_north(double north, double) { return -north; }

TEST(IndexLabels, PlacementTurnsTheTextUphill)
{
    ElevationContour idx;
    idx.elevation = 120.0;
    idx.thick = true;
    idx.polylines = {{{0, 0}, {149, 0}}};  // travelling east: the left is north
    ElevationContour plain;
    plain.elevation = 121.0;
    plain.polylines = {{{0, 0}, {149, 0}}};

    // Uphill to the left of travel: the angle is the direction angle.
    auto labels = build_index_contour_labels({idx, plain}, 1000.0, 2, rising_north);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, QStringLiteral("120"));
    EXPECT_NEAR(labels[0].x, 74.5, 1e-9);
    EXPECT_NEAR(labels[0].y, 0.0, 1e-12);
    EXPECT_NEAR(labels[0].angle, 0.0, 1e-12);

    // Uphill to the right: turned by 180.
    labels = build_index_contour_labels({idx}, 1000.0, 2, falling_north);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NEAR(labels[0].angle, 180.0, 1e-12);

    // Off the TIN (both samples 0.0) and without a surface: the direction angle.
    labels = build_index_contour_labels({idx}, 1000.0, 2, [](double, double) { return 0.0; });
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NEAR(labels[0].angle, 0.0, 1e-12);
    labels = build_index_contour_labels({idx}, 1000.0, 2, HeightAt());
    ASSERT_EQ(labels.size(), 1u);

    // Travelling west with uphill to the north (right of travel): 180 + 180 = 360, not reduced.
    idx.polylines = {{{149, 0}, {0, 0}}};
    labels = build_index_contour_labels({idx}, 1000.0, 2, rising_north);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NEAR(labels[0].angle, 360.0, 1e-9);
}

TEST(IndexLabels, PlacementScaleAndSampleDistance)
{
    ElevationContour idx;
    idx.elevation = 55.5;
    idx.thick = true;
    idx.polylines = {{{0, 0}, {260, 0}}, {{0, 0}}};
    // At 1:500 (k = 0.5): 12.5 m from the start, then every 50 m.
    auto labels = build_index_contour_labels({idx}, 500.0, 2, rising_north);
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[0].text, QStringLiteral("55.5"));
    EXPECT_NEAR(labels[0].x, 12.5, 1e-9);
    EXPECT_NEAR(labels[4].x, 212.5, 1e-9);
    // A denominator below 1 counts as 1 (k = 0.001); one that is not finite as 1000.
    labels = build_index_contour_labels({idx}, 0.0, 2, rising_north);
    EXPECT_NEAR(labels[0].x, 0.025, 1e-12);
    labels = build_index_contour_labels({idx}, NAN, 2, rising_north);
    ASSERT_EQ(labels.size(), 3u);
    // At 1:2000: single label below 300 m.
    labels = build_index_contour_labels({idx}, 2000.0, 2, rising_north);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NEAR(labels[0].x, 130.0, 1e-9);

    // The surface is probed s = max(0.5, 2k) m either side of the label point.
    std::vector<std::pair<double, double>> probes;
    build_index_contour_labels({idx}, 2000.0, 2, [&](double n, double e) {
        probes.emplace_back(n, e);
        return std::optional<double>(n);
    });
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_NEAR(probes[0].first, 4.0, 1e-12);
    EXPECT_NEAR(probes[1].first, -4.0, 1e-12);
    EXPECT_NEAR(probes[0].second, 130.0, 1e-9);
}

} // namespace
