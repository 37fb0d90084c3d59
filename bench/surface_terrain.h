#pragma once
// Synthetic terrain shared by the surface benchmarks: n points scattered at constant
// density (about 9 m^2 per point) at survey coordinates, on smooth hills with a
// little noise, heights spanning about 57 m.
#include "model/point.h"

#include <cmath>
#include <random>
#include <vector>

namespace surface_bench {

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

} // namespace surface_bench
