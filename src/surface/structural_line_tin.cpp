/*
 * Makes a break line's segments edges of an existing TIN by cutting out the triangles it touches
 * and triangulating the hole again. insert_structural_line_into_tin takes the line's ordered
 * chain, place_in_tin sorts its points into existing vertices, points to insert and points
 * outside, and the triangles the segments pass through join the cavity. retriangulate then fills
 * the cavity, with FixedEdges naming the edges that have to survive, and may ask for a wider
 * cavity. The cavity is held as locator ids, which are turned into list positions only when the
 * command is made. The triangle list is left alone until that command is pushed, so a refusal
 * before it changes nothing.
 */
#include "surface/structural_line_tin.h"

#include "app/debug_log.h"
#include "project/project.h"
#include "surface/local_tin_updates.h"
#include "surface/surface_host.h"
#include "surface/tin_locator.h"
#include "surface/tin_triangulation.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

using PP = const Point*;
using EdgeKey = std::pair<PP, PP>;

// Orders the two ends by address, so an edge has one key whichever triangle or line names it and
// in whichever direction. Counting shared edges and looking up fixed ones both depend on this.
EdgeKey edge_key(PP a, PP b) { return a < b ? EdgeKey{a, b} : EdgeKey{b, a}; }

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& k) const
    {
        return std::hash<const void*>()(k.first) * 1000003u ^ std::hash<const void*>()(k.second);
    }
};

// An unset `situational` counts as false, so such a point is relief. Null points and points with a
// NaN or infinite coordinate are refused before they reach the grid search.
bool is_relief(const PointPtr& p)
{
    return p && !p->situational.value_or(false) && std::isfinite(p->east) && std::isfinite(p->north);
}

// Exact comparison, meant for finding segments of no length; place_in_tin adds its own tolerance
// of 1e-6 m.
bool same_position(const Point& a, const Point& b) { return a.east == b.east && a.north == b.north; }

// Projects p on the line a-b and clamps the foot to the segment. With a = (0, 0), b = (10, 0) and
// p = (12, 0), t is 1.2, is clamped to 1, and the distance is 2. A segment of no length takes t =
// 0, which gives the distance to a.
double distance_to_segment(const Point& p, const Point& a, const Point& b)
{
    const double dx = b.east - a.east, dy = b.north - a.north;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.east - a.east) * dx + (p.north - a.north) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.east - (a.east + t * dx), p.north - (a.north + t * dy));
}

// Whether the open segment a--b passes through the inside of triangle t (not only along
// an edge or through a corner): the part of the segment inside all three edges, each
// taken with a margin of 1e-9 m, has a length.
bool segment_meets_inside(const Point& a, const Point& b, const TinLocator::Corners& t)
{
    // Corners are taken relative to a, so a becomes the origin and the products below work on
    // small differences instead of full map coordinates, which would cost precision.
    double x[3], y[3];
    for (int k = 0; k < 3; ++k) {
        x[k] = t[static_cast<std::size_t>(k)]->east - a.east;
        y[k] = t[static_cast<std::size_t>(k)]->north - a.north;
    }
    const double area2 = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area2 == 0.0)
        return false;
    // The sign of the area makes the inner side positive for either winding of the triangle.
    const double s = area2 > 0 ? 1.0 : -1.0;
    const double bx = b.east - a.east, by = b.north - a.north;
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 3; ++k) {
        const int m = (k + 1) % 3;
        const double ex = x[m] - x[k], ey = y[m] - y[k];
        // f0 and f1 are distances multiplied by the edge length, so the margin of 1e-9 m has to be
        // multiplied by it too.
        const double margin = 1e-9 * std::hypot(ex, ey);
        // Signed distance (times the edge length) of a + t (b - a) to the inner side.
        const double f0 = s * (ex * (0.0 - y[k]) - ey * (0.0 - x[k]));
        const double f1 = s * (ex * (by - y[k]) - ey * (bx - x[k]));
        const double df = f1 - f0;
        // The segment runs parallel to this edge, so it is on one side of it for its whole length.
        // One lying exactly along the edge has f0 = 0, which is not above the margin, and so does
        // not count as inside.
        if (df == 0.0) {
            if (f0 <= margin)
                return false;
            continue;
        }
        // The parameter where the segment crosses the margin line of this edge: a rising distance
        // means it enters there, a falling one that it leaves. Leaving the margin aside, f0 = -2
        // and f1 = 6 give 2 / 8 = 0.25, so t0 becomes at least 0.25.
        const double at = (margin - f0) / df;
        if (df > 0)
            t0 = std::max(t0, at);
        else
            t1 = std::min(t1, at);
        if (t1 - t0 <= 1e-12)
            return false;
    }
    return t1 - t0 > 1e-12;
}

