/*
 * Finds where edges of different boundaries cross and turns those places into relief points. The
 * OutlineCrossings constructor does the geometry in one go: rings become edges, a sweep pairs
 * them, hits are merged by place, then each place gets a height and each edge its ordered list.
 * Crossings are known by their position in points_, and edges by the boundary and edge numbers of
 * the input, so the results hold only for the boundary list they were built from.
 * add_outline_crossing_points runs this on the host's boundaries and appends what is new, while
 * remove_listed_points can take the same points out again by identity.
 */
#include "surface/outline_crossings.h"

#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

namespace {

// Carries its boundary and edge numbers because the constructor sorts the edges, which loses their
// ring order. The heights ha and hb belong to the ends a and b, and x0 to y1 are the box the sweep
// compares.
struct OutlineEdge {
    std::size_t boundary = 0, edge = 0;
    PlanXY a, b;
    double ha = 0, hb = 0;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

std::vector<OutlineEdge> outline_edges(const std::vector<SurfaceBoundary>& boundaries)
{
    std::vector<OutlineEdge> out;
    for (std::size_t b = 0; b < boundaries.size(); ++b) {
        const SurfaceBoundary& ring = boundaries[b];
        if (ring.size() < 3)
            continue;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const PointPtr& p = ring[i];
            const PointPtr& q = ring[(i + 1) % ring.size()];
            // A missing or non-finite vertex drops the two edges that touch it. The other edges
            // keep their ring position as number, and no NaN reaches the sort by x0.
            if (!p || !q || !std::isfinite(p->east) || !std::isfinite(p->north) || !std::isfinite(q->east) ||
                !std::isfinite(q->north))
                continue;
            OutlineEdge e{b, i, {p->east, p->north}, {q->east, q->north}, p->height, q->height};
            e.x0 = std::min(e.a.x, e.b.x);
            e.x1 = std::max(e.a.x, e.b.x);
            e.y0 = std::min(e.a.y, e.b.y);
            e.y1 = std::max(e.a.y, e.b.y);
            out.push_back(e);
        }
    }
    return out;
}

using PlaceKey = std::pair<long long, long long>;
PlaceKey place_key(const PlanXY& p)
{
    // Rounds to whole micrometres, so 12.3456784 becomes 12345678. Close positions can still part:
    // 12.3456786 becomes 12345679, though only 0.2 micrometres away.
    return {static_cast<long long>(std::nearbyint(p.x * 1e6)), static_cast<long long>(std::nearbyint(p.y * 1e6))};
}

// Position along the edge, 0 at a and 1 at b.
double along(const OutlineEdge& e, const PlanXY& p)
{
    const double ux = e.b.x - e.a.x, uy = e.b.y - e.a.y;
    // The projection on the edge over its squared length: from (0,0) to (10,0), the point (4,0)
    // gives 40 / 100 = 0.4. An edge without length would divide by zero.
    return ((p.x - e.a.x) * ux + (p.y - e.a.y) * uy) / (ux * ux + uy * uy);
}

bool same_place(const PlanXY& a, const PlanXY& b) { return std::abs(a.x - b.x) <= 1e-6 && std::abs(a.y - b.y) <= 1e-6; }

} // namespace

