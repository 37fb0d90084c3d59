/*
 * Turns plain coordinate arrays into CGAL triangulations and reads them back as index triples or
 * interpolated heights. The three triangulating functions drop non-finite positions, subtract one
 * common origin and store the input index in the vertices, which is how a face leads back to the
 * caller's arrays. The Delaunay and grid functions share the Hilbert-ordered insertion. The
 * constrained one inserts all points, then the outline segments, then the inner segments that
 * cross nothing taken so far; a flood fill from the infinite face then numbers the faces, and odd
 * levels are kept. No state outlives a call.
 */
#include "surface/tin_triangulation.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/hilbert_sort.h>
#include <CGAL/property_map.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <set>

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using KPoint = K::Point_2;

// ---------------------------------------------------------------------------------
// Exact-duplicate filter: open addressing over the bit patterns of (x, y).

std::uint64_t mix(std::uint64_t h)
{
    // Round coordinates often differ only in their high bits, while the table index is taken from
    // the low ones. The shifts carry high bits down and the multiplications spread them, so such
    // keys do not pile up in one probe run.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

std::uint64_t bits(double v)
{
    if (v == 0.0)
        v = 0.0; // -0.0 and 0.0 are the same position
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Indices of the positions to triangulate: finite ones, the first of exact repeats.
std::vector<int> distinct_finite(const std::vector<PlanXY>& pos)
{
    const std::size_t n = pos.size();
    // The capacity is a power of two of at least twice the input size, so the mask below can
    // replace a modulo and the table is never more than half full. The probe loop relies on this:
    // it ends only at a repeat or a free slot (-1). Ten positions give 32 slots.
    std::size_t cap = 16;
    while (cap < n * 2)
        cap <<= 1;
    std::vector<int> table(cap, -1);
    std::vector<int> keep;
    keep.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const PlanXY& p = pos[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        const std::uint64_t bx = bits(p.x), by = bits(p.y);
        std::size_t h = mix(bx * 0x9e3779b97f4a7c15ULL ^ by) & (cap - 1);
        bool dup = false;
        while (table[h] >= 0) {
            const PlanXY& q = pos[static_cast<std::size_t>(table[h])];
            if (bits(q.x) == bx && bits(q.y) == by) {
                dup = true;
                break;
            }
            h = (h + 1) & (cap - 1);
        }
        if (dup)
            continue;
        // The table holds indices into `pos`, not coordinates. As i ascends, the stored one is the
        // lowest index of its position, and `keep` comes out in ascending order.
        table[h] = static_cast<int>(i);
        keep.push_back(static_cast<int>(i));
    }
    return keep;
}

PlanXY local_origin(const std::vector<PlanXY>& pos, const std::vector<int>& idx)
{
    // Without this the infinite start values below would give a NaN origin.
    if (idx.empty())
        return {};
    double minx = std::numeric_limits<double>::infinity(), miny = minx;
    double maxx = -minx, maxy = -minx;
    for (int i : idx) {
        const PlanXY& p = pos[static_cast<std::size_t>(i)];
        minx = std::min(minx, p.x);
        maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y);
        maxy = std::max(maxy, p.y);
    }
    // A round origin keeps the shifted coordinates exact for survey-sized numbers.
    return {std::floor((minx + maxx) * 0.5), std::floor((miny + maxy) * 0.5)};
}

IndexTriangle sorted3(int a, int b, int c)
{
    // Three compare-and-swap steps sort any triple: (5, 7, 2) becomes (5, 2, 7) in the second step
    // and (2, 5, 7) in the third. The winding of the face is lost, so callers must not read an
    // orientation from the index order.
    if (a > b)
        std::swap(a, b);
    if (b > c)
        std::swap(b, c);
    if (a > b)
        std::swap(a, b);
    return {a, b, c};
}

using DVb = CGAL::Triangulation_vertex_base_with_info_2<int, K>;
using DTds = CGAL::Triangulation_data_structure_2<DVb>;
using Delaunay = CGAL::Delaunay_triangulation_2<K, DTds>;

// Inserts distinct points in Hilbert order (median-free "middle" policy: it sorts
// several times faster than the default median policy at 10^6 points), each walk
// starting from the previous vertex.
void insert_spatially_sorted(Delaunay& dt, std::vector<std::pair<KPoint, int>>& pts)
{
    if (pts.empty())
        return;
    using Map = CGAL::First_of_pair_property_map<std::pair<KPoint, int>>;
    using Traits = CGAL::Spatial_sort_traits_adapter_2<K, Map>;
    // This reorders the caller's vector. The index travels with its point in the pair, so it stays
    // attached to the right position.
    CGAL::hilbert_sort(pts.begin(), pts.end(), Traits(Map()), CGAL::Hilbert_sort_middle_policy());
    Delaunay::Face_handle hint;
    for (const auto& p : pts) {
        // Sorting does not keep repeats in index order, so the vertex count tells a new vertex
        // from an existing one. If index 9 is inserted first and index 4 lands on the same vertex,
        // the count stays the same and the info drops from 9 to 4.
        const auto before = dt.number_of_vertices();
        Delaunay::Vertex_handle v = dt.insert(p.first, hint);
        // An exact repeat returns the existing vertex: the lowest index stays.
        if (dt.number_of_vertices() == before)
            v->info() = std::min(v->info(), p.second);
        else
            v->info() = p.second;
        hint = v->face();
    }
}

// Indices of the positions with finite coordinates.
std::vector<int> finite_indices(const std::vector<PlanXY>& pos)
{
    // Exact repeats stay in the list here; insert_spatially_sorted() settles them when they meet
    // in the triangulation.
    std::vector<int> keep;
    keep.reserve(pos.size());
    for (std::size_t i = 0; i < pos.size(); ++i)
        if (std::isfinite(pos[i].x) && std::isfinite(pos[i].y))
            keep.push_back(static_cast<int>(i));
    return keep;
}

// Constrained triangulation records.
struct VInfo {
    int index = -1; // -1: a vertex created at a crossing of two constraints
};
// Number of constraints crossed on the way in from the infinite face, with -1 for a face not
// reached yet. An unreached face does not count as inside, because -1 % 2 is -1 in C++.
struct FInfo {
    int nesting = -1;
    bool inside() const { return nesting % 2 == 1; }
};
using CVb = CGAL::Triangulation_vertex_base_with_info_2<VInfo, K>;
using CFbi = CGAL::Triangulation_face_base_with_info_2<FInfo, K>;
using CFb = CGAL::Constrained_triangulation_face_base_2<K, CFbi>;
using CTds = CGAL::Triangulation_data_structure_2<CVb, CFb>;
using CDT = CGAL::Constrained_Delaunay_triangulation_2<K, CTds, CGAL::Exact_predicates_tag>;

// Gives `level` to every face that can be reached from `start` without crossing a constraint.
// Constrained edges met on the way go to `border`, seen from the side already numbered, so that
// the caller can read the level from e.first.
void mark_domains(CDT& cdt, CDT::Face_handle start, int level, std::deque<CDT::Edge>& border)
{
    if (start->info().nesting != -1)
        return;
    std::deque<CDT::Face_handle> queue;
    queue.push_back(start);
    while (!queue.empty()) {
        CDT::Face_handle fh = queue.front();
        queue.pop_front();
        // A face can be queued by several neighbours before its turn comes, as it is marked only
        // when taken out.
        if (fh->info().nesting != -1)
            continue;
        fh->info().nesting = level;
        for (int i = 0; i < 3; ++i) {
            CDT::Edge e(fh, i);
            CDT::Face_handle n = fh->neighbor(i);
            if (n->info().nesting == -1) {
                if (cdt.is_constrained(e))
                    border.push_back(e);
                else
                    queue.push_back(n);
            }
        }
    }
}

// Flood fill from the infinite face; each crossing of a constraint adds one level.
void mark_domains(CDT& cdt)
{
    for (CDT::Face_handle f : cdt.all_face_handles())
        f->info().nesting = -1;
    // The queue is first in, first out, so all regions of one level are filled before the next
    // level starts, and a face gets the smallest number of crossings. An outline with a hole and
    // an island in the hole gets 0 outside, 1 in the ring, 2 in the hole and 3 on the island; 1
    // and 3 are inside.
    std::deque<CDT::Edge> border;
    mark_domains(cdt, cdt.infinite_face(), 0, border);
    while (!border.empty()) {
        CDT::Edge e = border.front();
        border.pop_front();
        CDT::Face_handle n = e.first->neighbor(e.second);
        // The region behind this edge may have been filled through another edge in the meantime.
        if (n->info().nesting == -1)
            mark_domains(cdt, n, e.first->info().nesting + 1, border);
    }
}

} // namespace