// Uses barycentric weights, with a tolerance of 1e-9 on the weights and not in metres. Corners and
// edges count as inside, so a point on a shared edge is held by both triangles and both enter the
// cavity. A triangle of practically no area holds nothing.
bool contains(const TinLocator::Corners& t, const Point& p)
{
    const Point &a = *t[0], &b = *t[1], &c = *t[2];
    const double d = (b.north - c.north) * (a.east - c.east) + (c.east - b.east) * (a.north - c.north);
    if (std::fabs(d) < 1e-12)
        return false;
    const double u = ((b.north - c.north) * (p.east - c.east) + (c.east - b.east) * (p.north - c.north)) / d;
    const double v = ((c.north - a.north) * (p.east - c.east) + (a.east - c.east) * (p.north - c.north)) / d;
    return u >= -1e-9 && v >= -1e-9 && 1.0 - u - v >= -1e-9;
}

double area_of(const Point& a, const Point& b, const Point& c)
{
    return std::fabs((b.east - a.east) * (c.north - a.north) - (c.east - a.east) * (b.north - a.north)) / 2.0;
}

// The live triangles of the locator around a box, each checked against the list (a
// stale grid is built again once).
class LiveTin {
public:
    explicit LiveTin(SurfaceHost& host) : tin_(host.tin_triangles()), loc_(tin_locator()) { loc_.ensure(tin_); }
    std::vector<TinLocator::Item> near(double e0, double n0, double e1, double n1)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::vector<TinLocator::Item> items = loc_.near(e0, n0, e1, n1);
            bool fresh = true;
            for (const TinLocator::Item& it : items) {
                // The position is checked against the list size before the corners are read, since
                // a stale id may point past the end. Comparing the three corner pointers then
                // finds a triangle that was replaced at the same position.
                const std::size_t at = loc_.position_of(it.id);
                if (at >= tin_.size() || tin_[at][0].get() != it.p[0] || tin_[at][1].get() != it.p[1] ||
                    tin_[at][2].get() != it.p[2]) {
                    fresh = false;
                    break;
                }
            }
            if (fresh)
                return items;
            loc_.invalidate();
            loc_.ensure(tin_);
        }
        // If the grid still disagrees with the list after being rebuilt, no triangles are
        // reported, so the callers never work with wrong corners.
        return {};
    }
    std::vector<TinLocator::Item> near(const Point& p) { return near(p.east, p.north, p.east, p.north); }
    const TinTriangle& at(std::uint32_t id) const { return tin_[loc_.position_of(id)]; }
    std::size_t position_of(std::uint32_t id) const { return loc_.position_of(id); }

private:
    const ModelList<TinTriangle>& tin_;
    TinLocator& loc_;
};

