#pragma once
// Synthetic terrain shared by the surface benchmarks: n points scattered at constant
// density (about 9 m^2 per point) at survey coordinates, on smooth hills with a
// little noise, heights spanning about 57 m.
#include "model/point.h"
#include "model/surface_records.h"
#include "surface/tin_triangulation.h"

#include <QString>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace surface_bench {

// One fixture per site size, built on first use and kept for the whole run.
template <typename Fixture>
Fixture& cached_fixture(int n)
{
    static std::map<int, std::unique_ptr<Fixture>> cache;
    auto& f = cache[n];
    if (!f)
        f = std::make_unique<Fixture>(n);
    return *f;
}

inline double terrain_height(double x, double y)
{
    return 100.0 + 20.0 * std::sin(x / 150.0) * std::cos(y / 170.0) + 8.0 * std::sin(x / 37.0 + y / 53.0);
}

inline std::vector<PointPtr> terrain_points(int n, unsigned seed = 42)
{
    std::mt19937_64 rng(seed);
    const double side = std::sqrt(static_cast<double>(n) * 9.0);
    std::uniform_real_distribution<double> u(0.0, side), noise(-0.05, 0.05);
    std::vector<PointPtr> pts;
    pts.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = u(rng), y = u(rng);
        pts.push_back(make_point(QString(), 6000000.0 + y, 500000.0 + x, terrain_height(x, y) + noise(rng)));
    }
    return pts;
}

// A grid survey of about n points 2 m apart on the same hills, at survey coordinates,
// with a TIN of two triangles per grid cell.
inline void grid_site(int n, std::vector<PointPtr>& pts, std::vector<TinTriangle>& tris)
{
    const int side = static_cast<int>(std::sqrt(static_cast<double>(n)));
    pts.clear();
    pts.reserve(static_cast<std::size_t>(side) * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            pts.push_back(make_point(QString::number(r * side + c + 1), 6100000.0 + r * 2.0 + 0.123,
                                     2400000.0 + c * 2.0 + 0.456, terrain_height(c * 2.0, r * 2.0)));
    tris.clear();
    tris.reserve(static_cast<std::size_t>(2) * side * side);
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            const auto& a = pts[static_cast<std::size_t>(r * side + c)];
            const auto& b = pts[static_cast<std::size_t>(r * side + c + 1)];
            const auto& d = pts[static_cast<std::size_t>((r + 1) * side + c)];
            const auto& e = pts[static_cast<std::size_t>((r + 1) * side + c + 1)];
            tris.push_back(TinTriangle{{a, b, e}});
            tris.push_back(TinTriangle{{a, e, d}});
        }
}

// The outline of a grid site's points (side x side, row by row), corner to corner round
// the grid, as a boundary ring of survey points.
inline std::vector<PointPtr> grid_outline(const std::vector<PointPtr>& pts, int side)
{
    std::vector<PointPtr> ring;
    for (int c = 0; c < side; ++c)
        ring.push_back(pts[std::size_t(c)]);
    for (int r = 1; r < side; ++r)
        ring.push_back(pts[std::size_t(r * side + side - 1)]);
    for (int c = side - 2; c >= 0; --c)
        ring.push_back(pts[std::size_t((side - 1) * side + c)]);
    for (int r = side - 2; r >= 1; --r)
        ring.push_back(pts[std::size_t(r * side)]);
    return ring;
}

// The Delaunay TIN of the points, in the triangulation's order.
inline std::vector<TinTriangle> delaunay_tin(const std::vector<PointPtr>& pts)
{
    std::vector<PlanXY> xy;
    for (const PointPtr& p : pts)
        xy.push_back({p->east, p->north});
    std::vector<TinTriangle> tris;
    for (const IndexTriangle& k : delaunay_triangulate(xy).triangles)
        tris.push_back(TinTriangle{{pts[static_cast<std::size_t>(k[0])], pts[static_cast<std::size_t>(k[1])],
                                    pts[static_cast<std::size_t>(k[2])]}});
    return tris;
}

} // namespace surface_bench
