// The GEOS strategies of the polyline trim: the region trim against a closed boundary
// and the polygon split of a closed target by an open boundary, with the converters of
// their results. A GEOS failure (a null result) gives no result for the strategy.
#include "geometry/geos_raii.h"
#include "geometry/trim_pipeline.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <tuple>

namespace edit_trim {

namespace {

Polyline coords_of(const GEOSGeometry* g)
{
    Polyline out;
    const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(geos::context(), g);
    unsigned n = 0;
    if (!s || !GEOSCoordSeq_getSize_r(geos::context(), s, &n))
        return out;
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        double x = 0.0, y = 0.0;
        if (GEOSCoordSeq_getXY_r(geos::context(), s, i, &x, &y))
            out.emplace_back(x, y);
    }
    return out;
}

int type_of(const GEOSGeometry* g) { return GEOSGeomTypeId_r(geos::context(), g); }

// Runs a GEOS strategy; an allocation failure inside it counts as no result.
template <typename F>
TrimPieces guarded(F f)
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// Concatenation of the members' results; no result when one member gives none.
template <typename Convert>
TrimPieces collection_parts(const GEOSGeometry* g, Convert convert)
{
    std::vector<Polyline> out;
    const int n = GEOSGetNumGeometries_r(geos::context(), g);
    for (int i = 0; i < n; ++i) {
        TrimPieces part = convert(GEOSGetGeometryN_r(geos::context(), g, i));
        if (!part)
            return std::nullopt;
        out.insert(out.end(), part->begin(), part->end());
    }
    return out;
}

// The outer ring of a polygon, cleaned, when it keeps a closed ring of 4 points.
std::vector<Polyline> outer_ring(const GEOSGeometry* polygon)
{
    const Polyline ring = _dedupe_polyline_points(geos::exterior_ring(polygon));
    if (ring.size() >= 4)
        return {ring};
    return {};
}

double polyline_distance(QPointF p, const Polyline& line) { return std::sqrt(_min_dist_sq_point_to_chain(p, line)); }

// The region of a closed boundary: the disc at 128 segments per quarter circle or the
// polygon of the chain, made valid.
geos::Geom boundary_region(const Polyline& chain, const BoundarySpec* spec)
{
    geos::Geom raw = spec && spec->is(BoundarySpec::Kind::circle)
                         ? geos::buffer(geos::point(spec->cx, spec->cy).get(), spec->r, 128)
                         : geos::polygon(chain);
    if (!raw)
        return nullptr;
    geos::Geom region = geos::repaired(raw.get());
    if (!region || geos::is_empty(region.get()))
        return nullptr;
    return region;
}

// The candidate nearest to the click (the first on a tie).
std::optional<Polyline> nearest_candidate(const std::vector<Polyline>& candidates, QPointF click)
{
    std::optional<Polyline> best;
    double best_d = std::numeric_limits<double>::infinity();
    for (const Polyline& c : candidates) {
        const double d = polyline_distance(click, c);
        if (d < best_d) {
            best_d = d;
            best = c;
        }
    }
    return best;
}

bool on_circle(QPointF q, const BoundarySpec* spec)
{
    return spec && spec->is(BoundarySpec::Kind::circle) &&
           std::abs(std::hypot(q.x() - spec->cx, q.y() - spec->cy) - spec->r) <= 1e-6;
}

double distance_to_segment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0.0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
    return std::sqrt(_dist_sq(p, a + t * d));
}

// The vertex of the refined target ahead of a cut end (seen from the piece's next
// vertex) on the target edge the end lies inside: where the removed part began. None
// for an end at a vertex already.
std::optional<QPointF> vertex_ahead(QPointF end, QPointF next, const Polyline& refined)
{
    std::optional<std::size_t> edge;
    double best = 1e-6;
    for (std::size_t i = 0; i + 1 < refined.size(); ++i) {
        if (_dist_sq(refined[i], end) <= _WORLD_TOL * _WORLD_TOL)
            return std::nullopt;
        const double d = distance_to_segment(end, refined[i], refined[i + 1]);
        if (d <= best) {
            best = d;
            edge = i;
        }
    }
    if (!edge || _dist_sq(refined.back(), end) <= _WORLD_TOL * _WORLD_TOL)
        return std::nullopt;
    for (const QPointF& v : {refined[*edge], refined[*edge + 1]})
        if (QPointF::dotProduct(v - end, end - next) > 0.0)
            return v;
    return std::nullopt;
}