// Edges the new triangulation keeps: segments of the other break lines, boundary
// outlines and locked edges.
class FixedEdges {
public:
    // Gathers the edges to keep from the project as it stands. The record with the same base and
    // generated points as `skip` is passed over, because the caller adds that line's segments
    // itself. `added` has to be complete by now, since it decides which segments go to
    // through_added_.
    FixedEdges(const Project& project, const StructuralLine& skip, const std::unordered_set<PP>& added)
        : locked_(project.locked_edges)
    {
        for (const StructuralLineEntry& e : project.structural_lines.vec()) {
            const auto* line = std::get_if<StructuralLine>(&e);
            if (!line || (line->base == skip.base && line->generated == skip.generated))
                continue;
            const std::vector<PointPtr> chain = structural_line_chain(*line);
            for (std::size_t i = 1; i < chain.size(); ++i) {
                const EdgeKey k = edge_key(chain[i - 1].get(), chain[i].get());
                pairs_.insert(k);
                if (!same_position(*chain[i - 1], *chain[i]) && (added.count(k.first) || added.count(k.second)))
                    through_added_.push_back(k);
            }
        }
        // The modulo closes the outline: four points give the edges 0-1, 1-2, 2-3 and 3-0.
        for (const std::vector<PointPtr>& b : project.completed_contours.vec())
            for (std::size_t i = 0; i < b.size() && b.size() >= 2; ++i)
                pairs_.insert(edge_key(b[i].get(), b[(i + 1) % b.size()].get()));
    }
    bool has(PP a, PP b) const
    {
        if (pairs_.count(edge_key(a, b)))
            return true;
        // Locked edges are looked up by point name, so an edge with an unnamed end cannot be one.
        // The lookup puts the lesser name first and finds only pairs stored in that order.
        if (locked_.empty() || a->name.isEmpty() || b->name.isEmpty())
            return false;
        return locked_.count(a->name < b->name ? LockedEdge{a->name, b->name} : LockedEdge{b->name, a->name}) > 0;
    }
    // The other lines' segments with an end among the points inserted: where the line
    // crosses them, they are split at its points, and those pieces are no TIN edge yet.
    const std::vector<EdgeKey>& through_added() const { return through_added_; }

private:
    std::vector<EdgeKey> through_added_;
    std::unordered_set<EdgeKey, EdgeKeyHash> pairs_;
    const LockedEdgeSet& locked_;
};

// Where a point of the chain stands: a vertex of the TIN (itself or one at its
// position), a point to insert, or outside the TIN.
struct ChainPoint {
    PointPtr point;
    bool inside = false;
    bool is_new = false;
};

// A corner within 1e-6 m wins over lying inside a triangle, and the point returned is then the
// TIN's own vertex, so that segments refer to the pointers the triangles hold. Only a point to be
// inserted adds triangles to `cavity`.
ChainPoint place_in_tin(LiveTin& tin, const PointPtr& p, std::set<std::uint32_t>& cavity)
{
    ChainPoint out{p};
    if (!is_relief(p))
        return out;
    // Collected apart from the cavity, because a later triangle may still turn out to have a
    // corner at the point, and then nothing has to be cut out.
    std::vector<std::uint32_t> holding;
    for (const TinLocator::Item& it : tin.near(*p)) {
        for (int k = 0; k < 3; ++k) {
            PP q = it.p[static_cast<std::size_t>(k)];
            if (q == p.get() || (same_position(*q, *p) || std::hypot(q->east - p->east, q->north - p->north) < 1e-6)) {
                out.point = tin.at(it.id)[k];
                out.inside = true;
                return out;
            }
        }
        if (contains(it.p, *p))
            holding.push_back(it.id);
    }
    if (holding.empty())
        return out;
    out.inside = out.is_new = true;
    cavity.insert(holding.begin(), holding.end());
    return out;
}

// When `covers` is false the triangles must not be used, and grow_across has not been worked out.
struct Retriangulation {
    std::vector<TinTriangle> triangles;
    std::vector<EdgeKey> grow_across; // cavity edges whose outer neighbour breaks the circle test
    std::size_t segments_kept = 0;
    bool covers = false;
};

