// Height lookup, point tests and the locked-edge key.
#include "surface/tin_surface.h"

#include "surface_test_util.h"

#include <gtest/gtest.h>

#include <random>

using namespace surface_test;

namespace {

// The lookup as the plain list scan with the one-triangle memory, for comparison with
// the indexed one.
struct ScanLookup {
    const TinTriangle* last = nullptr;
    static bool answers(const TinTriangle& t, double north, double east)
    {
        const Point &a = *t[0], &b = *t[1], &c = *t[2];
        if (east < std::min({a.east, b.east, c.east}) || east > std::max({a.east, b.east, c.east}))
            return false;
        if (north < std::min({a.north, b.north, c.north}) || north > std::max({a.north, b.north, c.north}))
            return false;
        return point_in_triangle(north, east, a, b, c);
    }
    double height(const std::vector<TinTriangle>& tin, double north, double east)
    {
        if (last && answers(*last, north, east))
            return barycentric_interpolation(north, east, *(*last)[0], *(*last)[1], *(*last)[2]);
        for (const TinTriangle& t : tin) {
            if (answers(t, north, east)) {
                last = &t;
                return barycentric_interpolation(north, east, *t[0], *t[1], *t[2]);
            }
        }
        last = nullptr;
        return 0.0;
    }
};

} // namespace

TEST(HeightLookup, NoTinGivesZero)
{
    ModelList<TinTriangle> tin;
    TinHeightLookup lookup;
    EXPECT_EQ(lookup.interpolate_height_from_surface(tin, 5, 5), 0.0);
}

TEST(HeightLookup, InsideVertexEdgeAndOutside)
{
    auto a = pt("a", 0, 0, 10), b = pt("b", 10, 0, 20), c = pt("c", 0, 10, 30), d = pt("d", 10, 10, 0);
    ModelList<TinTriangle> tin{tri(a, b, c), tri(b, d, c)};
    TinHeightLookup lookup;
    struct Case {
        double east, north, expected;
    } cases[] = {
        {0, 0, 10},            // vertex
        {10, 0, 20},           // vertex shared by both triangles
        {2, 2, 10 + 2 + 4},    // plane z = 10 + e + 2 n inside the first triangle
        {5, 5, 10 + 5 + 10},   // on the shared edge: the first triangle answers
        {-0.001, 5, 0.0},      // just outside
        {20, 20, 0.0},         // far outside
    };
    for (const Case& k : cases)
        EXPECT_NEAR(lookup.interpolate_height_from_surface(tin, k.north, k.east), k.expected, 1e-9)
            << k.east << "," << k.north;
}

TEST(HeightLookup, SharedEdgeTakesFirstInListOrderThenRemembered)
{
    // Two triangles with different planes meeting along b-c; a position on that edge
    // gets the first triangle's answer unless the other one answered just before.
    auto a = pt("a", 0, 0, 0), b = pt("b", 10, 0, 10), c = pt("c", 0, 10, 10), d = pt("d", 10, 10, 100);
    ModelList<TinTriangle> tin{tri(a, b, c), tri(b, d, c)};
    TinHeightLookup lookup;
    const double on_edge = lookup.interpolate_height_from_surface(tin, 5, 5);
    EXPECT_NEAR(on_edge, 10.0, 1e-9);
    // Now hit the second triangle, then ask on the edge again: same height up to rounding.
    EXPECT_GT(lookup.interpolate_height_from_surface(tin, 8, 8), 10.0);
    EXPECT_NEAR(lookup.interpolate_height_from_surface(tin, 5, 5), 10.0, 1e-9);
}

TEST(HeightLookup, RemovedTriangleIsForgotten)
{
    auto a = pt("a", 0, 0, 5), b = pt("b", 10, 0, 5), c = pt("c", 0, 10, 5);
    auto x = pt("x", 100, 100, 1), y = pt("y", 110, 100, 1), z = pt("z", 100, 110, 1);
    ModelList<TinTriangle> tin{tri(a, b, c), tri(x, y, z)};
    TinHeightLookup lookup;
    EXPECT_NEAR(lookup.interpolate_height_from_surface(tin, 1, 1), 5.0, 1e-12);
    tin.erase(tin.begin()); // the remembered triangle leaves the TIN
    EXPECT_EQ(lookup.interpolate_height_from_surface(tin, 1, 1), 0.0);
    // Replacing the list by one of the same length must rebuild as well.
    tin.assign({tri(a, b, c)});
    EXPECT_NEAR(lookup.interpolate_height_from_surface(tin, 1, 1), 5.0, 1e-12);
    tin.assign({tri(x, y, z)});
    EXPECT_EQ(lookup.interpolate_height_from_surface(tin, 1, 1), 0.0);
}

TEST(HeightLookup, DegenerateTriangleGivesFirstVertexHeight)
{
    auto a = pt("a", 0, 0, 7), b = pt("b", 5, 5, 9), c = pt("c", 10, 10, 11);
    ModelList<TinTriangle> tin{tri(a, b, c)};
    TinHeightLookup lookup;
    EXPECT_EQ(lookup.interpolate_height_from_surface(tin, 2, 2), 7.0);
    EXPECT_EQ(lookup.interpolate_height_from_surface(tin, 1, 2), 0.0); // off the line
}