DelaunayResult delaunay_triangulate(const std::vector<PlanXY>& positions)
{
    DelaunayResult out;
    const std::vector<int> idx = finite_indices(positions);
    const PlanXY o = local_origin(positions, idx);
    std::vector<std::pair<KPoint, int>> pts;
    pts.reserve(idx.size());
    for (int i : idx) {
        const PlanXY& p = positions[static_cast<std::size_t>(i)];
        pts.emplace_back(KPoint(p.x - o.x, p.y - o.y), i);
    }
    Delaunay dt;
    insert_spatially_sorted(dt, pts);
    // CGAL gives -1 without points, 0 for one distinct position, 1 for collinear ones and 2 once
    // there are real faces.
    out.dimension = dt.dimension();
    if (dt.dimension() < 2)
        return out;
    out.triangles.reserve(static_cast<std::size_t>(dt.number_of_faces()));
    for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f)
        out.triangles.push_back(sorted3(f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()));
    return out;
}

namespace {

// Segments kept for the proper-crossing test of the inner constraints: a uniform grid of
// their boxes over the triangulation's extent.
class SegmentGrid {
public:
    // The vertices must already be in `cdt`, since the extent is taken from them. The grid has
    // about the square root of the expected segment count per side, at most 1024: 10000 segments
    // give 100 x 100 square cells, sized by the longer side of the extent.
    SegmentGrid(const CDT& cdt, std::size_t expected)
    {
        double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
        for (auto v = cdt.finite_vertices_begin(); v != cdt.finite_vertices_end(); ++v) {
            x0 = std::min(x0, v->point().x());
            y0 = std::min(y0, v->point().y());
            x1 = std::max(x1, v->point().x());
            y1 = std::max(y1, v->point().y());
        }
        x0_ = x0;
        y0_ = y0;
        const double span = std::max({x1 - x0, y1 - y0, 1e-9});
        n_ = std::max<std::int64_t>(1, std::min<std::int64_t>(1024, static_cast<std::int64_t>(std::sqrt(double(expected)))));
        // The slight enlargement puts the far border into the last cell instead of one past it:
        // with a span of 10 and 10 cells, the coordinate 10 falls at 9.99999999, in cell 9.
        cell_ = span / static_cast<double>(n_) * (1.0 + 1e-9);
        cells_.resize(static_cast<std::size_t>(n_ * n_));
    }
    // Whether a--b crosses a kept segment at a point inside both (where the triangulation
    // would make a vertex of its own).
    bool crosses(const KPoint& a, const KPoint& b) const
    {
        // The ends of each segment must lie strictly on opposite sides of the other. (0,0)-(4,4)
        // and (0,4)-(4,0) cross; two segments sharing an end, or one ending on the other, give a
        // collinear orientation and do not count, so chains of break lines can meet at a point.
        bool hit = false;
        visit(a, b, [&](std::size_t c) {
            for (std::size_t k : cells_[c]) {
                const auto& [p, q] = segs_[k];
                const auto o1 = CGAL::orientation(a, b, p), o2 = CGAL::orientation(a, b, q);
                const auto o3 = CGAL::orientation(p, q, a), o4 = CGAL::orientation(p, q, b);
                if (o1 != CGAL::COLLINEAR && o2 != CGAL::COLLINEAR && o1 != o2 && o3 != CGAL::COLLINEAR &&
                    o4 != CGAL::COLLINEAR && o3 != o4) {
                    hit = true;
                    // This ends the scan of one cell only; visit() still goes through the
                    // remaining cells.
                    return;
                }
            }
        });
        return hit;
    }
    // Whether u--v lies along a kept segment (both ends on it).
    bool holds(const KPoint& u, const KPoint& v) const
    {
        bool hit = false;
        visit(u, v, [&](std::size_t c) {
            for (std::size_t k : cells_[c]) {
                const auto& [p, q] = segs_[k];
                // With an outline segment (0,0)-(10,0) and a vertex at (4,0), the triangulation
                // holds the edges 0-4 and 4-10, and neither has the segment's own end pair. Both
                // are recognised here because their two ends lie on the segment. Being collinear
                // is not enough: an edge from 10 to 12 fails the order test.
                if (CGAL::collinear(p, q, u) && CGAL::collinear(p, q, v) && CGAL::collinear_are_ordered_along_line(p, u, q) &&
                    CGAL::collinear_are_ordered_along_line(p, v, q)) {
                    hit = true;
                    return;
                }
            }
        });
        return hit;
    }
    void add(const KPoint& a, const KPoint& b)
    {
        const std::size_t k = segs_.size();
        segs_.emplace_back(a, b);
        visit(a, b, [&](std::size_t c) {
            if (cells_[c].empty() || cells_[c].back() != k)
                cells_[c].push_back(k);
        });
    }

private:
    template <typename F> void visit(const KPoint& a, const KPoint& b, F f) const
    {
        // Coordinates outside the extent are clamped to the border cells, so the index is valid
        // for any finite input.
        auto cell = [&](double v, double o) {
            return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((v - o) / cell_)), 0, n_ - 1);
        };
        const std::int64_t c0 = cell(std::min(a.x(), b.x()), x0_), c1 = cell(std::max(a.x(), b.x()), x0_);
        const std::int64_t r0 = cell(std::min(a.y(), b.y()), y0_), r1 = cell(std::max(a.y(), b.y()), y0_);
        // Covers all cells of the segment's bounding box, not just those along its line. Two
        // segments that meet have boxes sharing the meeting point, so they share a cell and no
        // crossing is missed, at the price of many cells for a long diagonal.
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                f(static_cast<std::size_t>(r * n_ + c));
    }
    double x0_ = 0, y0_ = 0, cell_ = 1;
    std::int64_t n_ = 1;
    std::vector<std::vector<std::size_t>> cells_;
    std::vector<std::pair<KPoint, KPoint>> segs_;
};