// Cut ends near the outline go onto it: the removed part was taken away with a margin.
// The disc's outline is a polygon inside the true circle (by up to r * 1.9e-5); where the
// next vertex is the refined crossing on the circle itself, the piece ends there instead.
// A target whose own vertices stay (`own`, on its `refined` form) keeps its cut ends on
// its line: an end goes on along its edge to the crossing ahead, not across to the
// nearest point of the outline (which, where the target meets the boundary at a shallow
// angle, lies off the target's line).
std::vector<Polyline> ends_onto_outline(const std::vector<Polyline>& pieces, const GEOSGeometry* outline, double reach,
                                        const BoundarySpec* spec, const Polyline* own, const Polyline& refined)
{
    const auto near_outline = [&](QPointF p) {
        const std::optional<QPointF> near = geos::nearest_point(outline, p.x(), p.y());
        return near && std::sqrt(_dist_sq(*near, p)) <= reach;
    };
    std::vector<Polyline> out;
    for (Polyline piece : pieces) {
        for (const bool front : {true, false}) {
            if (piece.size() < 2)
                break;
            QPointF& end = front ? piece.front() : piece.back();
            if (own && std::find(own->begin(), own->end(), end) != own->end())
                continue; // an end the target had, not one the cut made

            const QPointF next = front ? piece[1] : piece[piece.size() - 2];
            if (own) {
                const std::optional<QPointF> ahead = vertex_ahead(end, next, refined);
                if (ahead && near_outline(*ahead)) {
                    end = *ahead;
                    continue;
                }
            }
            const std::optional<QPointF> near = geos::nearest_point(outline, end.x(), end.y());
            if (!near || std::sqrt(_dist_sq(*near, end)) > reach)
                continue;
            if (on_circle(next, spec) && std::sqrt(_dist_sq(next, end)) <= reach)
                piece.erase(front ? piece.begin() : piece.end() - 1);
            else
                end = *near;
        }
        piece = _dedupe_polyline_points(piece);
        if (piece.size() >= 2 && _polyline_path_length(piece) > _WORLD_TOL)
            out.push_back(std::move(piece));
    }
    return out;
}

TrimPieces region_trim(const Polyline& refined, const Polyline& chain, QPointF click, const BoundarySpec* spec,
                       const Polyline* own)
{
    const geos::Geom region = boundary_region(chain, spec);
    if (!region)
        return std::nullopt;
    const geos::Geom line = geos::line_string(refined);
    if (!line || geos::is_empty(line.get()) || !(geos::length(line.get()) > _WORLD_TOL))
        return std::nullopt;
    const geos::Geom click_pt = geos::point(click.x(), click.y());
    const std::optional<bool> inside = geos::covers(region.get(), click_pt.get());
    if (!inside)
        return std::nullopt;
    const geos::Geom part = *inside ? geos::intersection(line.get(), region.get())
                                    : geos::difference(line.get(), region.get());
    const TrimPieces candidates = _geometry_to_polyline_components(part.get());
    if (!candidates || candidates->empty())
        return std::nullopt;
    const std::optional<Polyline> removed = nearest_candidate(*candidates, click);
    if (!removed || !(_polyline_path_length(*removed) > _WORLD_TOL))
        return std::nullopt;
    const double w = std::max(0.01, magnitude_of(refined) * 1e-10);
    const geos::Geom removed_line = geos::line_string(*removed);
    const geos::Geom cut = geos::buffer_flat_mitre(removed_line.get(), w);
    const geos::Geom rest = geos::difference(line.get(), cut.get());
    const TrimPieces remaining = _geometry_to_polyline_components(rest.get());
    if (!remaining)
        return std::nullopt;
    const geos::Geom outline = geos::boundary(region.get());
    if (!outline)
        return std::nullopt;
    return ends_onto_outline(*remaining, outline.get(), 4.0 * w, spec, own, refined);
}

// The faces of the polygon cut along the cutter: the polygon's outline noded with the
// cutter, polygonized, and the faces whose inner point lies inside the polygon.
std::optional<std::vector<geos::Geom>> split_faces(const GEOSGeometry* polygon, const GEOSGeometry* cutter)
{
    const geos::Geom outline = geos::boundary(polygon);
    const geos::Geom noded = geos::unite(outline.get(), cutter);
    const geos::Geom faces = geos::polygonize(noded.get());
    const geos::Prepared prepared = geos::prepare(polygon);
    if (!faces || !prepared)
        return std::nullopt;
    std::vector<geos::Geom> out;
    const int n = GEOSGetNumGeometries_r(geos::context(), faces.get());
    for (int i = 0; i < n; ++i) {
        const GEOSGeometry* face = GEOSGetGeometryN_r(geos::context(), faces.get(), i);
        const std::optional<QPointF> inner = geos::point_on_surface(face);
        if (!inner)
            continue;
        const std::optional<bool> in = geos::contains_xy(prepared.get(), inner->x(), inner->y());
        if (!in)
            return std::nullopt;
        if (*in && geos::area(face) > 1e-10)
            out.push_back(geos::clone(face));
    }
    return out;
}