// The constrained Delaunay triangulation of the cavity: its outline bounds it, its inner
// fixed edges and the line's segments are kept.
Retriangulation retriangulate(LiveTin& tin, const std::set<std::uint32_t>& cavity, const std::vector<PointPtr>& added,
                              const std::vector<EdgeKey>& line_segments, const FixedEdges& fixed)
{
    Retriangulation out;
    std::unordered_map<PP, int> local;
    std::vector<PointPtr> points;
    std::vector<PlanXY> xy;
    // Gives each distinct point one local index in the order first seen, keeping `points` and `xy`
    // in step so that the indices in the new triangles can be turned back into points.
    auto index_of = [&](const PointPtr& p) {
        auto [it, fresh] = local.emplace(p.get(), static_cast<int>(points.size()));
        if (fresh) {
            points.push_back(p);
            xy.push_back({p->east, p->north});
        }
        return it->second;
    };
    // Counts how many cavity triangles use each edge: one use puts it on the outline, two make it
    // an inner edge. Two triangles sharing a side give five keys, four on the outline and one
    // inner, and the inner one vanishes unless it is fixed.
    std::unordered_map<EdgeKey, int, EdgeKeyHash> uses;
    double removed_area = 0.0;
    for (std::uint32_t id : cavity) {
        const TinTriangle& t = tin.at(id);
        for (int k = 0; k < 3; ++k) {
            index_of(t[k]);
            ++uses[edge_key(t[k].get(), t[(k + 1) % 3].get())];
        }
        removed_area += area_of(*t[0], *t[1], *t[2]);
    }
    for (const PointPtr& p : added)
        index_of(p);
    std::vector<std::pair<int, int>> outline, inner;
    std::vector<EdgeKey> border;
    for (const auto& [e, n] : uses) {
        const std::pair<int, int> s{local.at(e.first), local.at(e.second)};
        if (n == 1) {
            outline.push_back(s);
            border.push_back(e);
        } else if (fixed.has(e.first, e.second)) {
            inner.push_back(s);
        }
    }
    // The map hands out its edges in hash order; sorting by local index keeps that order from
    // reaching the triangulation.
    std::sort(outline.begin(), outline.end());
    std::sort(inner.begin(), inner.end());
    // Splits `inner` in two: entries before this index are existing fixed edges, which must all
    // survive, and those after it are line segments, which may fail without the whole result being
    // refused.
    const std::size_t fixed_inner = inner.size();
    for (const EdgeKey& e : line_segments)
        if (local.count(e.first) && local.count(e.second))
            inner.emplace_back(local.at(e.first), local.at(e.second));
    std::vector<char> kept;
    const std::vector<IndexTriangle> tris = constrained_triangulate(xy, outline, inner, &kept);
    out.segments_kept = static_cast<std::size_t>(std::count(kept.begin() + static_cast<std::ptrdiff_t>(fixed_inner), kept.end(), 1));
    double new_area = 0.0;
    std::unordered_map<EdgeKey, PP, EdgeKeyHash> far_corner; // of the new triangle on a border edge
    for (const IndexTriangle& t : tris) {
        const PointPtr &a = points[static_cast<std::size_t>(t[0])], &b = points[static_cast<std::size_t>(t[1])],
                       &c = points[static_cast<std::size_t>(t[2])];
        out.triangles.push_back(TinTriangle{{a, b, c}});
        new_area += area_of(*a, *b, *c);
        far_corner[edge_key(a.get(), b.get())] = c.get();
        far_corner[edge_key(b.get(), c.get())] = a.get();
        far_corner[edge_key(a.get(), c.get())] = b.get();
    }
    // The result is accepted only if its area equals that of the triangles removed and every
    // existing fixed edge was kept. The tolerance is relative: a cavity of 200 m2 may differ by
    // 2e-7 m2. A hole or an overlap would otherwise end up in the TIN.
    out.covers = std::fabs(new_area - removed_area) <= 1e-9 * std::max(removed_area, 1e-9) &&
                 kept.size() == inner.size() &&
                 std::all_of(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(fixed_inner), [](char k) { return k; });
    if (!out.covers)
        return out;
    // A border edge that is no constraint is flipped where the new triangle's circle
    // holds the far corner of the triangle outside: that triangle joins the cavity.
    for (const EdgeKey& e : border) {
        if (fixed.has(e.first, e.second))
            continue;
        const auto fc = far_corner.find(e);
        if (fc == far_corner.end())
            continue;
        // Searching around one end is enough, as the triangle outside the edge has that end as a
        // corner. On the outer rim of the TIN there is no such triangle and the edge asks for no
        // growth.
        for (const TinLocator::Item& it : tin.near(*e.first)) {
            if (cavity.count(it.id))
                continue;
            const auto has = [&](PP q) { return std::find(it.p.begin(), it.p.end(), q) != it.p.end(); };
            if (!has(e.first) || !has(e.second))
                continue;
            for (PP w : it.p)
                if (w != e.first && w != e.second &&
                    strictly_in_circumcircle({e.first->east, e.first->north}, {e.second->east, e.second->north},
                                             {fc->second->east, fc->second->north}, {w->east, w->north}))
                    out.grow_across.push_back(e);
        }
    }
    return out;
}

