/*
 * Turns vertex lists into GEOS geometries, runs GEOS operations on them and reads the results back
 * as plain points and numbers. Points go in through sequence, ring and line_string and come out
 * through ring_points; in between, results travel as owning handles, while raw pointer arguments
 * stay the caller's. The calls share the context of the thread they run on, and the deleters ask
 * for it again when a handle is released. A null input gives an empty result, so operations can be
 * chained and only the last handle tested.
 */
#include "geometry/geos_raii.h"

#include <geos_c.h>

#include <cmath>

namespace geos {

namespace {

// Owns one GEOS handle for the life of a thread. A context must not be used by two threads at
// once, which is why it is kept per thread instead of in one global.
struct ThreadContext {
    GEOSContextHandle_t h = nullptr;
    ThreadContext()
    {
        h = GEOS_init_r();
        // Messages of failed operations: the callers see the empty result instead.
        GEOSContext_setNoticeHandler_r(h, nullptr);
        GEOSContext_setErrorHandler_r(h, nullptr);
    }
    ~ThreadContext()
    {
        if (h)
            GEOS_finish_r(h);
    }
};

// The coordinates of pts, with the first vertex repeated at the end when close is set and the list
// is still open. Four corners of a square give n = 5, and index 4, being past the list, takes
// pts.front(). The caller owns the result until a geometry constructor takes it over.
GEOSCoordSequence* sequence(const std::vector<QPointF>& pts, bool close)
{
    const bool need_close = close && !pts.empty() && pts.front() != pts.back();
    const unsigned n = static_cast<unsigned>(pts.size() + (need_close ? 1 : 0));
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(context(), n, 2);
    if (!s)
        return nullptr;
    for (unsigned i = 0; i < n; ++i) {
        const QPointF& p = i < pts.size() ? pts[i] : pts.front();
        GEOSCoordSeq_setXY_r(context(), s, i, p.x(), p.y());
    }
    return s;
}

bool finite_all(const std::vector<QPointF>& pts)
{
    for (const QPointF& p : pts)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    return true;
}

GEOSGeometry* ring(const std::vector<QPointF>& pts)
{
    std::vector<QPointF> open = pts;
    // QPointF equality has a small tolerance, so a last vertex that almost repeats the first is
    // dropped here and replaced in sequence by an exact copy, since GEOS wants a ring's two ends
    // identical. It also keeps a closed triangle of four points from counting as four vertices:
    // three remain, which is just enough.
    if (open.size() >= 2 && open.front() == open.back())
        open.pop_back();
    // Tested before any GEOS object exists, so refusing leaves nothing to free.
    if (open.size() < 3 || !finite_all(open))
        return nullptr;
    GEOSCoordSequence* s = sequence(open, true);
    return s ? GEOSGeom_createLinearRing_r(context(), s) : nullptr;
}

// Serves line strings as well as rings, as collect_lines relies on.
std::vector<QPointF> ring_points(const GEOSGeometry* r)
{
    std::vector<QPointF> out;
    if (!r)
        return out;
    // The sequence still belongs to the geometry and must not be destroyed here, unlike the one
    // nearest_point receives.
    const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(context(), r);
    unsigned n = 0;
    if (!s || !GEOSCoordSeq_getSize_r(context(), s, &n))
        return out;
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        double x = 0, y = 0;
        GEOSCoordSeq_getXY_r(context(), s, i, &x, &y);
        out.emplace_back(x, y);
    }
    return out;
}

// Appends to out and descends into collections, so nested lines come out flat, in member order.
// Points and polygons inside a collection are passed over.
void collect_lines(const GEOSGeometry* g, std::vector<std::vector<QPointF>>& out)
{
    if (!g || GEOSisEmpty_r(context(), g) == 1)
        return;
    const int type = GEOSGeomTypeId_r(context(), g);
    if (type == GEOS_LINESTRING || type == GEOS_LINEARRING) {
        std::vector<QPointF> pts = ring_points(g);
        if (pts.size() >= 2)
            out.push_back(std::move(pts));
    } else if (type == GEOS_MULTILINESTRING || type == GEOS_GEOMETRYCOLLECTION) {
        const int n = GEOSGetNumGeometries_r(context(), g);
        // A failed count is -1, which runs the loop zero times.
        for (int i = 0; i < n; ++i)
            collect_lines(GEOSGetGeometryN_r(context(), g, i), out);
    }
}

// GEOS predicates answer 0 for false, 1 for true and 2 for an exception. Converting the char
// straight to bool would turn a failure into true.
std::optional<bool> pred(char r)
{
    if (r == 2)
        return std::nullopt;
    return r == 1;
}

} // namespace

