#include "surface/partial_contours.h"

#include "model/numbers.h"
#include "surface/contour_generation.h"
#include "surface/parallel_tasks.h"
#include "surface/surface_host.h"
#include "surface/tin_surface.h"
#include "surface/triangle_runs.h"

#include <algorithm>
#include <array>
#include <set>
#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

namespace {

constexpr double SIDE_TOL = 1e-7; // metres from an edge line that still count as on it

bool usable(const TinTriangle& t)
{
    for (int k = 0; k < 3; ++k)
        if (!t[k] || !std::isfinite(t[k]->east) || !std::isfinite(t[k]->north))
            return false;
    return true;
}

// Distance of r from the line p-q, positive on the left.
double side(double pe, double pn, double qe, double qn, double re, double rn)
{
    const double dx = qe - pe, dy = qn - pn;
    const double len = std::sqrt(dx * dx + dy * dy);
    if (len <= 0)
        return 0.0;
    return (dx * (rn - pn) - dy * (re - pe)) / len;
}

// An edge of `a` separates the two triangles.
bool separated_by_edge_of(const double ae[3], const double an[3], const double be[3], const double bn[3])
{
    for (int k = 0; k < 3; ++k) {
        const int i = k, j = (k + 1) % 3, o = (k + 2) % 3;
        const double own = side(ae[i], an[i], ae[j], an[j], ae[o], an[o]);
        if (std::abs(own) <= SIDE_TOL)
            return true; // degenerate: no interior
        bool all_out = true;
        for (int m = 0; m < 3 && all_out; ++m) {
            const double s = side(ae[i], an[i], ae[j], an[j], be[m], bn[m]);
            all_out = own > 0 ? s <= SIDE_TOL : s >= -SIDE_TOL;
        }
        if (all_out)
            return true;
    }
    return false;
}

bool overlap_xy(const double ae[3], const double an[3], const double be[3], const double bn[3])
{
    return !separated_by_edge_of(ae, an, be, bn) && !separated_by_edge_of(be, bn, ae, an);
}

} // namespace

bool triangles_overlap(const TinTriangle& a, const TinTriangle& b)
{
    if (!usable(a) || !usable(b))
        return false;
    const double ae[3] = {a[0]->east, a[1]->east, a[2]->east}, an[3] = {a[0]->north, a[1]->north, a[2]->north};
    const double be[3] = {b[0]->east, b[1]->east, b[2]->east}, bn[3] = {b[0]->north, b[1]->north, b[2]->north};
    return overlap_xy(ae, an, be, bn);
}

