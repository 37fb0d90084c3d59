#pragma once
// The distinct edges of a TIN as a plain set of rounded keys walked in triangle order
// gives them: the oracle of the canvas's TIN edge list.
#include "canvas/paint_layers.h"
#include "model/surface_records.h"

#include <cmath>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

inline std::vector<TinEdge> reference_tin_edges(const std::vector<TinTriangle>& triangles)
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