using VPair = std::pair<const void*, const void*>;
VPair vpair(CDT::Vertex_handle a, CDT::Vertex_handle b)
{
    // Ordering the two vertex addresses gives an edge the same key from either of its faces. The
    // keys mean something only within the triangulation that owns the vertices.
    const void* x = &*a;
    const void* y = &*b;
    return x < y ? VPair{x, y} : VPair{y, x};
}

// Flood fill from the infinite face; crossing an outline edge adds one level, an inner
// constraint is crossed freely. A constrained edge that lies along an outline segment
// (one split by a vertex on it, whether or not it was also given as an inner segment)
// is an outline piece.
void mark_outline_domains(CDT& cdt, const std::set<VPair>& outline, const SegmentGrid& outline_segments)
{
    auto on_outline = [&](const CDT::Edge& e) {
        if (!cdt.is_constrained(e))
            return false;
        // CGAL names an edge by a face and the vertex opposite to it, so the ends are the other
        // two vertices.
        CDT::Vertex_handle u = e.first->vertex(CDT::ccw(e.second)), v = e.first->vertex(CDT::cw(e.second));
        // The cheap lookup finds segments that stayed whole; the geometric search is needed for
        // those split at a vertex.
        return outline.count(vpair(u, v)) > 0 || outline_segments.holds(u->point(), v->point());
    };
    for (CDT::Face_handle f : cdt.all_face_handles())
        f->info().nesting = -1;
    std::deque<std::pair<CDT::Face_handle, int>> seeds{{cdt.infinite_face(), 0}};
    while (!seeds.empty()) {
        auto [start, level] = seeds.front();
        seeds.pop_front();
        // Several outline edges can seed the same region; the first seed numbers it and the others
        // find it done.
        if (start->info().nesting != -1)
            continue;
        std::deque<CDT::Face_handle> queue{start};
        start->info().nesting = level;
        while (!queue.empty()) {
            CDT::Face_handle fh = queue.front();
            queue.pop_front();
            for (int i = 0; i < 3; ++i) {
                CDT::Face_handle n = fh->neighbor(i);
                if (n->info().nesting != -1)
                    continue;
                if (on_outline(CDT::Edge(fh, i))) {
                    // The neighbour is not marked yet, because it may still be reached at the
                    // current level around the end of an open outline. Its seed is then dropped
                    // when its turn comes.
                    seeds.emplace_back(n, level + 1);
                } else {
                    // Marking on entry to the queue means that a face is queued only once.
                    n->info().nesting = level;
                    queue.push_back(n);
                }
            }
        }
    }
}

} // namespace