TriangleGrid::TriangleGrid(const std::vector<TinTriangle>& triangles,
                           const std::unordered_map<const Point*, QPointF>* at)
{
    // The corners are read in parallel runs (the points lie scattered in memory); the
    // sums and the cells then go through the copies in list order.
    std::vector<char> ok(triangles.size(), 0);
    tris_.resize(triangles.size());
    triangle_runs::in_runs(triangles.size(), [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            const TinTriangle& t = triangles[i];
            if ((ok[i] = usable(t) ? 1 : 0))
                tris_[i] = Tri{{t[0]->east, t[1]->east, t[2]->east}, {t[0]->north, t[1]->north, t[2]->north}};
        }
    });
    if (at && !at->empty())
        for (std::size_t i = 0; i < tris_.size(); ++i)
            for (int k = 0; ok[i] && k < 3; ++k)
                if (const auto it = at->find(triangles[i][k].get()); it != at->end()) {
                    tris_[i].e[k] = it->second.x();
                    tris_[i].n[k] = it->second.y();
                }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tris_.size(); ++i)
        if (ok[i])
            tris_[kept++] = tris_[i];
    tris_.resize(kept);
    double x1 = -INFINITY, y1 = -INFINITY, sum = 0;
    x0_ = y0_ = INFINITY;
    for (const Tri& r : tris_) {
        const double w = std::max({r.e[0], r.e[1], r.e[2]}) - std::min({r.e[0], r.e[1], r.e[2]});
        const double h = std::max({r.n[0], r.n[1], r.n[2]}) - std::min({r.n[0], r.n[1], r.n[2]});
        sum += std::max(w, h);
        x0_ = std::min({x0_, r.e[0], r.e[1], r.e[2]});
        y0_ = std::min({y0_, r.n[0], r.n[1], r.n[2]});
        x1 = std::max({x1, r.e[0], r.e[1], r.e[2]});
        y1 = std::max({y1, r.n[0], r.n[1], r.n[2]});
    }
    if (tris_.empty())
        return;
    // About one triangle box per cell, at most 4M cells.
    cell_ = std::max(sum / static_cast<double>(tris_.size()), 1e-6);
    while ((x1 - x0_) / cell_ * ((y1 - y0_) / cell_) > 4e6)
        cell_ *= 2;
    nx_ = static_cast<int>((x1 - x0_) / cell_) + 1;
    ny_ = static_cast<int>((y1 - y0_) / cell_) + 1;
    std::vector<std::uint32_t> count(static_cast<std::size_t>(nx_) * ny_ + 1, 0);
    auto cells_of = [&](const Tri& r, auto&& f) {
        const int c0 = std::clamp(static_cast<int>((std::min({r.e[0], r.e[1], r.e[2]}) - x0_) / cell_), 0, nx_ - 1);
        const int c1 = std::clamp(static_cast<int>((std::max({r.e[0], r.e[1], r.e[2]}) - x0_) / cell_), 0, nx_ - 1);
        const int r0 = std::clamp(static_cast<int>((std::min({r.n[0], r.n[1], r.n[2]}) - y0_) / cell_), 0, ny_ - 1);
        const int r1 = std::clamp(static_cast<int>((std::max({r.n[0], r.n[1], r.n[2]}) - y0_) / cell_), 0, ny_ - 1);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x)
                f(static_cast<std::size_t>(y) * nx_ + x);
    };
    for (const Tri& r : tris_)
        cells_of(r, [&](std::size_t c) { ++count[c + 1]; });
    for (std::size_t c = 1; c < count.size(); ++c)
        count[c] += count[c - 1];
    start_ = count;
    items_.resize(count.back());
    for (std::size_t i = 0; i < tris_.size(); ++i)
        cells_of(tris_[i], [&](std::size_t c) { items_[count[c]++] = static_cast<std::uint32_t>(i); });
}

template <typename F>
void TriangleGrid::visit_box(double bx0, double by0, double bx1, double by1, F&& f) const
{
    if (tris_.empty())
        return;
    const double pad = SIDE_TOL * 2;
    const int c0 = std::clamp(static_cast<int>(std::floor((bx0 - pad - x0_) / cell_)), 0, nx_ - 1);
    const int c1 = std::clamp(static_cast<int>(std::floor((bx1 + pad - x0_) / cell_)), 0, nx_ - 1);
    const int r0 = std::clamp(static_cast<int>(std::floor((by0 - pad - y0_) / cell_)), 0, ny_ - 1);
    const int r1 = std::clamp(static_cast<int>(std::floor((by1 + pad - y0_) / cell_)), 0, ny_ - 1);
    if (bx1 + pad < x0_ || by1 + pad < y0_ || bx0 - pad > x0_ + nx_ * cell_ || by0 - pad > y0_ + ny_ * cell_)
        return;
    for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x) {
            const std::size_t c = static_cast<std::size_t>(y) * nx_ + x;
            for (std::uint32_t k = start_[c]; k < start_[c + 1]; ++k)
                if (f(tris_[items_[k]]))
                    return;
        }
}

bool TriangleGrid::covers(double east, double north) const
{
    bool hit = false;
    visit_box(east, north, east, north, [&](const Tri& r) {
        double s[3];
        for (int k = 0; k < 3; ++k)
            s[k] = side(r.e[k], r.n[k], r.e[(k + 1) % 3], r.n[(k + 1) % 3], east, north);
        const bool neg = s[0] < -SIDE_TOL || s[1] < -SIDE_TOL || s[2] < -SIDE_TOL;
        const bool pos = s[0] > SIDE_TOL || s[1] > SIDE_TOL || s[2] > SIDE_TOL;
        hit = !(neg && pos);
        return hit;
    });
    return hit;
}