void log_line(const QString& text)
{
    if (is_debug_io_enabled())
        debug_log(QStringLiteral("patch_contours_debug.log"), text);
}

} // namespace

// Merges the two lists by walking the base segments forwards and never back, so the generated
// points have to come in the order of the line. With base A, B, C and one generated point g on
// B-C, g is found on segment 1, B is put in first, then g, and the last loop adds C.
std::vector<StructuralLineVertex> structural_line_vertices(const StructuralLine& line)
{
    std::vector<StructuralLineVertex> chain;
    const std::vector<PointPtr>& base = line.base;
    if (base.empty())
        return chain;
    chain.push_back({base[0], -1});
    std::size_t seg = 0; // the base segment the last point lay on
    const std::size_t segments = base.size() - 1;
    for (std::size_t gi = 0; gi < line.generated.size(); ++gi) {
        const PointPtr& g = line.generated[gi];
        if (!g || segments == 0)
            continue;
        // The first segment from the current one on that the point lies on. A point met
        // again (where the line crosses itself) lies on a later segment.
        std::optional<std::size_t> on;
        for (std::size_t j = seg; j < segments && !on; ++j) {
            if (!base[j] || !base[j + 1] || (j == seg && chain.back().point == g))
                continue;
            // A generated point standing exactly on base vertex B is found on the segment that
            // ends there, giving A, g, B. The piece g-B has no length, and users of the chain skip
            // it by position.
            if (distance_to_segment(*g, *base[j], *base[j + 1]) <= 1e-6)
                on = j;
        }
        // The point is dropped but `seg` stays where it was, so the points after it can still be
        // placed.
        if (!on)
            continue;
        for (; seg < *on; ++seg)
            chain.push_back({base[seg + 1], -1});
        chain.push_back({g, static_cast<int>(gi)});
    }
    for (; seg < segments; ++seg)
        chain.push_back({base[seg + 1], -1});
    // Null base points stay in the chain while the segments are walked and go only here, so the
    // vertices on either side become neighbours: A, null, C ends as A, C.
    chain.erase(std::remove_if(chain.begin(), chain.end(), [](const StructuralLineVertex& v) { return !v.point; }),
                chain.end());
    return chain;
}

std::vector<PointPtr> structural_line_chain(const StructuralLine& line)
{
    std::vector<PointPtr> chain;
    for (StructuralLineVertex& v : structural_line_vertices(line))
        chain.push_back(std::move(v.point));
    return chain;
}

std::vector<std::pair<PointPtr, PointPtr>> structural_line_segments(const Project& project)
{
    std::vector<std::pair<PointPtr, PointPtr>> out;
    for (const StructuralLineEntry& e : project.structural_lines.vec()) {
        const auto* line = std::get_if<StructuralLine>(&e);
        if (!line)
            continue;
        const std::vector<PointPtr> chain = structural_line_chain(*line);
        for (std::size_t i = 1; i < chain.size(); ++i)
            if (!same_position(*chain[i - 1], *chain[i]))
                out.emplace_back(chain[i - 1], chain[i]);
    }
    return out;
}

