/*
 * Turns a choice of boundary indices into the triangles that fill them. Boundaries become repaired
 * polygons, overlapping ones are merged into parts, and a part gets either a constrained
 * triangulation that follows its rings or the Delaunay triangles whose centroids it covers. When
 * only some boundaries are chosen and triangles already exist, the zone where chosen and unchosen
 * boundaries meet is added, unless the constrained way succeeds for every part. Triangles travel
 * as ascending triples of indices into the relief points, so the coordinate array must list those
 * points in the same order.
 */
#include "surface/tin_build_scope.h"

#include "surface/structural_line_tin.h"

#include "app/debug_log.h"
#include "geometry/plan_geometry.h"
#include "surface/outline_crossings.h"
#include "surface/parallel_tasks.h"
#include "surface/ring_containment.h"
#include "surface/surface_host.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace {

// Smallest polygon area kept; slivers left over by intersections and repairs fall below it. A
// strip of 0.005 by 0.01 has an area of 5e-5 and is dropped, one of 0.02 by 0.01 has 2e-4 and
// stays.
constexpr double MIN_AREA = 1e-4;

// The host may answer null instead of a list, so a shared empty vector stands in and callers can
// hold a reference either way. They work on the host's list through that reference, so it must not
// change while they run.
const std::vector<SurfaceBoundary>& boundaries_of(SurfaceHost& host)
{
    static const std::vector<SurfaceBoundary> none;
    ModelList<SurfaceBoundary>* list = host.completed_contours();
    return list ? list->vec() : none;
}

// Null for no parts. The result owns its geometry while the inputs are only borrowed, so a single
// part is cloned, which also saves computing a union.
geos::Geom union_of(const std::vector<const GEOSGeometry*>& parts)
{
    if (parts.empty())
        return nullptr;
    if (parts.size() == 1)
        return geos::clone(parts[0]);
    return geos::unary_union(parts);
}

// The polygons of a geometry, each repaired and at least MIN_AREA.
std::vector<geos::Geom> usable_polygons(const GEOSGeometry* g)
{
    std::vector<geos::Geom> out;
    for (geos::Geom& p : geos::explode_polygons(g)) {
        if (geos::area(p.get()) < MIN_AREA)
            continue;
        geos::Geom r = geos::repaired(p.get());
        if (!r || geos::is_empty(r.get()) || geos::area(r.get()) < MIN_AREA)
            continue;
        // A repair can split a polygon, so its result is taken apart again and each piece is
        // measured on its own; a large repaired shape may still contain pieces that are too small.
        for (geos::Geom& q : geos::explode_polygons(r.get()))
            if (geos::area(q.get()) >= MIN_AREA)
                out.push_back(std::move(q));
    }
    return out;
}

} // namespace

// The list order is kept, so a relief index means the place in this filtered list and not in the
// host's points. An unset situational flag counts as false and keeps the point. From A, null, S
// (situational) and B the result is A, B, and B has relief index 1.
std::vector<PointPtr> relief_points_of(const std::vector<PointPtr>& points)
{
    std::vector<PointPtr> out;
    out.reserve(points.size());
    for (const PointPtr& p : points)
        if (p && !p->situational.value_or(false))
            out.push_back(p);
    return out;
}

