// Survey-point snap: radius edges, ties, exclusion, and the grid index agreeing with
// the plain scan on random data.
#include "input/snap_index.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A canvas mapping as the painter builds it: 1800 x 900 canvas, 50 px padding.
SceneState mapping(double min_e, double min_n, double scale, double ox = 0, double oy = 0)
{
    SceneState s;
    s.valid = true;
    s.min_east = min_e;
    s.min_north = min_n;
    s.scale = scale;
    s.base_scale = scale;
    s.padding = 50;
    s.width = 1800;
    s.height = 900;
    s.offset_x = ox;
    s.offset_y = oy;
    return s;
}

SurveyPointSnapIndex indexed(const std::vector<PointPtr>& pts)
{
    SurveyPointSnapIndex idx;
    idx.build(pts, {1, pts.size(), 0});
    return idx;
}

} // namespace

TEST(SnapIndex, EmptyListGivesNothing)
{
    std::vector<PointPtr> none;
    EXPECT_FALSE(nearest_point_linear(none, mapping(0, 0, 1), {0, 0}, 15).has_value());
    SurveyPointSnapIndex idx = indexed(none);
    EXPECT_EQ(idx.nearest(mapping(0, 0, 1), {0, 0}, 15).point, nullptr);
}

TEST(SnapIndex, RadiusEdgeAndBeyond)
{
    // Point at screen (50 + 10*2, 900 - 50 - 10*2) = (70, 830).
    std::vector<PointPtr> pts{make_point("1", 10, 10, 0)};
    const SceneState s = mapping(0, 0, 2);
    struct Case { QPointF pos; double radius; bool found; };
    const Case cases[] = {
        {{70, 830}, 0, true},          // radius 0 finds an exact hit only
        {{70.5, 830}, 0, false},
        {{85, 830}, 15, true},         // exactly at the radius
        {{85.01, 830}, 15, false},     // 0.01 px beyond it
        {{79, 842}, 15, true},         // 9-12-15 triangle
        {{70, 845.5}, 15, false},
        {{70, 860}, 30, true},         // delete-point radius
    };
    SurveyPointSnapIndex idx = indexed(pts);
    for (const Case& c : cases) {
        auto lin = nearest_point_linear(pts, s, c.pos, c.radius);
        SnapHit hit = idx.nearest(s, c.pos, c.radius);
        EXPECT_EQ(lin->point != nullptr, c.found) << c.pos.x() << "," << c.pos.y() << " r=" << c.radius;
        EXPECT_EQ(hit.point != nullptr, c.found) << c.pos.x() << "," << c.pos.y() << " r=" << c.radius;
        if (c.found)
            EXPECT_DOUBLE_EQ(hit.distance, lin->distance);
    }
}

TEST(SnapIndex, EqualDistanceKeepsTheEarlierPoint)
{
    // Two points 10 px either side of the click, and a copy of the first at the same place.
    auto a = make_point("a", 0, 10, 0);
    auto b = make_point("b", 0, 0, 0);
    auto c = make_point("c", 0, 10, 0);
    const SceneState s = mapping(0, 0, 1);
    const QPointF click(55, 850); // east 5 between both
    for (auto order : {std::vector<PointPtr>{a, b, c}, std::vector<PointPtr>{b, a, c}, std::vector<PointPtr>{c, b, a}}) {
        SurveyPointSnapIndex idx = indexed(order);
        SnapHit hit = idx.nearest(s, click, 15);
        EXPECT_EQ(hit.point, order[0]);
        EXPECT_EQ(hit.index, 0u);
        EXPECT_EQ(nearest_point_linear(order, s, click, 15)->point, order[0]);
    }
}

TEST(SnapIndex, ExcludeSkipsThatObjectOnly)
{
    auto a = make_point("a", 5, 5, 0);
    auto twin = make_point("twin", 5, 5, 0);
    std::vector<PointPtr> pts{a, twin};
    const SceneState s = mapping(0, 0, 1);
    const QPointF at = s.to_screen_coords(5, 5);
    SurveyPointSnapIndex idx = indexed(pts);
    EXPECT_EQ(idx.nearest(s, at, 15).point, a);
    EXPECT_EQ(idx.nearest(s, at, 15, a.get()).point, twin);
    EXPECT_EQ(idx.nearest(s, at, 15, twin.get()).point, a);
    std::vector<PointPtr> single{a};
    EXPECT_EQ(indexed(single).nearest(s, at, 15, a.get()).point, nullptr);
}

