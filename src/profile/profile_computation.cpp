// The ground profile over the TIN. The tolerances below are part of the behaviour: the
// walk finds each next triangle by locating a probe 1e-6 m past a crossing, never by
// adjacency, so a TIN with damaged topology still gives a profile.
#include "profile/profile_computation.h"

#include "surface/parallel_tasks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kProbe = 1e-6;
// Limit on triangle crossings within one line segment. Each step must advance the segment fraction
// by more than 1e-10, which alone would still allow a practically endless loop.
constexpr int kSegmentSteps = 20000;
// Limit on steps when ordinates are spaced along the line. Past it, only the mandatory ordinates
// remain on the rest of the profile.
constexpr int kOrdinateSteps = 100000;

EastNorth en(const ProfileVertex& v) { return EastNorth(v.e, v.n); }
double _cross(EastNorth a, EastNorth b) { return a.x() * b.y() - a.y() * b.x(); }
double _dot(EastNorth a, EastNorth b) { return a.x() * b.x() + a.y() * b.y(); }
double _seg_len(EastNorth a, EastNorth b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

bool finite_point(const PointPtr& p)
{
    return p && std::isfinite(p->east) && std::isfinite(p->north) && std::isfinite(p->height);
}

// The foot of the perpendicular is clamped to the segment, so beyond an end the distance is to
// that end. For p (5, 3) and the segment (0, 0)-(4, 0), t is 20/16, cut to 1, and the distance is
// hypot(1, 3). A segment of almost no length counts as its point a.
double point_segment_distance(EastNorth p, EastNorth a, EastNorth b)
{
    const EastNorth ab = b - a;
    const double l2 = _dot(ab, ab);
    const double t = l2 <= 1e-18 ? 0.0 : std::clamp(_dot(p - a, ab) / l2, 0.0, 1.0);
    return _seg_len(p, a + t * ab);
}

// The vertices of every readable triangle, in list order, and the overall box. The
// survey points lie anywhere in memory, so blocks of triangles are read on several
// threads, each fetching the points of a triangle a little ahead of the one it reads;
// the kept records are then closed up in order.
void read_triangles(const std::vector<TinTriangle>& tin, TINIndex& idx)
{
    constexpr std::size_t block = 1 << 16, ahead = 16;
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Block {
        std::size_t kept = 0;
        double min_e = inf, min_n = inf, max_e = -inf, max_n = -inf;
    };
    const std::size_t n = tin.size(), blocks = (n + block - 1) / block;
    idx.triangles.resize(n);
    std::vector<Block> info(blocks);
    // Threads are used only from 4 blocks, 262144 triangles, upwards. Each task writes just its
    // own stretch of idx.triangles and its own info entry, so no locking is needed; the merging
    // below relies on all the tasks having finished.
    parallel_tasks(blocks, n >= 4 * block ? surface_worker_threads() : 1, [&](std::size_t b) {
        Block& out = info[b];
        const std::size_t begin = b * block, end = std::min(n, begin + block);
        for (std::size_t i = begin; i < end; ++i) {
            // A prefetch is only a hint and does not fault, so a null point is harmless here; the
            // null check follows when the triangle is actually read.
            if (i + ahead < end)
                for (const PointPtr& p : tin[i + ahead].p)
                    __builtin_prefetch(p.get());
            const TinTriangle& t = tin[i];
            // One missing or non-finite vertex drops the whole triangle. Later code depends on
            // this, since the box, the grid and the vertex keys need finite coordinates.
            if (!finite_point(t.p[0]) || !finite_point(t.p[1]) || !finite_point(t.p[2]))
                continue;
            TriangleRec& r = idx.triangles[begin + out.kept++];
            ProfileVertex* v[3] = {&r.a, &r.b, &r.c};
            for (int k = 0; k < 3; ++k) {
                const Point& p = *t.p[static_cast<std::size_t>(k)];
                *v[k] = {p.east, p.north, p.height};
                out.min_e = std::min(out.min_e, p.east);
                out.max_e = std::max(out.max_e, p.east);
                out.min_n = std::min(out.min_n, p.north);
                out.max_n = std::max(out.max_n, p.north);
            }
        }
    });
    idx.min_e = idx.min_n = inf;
    idx.max_e = idx.max_n = -inf;
    std::size_t kept = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        // Moves the block's kept records down over the gaps left before it. If block 0 kept 65530
        // of its 65536, block 1 moves to position 65530. The destination lies before the source,
        // so copying forwards does not overwrite unread records.
        if (kept != b * block)
            std::copy_n(idx.triangles.begin() + static_cast<std::ptrdiff_t>(b * block), info[b].kept,
                        idx.triangles.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += info[b].kept;
        idx.min_e = std::min(idx.min_e, info[b].min_e);
        idx.max_e = std::max(idx.max_e, info[b].max_e);
        idx.min_n = std::min(idx.min_n, info[b].min_n);
        idx.max_n = std::max(idx.max_n, info[b].max_n);
    }
    idx.triangles.resize(kept);
}

// Cell size and grid of the index, from the overall box and the triangle count.
void set_up_grid(TINIndex& idx)
{
    // The floor of 1e-9 keeps the area and the cell size above zero when all the points lie on one
    // east or north line.
    const double w = std::max(1e-9, idx.max_e - idx.min_e), h = std::max(1e-9, idx.max_n - idx.min_n);
    const double count = std::max<double>(1.0, static_cast<double>(idx.triangles.size()));
    // Aims at a cell with the box area of about four triangles, then keeps it between 1/512 and
    // 1/4 of the longer side. A 1000 x 500 m box with 5000 triangles gives 2 * sqrt(100) = 20 m,
    // hence 50 columns and 25 rows.
    double cell = 2.0 * std::sqrt(w * h / count);
    cell = std::max(cell, std::max(w, h) / 512.0);
    cell = std::min(cell, std::max(w, h) / 4.0);
    if (!std::isfinite(cell) || cell <= 0.0)
        cell = std::max(w, h) / 128.0;
    idx.grid_cell = cell;
    idx.cols = std::max(1, static_cast<int>(std::ceil(w / cell)));
    idx.rows = std::max(1, static_cast<int>(std::ceil(h / cell)));
    idx.grid_origin_e = idx.min_e;
    idx.grid_origin_n = idx.min_n;
}

// Limits a cell coordinate to 0..count - 1 while it is still a double, so that the cast cannot
// overflow. The comparison is written to send NaN to 0 as well. A point on the far edge of a box 4
// cells wide has the value 4 and goes to cell 3.
int clamp_cell(double v, int count)
{
    const double f = std::floor(v);
    if (!(f > 0.0))
        return 0;
    return f >= count - 1 ? count - 1 : static_cast<int>(f);
}

// Column and row limits, both ends included, so a triangle covers at least one cell.
struct CellRange {
    int c0, c1, r0, r1;
};

CellRange cells_of(const TINIndex& idx, const TriangleRec& t)
{
    const double oe = idx.grid_origin_e, on = idx.grid_origin_n, cell = idx.grid_cell;
    return {clamp_cell((t.min_e() - oe) / cell, idx.cols), clamp_cell((t.max_e() - oe) / cell, idx.cols),
            clamp_cell((t.min_n() - on) / cell, idx.rows), clamp_cell((t.max_n() - on) / cell, idx.rows)};
}

// Every triangle in every cell its box touches, as a compact table (two passes).
void register_triangles(TINIndex& idx)
{
    const std::size_t cells = static_cast<std::size_t>(idx.cols) * static_cast<std::size_t>(idx.rows);
    IndexVector<CellRange> ranges(idx.triangles.size());
    // Counts go one slot to the right so that the running sum turns them into start offsets:
    // counts 2, 0, 3 become 0, 2, 2, 5. The items of cell c then lie from cell_start[c] up to, but
    // not including, cell_start[c + 1].
    idx.cell_start.assign(cells + 1, 0);
    for (std::size_t i = 0; i < idx.triangles.size(); ++i) {
        const CellRange r = ranges[i] = cells_of(idx, idx.triangles[i]);
        for (int row = r.r0; row <= r.r1; ++row)
            for (int col = r.c0; col <= r.c1; ++col)
                ++idx.cell_start[static_cast<std::size_t>(row) * idx.cols + col + 1];
    }
    for (std::size_t c = 0; c < cells; ++c)
        idx.cell_start[c + 1] += idx.cell_start[c];
    idx.cell_items.resize(idx.cell_start[cells]);
    // A moving write position for each cell, copied so that cell_start itself stays intact.
    // Triangles are placed in rising number, so each cell's list is sorted, which helps decide
    // which triangle a lookup meets first.
    IndexVector<std::uint32_t> fill(idx.cell_start.begin(), idx.cell_start.end() - 1);
    for (std::size_t i = 0; i < idx.triangles.size(); ++i) {
        const CellRange& r = ranges[i];
        for (int row = r.r0; row <= r.r1; ++row)
            for (int col = r.c0; col <= r.c1; ++col)
                idx.cell_items[fill[static_cast<std::size_t>(row) * idx.cols + col]++] = static_cast<std::uint32_t>(i);
    }
}

// The 1e-9 margin keeps points that rounding has pushed just off the border.
bool in_box(const TriangleRec& t, EastNorth p)
{
    return p.x() >= t.min_e() - 1e-9 && p.x() <= t.max_e() + 1e-9 && p.y() >= t.min_n() - 1e-9 &&
           p.y() <= t.max_n() + 1e-9;
}

// Calls f(triangle number) for the triangles of the 3 x 3 cells around p, columns outer
// and rows inner; stops when f returns true.
template <typename F>
bool visit_cells_around(const TINIndex& idx, EastNorth p, F&& f)
{
    // The cell is deliberately not clamped: a point on the far edge falls one past the last
    // column, and the neighbour at -1 still reaches it. Callers test near_box first, which keeps
    // the value finite and within int. A triangle listed in several cells can be passed to f more
    // than once.
    const int col = static_cast<int>(std::floor((p.x() - idx.grid_origin_e) / idx.grid_cell));
    const int row = static_cast<int>(std::floor((p.y() - idx.grid_origin_n) / idx.grid_cell));
    for (int dc = -1; dc <= 1; ++dc) {
        const int c = col + dc;
        if (c < 0 || c >= idx.cols)
            continue;
        for (int dr = -1; dr <= 1; ++dr) {
            const int r = row + dr;
            if (r < 0 || r >= idx.rows)
                continue;
            const std::size_t cell = static_cast<std::size_t>(r) * idx.cols + c;
            for (std::uint32_t k = idx.cell_start[cell]; k < idx.cell_start[cell + 1]; ++k)
                if (f(static_cast<int>(idx.cell_items[k])))
                    return true;
        }
    }
    return false;
}

bool near_box(const TINIndex& idx, EastNorth p)
{
    return p.x() >= idx.min_e - 1e-9 && p.x() <= idx.max_e + 1e-9 && p.y() >= idx.min_n - 1e-9 &&
           p.y() <= idx.max_n + 1e-9;
}

// Compares edges by rounded coordinates rather than by point identity, and in either direction, so
// neighbours built from separate points at the same place still match.
bool same_edge(const TriangleRec& t, int i, const TriangleRec& o)
{
    const EdgeKey k = edge_key(_vkey(t.vertex(i).e, t.vertex(i).n),
                               _vkey(t.vertex((i + 1) % 3).e, t.vertex((i + 1) % 3).n));
    for (int j = 0; j < 3; ++j)
        if (edge_key(_vkey(o.vertex(j).e, o.vertex(j).n), _vkey(o.vertex((j + 1) % 3).e, o.vertex((j + 1) % 3).n)) == k)
            return true;
    return false;
}

// The triangle of a boundary edge that runs through the segment start p0 and passes
// within 1e-9 m of the probe: a start probe judged outside only through rounding while
// the line follows the surface boundary. Both triangles of an inner edge hold p0 in
// their box, so the 3 x 3 cells around p0 are enough to tell a boundary edge.
std::optional<int> boundary_triangle_through(const TINIndex& idx, EastNorth p0, EastNorth probe)
{
    if (!near_box(idx, p0))
        return std::nullopt;
    std::vector<int> near;
    // Collects every candidate instead of stopping at the first, because the test for a shared
    // edge needs all the neighbours. Repeats from other cells are left out, and the sorting makes
    // the lowest triangle number win whatever the cell order.
    visit_cells_around(idx, p0, [&](int t) {
        if (in_box(idx.triangles[static_cast<std::size_t>(t)], p0) && std::find(near.begin(), near.end(), t) == near.end())
            near.push_back(t);
        return false;
    });
    std::sort(near.begin(), near.end());
    for (int t : near) {
        const TriangleRec& tr = idx.triangles[static_cast<std::size_t>(t)];
        for (int i = 0; i < 3; ++i) {
            const EastNorth u = en(tr.vertex(i)), v = en(tr.vertex((i + 1) % 3));
            // Both points must lie on the edge, which means the line runs along it. With p0 on the
            // edge, a probe 1e-6 m away stays within 1e-9 m only if the directions differ by less
            // than about 0.001 rad.
            if (point_segment_distance(p0, u, v) > 1e-9 || point_segment_distance(probe, u, v) > 1e-9)
                continue;
            const bool shared = std::any_of(near.begin(), near.end(), [&](int o) {
                return o != t && same_edge(tr, i, idx.triangles[static_cast<std::size_t>(o)]);
            });
            if (!shared)
                return t;
        }
    }
    return std::nullopt;
}

// Where the line enters: the point itself, the number of the line segment holding it, and the
// triangle the walk starts in.
struct Entry {
    EastNorth point;
    int segment = 0;
    int triangle = 0;
};

std::vector<double> boundary_crossings(const std::vector<BoundaryEdge>& edges, EastNorth p0, EastNorth p1)
{
    std::vector<double> all;
    for (const BoundaryEdge& e : edges)
        if (auto x = _seg_intersection_params(p0, p1, en(e.p), en(e.q)))
            all.push_back(x->s);
    // Sorting puts the crossings in walking order. A line through a boundary vertex hits both
    // edges that meet there, and the filter below keeps one of the two. The 1e-9 is a fraction of
    // the segment, so on 1000 m it means 1e-6 m.
    std::sort(all.begin(), all.end());
    std::vector<double> kept;
    for (double s : all)
        if (kept.empty() || std::abs(s - kept.back()) > 1e-9)
            kept.push_back(s);
    return kept;
}

// The first place, segments in order, where the line steps onto the surface.
std::optional<Entry> find_entry(const TINIndex& idx, const std::vector<EastNorth>& pts)
{
    const std::vector<BoundaryEdge> edges = boundary_edges(idx);
    for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
        const EastNorth p0 = pts[k], p1 = pts[k + 1];
        const double L = _seg_len(p0, p1);
        if (L < 1e-9)
            continue;
        for (double s : boundary_crossings(edges, p0, p1)) {
            // At the very end of the segment there is no room for a probe further along it, so the
            // end point itself is looked up.
            if (s >= 0.999999999999) {
                if (auto t = idx.locate_triangle(p1))
                    return Entry{p1, static_cast<int>(k), *t};
                continue;
            }
            const double tp = std::min(1.0, s + kProbe / L);
            if (!(tp > s + 1e-12))
                continue;
            // A crossing may also be an exit or a mere touch at a corner. Only a probe that lands
            // in a triangle proves an entry; otherwise the next crossing is tried. The returned
            // point is the crossing, not the probe.
            if (auto t = idx.locate_triangle(p0 + tp * (p1 - p0)))
                return Entry{p0 + s * (p1 - p0), static_cast<int>(k), *t};
        }
    }
    return std::nullopt;
}