// The result is ascending, distinct and within 0 to n - 1, which complement_indices needs for its
// binary search and boundary_polygons for its unchecked access. With n = 4, {3, 1, 7, 3, -1}
// becomes {1, 3}.
std::vector<int> normalized_indices(const std::vector<int>& indices, int n)
{
    std::vector<int> out;
    for (int i : indices)
        if (i >= 0 && i < n)
            out.push_back(i);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Null points and points with a non-finite coordinate are left out before the count: four points
// of which one is NaN still make a triangle, two usable points make nothing. The repair may turn a
// ring that crosses itself into several polygons, so callers must accept a multi-part shape.
geos::Geom boundary_polygon(const SurfaceBoundary& contour)
{
    std::vector<QPointF> ring;
    for (const PointPtr& p : contour)
        if (p && std::isfinite(p->east) && std::isfinite(p->north))
            ring.emplace_back(p->east, p->north);
    if (ring.size() < 3)
        return nullptr;
    geos::Geom poly = geos::polygon(ring);
    if (!poly)
        return nullptr;
    geos::Geom r = geos::repaired(poly.get());
    if (!r || geos::is_empty(r.get()) || geos::area(r.get()) < MIN_AREA)
        return nullptr;
    return r;
}

// Prepares what later tests against a region need: its box, the prepared shape, a slightly widened
// shape and the outer ring. The polygon is repaired here again, so callers can pass pieces
// straight from an intersection or union. Nothing comes back for a null or empty polygon or one
// below MIN_AREA.
std::optional<RegionEntry> _region_entry_from_polygon(const GEOSGeometry* polygon, const RegionTag& tag)
{
    if (!polygon || geos::is_empty(polygon))
        return std::nullopt;
    geos::Geom poly = geos::repaired(polygon);
    if (!poly || geos::is_empty(poly.get()) || geos::area(poly.get()) < MIN_AREA)
        return std::nullopt;
    RegionEntry e;
    e.pair = tag;
    if (auto b = geos::bounds(poly.get()))
        e.bbox = *b;
    const double side = std::max(e.bbox[2] - e.bbox[0], e.bbox[3] - e.bbox[1]);
    // The margin grows with the region: a box whose longer side is 5000 gets 0.005, one of 100 or
    // less gets the floor of 1e-4.
    geos::Geom buf = geos::buffer(poly.get(), std::max(1e-4, 1e-6 * side));
    // A GEOS prepared geometry refers to the geometry it was made from. That is why poly and buf
    // are moved into the entry as well: they have to live as long as their prepared forms.
    e.prepared = geos::share(geos::prepare(poly.get()));
    if (buf && !geos::is_empty(buf.get())) {
        e.prepared_buffer = geos::share(geos::prepare(buf.get()));
        e.poly_buffer = geos::share(std::move(buf));
    }
    // The outer ring: the polygon's own, or the first polygon's of a repaired multi-part.
    std::vector<QPointF> ring = geos::exterior_ring(poly.get());
    if (ring.empty()) {
        auto parts = geos::explode_polygons(poly.get());
        if (!parts.empty())
            ring = geos::exterior_ring(parts.front().get());
    }
    e.path = std::move(ring);
    e.poly = geos::share(std::move(poly));
    // Without a usable buffer the region itself takes its place, so poly_buffer is set either way
    // and tests against it merely lose the margin.
    if (!e.poly_buffer) {
        e.poly_buffer = e.poly;
        e.prepared_buffer = e.prepared;
    }
    return e;
}

// The tag carries the boundary's index twice, which tells such a region from an overlap of two
// boundaries. Indices out of range and boundaries that form no polygon are passed over, so the
// result can be shorter than the list and must not be matched to it by position.
std::vector<RegionEntry> region_entries_for_contour_indices(SurfaceHost& host, const std::vector<int>& indices)
{
    const auto& bs = boundaries_of(host);
    std::vector<RegionEntry> out;
    for (int i : indices) {
        if (i < 0 || i >= static_cast<int>(bs.size()))
            continue;
        geos::Geom poly = boundary_polygon(bs[static_cast<std::size_t>(i)]);
        if (!poly)
            continue;
        if (auto e = _region_entry_from_polygon(poly.get(), RegionTag::numbers(i, i)))
            out.push_back(std::move(*e));
    }
    return out;
}

// Starts from the single regions and returns them unchanged whenever the union yields nothing
// usable. A merged region no longer belongs to one boundary, so its tag starts with -1: a lone
// merged polygon is (-1, -1), three separate ones are (-1, 0), (-1, 1) and (-1, 2).
std::vector<RegionEntry> union_region_entries_for_contour_indices(SurfaceHost& host, const std::vector<int>& indices)
{
    std::vector<RegionEntry> per = region_entries_for_contour_indices(host, indices);
    if (per.size() <= 1)
        return per;
    std::vector<const GEOSGeometry*> parts;
    for (const RegionEntry& e : per)
        parts.push_back(e.poly.get());
    geos::Geom u = geos::unary_union(parts);
    if (!u || geos::is_empty(u.get()))
        return per;
    std::vector<geos::Geom> polys = geos::explode_polygons(u.get());
    if (polys.empty())
        return per;
    std::vector<RegionEntry> out;
    if (polys.size() == 1) {
        if (auto e = _region_entry_from_polygon(polys[0].get(), RegionTag::numbers(-1, -1)))
            out.push_back(std::move(*e));
    } else {
        for (std::size_t k = 0; k < polys.size(); ++k)
            if (auto e = _region_entry_from_polygon(polys[k].get(), RegionTag::numbers(-1, static_cast<int>(k))))
                out.push_back(std::move(*e));
    }
    return out.empty() ? per : out;
}

// Intersects the boundaries of a with those of b and makes one region of each usable polygon in
// the overlap, tagged with the lower index first. With a = {2} and b = {0, 2} only the pair (0, 2)
// is tried, since a boundary is not paired with itself.
std::vector<RegionEntry> collect_overlap_regions(SurfaceHost& host, const std::vector<int>& a,
                                                 const std::vector<int>& b)
{
    const auto& bs = boundaries_of(host);
    std::vector<RegionEntry> out;
    if (bs.size() < 2)
        return out;
    // A boundary can occur in many pairs, so its polygon is made on first use and kept. One that
    // forms no polygon is stored as null and not tried again. The map owns the polygons, and the
    // pointers lent by poly_of hold until the function ends.
    std::map<int, geos::Geom> polys;
    auto poly_of = [&](int i) -> const GEOSGeometry* {
        if (i < 0 || i >= static_cast<int>(bs.size()))
            return nullptr;
        auto it = polys.find(i);
        if (it == polys.end())
            it = polys.emplace(i, boundary_polygon(bs[static_cast<std::size_t>(i)])).first;
        return it->second.get();
    };
    // Pairs are unordered: with a = {1, 2} and b = {1, 2}, the pair (1, 2) is intersected and (2,
    // 1) is then skipped.
    std::set<std::pair<int, int>> done;
    for (int i : a)
        for (int j : b) {
            if (i == j)
                continue;
            const std::pair<int, int> key{std::min(i, j), std::max(i, j)};
            if (!done.insert(key).second)
                continue;
            const GEOSGeometry* pi = poly_of(i);
            const GEOSGeometry* pj = poly_of(j);
            if (!pi || !pj)
                continue;
            geos::Geom inter = geos::intersection(pi, pj);
            if (!inter || geos::is_empty(inter.get()))
                continue;
            for (geos::Geom& part : usable_polygons(inter.get()))
                if (auto e = _region_entry_from_polygon(part.get(), RegionTag::numbers(key.first, key.second)))
                    out.push_back(std::move(*e));
        }
    // The log entry is a side matter: a host that throws here must not cost the caller the regions
    // already found.
    try {
        host.log_tin_debug(QStringLiteral("OVERLAP"), QStringLiteral("regions=%1").arg(out.size()));
    } catch (...) {
    }
    return out;
}

// Two entries count as the same when their tags match and their boxes agree after rounding to
// 1e-4; the shapes themselves are not compared. The first one stays. Left sides at 10.00001 and
// 10.00004 both round to 10.0000 and so agree. Entries without a polygon are dropped.
std::vector<RegionEntry> _dedupe_overlap_region_entries(const std::vector<RegionEntry>& entries)
{
    std::vector<RegionEntry> out;
    std::vector<std::pair<RegionTag, std::array<double, 4>>> seen;
    auto r4 = [](double v) { return std::nearbyint(v * 1e4) / 1e4; };
    for (const RegionEntry& e : entries) {
        if (!e.poly)
            continue;
        std::array<double, 4> key{r4(e.bbox[0]), r4(e.bbox[1]), r4(e.bbox[2]), r4(e.bbox[3])};
        bool dup = false;
        for (const auto& s : seen)
            if (s.first == e.pair && s.second == key) {
                dup = true;
                break;
            }
        if (dup)
            continue;
        seen.emplace_back(e.pair, key);
        out.push_back(e);
    }
    return out;
}

namespace {

// The indices below n that the sorted list sel lacks.
std::vector<int> complement_indices(const std::vector<int>& sel, int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        if (!std::binary_search(sel.begin(), sel.end(), i))
            out.push_back(i);
    return out;
}

// The polygons of the listed boundaries; a boundary that makes none is left out.
std::vector<geos::Geom> boundary_polygons(const std::vector<SurfaceBoundary>& bs, const std::vector<int>& idx)
{
    std::vector<geos::Geom> out;
    // The indices are used unchecked, so idx must already lie within bs, as the lists from
    // normalized_indices and complement_indices do.
    for (int i : idx)
        if (geos::Geom g = boundary_polygon(bs[static_cast<std::size_t>(i)]))
            out.push_back(std::move(g));
    return out;
}

// The pointers are borrowed and hold only while gs lives and keeps its elements.
std::vector<const GEOSGeometry*> raw_of(const std::vector<geos::Geom>& gs)
{
    std::vector<const GEOSGeometry*> out;
    for (const auto& g : gs)
        out.push_back(g.get());
    return out;
}

} // namespace

// Pairs each chosen boundary with the unchosen ones only, so overlaps inside the choice do not
// appear. With nothing chosen, or everything, there is no seam and the result is empty.
std::vector<RegionEntry> collect_seam_overlap_with_unselected(SurfaceHost& host, const std::vector<int>& selected)
{
    const int n = static_cast<int>(boundaries_of(host).size());
    const std::vector<int> sel = normalized_indices(selected, n);
    const std::vector<int> unsel = complement_indices(sel, n);
    std::vector<RegionEntry> out;
    if (sel.empty() || unsel.empty())
        return out;
    for (int s : sel) {
        std::vector<RegionEntry> r = collect_overlap_regions(host, {s}, unsel);
        out.insert(out.end(), r.begin(), r.end());
    }
    return _dedupe_overlap_region_entries(out);
}

// The width is 2.5e-5 of the box diagonal, held between 0.08 and 0.4, then multiplied by factor. A
// diagonal of 10000 gives 0.25, and factor 4 makes that 1.0; below 3200 the floor applies, above
// 16000 the ceiling. When there are no bounds, 0.12 takes the place of the clamped value.
double _clip_buffer_m(const GEOSGeometry* polygon, double factor)
{
    const auto b = geos::bounds(polygon);
    if (!b)
        return 0.12 * factor;
    const double d = std::hypot((*b)[2] - (*b)[0], (*b)[3] - (*b)[1]);
    return std::max(0.08, std::min(0.4, d * 2.5e-5)) * factor;
}

// Lays a band along the outline of each chosen boundary and cuts it to the union of all boundary
// polygons, so it reaches into the neighbours but not beyond the outer limits. Existing triangles
// are required, and usable polygons on both the chosen and the unchosen side; otherwise there is
// nothing to stitch.
std::vector<RegionEntry> collect_boundary_stitch_regions(SurfaceHost& host, const std::vector<int>& selected)
{
    const auto& bs = boundaries_of(host);
    const int n = static_cast<int>(bs.size());
    const std::vector<int> sel = normalized_indices(selected, n);
    const std::vector<int> unsel = complement_indices(sel, n);
    std::vector<RegionEntry> out;
    if (sel.empty() || unsel.empty() || host.tin_triangles().empty())
        return out;
    const std::vector<geos::Geom> sp = boundary_polygons(bs, sel), up = boundary_polygons(bs, unsel);
    if (sp.empty() || up.empty())
        return out;
    geos::Geom S = union_of(raw_of(sp));
    geos::Geom U = union_of(raw_of(up));
    if (!S || !U || geos::is_empty(S.get()) || geos::is_empty(U.get()))
        return out;
    // One width, taken from the whole chosen area, serves every outline. With factor 4 it lies
    // between 0.32 and 1.6, and since the buffer extends to both sides of the line, the band is
    // 0.64 to 3.2 across.
    const double w = _clip_buffer_m(S.get(), 4.0);
    geos::Geom W = geos::unite(S.get(), U.get());
    if (!W)
        return out;
    for (int s : sel) {
        std::vector<QPointF> line;
        for (const PointPtr& p : bs[static_cast<std::size_t>(s)])
            if (p && std::isfinite(p->east) && std::isfinite(p->north))
                line.emplace_back(p->east, p->north);
        if (line.size() < 3)
            continue;
        // Closing the ring gives the edge from the last point back to the first its share of the
        // band.
        line.push_back(line.front());
        geos::Geom ls = geos::line_string(line);
        geos::Geom band = geos::buffer(ls.get(), w);
        geos::Geom strip = geos::intersection(band.get(), W.get());
        if (!strip)
            continue;
        for (geos::Geom& part : usable_polygons(strip.get()))
            if (auto e = _region_entry_from_polygon(part.get(), RegionTag::named(QStringLiteral("boundary"), s)))
                out.push_back(std::move(*e));
    }
    return _dedupe_overlap_region_entries(out);
}

// Nullopt means that the union failed, an empty vector that no index gave a polygon; the caller
// tells the two apart. Two squares sharing an edge come back as one part, two squares apart as
// two. A single polygon is returned as it is, without being taken apart.
std::optional<std::vector<geos::Geom>> _scope_domain_parts(SurfaceHost& host, const std::vector<int>& indices)
{
    const auto& bs = boundaries_of(host);
    const std::vector<int> idx = normalized_indices(indices, static_cast<int>(bs.size()));
    std::vector<geos::Geom> polys = boundary_polygons(bs, idx);
    if (polys.size() <= 1)
        return polys;
    geos::Geom u = geos::unary_union(raw_of(polys));
    if (!u)
        return std::nullopt;
    return geos::explode_polygons(u.get());
}

namespace {

// A hole stays only with a relief point strictly inside it.
geos::Geom part_without_spurious_holes(const GEOSGeometry* part, const std::vector<PlanXY>& coords)
{
    const std::vector<std::vector<QPointF>> holes = geos::interior_rings(part);
    if (holes.empty())
        return geos::clone(part);
    std::vector<std::vector<QPointF>> kept;
    for (const auto& h : holes) {
        geos::Geom hp = geos::polygon(h);
        geos::Prepared pp = geos::prepare(hp.get());
        if (!pp)
            continue;
        const auto hb = geos::bounds(hp.get());
        bool has_point = false;
        for (const PlanXY& c : coords) {
            // The box test is cheap and spares most exact tests, as points are tried hole by hole.
            // A point on the edge of the box cannot be strictly inside the hole, so <= and >= lose
            // nothing.
            if (hb && (c.x <= (*hb)[0] || c.x >= (*hb)[2] || c.y <= (*hb)[1] || c.y >= (*hb)[3]))
                continue;
            if (geos::contains_xy(pp.get(), c.x, c.y).value_or(false)) {
                has_point = true;
                break;
            }
        }
        if (has_point)
            kept.push_back(h);
    }
    if (kept.size() == holes.size())
        return geos::clone(part);
    geos::Geom rebuilt = geos::polygon(geos::exterior_ring(part), kept);
    // When the rebuild fails, the part is returned with all its holes rather than lost.
    return rebuilt ? std::move(rebuilt) : geos::clone(part);
}

// A triangle belongs to the part when the part covers its centroid. (Two covered
// vertices are not enough: across the notch of an L, or beside an outline edge, a
// triangle with two corners on the outline lies wholly outside.) The partial build
// removes old triangles by the same test, so old and new meet without gaps.
void delaunay_triangles_in_part(const GEOSGeometry* part, const std::vector<IndexTriangle>& delaunay,
                                const std::vector<PlanXY>& coords, std::vector<IndexTriangle>& out)
{
    const RingContainment rc = RingContainment::of(part);
    const int n = static_cast<int>(coords.size());
    const std::size_t T = delaunay.size();
    // One char per triangle and not vector<bool>, whose packed bits cannot be written by several
    // threads at once. Each run writes only the elements of its own range.
    std::vector<char> in(T, 0);
    const unsigned threads = T > 50000 ? surface_worker_threads() : 1;
    parallel_tasks(threads * 2, threads, [&](std::size_t r) {
        // The end of one run is computed by the same formula as the start of the next, so no
        // triangle is left out or tested twice: seven triangles in two runs give [0, 3) and [3,
        // 7).
        for (std::size_t i = T * r / (threads * 2); i < T * (r + 1) / (threads * 2); ++i) {
            const IndexTriangle& t = delaunay[i];
            if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[0] >= n || t[1] >= n || t[2] >= n)
                continue;
            const PlanXY& p0 = coords[static_cast<std::size_t>(t[0])];
            const PlanXY& p1 = coords[static_cast<std::size_t>(t[1])];
            const PlanXY& p2 = coords[static_cast<std::size_t>(t[2])];
            in[i] = rc.covers((p0.x + p1.x + p2.x) / 3.0, (p0.y + p1.y + p2.y) / 3.0) ? 1 : 0;
        }
    });
    // Collecting on one thread in index order makes the output independent of how the runs were
    // scheduled. The corners are sorted since sort_unique_triples buckets by the first corner and
    // compares triples corner by corner.
    for (std::size_t i = 0; i < T; ++i)
        if (in[i]) {
            IndexTriangle s = delaunay[i];
            std::sort(s.begin(), s.end());
            out.push_back(s);
        }
}

// Position along a Hilbert curve over a 65536 x 65536 grid.
std::uint64_t hilbert_key(std::uint32_t x, std::uint32_t y)
{
    std::uint64_t d = 0;
    // Goes from the top bit down, each step choosing a quarter of the current square.
    for (std::uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const std::uint32_t rx = (x & s) ? 1 : 0;
        const std::uint32_t ry = (y & s) ? 1 : 0;
        // (3 * rx) ^ ry numbers the quarters along the curve: (0,0) is 0, (0,1) is 1, (1,1) is 2
        // and (1,0) is 3. A quarter holds s * s cells, so for x = 32768, y = 0 the first step adds
        // 3 * 32768 * 32768 = 3221225472.
        d += static_cast<std::uint64_t>(s) * s * ((3 * rx) ^ ry);
        // In quarters 0 and 3 the curve runs turned, so the lower bits are swapped, and for
        // quarter 3 mirrored first, to let the next step use the same numbering. Bits from s
        // upwards are carried along but not read again.
        if (ry == 0) {
            if (rx == 1) {
                x = s - 1 - (x & (s - 1)) + (x & ~(s - 1));
                y = s - 1 - (y & (s - 1)) + (y & ~(s - 1));
            }
            std::swap(x, y);
        }
    }
    return d;
}

// The allowance is 1e-8 plus 1e-5 of the size of b, so it depends on the second argument; for b =
// 1000 it is about 0.01.
bool close_to(double a, double b) { return std::abs(a - b) <= 1e-8 + 1e-5 * std::abs(b); }

// Tries the strongest evidence first: the same object, then the same name, then the same position.
// Among relief points whose rounded positions are equal the last one wins; in the final pass by
// distance it is the first. The result is -1 when nothing matches or p is null. relief must hold
// no null entries.
int resolve_global_index(const PointPtr& p, const std::vector<PointPtr>& relief, const QHash<const Point*, int>& by_ptr,
                         const QHash<QString, int>& last_by_name)
{
    if (!p)
        return -1;
    if (auto it = by_ptr.find(p.get()); it != by_ptr.end())
        return it.value();
    if (!p->name.isEmpty())
        if (auto it = last_by_name.find(p->name); it != last_by_name.end())
            return it.value();
    auto r6 = [](double v) { return std::nearbyint(v * 1e6) / 1e6; };
    int found = -1;
    for (std::size_t i = 0; i < relief.size(); ++i)
        if (r6(relief[i]->east) == r6(p->east) && r6(relief[i]->north) == r6(p->north))
            found = static_cast<int>(i);
    if (found >= 0)
        return found;
    // Rounding can part close neighbours: 0.0000014 and 0.0000016 round to 1e-6 and 2e-6 although
    // they are only 2e-7 apart. This pass compares the differences themselves.
    for (std::size_t i = 0; i < relief.size(); ++i)
        if (std::abs(relief[i]->east - p->east) < 1e-6 && std::abs(relief[i]->north - p->north) < 1e-6)
            return static_cast<int>(i);
    return -1;
}

// The relief index of each boundary point (-1 without a match), by the rules of
// resolve_global_index; only the few boundary points are hashed.
std::vector<int> resolve_boundary_indices(const SurfaceBoundary& boundary, const std::vector<PointPtr>& relief)
{
    std::unordered_map<const Point*, int> by_ptr;
    for (const PointPtr& p : boundary)
        if (p)
            by_ptr.emplace(p.get(), -1);
    // If a point occurs more than once in relief, its first place counts, as later ones find the
    // index already set.
    for (std::size_t i = 0; i < relief.size(); ++i)
        if (auto it = by_ptr.find(relief[i].get()); it != by_ptr.end() && it->second < 0)
            it->second = static_cast<int>(i);
    QHash<const Point*, int> ptr_hits;
    QHash<QString, int> last_by_name;
    // Names are needed only for points not found by identity, which keeps the name map small.
    // QHash::insert replaces an existing value, so of several relief points with one name the last
    // is used.
    QSet<QString> wanted;
    for (const auto& [p, i] : by_ptr) {
        if (i >= 0)
            ptr_hits.insert(p, i);
        else if (!p->name.isEmpty())
            wanted.insert(p->name);
    }
    if (!wanted.isEmpty())
        for (std::size_t i = 0; i < relief.size(); ++i)
            if (wanted.contains(relief[i]->name))
                last_by_name.insert(relief[i]->name, static_cast<int>(i));
    // Null boundary points get an entry too, -1, so the result lines up with the boundary position
    // by position.
    std::vector<int> out;
    for (const PointPtr& p : boundary)
        out.push_back(resolve_global_index(p, relief, ptr_hits, last_by_name));
    return out;
}

// Local vertices of the constrained triangulation: a position seen before gives the
// vertex it got first. Positions are compared once all are known, by one sort.
// Stable LSD radix sort by a 64-bit key, one byte per pass; passes where every item has
// the same byte are skipped.
template <typename T, typename KeyOf>
void radix_sort_by(std::vector<T>& items, KeyOf key_of)
{
    // One pass counts the values of all eight bytes. The counts stay right for the later passes,
    // since reordering the items does not change how often a byte value occurs.
    std::vector<std::array<std::size_t, 256>> count(8);
    for (auto& c : count)
        c.fill(0);
    for (const T& t : items) {
        const std::uint64_t k = key_of(t);
        for (int b = 0; b < 8; ++b)
            ++count[static_cast<std::size_t>(b)][(k >> (8 * b)) & 0xff];
    }
    std::vector<T> other(items.size());
    for (int b = 0; b < 8; ++b) {
        std::array<std::size_t, 256>& c = count[static_cast<std::size_t>(b)];
        if (std::find(c.begin(), c.end(), items.size()) != c.end())
            continue;
        std::size_t at = 0;
        // Turns counts into starting places: exchange stores the place reached so far and returns
        // the old count, which then moves the place on. Counts of 2, 0, 3 become 0, 2, 2, and at
        // ends at 5.
        for (std::size_t& v : c)
            at += std::exchange(v, at);
        for (const T& t : items)
            other[c[(key_of(t) >> (8 * b)) & 0xff]++] = t;
        items.swap(other);
    }
}

// Collects vertices first and decides only in finish() which of them coincide. add() hands out
// provisional ids, so segments can be written down before the final numbering exists, and finish()
// returns the table that translates them. coords is held by reference and must outlive the object.
class CdtVertices {
public:
    explicit CdtVertices(const std::vector<PlanXY>& coords) : coords_(coords) {}
    // A provisional id of global point g.
    int add(int g)
    {
        // Adding the same point again is allowed: it gets another provisional id, and finish()
        // leads both to one local vertex.
        const PlanXY& c = coords_[static_cast<std::size_t>(g)];
        order_.push_back({c.x, c.y, g});
        return static_cast<int>(order_.size() - 1);
    }
    // Distinct positions along a Hilbert curve (insertion in that order keeps each point
    // location short) with their global indices, the first added of equal positions
    // kept; answers the local index of every provisional id.
    std::vector<int> finish(std::vector<PlanXY>& local, std::vector<int>& global_of) const
    {
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (const Entry& e : order_) {
            x0 = std::min(x0, e.x);
            y0 = std::min(y0, e.y);
            x1 = std::max(x1, e.x);
            y1 = std::max(y1, e.y);
        }
        // The longer side scales both axes, which keeps the grid cells square. The floor of 1e-9
        // prevents a division by zero when the points share one position, and also applies with no
        // points, where the box is inside out.
        const double span = std::max({x1 - x0, y1 - y0, 1e-9});
        struct Key {
            std::uint64_t h;
            double x, y;
            std::uint32_t k;
            bool operator<(const Key& o) const
            {
                // k decides the last tie, so equal positions end up side by side with the one
                // added first in front.
                return h != o.h ? h < o.h : (x != o.x ? x < o.x : (y != o.y ? y < o.y : k < o.k));
            }
        };
        std::vector<Key> keys(order_.size());
        const std::size_t n = order_.size();
        const unsigned threads = n > 50000 ? surface_worker_threads() : 1;
        parallel_tasks(threads * 2, threads, [&](std::size_t r) {
            for (std::size_t k = n * r / (threads * 2); k < n * (r + 1) / (threads * 2); ++k) {
                const Entry& e = order_[k];
                // Maps the box onto cells 0 to 65535. With x0 = 100 and a span of 200, x = 200
                // gives 32767.5 and falls into cell 32767.
                const auto gx = static_cast<std::uint32_t>((e.x - x0) / span * 65535.0);
                const auto gy = static_cast<std::uint32_t>((e.y - y0) / span * 65535.0);
                keys[k] = {hilbert_key(gx, gy), e.x, e.y, static_cast<std::uint32_t>(k)};
            }
        });
        // The keys are built in ascending k: a stable radix sort by h leaves each run of
        // equal h in k order, and sorting those short runs by the whole key gives the
        // order std::sort gives (the key is a strict total order).
        radix_sort_by(keys, [](const Key& q) { return q.h; });
        for (std::size_t i = 0; i < keys.size();) {
            std::size_t j = i + 1;
            while (j < keys.size() && keys[j].h == keys[i].h)
                ++j;
            if (j - i > 1)
                std::sort(keys.begin() + static_cast<std::ptrdiff_t>(i), keys.begin() + static_cast<std::ptrdiff_t>(j));
            i = j;
        }
        std::vector<int> local_of(order_.size(), -1);
        local.reserve(local.size() + keys.size());
        global_of.reserve(global_of.size() + keys.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const Key& q = keys[i];
            // Equal positions fall into the same cell and have the same h, so after sorting they
            // are neighbours and a look at the previous key is enough. Of three equal points the
            // third copies the local index of the second, which copied it from the first.
            if (i > 0 && keys[i - 1].x == q.x && keys[i - 1].y == q.y) {
                local_of[q.k] = local_of[keys[i - 1].k];
                continue;
            }
            local_of[q.k] = static_cast<int>(local.size());
            local.push_back({q.x, q.y});
            global_of.push_back(order_[q.k].g);
        }
        return local_of;
    }

private:
    struct Entry {
        double x, y;
        int g;
    };
    const std::vector<PlanXY>& coords_;
    // In the order of the add() calls; a provisional id is an index into this vector.
    std::vector<Entry> order_;
};

// Relief points strictly inside the part (not on an outline), tested in parallel runs
// against the part's rings bucketed by rows.
std::vector<int> strictly_inside_points(const GEOSGeometry* part, const std::vector<PlanXY>& coords,
                                       bool with_outline = false)
{
    const RingContainment rc = RingContainment::of(part);
    const unsigned threads = coords.size() > 50000 ? surface_worker_threads() : 1;
    const std::size_t runs = threads * 4;
    std::vector<std::vector<int>> found(runs);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        const std::size_t begin = coords.size() * r / runs, end = coords.size() * (r + 1) / runs;
        // Filled apart and moved in: an append beside another run's vector would bounce
        // their shared cache line between the cores.
        std::vector<int> mine;
        for (std::size_t i = begin; i < end; ++i)
            if (with_outline ? rc.covers(coords[i].x, coords[i].y) : rc.strictly_inside(coords[i].x, coords[i].y))
                mine.push_back(static_cast<int>(i));
        found[r] = std::move(mine);
    });
    std::vector<int> out;
    // The runs cover consecutive ranges and are joined in run order, so the indices ascend however
    // the threads finish.
    for (const auto& f : found)
        out.insert(out.end(), f.begin(), f.end());
    return out;
}