bool insert_structural_line_into_tin(SurfaceHost& host, const StructuralLine& line,
                                     const std::unordered_set<const Point*>* left_out)
{
    if (host.tin_triangles().empty() || tin_locator().holding_slots())
        return false;
    LiveTin tin(host);
    std::set<std::uint32_t> cavity;
    std::vector<ChainPoint> chain;
    // A left-out point stays in the chain, marked as outside. Both segments that meet at it are
    // therefore dropped, and its neighbours are not joined across it.
    for (const PointPtr& p : structural_line_chain(line))
        chain.push_back(left_out && left_out->count(p.get()) ? ChainPoint{p} : place_in_tin(tin, p, cavity));
    std::vector<PointPtr> added;
    std::unordered_set<PP> added_set;
    // A line that crosses itself has the same point twice in its chain; the set lets it into the
    // insertion list once.
    for (const ChainPoint& c : chain)
        if (c.is_new && added_set.insert(c.point.get()).second)
            added.push_back(c.point);
    const FixedEdges fixed(host.project(), line, added_set);
    // Segments with both ends in the TIN (the line's, and the other lines' pieces at its
    // points), and the triangles they pass through.
    std::vector<EdgeKey> segments;
    for (std::size_t i = 1; i < chain.size(); ++i) {
        const ChainPoint &a = chain[i - 1], &b = chain[i];
        if (a.inside && b.inside && !same_position(*a.point, *b.point))
            segments.push_back(edge_key(a.point.get(), b.point.get()));
    }
    segments.insert(segments.end(), fixed.through_added().begin(), fixed.through_added().end());
    // The box search is only a coarse filter and segment_meets_inside decides. A segment that
    // already runs along TIN edges passes through the inside of no triangle and adds nothing.
    for (const EdgeKey& e : segments) {
        const Point &p = *e.first, &q = *e.second;
        for (const TinLocator::Item& it : tin.near(std::min(p.east, q.east), std::min(p.north, q.north),
                                                   std::max(p.east, q.east), std::max(p.north, q.north)))
            if (segment_meets_inside(p, q, it.p))
                cavity.insert(it.id);
    }
    // No point had to be inserted and no segment cuts a triangle: the line is already in the TIN,
    // or has no part there that could be worked in.
    if (cavity.empty())
        return false;
    Retriangulation r;
    for (int round = 0; round < 64; ++round) {
        // The whole cavity is triangulated afresh in each round, because a triangle that joins it
        // turns a former border edge into an inner one and brings new border edges with it.
        r = retriangulate(tin, cavity, added, segments, fixed);
        if (!r.covers || r.grow_across.empty())
            break;
        const std::size_t before = cavity.size();
        for (const EdgeKey& e : r.grow_across)
            for (const TinLocator::Item& it : tin.near(*e.first))
                if (std::find(it.p.begin(), it.p.end(), e.first) != it.p.end() &&
                    std::find(it.p.begin(), it.p.end(), e.second) != it.p.end())
                    cavity.insert(it.id);
        if (cavity.size() == before)
            break;
    }
    if (!r.covers || r.triangles.empty()) {
        log_line(QStringLiteral("STRUCTURAL LINE: constrained insert refused (area of %1 triangles not covered)")
                     .arg(cavity.size()));
        return false;
    }
    log_line(QStringLiteral("STRUCTURAL LINE: %1 points inserted, %2 of %3 segments constrained, %4 -> %5 triangles")
                 .arg(added.size())
                 .arg(r.segments_kept)
                 .arg(segments.size())
                 .arg(cavity.size())
                 .arg(r.triangles.size()));
    // Sorted by list position, so that `positions` ascends and entry i of `removed` is the
    // triangle that stood at entry i of `positions`.
    std::vector<std::pair<std::size_t, std::uint32_t>> at;
    for (std::uint32_t id : cavity)
        at.emplace_back(tin.position_of(id), id);
    std::sort(at.begin(), at.end());
    std::vector<int> positions;
    std::vector<TinTriangle> removed;
    for (const auto& [pos, id] : at) {
        positions.push_back(static_cast<int>(pos));
        removed.push_back(tin.at(id));
    }
    // The new triangles are moved out of `r` here, so the log line that counts them has to come
    // before this.
    return push_local_tin_command(host, make_local_tin_command(host, std::move(positions), std::move(removed),
                                                               std::move(r.triangles)));
}