// A crossing at fraction s of the line segment with the triangle side that runs from vertex edge
// to the vertex after it.
struct EdgeHit {
    double s;
    int edge;
};

// Height by linear interpolation between the ends of the side: with 100 at one end and 104 at the
// other, a quarter of the way gives 101. A side of almost no length gives its first vertex's
// height.
double edge_height(const TriangleRec& tr, int edge, EastNorth ip)
{
    const ProfileVertex& q0 = tr.vertex(edge);
    const ProfileVertex& q1 = tr.vertex((edge + 1) % 3);
    const EastNorth u = en(q1) - en(q0);
    const double l2 = _dot(u, u);
    if (l2 <= 1e-18)
        return q0.h;
    const double t = std::clamp(_dot(ip - en(q0), u) / l2, 0.0, 1.0);
    return q0.h + t * (q1.h - q0.h);
}

// One line segment of the walk. False when the walk ends here: the line left the
// surface or the step limit was reached.
class Walker {
public:
    Walker(const TINIndex& idx, int start) : idx_(idx), cur_(start) {}

    // Samples in walking order. Neighbours may coincide, for example at a crossing next to a
    // vertex; merge_close_samples thins them afterwards.
    std::vector<ProfilePoint> samples;
    // Distance walked since the first sample, carried on from one segment to the next.
    double chainage = 0.0;

