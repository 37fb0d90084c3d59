// The TIN side of the overlap rebuild: which triangles lie inside an overlap region, and
// the region's points triangulated afresh.
#include "surface/overlap_rebuild.h"

#include "app/debug_log.h"
#include "geometry/geos_raii.h"
#include "surface/contour_generation.h"
#include "surface/outline_crossings.h"
#include "surface/partial_contours.h"
#include "surface/partial_gap_fill.h"
#include "surface/partial_tin_build.h"
#include "surface/structural_line_splits.h"
#include "surface/surface_host.h"
#include "surface/tin_triangulation.h"
#include "surface/tin_validation.h"
#include "surface/triangle_runs.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <unordered_map>

namespace {

using Triple = std::array<int, 3>;

Triple sorted(Triple t)
{
    std::sort(t.begin(), t.end());
    return t;
}

double dist_to_segment(QPointF p, QPointF a, QPointF b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

// Even-odd containment on a closed ring, a point within radius of an edge counting in.
bool in_path(const std::vector<QPointF>& path, QPointF p, double radius)
{
    if (path.size() < 3)
        return false;
    bool inside = false;
    for (std::size_t i = 0, j = path.size() - 1; i < path.size(); j = i++) {
        const QPointF& a = path[i];
        const QPointF& b = path[j];
        if (dist_to_segment(p, a, b) <= radius)
            return true;
        if ((a.y() > p.y()) != (b.y() > p.y()) &&
            p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

// The candidate points (relief points) and their region memberships.
struct Candidates {
    std::vector<PointPtr> pts;
    std::unordered_map<const Point*, int> index;
    std::vector<std::vector<char>> member; // [region][point]

    int of(const PointPtr& p) const
    {
        const auto it = index.find(p.get());
        return it == index.end() ? -1 : it->second;
    }
    QPointF xy(int i) const { return QPointF(pts[i]->east, pts[i]->north); }
    bool in_any(int i) const
    {
        if (i < 0)
            return false;
        for (const auto& m : member)
            if (m[i])
                return true;
        return false;
    }
};

bool point_in_region(const RegionEntry& r, double x, double y)
{
    constexpr double tol = 1e-7;
    if (x < r.bbox[0] - tol || y < r.bbox[1] - tol || x > r.bbox[2] + tol || y > r.bbox[3] + tol)
        return false;
    for (const auto& prep : {r.prepared, r.prepared_buffer})
        if (prep && geos::covers_xy(prep.get(), x, y).value_or(false))
            return true;
    return in_path(r.path, QPointF(x, y), tol);
}

class TriangleTest {
public:
    TriangleTest(const Candidates& c) : c_(c) {}

    bool inside(std::size_t ri, const RegionEntry& r, const Triple& t) const
    {
        const QPointF a = c_.xy(t[0]), b = c_.xy(t[1]), q = c_.xy(t[2]);
        if (std::max({a.x(), b.x(), q.x()}) < r.bbox[0] - 1e-4 || std::min({a.x(), b.x(), q.x()}) > r.bbox[2] + 1e-4 ||
            std::max({a.y(), b.y(), q.y()}) < r.bbox[1] - 1e-4 || std::min({a.y(), b.y(), q.y()}) > r.bbox[3] + 1e-4)
            return false; // the region's buffer reaches at most this far beyond its box
        const auto& m = c_.member[ri];
        const int corners_in = m[t[0]] + m[t[1]] + m[t[2]];
        if (corners_in >= 2)
            return true;
        const QPointF centroid((a.x() + b.x() + q.x()) / 3.0, (a.y() + b.y() + q.y()) / 3.0);
        geos::Geom tri = geos::polygon({a, b, q, a});
        if (tri && r.poly && geos::covers(r.poly.get(), tri.get()).value_or(false))
            return true;
        if (r.prepared_buffer && geos::covers_xy(r.prepared_buffer.get(), centroid.x(), centroid.y()).value_or(false))
            return true;
        if (tri && r.poly_buffer) {
            geos::Geom overlap = geos::intersection(tri.get(), r.poly_buffer.get());
            const double shared = overlap ? geos::area(overlap.get()) : 0.0;
            double whole = std::fabs((b.x() - a.x()) * (q.y() - a.y()) - (q.x() - a.x()) * (b.y() - a.y())) / 2.0;
            if (whole == 0.0)
                whole = 1.0;
            if (shared > 0.0 && (corners_in >= 1 || shared >= 0.2 * whole))
                return true;
        }
        return !r.path.empty() && in_path(r.path, centroid, 1e-7);
    }

private:
    const Candidates& c_;
};

Candidates candidates_of(SurfaceHost& host, const std::vector<RegionEntry>& regions)
{
    Candidates c;
    c.pts = relief_points_of(host.points().vec());
    c.index.reserve(c.pts.size() * 2);
    for (std::size_t i = 0; i < c.pts.size(); ++i)
        c.index.emplace(c.pts[i].get(), static_cast<int>(i));
    for (const RegionEntry& r : regions) {
        std::vector<char> m(c.pts.size(), 0);
        for (std::size_t i = 0; i < c.pts.size(); ++i)
            m[i] = point_in_region(r, c.pts[i]->east, c.pts[i]->north);
        c.member.push_back(std::move(m));
    }
    return c;
}

// A TIN triangle as candidate numbers; nullopt when a corner is not a candidate.
std::optional<Triple> numbered(const Candidates& c, const TinTriangle& t)
{
    Triple out{};
    for (int k = 0; k < 3; ++k) {
        out[static_cast<std::size_t>(k)] = c.of(t.p[static_cast<std::size_t>(k)]);
        if (out[static_cast<std::size_t>(k)] < 0)
            return std::nullopt;
    }
    return out;
}

bool has_locked_edge_outside(const Candidates& c, const TinTriangle& t, const Triple& n, const LockedEdgeSet& locked)
{
    for (int k = 0; k < 3; ++k) {
        const PointPtr& p = t.p[static_cast<std::size_t>(k)];
        const PointPtr& q = t.p[static_cast<std::size_t>((k + 1) % 3)];
        if (p->name.isEmpty() || q->name.isEmpty())
            continue;
        const LockedEdge e = p->name < q->name ? LockedEdge(p->name, q->name) : LockedEdge(q->name, p->name);
        if (locked.count(e) && !c.in_any(n[static_cast<std::size_t>(k)]) &&
            !c.in_any(n[static_cast<std::size_t>((k + 1) % 3)]))
            return true;
    }
    return false;
}

struct Split {
    std::vector<TinTriangle> stayed;
    std::vector<TinTriangle> kept_locked; // inside a region, kept for a locked edge
    std::size_t removed = 0;
};

Split remove_inside(const Candidates& c, const TriangleTest& test, std::vector<RegionEntry>& regions,
                    const std::vector<TinTriangle>& tin, const LockedEdgeSet& locked)
{
    Split s;
    for (const TinTriangle& t : tin) {
        const auto n = numbered(c, t);
        std::size_t hit = regions.size();
        if (n)
            for (std::size_t ri = 0; ri < regions.size() && hit == regions.size(); ++ri)
                if (test.inside(ri, regions[ri], *n))
                    hit = ri;
        if (hit == regions.size()) {
            s.stayed.push_back(t);
            continue;
        }
        regions[hit].boundary_points.insert(n->begin(), n->end());
        if (has_locked_edge_outside(c, t, *n, locked)) {
            s.stayed.push_back(t);
            s.kept_locked.push_back(t);
        } else {
            ++s.removed;
        }
    }
    return s;
}

// Corners of the old triangles at a boundary point that reach out of the region.
std::set<int> neighbours_of(const Candidates& c, std::size_t ri, const RegionEntry& r,
                            const std::vector<std::vector<Triple>>& incident)
{
    std::set<int> out;
    for (int p : r.boundary_points)
        for (const Triple& t : incident[static_cast<std::size_t>(p)])
            if (!c.member[ri][t[0]] || !c.member[ri][t[1]] || !c.member[ri][t[2]])
                out.insert(t.begin(), t.end());
    return out;
}

std::vector<Triple> delaunay_of(const Candidates& c, const std::vector<int>& ids)
{
    std::vector<PlanXY> xy;
    xy.reserve(ids.size());
    for (int i : ids)
        xy.push_back({c.pts[i]->east, c.pts[i]->north});
    std::vector<Triple> out;
    for (const IndexTriangle& t : delaunay_triangulate(xy).triangles)
        out.push_back({ids[t[0]], ids[t[1]], ids[t[2]]});
    return out;
}

std::size_t distinct_positions(const Candidates& c, const std::vector<int>& ids)
{
    std::set<std::pair<double, double>> seen;
    for (int i : ids)
        seen.emplace(c.pts[i]->east, c.pts[i]->north);
    return seen.size();
}

struct Rebuild {
    const Candidates& c;
    const TriangleTest& test;
    std::set<Triple> known;
    std::vector<TinTriangle> added;
    std::vector<std::size_t> added_region; // the region each added triangle came from
    std::optional<std::vector<Triple>> global;

    bool add(std::size_t ri, const RegionEntry& r, const Triple& t)
    {
        if (!test.inside(ri, r, t) || !known.insert(sorted(t)).second)
            return false;
        added.push_back(TinTriangle{{c.pts[t[0]], c.pts[t[1]], c.pts[t[2]]}});
        added_region.push_back(ri);
        return true;
    }

    void region(std::size_t ri, const RegionEntry& r, const std::set<int>& neighbours)
    {
        std::set<int> ids(r.boundary_points.begin(), r.boundary_points.end());
        ids.insert(neighbours.begin(), neighbours.end());
        for (std::size_t i = 0; i < c.pts.size(); ++i)
            if (c.member[ri][i])
                ids.insert(static_cast<int>(i));
        const std::vector<int> list(ids.begin(), ids.end());
        if (list.size() < 3 || distinct_positions(c, list) < 3)
            return;
        bool any = false;
        for (const Triple& t : delaunay_of(c, list))
            any = add(ri, r, t) || any;
        if (any)
            return;
        if (!global) {
            std::vector<int> all(c.pts.size());
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = static_cast<int>(i);
            global = delaunay_of(c, all);
        }
        for (const Triple& t : *global)
            if (c.member[ri][t[0]] && c.member[ri][t[1]] && c.member[ri][t[2]])
                add(ri, r, t);
    }
};

// The region triangulations need not meet the old triangles they replace edge to edge:
// an added triangle that overlaps one added before it is left out, and a kept triangle
// that an added one overlaps is taken out, its ground outside the added ones filled
// again where its corners allow. The result never stacks two triangles.
struct Unstacked {
    std::vector<TinTriangle> added;
    std::vector<TinTriangle> stayed;
    std::vector<TinTriangle> filling;
    std::size_t taken_out = 0;
};

// The triangles of `tris` in their order, each left out when it overlaps one kept before
// it (both projects' triangles outside every region can lie on each other where a TIN
// reached beyond its boundary): the first one there stays.
std::vector<TinTriangle> first_come(std::vector<TinTriangle> tris, std::vector<TinTriangle>& left_out)
{
    if (tris.size() < 2)
        return tris;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, span = 0;
    for (const TinTriangle& t : tris)
        for (const PointPtr& p : t.p) {
            x0 = std::min(x0, p->east), x1 = std::max(x1, p->east);
            y0 = std::min(y0, p->north), y1 = std::max(y1, p->north);
        }
    for (const TinTriangle& t : tris)
        span += std::max({t[0]->east, t[1]->east, t[2]->east}) - std::min({t[0]->east, t[1]->east, t[2]->east});
    const double cell = std::max(span / static_cast<double>(tris.size()) * 2.0, 1e-3);
    const auto nx = static_cast<long long>(std::min(4096.0, std::floor((x1 - x0) / cell) + 1));
    const auto ny = static_cast<long long>(std::min(4096.0, std::floor((y1 - y0) / cell) + 1));
    const double cx = (x1 - x0) / static_cast<double>(nx) + 1e-12, cy = (y1 - y0) / static_cast<double>(ny) + 1e-12;
    std::unordered_map<long long, std::vector<std::size_t>> cells;
    std::vector<TinTriangle> kept;
    for (TinTriangle& t : tris) {
        const double ex0 = std::min({t[0]->east, t[1]->east, t[2]->east}), ex1 = std::max({t[0]->east, t[1]->east, t[2]->east});
        const double ny0 = std::min({t[0]->north, t[1]->north, t[2]->north}), ny1 = std::max({t[0]->north, t[1]->north, t[2]->north});
        const long long i0 = std::clamp(static_cast<long long>((ex0 - x0) / cx), 0LL, nx - 1);
        const long long i1 = std::clamp(static_cast<long long>((ex1 - x0) / cx), 0LL, nx - 1);
        const long long j0 = std::clamp(static_cast<long long>((ny0 - y0) / cy), 0LL, ny - 1);
        const long long j1 = std::clamp(static_cast<long long>((ny1 - y0) / cy), 0LL, ny - 1);
        bool overlaps = false;
        for (long long i = i0; i <= i1 && !overlaps; ++i)
            for (long long j = j0; j <= j1 && !overlaps; ++j)
                if (const auto it = cells.find(i * ny + j); it != cells.end())
                    for (std::size_t k : it->second)
                        if (triangles_overlap(kept[k], t)) {
                            overlaps = true;
                            break;
                        }
        if (overlaps) {
            left_out.push_back(std::move(t));
            continue;
        }
        for (long long i = i0; i <= i1; ++i)
            for (long long j = j0; j <= j1; ++j)
                cells[i * ny + j].push_back(kept.size());
        kept.push_back(std::move(t));
    }
    return kept;
}

Unstacked without_stacking(const std::vector<TinTriangle>& added, const std::vector<std::size_t>& added_region,
                           const std::vector<TinTriangle>& stayed, const std::vector<RegionEntry>& regions)
{
    Unstacked u;
    // One region's triangulation does not stack on itself: the check runs against the
    // regions before it.
    for (std::size_t b = 0; b < added.size();) {
        std::size_t e = b;
        while (e < added.size() && added_region[e] == added_region[b])
            ++e;
        const TriangleGrid before(u.added);
        for (std::size_t i = b; i < e; ++i)
            if (before.empty() || !before.overlaps_interior(added[i]))
                u.added.push_back(added[i]);
        b = e;
    }
    const TriangleGrid grid(u.added);
    std::vector<TinTriangle> out;
    for (const TinTriangle& t : first_come(stayed, out)) {
        if (!grid.empty() && grid.box_meets(t) && grid.overlaps_interior(t))
            out.push_back(t);
        else
            u.stayed.push_back(t);
    }
    u.taken_out = out.size();
    if (out.empty())
        return u;
    std::vector<const GEOSGeometry*> polys;
    for (const RegionEntry& r : regions)
        if (r.poly)
            polys.push_back(r.poly.get());
    geos::Geom area = polys.empty() ? nullptr : geos::unary_union(polys);
    if (area) {
        GapFill gaps = fill_removed_ground(out, u.added, area.get(), false);
        // A filling triangle is kept only where it stacks on nothing.
        const TriangleGrid kept(u.stayed);
        for (const TinTriangle& t : gaps.filling)
            if (!grid.overlaps_interior(t) && !kept.overlaps_interior(t))
                u.filling.push_back(t);
    }
    return u;
}

std::vector<std::vector<Triple>> incidence(const Candidates& c, const std::vector<TinTriangle>& tin)
{
    std::vector<std::vector<Triple>> out(c.pts.size());
    for (const TinTriangle& t : tin)
        if (const auto n = numbered(c, t))
            for (int k : *n)
                out[static_cast<std::size_t>(k)].push_back(*n);
    return out;
}

void refresh_canvas(SurfaceHost& host)
{
    if (SurfaceCanvas* canvas = host.canvas()) {
        canvas->invalidate_layer_caches(true);
        canvas->refresh_view(true);
    }
}

} // namespace

bool apply_overlap_region_entries(SurfaceHost& host, std::vector<RegionEntry>& regions, const QString& reason,
                                  bool update_contours)
{
    if (regions.empty())
        return false;
    for (RegionEntry& r : regions)
        r.boundary_points.clear();
    const Candidates c = candidates_of(host, regions);
    if (c.pts.size() < 3)
        return false;
    const TriangleTest test(c);
    const std::vector<TinTriangle> tin = host.tin_triangles().vec();
    const Split split = remove_inside(c, test, regions, tin, host.locked_edges());
    const auto incident = incidence(c, tin);
    Rebuild build{c, test, {}, {}, {}, {}};
    for (const TinTriangle& t : split.stayed)
        if (const auto n = numbered(c, t))
            build.known.insert(sorted(*n));
    for (std::size_t ri = 0; ri < regions.size(); ++ri) {
        const std::set<int> neighbours = neighbours_of(c, ri, regions[ri], incident);
        host.log_tin_debug(QStringLiteral("OVERLAP_REGION"),
                           QStringLiteral("region %1: boundary %2, neighbours %3")
                               .arg(ri)
                               .arg(regions[ri].boundary_points.size())
                               .arg(neighbours.size()));
        build.region(ri, regions[ri], neighbours);
    }
    if (split.removed == 0 && build.added.empty()) {
        host.log_tin_debug(QStringLiteral("OVERLAP_NO_CHANGE"), reason);
        return false;
    }
    Unstacked u = without_stacking(build.added, build.added_region, split.stayed, regions);
    u.added.insert(u.added.end(), u.filling.begin(), u.filling.end());
    std::vector<TinTriangle> mesh = std::move(u.stayed);
    mesh.insert(mesh.end(), u.added.begin(), u.added.end());
    debug_log(QStringLiteral("tin_overlap_debug.log"),
              QStringLiteral("initial %1 removed %2 added %3 unstacked %4 final %5")
                  .arg(tin.size())
                  .arg(split.removed)
                  .arg(build.added.size())
                  .arg(u.taken_out)
                  .arg(mesh.size()));
    commit_merge_overlap_mesh(host, mesh, reason);
    if (update_contours && reason == QLatin1String("merge")) {
        try {
            // The triangles kept for a locked edge are traced too, so their ground keeps lines.
            std::vector<TriData> traced = tri_data_of(u.added);
            std::vector<TinTriangle> locked_left;
            const TriangleGrid added_grid(u.added);
            for (const TinTriangle& t : split.kept_locked)
                if (added_grid.empty() || !added_grid.overlaps_interior(t))
                    locked_left.push_back(t);
            const std::vector<TriData> kept = tri_data_of(locked_left);
            traced.insert(traced.end(), kept.begin(), kept.end());
            merge_clip_contours_in_overlap(host, regions, traced);
        } catch (const std::exception& e) {
            host.log_tin_debug(QStringLiteral("OVERLAP_CONTOURS_FAILED"), QString::fromUtf8(e.what()));
        }
    }
    refresh_canvas(host);
    host.set_project_dirty(true);
    return true;
}

namespace {

// The old boundaries that overlap a new one and the new ones that overlap an old one.
std::vector<int> overlapping_boundaries(const std::vector<std::vector<PointPtr>>& boundaries, int prev_contour_count)
{
    const int n = static_cast<int>(boundaries.size());
    std::vector<geos::Geom> poly;
    for (const auto& b : boundaries)
        poly.push_back(boundary_polygon(b));
    std::vector<char> hit(boundaries.size(), 0);
    for (int i = 0; i < prev_contour_count; ++i)
        for (int j = prev_contour_count; j < n; ++j) {
            if (!poly[i] || !poly[j])
                continue;
            geos::Geom common = geos::intersection(poly[i].get(), poly[j].get());
            if (common && !geos::is_empty(common.get()) && geos::area(common.get()) > 1e-6)
                hit[i] = hit[j] = 1;
        }
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        if (hit[i])
            out.push_back(i);
    return out;
}

// The boundaries that overlap built again as a partial build does it: their TIN (both
// projects' triangles) replaced by one triangulation of the survey points there, seams
// closed, and the contours re-traced once over the replaced triangles.
bool rebuild_overlapping_boundaries(SurfaceHost& host, const std::vector<int>& indices)
{
    // The contours are re-traced while the merged mesh is checked; a failure of the
    // tracing counts only for a merge that passed.
    std::vector<ElevationContour> contours;
    std::exception_ptr tracing_failed;
    std::optional<PartialMerge> pm = rebuild_boundaries_merge(host, indices, [&](const PartialMerge& m) {
        try {
            contours = replace_contours_over_triangles(host, host.elevation_contours().vec(), m);
        } catch (...) {
            tracing_failed = std::current_exception();
        }
    });
    if (!pm)
        return false;
    if (tracing_failed)
        std::rethrow_exception(tracing_failed);
    // A level whose every line lay over the replaced triangles and that the new ones do
    // not cross is gone (one off the interval of this project, for instance).
    std::set<double> had_lines;
    for (const ElevationContour& c : host.elevation_contours().vec())
        if (!c.polylines.empty())
            had_lines.insert(c.elevation);
    contours.erase(std::remove_if(contours.begin(), contours.end(),
                                  [&](const ElevationContour& c) {
                                      return c.polylines.empty() && had_lines.count(c.elevation);
                                  }),
                   contours.end());
    // The rebuild's triangles and the kept ones beside them passed the crossing check
    // before (the rest is the old TIN): the mesh goes in as it is, without a copy.
    host.tin_triangles().assign(std::move(pm->merged));
    host.elevation_contours().assign(std::move(contours));
    for (std::vector<TinTriangle>* list : {&pm->removed, &pm->added, &pm->context})
        triangle_runs::release(*list);
    _invalidate_contour_display_caches(host);
    refresh_canvas(host);
    host.set_project_dirty(true);
    return true;
}

} // namespace

bool resolve_overlap_regions_after_merge(SurfaceHost& host, int prev_contour_count)
{
    ModelList<std::vector<PointPtr>>* boundaries = host.completed_contours();
    if (!boundaries || boundaries->empty())
        return false;
    const int n = static_cast<int>(boundaries->size());
    if (prev_contour_count <= 0 || prev_contour_count >= n)
        return false;
    std::vector<int> old_ones, new_ones;
    for (int i = 0; i < n; ++i)
        (i < prev_contour_count ? old_ones : new_ones).push_back(i);
    const std::vector<int> overlapping = overlapping_boundaries(boundaries->vec(), prev_contour_count);
    // Where the outlines cross between points, the crossings become relief points of the
    // rebuilt TIN (the merge's undo takes them out with the rest); they go again when
    // neither rebuild takes them.
    std::vector<PointPtr> crossing_points;
    // Structural lines of both projects that cross there are split first, the same way.
    std::vector<StructuralLineSplits> line_splits;
    if (!overlapping.empty()) {
        crossing_points = add_outline_crossing_points(host, overlapping);
        line_splits.push_back(split_structural_lines_in_boundaries(host, overlapping));
    }
    if (!overlapping.empty() && rebuild_overlapping_boundaries(host, overlapping)) {
        host.log_tin_debug(QStringLiteral("OVERLAP_REBUILD"), QString::number(overlapping.size()));
        return true;
    }
    // Where the overlap cannot be rebuilt as a partial build, every boundary is built
    // again whole: the contours are then those of the TIN.
    if (!overlapping.empty()) {
        std::vector<int> all(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            all[static_cast<std::size_t>(i)] = i;
        for (PointPtr& p : add_outline_crossing_points(host, all))
            crossing_points.push_back(std::move(p));
        line_splits.push_back(split_structural_lines_in_boundaries(host, all));
        if (rebuild_all_boundaries(host)) {
            host.log_tin_debug(QStringLiteral("OVERLAP_REBUILD_WHOLE"), QString::number(overlapping.size()));
            refresh_canvas(host);
            host.set_project_dirty(true);
            return true;
        }
    }
    for (auto it = line_splits.rbegin(); it != line_splits.rend(); ++it)
        revert_structural_line_splits(host, *it);
    remove_listed_points(host, crossing_points);
    std::vector<RegionEntry> regions = collect_overlap_regions(host, old_ones, new_ones);
    host.log_tin_debug(QStringLiteral("OVERLAP_REGIONS"), QString::number(regions.size()));
    if (regions.empty()) {
        host.log_tin_debug(QStringLiteral("OVERLAP"), QStringLiteral("no_regions"));
        return false;
    }
    return apply_overlap_region_entries(host, regions, QStringLiteral("merge"), true);
}