OutlineCrossings::OutlineCrossings(const std::vector<SurfaceBoundary>& boundaries)
{
    // Every boundary and edge gets a list, also those outline_edges skips, so the input's own
    // numbers can be used as indices.
    on_edge_.resize(boundaries.size());
    for (std::size_t b = 0; b < boundaries.size(); ++b)
        on_edge_[b].resize(boundaries[b].size());
    std::vector<OutlineEdge> edges = outline_edges(boundaries);
    // From here on edges are named by their place in this sorted order, in active and in through
    // alike, so the order must not change again.
    std::sort(edges.begin(), edges.end(), [](const OutlineEdge& l, const OutlineEdge& r) { return l.x0 < r.x0; });
    // One crossing per place; the edges through it, each counted once.
    std::map<PlaceKey, int> at;
    // A set, because an edge that meets two others at one place is noted twice and would otherwise
    // weigh double in the mean height.
    std::vector<std::set<std::size_t>> through;
    auto note = [&](const PlanXY& p, std::size_t e) {
        // The size before the push is the index of the new crossing. When the place is known,
        // emplace changes nothing and the first position found stays.
        auto [it, fresh] = at.emplace(place_key(p), static_cast<int>(points_.size()));
        if (fresh) {
            points_.push_back(OutlineCrossing{p, 0.0});
            through.emplace_back();
        }
        through[static_cast<std::size_t>(it->second)].insert(e);
    };
    // A sweep from west to east over the edges' boxes.
    std::vector<std::size_t> active;
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const OutlineEdge& e = edges[k];
        // Edges come by rising x0, so one that ends west of this start can meet neither this edge
        // nor a later one.
        active.erase(std::remove_if(active.begin(), active.end(), [&](std::size_t j) { return edges[j].x1 < e.x0; }),
                     active.end());
        for (std::size_t j : active) {
            const OutlineEdge& f = edges[j];
            // Crossings of a boundary with itself are left out. The sweep has settled the overlap
            // in x, so only y remains to be compared.
            if (f.boundary == e.boundary || f.y1 < e.y0 || e.y1 < f.y0)
                continue;
            if (const std::optional<PlanXY> x = proper_crossing(f.a, f.b, e.a, e.b)) {
                note(*x, j);
                note(*x, k);
            }
        }
        // Added after the scan, so an edge is not tested against itself and each pair comes up
        // once.
        active.push_back(k);
    }
    std::vector<std::vector<std::pair<double, int>>> ordered(edges.size());
    for (std::size_t c = 0; c < points_.size(); ++c) {
        double sum = 0;
        for (std::size_t k : through[c]) {
            const OutlineEdge& e = edges[k];
            // Rounding may put the place slightly past an end, and the clamp keeps the height
            // between those of the ends.
            const double t = std::clamp(along(e, points_[c].at), 0.0, 1.0);
            sum += e.ha + t * (e.hb - e.ha);
            on_edge_[e.boundary][e.edge].push_back(static_cast<int>(c));
        }
        // With one edge rising from 10 to 20 crossed at 0.4 (height 14) and a level one at 16, the
        // crossing gets 15. The set is not empty, since note fills it when it makes the crossing.
        points_[c].height = sum / static_cast<double>(through[c].size());
    }
    // The lists were filled in the order the sweep found the crossings. outline_pieces chains them
    // from vertex i to the next, so they must run along the edge.
    for (const OutlineEdge& e : edges) {
        std::vector<int>& list = on_edge_[e.boundary][e.edge];
        std::sort(list.begin(), list.end(),
                  [&](int l, int r) { return along(e, points_[static_cast<std::size_t>(l)].at) < along(e, points_[static_cast<std::size_t>(r)].at); });
    }
}

const std::vector<int>& OutlineCrossings::on_edge(std::size_t b, std::size_t i) const
{
    static const std::vector<int> none;
    if (b >= on_edge_.size() || i >= on_edge_[b].size())
        return none;
    return on_edge_[b][i];
}

std::vector<int> indices_at_places(const std::vector<PlanXY>& places, const std::vector<PlanXY>& coords)
{
    std::vector<int> out(places.size(), -1);
    if (places.empty())
        return out;
    // Several places may share one key, so each key keeps a list and all of them get the match.
    std::map<PlaceKey, std::vector<int>> wanted;
    for (std::size_t c = 0; c < places.size(); ++c)
        wanted[place_key(places[c])].push_back(static_cast<int>(c));
    for (std::size_t i = 0; i < coords.size(); ++i)
        if (auto it = wanted.find(place_key(coords[i])); it != wanted.end())
            for (int c : it->second)
                if (out[static_cast<std::size_t>(c)] < 0)
                    out[static_cast<std::size_t>(c)] = static_cast<int>(i);
    // A position within 1e-6 m may round to a neighbouring key: the places still
    // unmatched are looked for by east.
    std::vector<std::pair<double, int>> by_east;
    for (std::size_t c = 0; c < places.size(); ++c)
        if (out[c] < 0)
            by_east.emplace_back(places[c].x, static_cast<int>(c));
    std::sort(by_east.begin(), by_east.end());
    for (std::size_t i = 0; !by_east.empty() && i < coords.size(); ++i) {
        // The -1 sorts before every real index, so an entry exactly at the lower limit is still
        // included.
        auto it = std::lower_bound(by_east.begin(), by_east.end(), std::make_pair(coords[i].x - 1e-6, -1));
        for (; it != by_east.end() && it->first <= coords[i].x + 1e-6; ++it) {
            int& found = out[static_cast<std::size_t>(it->second)];
            // The range covers east only, so north is checked here. An earlier match is kept,
            // which makes the lowest index win.
            if (found < 0 && same_place(coords[i], places[static_cast<std::size_t>(it->second)]))
                found = static_cast<int>(i);
        }
    }
    return out;
}