    // Must run once before the first segment, since segment() records only crossings and its end
    // point, never its start.
    void first_sample(EastNorth p)
    {
        samples.push_back({0.0, p.x(), p.y(), idx_.z_at(cur_, p), false});
    }

    bool segment(EastNorth p0, EastNorth p1, bool end_turn)
    {
        const double L = _seg_len(p0, p1);
        if (L < 1e-9)
            return true;
        const EastNorth d = (p1 - p0) / L;
        // The triangle is looked up anew for each segment, because after a bend at an edge or
        // vertex the line may head into a different triangle from the one it arrived in.
        const EastNorth probe = p0 + kProbe * d;
        if (auto t = idx_.locate_triangle(probe))
            cur_ = *t;
        else if (auto b = boundary_triangle_through(idx_, p0, probe))
            cur_ = *b;
        else
            return false;
        double s_cur = 0.0;
        for (int step = 0; step < kSegmentSteps; ++step) {
            const std::vector<EdgeHit> hits = crossings(p0, p1, s_cur);
            // No side lies ahead, so the rest of the segment is inside the current triangle and
            // its end can be sampled directly.
            if (hits.empty()) {
                chainage += L * (1.0 - s_cur);
                add(p1, idx_.z_at(cur_, p1), end_turn);
                return true;
            }
            const double s_min = std::min_element(hits.begin(), hits.end(), [](const EdgeHit& a, const EdgeHit& b) {
                                     return a.s < b.s;
                                 })->s;
            const EastNorth ip = p0 + s_min * (p1 - p0);
            chainage += L * (s_min - s_cur);
            // A crossing this close to the end is recorded as the end point, so that it carries
            // the turn flag. Below the stricter limit that follows, the walk goes on and may
            // record p1 again; the two samples are merged later.
            if (s_min >= 0.9999999999)
                add(p1, idx_.z_at(cur_, p1), end_turn);
            else
                add(ip, crossing_height(hits, s_min, ip), false);
            // Returns before probing past the end, so a line that finishes exactly on the surface
            // boundary counts as having reached its end.
            if (s_min >= 0.999999999999)
                return true;
            // Finding no triangle beyond the crossing means the line has left the surface. The
            // exit point is already recorded and becomes the last sample.
            const auto next = idx_.locate_triangle(ip + kProbe * d);
            if (!next)
                return false;
            cur_ = *next;
            s_cur = s_min;
        }
        return false;
    }

private:
    std::vector<EdgeHit> crossings(EastNorth p0, EastNorth p1, double s_cur) const
    {
        const TriangleRec& tr = idx_.triangles[static_cast<std::size_t>(cur_)];
        std::vector<EdgeHit> hits;
        for (int i = 0; i < 3; ++i)
            if (auto x = _seg_intersection_params(p0, p1, en(tr.vertex(i)), en(tr.vertex((i + 1) % 3))))
                if (x->s > s_cur + 1e-10)
                    hits.push_back({x->s, i});
        return hits;
    }