// The part's rings as relief indices, each vertex found by its position (to 1e-6 m);
// nothing when a vertex is no relief point (where outlines cross between points, until
// the crossing is one).
std::optional<std::vector<std::vector<int>>> rings_of_relief_points(const GEOSGeometry* part,
                                                                    const std::vector<PlanXY>& coords)
{
    // The outer ring has to come first, since cdt_triangles_in_part takes the first entry as the
    // outer chain.
    std::vector<std::vector<QPointF>> rings{geos::exterior_ring(part)};
    for (auto& h : geos::interior_rings(part))
        rings.push_back(std::move(h));
    std::vector<PlanXY> places;
    for (auto& r : rings) {
        // A closed ring repeats its first point at the end. The repeat is removed, because the
        // chain is closed later by wrapping the index round.
        if (r.size() >= 2 && r.front() == r.back())
            r.pop_back();
        for (const QPointF& q : r)
            places.push_back(PlanXY{q.x(), q.y()});
    }
    const std::vector<int> found = indices_at_places(places, coords);
    if (std::find(found.begin(), found.end(), -1) != found.end())
        return std::nullopt;
    std::vector<std::vector<int>> out;
    // found is one flat list over the rings, and k marks where the current ring begins. A ring of
    // 4 vertices followed by one of 3 takes found[0] to found[3], then found[4] to found[6].
    std::size_t k = 0;
    for (const auto& r : rings) {
        out.emplace_back(found.begin() + static_cast<std::ptrdiff_t>(k),
                         found.begin() + static_cast<std::ptrdiff_t>(k + r.size()));
        k += r.size();
    }
    return out;
}