std::vector<int> OutlineCrossings::relief_indices(const std::vector<PlanXY>& coords) const
{
    std::vector<PlanXY> places;
    for (const OutlineCrossing& c : points_)
        places.push_back(c.at);
    return indices_at_places(places, coords);
}

namespace {

// The relief points with their plan coordinates.
std::vector<PlanXY> relief_coords(SurfaceHost& host)
{
    std::vector<PlanXY> coords;
    for (const PointPtr& p : relief_points_of(host.points().vec()))
        coords.push_back(PlanXY{p->east, p->north});
    return coords;
}

int next_crossing_number(const std::vector<PointPtr>& points)
{
    // BX_2, BX_7 and BX_old give 8: gaps are not filled, and names without a plain number do not
    // count.
    static const QRegularExpression re(QStringLiteral("^BX_(\\d+)$"));
    int top = 0;
    // The prefix first: the expression costs more than the rest of a build's point pass.
    for (const PointPtr& p : points)
        if (p && p->name.startsWith(QLatin1String("BX_"))) {
            const QRegularExpressionMatch m = re.match(p->name);
            if (m.hasMatch())
                top = std::max(top, m.captured(1).toInt());
        }
    return top + 1;
}

} // namespace

std::vector<PointPtr> add_outline_crossing_points(SurfaceHost& host, const std::vector<int>& indices)
{
    std::vector<PointPtr> added;
    ModelList<SurfaceBoundary>* bl = host.completed_contours();
    // A single boundary cannot give a crossing, since only edges of different boundaries are
    // compared.
    if (!bl || bl->size() < 2)
        return added;
    // Built from all boundaries, not just the chosen ones, so a chosen outline crossed by one
    // outside the choice gets its point too.
    const OutlineCrossings crossings(bl->vec());
    if (crossings.points().empty())
        return added;
    std::vector<std::vector<QPointF>> chosen;
    for (int i : normalized_indices(indices, static_cast<int>(bl->size())))
        chosen.push_back(boundary_ring((*bl)[static_cast<std::size_t>(i)]));
    // Parallel to crossings.points(), and taken before anything is appended.
    const std::vector<int> present = crossings.relief_indices(relief_coords(host));
    int number = next_crossing_number(host.points().vec());
    for (std::size_t c = 0; c < crossings.points().size(); ++c) {
        const OutlineCrossing& x = crossings.points()[c];
        if (present[c] >= 0 || std::none_of(chosen.begin(), chosen.end(), [&](const std::vector<QPointF>& ring) {
                return point_in_closed_path(x.at.x, x.at.y, ring, 1e-6);
            }))
            continue;
        added.push_back(make_point(QStringLiteral("BX_%1").arg(number++), x.at.y, x.at.x, x.height));
    }
    append_missing_points(host, added);
    return added;
}

void append_missing_points(SurfaceHost& host, const std::vector<PointPtr>& points)
{
    if (points.empty())
        return;
    // The few points looked for in the list, not the list hashed.
    std::unordered_set<const Point*> absent;
    for (const PointPtr& p : points)
        absent.insert(p.get());
    for (const PointPtr& p : host.points())
        if (absent.erase(p.get()) && absent.empty())
            break;
    std::vector<PointPtr> missing;
    // The erase succeeds once per point, so one listed twice is appended once, and the given order
    // is kept.
    for (const PointPtr& p : points)
        if (absent.erase(p.get()))
            missing.push_back(p);
    host.points().insert(host.points().end(), missing.begin(), missing.end());
}

void remove_listed_points(SurfaceHost& host, const std::vector<PointPtr>& points)
{
    if (points.empty())
        return;
    std::unordered_set<const Point*> gone;
    for (const PointPtr& p : points)
        gone.insert(p.get());
    // The remaining points keep their order, and points that are not in the list are ignored.
    std::vector<PointPtr> kept = host.points().vec();
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const PointPtr& p) { return gone.count(p.get()) > 0; }),
               kept.end());
    host.points().assign(std::move(kept));
}