    // One edge crossed: along that edge; through a TIN vertex: the triangle's plane.
    double crossing_height(const std::vector<EdgeHit>& hits, double s_min, EastNorth ip) const
    {
        int count = 0, edge = 0;
        for (const EdgeHit& h : hits)
            if (std::abs(h.s - s_min) <= 1e-9) {
                ++count;
                edge = h.edge;
            }
        // With a single side the height depends only on its two ends. Two or more hits at the same
        // s mean a shared vertex, where no one side can be preferred.
        if (count == 1)
            return edge_height(idx_.triangles[static_cast<std::size_t>(cur_)], edge, ip);
        return idx_.z_at(cur_, ip);
    }

    void add(EastNorth p, double z, bool turn) { samples.push_back({chainage, p.x(), p.y(), z, turn}); }

    // Held by reference, so the index must outlive the walker.
    const TINIndex& idx_;
    // The triangle the walk is in now; the height lookups and the search for crossings both use
    // it.
    int cur_;
};

// Keeps the first of samples no more than 1e-6 m apart and passes a turn flag on to it. A crossing
// at 49.9999995 followed by a turn at 50 leaves one sample, at 49.9999995, marked as a turn.
std::vector<ProfilePoint> merge_close_samples(const std::vector<ProfilePoint>& samples)
{
    std::vector<ProfilePoint> out;
    for (const ProfilePoint& s : samples) {
        if (!out.empty() && std::abs(s.chainage_m - out.back().chainage_m) <= 1e-6) {
            if (s.is_turn_vertex && !out.back().is_turn_vertex)
                out.back().is_turn_vertex = true;
            continue;
        }
        out.push_back(s);
    }
    return out;
}

} // namespace

