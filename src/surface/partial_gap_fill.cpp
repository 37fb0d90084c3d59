#include "surface/partial_gap_fill.h"

#include "surface/partial_contours.h"
#include "surface/ring_containment.h"
#include "surface/tin_triangulation.h"
#include "surface/triangle_runs.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// Positions relative to one survey point keep seven-digit coordinates exact enough for
// the overlays.
struct Frame {
    double ox = 0, oy = 0;
    QPointF at(const Point& p) const { return {p.east - ox, p.north - oy}; }
};

using Key = std::pair<long long, long long>;
Key key_of(const QPointF& q) { return {std::llround(q.x() * 1e6), std::llround(q.y() * 1e6)}; }

double area2(const QPointF& a, const QPointF& b, const QPointF& c)
{
    return (b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y());
}

geos::Geom polygon_of(const Frame& f, const TinTriangle& t)
{
    const QPointF a = f.at(*t[0]), b = f.at(*t[1]), c = f.at(*t[2]);
    if (std::fabs(area2(a, b, c)) <= 1e-12)
        return nullptr;
    return geos::polygon({a, b, c, a});
}

// The area in the frame.
geos::Geom shifted(const Frame& f, const GEOSGeometry* area)
{
    auto move = [&](std::vector<QPointF> ring) {
        for (QPointF& q : ring)
            q -= QPointF(f.ox, f.oy);
        return ring;
    };
    std::vector<geos::Geom> parts;
    std::vector<const GEOSGeometry*> raw;
    for (const geos::Geom& part : geos::explode_polygons(area)) {
        std::vector<std::vector<QPointF>> holes;
        for (const auto& h : geos::interior_rings(part.get()))
            holes.push_back(move(h));
        if (geos::Geom g = geos::polygon(move(geos::exterior_ring(part.get())), holes)) {
            raw.push_back(g.get());
            parts.push_back(std::move(g));
        }
    }
    return raw.empty() ? nullptr : geos::unary_union(raw);
}

geos::Geom union_of(const Frame& f, const std::vector<const TinTriangle*>& tris)
{
    std::vector<geos::Geom> owned;
    std::vector<const GEOSGeometry*> raw;
    for (const TinTriangle* t : tris)
        if (geos::Geom g = polygon_of(f, *t)) {
            raw.push_back(g.get());
            owned.push_back(std::move(g));
        }
    return raw.empty() ? nullptr : geos::unary_union(raw);
}

// The union of triangles that meet edge to edge without overlapping (a piece of one
// triangulation): GEOS's coverage union, much faster than the general one; where the
// pieces do not meet so (a corner on another's edge) it fails or its area differs, and
// the general union serves.
geos::Geom union_of_tiling(const Frame& f, const std::vector<const TinTriangle*>& tris)
{
    std::vector<GEOSGeometry*> owned;
    double sum = 0;
    for (const TinTriangle* t : tris)
        if (geos::Geom g = polygon_of(f, *t)) {
            sum += geos::area(g.get());
            owned.push_back(g.release());
        }
    if (owned.empty())
        return nullptr;
    geos::Geom coll(GEOSGeom_createCollection_r(geos::context(), GEOS_GEOMETRYCOLLECTION, owned.data(),
                                                static_cast<unsigned>(owned.size())));
    if (!coll) {
        for (GEOSGeometry* g : owned)
            GEOSGeom_destroy_r(geos::context(), g);
        return union_of(f, tris);
    }
    geos::Geom u(GEOSCoverageUnion_r(geos::context(), coll.get()));
    if (u && geos::is_valid(u.get()) && std::fabs(geos::area(u.get()) - sum) <= 1e-9 * std::max(1.0, sum))
        return u;
    return union_of(f, tris);
}

// The corners of the area's rings, sorted by east.
std::vector<QPointF> ring_corners(const GEOSGeometry* area)
{
    std::vector<QPointF> out;
    for (const geos::Geom& part : geos::explode_polygons(area)) {
        for (const QPointF& q : geos::exterior_ring(part.get()))
            out.push_back(q);
        for (const auto& r : geos::interior_rings(part.get()))
            out.insert(out.end(), r.begin(), r.end());
    }
    std::sort(out.begin(), out.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return out;
}

// A removed triangle can leave ground bare only where it reaches the outline of the
// area: a corner not strictly inside it, or a corner of the outline on the triangle.
bool reaches_outline(const TinTriangle& t, const RingContainment& rc, const std::vector<QPointF>& corners)
{
    for (const PointPtr& p : t.p)
        if (!rc.strictly_inside(p->east, p->north))
            return true;
    const QPointF a(t[0]->east, t[0]->north), b(t[1]->east, t[1]->north), c(t[2]->east, t[2]->north);
    const double x0 = std::min({a.x(), b.x(), c.x()}), x1 = std::max({a.x(), b.x(), c.x()});
    const double y0 = std::min({a.y(), b.y(), c.y()}), y1 = std::max({a.y(), b.y(), c.y()});
    auto it = std::lower_bound(corners.begin(), corners.end(), x0, [](const QPointF& q, double x) { return q.x() < x; });
    const double s = area2(a, b, c) >= 0 ? 1.0 : -1.0;
    for (; it != corners.end() && it->x() <= x1; ++it)
        if (it->y() >= y0 && it->y() <= y1 && s * area2(a, b, *it) >= 0 && s * area2(b, c, *it) >= 0 &&
            s * area2(c, a, *it) >= 0)
            return true;
    return false;
}

// reaches_outline of each triangle (with all three corners), in parallel runs.
std::vector<char> reaching_flags(const std::vector<TinTriangle>& tris, const RingContainment& rc,
                                 const std::vector<QPointF>& corners)
{
    std::vector<char> out(tris.size(), 0);
    triangle_runs::in_runs(tris.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            out[i] = tris[i][0] && tris[i][1] && tris[i][2] && reaches_outline(tris[i], rc, corners) ? 1 : 0;
    });
    return out;
}