// A constrained triangulation of the part: its rings (relief indices, the outer one
// first) are constraint chains, and the relief points strictly inside it are vertices
// (with those on its outline too when `with_outline`).
void cdt_triangles_in_part(SurfaceHost& host, const GEOSGeometry* part, const std::vector<std::vector<int>>& rings,
                           const std::vector<PlanXY>& coords, const LockedEdgeSet* locked_edges,
                           const QHash<QString, int>* name_map, std::vector<IndexTriangle>& out,
                           bool with_outline = false)
{
    if (rings.empty())
        return;
    std::vector<QPointF> outline = geos::exterior_ring(part);
    if (outline.size() >= 2 && outline.front() == outline.back())
        outline.pop_back();
    if (outline.size() < 3)
        return;
    // The locked-edge test is given the ring with its first point repeated, while outline stays
    // open for the loops that wrap round its edges.
    std::vector<QPointF> path = outline;
    path.push_back(outline.front());

    // Indices are used for both lists, so the caller must supply coords in the order of
    // relief_points_of; the count is checked here.
    const std::vector<PointPtr> relief = relief_points_of(host.points().vec());
    if (relief.size() != coords.size())
        return; // the coordinate array must describe the relief points
    CdtVertices vx(coords);
    std::vector<int> chain; // of the outer ring
    std::vector<std::pair<int, int>> raw_segments;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        std::vector<int> ids;
        // A ring vertex without a relief point is left out and its neighbours are joined directly:
        // 4, -1, 9, 7 gives the segments 4-9, 9-7 and 7-4. A ring reduced to one vertex gives a
        // segment from it to itself, which the a != b test further down removes.
        for (int g : rings[r])
            if (g >= 0)
                ids.push_back(vx.add(g));
        for (std::size_t i = 0; i < ids.size(); ++i)
            raw_segments.emplace_back(ids[i], ids[(i + 1) % ids.size()]);
        if (r == 0)
            chain = std::move(ids);
    }

    // Relief points strictly inside the part.
    std::vector<char> in_part(coords.size(), 0);
    for (const auto& r : rings)
        for (int g : r)
            if (g >= 0)
                in_part[static_cast<std::size_t>(g)] = 1;
    for (int i : strictly_inside_points(part, coords, with_outline)) {
        // With with_outline set, a ring vertex can be added here a second time; finish() merges
        // the two by position.
        vx.add(i);
        in_part[static_cast<std::size_t>(i)] = 1;
    }
    // The outlines of every boundary (those inside the part: nested or overlapping ones),
    // split where they cross, and the break-line segments with both ends among the
    // part's vertices are kept as edges, before the locked edges: a flip never crosses
    // them.
    std::vector<std::pair<int, int>> raw_inner;
    {
        const std::vector<SurfaceBoundary>& bs = boundaries_of(host);
        std::vector<std::pair<PointPtr, PointPtr>> line_edges = structural_line_segments(host.project());
        // Relief indices of the edges' ends only (a map of every relief point would cost
        // more than the edges).
        std::unordered_map<const Point*, int> relief_index;
        // Each end that is looked up later gets an entry, -1 until it is found, so the at() calls
        // below cannot throw. A point that is not among the relief points, such as a situational
        // one, stays at -1, and its edges are dropped.
        for (const SurfaceBoundary& b : bs)
            for (const PointPtr& p : b)
                relief_index.emplace(p.get(), -1);
        for (const auto& [a, b] : line_edges) {
            relief_index.emplace(a.get(), -1);
            relief_index.emplace(b.get(), -1);
        }
        for (std::size_t i = 0; i < relief.size(); ++i)
            if (auto it = relief_index.find(relief[i].get()); it != relief_index.end() && it->second < 0)
                it->second = static_cast<int>(i);
        std::vector<int> all(bs.size());
        for (std::size_t i = 0; i < bs.size(); ++i)
            all[i] = static_cast<int>(i);
        const OutlineCrossings crossings(bs);
        std::vector<std::pair<int, int>> kept_edges =
            outline_pieces(bs, all, crossings, crossings.relief_indices(coords), [&](const SurfaceBoundary& b) {
                std::vector<int> ids;
                for (const PointPtr& p : b)
                    ids.push_back(relief_index.at(p.get()));
                return ids;
            });
        for (const auto& [a, b] : line_edges)
            kept_edges.emplace_back(relief_index.at(a.get()), relief_index.at(b.get()));
        for (const auto& [ia, ib] : kept_edges) {
            if (ia < 0 || ib < 0 || !in_part[static_cast<std::size_t>(ia)] || !in_part[static_cast<std::size_t>(ib)])
                continue;
            raw_inner.emplace_back(vx.add(ia), vx.add(ib));
        }
    }

    // Locked edges identify their ends by name, so they can be used only with a name map, and an
    // unknown name drops the edge. Both ends must pass the test against the outer outline, and the
    // edge may neither repeat an outline edge nor cross one.
    if (locked_edges && name_map) {
        for (const LockedEdge& le : *locked_edges) {
            auto i1 = name_map->find(le.first);
            auto i2 = name_map->find(le.second);
            if (i1 == name_map->end() || i2 == name_map->end())
                continue;
            const int g1 = i1.value(), g2 = i2.value();
            if (g1 < 0 || g2 < 0 || g1 >= static_cast<int>(coords.size()) || g2 >= static_cast<int>(coords.size()))
                continue;
            const PlanXY p = coords[static_cast<std::size_t>(g1)];
            const PlanXY q = coords[static_cast<std::size_t>(g2)];
            if (!point_in_closed_path(p.x, p.y, path, 1e-7) || !point_in_closed_path(q.x, q.y, path, 1e-7))
                continue;
            auto eq = [](const PlanXY& a, const QPointF& v) { return close_to(a.x, v.x()) && close_to(a.y, v.y()); };
            bool skip = false;
            // An edge that coincides with an outline edge, in either direction, is already a
            // constraint.
            for (std::size_t k = 0; k < outline.size() && !skip; ++k) {
                const QPointF& u = outline[k];
                const QPointF& v = outline[(k + 1) % outline.size()];
                if ((eq(p, u) && eq(q, v)) || (eq(p, v) && eq(q, u)))
                    skip = true;
            }
            for (std::size_t k = 0; k < outline.size() && !skip; ++k) {
                const QPointF& u = outline[k];
                const QPointF& v = outline[(k + 1) % outline.size()];
                // Outline edges that share an end with the locked edge are passed over: meeting at
                // a vertex is no crossing, yet the intersection test could report it as one.
                if (eq(p, u) || eq(p, v) || eq(q, u) || eq(q, v))
                    continue;
                if (segments_intersect2d(p.x, p.y, q.x, q.y, u.x(), u.y(), v.x(), v.y()))
                    skip = true;
            }
            if (skip)
                continue;
            raw_inner.emplace_back(vx.add(g1), vx.add(g2));
        }
    }
    std::vector<PlanXY> local;
    std::vector<int> global_of;
    // All add() calls have to be made before this point, as local_of covers only the provisional
    // ids handed out so far.
    const std::vector<int> local_of = vx.finish(local, global_of);
    // The chain of distinct vertices needs three; segments keyed by their two ends.
    {
        // Counted after merging, because a chain of four ids at only two positions encloses no
        // area.
        std::set<int> distinct;
        for (int k : chain)
            distinct.insert(local_of[static_cast<std::size_t>(k)]);
        if (distinct.size() < 3)
            return;
    }
    // One set serves both loops, so an inner edge that repeats a ring segment is not passed twice
    // and the ring segment has priority. Ends are put in ascending order, which makes (7, 3) and
    // (3, 7) the same key. Segments whose ends were merged into one vertex are dropped.
    std::set<std::pair<int, int>> segs;
    std::vector<std::pair<int, int>> segments;
    for (const auto& [pa, pb] : raw_segments) {
        const int a = local_of[static_cast<std::size_t>(pa)], b = local_of[static_cast<std::size_t>(pb)];
        if (a != b && segs.insert({std::min(a, b), std::max(a, b)}).second)
            segments.emplace_back(std::min(a, b), std::max(a, b));
    }
    // The set only finds repeats; the vector keeps the order of raw_inner, with outline pieces and
    // break lines ahead of the locked edges.
    std::vector<std::pair<int, int>> inner;
    for (const auto& [pa, pb] : raw_inner) {
        const int a = local_of[static_cast<std::size_t>(pa)], b = local_of[static_cast<std::size_t>(pb)];
        if (a != b && segs.insert({std::min(a, b), std::max(a, b)}).second)
            inner.emplace_back(std::min(a, b), std::max(a, b));
    }
    if (local.size() < 3)
        return;
    const std::vector<IndexTriangle> tris = constrained_triangulate(local, segments, inner);
    for (const IndexTriangle& t : tris) {
        if (t[0] < 0 || t[1] < 0 || t[2] < 0 || t[0] >= static_cast<int>(local.size()) ||
            t[1] >= static_cast<int>(local.size()) || t[2] >= static_cast<int>(local.size()))
            continue;
        IndexTriangle g{global_of[static_cast<std::size_t>(t[0])], global_of[static_cast<std::size_t>(t[1])],
                        global_of[static_cast<std::size_t>(t[2])]};
        // Once sorted, equal corners are neighbours, so two comparisons find any repeat, and the
        // triple has the ascending form that sort_unique_triples expects.
        std::sort(g.begin(), g.end());
        if (g[0] != g[1] && g[1] != g[2])
            out.push_back(g);
    }
}