// Rounds to whole micrometres, so 12.3456784 becomes 12345678. Points with the same rounded pair
// count as one vertex when edges are matched.
VertexKey _vkey(double east, double north)
{
    return {static_cast<std::int64_t>(std::nearbyint(east * 1e6)), static_cast<std::int64_t>(std::nearbyint(north * 1e6))};
}

// Puts the smaller key first, so the two triangles on either side of an edge produce the same key
// although they may run along it in opposite directions.
EdgeKey edge_key(VertexKey a, VertexKey b) { return b < a ? EdgeKey{b, a} : EdgeKey{a, b}; }

double TriangleRec::min_e() const { return std::min({a.e, b.e, c.e}); }
double TriangleRec::max_e() const { return std::max({a.e, b.e, c.e}); }
double TriangleRec::min_n() const { return std::min({a.n, b.n, c.n}); }
double TriangleRec::max_n() const { return std::max({a.n, b.n, c.n}); }

// The order is fixed: reading supplies the box, the box sets the grid, and the grid receives the
// triangles. Triangle numbers refer to the index's own list, which differs from the input list
// once unreadable triangles have been dropped.
std::optional<TINIndex> build_tin_index(const std::vector<TinTriangle>& tin_triangles)
{
    if (tin_triangles.empty())
        return std::nullopt;
    TINIndex idx;
    read_triangles(tin_triangles, idx);
    if (idx.triangles.empty())
        return std::nullopt;
    set_up_grid(idx);
    register_triangles(idx);
    return idx;
}

// Returns the first match in visiting order. A point on a shared edge belongs to both triangles,
// so the order of cells and items decides which one is given.
std::optional<int> TINIndex::locate_triangle(EastNorth p) const
{
    if (!near_box(*this, p))
        return std::nullopt;
    int found = -1;
    visit_cells_around(*this, p, [&](int t) {
        const TriangleRec& tr = triangles[static_cast<std::size_t>(t)];
        // The box test is not just a shortcut: for a triangle flattened to a line, the side test
        // also accepts points on that line beyond its ends, and the box rejects them.
        if (!in_box(tr, p) || !_point_in_tri_2d(p, tr))
            return false;
        found = t;
        return true;
    });
    return found < 0 ? std::nullopt : std::optional<int>(found);
}

// Does not check that p lies inside: outside the triangle its plane is extended. The triangle
// number must be valid.
double TINIndex::z_at(int triangle, EastNorth p) const
{
    return _barycentric_z(triangles[static_cast<std::size_t>(triangle)], p);
}