std::vector<IndexTriangle> constrained_triangulate(const std::vector<PlanXY>& positions,
                                                   const std::vector<std::pair<int, int>>& segments)
{
    return constrained_triangulate(positions, segments, {});
}

std::vector<IndexTriangle> constrained_triangulate(const std::vector<PlanXY>& positions,
                                                   const std::vector<std::pair<int, int>>& segments,
                                                   const std::vector<std::pair<int, int>>& inner,
                                                   std::vector<char>* inner_kept)
{
    std::vector<IndexTriangle> out;
    // Zeroed first, so that the flags are right for skipped segments and for the early return too.
    if (inner_kept)
        inner_kept->assign(inner.size(), 0);
    const std::vector<int> idx = distinct_finite(positions);
    const PlanXY o = local_origin(positions, idx);
    CDT cdt;
    // Handle of each input index (repeats map onto the kept vertex).
    std::vector<CDT::Vertex_handle> handle(positions.size());
    CDT::Face_handle hint;
    for (int i : idx) {
        const PlanXY& p = positions[static_cast<std::size_t>(i)];
        CDT::Vertex_handle v = cdt.insert(KPoint(p.x - o.x, p.y - o.y), hint);
        // Two different positions can become equal once shifted and rounded, and insert() then
        // returns the existing vertex. It keeps its index, which is the lower one as `idx`
        // ascends.
        if (v->info().index < 0)
            v->info().index = i;
        handle[static_cast<std::size_t>(i)] = v;
        hint = v->face();
    }
    // Repeated positions share the handle of the kept one.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (handle[i] != CDT::Vertex_handle())
            continue;
        const PlanXY& p = positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        // The same subtraction gives a repeat exactly the coordinates of the kept position, so
        // locating it finds that vertex.
        CDT::Locate_type lt;
        int li;
        CDT::Face_handle f = cdt.locate(KPoint(p.x - o.x, p.y - o.y), lt, li);
        if (lt == CDT::VERTEX)
            handle[i] = f->vertex(li);
    }
    const int n = static_cast<int>(positions.size());
    // Turns an index pair into two distinct vertices, or nothing. If positions 0 and 3 are equal,
    // the segment (3, 5) acts as (0, 5), while (0, 3) has no length and is dropped.
    auto ends = [&](const std::pair<int, int>& s) -> std::optional<std::pair<CDT::Vertex_handle, CDT::Vertex_handle>> {
        if (s.first < 0 || s.second < 0 || s.first >= n || s.second >= n)
            return std::nullopt;
        CDT::Vertex_handle a = handle[static_cast<std::size_t>(s.first)];
        CDT::Vertex_handle b = handle[static_cast<std::size_t>(s.second)];
        if (a == CDT::Vertex_handle() || b == CDT::Vertex_handle() || a == b)
            return std::nullopt;
        return std::make_pair(a, b);
    };
    std::set<VPair> outline_keys;
    std::optional<SegmentGrid> grid, outline_grid;
    if (!inner.empty()) {
        // `grid` collects every segment taken, to test new inner ones for crossings;
        // `outline_grid` holds the outline alone, to recognise its pieces in the flood fill. Both
        // are made after the points are inserted, as they need the extent.
        grid.emplace(cdt, segments.size() + inner.size());
        outline_grid.emplace(cdt, segments.size());
    }
    for (const auto& s : segments) {
        const auto ab = ends(s);
        if (!ab)
            continue;
        cdt.insert_constraint(ab->first, ab->second);
        outline_keys.insert(vpair(ab->first, ab->second));
        if (grid) {
            grid->add(ab->first->point(), ab->second->point());
            outline_grid->add(ab->first->point(), ab->second->point());
        }
    }
    // An inner constraint that would cross one taken before is left out: the crossing
    // would need a vertex that no point gives.
    for (std::size_t k = 0; k < inner.size(); ++k) {
        // The outline is complete by now, so it wins over any inner segment, and among inner ones
        // the earlier wins. With the two diagonals of a square as inner segments, the flags come
        // out as 1, 0.
        const auto ab = ends(inner[k]);
        if (!ab || grid->crosses(ab->first->point(), ab->second->point()))
            continue;
        cdt.insert_constraint(ab->first, ab->second);
        grid->add(ab->first->point(), ab->second->point());
        if (inner_kept)
            (*inner_kept)[k] = 1;
    }
    if (cdt.dimension() < 2)
        return out;
    if (inner.empty())
        mark_domains(cdt);
    else
        mark_outline_domains(cdt, outline_keys, *outline_grid);
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        if (!f->info().inside())
            continue;
        const int a = f->vertex(0)->info().index, b = f->vertex(1)->info().index, c = f->vertex(2)->info().index;
        // Outline segments may still cross each other. The vertex made there has no input index
        // that a triple could name, so its faces are left out.
        if (a < 0 || b < 0 || c < 0)
            continue;
        out.push_back(sorted3(a, b, c));
    }
    return out;
}