TEST(HeightLookup, IndexedLookupMatchesListScanAtSurveyCoordinates)
{
    // Random overlapping triangles at survey-sized coordinates: the first triangle in
    // list order must answer, exactly as the plain scan does.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0, 500), s(-30, 30), h(100, 200);
    ModelList<TinTriangle> tin;
    std::vector<TinTriangle> plain;
    for (int i = 0; i < 3000; ++i) {
        const double e = 500000 + u(rng), n = 6000000 + u(rng);
        auto a = pt("a", e, n, h(rng)), b = pt("b", e + s(rng), n + s(rng), h(rng)),
             c = pt("c", e + s(rng), n + s(rng), h(rng));
        plain.push_back(tri(a, b, c));
    }
    tin.assign(plain);
    TinHeightLookup lookup;
    ScanLookup scan;
    for (int i = 0; i < 20000; ++i) {
        const double e = 500000 - 50 + u(rng) * 1.2, n = 6000000 - 50 + u(rng) * 1.2;
        ASSERT_EQ(lookup.interpolate_height_from_surface(tin, n, e), scan.height(plain, n, e)) << i;
    }
}

TEST(PointInPolygon, RingRules)
{
    std::vector<PointPtr> square{pt("1", 0, 0), pt("2", 10, 0), pt("3", 10, 10), pt("4", 0, 10)};
    EXPECT_TRUE(point_in_polygon(5, 5, square));
    EXPECT_FALSE(point_in_polygon(5, 15, square));
    EXPECT_FALSE(point_in_polygon(0.5, 0.5, {square[0], square[2]}));
}

TEST(CanonEdgePair, TextOrder)
{
    EXPECT_EQ(_canon_edge_pair(QStringLiteral("12"), QStringLiteral("3")),
              LockedEdge(QStringLiteral("12"), QStringLiteral("3")));
    EXPECT_EQ(_canon_edge_pair(QStringLiteral("3"), QStringLiteral("12")),
              LockedEdge(QStringLiteral("12"), QStringLiteral("3")));
    EXPECT_EQ(_canon_edge_pair(QStringLiteral("b"), QStringLiteral("a")),
              LockedEdge(QStringLiteral("a"), QStringLiteral("b")));
}

TEST(HeightLookup, InvalidateAfterMovingAVertexInPlace)
{
    auto a = pt("a", 0, 0, 0), b = pt("b", 10, 0, 0), c = pt("c", 0, 10, 10);
    ModelList<TinTriangle> tin{tri(a, b, c)};
    TinHeightLookup lookup;
    EXPECT_EQ(lookup.interpolate_height_from_surface(tin, 15, 1), 0.0); // outside
    c->north = 20;                                                       // moved in place
    lookup.invalidate();
    EXPECT_NEAR(lookup.interpolate_height_from_surface(tin, 15, 1), 7.5, 1e-9);
    c->height = 30; // heights are always read from the points
    EXPECT_NEAR(lookup.interpolate_height_from_surface(tin, 15, 1), 22.5, 1e-9);
}

TEST(HeightLookup, IndexedLookupMatchesListScanOnAndNearEdges)
{
    // A jittered grid TIN at survey coordinates plus long slivers spanning many grid
    // cells: positions at vertices, on edges and a hair to either side of them must get
    // the answer of the plain scan (the index may reject a triangle only when the exact
    // test does).
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4), h(50, 60);
    const int m = 40;
    std::vector<PointPtr> grid;
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i)
            grid.push_back(pt("g", 500000.0 + 1.7 * i + jitter(rng), 6000000.0 + 1.3 * j + jitter(rng), h(rng)));
    std::vector<TinTriangle> plain;
    for (int j = 0; j + 1 < m; ++j)
        for (int i = 0; i + 1 < m; ++i) {
            const PointPtr& a = grid[j * m + i];
            const PointPtr& b = grid[j * m + i + 1];
            const PointPtr& c = grid[(j + 1) * m + i];
            const PointPtr& d = grid[(j + 1) * m + i + 1];
            plain.push_back(tri(a, b, d));
            plain.push_back(tri(a, d, c));
        }
    plain.push_back(tri(grid[0], grid[m * m - 1], grid[m - 1])); // slivers over the whole grid
    plain.push_back(tri(grid[m * (m - 1)], grid[m - 1], grid[m * m / 2]));
    ModelList<TinTriangle> tin;
    tin.assign(plain);
    TinHeightLookup lookup;
    ScanLookup scan;
    std::uniform_real_distribution<double> t(0, 1);
    const double hairs[] = {0.0, 1e-12, -1e-12, 1e-10, -1e-10, 1e-7, -1e-7, 1e-4, -1e-4};
    for (int i = 0; i < 20000; ++i) {
        const TinTriangle& tr = plain[rng() % plain.size()];
        const int k = static_cast<int>(rng() % 3);
        const Point& p = *tr[k];
        const Point& q = *tr[(k + 1) % 3];
        const double f = (i % 4 == 0) ? 0.0 : t(rng); // a vertex or a point on the edge
        const double hair = hairs[rng() % (sizeof hairs / sizeof hairs[0])];
        const double e = p.east + f * (q.east - p.east) + hair, n = p.north + f * (q.north - p.north) - hair;
        ASSERT_EQ(lookup.interpolate_height_from_surface(tin, n, e), scan.height(plain, n, e)) << i;
    }
}
