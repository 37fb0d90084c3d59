#pragma once
// The coverage rule of a built or merged surface, measured with GEOS areas: no two
// triangles overlap (their areas add up to the area of their union), the union is the
// union of the boundaries built (nothing outside, nothing missing, within 1e-6 of its
// area), every contour level is stored once and, given the interval, its lines are a
// fresh generation from the TIN.
#include "common/contour_compare.h"
#include "geometry/geos_raii.h"
#include "model/point.h"
#include "model/surface_records.h"

#include <gtest/gtest.h>

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace tin_coverage {

struct Areas {
    double sum = 0;       // of the triangles one by one
    double tin = 0;       // of their union
    double outlines = 0;  // of the union of the boundaries
    double outside = 0;   // TIN outside the boundaries
    double missing = 0;   // boundary ground without TIN
};

inline geos::Geom union_of(std::vector<geos::Geom>& parts)
{
    std::vector<const GEOSGeometry*> raw;
    for (const geos::Geom& g : parts)
        if (g)
            raw.push_back(g.get());
    if (raw.empty())
        return nullptr;
    return geos::unary_union(raw);
}

inline double area_of(const geos::Geom& g) { return g && !geos::is_empty(g.get()) ? geos::area(g.get()) : 0.0; }

// Coordinates are taken relative to the first boundary vertex, so that seven-digit
// positions keep their precision through the overlays.
inline Areas measure(const std::vector<TinTriangle>& tin, const std::vector<std::vector<PointPtr>>& outlines)
{
    QPointF o(0, 0);
    for (const auto& b : outlines)
        if (!b.empty() && b.front()) {
            o = QPointF(b.front()->east, b.front()->north);
            break;
        }
    auto at = [&](const PointPtr& p) { return QPointF(p->east - o.x(), p->north - o.y()); };
    Areas a;
    std::vector<geos::Geom> tris;
    for (const TinTriangle& t : tin) {
        const QPointF p = at(t[0]), q = at(t[1]), r = at(t[2]);
        const double twice = std::fabs((q.x() - p.x()) * (r.y() - p.y()) - (r.x() - p.x()) * (q.y() - p.y()));
        if (twice <= 1e-12)
            continue; // a sliver of no area covers nothing
        a.sum += twice / 2;
        tris.push_back(geos::polygon({p, q, r, p}));
    }
    std::vector<geos::Geom> rings;
    for (const auto& b : outlines) {
        std::vector<QPointF> ring;
        for (const PointPtr& p : b)
            ring.push_back(at(p));
        if (ring.size() < 3)
            continue;
        ring.push_back(ring.front());
        rings.push_back(geos::repaired(geos::polygon(ring).get()));
    }
    geos::Geom T = union_of(tris), B = union_of(rings);
    a.tin = area_of(T);
    a.outlines = area_of(B);
    a.outside = !T ? 0.0 : !B ? a.tin : area_of(geos::difference(T.get(), B.get()));
    a.missing = !B ? 0.0 : !T ? a.outlines : area_of(geos::difference(B.get(), T.get()));
    return a;
}

// The pieces of the outline edges that are no TIN edge: each edge is cut at the TIN
// vertices on it (where another outline crosses it), and each piece must be an edge.
inline int outline_pieces_off_the_tin(const std::vector<TinTriangle>& tin,
                                      const std::vector<std::vector<PointPtr>>& outlines)
{
    std::set<std::pair<const Point*, const Point*>> edges;
    std::vector<const Point*> vertices;
    for (const TinTriangle& t : tin)
        for (int k = 0; k < 3; ++k)
            if (edges.insert(std::minmax(t[k].get(), t[(k + 1) % 3].get())).second)
                vertices.push_back(t[k].get());
    std::sort(vertices.begin(), vertices.end());
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());
    int off = 0;
    for (const auto& b : outlines)
        for (std::size_t i = 0; i < b.size(); ++i) {
            const Point& p = *b[i];
            const Point& q = *b[(i + 1) % b.size()];
            const double dx = q.east - p.east, dy = q.north - p.north, len2 = dx * dx + dy * dy;
            std::vector<std::pair<double, const Point*>> along{{0.0, &p}, {1.0, &q}};
            for (const Point* v : vertices) {
                const double t = ((v->east - p.east) * dx + (v->north - p.north) * dy) / len2;
                const double off_line = std::fabs((v->east - p.east) * dy - (v->north - p.north) * dx) / std::sqrt(len2);
                if (t > 1e-9 && t < 1 - 1e-9 && off_line < 1e-6)
                    along.emplace_back(t, v);
            }
            std::sort(along.begin(), along.end());
            for (std::size_t k = 1; k < along.size(); ++k)
                off += edges.count(std::minmax(along[k - 1].second, along[k].second)) ? 0 : 1;
        }
    return off;
}

// Elevations that have more than one record.
inline std::vector<double> repeated_levels(const std::vector<ElevationContour>& contours)
{
    std::vector<double> z;
    for (const ElevationContour& c : contours)
        z.push_back(c.elevation);
    std::sort(z.begin(), z.end());
    std::vector<double> out;
    for (std::size_t i = 1; i < z.size(); ++i)
        if (std::fabs(z[i] - z[i - 1]) <= 1e-9 && (out.empty() || out.back() != z[i]))
            out.push_back(z[i]);
    return out;
}

// The rule itself, for EXPECT_TRUE / ASSERT_TRUE.
inline testing::AssertionResult covers_exactly(const std::vector<TinTriangle>& tin,
                                               const std::vector<std::vector<PointPtr>>& outlines,
                                               const std::vector<ElevationContour>& contours)
{
    const Areas a = measure(tin, outlines);
    const double tol = 1e-6 * std::max(1.0, a.outlines);
    const std::vector<double> twice = repeated_levels(contours);
    std::ostringstream why;
    why.precision(10);
    if (a.sum - a.tin > tol)
        why << " overlapping triangles: " << a.sum - a.tin << " m2;";
    if (a.outside > tol)
        why << " TIN outside the boundaries: " << a.outside << " m2;";
    if (a.missing > tol)
        why << " boundary ground without TIN: " << a.missing << " m2;";
    if (!twice.empty())
        why << " " << twice.size() << " levels stored more than once (first " << twice.front() << ");";
    if (why.str().empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "coverage (boundaries " << a.outlines << " m2):" << why.str();
}

// The rule with the contours compared with a fresh generation at `interval`.
inline testing::AssertionResult covers_exactly(const std::vector<TinTriangle>& tin,
                                               const std::vector<std::vector<PointPtr>>& outlines,
                                               const std::vector<ElevationContour>& contours, double interval)
{
    testing::AssertionResult r = covers_exactly(tin, outlines, contours);
    if (!r)
        return r;
    return test_support::contours_equal_fresh_generation(tin, contours, interval);
}

} // namespace tin_coverage
