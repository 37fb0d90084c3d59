// Deleting a boundary removes its TIN (and the contours over it) on ordinary surveys,
// leaves what a kept boundary covers, and undo puts back exactly what was there.
#include "surface/partial_tin_build.h"
#include "surface/surface_boundaries.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"
#include "surface/tin_surface.h"
#include "surface_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace surface_test;

namespace {

// A random 200 x 100 m site with frame points every 10 m, also along x = 100, and two
// boundaries: the west and the east half.
struct Site {
    PlainSurfaceHost host;
    SurfaceBoundary west, east;
};

// The same seed feeds one generator for heights and scattered points. Frame points are created
// first and remembered by offset, so that the rings are later built from the very points in the
// host's list, not from copies.
void make_site(Site& s, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<PointPtr> pts;
    // Offsets e and n are shifted to 300000 east and 5000000 north, north being passed first. The
    // name is the running count, so the first point is "1".
    auto add = [&](double e, double n) {
        const double z = 150 + 4 * std::sin(e / 31) + 3 * std::cos(n / 23) + 0.3 * u(rng);
        pts.push_back(make_point(QString::number(pts.size() + 1), 5000000 + n, 300000 + e, z));
        return pts.back();
    };
    std::map<std::pair<int, int>, PointPtr> frame;
    for (int e = 0; e <= 200; e += 10)
        for (int n : {0, 100})
            frame[{e, n}] = add(e, n);
    // Starts at 10 and stops at 90 because the loop above already made the points at n = 0 and n =
    // 100; a second add would duplicate them.
    for (int n = 10; n < 100; n += 10)
        for (int e : {0, 100, 200})
            frame[{e, n}] = add(e, n);
    // Offsets fall in 1..199 and 1..99, so no scattered point lands on the outer frame.
    for (int i = 0; i < 1500; ++i)
        add(1 + 198 * u(rng), 1 + 98 * u(rng));
    s.host.points_.assign(pts);
    // Walks bottom, right, top and left, taking each corner once and not repeating the first point
    // at the end. For ring(0, 100) that is 11 + 10 + 10 + 9 = 40 points. Both rings share the
    // points along e = 100.
    auto ring = [&](int e0, int e1) {
        SurfaceBoundary b;
        for (int e = e0; e <= e1; e += 10)
            b.push_back(frame[{e, 0}]);
        for (int n = 10; n <= 100; n += 10)
            b.push_back(frame[{e1, n}]);
        for (int e = e1 - 10; e >= e0; e -= 10)
            b.push_back(frame[{e, 100}]);
        for (int n = 90; n >= 10; n -= 10)
            b.push_back(frame[{e0, n}]);
        return b;
    };
    s.west = ring(0, 100);
    s.east = ring(100, 200);
    // Order matters: west becomes entry 0 and east entry 1, the numbers the tests put in the build
    // scope.
    s.host.completed_contours_.push_back(s.west);
    s.host.completed_contours_.push_back(s.east);
}

// Subtracting 300000 returns to site offsets, so 100 is the dividing line: a triangle lying in the
// west half has its centroid below it.
double centroid_e(const TinTriangle& t) { return (t[0]->east + t[1]->east + t[2]->east) / 3 - 300000; }

} // namespace

TEST(BoundaryDelete, RemovesTheTinInsideAndUndoRestoresExactly)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        Site s;
        make_site(s, seed);
        PlainSurfaceHost& h = s.host;
        ASSERT_TRUE(build_tin_surface(h, true, [] { return std::optional<TinBuildScope>(TinBuildScope{false, {0, 1}}); }));
        const std::vector<TinTriangle> tin = h.tin_triangles_.vec();
        const std::vector<ElevationContour> contours = h.elevation_contours_.vec();
        std::size_t east_triangles = 0;
        for (const TinTriangle& t : tin)
            east_triangles += centroid_e(t) > 100 ? 1 : 0;
        // Guards against an empty comparison: with hardly any east triangles the checks below
        // would prove little.
        ASSERT_GT(east_triangles, 100u);

        auto cmd = std::make_unique<DeleteSelectedContoursCommand>(&h, std::vector<SurfaceBoundary>{s.west});
        // Ownership moves to the host on the next line, so the raw pointer is the only way left to
        // read the command's results.
        DeleteSelectedContoursCommand* raw = cmd.get();
        ASSERT_TRUE(h.execute_command(std::move(cmd)));
        EXPECT_FALSE(raw->tin_refused) << seed;
        EXPECT_EQ(h.tin_triangles_.size(), east_triangles) << seed;
        EXPECT_EQ(raw->removed_triangles, static_cast<int>(tin.size() - east_triangles));
        for (const TinTriangle& t : h.tin_triangles_.vec())
            EXPECT_GT(centroid_e(t), 100) << seed;
        // The contours over the removed triangles are gone, the others stay.
        std::vector<TinTriangle> removed;
        for (const TinTriangle& t : tin)
            if (centroid_e(t) <= 100)
                removed.push_back(t);
        std::size_t over_removed = 0, kept = 0;
        for (const ElevationContour& lv : h.elevation_contours_.vec())
            for (const Polyline2D& l : lv.polylines)
                for (std::size_t i = 1; i < l.size(); ++i) {
                    // The midpoint is tested because a segment's ends lie on triangle edges, which
                    // a removed and a kept triangle may share. x is east and y is north, hence my
                    // before mx in the call.
                    const double mx = 0.5 * (l[i - 1].x() + l[i].x()), my = 0.5 * (l[i - 1].y() + l[i].y());
                    bool in = false;
                    for (const TinTriangle& t : removed)
                        in = in || point_in_triangle(my, mx, *t[0], *t[1], *t[2]);
                    (in ? over_removed : kept) += 1;
                }
        EXPECT_EQ(over_removed, 0u) << seed;
        EXPECT_GT(kept, 100u) << seed;

        ASSERT_TRUE(h.undo_last());
        ASSERT_EQ(h.tin_triangles_.size(), tin.size());
        // Compared index by index, so undo must bring back the order of the triangles as well as
        // the set.
        for (std::size_t i = 0; i < tin.size(); ++i)
            ASSERT_EQ(h.tin_triangles_[i].p, tin[i].p);
        ASSERT_EQ(h.elevation_contours_.size(), contours.size());
        for (std::size_t i = 0; i < contours.size(); ++i)
            EXPECT_EQ(h.elevation_contours_[i].polylines, contours[i].polylines);
        EXPECT_EQ(h.completed_contours_.size(), 2u);
    }
}

TEST(BoundaryDelete, TrianglesInsideAKeptBoundaryStay)
{
    // The west half is also covered by a boundary round the whole site: deleting the
    // west boundary leaves every triangle.
    Site s;
    make_site(s, 4);
    PlainSurfaceHost& h = s.host;
    // Pushed after make_site, so the hull becomes entry 2 of the scope below.
    h.completed_contours_.push_back(compute_convex_hull_points(h.points_.vec()));
    ASSERT_TRUE(build_tin_surface(h, true, [] { return std::optional<TinBuildScope>(TinBuildScope{false, {0, 1, 2}}); }));
    const std::size_t n = h.tin_triangles_.size();
    auto cmd = std::make_unique<DeleteSelectedContoursCommand>(&h, std::vector<SurfaceBoundary>{s.west});
    DeleteSelectedContoursCommand* raw = cmd.get();
    ASSERT_TRUE(h.execute_command(std::move(cmd)));
    // The command still succeeds and is executed through the host, although no triangle goes.
    EXPECT_EQ(raw->removed_triangles, 0);
    EXPECT_EQ(h.tin_triangles_.size(), n);
}