// Three entries per triangle, sorted by edge key and then by triangle, so that all users of an
// edge stand next to each other.
std::vector<std::pair<EdgeKey, int>> build_edge_map(const TINIndex& index)
{
    std::vector<std::pair<EdgeKey, int>> map;
    map.reserve(index.triangles.size() * 3);
    for (std::size_t t = 0; t < index.triangles.size(); ++t) {
        const TriangleRec& r = index.triangles[t];
        const VertexKey k[3] = {r.ka(), r.kb(), r.kc()};
        for (int i = 0; i < 3; ++i)
            map.emplace_back(edge_key(k[i], k[(i + 1) % 3]), static_cast<int>(t));
    }
    std::sort(map.begin(), map.end());
    return map;
}

std::vector<BoundaryEdge> boundary_edges(const TINIndex& index)
{
    const auto map = build_edge_map(index);
    std::vector<std::pair<int, int>> single; // (triangle, edge)
    for (std::size_t i = 0; i < map.size();) {
        std::size_t j = i + 1;
        while (j < map.size() && map[j].first == map[i].first)
            ++j;
        // A run of one means that a single triangle uses the edge, which makes it boundary. Edges
        // used by two or more are inner ones.
        if (j - i == 1) {
            const TriangleRec& r = index.triangles[static_cast<std::size_t>(map[i].second)];
            const VertexKey k[3] = {r.ka(), r.kb(), r.kc()};
            // Recovers which side the key came from. The key occurs once in the whole map, so
            // exactly one side matches.
            for (int e = 0; e < 3; ++e)
                if (edge_key(k[e], k[(e + 1) % 3]) == map[i].first)
                    single.emplace_back(map[i].second, e);
        }
        i = j;
    }
    // Goes from key order back to triangle and side order, so the result follows the triangle
    // numbering.
    std::sort(single.begin(), single.end());
    std::vector<BoundaryEdge> out;
    out.reserve(single.size());
    for (const auto& [t, e] : single) {
        const TriangleRec& r = index.triangles[static_cast<std::size_t>(t)];
        out.push_back({t, r.vertex(e), r.vertex((e + 1) % 3)});
    }
    return out;
}

// Outside means that the three side products have mixed signs, so either winding works and points
// on an edge count as inside. For (0, 0), (1, 0), (0, 1) the point (0.25, 0.25) gives 0.25, 0.5,
// 0.25 and is inside; (1, 1) gives 1 and -1 among its products and is outside.
bool _point_in_tri_2d(EastNorth p, const TriangleRec& t)
{
    auto side = [](EastNorth q, const ProfileVertex& u, const ProfileVertex& v) {
        return (q.x() - v.e) * (u.n - v.n) - (u.e - v.e) * (q.y() - v.n);
    };
    const double d1 = side(p, t.a, t.b), d2 = side(p, t.b, t.c), d3 = side(p, t.c, t.a);
    const bool neg = d1 < -1e-12 || d2 < -1e-12 || d3 < -1e-12;
    const bool pos = d1 > 1e-12 || d2 > 1e-12 || d3 > 1e-12;
    return !(neg && pos);
}

// Weights the vertex heights by barycentric coordinates. With (0, 0), (1, 0), (0, 1) at heights
// 10, 20, 30, the point (0.25, 0.25) has weights 0.5, 0.25, 0.25 and height 17.5.
double _barycentric_z(const TriangleRec& t, EastNorth p)
{
    const EastNorth a = en(t.a), e0 = en(t.b) - a, e1 = en(t.c) - a, e2 = p - a;
    const double d00 = _dot(e0, e0), d01 = _dot(e0, e1), d11 = _dot(e1, e1);
    const double d20 = _dot(e2, e0), d21 = _dot(e2, e1);
    const double den = d00 * d11 - d01 * d01;
    // den is the square of twice the area. For a triangle this thin the division would be
    // meaningless, so the mean height is used.
    if (std::abs(den) < 1e-18)
        return (t.a.h + t.b.h + t.c.h) / 3.0;
    const double wb = (d11 * d20 - d01 * d21) / den;
    const double wc = (d00 * d21 - d01 * d20) / den;
    const double wa = 1.0 - wb - wc;
    return wa * t.a.h + wb * t.b.h + wc * t.c.h;
}

// Solves p0 + s * r = q0 + t * u with cross products. For (0, 0)-(10, 0) against (4, -1)-(4, 3),
// den is 40, s is 16/40 = 0.4 and t is 10/40 = 0.25.
std::optional<SegmentCrossing> _seg_intersection_params(EastNorth p0, EastNorth p1, EastNorth q0, EastNorth q1)
{
    const EastNorth r = p1 - p0, u = q1 - q0;
    const double den = _cross(r, u);
    // Parallel and zero-length segments give no crossing, even when they overlap. A line running
    // along a triangle side is therefore caught by the other sides at its vertices.
    if (std::abs(den) <= 1e-12)
        return std::nullopt;
    const EastNorth w = q0 - p0;
    const double s = _cross(w, u) / den, t = _cross(w, r) / den;
    if (s < -1e-12 || s > 1.0 + 1e-12 || t < -1e-12 || t > 1.0 + 1e-12)
        return std::nullopt;
    return SegmentCrossing{std::clamp(s, 0.0, 1.0), std::clamp(t, 0.0, 1.0)};
}