bool TriangleGrid::overlaps_interior(const TinTriangle& t) const
{
    if (!usable(t))
        return false;
    const double te[3] = {t[0]->east, t[1]->east, t[2]->east}, tn[3] = {t[0]->north, t[1]->north, t[2]->north};
    bool hit = false;
    visit_box(std::min({te[0], te[1], te[2]}), std::min({tn[0], tn[1], tn[2]}), std::max({te[0], te[1], te[2]}),
              std::max({tn[0], tn[1], tn[2]}), [&](const Tri& r) {
                  hit = overlap_xy(r.e, r.n, te, tn);
                  return hit;
              });
    return hit;
}

bool TriangleGrid::box_meets(const TinTriangle& t) const
{
    if (!usable(t))
        return false;
    const double x0 = std::min({t[0]->east, t[1]->east, t[2]->east}), x1 = std::max({t[0]->east, t[1]->east, t[2]->east});
    const double y0 = std::min({t[0]->north, t[1]->north, t[2]->north}), y1 = std::max({t[0]->north, t[1]->north, t[2]->north});
    bool hit = false;
    visit_box(x0, y0, x1, y1, [&](const Tri& r) {
        hit = std::max({r.e[0], r.e[1], r.e[2]}) >= x0 && std::min({r.e[0], r.e[1], r.e[2]}) <= x1 &&
              std::max({r.n[0], r.n[1], r.n[2]}) >= y0 && std::min({r.n[0], r.n[1], r.n[2]}) <= y1;
        return hit;
    });
    return hit;
}

namespace {

// The parts of the polyline whose segments' midpoints `covered` takes (inside = true) or
// leaves (inside = false), cut at the polyline's own vertices.
template <typename Covered>
void pieces_where(const Polyline2D& line, const Covered& covered, bool inside, std::vector<Polyline2D>& out)
{
    if (line.size() < 2)
        return;
    Polyline2D run;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const EastNorth& a = line[i - 1];
        const EastNorth& b = line[i];
        const bool in = covered(0.5 * (a.x() + b.x()), 0.5 * (a.y() + b.y()));
        if (in == inside) {
            if (run.empty())
                run.push_back(a);
            run.push_back(b);
        } else if (!run.empty()) {
            out.push_back(std::move(run));
            run.clear();
        }
    }
    if (run.size() >= 2)
        out.push_back(std::move(run));
}

} // namespace

void pieces_by_midpoint(const Polyline2D& line, const TriangleGrid& grid, bool inside, std::vector<Polyline2D>& out)
{
    pieces_where(line, [&grid](double e, double n) { return grid.covers(e, n); }, inside, out);
}

namespace {

using EdgeKey = std::pair<const Point*, const Point*>;

EdgeKey edge_key(const PointPtr& a, const PointPtr& b)
{
    return a.get() < b.get() ? EdgeKey(a.get(), b.get()) : EdgeKey(b.get(), a.get());
}

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& k) const
    {
        return std::hash<const void*>()(k.first) * 31u ^ std::hash<const void*>()(k.second);
    }
};

using TriId = std::array<const Point*, 3>;

TriId tri_id(const TinTriangle& t)
{
    TriId v{t[0].get(), t[1].get(), t[2].get()};
    std::sort(v.begin(), v.end());
    return v;
}

struct TriIdHash {
    std::size_t operator()(const TriId& k) const
    {
        return std::hash<const void*>()(k[0]) * 1000003u ^ std::hash<const void*>()(k[1]) * 31u ^
               std::hash<const void*>()(k[2]);
    }
};

// The added triangles followed by the merged triangles that share an edge with one.
std::vector<TinTriangle> tracing_context(const PartialMerge& m)
{
    std::unordered_set<EdgeKey, EdgeKeyHash> edges;
    for (const TinTriangle& t : m.added)
        if (usable(t))
            for (int k = 0; k < 3; ++k)
                edges.insert(edge_key(t[k], t[(k + 1) % 3]));
    std::vector<TinTriangle> out = m.added;
    std::unordered_set<TriId, TriIdHash> own;
    own.reserve(m.added.size() * 2);
    edges.reserve(m.added.size() * 4);
    for (const TinTriangle& t : m.added)
        own.insert(tri_id(t));
    for (const TinTriangle& t : m.merged) {
        if (!usable(t) || own.count(tri_id(t)))
            continue;
        for (int k = 0; k < 3; ++k)
            if (edges.count(edge_key(t[k], t[(k + 1) % 3]))) {
                out.push_back(t);
                break;
            }
    }
    return out;
}