GEOSContextHandle_t context()
{
    // Built the first time a thread asks and destroyed when that thread ends.
    thread_local ThreadContext ctx;
    return ctx.h;
}

void GeomDeleter::operator()(GEOSGeometry* g) const
{
    // unique_ptr skips its deleter for null but shared_ptr does not, so sharing an empty handle
    // ends up here with a null pointer.
    if (g)
        GEOSGeom_destroy_r(context(), g);
}

void PreparedDeleter::operator()(const GEOSPreparedGeometry* g) const
{
    if (g)
        GEOSPreparedGeom_destroy_r(context(), g);
}

// The deleter has to be handed over again: a shared_ptr made from a bare pointer would otherwise
// use plain delete on memory that GEOS allocated.
SharedGeom share(Geom g) { return SharedGeom(g.release(), GeomDeleter()); }
SharedPrepared share(Prepared p) { return SharedPrepared(p.release(), PreparedDeleter()); }

Geom polygon(const std::vector<QPointF>& r) { return polygon(r, {}); }

Geom polygon(const std::vector<QPointF>& outer, const std::vector<std::vector<QPointF>>& holes)
{
    GEOSGeometry* shell = ring(outer);
    if (!shell)
        return nullptr;
    std::vector<GEOSGeometry*> hs;
    // A hole with too few vertices or a non-finite coordinate is left out and the polygon is built
    // without it; only a bad outer ring refuses the whole. The new polygon takes over the shell
    // and the holes, so they are not freed here.
    for (const auto& h : holes)
        if (GEOSGeometry* r = ring(h))
            hs.push_back(r);
    return Geom(GEOSGeom_createPolygon_r(context(), shell, hs.empty() ? nullptr : hs.data(),
                                         static_cast<unsigned>(hs.size())));
}

Geom line_string(const std::vector<QPointF>& pts)
{
    if (pts.size() < 2 || !finite_all(pts))
        return nullptr;
    GEOSCoordSequence* s = sequence(pts, false);
    return Geom(s ? GEOSGeom_createLineString_r(context(), s) : nullptr);
}

Geom point(double x, double y) { return Geom(GEOSGeom_createPointFromXY_r(context(), x, y)); }

Geom clone(const GEOSGeometry* g) { return Geom(g ? GEOSGeom_clone_r(context(), g) : nullptr); }

// A failed test returns 2 and counts as empty, so callers skip the geometry instead of reading
// from it.
bool is_empty(const GEOSGeometry* g) { return !g || GEOSisEmpty_r(context(), g) != 0; }

// Here a failed test counts as invalid, which sends the geometry through the zero-width buffer in
// repaired.
bool is_valid(const GEOSGeometry* g) { return g && GEOSisValid_r(context(), g) == 1; }

// A failure also reads as 0, so it cannot be told from a shape without area.
double area(const GEOSGeometry* g)
{
    double a = 0.0;
    if (!g || !GEOSArea_r(context(), g, &a))
        return 0.0;
    return a;
}

std::optional<std::array<double, 4>> bounds(const GEOSGeometry* g)
{
    if (is_empty(g))
        return std::nullopt;
    double x0, y0, x1, y1;
    if (!GEOSGeom_getXMin_r(context(), g, &x0) || !GEOSGeom_getYMin_r(context(), g, &y0) ||
        !GEOSGeom_getXMax_r(context(), g, &x1) || !GEOSGeom_getYMax_r(context(), g, &y1))
        return std::nullopt;
    return std::array<double, 4>{x0, y0, x1, y1};
}

Geom repaired(const GEOSGeometry* g)
{
    if (!g)
        return nullptr;
    if (is_valid(g))
        return clone(g);
    return buffer(g, 0.0);
}

// A negative width shrinks a polygon. quadsegs is the number of edges per quarter circle: with 8,
// a buffered point becomes a 32-sided ring.
Geom buffer(const GEOSGeometry* g, double width, int quadsegs)
{
    return Geom(g ? GEOSBuffer_r(context(), g, width, quadsegs) : nullptr);
}

Geom unite(const GEOSGeometry* a, const GEOSGeometry* b)
{
    return Geom(a && b ? GEOSUnion_r(context(), a, b) : nullptr);
}