std::optional<PlanXY> proper_crossing(const PlanXY& a, const PlanXY& b, const PlanXY& c, const PlanXY& d)
{
    const KPoint pa(a.x, a.y), pb(b.x, b.y), pc(c.x, c.y), pd(d.x, d.y);
    const CGAL::Orientation o1 = CGAL::orientation(pa, pb, pc), o2 = CGAL::orientation(pa, pb, pd);
    const CGAL::Orientation o3 = CGAL::orientation(pc, pd, pa), o4 = CGAL::orientation(pc, pd, pb);
    if (o1 == CGAL::COLLINEAR || o2 == CGAL::COLLINEAR || o3 == CGAL::COLLINEAR || o4 == CGAL::COLLINEAR || o1 == o2 ||
        o3 == o4)
        return std::nullopt;
    // Relative to a, so that survey coordinates keep their digits.
    const double ux = b.x - a.x, uy = b.y - a.y, vx = d.x - c.x, vy = d.y - c.y;
    const double wx = c.x - a.x, wy = c.y - a.y;
    // Solves a + t*u = c + s*v by taking the cross product with v, which removes s. For
    // (0,0)-(4,4) and (0,4)-(4,0): u = (4,4), v = (4,-4), w = (0,4), so t = -16 / -32 = 0.5 and
    // the crossing is (2,2). The orientation tests above have ruled out parallel segments.
    const double t = (wx * vy - wy * vx) / (ux * vy - uy * vx);
    return PlanXY{a.x + t * ux, a.y + t * uy};
}