// Sorts ascending triples of indices below n and drops repeats: buckets by the first
// index (linear), then each small bucket by the other two.
void sort_unique_triples(std::vector<IndexTriangle>& t, std::size_t n)
{
    // After the running sum, bucket i occupies start[i] up to but not including start[i + 1]. With
    // n = 3 and first corners 0, 2, 0, the counts 0, 2, 0, 1 become 0, 2, 2, 3: bucket 0 has two
    // triples, bucket 1 none and bucket 2 one. First corners must lie within 0 to n - 1.
    std::vector<std::uint32_t> start(n + 1, 0);
    for (const IndexTriangle& x : t)
        ++start[static_cast<std::size_t>(x[0]) + 1];
    for (std::size_t i = 0; i < n; ++i)
        start[i + 1] += start[i];
    std::vector<IndexTriangle> out(t.size());
    {
        // The write positions move on as triples are placed, so they are a copy; start is needed
        // again for the bucket borders.
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (const IndexTriangle& x : t)
            out[fill[static_cast<std::size_t>(x[0])]++] = x;
    }
    // The buckets are sorted apart, in parallel runs.
    const unsigned threads = t.size() > 100000 ? surface_worker_threads() : 1;
    parallel_tasks(threads * 4, threads, [&](std::size_t r) {
        for (std::size_t i = n * r / (threads * 4); i < n * (r + 1) / (threads * 4); ++i)
            std::sort(out.begin() + start[i], out.begin() + start[i + 1]);
    });
    // Equal triples share a bucket and stand side by side once it is sorted, so a single pass over
    // the whole list removes them.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    t = std::move(out);
}

} // namespace