Geom unary_union(const std::vector<const GEOSGeometry*>& parts)
{
    std::vector<GEOSGeometry*> copies;
    // The collection takes ownership of its members, so it gets clones and the caller's parts stay
    // untouched. Null parts, and parts that fail to clone, are left out of the union.
    for (const GEOSGeometry* p : parts)
        if (p)
            if (GEOSGeometry* c = GEOSGeom_clone_r(context(), p))
                copies.push_back(c);
    if (copies.empty())
        return nullptr;
    Geom coll(GEOSGeom_createCollection_r(context(), GEOS_GEOMETRYCOLLECTION, copies.data(),
                                          static_cast<unsigned>(copies.size())));
    if (!coll) {
        for (GEOSGeometry* c : copies)
            GEOSGeom_destroy_r(context(), c);
        return nullptr;
    }
    return Geom(GEOSUnaryUnion_r(context(), coll.get()));
}

Geom intersection(const GEOSGeometry* a, const GEOSGeometry* b)
{
    return Geom(a && b ? GEOSIntersection_r(context(), a, b) : nullptr);
}

Geom line_merge(const GEOSGeometry* g)
{
    return Geom(g ? GEOSLineMerge_r(context(), g) : nullptr);
}

Geom difference(const GEOSGeometry* a, const GEOSGeometry* b)
{
    return Geom(a && b ? GEOSDifference_r(context(), a, b) : nullptr);
}

// Covers accepts points on the outline, contains does not: for the unit square, (0, 0.5) is
// covered but not contained. The prepared variants differ in the same way.
std::optional<bool> covers(const GEOSGeometry* a, const GEOSGeometry* b)
{
    if (!a || !b)
        return std::nullopt;
    return pred(GEOSCovers_r(context(), a, b));
}

std::optional<bool> contains(const GEOSGeometry* a, const GEOSGeometry* b)
{
    if (!a || !b)
        return std::nullopt;
    return pred(GEOSContains_r(context(), a, b));
}

std::optional<bool> intersects(const GEOSGeometry* a, const GEOSGeometry* b)
{
    if (!a || !b)
        return std::nullopt;
    return pred(GEOSIntersects_r(context(), a, b));
}

// The prepared form refers to g without copying it, so g must outlive it.
Prepared prepare(const GEOSGeometry* g) { return Prepared(g ? GEOSPrepare_r(context(), g) : nullptr); }

std::optional<bool> covers_xy(const GEOSPreparedGeometry* p, double x, double y)
{
    if (!p)
        return std::nullopt;
    Geom pt = point(x, y);
    if (!pt)
        return std::nullopt;
    return pred(GEOSPreparedCovers_r(context(), p, pt.get()));
}

std::optional<bool> contains_xy(const GEOSPreparedGeometry* p, double x, double y)
{
    if (!p)
        return std::nullopt;
    Geom pt = point(x, y);
    if (!pt)
        return std::nullopt;
    return pred(GEOSPreparedContains_r(context(), p, pt.get()));
}

std::optional<bool> intersects(const GEOSPreparedGeometry* p, const GEOSGeometry* g)
{
    if (!p || !g)
        return std::nullopt;
    return pred(GEOSPreparedIntersects_r(context(), p, g));
}

std::optional<bool> covers(const GEOSPreparedGeometry* p, const GEOSGeometry* g)
{
    if (!p || !g)
        return std::nullopt;
    return pred(GEOSPreparedCovers_r(context(), p, g));
}

std::optional<bool> contains_properly(const GEOSPreparedGeometry* p, const GEOSGeometry* g)
{
    if (!p || !g)
        return std::nullopt;
    return pred(GEOSPreparedContainsProperly_r(context(), p, g));
}

std::vector<Geom> explode_polygons(const GEOSGeometry* g)
{
    std::vector<Geom> out;
    if (is_empty(g))
        return out;
    const int type = GEOSGeomTypeId_r(context(), g);
    if (type == GEOS_POLYGON) {
        // A clone that fails is still added, as an empty handle; area and is_empty accept one.
        out.push_back(clone(g));
    } else if (type == GEOS_MULTIPOLYGON) {
        const int n = GEOSGetNumGeometries_r(context(), g);
        for (int i = 0; i < n; ++i) {
            const GEOSGeometry* m = GEOSGetGeometryN_r(context(), g, i);
            if (!is_empty(m))
                out.push_back(clone(m));
        }
    }
    return out;
}