// The face to remove: the one covering the click, else the nearest, among equals the largest.
std::optional<std::size_t> face_to_remove(const std::vector<geos::Geom>& faces, QPointF click)
{
    const geos::Geom pt = geos::point(click.x(), click.y());
    std::optional<std::size_t> best;
    std::tuple<int, double, double> best_key;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::optional<bool> covers = geos::covers(faces[i].get(), pt.get());
        if (!covers)
            return std::nullopt;
        const std::tuple<int, double, double> key{*covers ? 0 : 1,
                                                  polyline_distance(click, geos::exterior_ring(faces[i].get())),
                                                  -geos::area(faces[i].get())};
        if (!best || key < best_key) {
            best = i;
            best_key = key;
        }
    }
    return best;
}

TrimPieces polygon_split(const Polyline& open_pts, const Polyline& chain, QPointF click)
{
    if (open_pts.size() < 3 || chain.size() < 2)
        return std::nullopt;
    const geos::Geom raw = geos::polygon(open_pts);
    const geos::Geom polygon = geos::repaired(raw.get());
    if (!polygon || geos::is_empty(polygon.get()) || !(geos::area(polygon.get()) > 1e-10))
        return std::nullopt;
    const geos::Geom cutter = geos::line_string(chain);
    if (!cutter || geos::is_empty(cutter.get()) || !(geos::length(cutter.get()) > _WORLD_TOL))
        return std::nullopt;
    const std::optional<std::vector<geos::Geom>> faces = split_faces(polygon.get(), cutter.get());
    if (!faces || faces->size() < 2)
        return std::nullopt;
    const std::optional<std::size_t> removed = face_to_remove(*faces, click);
    if (!removed)
        return std::nullopt;
    std::vector<const GEOSGeometry*> kept;
    for (std::size_t i = 0; i < faces->size(); ++i)
        if (i != *removed)
            kept.push_back((*faces)[i].get());
    const geos::Geom merged = geos::unary_union(kept);
    if (!merged)
        return std::nullopt;
    return _polygon_geometry_to_components(merged.get());
}

} // namespace

TrimPieces _region_trim_closed_boundary(const Polyline& refined, bool closed, const Polyline& chain,
                                        QPointF click_w, const BoundarySpec* boundary_spec, const Polyline* own)
{
    if (closed || refined.size() < 2 || chain.size() < 3)
        return std::nullopt;
    return guarded([&] { return region_trim(refined, chain, click_w, boundary_spec, own); });
}

TrimPieces _trim_closed_target_polygon_to_open_boundary(const Polyline& open_pts, const Polyline& chain,
                                                        QPointF click_w)
{
    return guarded([&] { return polygon_split(open_pts, chain, click_w); });
}

TrimPieces _geometry_to_polyline_components(const GEOSGeometry* geom)
{
    if (!geom)
        return std::nullopt;
    if (geos::is_empty(geom))
        return std::vector<Polyline>{};
    switch (type_of(geom)) {
    case GEOS_LINESTRING: {
        const Polyline pts = _dedupe_polyline_points(coords_of(geom));
        if (pts.size() >= 2)
            return std::vector<Polyline>{pts};
        return std::vector<Polyline>{};
    }
    case GEOS_MULTILINESTRING: {
        std::vector<Polyline> out;
        const int n = GEOSGetNumGeometries_r(geos::context(), geom);
        for (int i = 0; i < n; ++i) {
            const Polyline pts = _dedupe_polyline_points(coords_of(GEOSGetGeometryN_r(geos::context(), geom, i)));
            if (pts.size() >= 2 && _polyline_path_length(pts) > _WORLD_TOL)
                out.push_back(pts);
        }
        return out;
    }
    case GEOS_GEOMETRYCOLLECTION: return collection_parts(geom, _geometry_to_polyline_components);
    default: return std::nullopt;
    }
}

TrimPieces _polygon_geometry_to_components(const GEOSGeometry* geom)
{
    if (!geom)
        return std::nullopt;
    if (geos::is_empty(geom))
        return std::vector<Polyline>{};
    switch (type_of(geom)) {
    case GEOS_POLYGON: return outer_ring(geom);
    case GEOS_MULTIPOLYGON: {
        std::vector<std::pair<double, const GEOSGeometry*>> parts;
        const int n = GEOSGetNumGeometries_r(geos::context(), geom);
        for (int i = 0; i < n; ++i) {
            const GEOSGeometry* p = GEOSGetGeometryN_r(geos::context(), geom, i);
            parts.emplace_back(geos::area(p), p);
        }
        std::stable_sort(parts.begin(), parts.end(), [](const auto& l, const auto& r) { return l.first > r.first; });
        std::vector<Polyline> out;
        for (const auto& part : parts)
            for (Polyline& ring : outer_ring(part.second))
                out.push_back(std::move(ring));
        return out;
    }
    case GEOS_GEOMETRYCOLLECTION: return collection_parts(geom, _polygon_geometry_to_components);
    default: return std::nullopt;
    }
}

} // namespace edit_trim