// Gives other source files access to the file-local resolver. relief must hold no null entries,
// since the searches by name and position read its points without a test.
std::vector<int> boundary_relief_indices(const SurfaceBoundary& boundary, const std::vector<PointPtr>& relief)
{
    return resolve_boundary_indices(boundary, relief);
}

// Wraps a finished list as a source that returns a reference to it, so the triangles are not
// copied. The source is used only during this call, while the caller's list is alive.
std::optional<std::vector<IndexTriangle>> build_tin_triangle_indices_for_scope(
    SurfaceHost& host, const std::vector<int>& indices, const std::vector<IndexTriangle>& delaunay,
    const std::vector<PlanXY>& coords, bool use_constrained, const LockedEdgeSet* locked_edges,
    const QHash<QString, int>* name_map)
{
    return build_tin_triangle_indices_for_scope(
        host, indices, DelaunaySource([&delaunay]() -> const std::vector<IndexTriangle>& { return delaunay; }), coords,
        use_constrained, locked_edges, name_map);
}

// A partial build first tries constrained triangulation for every part and returns if none fails.
// Otherwise the parts, widened by stitch regions when an existing surface must be joined, are
// handled one by one: constrained where the rings allow it, by the centroid filter elsewhere.
// Nullopt means that the union of several boundaries failed; an empty list means that there was
// nothing to fill. The returned triples are sorted and distinct.
std::optional<std::vector<IndexTriangle>> build_tin_triangle_indices_for_scope(
    SurfaceHost& host, const std::vector<int>& indices, const DelaunaySource& delaunay,
    const std::vector<PlanXY>& coords, bool use_constrained, const LockedEdgeSet* locked_edges,
    const QHash<QString, int>* name_map)
{
    const auto& bs = boundaries_of(host);
    const int n = static_cast<int>(bs.size());
    const std::vector<int> idx = normalized_indices(indices, n);
    if (idx.empty() || coords.empty())
        return std::vector<IndexTriangle>{};
    std::optional<std::vector<geos::Geom>> parts_opt = _scope_domain_parts(host, idx);
    if (!parts_opt) {
        if (idx.size() >= 2)
            return std::nullopt;
        return std::vector<IndexTriangle>{};
    }
    std::vector<geos::Geom> parts = std::move(*parts_opt);
    if (parts.empty() && idx.size() == 1)
        return std::vector<IndexTriangle>{};
    // several rules out taking a single boundary's own points as the ring. stitched rules out the
    // constrained way altogether, because a shape merged with strips no longer follows the
    // outlines.
    bool several = idx.size() > 1;
    bool stitched = false;
    // A partial build follows the outlines as the whole build does: where every part of
    // the chosen boundaries runs through relief points, their constrained triangulation
    // serves (the merge closes the seam around it); else the stitch regions below.
    if (use_constrained && static_cast<int>(idx.size()) < n && !host.tin_triangles().empty() && !parts.empty()) {
        std::vector<IndexTriangle> result;
        // All or nothing: the first part that fails ends the attempt, the triangles gathered so
        // far are discarded, and the code below starts again from the untouched parts.
        bool all = true;
        for (const geos::Geom& raw_part : parts) {
            geos::Geom part = raw_part ? part_without_spurious_holes(raw_part.get(), coords) : nullptr;
            const auto rings = part ? rings_of_relief_points(part.get(), coords) : std::nullopt;
            std::vector<IndexTriangle> cdt;
            if (rings)
                cdt_triangles_in_part(host, part.get(), *rings, coords, locked_edges, name_map, cdt, n > 1);
            // A null part, a ring that leaves the relief points and a triangulation without result
            // all end in an empty cdt, so one test covers the three.
            if (cdt.empty()) {
                all = false;
                break;
            }
            result.insert(result.end(), cdt.begin(), cdt.end());
        }
        if (all) {
            sort_unique_triples(result, coords.size());
            return result;
        }
    }

    // With every boundary chosen, or no triangles yet, there is no old surface to join and the
    // parts stay as they are.
    if (static_cast<int>(idx.size()) < n && !host.tin_triangles().empty()) {
        std::vector<RegionEntry> stitch = collect_seam_overlap_with_unselected(host, idx);
        std::vector<RegionEntry> strips = collect_boundary_stitch_regions(host, idx);
        stitch.insert(stitch.end(), strips.begin(), strips.end());
        stitch = _dedupe_overlap_region_entries(stitch);
        if (!stitch.empty()) {
            // These pointers borrow from parts and stitch, so parts may be replaced only after the
            // union and any clones have been made.
            std::vector<const GEOSGeometry*> raw;
            for (auto& p : parts)
                raw.push_back(p.get());
            for (auto& e : stitch)
                raw.push_back(e.poly.get());
            geos::Geom u = geos::unary_union(raw);
            std::vector<geos::Geom> merged;
            if (u)
                merged = geos::explode_polygons(u.get());
            // If the union fails, the pieces are used unmerged, with the parts in front. They may
            // overlap, and triangles found in two of them are reduced to one by the final
            // sort_unique_triples.
            if (!u) {
                for (auto& e : stitch)
                    merged.push_back(geos::clone(e.poly.get()));
                for (auto& p : parts)
                    merged.insert(merged.begin(), geos::clone(p.get()));
            }
            parts = std::move(merged);
            several = true;
            stitched = true;
        }
    }

    // Boundary polygons of the chosen indices, for the intersect test.
    std::vector<std::pair<int, geos::Geom>> chosen;
    for (int i : idx)
        if (geos::Geom g = boundary_polygon(bs[static_cast<std::size_t>(i)]))
            chosen.emplace_back(i, std::move(g));

    std::vector<IndexTriangle> result;
    for (geos::Geom& raw_part : parts) {
        if (!raw_part)
            continue;
        geos::Geom part = part_without_spurious_holes(raw_part.get(), coords);
        if (!part)
            continue;
        std::vector<int> hits;
        for (const auto& [i, g] : chosen)
            if (geos::intersects(g.get(), part.get()).value_or(false))
                hits.push_back(i);
        // The outline is followed exactly where it runs through relief points: the
        // constrained triangulation of one boundary, or of a union of boundaries whose
        // rings meet at points. Stitch regions keep the centroid filter, by which the
        // partial build also takes out the old triangles.
        std::optional<std::vector<std::vector<int>>> rings;
        // Without several, idx holds one boundary, so hits can name only that one. Its own points
        // form the ring, and a point without a relief index is merely skipped, whereas
        // rings_of_relief_points below gives nothing as soon as one vertex is unmatched.
        if (use_constrained && !several && hits.size() == 1) {
            const std::vector<PointPtr> relief = relief_points_of(host.points().vec());
            rings = std::vector<std::vector<int>>{resolve_boundary_indices(bs[static_cast<std::size_t>(hits[0])], relief)};
        } else if (use_constrained && !stitched) {
            rings = rings_of_relief_points(part.get(), coords);
        }
        // An empty constrained result is not final: done stays false and the part is filled by the
        // centroid filter.
        bool done = false;
        if (rings) {
            std::vector<IndexTriangle> cdt;
            // Among several boundaries, the points on the outline (where others cross it)
            // are vertices too.
            cdt_triangles_in_part(host, part.get(), *rings, coords, locked_edges, name_map, cdt, several || n > 1);
            if (!cdt.empty()) {
                result.insert(result.end(), cdt.begin(), cdt.end());
                done = true;
            }
        }
        // The source is called only here, so one that computes its triangles on demand does no
        // work when the constrained way serves every part.
        if (!done)
            delaunay_triangles_in_part(part.get(), delaunay(), coords, result);
    }
    sort_unique_triples(result, coords.size());
    return result;
}