TEST(SnapIndex, HandleDecidesWhenToRebuild)
{
    auto a = make_point("a", 0, 0, 0);
    std::vector<PointPtr> pts{a, make_point("b", 100, 100, 0)};
    SurveyPointSnapIndex idx;
    idx.build(pts, {4, 2, 0});
    EXPECT_TRUE(idx.built_for({4, 2, 0}));
    EXPECT_FALSE(idx.built_for({4, 2, 1})); // revision bumped after an in-place edit
    EXPECT_FALSE(idx.built_for({5, 2, 0})); // list replaced
    const SceneState s = mapping(0, 0, 1);
    a->east = 50; // moved in place: seen at the old place until rebuilt
    EXPECT_EQ(idx.nearest(s, s.to_screen_coords(50, 0), 1).point, nullptr);
    idx.build(pts, {4, 2, 1});
    EXPECT_EQ(idx.nearest(s, s.to_screen_coords(50, 0), 1).point, a);
}

TEST(SnapIndex, NonFinitePointsNeverWinAndDoNotBreakTheGrid)
{
    std::vector<PointPtr> pts{make_point("nan", std::nan(""), 3, 0), make_point("ok", 1, 1, 0),
                              make_point("inf", 1, INFINITY, 0)};
    SurveyPointSnapIndex idx = indexed(pts);
    const SceneState s = mapping(0, 0, 1);
    SnapHit hit = idx.nearest(s, s.to_screen_coords(1, 1), 15);
    EXPECT_EQ(hit.point, pts[1]);
    EXPECT_EQ(idx.nearest(s, {-1000, -1000}, 1e12).point, pts[1]); // huge radius: full scan
}

TEST(SnapIndex, MatchesTheLinearScanOnRandomData)
{
    std::mt19937 rng(20261221);
    struct Setup { int n; double extent; double scale; double radius; bool grid_like; };
    const Setup setups[] = {
        {2000, 1000, 0.8, 15, false},   // spread out
        {2000, 1000, 50, 15, false},    // zoomed in
        {2000, 1000, 0.01, 15, false},  // zoomed far out: radius covers everything
        {500, 10, 80, 30, true},        // duplicates on an integer grid: many ties
        {300, 0, 5, 15, false},         // all points at one place
        {1000, 1000, 0.8, 0, true},     // radius 0
    };
    for (const Setup& st : setups) {
        std::uniform_real_distribution<double> u(0, st.extent);
        std::vector<PointPtr> pts;
        for (int i = 0; i < st.n; ++i) {
            double e = 500000 + u(rng), n = 6000000 + u(rng);
            if (st.grid_like) {
                e = std::floor(e);
                n = std::floor(n);
            }
            pts.push_back(make_point(QString::number(i), n, e, 0));
        }
        SurveyPointSnapIndex idx = indexed(pts);
        const SceneState s = mapping(500000, 6000000, st.scale, 13.25, -7.5);
        std::uniform_real_distribution<double> px(-20, 1820), py(-20, 920);
        for (int q = 0; q < 3000; ++q) {
            QPointF pos(px(rng), py(rng));
            if (q % 3 == 0) // right on a point
                pos = s.to_screen_coords(pts[q % st.n]->east, pts[q % st.n]->north);
            const Point* excl = (q % 5 == 0) ? pts[(q * 7) % st.n].get() : nullptr;
            auto lin = nearest_point_linear(pts, s, pos, st.radius, excl);
            SnapHit hit = idx.nearest(s, pos, st.radius, excl);
            ASSERT_EQ(hit.point, lin->point) << "setup n=" << st.n << " scale=" << st.scale << " q=" << q;
            if (hit.point)
                ASSERT_EQ(hit.index, lin->index);
        }
    }
}