// Every triangle of `tris` lies in the area (in the frame): with the area passed over,
// they leave no ground bare. Triangles on the outline take GEOS's full relate, so runs
// share the work, each with its own prepared copy (the index is built on first use).
bool all_in_area(const Frame& f, const std::vector<const TinTriangle*>& tris, const GEOSGeometry* area)
{
    const geos::Geom U = shifted(f, area);
    if (!U)
        return false;
    const std::size_t n = tris.size();
    const unsigned threads = n > 256 ? surface_worker_threads() : 1;
    std::vector<char> fails(threads, 0);
    parallel_tasks(threads, threads, [&](std::size_t r) {
        const geos::Geom mine = geos::clone(U.get());
        const geos::Prepared in = mine ? geos::prepare(mine.get()) : nullptr;
        if (!in) {
            fails[r] = 1;
            return;
        }
        for (std::size_t i = n * r / threads; i < n * (r + 1) / threads && !fails[r]; ++i)
            if (geos::Geom g = polygon_of(f, *tris[i]); g && !geos::covers(in.get(), g.get()).value_or(false))
                fails[r] = 1;
    });
    return std::find(fails.begin(), fails.end(), 1) == fails.end();
}

std::array<const Point*, 3> sorted_corners(const TinTriangle& t)
{
    std::array<const Point*, 3> k{t[0].get(), t[1].get(), t[2].get()};
    std::sort(k.begin(), k.end());
    return k;
}

// One gap, triangulated with its rings as constraints; false when that does not cover it.
bool fill_gap(const GEOSGeometry* gap, const Frame& f, const std::map<Key, PointPtr>& at,
              const std::vector<PointPtr>& inner_candidates, std::vector<TinTriangle>& out)
{
    std::vector<PointPtr> vx;
    std::map<const Point*, int> index;
    auto id = [&](const PointPtr& p) {
        auto [it, fresh] = index.emplace(p.get(), static_cast<int>(vx.size()));
        if (fresh)
            vx.push_back(p);
        return it->second;
    };
    std::vector<std::pair<int, int>> segments;
    std::vector<std::vector<QPointF>> rings{geos::exterior_ring(gap)};
    for (auto& r : geos::interior_rings(gap))
        rings.push_back(std::move(r));
    for (const auto& ring : rings) {
        std::vector<int> ids;
        for (const QPointF& q : ring)
            if (auto it = at.find(key_of(q)); it != at.end()) // a rounding corner is passed over
                if (ids.empty() || ids.back() != id(it->second))
                    ids.push_back(id(it->second));
        if (ids.size() >= 2 && ids.front() == ids.back())
            ids.pop_back();
        for (std::size_t i = 0; i < ids.size(); ++i)
            segments.emplace_back(ids[i], ids[(i + 1) % ids.size()]);
    }
    const RingContainment rc = RingContainment::of(gap);
    for (const PointPtr& p : inner_candidates) {
        const QPointF q = f.at(*p);
        if (rc.strictly_inside(q.x(), q.y()))
            id(p);
    }
    if (vx.size() < 3)
        return false;
    std::vector<PlanXY> xy;
    for (const PointPtr& p : vx)
        xy.push_back({f.at(*p).x(), f.at(*p).y()});
    double covered = 0;
    std::vector<TinTriangle> made;
    for (const IndexTriangle& t : constrained_triangulate(xy, segments)) {
        TinTriangle tri{{vx[static_cast<std::size_t>(t[0])], vx[static_cast<std::size_t>(t[1])],
                         vx[static_cast<std::size_t>(t[2])]}};
        covered += std::fabs(area2(f.at(*tri[0]), f.at(*tri[1]), f.at(*tri[2]))) / 2;
        made.push_back(std::move(tri));
    }
    const double want = geos::area(gap);
    if (std::fabs(covered - want) > 1e-6 * std::max(1.0, want))
        return false;
    out.insert(out.end(), made.begin(), made.end());
    return true;
}

} // namespace