// The outline edges of the removed triangles that lie on a level (both ends on it, heights
// as they are now) and that no added triangle holds. The cut takes such an edge's line
// away with the removed triangle, and a triangle that stays beyond it draws that line
// again. (An edge an added triangle holds is traced with that triangle and its
// neighbours; an edge between two removed triangles has no triangle beyond it.)
std::unordered_set<EdgeKey, EdgeKeyHash> level_edges_of(const PartialMerge& m, double step)
{
    std::unordered_set<EdgeKey, EdgeKeyHash> out;
    if (!(step > 0) || !std::isfinite(step))
        return out;
    const double eps = std::max(1e-6, step * 1e-6); // as the generator's
    std::unordered_map<EdgeKey, int, EdgeKeyHash> seen;
    for (const TinTriangle& t : m.removed) {
        if (!usable(t))
            continue;
        for (int k = 0; k < 3; ++k) {
            const double za = t[k]->height, zb = t[(k + 1) % 3]->height;
            if (!(std::abs(za - zb) <= 2 * eps))
                continue;
            const double lv = round_decimals(std::nearbyint(za / step) * step, 6);
            if (std::abs(za - lv) <= eps && std::abs(zb - lv) <= eps)
                ++seen[edge_key(t[k], t[(k + 1) % 3])];
        }
    }
    if (seen.empty())
        return out;
    for (const TinTriangle& t : m.added)
        if (usable(t))
            for (int k = 0; k < 3; ++k)
                if (const auto it = seen.find(edge_key(t[k], t[(k + 1) % 3])); it != seen.end())
                    it->second = 2;
    for (const auto& [e, n] : seen)
        if (n == 1)
            out.insert(e);
    return out;
}

// The merged triangles outside `context` that hold one of `edges`.
std::vector<TinTriangle> holders_of(const std::vector<TinTriangle>& merged, const std::vector<TinTriangle>& context,
                                    const std::unordered_set<EdgeKey, EdgeKeyHash>& edges)
{
    std::vector<TinTriangle> out;
    if (edges.empty())
        return out;
    std::unordered_set<TriId, TriIdHash> have;
    for (const TinTriangle& t : context)
        have.insert(tri_id(t));
    for (const TinTriangle& t : merged) {
        if (!usable(t))
            continue;
        for (int k = 0; k < 3; ++k)
            if (edges.count(edge_key(t[k], t[(k + 1) % 3]))) {
                if (have.insert(tri_id(t)).second)
                    out.push_back(t);
                break;
            }
    }
    return out;
}

ElevationContour* find_level(std::vector<ElevationContour>& list, double z)
{
    for (ElevationContour& e : list)
        if (std::abs(e.elevation - z) <= 1e-6)
            return &e;
    return nullptr;
}

} // namespace

std::unordered_map<const Point*, QPointF>& traced_positions()
{
    static std::unordered_map<const Point*, QPointF> positions;
    return positions;
}

ScopedTracedPositions::ScopedTracedPositions(std::unordered_map<const Point*, QPointF> positions)
    : saved_(std::exchange(traced_positions(), std::move(positions)))
{
}

ScopedTracedPositions::~ScopedTracedPositions() { traced_positions() = std::move(saved_); }