std::optional<PolylineProjection> project_point_to_polyline(EastNorth p, const std::vector<EastNorth>& line)
{
    if (line.size() < 2)
        return std::nullopt;
    PolylineProjection best;
    double best_d2 = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const EastNorth a = line[i], ab = line[i + 1] - a;
        const double l2 = _dot(ab, ab);
        const double t = l2 <= 1e-18 ? 0.0 : std::clamp(_dot(p - a, ab) / l2, 0.0, 1.0);
        const EastNorth q = l2 <= 1e-18 ? a : a + t * ab;
        const double d2 = _dot(p - q, p - q);
        // The strict comparison keeps the earliest segment on a tie, so a click nearest to a
        // shared vertex gives t = 1 on the segment before it.
        if (d2 < best_d2) {
            best_d2 = d2;
            best = {static_cast<int>(i), t, q};
        }
    }
    return best;
}

bool compute_go_forward_by_remaining_length(const std::vector<EastNorth>& line, int segment, double t,
                                            EastNorth projected)
{
    const int n = static_cast<int>(line.size());
    if (n < 2)
        return true;
    const int i = std::clamp(segment, 0, n - 2);
    (void)t; // the projected point already says where on the segment PK0 lies
    double to_start = _seg_len(line[static_cast<std::size_t>(i)], projected);
    for (int k = 0; k < i; ++k)
        to_start += _seg_len(line[static_cast<std::size_t>(k)], line[static_cast<std::size_t>(k + 1)]);
    double to_end = _seg_len(projected, line[static_cast<std::size_t>(i + 1)]);
    for (int k = i + 1; k + 1 < n; ++k)
        to_end += _seg_len(line[static_cast<std::size_t>(k)], line[static_cast<std::size_t>(k + 1)]);
    // On a tie the stored order wins. On a 100 m line, a start at 30 m goes forward with 70 m
    // left, and a start at 80 m goes back.
    return to_end >= to_start;
}

// The projected start comes first, followed by the vertices on the chosen side. With four
// vertices, segment 1 and t = 0.5, forward gives start, 2, 3 and backward gives start, 1, 0.
OrientedLine orient_polyline_from_projection(const std::vector<EastNorth>& line, const std::vector<bool>& flags,
                                             int segment, double t, EastNorth projected, bool go_forward)
{
    const int n = static_cast<int>(line.size());
    if (n < 2 || flags.size() != line.size())
        return {};
    const int i = std::clamp(segment, 0, n - 2);
    t = std::clamp(t, 0.0, 1.0);
    OrientedLine raw;
    auto put = [&](int k) {
        raw.points.push_back(line[static_cast<std::size_t>(k)]);
        raw.flags.push_back(flags[static_cast<std::size_t>(k)]);
    };
    raw.points.push_back(projected);
    raw.flags.push_back(false);
    if (go_forward) {
        // At t = 1 the start already is vertex i + 1, so adding that vertex would repeat it; the
        // backward branch does the same for vertex i at t = 0.
        if (t < 0.999999999999)
            put(i + 1);
        for (int k = i + 2; k < n; ++k)
            put(k);
    } else {
        if (t > 1e-12)
            put(i);
        for (int k = i - 1; k >= 0; --k)
            put(k);
    }
    OrientedLine out;
    for (std::size_t k = 0; k < raw.points.size(); ++k) {
        if (!out.points.empty() && std::abs(raw.points[k].x() - out.points.back().x()) <= 1e-9 &&
            std::abs(raw.points[k].y() - out.points.back().y()) <= 1e-9)
            continue;
        out.points.push_back(raw.points[k]);
        out.flags.push_back(raw.flags[k]);
    }
    return out;
}

// A turn needs an inner point, the original flag and a real change of direction. The first and
// last points never qualify, and neither does an exact reversal, whose cross product is 0.
std::vector<bool> compute_turn_vertex_flags(const std::vector<EastNorth>& points, const std::vector<bool>& flags)
{
    std::vector<bool> turns(points.size(), false);
    if (points.size() < 3 || flags.size() != points.size())
        return turns;
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        if (!flags[i])
            continue;
        const EastNorth d1 = points[i] - points[i - 1], d2 = points[i + 1] - points[i];
        if (std::hypot(d1.x(), d1.y()) < 1e-9 || std::hypot(d2.x(), d2.y()) < 1e-9)
            continue;
        turns[i] = std::abs(_cross(d1, d2)) > 1e-9;
    }
    return turns;
}