GapFill fill_removed_ground(const std::vector<TinTriangle>& removed, const std::vector<TinTriangle>& added,
                            const GEOSGeometry* area, bool outside_only,
                            const std::vector<TinTriangle>* from)
{
    GapFill out;
    if (removed.empty() || !area)
        return out;
    const RingContainment rc = RingContainment::of(area);
    const std::vector<QPointF> corners = ring_corners(area);
    std::vector<TinTriangle> reaching;
    std::vector<const TinTriangle*> cand;
    // Where the new triangles do not follow the outline, those of the new triangulation
    // that reach across it and were not taken leave bare ground inside it too: the old
    // triangles under them are looked at as well.
    std::vector<TinTriangle> untaken;
    if (from) {
        // Whether a triangle reaches the outline depends only on its corners: an added
        // triangle that repeats one of `from` reaching it reaches it too.
        const std::vector<char> from_reaches = reaching_flags(*from, rc, corners);
        const std::vector<char> added_reaches = reaching_flags(added, rc, corners);
        std::set<std::array<const Point*, 3>> taken;
        for (std::size_t i = 0; i < added.size(); ++i)
            if (added_reaches[i])
                taken.insert(sorted_corners(added[i]));
        for (std::size_t i = 0; i < from->size(); ++i)
            if (from_reaches[i] && !taken.count(sorted_corners((*from)[i])))
                untaken.push_back((*from)[i]);
    }
    const TriangleGrid under(untaken);
    const std::vector<char> removed_reaches = reaching_flags(removed, rc, corners);
    for (std::size_t i = 0; i < removed.size(); ++i) {
        const TinTriangle& t = removed[i];
        if (removed_reaches[i] || (t[0] && t[1] && t[2] && !under.empty() && under.overlaps_interior(t)))
            reaching.push_back(t);
    }
    if (reaching.empty())
        return out;
    for (const TinTriangle& t : reaching)
        cand.push_back(&t);
    // Removed triangles wholly inside the area are covered by the new ones there.
    Frame f{reaching.front()[0]->east, reaching.front()[0]->north};
    // Where the area itself is passed over and holds them all, their union less the
    // area is empty: the overlays below would find no gap.
    if (outside_only && all_in_area(f, cand, area))
        return out;
    const TriangleGrid near(reaching);
    std::vector<const TinTriangle*> cover;
    // Only added triangles over a reaching one change the difference below.
    std::vector<char> over(added.size(), 0);
    triangle_runs::in_runs(added.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            over[i] = added[i][0] && added[i][1] && added[i][2] && near.box_meets(added[i]) &&
                      near.overlaps_interior(added[i]);
    });
    for (std::size_t i = 0; i < added.size(); ++i)
        if (over[i])
            cover.push_back(&added[i]);
    geos::Geom A = union_of(f, cand);
    if (!A)
        return out;
    geos::Geom B = union_of_tiling(f, cover);
    geos::Geom H = B ? geos::difference(A.get(), B.get()) : geos::clone(A.get());
    // Inside the area the new triangles are what the build asked for.
    if (geos::Geom U = outside_only ? shifted(f, area) : nullptr; H && U)
        H = geos::difference(H.get(), U.get());
    if (!H || geos::is_empty(H.get()))
        return out;
    // First the new triangulation's own triangles that lie in a gap. Those added already
    // stay out: a sliver's area is below the tolerance of the test, so it would pass as
    // lying in any gap its box meets and stand twice.
    std::set<std::array<const Point*, 3>> in_added;
    if (from)
        for (const TinTriangle& t : added)
            if (t[0] && t[1] && t[2] && near.box_meets(t))
                in_added.insert(sorted_corners(t));
    if (from)
        for (const TinTriangle& t : *from) {
            if (!t[0] || !t[1] || !t[2] || !near.box_meets(t) || in_added.count(sorted_corners(t)))
                continue;
            geos::Geom g = polygon_of(f, t);
            if (!g)
                continue;
            const double whole = geos::area(g.get());
            geos::Geom in = geos::intersection(g.get(), H.get());
            if (!in || geos::area(in.get()) < whole - 1e-9 * std::max(1.0, whole))
                continue;
            out.filling.push_back(t);
            H = geos::difference(H.get(), g.get());
            if (!H || geos::is_empty(H.get()))
                return out;
        }
    std::map<Key, PointPtr> at;
    for (const auto* list : {&cand, &cover})
        for (const TinTriangle* t : *list)
            for (const PointPtr& p : t->p)
                at.emplace(key_of(f.at(*p)), p);
    std::vector<PointPtr> inner;
    for (const TinTriangle* t : cand)
        inner.insert(inner.end(), t->p.begin(), t->p.end());
    std::sort(inner.begin(), inner.end());
    inner.erase(std::unique(inner.begin(), inner.end()), inner.end());
    for (const geos::Geom& gap : geos::explode_polygons(H.get())) {
        const double a = geos::area(gap.get());
        if (a <= 1e-7)
            continue; // rounding of the overlay
        out.gap_area += a;
        if (fill_gap(gap.get(), f, at, inner, out.filling))
            continue;
        out.bare_area += a;
        if (!outside_only && area) {
            geos::Geom U = shifted(f, area);
            geos::Geom in = U ? geos::intersection(gap.get(), U.get()) : nullptr;
            out.bare_inside_area += in ? geos::area(in.get()) : a;
        }
    }
    return out;
}