// A point inside several overlapping boundaries contributes all of them. The set makes the indices
// distinct and ascending; null points and points with non-finite coordinates are skipped.
std::vector<int> contour_indices_for_points(const std::vector<SurfaceBoundary>& boundaries,
                                            const std::vector<PointPtr>& points)
{
    std::set<int> out;
    if (boundaries.empty())
        return {};
    for (const PointPtr& p : points) {
        if (!p || !std::isfinite(p->east) || !std::isfinite(p->north))
            continue;
        for (std::size_t i = 0; i < boundaries.size(); ++i)
            if (point_in_contour(p->east, p->north, boundaries[i]))
                out.insert(static_cast<int>(i));
    }
    return std::vector<int>(out.begin(), out.end());
}

// Boundaries that contain the points themselves are the answer if there are any. Otherwise the
// existing triangles are searched for corners matching a point by name or position, and the
// boundaries around those corners are taken. This helps when a corner of the same name lies inside
// a boundary while the given point does not.
std::vector<int> contour_indices_for_relief_points(SurfaceHost& host, const std::vector<PointPtr>& points)
{
    const auto& bs = boundaries_of(host);
    std::vector<int> direct = contour_indices_for_points(bs, points);
    if (!direct.empty())
        return direct;
    if (bs.empty() || points.empty() || host.tin_triangles().empty())
        return {};
    QSet<QString> names;
    std::set<std::pair<double, double>> positions;
    auto r3 = [](double v) { return std::nearbyint(v * 1e3) / 1e3; };
    for (const PointPtr& p : points) {
        if (!p)
            continue;
        // Empty names stay out of the set; otherwise each unnamed triangle corner would match.
        if (!p->name.isEmpty())
            names.insert(p->name);
        // Positions are compared after rounding to 1e-3: 12.3404 and 12.3396 both become 12.340
        // and match.
        positions.insert({r3(p->east), r3(p->north)});
    }
    std::set<int> out;
    for (const TinTriangle& t : host.tin_triangles().vec())
        for (int k = 0; k < 3; ++k) {
            const PointPtr& v = t[k];
            if (!v)
                continue;
            if (!names.contains(v->name) && !positions.count({r3(v->east), r3(v->north)}))
                continue;
            for (std::size_t i = 0; i < bs.size(); ++i)
                if (point_in_contour(v->east, v->north, bs[i]))
                    out.insert(static_cast<int>(i));
        }
    return std::vector<int>(out.begin(), out.end());
}

// An index list, when given, takes precedence, and the points are then not consulted even if none
// of the indices is valid. Without candidates a lone boundary is used anyway: with n = 1, indices
// {5} give {0}, while with n = 3 they give nothing. No boundaries means no scope.
std::optional<TinBuildScope> resolve_tin_build_scope_auto(SurfaceHost& host,
                                                          const std::optional<std::vector<int>>& indices,
                                                          const std::vector<PointPtr>* points)
{
    const int n = static_cast<int>(boundaries_of(host).size());
    if (n == 0)
        return std::nullopt;
    std::vector<int> cand;
    if (indices)
        cand = normalized_indices(*indices, n);
    else if (points)
        cand = contour_indices_for_relief_points(host, *points);
    if (cand.empty()) {
        if (n == 1)
            return TinBuildScope{true, {0}};
        return std::nullopt;
    }
    return TinBuildScope{true, cand};
}