std::vector<QPointF> exterior_ring(const GEOSGeometry* poly)
{
    if (is_empty(poly) || GEOSGeomTypeId_r(context(), poly) != GEOS_POLYGON)
        return {};
    // The ring is borrowed from the polygon and its points are copied out, so the list stays
    // usable after the polygon is gone.
    return ring_points(GEOSGetExteriorRing_r(context(), poly));
}

std::vector<std::vector<QPointF>> interior_rings(const GEOSGeometry* poly)
{
    std::vector<std::vector<QPointF>> out;
    if (is_empty(poly) || GEOSGeomTypeId_r(context(), poly) != GEOS_POLYGON)
        return out;
    const int n = GEOSGetNumInteriorRings_r(context(), poly);
    for (int i = 0; i < n; ++i)
        out.push_back(ring_points(GEOSGetInteriorRingN_r(context(), poly, i)));
    return out;
}

std::vector<std::vector<QPointF>> line_strings(const GEOSGeometry* g)
{
    std::vector<std::vector<QPointF>> out;
    collect_lines(g, out);
    return out;
}

double length(const GEOSGeometry* g)
{
    double len = 0.0;
    if (!g || !GEOSLength_r(context(), g, &len))
        return 0.0;
    return len;
}

// Failure is nullopt and not 0, because 0 is a real answer for geometries that touch or overlap.
std::optional<double> distance(const GEOSGeometry* a, const GEOSGeometry* b)
{
    double d = 0.0;
    if (!a || !b || !GEOSDistance_r(context(), a, b, &d))
        return std::nullopt;
    return d;
}

// mitre_limit bounds how far a sharp corner may reach, as a multiple of the width: at width 2 and
// limit 5, a tip more than 10 from its vertex is cut off.
Geom buffer_flat_mitre(const GEOSGeometry* g, double width, int quadsegs, double mitre_limit)
{
    return Geom(g ? GEOSBufferWithStyle_r(context(), g, width, quadsegs, GEOSBUF_CAP_FLAT, GEOSBUF_JOIN_MITRE,
                                          mitre_limit)
                  : nullptr);
}

// This simplification does not preserve topology, so a polygon can come back invalid or empty;
// test the result before using it.
Geom simplify(const GEOSGeometry* g, double tolerance)
{
    return Geom(g ? GEOSSimplify_r(context(), g, tolerance) : nullptr);
}

Geom offset_curve_mitre(const GEOSGeometry* g, double width, int quadsegs, double mitre_limit)
{
    return Geom(g ? GEOSOffsetCurve_r(context(), g, width, quadsegs, GEOSBUF_JOIN_MITRE, mitre_limit) : nullptr);
}

Geom boundary(const GEOSGeometry* g) { return Geom(g ? GEOSBoundary_r(context(), g) : nullptr); }

std::optional<QPointF> nearest_point(const GEOSGeometry* g, double x, double y)
{
    Geom pt = point(x, y);
    if (!g || !pt || is_empty(g))
        return std::nullopt;
    // The sequence holds two points in argument order: index 0 lies on g, index 1 is the query
    // point. It belongs to this function, so it is destroyed before the read is judged and both
    // outcomes free it.
    GEOSCoordSequence* s = GEOSNearestPoints_r(context(), g, pt.get());
    if (!s)
        return std::nullopt;
    double px = 0.0, py = 0.0;
    const bool ok = GEOSCoordSeq_getXY_r(context(), s, 0, &px, &py) != 0;
    GEOSCoordSeq_destroy_r(context(), s);
    if (!ok)
        return std::nullopt;
    return QPointF(px, py);
}

Geom polygonize(const GEOSGeometry* lines)
{
    if (!lines)
        return nullptr;
    const GEOSGeometry* in[] = {lines};
    return Geom(GEOSPolygonize_r(context(), in, 1));
}

std::optional<QPointF> point_on_surface(const GEOSGeometry* g)
{
    Geom p(g ? GEOSPointOnSurface_r(context(), g) : nullptr);
    // An empty geometry yields an empty point, which has no coordinates to read; this test also
    // catches the null handle of a failed call.
    if (is_empty(p.get()))
        return std::nullopt;
    double x = 0.0, y = 0.0;
    if (!GEOSGeomGetX_r(context(), p.get(), &x) || !GEOSGeomGetY_r(context(), p.get(), &y))
        return std::nullopt;
    return QPointF(x, y);
}

} // namespace geos
