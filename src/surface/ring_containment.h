#pragma once
// Point location against the rings of a plan polygon (outer ring and holes).
#include "geometry/geos_raii.h"
#include "geometry/plan_geometry.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Even-odd containment over closed rings, with points on an edge told apart. The
// edges are bucketed by rows of the rings' box, so a query reads only its row; the
// object is read only after construction, so threads may share it.
class RingContainment {
public:
    // Every ring of every polygon of the geometry.
    static RingContainment of(const GEOSGeometry* g)
    {
        std::vector<std::vector<QPointF>> rings;
        for (geos::Geom& p : geos::explode_polygons(g)) {
            rings.push_back(geos::exterior_ring(p.get()));
            for (auto& h : geos::interior_rings(p.get()))
                rings.push_back(std::move(h));
        }
        return RingContainment(rings);
    }
    explicit RingContainment(const std::vector<std::vector<QPointF>>& rings)
    {
        double y1 = -INFINITY;
        y0_ = INFINITY;
        for (const auto& r : rings)
            for (std::size_t k = 0; k < r.size(); ++k) {
                const QPointF& a = r[k];
                const QPointF& b = r[(k + 1) % r.size()];
                if (a == b)
                    continue;
                edges_.push_back({a.x(), a.y(), b.x(), b.y()});
                y0_ = std::min({y0_, a.y(), b.y()});
                y1 = std::max({y1, a.y(), b.y()});
            }
        if (edges_.empty())
            return;
        rows_ = static_cast<int>(std::clamp<std::size_t>(edges_.size() / 2, 1, 4096));
        h_ = std::max((y1 - y0_) / rows_, 1e-9);
        std::vector<std::uint32_t> count(static_cast<std::size_t>(rows_) + 1, 0);
        auto rows_of = [&](const Edge& e, auto&& f) {
            const int r0 = row(std::min(e.y0, e.y1)), r1 = row(std::max(e.y0, e.y1));
            for (int r = r0; r <= r1; ++r)
                f(static_cast<std::size_t>(r));
        };
        for (const Edge& e : edges_)
            rows_of(e, [&](std::size_t r) { ++count[r + 1]; });
        for (std::size_t r = 1; r < count.size(); ++r)
            count[r] += count[r - 1];
        start_ = count;
        items_.resize(count.back());
        for (std::size_t i = 0; i < edges_.size(); ++i)
            rows_of(edges_[i], [&](std::size_t r) { items_[count[r]++] = static_cast<std::uint32_t>(i); });
    }

    // Inside, not on an edge.
    bool strictly_inside(double x, double y) const { return locate(x, y) == 1; }
    // Inside or on an edge.
    bool covers(double x, double y) const { return locate(x, y) != 0; }

private:
    // 0 outside, 1 inside, 2 on an edge.
    int locate(double x, double y) const
    {
        if (edges_.empty() || y < y0_ - 1e-9 || y > y0_ + h_ * rows_ + 1e-9)
            return 0;
        const std::size_t r = static_cast<std::size_t>(row(y));
        bool inside = false;
        for (std::uint32_t k = start_[r]; k < start_[r + 1]; ++k) {
            const Edge& e = edges_[items_[k]];
            if (on_edge(e, x, y))
                return 2;
            if ((e.y0 > y) != (e.y1 > y)) {
                const double xi = e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0);
                if (x < xi)
                    inside = !inside;
            }
        }
        return inside ? 1 : 0;
    }

    struct Edge {
        double x0, y0, x1, y1;
    };
    int row(double y) const { return std::clamp(static_cast<int>((y - y0_) / h_), 0, rows_ - 1); }
    static bool on_edge(const Edge& e, double x, double y)
    {
        if (x < std::min(e.x0, e.x1) - 1e-9 || x > std::max(e.x0, e.x1) + 1e-9 || y < std::min(e.y0, e.y1) - 1e-9 ||
            y > std::max(e.y0, e.y1) + 1e-9)
            return false;
        const double len = std::hypot(e.x1 - e.x0, e.y1 - e.y0);
        return std::abs(orient2d(e.x0, e.y0, e.x1, e.y1, x, y)) <= 1e-9 * len;
    }

    std::vector<Edge> edges_;
    std::vector<std::uint32_t> start_, items_;
    double y0_ = 0, h_ = 1;
    int rows_ = 1;
};

