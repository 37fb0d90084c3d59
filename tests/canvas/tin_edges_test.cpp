// Distinct TIN edges of a large TIN (split over workers) against a plain set of rounded
// keys walked in triangle order.
#include "canvas/paint_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

namespace {

std::vector<TinEdge> reference_edges(const std::vector<TinTriangle>& triangles)
{
    using Key = std::tuple<double, double, double, double>;
    auto r6 = [](double v) { return std::nearbyint(v * 1e6); };
    std::set<Key> seen;
    std::vector<TinEdge> out;
    for (const TinTriangle& t : triangles) {
        if (!t.p[0] || !t.p[1] || !t.p[2])
            continue;
        for (int i = 0; i < 3; ++i) {
            const Point& a = *t.p[i];
            const Point& b = *t.p[(i + 1) % 3];
            std::pair<double, double> ka{r6(a.east), r6(a.north)}, kb{r6(b.east), r6(b.north)};
            if (kb < ka)
                std::swap(ka, kb);
            if (seen.insert({ka.first, ka.second, kb.first, kb.second}).second)
                out.push_back({QPointF(a.east, a.north), QPointF(b.east, b.north)});
        }
    }
    return out;
}

} // namespace

TEST(TinEdges, LargeTinGivesTheSingleWalkList)
{
    // 2 x 330^2 triangles at survey coordinates; a second, separate set of point objects
    // for every fifth row (the same positions to a tenth of a micrometre) and a stray
    // triangle with a missing vertex.
    const int side = 331;
    std::vector<PointPtr> pts, twins;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const double e = 412000.0 + c * 3.1 + 0.37 * ((r * 7 + c) % 3), n = 6120000.0 + r * 2.9;
            pts.push_back(make_point("p", n, e, 0.0));
            twins.push_back(make_point("t", n + 1e-7, e - 1e-7, 0.0));
        }
    std::vector<TinTriangle> tris;
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            const auto& v = r % 5 == 0 ? twins : pts;
            const int a = r * side + c;
            tris.push_back(TinTriangle{{v[a], pts[a + 1], pts[a + side + 1]}});
            tris.push_back(TinTriangle{{pts[a], v[a + side + 1], pts[a + side]}});
        }
    tris.insert(tris.begin() + 1000, TinTriangle{{pts[5], nullptr, pts[6]}});
    tris.push_back(tris[77]);  // a repeated triangle adds nothing
    ASSERT_GE(tris.size(), 50000u);
    const std::vector<TinEdge> got = build_tin_edges(tris);
    const std::vector<TinEdge> want = reference_edges(tris);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].a, want[i].a) << i;
        ASSERT_EQ(got[i].b, want[i].b) << i;
    }
}