std::vector<ElevationContour> replace_contours_over_triangles(SurfaceHost& host, const std::vector<ElevationContour>& base,
                                                              const PartialMerge& merge, bool* capped)
{
    if (capped)
        *capped = false;
    if (merge.removed.empty() && merge.added.empty())
        return base;
    // Levels are cut, and the fresh ones clipped, in parallel: the grids are read only.
    const unsigned threads = merge.merged.size() > 50000 ? surface_worker_threads() : 1;
    const TriangleGrid removed(merge.removed, &traced_positions());
    const std::shared_ptr<const TriangleGrid> own_added =
        merge.added_grid || merge.added.empty() ? nullptr : std::make_shared<const TriangleGrid>(merge.added);
    const TriangleGrid* added = merge.added_grid ? merge.added_grid.get() : own_added.get();
    // The lines over the removed and the added triangles are replaced: a line on an edge
    // that bordered the TIN and now has an added triangle beyond it is traced again with
    // that triangle (and would stand twice if kept).
    auto changed = [&](double e, double n) { return removed.covers(e, n) || (added && added->covers(e, n)); };
    std::vector<ElevationContour> out(base.size());
    parallel_tasks(base.size(), threads, [&](std::size_t i) {
        out[i].elevation = base[i].elevation;
        out[i].thick = base[i].thick;
        if (removed.empty() && !added) {
            out[i].polylines = base[i].polylines;
            return;
        }
        for (const Polyline2D& l : base[i].polylines)
            pieces_where(l, changed, false, out[i].polylines);
    });
    const double s = contour_interval_from_text(host.contour_height(), 0.5);
    const double h = index_step_from_text(host.thick_contour_step(), s);
    const double t = _elevation_snap_tol(merge.merged, host.points().vec());
    std::map<double, std::size_t> kept_pieces; // per level with fresh pieces: how many were kept
    std::vector<TinTriangle> own_context;
    if (merge.context.empty() && !merge.added.empty())
        own_context = tracing_context(merge);
    const std::vector<TinTriangle>& near = merge.context.empty() ? own_context : merge.context;
    // A removed triangle's edge on a level that only a kept triangle holds keeps its line:
    // that triangle is traced too.
    const std::vector<TinTriangle> beside = holders_of(merge.merged, near, level_edges_of(merge, s));
    if (!merge.added.empty() || !beside.empty()) {
        std::vector<TinTriangle> widened;
        if (!beside.empty()) {
            widened = near;
            widened.insert(widened.end(), beside.begin(), beside.end());
        }
        std::vector<ElevationContour> fresh = generate_elevation_contours(beside.empty() ? near : widened, s, capped);
        parallel_tasks(fresh.size(), threads, [&](std::size_t i) {
            std::vector<Polyline2D> parts;
            for (const Polyline2D& l : fresh[i].polylines)
                pieces_where(l, changed, true, parts);
            fresh[i].polylines = _snap_polyline_endpoints(parts, t, 0); // own pieces: equal ends only
        });
        for (ElevationContour& lv : fresh) {
            std::vector<Polyline2D>& parts = lv.polylines;
            if (parts.empty())
                continue;
            if (ElevationContour* found = find_level(out, lv.elevation)) {
                kept_pieces.emplace(found->elevation, found->polylines.size());
                for (Polyline2D& p : parts)
                    found->polylines.push_back(std::move(p));
                found->thick = is_index_contour(lv.elevation, h);
            } else {
                out.push_back(ElevationContour{lv.elevation, std::move(parts), is_index_contour(lv.elevation, h)});
            }
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ElevationContour& a, const ElevationContour& c) { return a.elevation < c.elevation; });
    // Kept pieces end where the replaced triangles began, on edges the new TIN keeps, so
    // they meet the fresh ones at equal crossings: only those ends are joined (a tolerance
    // would pull ends of different lines together on large sites). After points moved the
    // kept pieces were cut where the triangles stood before: their ends join fresh ones
    // within the tolerance.
    if (traced_positions().empty()) {
        join_generated_contour_ends(out);
        return out;
    }
    for (ElevationContour& lv : out) {
        if (lv.polylines.empty())
            continue;
        const auto k = kept_pieces.find(lv.elevation);
        const bool fresh_only = k == kept_pieces.end() && std::none_of(base.begin(), base.end(), [&](const ElevationContour& b) {
                                    return std::abs(b.elevation - lv.elevation) <= 1e-6;
                                });
        const std::size_t own_from = k != kept_pieces.end() ? k->second : fresh_only ? 0 : lv.polylines.size();
        lv.polylines = _snap_polyline_endpoints(lv.polylines, t, own_from);
    }
    return out;
}