bool strictly_in_circumcircle(const PlanXY& a, const PlanXY& b, const PlanXY& c, const PlanXY& d)
{
    const KPoint pa(0, 0), pb(b.x - a.x, b.y - a.y), pc(c.x - a.x, c.y - a.y), pd(d.x - a.x, d.y - a.y);
    const CGAL::Orientation o = CGAL::orientation(pa, pb, pc);
    if (o == CGAL::COLLINEAR)
        return false;
    const CGAL::Oriented_side s = CGAL::side_of_oriented_circle(pa, pb, pc, pd);
    // The positive side is the inside only for a counter-clockwise triple, so a clockwise one
    // needs the opposite answer. For (0,0), (1,0), (0,1), the point (0.5,0.5) is inside in either
    // order, while (1,1) lies on the circle and gives false.
    return o == CGAL::LEFT_TURN ? s == CGAL::ON_POSITIVE_SIDE : s == CGAL::ON_NEGATIVE_SIDE;
}

std::vector<double> linear_grid_interpolation(const std::vector<PlanXY>& positions, const std::vector<double>& heights,
                                              int nx, int ny, double x0, double x1, double y0, double y1)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Negative counts become 0 before the conversion to an unsigned size. Nodes start as NaN, so
    // every early return or skipped node below leaves NaN behind.
    std::vector<double> grid(static_cast<std::size_t>(std::max(0, nx)) * static_cast<std::size_t>(std::max(0, ny)), nan);
    if (nx <= 0 || ny <= 0 || positions.size() != heights.size())
        return grid;
    const std::vector<int> idx = finite_indices(positions);
    const PlanXY o = local_origin(positions, idx);
    std::vector<std::pair<KPoint, int>> pts;
    for (int i : idx)
        pts.emplace_back(KPoint(positions[static_cast<std::size_t>(i)].x - o.x, positions[static_cast<std::size_t>(i)].y - o.y), i);
    Delaunay dt;
    insert_spatially_sorted(dt, pts);
    if (dt.dimension() < 2)
        return grid;
    Delaunay::Face_handle hint;
    for (int j = 0; j < ny; ++j) {
        // A single row or column sits at the start of its range, which also avoids dividing by
        // zero. With y0 = 0, y1 = 10 and five rows, row 3 lies at 7.5.
        const double y = (ny == 1) ? y0 : y0 + (y1 - y0) * j / (ny - 1);
        for (int i = 0; i < nx; ++i) {
            const double x = (nx == 1) ? x0 : x0 + (x1 - x0) * i / (nx - 1);
            const KPoint q(x - o.x, y - o.y);
            Delaunay::Locate_type lt;
            int li;
            Delaunay::Face_handle f = dt.locate(q, lt, li, hint);
            if (lt == Delaunay::OUTSIDE_CONVEX_HULL || lt == Delaunay::OUTSIDE_AFFINE_HULL)
                continue;
            // The next node is usually close by, so the search starts from this face. Nodes
            // outside the hull leave the hint at the last face found.
            hint = f;
            if (lt == Delaunay::VERTEX) {
                grid[static_cast<std::size_t>(j) * nx + i] = heights[static_cast<std::size_t>(f->vertex(li)->info())];
                continue;
            }
            // For a node on an edge, li is the vertex opposite that edge, so neighbor(li) is the
            // face across it.
            if (dt.is_infinite(f)) {
                // On a hull edge: take the finite face on the other side.
                f = f->neighbor(li);
                if (dt.is_infinite(f))
                    continue;
            }
            const KPoint& a = f->vertex(0)->point();
            const KPoint& b = f->vertex(1)->point();
            const KPoint& c = f->vertex(2)->point();
            const double area = (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
            // A very thin face can have an area that rounds to zero in doubles; the node then
            // keeps NaN.
            if (area == 0.0)
                continue;
            // Each weight is the signed area of the triangle formed by the node and the other two
            // vertices, over the whole. For (0,0), (4,0), (0,4) and the node (1,1): area 16, wa =
            // 8/16 = 0.5, wb = 4/16 = 0.25, wc = 0.25; heights 10, 20, 30 give 17.5.
            const double wa = ((b.x() - q.x()) * (c.y() - q.y()) - (b.y() - q.y()) * (c.x() - q.x())) / area;
            const double wb = ((c.x() - q.x()) * (a.y() - q.y()) - (c.y() - q.y()) * (a.x() - q.x())) / area;
            const double wc = 1.0 - wa - wb;
            grid[static_cast<std::size_t>(j) * nx + i] = wa * heights[static_cast<std::size_t>(f->vertex(0)->info())] +
                                                         wb * heights[static_cast<std::size_t>(f->vertex(1)->info())] +
                                                         wc * heights[static_cast<std::size_t>(f->vertex(2)->info())];
        }
    }
    return grid;
}
