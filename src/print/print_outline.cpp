/*
 * Builds the rings to draw from boundary point lists. A boundary with at least three usable points
 * becomes a plain polygon and, where GEOS can build and repair it, also a geometry for the union.
 * The plain list is the fallback when that union cannot stand for the whole input.
 */
#include "print/print_outline.h"

#include "geometry/geos_raii.h"

#include <cmath>

std::vector<QPolygonF> outline_rings(const std::vector<std::vector<PointPtr>>& boundaries)
{
    std::vector<geos::Geom> polys;
    std::vector<QPolygonF> plain;
    for (const std::vector<PointPtr>& b : boundaries) {
        std::vector<QPointF> ring;
        for (const PointPtr& p : b)
            if (p && std::isfinite(p->east) && std::isfinite(p->north))
                ring.emplace_back(p->east, p->north);
        if (ring.size() < 3)
            continue;
        plain.emplace_back(QPolygonF(QVector<QPointF>(ring.begin(), ring.end())));
        if (geos::Geom g = geos::polygon(ring))
            if (geos::Geom v = geos::repaired(g.get()))
                polys.push_back(std::move(v));
    }
    std::vector<const GEOSGeometry*> parts;
    // These pointers are borrowed, so polys has to stay alive and unchanged until the union is
    // made.
    for (const geos::Geom& g : polys)
        parts.push_back(g.get());
    const geos::Geom u = parts.empty() ? geos::Geom() : geos::unary_union(parts);
    // Unequal sizes mean that a boundary failed to build or repair; uniting the others would
    // silently drop it from the outline.
    if (!u || polys.size() != plain.size())
        return plain;
    std::vector<QPolygonF> out;
    auto add = [&out](const std::vector<QPointF>& r) {
        if (r.size() >= 3)
            out.emplace_back(QPolygonF(QVector<QPointF>(r.begin(), r.end())));
    };
    for (const geos::Geom& p : geos::explode_polygons(u.get())) {
        add(geos::exterior_ring(p.get()));
        for (const std::vector<QPointF>& hole : geos::interior_rings(p.get()))
            add(hole);
    }
    return out.empty() ? plain : out;
}

