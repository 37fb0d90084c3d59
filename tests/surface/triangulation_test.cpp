// Delaunay and constrained triangulation, and the linear grid interpolation.
#include "surface/tin_triangulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

double area2(const PlanXY& a, const PlanXY& b, const PlanXY& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Strictly inside the circumcircle (local coordinates, long double).
bool in_circle(PlanXY a, PlanXY b, PlanXY c, PlanXY d)
{
    if (area2(a, b, c) < 0)
        std::swap(b, c);
    const long double adx = a.x - d.x, ady = a.y - d.y, bdx = b.x - d.x, bdy = b.y - d.y, cdx = c.x - d.x,
                      cdy = c.y - d.y;
    const long double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
                            (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
                            (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return det > 1e-6L;
}

} // namespace

TEST(Delaunay, SurveyCoordinatesAreDelaunay)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 300);
    std::vector<PlanXY> pts;
    for (int i = 0; i < 400; ++i)
        pts.push_back({500000 + u(rng), 6000000 + u(rng)});
    const DelaunayResult r = delaunay_triangulate(pts);
    EXPECT_EQ(r.dimension, 2);
    ASSERT_GT(r.triangles.size(), 700u);
    for (const IndexTriangle& t : r.triangles) {
        EXPECT_LT(t[0], t[1]);
        EXPECT_LT(t[1], t[2]);
        // Local frame for the empty-circle test.
        auto loc = [&](int i) { return PlanXY{pts[static_cast<std::size_t>(i)].x - 500000, pts[static_cast<std::size_t>(i)].y - 6000000}; };
        const PlanXY a = loc(t[0]), b = loc(t[1]), c = loc(t[2]);
        EXPECT_NE(area2(a, b, c), 0.0);
        for (std::size_t k = 0; k < pts.size(); k += 7)
            ASSERT_FALSE(in_circle(a, b, c, loc(static_cast<int>(k))));
    }
}

TEST(Delaunay, DuplicatesKeepTheFirstAndDegenerateInputGivesNothing)
{
    const std::vector<PlanXY> pts{{0, 0}, {10, 0}, {0, 10}, {10, 0}, {NAN, 3}, {10, 10}};
    const DelaunayResult r = delaunay_triangulate(pts);
    ASSERT_EQ(r.triangles.size(), 2u);
    for (const IndexTriangle& t : r.triangles)
        for (int i : t) {
            EXPECT_NE(i, 3); // the repeat of index 1
            EXPECT_NE(i, 4); // not a number
        }
    const DelaunayResult line = delaunay_triangulate({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    EXPECT_LT(line.dimension, 2);
    EXPECT_TRUE(line.triangles.empty());
    EXPECT_TRUE(delaunay_triangulate({}).triangles.empty());
}

TEST(ConstrainedTriangulation, KeepsOutlineRemovesOutside)
{
    // An L-shaped outline (area 75) with one inner point: every triangle lies inside,
    // the outline edges are all kept, and the areas add up.
    const double ox = 400000, oy = 6200000;
    std::vector<PlanXY> pts{{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}, {2, 2}};
    for (PlanXY& p : pts) {
        p.x += ox;
        p.y += oy;
    }
    std::vector<std::pair<int, int>> segs;
    for (int i = 0; i < 6; ++i)
        segs.emplace_back(i, (i + 1) % 6);
    const auto tris = constrained_triangulate(pts, segs);
    double total = 0;
    std::set<std::pair<int, int>> edges;
    for (const IndexTriangle& t : tris) {
        PlanXY a{pts[t[0]].x - ox, pts[t[0]].y - oy}, b{pts[t[1]].x - ox, pts[t[1]].y - oy},
            c{pts[t[2]].x - ox, pts[t[2]].y - oy};
        total += std::abs(area2(a, b, c)) / 2;
        const double cx = (a.x + b.x + c.x) / 3, cy = (a.y + b.y + c.y) / 3;
        EXPECT_FALSE(cx > 5 && cy > 5) << "triangle in the notch";
        for (int k = 0; k < 3; ++k)
            edges.insert({std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])});
    }
    EXPECT_NEAR(total, 75.0, 1e-6);
    for (const auto& s : segs)
        EXPECT_TRUE(edges.count({std::min(s.first, s.second), std::max(s.first, s.second)})) << s.first;
    // The inner point is used; no Steiner points (all indices are input indices).
    bool uses_inner = false;
    for (const IndexTriangle& t : tris)
        for (int i : t) {
            EXPECT_GE(i, 0);
            EXPECT_LT(i, 7);
            uses_inner = uses_inner || i == 6;
        }
    EXPECT_TRUE(uses_inner);
}

TEST(ConstrainedTriangulation, CrossingConstraintsDropTheirFaces)
{
    // A square outline plus two crossing diagonals: the crossing creates a new vertex,
    // and every face touching it is dropped (here: all of them).
    const std::vector<PlanXY> pts{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<std::pair<int, int>> segs{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 2}, {1, 3}};
    EXPECT_TRUE(constrained_triangulate(pts, segs).empty());
    // Bad segments are ignored.
    const auto ok = constrained_triangulate(pts, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 9}, {2, 2}});
    EXPECT_EQ(ok.size(), 2u);
}

TEST(GridInterpolation, PlaneInsideNanOutside)
{
    // A triangle: nodes inside get the plane z = x + 2y, nodes outside the hull NaN.
    const std::vector<PlanXY> pts{{0, 0}, {10, 0}, {0, 10}};
    const std::vector<double> z{0, 10, 20};
    const auto g = linear_grid_interpolation(pts, z, 11, 11, 0, 10, 0, 10);
    ASSERT_EQ(g.size(), 121u);
    for (int j = 0; j <= 10; ++j)
        for (int i = 0; i <= 10; ++i) {
            const double v = g[static_cast<std::size_t>(j * 11 + i)];
            if (i + j <= 10)
                EXPECT_NEAR(v, i + 2.0 * j, 1e-9) << i << "," << j;
            else
                EXPECT_TRUE(std::isnan(v)) << i << "," << j;
        }
}