ProfileWalk compute_profile_points(const TINIndex& index, const std::vector<EastNorth>& points,
                                   const std::vector<bool>& turn_flags)
{
    if (points.size() < 2)
        return {};
    std::vector<EastNorth> pts = points;
    std::vector<bool> turns = turn_flags.size() == points.size() ? turn_flags : std::vector<bool>(points.size(), false);
    std::optional<int> start = index.locate_triangle(pts.front());
    // The start lies off the surface, so the line is cut to begin at its first entry, and chainage
    // 0 moves there too.
    if (!start) {
        const std::optional<Entry> entry = find_entry(index, pts);
        if (!entry)
            return {};
        // Replaces everything up to the start of the entry segment with the entry point: entry E
        // on segment 1 of 0, 1, 2, 3 leaves E, 2, 3. The flags get the same change so that both
        // lists stay in step.
        const auto after = static_cast<std::ptrdiff_t>(entry->segment) + 1;
        pts.erase(pts.begin(), pts.begin() + after);
        pts.insert(pts.begin(), entry->point);
        turns.erase(turns.begin(), turns.begin() + after);
        turns.insert(turns.begin(), false);
        start = entry->triangle;
        if (pts.size() < 2)
            return {};
    }
    Walker walker(index, *start);
    walker.first_sample(pts.front());
    bool reached_end = true;
    // Each segment is given the flag of its end point. When the walk breaks off, the samples
    // collected so far are still returned.
    for (std::size_t k = 0; k + 1 < pts.size(); ++k)
        if (!walker.segment(pts[k], pts[k + 1], turns[k + 1])) {
            reached_end = false;
            break;
        }
    return {merge_close_samples(walker.samples), reached_end};
}

namespace {

// The ordinates that are always present: both ends of the profile and each turn.
std::vector<int> step_zero_ordinates(const std::vector<ProfilePoint>& points)
{
    std::vector<int> out;
    const int n = static_cast<int>(points.size());
    for (int i = 0; i < n; ++i)
        if (i == 0 || i == n - 1 || points[static_cast<std::size_t>(i)].is_turn_vertex)
            out.push_back(i);
    return out;
}

} // namespace

std::vector<int> select_ordinate_indices(const std::vector<ProfilePoint>& points, double step_m)
{
    const int n = static_cast<int>(points.size());
    if (n == 0)
        return {};
    if (n == 1)
        return {0};
    // Written this way so that a NaN step, like zero or a negative one, gives the mandatory
    // ordinates only.
    if (!(step_m > 0.0))
        return step_zero_ordinates(points);
    auto ch = [&](int i) { return points[static_cast<std::size_t>(i)].chainage_m; };
    std::vector<int> chosen = step_zero_ordinates(points); // the mandatory ones
    int cur = 0;
    for (int it = 0; cur < n - 1 && it < kOrdinateSteps; ++it) {
        // The target counts from the sample chosen last, not from multiples of the step. Samples
        // at 0, 4, 9, 13, 20 with a step of 10 give 9 (target 10), then 20 (target 19). Ordinates
        // sit only on existing samples.
        const double target = ch(cur) + step_m;
        // Forward from cur: the next search starts at most one index before this one ends.
        int j = cur + 1;
        while (j < n && ch(j) < target)
            ++j;
        int best = -1;
        double best_gap = 0.0;
        // The target lies between these two samples. The earlier is tried first and the comparison
        // is strict, so it wins a tie.
        for (int k : {j - 1, j}) {
            if ((k == j - 1 && k <= cur) || (k == j && k >= n))
                continue;
            const double gap = std::abs(ch(k) - ch(cur) - step_m);
            if (best < 0 || gap < best_gap) {
                best = k;
                best_gap = gap;
            }
        }
        if (best <= cur)
            break;
        chosen.push_back(best);
        cur = best;
    }
    // Stepped and mandatory ordinates were gathered separately and may coincide, so they are
    // sorted and repeats removed.
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    return chosen;
}

// Gives the size of the bend, 0 to 180 degrees, and its side, 1 for left and -1 for right. Going
// (0, 0), (10, 0), (10, 10) gives 90 and 1; ending at (10, -10) instead gives 90 and -1. There is
// no result if either leg has almost no length.
std::optional<Deflection> compute_left_deflection_angle_deg(EastNorth prev, EastNorth cur, EastNorth nxt)
{
    EastNorth d1 = cur - prev, d2 = nxt - cur;
    const double l1 = std::hypot(d1.x(), d1.y()), l2 = std::hypot(d2.x(), d2.y());
    if (l1 < 1e-9 || l2 < 1e-9)
        return std::nullopt;
    d1 /= l1;
    d2 /= l2;
    const double c = _cross(d1, d2);
    const double delta = std::atan2(c, _dot(d1, d2)) * 180.0 / M_PI;
    // The side follows the cross product, so an exact reversal (cross 0 or -0) is a left turn.
    return Deflection{std::abs(delta), c < 0.0 ? -1 : 1};
}
