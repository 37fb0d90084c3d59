/*
 * Turns a TIN into elevation contours. The main path copies the triangle coordinates into flat
 * arrays, lists the levels between the lowest and highest vertex, and cuts each triangle into
 * segments, on-level edges and on-level vertices per level. Each level is then split, snapped,
 * chained and completed into polylines. Runs of triangles and levels are spread over worker
 * threads and merged in list order, so the thread count does not change the result. Two fallback
 * tracers chain by edge keys instead of coordinates. Further helpers join polyline ends, mark
 * index contours and put the result into the host.
 */
#include "surface/contour_generation.h"

#include "model/numbers.h"
#include "surface/parallel_tasks.h"
#include "surface/surface_host.h"
#include "surface/tin_triangulation.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <mutex>
#include <thread>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace contour_tuning {
// Zero lets worker_threads decide by the number of triangles; a positive value is taken as it is,
// even for a small TIN.
unsigned threads = 0;
// A level with more on-level vertices than this uses grid lookups in split_at_vertices and
// insert_vertices; otherwise each vertex scans all candidates. Both ways have to pick the same
// segment, which is why the tie-breaks there do not depend on the order of visiting.
std::size_t index_min_vertices = 16;
} // namespace contour_tuning

namespace {

struct P2 {
    double x = 0.0; // east
    double y = 0.0; // north
};

struct Seg {
    P2 a, b;
};

// Null points and points with a NaN or infinite coordinate or height are turned away here, so the
// later steps can compare, hash and divide without checking again.
bool finite_point(const PointPtr& p)
{
    return p && std::isfinite(p->east) && std::isfinite(p->north) && std::isfinite(p->height);
}

// One bad vertex drops the whole triangle; the tracers skip it and go on with the rest.
bool usable_triangle(const TinTriangle& t)
{
    return finite_point(t[0]) && finite_point(t[1]) && finite_point(t[2]);
}

// Exact position key: -0.0 and 0.0 are one position.
std::uint64_t coord_bits(double v)
{
    // The two zeros compare equal but differ in the sign bit. Without this reset two ends at one
    // position would get different keys and a line would break there.
    if (v == 0.0)
        v = 0.0;
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A square test, not a circle: with tol 0.01, offsets of 0.009 on both axes pass although the
// distance is about 0.0127. The 3 x 3 cells of a grid whose cell is tol cover this square.
bool near_box(const P2& p, const P2& q, double tol)
{
    return std::abs(p.x - q.x) <= tol && std::abs(p.y - q.y) <= tol;
}

// Distance from p to segment ab with the clamped projection parameter.
double seg_distance(const P2& p, const P2& a, const P2& b, double& t)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    // A segment of about 1e-9 or shorter has no usable direction. The result t = 0 makes callers
    // that ask for a foot strictly inside the segment reject it.
    if (l2 <= 1e-18) {
        t = 0.0;
        return std::hypot(p.x - a.x, p.y - a.y);
    }
    t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2;
    // A foot beyond an end is moved to that end and gives t of exactly 0 or 1, which the callers'
    // range for t then excludes.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A hash of grid cells holding ids; an entry whose box covers too many cells goes to
// the `big` list, which every query also returns.
class CellHash {
public:
    // The cell size must be positive. The origin should lie near the data to keep the cell numbers
    // small; positions below it are allowed and get negative cell numbers.
    CellHash(double ox, double oy, double cell) : ox_(ox), oy_(oy), cell_(cell) {}

    // The id is stored in each cell the box touches, because visit looks at a single cell. The
    // caller must therefore widen the box by its search tolerance beforehand.
    void add_box(double x0, double y0, double x1, double y1, int id)
    {
        const std::int64_t c0 = ix(x0), c1 = ix(x1), r0 = ix_y(y0), r1 = ix_y(y1);
        // With 1 m cells a box from 0 to 100 on both axes touches 101 * 101 = 10201 cells and goes
        // to the big list; one from 0 to 50 touches 2601 and is stored cell by cell.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > 4096) {
            big_.push_back(id);
            return;
        }
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c)
                cells_[key(c, r)].push_back(id);
    }
    // A point takes one cell, so finding the points near a position needs visit3 and a cell no
    // smaller than the tolerance.
    void add_point(double x, double y, int id) { cells_[key(ix(x), ix_y(y))].push_back(id); }

    // Ids of the cell holding (x, y), then the big list.
    template <typename F>
    void visit(double x, double y, F&& f) const
    {
        auto it = cells_.find(key(ix(x), ix_y(y)));
        if (it != cells_.end())
            for (int id : it->second)
                f(id);
        for (int id : big_)
            f(id);
    }
    // Ids of the 3 x 3 cells around (x, y).
    template <typename F>
    void visit3(double x, double y, F&& f) const
    {
        // The big list is left out, so this suits grids filled through add_point.
        const std::int64_t c = ix(x), r = ix_y(y);
        for (std::int64_t dr = -1; dr <= 1; ++dr)
            for (std::int64_t dc = -1; dc <= 1; ++dc) {
                auto it = cells_.find(key(c + dc, r + dr));
                if (it != cells_.end())
                    for (int id : it->second)
                        f(id);
            }
    }

private:
    // floor and not a plain cast: truncation would put -0.5 and 0.5 into the same cell and spoil
    // the neighbourhood around the origin.
    std::int64_t ix(double x) const { return static_cast<std::int64_t>(std::floor((x - ox_) / cell_)); }
    std::int64_t ix_y(double y) const { return static_cast<std::int64_t>(std::floor((y - oy_) / cell_)); }
    // The column takes the upper 32 bits and the row the lower ones; the mask keeps a negative row
    // from spilling into the column, so row -1 becomes 0xffffffff. Cells too far apart for 32 bits
    // may share a key, which merely adds candidates that the callers measure anyway.
    static std::int64_t key(std::int64_t c, std::int64_t r) { return (c << 32) ^ (r & 0xffffffffLL); }

    double ox_, oy_, cell_;
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
    std::vector<int> big_;
};

struct LevelEdge {
    Seg s;
    bool flat; // of a triangle lying wholly on the level
};

// What one level collects in step B: cuts through triangles, triangle edges lying on the level,
// and vertices on it. A vertex is recorded by each triangle that has it, so repeated entries are
// normal. The two order numbers stay -1 until the first entry and later fix the place of the level
// in the result.
struct LevelWork {
    std::vector<Seg> segs;
    std::vector<LevelEdge> edges;
    std::vector<P2> verts;
    int first_seg = -1;  // order in which the level got its first segment
    int first_vert = -1; // order in which the level got its first on-level vertex
};

void bounds(const std::vector<Seg>& segs, double& minx, double& miny, double& maxx, double& maxy)
{
    minx = miny = INFINITY;
    maxx = maxy = -INFINITY;
    for (const Seg& s : segs) {
        minx = std::min({minx, s.a.x, s.b.x});
        maxx = std::max({maxx, s.a.x, s.b.x});
        miny = std::min({miny, s.a.y, s.b.y});
        maxy = std::max({maxy, s.a.y, s.b.y});
    }
}

// Gives the cell size of the segment grid its scale; an empty list gives 0, and the tolerance
// alone then sets the cell.
double mean_length(const std::vector<Seg>& segs)
{
    if (segs.empty())
        return 0.0;
    double s = 0;
    for (const Seg& g : segs)
        s += std::hypot(g.b.x - g.a.x, g.b.y - g.a.y);
    return s / static_cast<double>(segs.size());
}

// Step C: split the segments at on-level vertices that lie near their inside.
void split_at_vertices(LevelWork& w, double split_tol, double end_tol)
{
    // A piece of an original segment. The keys lo and hi do not measure length, they only order
    // the pieces: a split halves the key range wherever the vertex lies. A first split gives 0 to
    // 0.5 and 0.5 to 1; splitting the left piece again gives 0 to 0.25 and 0.25 to 0.5.
    struct CSeg {
        Seg s;
        int orig;
        double lo, hi; // order key within the original segment
    };
    std::vector<CSeg> segs;
    segs.reserve(w.segs.size() + w.verts.size() * 2);
    for (std::size_t i = 0; i < w.segs.size(); ++i)
        segs.push_back({w.segs[i], static_cast<int>(i), 0.0, 1.0});
    // A few vertices scan the segments; many go through grids of segments and ends.
    const bool indexed = w.verts.size() > contour_tuning::index_min_vertices;
    double minx, miny, maxx, maxy;
    bounds(w.segs, minx, miny, maxx, maxy);
    // Cells about as long as a mean segment keep both the cells per segment and the segments per
    // cell few. The floor of two tolerances keeps the cell positive when the segments are tiny.
    const double cell = std::max(split_tol * 2.0, indexed ? mean_length(w.segs) : 1.0);
    CellHash seg_grid(minx, miny, cell);
    auto register_seg = [&](int id) {
        if (!indexed)
            return;
        const Seg& s = segs[static_cast<std::size_t>(id)].s;
        // The box is widened by split_tol, so a vertex within reach of the segment finds it in the
        // one cell that visit opens.
        seg_grid.add_box(std::min(s.a.x, s.b.x) - split_tol, std::min(s.a.y, s.b.y) - split_tol,
                         std::max(s.a.x, s.b.x) + split_tol, std::max(s.a.y, s.b.y) + split_tol, id);
    };
    for (std::size_t i = 0; i < segs.size(); ++i)
        register_seg(static_cast<int>(i));
    std::vector<P2> ends;
    // The cell equals end_tol, so an end that near_box accepts lies at most one cell away and
    // visit3 meets it.
    CellHash end_grid(minx, miny, end_tol);
    auto add_end = [&](const P2& p) {
        if (indexed)
            end_grid.add_point(p.x, p.y, static_cast<int>(ends.size()));
        ends.push_back(p);
    };
    for (const CSeg& s : segs) {
        add_end(s.s.a);
        add_end(s.s.b);
    }
    auto visit_ends = [&](const P2& v, auto&& f) {
        if (indexed) {
            end_grid.visit3(v.x, v.y, f);
            return;
        }
        for (std::size_t i = 0; i < ends.size(); ++i)
            f(static_cast<int>(i));
    };
    auto visit_segs = [&](const P2& v, auto&& f) {
        if (indexed) {
            seg_grid.visit(v.x, v.y, f);
            return;
        }
        for (std::size_t i = 0; i < segs.size(); ++i)
            f(static_cast<int>(i));
    };
    bool split_any = false;
    // Vertices are taken in recorded order, and each split changes the segments and ends the
    // following vertices see. A vertex used for a split becomes an end itself, so its repeated
    // entries stop at the end test below.
    for (const P2& v : w.verts) {
        bool at_end = false;
        visit_ends(v, [&](int id) {
            if (!at_end && near_box(v, ends[static_cast<std::size_t>(id)], end_tol))
                at_end = true;
        });
        // A split beside an existing end would leave a sliver. That end is dealt with later by
        // snap_ends_to_vertices.
        if (at_end)
            continue;
        int best = -1;
        double best_d = 0.0;
        visit_segs(v, [&](int id) {
            const CSeg& c = segs[static_cast<std::size_t>(id)];
            double t;
            const double d = seg_distance(v, c.s.a, c.s.b, t);
            // The foot must lie strictly inside the segment: on one of 10 m the first and the last
            // 0.01 mm do not count.
            if (d > split_tol || !(t > 1e-6 && t < 0.999999))
                return;
            if (best < 0 || d < best_d) {
                best = id;
                best_d = d;
                return;
            }
            // Equal distances go to the earlier original segment and then to its earlier piece, so
            // the grid and the plain scan choose alike.
            if (d == best_d) {
                const CSeg& b = segs[static_cast<std::size_t>(best)];
                if (c.orig < b.orig || (c.orig == b.orig && c.lo < b.lo))
                    best = id;
            }
        });
        if (best < 0)
            continue;
        split_any = true;
        CSeg& old = segs[static_cast<std::size_t>(best)];
        const double mid = 0.5 * (old.lo + old.hi);
        // The second piece is built before the old one is shortened, since it takes over the old
        // end and the old upper key.
        CSeg second{{v, old.s.b}, old.orig, mid, old.hi};
        old.s.b = v;
        old.hi = mid;
        segs.push_back(second);
        // The shortened piece stays registered under its former, larger box. Queries may still
        // meet it from too far away, and the distance test then turns it down.
        register_seg(static_cast<int>(segs.size()) - 1);
        add_end(v);
    }
    if (!split_any)
        return;
    // New pieces were appended at the end of the list. Sorting by original segment and key puts
    // them back in order along each segment, and the chainer takes its seeds in that order. A
    // segment split twice as above yields the lower keys 0, 0.25 and 0.5.
    std::stable_sort(segs.begin(), segs.end(), [](const CSeg& a, const CSeg& b) {
        return a.orig != b.orig ? a.orig < b.orig : a.lo < b.lo;
    });
    w.segs.clear();
    for (const CSeg& c : segs)
        w.segs.push_back(c.s);
}

// Step D: segment ends within 0.01 m of a recorded vertex take the first such vertex.
void snap_ends_to_vertices(LevelWork& w)
{
    const double tol = 0.01;
    // Needs at least one vertex, since the first one serves as the origin of the grid.
    CellHash grid(w.verts.front().x, w.verts.front().y, tol);
    for (std::size_t i = 0; i < w.verts.size(); ++i)
        grid.add_point(w.verts[i].x, w.verts[i].y, static_cast<int>(i));
    auto snap = [&](P2& p) {
        int best = -1;
        // The lowest id wins and not the nearest vertex, so the result does not depend on the
        // order in which the cells are visited.
        grid.visit3(p.x, p.y, [&](int id) {
            if ((best < 0 || id < best) && near_box(p, w.verts[static_cast<std::size_t>(id)], tol))
                best = id;
        });
        // The end takes the exact coordinates of the vertex, because the chainer joins ends by
        // equal bits and not by nearness.
        if (best >= 0)
            p = w.verts[static_cast<std::size_t>(best)];
    };
    for (Seg& s : w.segs) {
        snap(s.a);
        snap(s.b);
    }
}

// Step E: chaining through the ends that share a position. Buffers are kept between levels.
class Chainer {
public:
    // Ends are numbered 2 * s for a and 2 * s + 1 for b of segment s, so a shift by one gives the
    // segment and the low bit the side. Ends at one position form a node with a linked list
    // through next_. Each segment goes into exactly one line, and the lines come out in the order
    // of their seed segments.
    std::vector<Polyline2D> chain(const std::vector<Seg>& segs)
    {
        std::vector<Polyline2D> out;
        const std::size_t S = segs.size();
        if (S == 0)
            return out;
        // Ends meet where their positions are equal: crossings are computed once per
        // edge and on-level points are the vertices themselves.
        const std::size_t M = 2 * S;
        node_of_.resize(M);
        next_.assign(M, -1);
        // A power of two with at least twice as many slots as ends: the mask can stand in for a
        // modulo, and the free slots make the probing stop. For 100 segments there are 200 ends
        // and 512 slots.
        std::size_t cap = 16;
        while (cap < M * 2)
            cap <<= 1;
        table_.assign(cap, -1);
        nkx_.clear();
        nky_.clear();
        head_.clear();
        tail_.clear();
        for (std::size_t i = 0; i < M; ++i) {
            const P2& p = (i & 1) ? segs[i >> 1].b : segs[i >> 1].a;
            const std::int64_t kx = static_cast<std::int64_t>(coord_bits(p.x));
            const std::int64_t ky = static_cast<std::int64_t>(coord_bits(p.y));
            // The hash only picks the slot where the search begins. Equality is decided on the
            // full keys, and a taken slot sends the search on to the next one.
            std::uint64_t h = static_cast<std::uint64_t>(kx) * 0x9e3779b97f4a7c15ULL ^
                              (static_cast<std::uint64_t>(ky) + 0x632be59bd9b4e019ULL) * 0xbf58476d1ce4e5b9ULL;
            h ^= h >> 31;
            std::size_t slot = h & (cap - 1);
            int node = -1;
            while (table_[slot] >= 0) {
                const int n = table_[slot];
                if (nkx_[static_cast<std::size_t>(n)] == kx && nky_[static_cast<std::size_t>(n)] == ky) {
                    node = n;
                    break;
                }
                slot = (slot + 1) & (cap - 1);
            }
            if (node < 0) {
                node = static_cast<int>(nkx_.size());
                table_[slot] = node;
                nkx_.push_back(kx);
                nky_.push_back(ky);
                head_.push_back(static_cast<int>(i));
                tail_.push_back(static_cast<int>(i));
            } else {
                // Appending at the tail keeps the ends of a node in segment order, so equal scores
                // in choose go to the earlier segment.
                next_[static_cast<std::size_t>(tail_[static_cast<std::size_t>(node)])] = static_cast<int>(i);
                tail_[static_cast<std::size_t>(node)] = static_cast<int>(i);
            }
            node_of_[i] = node;
        }
        chained_.assign(S, 0);
        auto pos = [&](std::size_t end) -> const P2& { return (end & 1) ? segs[end >> 1].b : segs[end >> 1].a; };
        // Best continuation from `cur_end` (an end id whose position is the chain end).
        auto choose = [&](std::size_t cur_end, const P2& prev_dir) -> int {
            // Returns the far end of the chosen segment, or -1 when no unused segment continues
            // the line. The choice does not mark the segment as used; the caller does.
            const P2& cur = pos(cur_end);
            const int node = node_of_[cur_end];
            const double plen = std::sqrt(prev_dir.x * prev_dir.x + prev_dir.y * prev_dir.y);
            int best = -1;
            double best_score = 0.0;
            for (int e = head_[static_cast<std::size_t>(node)]; e >= 0; e = next_[static_cast<std::size_t>(e)]) {
                const std::size_t seg = static_cast<std::size_t>(e) >> 1;
                if (chained_[seg])
                    continue;
                // The continuation is the other end of the segment. If both ends sit at this node,
                // the candidate has the same position and the length test below drops it.
                const std::size_t cand = (node_of_[2 * seg] == node) ? 2 * seg + 1 : 2 * seg;
                const P2& c = pos(cand);
                const double dx = c.x - cur.x, dy = c.y - cur.y;
                const double len = std::sqrt(dx * dx + dy * dy);
                if (len < 1e-9)
                    continue;
                double score;
                // Without a direction to follow, the shortest piece wins.
                if (plen <= 1e-12) {
                    score = -len;
                } else {
                    // The cosine of the turn must be at least -0.35, which allows turns up to
                    // about 110 degrees. A sharper one is not followed, and its segment stays free
                    // for another line.
                    const double cs = (prev_dir.x * dx + prev_dir.y * dy) / (plen * len);
                    if (cs < -0.35)
                        continue;
                    // Straightness is weighed against a penalty of 0.1 per metre. A straight piece
                    // of 12 m scores 1 - 1.2 = -0.2 and loses to a right-angled turn of 1 m with 0
                    // - 0.1 = -0.1.
                    score = cs - 0.1 * len;
                }
                if (best < 0 || score > best_score) {
                    best = static_cast<int>(cand);
                    best_score = score;
                }
            }
            return best;
        };
        std::vector<P2> fw, bw;
        for (std::size_t s = 0; s < S; ++s) {
            if (chained_[s])
                continue;
            chained_[s] = 1;
            // The seed is extended from b first and from a afterwards. On a ring without branches
            // or too sharp turns the first pass uses up all its pieces and arrives at the starting
            // position again, which closes the line; the second pass then finds nothing.
            fw.assign({segs[s].a, segs[s].b});
            bw.clear();
            std::size_t tail_end = 2 * s + 1;
            for (;;) {
                const P2& last = fw[fw.size() - 1];
                const P2& second = fw[fw.size() - 2];
                const int c = choose(tail_end, P2{last.x - second.x, last.y - second.y});
                if (c < 0)
                    break;
                chained_[static_cast<std::size_t>(c) >> 1] = 1;
                fw.push_back(pos(static_cast<std::size_t>(c)));
                tail_end = static_cast<std::size_t>(c);
            }
            std::size_t head_end = 2 * s;
            for (;;) {
                const P2& first = bw.empty() ? fw[0] : bw.back();
                // The direction at the head needs the two outermost points there: a and b of the
                // seed while nothing has been added, then the first added point and a, and later
                // the last two added points.
                const P2& second = bw.empty() ? fw[1] : (bw.size() >= 2 ? bw[bw.size() - 2] : fw[0]);
                const int c = choose(head_end, P2{first.x - second.x, first.y - second.y});
                if (c < 0)
                    break;
                chained_[static_cast<std::size_t>(c) >> 1] = 1;
                bw.push_back(pos(static_cast<std::size_t>(c)));
                head_end = static_cast<std::size_t>(c);
            }
            Polyline2D line;
            line.reserve(fw.size() + bw.size());
            // The points in bw run outwards from the seed and have to be written in reverse to
            // lead up to it.
            for (auto it = bw.rbegin(); it != bw.rend(); ++it)
                line.emplace_back(it->x, it->y);
            for (const P2& p : fw)
                line.emplace_back(p.x, p.y);
            out.push_back(std::move(line));
        }
        return out;
    }

private:
    std::vector<int> node_of_, next_, table_, head_, tail_;
    std::vector<std::int64_t> nkx_, nky_;
    std::vector<char> chained_;
};

// Step F: insert on-level vertices into the nearest pair of consecutive points.
void insert_vertices(std::vector<Polyline2D>& lines, const std::vector<P2>& verts)
{
    // The lines are kept as linked lists in one array: an insertion appends a node and relinks its
    // neighbour, so the ids stored in the grid stay valid. A pair is known by its first node, and
    // next is -1 at the end of a line. The key orders the nodes along their line; a point put
    // between keys 3 and 4 gets 3.5.
    struct Node {
        P2 p;
        int next;
        int poly;
        double key;
    };
    std::vector<Node> nodes;
    std::vector<int> first(lines.size(), -1);
    double minx = INFINITY, miny = INFINITY, total = 0.0;
    std::size_t pairs = 0;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Polyline2D& l = lines[li];
        for (std::size_t k = 0; k < l.size(); ++k) {
            const int id = static_cast<int>(nodes.size());
            nodes.push_back({{l[k].x(), l[k].y()}, -1, static_cast<int>(li), static_cast<double>(k)});
            if (k == 0)
                first[li] = id;
            else
                nodes[static_cast<std::size_t>(id) - 1].next = id;
            minx = std::min(minx, l[k].x());
            miny = std::min(miny, l[k].y());
            if (k > 0) {
                total += std::hypot(l[k].x() - l[k - 1].x(), l[k].y() - l[k - 1].y());
                ++pairs;
            }
        }
    }
    // Lines of single points offer no pair to insert into, and the mean length below would divide
    // by zero.
    if (pairs == 0)
        return;
    const double tol = 0.01;
    const bool indexed = verts.size() > contour_tuning::index_min_vertices;
    const double cell = std::max(tol * 2.0, total / static_cast<double>(pairs));
    CellHash grid(minx, miny, cell);
    auto register_pair = [&](int id) {
        if (!indexed)
            return;
        // The node must have a successor; the callers pass just the first nodes of pairs.
        const P2& a = nodes[static_cast<std::size_t>(id)].p;
        const P2& b = nodes[static_cast<std::size_t>(nodes[static_cast<std::size_t>(id)].next)].p;
        grid.add_box(std::min(a.x, b.x) - tol, std::min(a.y, b.y) - tol, std::max(a.x, b.x) + tol,
                     std::max(a.y, b.y) + tol, id);
    };
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].next >= 0)
            register_pair(static_cast<int>(i));
    bool inserted = false;
    for (const P2& v : verts) {
        int best = -1;
        double best_d = 0.0;
        auto visit = [&](auto&& f) {
            if (indexed) {
                grid.visit(v.x, v.y, f);
                return;
            }
            for (std::size_t i = 0; i < nodes.size(); ++i)
                if (nodes[i].next >= 0)
                    f(static_cast<int>(i));
        };
        visit([&](int id) {
            const Node& n = nodes[static_cast<std::size_t>(id)];
            double t;
            const double d = seg_distance(v, n.p, nodes[static_cast<std::size_t>(n.next)].p, t);
            // Feet at the ends do not count, so a vertex that already is a point of a line is not
            // doubled within the pairs it belongs to.
            if (!(t > 1e-6 && t < 0.999999))
                return;
            if (best < 0 || d < best_d) {
                best = id;
                best_d = d;
            } else if (d == best_d) {
                const Node& b = nodes[static_cast<std::size_t>(best)];
                if (n.poly < b.poly || (n.poly == b.poly && n.key < b.key))
                    best = id;
            }
        });
        // The limit is applied after the search, because the plain scan also measures pairs far
        // away from the vertex.
        if (best < 0 || best_d > tol)
            continue;
        inserted = true;
        const int nid = static_cast<int>(nodes.size());
        Node& a = nodes[static_cast<std::size_t>(best)];
        const Node& b = nodes[static_cast<std::size_t>(a.next)];
        // The new node is complete and its predecessor relinked before push_back, which may move
        // the array and leave both references dangling.
        Node nn{v, a.next, a.poly, 0.5 * (a.key + b.key)};
        a.next = nid;
        nodes.push_back(nn);
        // The first half of the split pair needs no new entry: it keeps its id and is still found
        // through its old, wider box.
        register_pair(nid);
    }
    if (!inserted)
        return;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        Polyline2D l;
        for (int id = first[li]; id >= 0; id = nodes[static_cast<std::size_t>(id)].next)
            l.emplace_back(nodes[static_cast<std::size_t>(id)].p.x, nodes[static_cast<std::size_t>(id)].p.y);
        lines[li] = std::move(l);
    }
}

} // namespace

// Gives the multiples of step from the one at or below zmin up to zmax, ascending and rounded to
// six decimals. For 101.3 to 103.1 and a step of 0.5, floor(202.6) * 0.5 = 101.0, and the levels
// are 101.0, 101.5, 102.0, 102.5 and 103.0. A step that is not positive or any value that is not
// finite gives none.
std::vector<double> contour_levels(double zmin, double zmax, double step, bool* capped)
{
    if (capped)
        *capped = false;
    std::vector<double> levels;
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(zmin) || !std::isfinite(zmax))
        return levels;
    double v = std::floor(zmin / step) * step;
    // Rounding in the division can put the product just above zmin; one step back keeps the first
    // level from starting too high.
    if (v > zmin)
        v -= step;
    int count = 0;
    // The small allowance keeps a top level that repeated addition has pushed just past zmax. The
    // counter limits the passes, including those whose rounded value repeats and is not stored.
    while (v <= zmax + 1e-9 && count < MAX_CONTOUR_LEVELS) {
        const double r = round_decimals(v, 6);
        // A step below the rounding gives repeated values: one level each.
        if (levels.empty() || r != levels.back())
            levels.push_back(r);
        v += step;
        ++count;
    }
    // Reports the cap just when a further level would still have fitted; a range that ends exactly
    // with the last allowed pass is complete.
    if (capped && count >= MAX_CONTOUR_LEVELS && v <= zmax + 1e-9)
        *capped = true;
    return levels;
}

namespace {

struct TriData {
    P2 p[3];
    double z[3];
};

unsigned worker_threads(std::size_t items)
{
    // A tuning value overrides the size rule. Otherwise fewer than 50000 triangles stay on one
    // thread, and generate_elevation_contours then handles them as a single run.
    if (contour_tuning::threads > 0)
        return contour_tuning::threads;
    if (items < 50000)
        return 1;
    return surface_worker_threads();
}

// Starts inverted, so adding the extent of an empty run changes nothing, and zmin above zmax tells
// that no usable triangle was seen.
struct Extent {
    double zmin = INFINITY, zmax = -INFINITY;
    double minx = INFINITY, maxx = -INFINITY, miny = INFINITY, maxy = -INFINITY;
    void add(const Extent& o)
    {
        zmin = std::min(zmin, o.zmin);
        zmax = std::max(zmax, o.zmax);
        minx = std::min(minx, o.minx);
        maxx = std::max(maxx, o.maxx);
        miny = std::min(miny, o.miny);
        maxy = std::max(maxy, o.maxy);
    }
};

// Copies the coordinates of triangles [begin, end) into `data`: the point objects lie
// scattered in memory, so they are read once, prefetching a few triangles ahead to
// keep several loads in flight; every later step reads the flat copy in order.
void gather(const std::vector<TinTriangle>& triangles, std::size_t begin, std::size_t end, std::vector<TriData>& data,
            Extent& ext)
{
    data.reserve(end - begin);
    constexpr std::size_t AHEAD = 16;
    for (std::size_t ti = begin; ti < end; ++ti) {
        // The look-ahead comes before usable_triangle has seen those triangles, so it has to step
        // over null points itself. It stops short of the end of the run.
        if (ti + AHEAD < end) {
            const TinTriangle& f = triangles[ti + AHEAD];
            for (int k = 0; k < 3; ++k)
                if (const Point* q = f[k].get())
                    __builtin_prefetch(&q->north);
        }
        const TinTriangle& tri = triangles[ti];
        // A skipped triangle leaves no entry, so positions in data need not match those in the
        // triangle list.
        if (!usable_triangle(tri))
            continue;
        const Point& a = *tri[0];
        const Point& b = *tri[1];
        const Point& c = *tri[2];
        data.push_back(TriData{{{a.east, a.north}, {b.east, b.north}, {c.east, c.north}}, {a.height, b.height, c.height}});
        ext.zmin = std::min({ext.zmin, a.height, b.height, c.height});
        ext.zmax = std::max({ext.zmax, a.height, b.height, c.height});
        ext.minx = std::min({ext.minx, a.east, b.east, c.east});
        ext.maxx = std::max({ext.maxx, a.east, b.east, c.east});
        ext.miny = std::min({ext.miny, a.north, b.north, c.north});
        ext.maxy = std::max({ext.maxy, a.north, b.north, c.north});
    }
}

// The crossing of a level on the edge p-q, computed from the end that sorts first by
// (east, north): the two triangles of an edge then give bit-identical positions, so
// the pieces of a line meet exactly.
P2 edge_crossing(const P2& p, double zp, const P2& q, double zq, double lv)
{
    // Interpolating from the other end could differ in the last bits, and the Chainer would then
    // see two separate ends. On an edge from height 100 at x = 0 to 105 at x = 10, level 102 gives
    // t = 0.4 and x = 4 in both triangles.
    const bool swap = q.x < p.x || (q.x == p.x && q.y < p.y);
    const P2& a = swap ? q : p;
    const P2& b = swap ? p : q;
    const double za = swap ? zq : zp, zb = swap ? zp : zq;
    const double dz = zb - za;
    // Nearly equal heights take the midpoint instead of a division by almost zero; the clamp keeps
    // rounding from placing the crossing outside the edge.
    double t = std::abs(dz) < 1e-12 ? 0.5 : (lv - za) / dz;
    t = std::clamp(t, 0.0, 1.0);
    return P2{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// Step B over a run of triangles, into per-level work lists; first_seg and first_vert
// number the levels in the order this run met them.
//
// A triangle edge lying on the level is not a segment of its triangle: it goes to the
// level's edge list, which keeps it once, and not at all between two triangles lying
// wholly on the level (the inside of a flat area), so each part of the level set is
// traced once and a flat area gives its outline.
void trace_triangle_level(const TriData& td, double lv, double eps, LevelWork& w, int& seg_order, int& vert_order)
{
    const P2* p = td.p;
    const double* z = td.z;
    int cls[3];
    // Sorts the vertices into above (1), below (-1) and on the level (0, within eps). A vertex
    // within eps counts as lying exactly on the level, so no crossing is computed a hair away from
    // it.
    for (int k = 0; k < 3; ++k) {
        const double s = z[k] - lv;
        cls[k] = s > eps ? 1 : (s < -eps ? -1 : 0);
    }
    auto add_seg = [&](const P2& a, const P2& b) {
        if (w.first_seg < 0)
            w.first_seg = seg_order++;
        w.segs.push_back({a, b});
    };
    const int zeros = int(cls[0] == 0) + int(cls[1] == 0) + int(cls[2] == 0);
    for (int k = 0; k < 3; ++k)
        if (cls[k] == 0) {
            if (w.first_vert < 0)
                w.first_vert = vert_order++;
            w.verts.push_back(p[k]);
        }
    // With two vertices on the level, the edge between them is all the triangle shares with it, so
    // there is no cut to add. With three, the triangle is flat and hands over all its edges.
    if (zeros >= 2) {
        const bool flat = zeros == 3;
        for (int e = 0; e < 3; ++e) {
            const int i = e, j = (e + 1) % 3;
            if (cls[i] == 0 && cls[j] == 0) {
                // An on-level edge numbers the level as a segment would, although
                // resolve_level_edges may drop the edge later. Such a level can end up without
                // polylines and still be listed among those with segments.
                if (w.first_seg < 0)
                    w.first_seg = seg_order++;
                w.edges.push_back({{p[i], p[j]}, flat});
            }
        }
        return;
    }
    P2 c[3];
    int nc = 0;
    for (int e = 0; e < 3; ++e) {
        const int i = e, j = (e + 1) % 3;
        // The product is negative just when one end is above and the other below, so an edge
        // touching an on-level vertex gives no crossing and at most two of the three edges give
        // one.
        if (cls[i] * cls[j] < 0)
            c[nc++] = edge_crossing(p[i], z[i], p[j], z[j], lv);
    }
    // If the other two vertices lie on the same side, nc is 0: the level merely touches the
    // triangle at this vertex, and the entry in verts is all that remains.
    if (zeros == 1) {
        // Through the vertex on the level when the other two lie on opposite sides.
        if (nc == 1) {
            const int k = cls[0] == 0 ? 0 : (cls[1] == 0 ? 1 : 2);
            add_seg(p[k], c[0]);
        }
        return;
    }
    // A cut whose ends agree within 1e-7 on both axes slices off a tiny corner and is dropped.
    if (nc == 2 && !(std::abs(c[0].x - c[1].x) <= 1e-7 && std::abs(c[0].y - c[1].y) <= 1e-7))
        add_seg(c[0], c[1]);
}

void trace_segments(const std::vector<TriData>& data, const std::vector<double>& levels, double eps,
                    std::vector<LevelWork>& work)
{
    const std::size_t L = levels.size();
    int seg_order = 0, vert_order = 0;
    for (const TriData& td : data) {
        // The levels must be ascending: the binary search finds the first one the triangle
        // reaches, and the loop stops at the first one above it. Heights 100.2, 100.9 and 101.6
        // with levels every 0.5 lead to 100.5, 101.0 and 101.5.
        const double lo = std::min({td.z[0], td.z[1], td.z[2]}), hi = std::max({td.z[0], td.z[1], td.z[2]});
        std::size_t li =
            static_cast<std::size_t>(std::lower_bound(levels.begin(), levels.end(), lo - eps) - levels.begin());
        for (; li < L && levels[li] <= hi + eps; ++li)
            trace_triangle_level(td, levels[li], eps, work[li], seg_order, vert_order);
    }
}

// The level's on-level edges as segments: each edge once, in the direction it was
// first met, except those with a flat triangle on both sides.
void resolve_level_edges(LevelWork& w)
{
    // The bits of both end positions, the end that sorts first by east and north in front, so the
    // two triangles of an edge give one key whichever way they run along it.
    struct Key {
        std::uint64_t v[4];
        bool operator==(const Key& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const
        {
            std::uint64_t h = 0x9e3779b97f4a7c15ULL;
            for (std::uint64_t x : k.v)
                h = (h ^ x) * 0xbf58476d1ce4e5b9ULL, h ^= h >> 29;
            return static_cast<std::size_t>(h);
        }
    };
    struct Entry {
        std::size_t first;
        int flat;
    };
    std::unordered_map<Key, Entry, KeyHash> seen;
    seen.reserve(w.edges.size());
    // The hash map has no dependable order. This list keeps the edges as they were first met, and
    // the segments are passed on in that order.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < w.edges.size(); ++i) {
        const LevelEdge& e = w.edges[i];
        const bool swap = e.s.b.x < e.s.a.x || (e.s.b.x == e.s.a.x && e.s.b.y < e.s.a.y);
        const P2& a = swap ? e.s.b : e.s.a;
        const P2& b = swap ? e.s.a : e.s.b;
        const Key k{{coord_bits(a.x), coord_bits(a.y), coord_bits(b.x), coord_bits(b.y)}};
        auto [it, fresh] = seen.emplace(k, Entry{i, 0});
        if (fresh)
            order.push_back(i);
        it->second.flat += e.flat ? 1 : 0;
    }
    for (std::size_t i : order) {
        const LevelEdge& e = w.edges[i];
        const bool swap = e.s.b.x < e.s.a.x || (e.s.b.x == e.s.a.x && e.s.b.y < e.s.a.y);
        const Key k{{coord_bits(swap ? e.s.b.x : e.s.a.x), coord_bits(swap ? e.s.b.y : e.s.a.y),
                     coord_bits(swap ? e.s.a.x : e.s.b.x), coord_bits(swap ? e.s.a.y : e.s.b.y)}};
        // One flat triangle means the edge bounds a flat area; none means the level follows it
        // between sloping triangles. For a flat square of two triangles the diagonal counts 2 and
        // is dropped, while its four sides count 1 and stay as the outline.
        if (seen[k].flat < 2)
            w.segs.push_back(e.s);
    }
    // Swapping with an empty vector releases the memory, which clear would keep.
    std::vector<LevelEdge>().swap(w.edges);
}

// Steps C to F of one level: its segments, on-level edges and vertices to polylines.
std::vector<Polyline2D> trace_level(LevelWork& w, double split_tol, double end_tol)
{
    // The order of the steps matters. On-level edges must be segments before vertices can split
    // them, and snapping must give the ends their exact positions before chaining compares them.
    // The finished lines are then offered the vertices once more. The work list is used up on the
    // way.
    if (!w.edges.empty())
        resolve_level_edges(w);
    if (!w.verts.empty()) {
        if (!w.segs.empty())
            split_at_vertices(w, split_tol, end_tol);
        snap_ends_to_vertices(w);
        // A crossing snapped onto the vertex it starts from leaves no segment.
        w.segs.erase(std::remove_if(w.segs.begin(), w.segs.end(),
                                    [](const Seg& g) { return g.a.x == g.b.x && g.a.y == g.b.y; }),
                     w.segs.end());
    }
    // A level that only touches single vertices gets here without segments and has no lines.
    if (w.segs.empty())
        return {};
    Chainer chainer;
    std::vector<Polyline2D> lines = chainer.chain(w.segs);
    if (!w.verts.empty() && !lines.empty())
        insert_vertices(lines, w.verts);
    return lines;
}

// The tolerances of steps C and F. They stay fixed: grown with the extent, a stray
// point far off (a survey at (0, 0) beside six-digit coordinates) let a vertex hundreds
// of metres away split a segment, and a part of the TIN traced otherwise than the whole.
// The generator's own crossings meet at exactly equal ends, so only the rounding of the
// coordinates needs room.
constexpr double split_tolerance = 0.01;
// Smaller than the 0.01 of snap_ends_to_vertices, so an end that kept a vertex from splitting a
// segment is within reach of the snap.
constexpr double end_tolerance = 0.005;

} // namespace

// The levels come out in the order in which the triangles first reached them, not by height: first
// those that got segments, then those touched at vertices alone, which have no polylines. No
// triangles, no usable triangle or a step that is not a positive finite number gives an empty
// list.
std::vector<ElevationContour> generate_elevation_contours(const std::vector<TinTriangle>& triangles, double step,
                                                          bool* capped)
{
    if (capped)
        *capped = false;
    std::vector<ElevationContour> result;
    if (triangles.empty() || !(step > 0) || !std::isfinite(step))
        return result;

    // Large TINs are cut into runs handled on worker threads; the runs are joined in
    // list order, so the result is the same as that of one pass.
    const std::size_t T = triangles.size();
    const unsigned threads = worker_threads(T);
    const std::size_t runs = threads > 1 ? threads * 2 : 1;
    std::vector<std::vector<TriData>> data(runs);
    std::vector<Extent> extents(runs);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        // The integer bounds make neighbouring runs meet without gap or overlap. With 8 threads
        // there are 16 runs, and of 100000 triangles run 3 takes 18750 up to but not including
        // 25000.
        gather(triangles, T * r / runs, T * (r + 1) / runs, data[r], extents[r]);
    });
    Extent ext;
    for (const Extent& e : extents)
        ext.add(e);
    if (!(ext.zmin <= ext.zmax))
        return result;
    const std::vector<double> levels = contour_levels(ext.zmin, ext.zmax, step, capped);
    const std::size_t L = levels.size();
    if (L == 0)
        return result;
    // Grows with the step above a floor of 1e-6: a step of 0.5 gives 1e-6, a step of 10 gives
    // 1e-5.
    const double eps = std::max(1e-6, std::abs(step) * 1e-6);

    // Step B per run.
    std::vector<std::vector<LevelWork>> run_work(runs, std::vector<LevelWork>(L));
    // Each task writes to the slots of its own run, so no lock is needed. The coordinates of a run
    // are released as soon as it has been traced.
    parallel_tasks(runs, threads, [&](std::size_t r) {
        trace_segments(data[r], levels, eps, run_work[r]);
        std::vector<TriData>().swap(data[r]);
    });

    // The order in which the levels got their first segment (and vertex), over all runs.
    std::vector<int> first_seg(L, -1), first_vert(L, -1);
    {
        // Rebuilds the order one pass over the whole list would have found. A level keeps the
        // number from the earliest run that met it: if run 0 met levels 3 and 1, and run 1 met
        // levels 1 and 2, the joint order is 3, 1, 2.
        int seg_order = 0, vert_order = 0;
        std::vector<std::size_t> order(L);
        for (std::size_t r = 0; r < runs; ++r) {
            const std::vector<LevelWork>& w = run_work[r];
            for (std::size_t i = 0; i < L; ++i)
                order[i] = i;
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                // INT_MAX moves the levels this run did not meet to the back; the loop after the
                // sort passes over them.
                const int fa = w[a].first_seg < 0 ? INT_MAX : w[a].first_seg;
                const int fb = w[b].first_seg < 0 ? INT_MAX : w[b].first_seg;
                return fa < fb;
            });
            for (std::size_t i : order)
                if (w[i].first_seg >= 0 && first_seg[i] < 0)
                    first_seg[i] = seg_order++;
            std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                const int fa = w[a].first_vert < 0 ? INT_MAX : w[a].first_vert;
                const int fb = w[b].first_vert < 0 ? INT_MAX : w[b].first_vert;
                return fa < fb;
            });
            for (std::size_t i : order)
                if (w[i].first_vert >= 0 && first_vert[i] < 0)
                    first_vert[i] = vert_order++;
        }
    }

    const double split_tol = split_tolerance, end_tol = end_tolerance;

    // Steps C to F per level, levels in parallel.
    std::vector<std::vector<Polyline2D>> lines(L);
    parallel_tasks(L, threads, [&](std::size_t i) {
        // Happens to a level below the lowest vertex, with which contour_levels may begin.
        if (first_seg[i] < 0 && first_vert[i] < 0)
            return;
        LevelWork w;
        std::size_t ns = 0, nv = 0, ne = 0;
        for (std::size_t r = 0; r < runs; ++r) {
            ns += run_work[r][i].segs.size();
            nv += run_work[r][i].verts.size();
            ne += run_work[r][i].edges.size();
        }
        w.segs.reserve(ns + ne);
        w.verts.reserve(nv);
        w.edges.reserve(ne);
        // The parts are joined in run order, which is the order of the triangle list; the seeds of
        // the chains and the tie-breaks depend on it. Each part is released once copied, which
        // keeps down the memory held twice.
        for (std::size_t r = 0; r < runs; ++r) {
            LevelWork& part = run_work[r][i];
            w.segs.insert(w.segs.end(), part.segs.begin(), part.segs.end());
            w.verts.insert(w.verts.end(), part.verts.begin(), part.verts.end());
            w.edges.insert(w.edges.end(), part.edges.begin(), part.edges.end());
            std::vector<Seg>().swap(part.segs);
            std::vector<P2>().swap(part.verts);
            std::vector<LevelEdge>().swap(part.edges);
        }
        lines[i] = trace_level(w, split_tol, end_tol);
    });

    // Step G.
    std::vector<std::size_t> with_segs, vert_only;
    // A level met by neither a segment nor a vertex is left out of the result altogether.
    for (std::size_t i = 0; i < L; ++i) {
        if (first_seg[i] >= 0)
            with_segs.push_back(i);
        else if (first_vert[i] >= 0)
            vert_only.push_back(i);
    }
    std::sort(with_segs.begin(), with_segs.end(), [&](std::size_t a, std::size_t b) { return first_seg[a] < first_seg[b]; });
    std::sort(vert_only.begin(), vert_only.end(), [&](std::size_t a, std::size_t b) { return first_vert[a] < first_vert[b]; });
    result.reserve(with_segs.size() + vert_only.size());
    for (std::size_t i : with_segs) {
        ElevationContour c;
        c.elevation = levels[i];
        c.polylines = std::move(lines[i]);
        result.push_back(std::move(c));
    }
    // These levels are kept without polylines. A caller that wants lines has to filter them out,
    // as BuildTINCommand does.
    for (std::size_t i : vert_only) {
        ElevationContour c;
        c.elevation = levels[i];
        result.push_back(std::move(c));
    }
    return result;
}

// Traces the given levels on the calling thread. out[i] answers levels[i] in whatever order they
// come; repeated levels get equal copies, and a level that is not finite gets an empty list. eps
// plays the part of the tolerance that generate_elevation_contours derives from its step.
std::vector<std::vector<Polyline2D>> trace_contour_levels(const std::vector<TinTriangle>& triangles,
                                                          const std::vector<double>& levels, double eps)
{
    std::vector<std::vector<Polyline2D>> out(levels.size());
    std::vector<double> sorted;
    for (double z : levels)
        if (std::isfinite(z))
            sorted.push_back(z);
    // trace_segments needs ascending levels, and dropping repeats avoids tracing one twice.
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (triangles.empty() || sorted.empty())
        return out;
    std::vector<TriData> data;
    Extent ext;
    gather(triangles, 0, triangles.size(), data, ext);
    std::vector<LevelWork> work(sorted.size());
    trace_segments(data, sorted, eps, work);
    std::vector<std::vector<Polyline2D>> traced(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        traced[i] = trace_level(work[i], split_tolerance, end_tolerance);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // The exact comparison works because sorted holds the very same values. A NaN equals
        // nothing and an infinity is not in the list, so both are turned away here.
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), levels[i]);
        if (it != sorted.end() && *it == levels[i])
            out[i] = traced[static_cast<std::size_t>(it - sorted.begin())];
    }
    return out;
}

bool is_index_contour(double elevation, double index_step)
{
    if (!(index_step > 0) || !std::isfinite(elevation))
        return false;
    // Rounding can leave a multiple on either side of zero, so a remainder close to the full step
    // counts too. With a step of 2.5, 102.5 gives 0 and 102.499999999 gives almost 2.5; both are
    // index contours.
    const double r = floor_mod(elevation, index_step);
    return r < 1e-6 || std::abs(r - index_step) < 1e-6;
}

void apply_index_rule(std::vector<ElevationContour>& contours, double index_step)
{
    for (ElevationContour& c : contours)
        c.thick = is_index_contour(c.elevation, index_step);
}

// The fallback serves for text that does not parse or is not finite. A parsed zero or negative
// number is returned as it is, and generate_elevation_contours then makes no contours from it.
double contour_interval_from_text(const QString& text, double fallback)
{
    const std::optional<double> v = parse_real(text);
    if (!v || !std::isfinite(*v))
        return fallback;
    return *v;
}

// The fallback is five intervals but at least 5: an interval of 0.5 gives 5, one of 2 gives 10. A
// parsed value of zero or less passes through, and is_index_contour then marks nothing.
double index_step_from_text(const QString& text, double interval)
{
    const std::optional<double> v = parse_real(text);
    if (!v || !std::isfinite(*v))
        return std::max(5.0, 5.0 * interval);
    return *v;
}

std::vector<Polyline2D> _snap_polyline_endpoints(const std::vector<Polyline2D>& polylines, double tolerance)
{
    // With own_from at the end of the list no line counts as the generator's own, so any two ends
    // may join within the full tolerance.
    return _snap_polyline_endpoints(polylines, tolerance, polylines.size());
}

std::vector<Polyline2D> _snap_polyline_endpoints(const std::vector<Polyline2D>& polylines, double tolerance,
                                                 std::size_t own_from)
{
    // Line ends are gathered into clusters around seeds, and the ends of a cluster are moved to
    // one of its members; inner points stay where they are. A tolerance that is not positive
    // leaves everything as it was. Lines with fewer than two points are dropped, unless nothing
    // else would remain.
    if (polylines.empty() || !(tolerance > 0))
        return polylines;
    // The generator's pieces meet at equal crossings: only those are theirs to join.
    const double same2 = std::min(tolerance, kSameContourEnd) * std::min(tolerance, kSameContourEnd);
    struct Cluster {
        bool own = false; // seeded by an end of the generator's own pieces
        // Stays at the first end of the cluster. Membership is measured from here and not from the
        // running mean, so a cluster cannot creep along a row of close ends.
        EastNorth seed;
        double sx = 0, sy = 0;
        int n = 0;
        EastNorth at;          // the member end nearest the mean
        double at_d2 = INFINITY;
    };
    std::vector<Cluster> clusters;
    const double t2 = tolerance * tolerance;
    // Seeds in a grid of the tolerance: a seed within t of an end lies in its 3 x 3 cells.
    double ox = INFINITY, oy = INFINITY;
    for (const Polyline2D& l : polylines)
        if (l.size() >= 2) {
            ox = std::min({ox, l.front().x(), l.back().x()});
            oy = std::min({oy, l.front().y(), l.back().y()});
        }
    if (!std::isfinite(ox) || !std::isfinite(oy))
        return polylines;
    CellHash grid(ox, oy, tolerance);
    std::vector<std::pair<int, int>> member(polylines.size(), {-1, -1});
    auto join = [&](const EastNorth& p, bool own) {
        int best = -1;
        grid.visit3(p.x(), p.y(), [&](int id) {
            // The earliest cluster within reach wins, not the nearest one, whatever order the
            // cells are visited in.
            if (best >= 0 && id > best)
                return;
            const Cluster& c = clusters[static_cast<std::size_t>(id)];
            const double dx = c.seed.x() - p.x(), dy = c.seed.y() - p.y();
            if (dx * dx + dy * dy <= (own && c.own ? same2 : t2))
                best = id;
        });
        if (best < 0) {
            best = static_cast<int>(clusters.size());
            clusters.push_back({own, p});
            // The grid holds seeds alone; an end that joined a cluster does not attract further
            // ends.
            grid.add_point(p.x(), p.y(), best);
        }
        Cluster& c = clusters[static_cast<std::size_t>(best)];
        c.sx += p.x();
        c.sy += p.y();
        ++c.n;
        return best;
    };
    // The means are final only when all ends have been assigned, which is why the member nearest
    // the mean is looked for in a second pass below.
    for (std::size_t i = 0; i < polylines.size(); ++i) {
        const Polyline2D& l = polylines[i];
        if (l.size() < 2)
            continue;
        const int a = join(l.front(), i >= own_from);
        const int b = join(l.back(), i >= own_from);
        member[i] = {a, b};
    }
    // The ends of a cluster meet at its member nearest the mean (the first on a tie), not
    // at the mean itself: every end is a crossing of the level, and the mean of crossings
    // around a vertex just off the level lies off it by millimetres, which a later join
    // turns into an inner vertex off its level.
    auto consider = [&](int id, const EastNorth& p) {
        Cluster& c = clusters[static_cast<std::size_t>(id)];
        const double dx = p.x() - c.sx / c.n, dy = p.y() - c.sy / c.n;
        const double d2 = dx * dx + dy * dy;
        if (d2 < c.at_d2) {
            c.at = p;
            c.at_d2 = d2;
        }
    };
    for (std::size_t i = 0; i < polylines.size(); ++i)
        if (polylines[i].size() >= 2) {
            consider(member[i].first, polylines[i].front());
            consider(member[i].second, polylines[i].back());
        }
    std::vector<Polyline2D> out;
    for (std::size_t i = 0; i < polylines.size(); ++i) {
        const Polyline2D& l = polylines[i];
        if (l.size() < 2)
            continue;
        Polyline2D r = l;
        // If both ends of a line belong to one cluster they get the same position, and the line
        // becomes closed.
        r.front() = clusters[static_cast<std::size_t>(member[i].first)].at;
        r.back() = clusters[static_cast<std::size_t>(member[i].second)].at;
        out.push_back(std::move(r));
    }
    if (out.empty())
        return polylines;
    return out;
}

// The tolerance is 0.12 mm per metre of the larger extent, but at least 15 mm: 1000 m gives 0.12,
// while 100 m gives 0.012 and is raised to 0.015. An empty list, or one point that is null or not
// finite, gives 0.02.
double _elevation_snap_tol(const std::vector<PointPtr>& points)
{
    if (points.empty())
        return 0.02;
    double mine = INFINITY, maxe = -INFINITY, minn = INFINITY, maxn = -INFINITY;
    for (const PointPtr& p : points) {
        if (!p || !std::isfinite(p->east) || !std::isfinite(p->north))
            return 0.02;
        mine = std::min(mine, p->east);
        maxe = std::max(maxe, p->east);
        minn = std::min(minn, p->north);
        maxn = std::max(maxn, p->north);
    }
    const double extent = std::max({maxe - mine, maxn - minn, 1.0});
    return std::max(0.015, extent * 0.00012);
}

namespace {

// The first vertex of least and of greatest east and north, scanning in list order (a
// vertex only replaces a strictly smaller or greater one).
struct ExtremeVertices {
    // These point at the pointers inside the triangle list, so the list must not change while they
    // are in use.
    const PointPtr* v[4] = {nullptr, nullptr, nullptr, nullptr}; // lo east, hi east, lo north, hi north
    const PointPtr* head = nullptr;                              // the first vertex of the run
    // Even slots look for the least value and odd ones for the greatest. A comparison with NaN is
    // false, so a NaN does not beat anything and is not beaten either.
    static bool beats(int k, const Point& p, const Point& cur)
    {
        const double a = k < 2 ? p.east : p.north, b = k < 2 ? cur.east : cur.north;
        return k % 2 == 0 ? a < b : a > b;
    }
    // A run's own extremes leave out values that are NaN: in one scan such a vertex never
    // replaces another, and it only holds a slot as the list's very first vertex (the seed).
    void see(const PointPtr& p)
    {
        if (!head)
            head = &p;
        for (int k = 0; k < 4; ++k) {
            const double a = k < 2 ? p->east : p->north;
            // An empty slot takes the first value that equals itself, that is, one that is not
            // NaN.
            if (v[k] ? beats(k, *p, **v[k]) : a == a)
                v[k] = &p;
        }
    }
    // The argument must stand for triangles after those already taken: on equal values the earlier
    // vertex stays.
    void take(const ExtremeVertices& later)
    {
        for (int k = 0; k < 4; ++k)
            if (later.v[k] && (!v[k] || beats(k, **later.v[k], **v[k])))
                v[k] = later.v[k];
    }
};

} // namespace

double _elevation_snap_tol(const std::vector<TinTriangle>& tin, const std::vector<PointPtr>& points)
{
    if (tin.empty())
        return _elevation_snap_tol(points);
    // Runs in parallel: the scan reads scattered point objects. The runs' extremes are
    // combined in list order, which gives the vertices one scan finds.
    const std::size_t n = tin.size();
    const unsigned threads = n > 100000 ? surface_worker_threads() : 1;
    const std::size_t runs = threads * 2;
    std::vector<ExtremeVertices> found(runs);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        for (std::size_t i = n * r / runs; i < n * (r + 1) / runs; ++i)
            for (const PointPtr& p : tin[i].p)
                if (p)
                    found[r].see(p);
    });
    ExtremeVertices all;
    for (const ExtremeVertices& run : found) {
        // The first run with a vertex seeds all four slots with it, as a single scan would begin.
        // If that vertex has a NaN coordinate, it keeps the slots of that axis, and the tolerance
        // comes out as 0.02.
        if (!all.v[0] && run.head)
            for (const PointPtr*& slot : all.v)
                slot = run.head;
        all.take(run);
    }
    if (!all.v[0])
        return _elevation_snap_tol(points);
    // The extreme vertices span the same extent as all of them.
    return _elevation_snap_tol(std::vector<PointPtr>{*all.v[0], *all.v[1], *all.v[2], *all.v[3]});
}

// Works on one contour at a time, so ends at different elevations are not joined. The contours are
// changed in place and the same vector is returned.
std::vector<ElevationContour>& snap_elevation_contour_polylines(double tolerance, std::vector<ElevationContour>& contours)
{
    for (ElevationContour& c : contours)
        if (!c.polylines.empty())
            c.polylines = _snap_polyline_endpoints(c.polylines, tolerance);
    return contours;
}

// own_from = 0 marks all lines as the generator's own, so ends join just within the smaller of 1
// mm and kSameContourEnd.
std::vector<ElevationContour>& join_generated_contour_ends(std::vector<ElevationContour>& contours)
{
    for (ElevationContour& c : contours)
        if (!c.polylines.empty())
            c.polylines = _snap_polyline_endpoints(c.polylines, 1e-3, 0); // 1 mm cells of the end grid
    return contours;
}

// The tolerance comes from the TIN and points the host holds at this moment, not from the
// triangles the contours were made of.
std::vector<ElevationContour>& snap_elevation_contour_polylines(SurfaceHost& host, std::vector<ElevationContour>& contours)
{
    if (contours.empty())
        return contours;
    return snap_elevation_contour_polylines(_elevation_snap_tol(host.tin_triangles().vec(), host.points().vec()), contours);
}

// A list of contours can be non-empty and still hold no line, since levels touched at single
// vertices are kept. BuildTINCommand decides by this whether to try the fallback tracers.
bool contours_have_polylines(const std::vector<ElevationContour>& contours)
{
    for (const ElevationContour& c : contours)
        if (!c.polylines.empty())
            return true;
    return false;
}

// ---------------------------------------------------------------------------------
// Fallback tracers. Crossing points are computed once per edge (keyed by the edge),
// so the pieces of a line meet exactly and chain by key.

namespace {

struct KeyedSeg {
    std::uint64_t a, b;
};

std::vector<Polyline2D> chain_keyed(const std::vector<KeyedSeg>& segs, const std::unordered_map<std::uint64_t, P2>& pos)
{
    // Lists the segments meeting at each key. Chaining takes the first unused one without looking
    // at its direction, unlike Chainer. pos must hold each key the segments use, or building the
    // line throws.
    std::unordered_map<std::uint64_t, std::vector<int>> at;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        at[segs[i].a].push_back(static_cast<int>(i));
        at[segs[i].b].push_back(static_cast<int>(i));
    }
    std::vector<char> used(segs.size(), 0);
    auto next_from = [&](std::uint64_t key) -> int {
        for (int s : at[key])
            if (!used[static_cast<std::size_t>(s)])
                return s;
        return -1;
    };
    // Open lines start at an end of odd degree; closed ones anywhere.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < segs.size(); ++i)
        if (at[segs[i].a].size() % 2 == 1 || at[segs[i].b].size() % 2 == 1)
            order.push_back(i);
    // All segments are listed again after those with an odd end. The ones used by then are
    // skipped, so this round picks up the closed lines.
    for (std::size_t i = 0; i < segs.size(); ++i)
        order.push_back(i);
    std::vector<Polyline2D> out;
    for (std::size_t i : order) {
        if (used[i])
            continue;
        used[i] = 1;
        std::uint64_t start = segs[i].a, cur = segs[i].b;
        // Turns the segment round so that the line begins at its odd key and runs away from it.
        if (at[segs[i].b].size() % 2 == 1 && at[segs[i].a].size() % 2 == 0)
            std::swap(start, cur);
        std::vector<std::uint64_t> keys{start, cur};
        // Walks on until no unused segment is left at the current key. A simple ring arrives back
        // at its starting key, which repeats the first point and closes the line.
        for (int s; (s = next_from(cur)) >= 0;) {
            used[static_cast<std::size_t>(s)] = 1;
            cur = segs[static_cast<std::size_t>(s)].a == cur ? segs[static_cast<std::size_t>(s)].b
                                                             : segs[static_cast<std::size_t>(s)].a;
            keys.push_back(cur);
        }
        std::vector<std::uint64_t> back;
        // Picks up what lies beyond the start key when that was not a true end of the line.
        for (int s; (s = next_from(start)) >= 0;) {
            used[static_cast<std::size_t>(s)] = 1;
            start = segs[static_cast<std::size_t>(s)].a == start ? segs[static_cast<std::size_t>(s)].b
                                                                 : segs[static_cast<std::size_t>(s)].a;
            back.push_back(start);
        }
        Polyline2D line;
        for (auto it = back.rbegin(); it != back.rend(); ++it)
            line.emplace_back(pos.at(*it).x, pos.at(*it).y);
        for (std::uint64_t k : keys)
            line.emplace_back(pos.at(k).x, pos.at(k).y);
        if (line.size() >= 2)
            out.push_back(std::move(line));
    }
    return out;
}

// Does not depend on the direction: the edges (7, 3) and (3, 7) both give 3 in the upper half and
// 7 in the lower, so two triangles share one crossing.
std::uint64_t edge_key(std::uint32_t i, std::uint32_t j)
{
    if (i > j)
        std::swap(i, j);
    return (static_cast<std::uint64_t>(i) << 32) | j;
}

} // namespace

std::vector<ElevationContour> trace_contours_over_triangles(const std::vector<TinTriangle>& triangles, double step)
{
    std::vector<ElevationContour> out;
    // Vertices are told apart by their point object and not by position. Triangles that hold
    // different objects at the same place share no edge, and their lines do not join there.
    std::unordered_map<const Point*, std::uint32_t> index;
    std::vector<const Point*> verts;
    std::vector<std::array<std::uint32_t, 3>> tris;
    for (const TinTriangle& t : triangles) {
        if (!usable_triangle(t))
            continue;
        std::array<std::uint32_t, 3> tri{};
        for (int k = 0; k < 3; ++k) {
            auto it = index.find(t[k].get());
            if (it == index.end()) {
                it = index.emplace(t[k].get(), static_cast<std::uint32_t>(verts.size())).first;
                verts.push_back(t[k].get());
            }
            tri[static_cast<std::size_t>(k)] = it->second;
        }
        tris.push_back(tri);
    }
    if (verts.empty())
        return out;
    double zmin = INFINITY, zmax = -INFINITY;
    for (const Point* p : verts) {
        zmin = std::min(zmin, p->height);
        zmax = std::max(zmax, p->height);
    }
    for (double level : contour_levels(zmin, zmax, step)) {
        std::unordered_map<std::uint64_t, P2> pos;
        std::vector<KeyedSeg> segs;
        auto crossing = [&](std::uint32_t i, std::uint32_t j) {
            const std::uint64_t key = edge_key(i, j);
            if (!pos.count(key)) {
                const Point* a = verts[std::min(i, j)];
                const Point* b = verts[std::max(i, j)];
                // Asked for only on edges with one end at or above the level and the other below
                // it, so the heights differ and the division is defined.
                const double t = (level - a->height) / (b->height - a->height);
                pos[key] = P2{a->east + t * (b->east - a->east), a->north + t * (b->north - a->north)};
            }
            return key;
        };
        for (const auto& t : tris) {
            std::uint64_t ks[2];
            int n = 0;
            for (int e = 0; e < 3; ++e) {
                const std::uint32_t i = t[static_cast<std::size_t>(e)], j = t[static_cast<std::size_t>((e + 1) % 3)];
                // A vertex exactly on the level counts as above it, which leaves a triangle with
                // either no or two crossed edges. At level 100, heights 100, 100 and 101 give
                // none; 99, 100 and 101 give two, one of them at the vertex of height 100 itself.
                const bool ai = verts[i]->height >= level, aj = verts[j]->height >= level;
                if (ai != aj && n < 2)
                    ks[n++] = crossing(i, j);
            }
            if (n == 2 && ks[0] != ks[1])
                segs.push_back({ks[0], ks[1]});
        }
        // Each level gets an entry, even when no triangle crosses it, so the list is ascending but
        // may hold contours without lines.
        ElevationContour c;
        c.elevation = level;
        c.polylines = chain_keyed(segs, pos);
        out.push_back(std::move(c));
    }
    return out;
}

// Interpolates the heights onto a square array of nodes over the bounding box and traces the
// levels there, so the lines follow the grid and not the triangle edges. Fewer than three distinct
// positions, fewer than two nodes a side or no levels give an empty list.
std::vector<ElevationContour> trace_contours_over_grid(const std::vector<TinTriangle>& triangles, double step, int nodes)
{
    std::vector<ElevationContour> out;
    std::vector<PlanXY> xy;
    std::vector<double> z;
    {
        // Distinct plan positions, the first occurrence giving the height.
        struct H {
            std::size_t operator()(const std::pair<double, double>& p) const
            {
                return std::hash<double>()(p.first) * 31u ^ std::hash<double>()(p.second);
            }
        };
        std::unordered_map<std::pair<double, double>, int, H> seen;
        for (const TinTriangle& t : triangles) {
            if (!usable_triangle(t))
                continue;
            for (int k = 0; k < 3; ++k) {
                const std::pair<double, double> key(t[k]->east, t[k]->north);
                if (seen.emplace(key, static_cast<int>(xy.size())).second) {
                    xy.push_back({t[k]->east, t[k]->north});
                    z.push_back(t[k]->height);
                }
            }
        }
    }
    if (xy.size() < 3 || nodes < 2)
        return out;
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY, zmin = INFINITY, zmax = -INFINITY;
    for (std::size_t i = 0; i < xy.size(); ++i) {
        x0 = std::min(x0, xy[i].x);
        x1 = std::max(x1, xy[i].x);
        y0 = std::min(y0, xy[i].y);
        y1 = std::max(y1, xy[i].y);
        zmin = std::min(zmin, z[i]);
        zmax = std::max(zmax, z[i]);
    }
    const std::vector<double> levels = contour_levels(zmin, zmax, step);
    if (levels.empty())
        return out;
    const int n = nodes;
    const std::vector<double> g = linear_grid_interpolation(xy, z, n, n, x0, x1, y0, y1);
    for (double level : levels) {
        ElevationContour c;
        c.elevation = level;
        c.polylines = trace_grid_level(g, n, n, x0, x1, y0, y1, level);
        out.push_back(std::move(c));
    }
    return out;
}

// Marching squares: the corners of each cell are compared with the level, and the pattern selects
// which cell edges to connect. The crossing on an edge is computed once and shared by both
// neighbouring cells, so chain_keyed can join the pieces by key. The heights are stored row by row
// from y0, nx to a row.
std::vector<Polyline2D> trace_grid_level(const std::vector<double>& g, int nx, int ny, double x0, double x1, double y0,
                                         double y1, double level)
{
    if (nx < 2 || ny < 2 || g.size() < static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny))
        return {};
    // Needs at least two nodes on each axis, which the check above ensures; a single one would
    // divide by zero.
    auto node_x = [&](int i) { return x0 + (x1 - x0) * i / (nx - 1); };
    auto node_y = [&](int j) { return y0 + (y1 - y0) * j / (ny - 1); };
    auto val = [&](int i, int j) { return g[static_cast<std::size_t>(j) * nx + i]; };
    std::unordered_map<std::uint64_t, P2> pos;
    std::vector<KeyedSeg> segs;
    // Horizontal edge (i, j)-(i+1, j): key 2 * (j * nx + i); vertical: + 1.
    auto edge_point = [&](int i, int j, bool vertical) {
        // With nx = 50 the node (3, 2) has number 103, so the horizontal edge starting there has
        // key 206 and the vertical one 207.
        const std::uint64_t key = 2 * (static_cast<std::uint64_t>(j) * nx + i) + (vertical ? 1 : 0);
        if (!pos.count(key)) {
            const int i2 = vertical ? i : i + 1, j2 = vertical ? j + 1 : j;
            const double za = val(i, j), zb = val(i2, j2);
            // The cases below ask just for edges whose ends lie on different sides of the level,
            // so the two heights differ.
            const double t = (level - za) / (zb - za);
            pos[key] = P2{node_x(i) + t * (node_x(i2) - node_x(i)), node_y(j) + t * (node_y(j2) - node_y(j))};
        }
        return key;
    };
    for (int j = 0; j + 1 < ny; ++j) {
        for (int i = 0; i + 1 < nx; ++i) {
            const double v00 = val(i, j), v10 = val(i + 1, j), v11 = val(i + 1, j + 1), v01 = val(i, j + 1);
            // A cell with a missing corner is left out, so the lines stop at the border of the
            // area that has heights.
            if (std::isnan(v00) || std::isnan(v10) || std::isnan(v11) || std::isnan(v01))
                continue;
            // The corners count 1, 2, 4 and 8, going round from (i, j) through (i+1, j). Heights
            // of 101 at v00 and 99 elsewhere give code 1 at level 100, and the line cuts that
            // corner off from the left edge to the bottom one.
            const int code = (v00 >= level ? 1 : 0) | (v10 >= level ? 2 : 0) | (v11 >= level ? 4 : 0) |
                             (v01 >= level ? 8 : 0);
            if (code == 0 || code == 15)
                continue;
            // Edges: bottom (i,j)h, right (i+1,j)v, top (i,j+1)h, left (i,j)v.
            auto B = [&] { return edge_point(i, j, false); };
            auto R = [&] { return edge_point(i + 1, j, true); };
            auto T = [&] { return edge_point(i, j + 1, false); };
            auto Lf = [&] { return edge_point(i, j, true); };
            // Settles the two patterns where opposite corners lie on the same side. With v00 and
            // v11 at 103, the others at 99 and level 100, the mean is 101: the high corners are
            // taken as connected, and the two lines cut off the low ones.
            const double centre = 0.25 * (v00 + v10 + v11 + v01);
            switch (code) {
            // A code and its complement to 15 share a case, since swapping above and below leaves
            // the same edges crossed and the segments carry no side.
            case 1: case 14: segs.push_back({Lf(), B()}); break;
            case 2: case 13: segs.push_back({B(), R()}); break;
            case 3: case 12: segs.push_back({Lf(), R()}); break;
            case 4: case 11: segs.push_back({R(), T()}); break;
            case 6: case 9: segs.push_back({B(), T()}); break;
            case 7: case 8: segs.push_back({Lf(), T()}); break;
            case 5:
                if (centre >= level) {
                    segs.push_back({Lf(), T()});
                    segs.push_back({B(), R()});
                } else {
                    segs.push_back({Lf(), B()});
                    segs.push_back({R(), T()});
                }
                break;
            // The same choice with v10 and v01 as the high corners: a centre at or above the level
            // connects them and cuts off v00 and v11.
            case 10:
                if (centre >= level) {
                    segs.push_back({Lf(), B()});
                    segs.push_back({R(), T()});
                } else {
                    segs.push_back({Lf(), T()});
                    segs.push_back({B(), R()});
                }
                break;
            default: break;
            }
        }
    }
    return chain_keyed(segs, pos);
}

// The contours themselves do not depend on this cache, so an exception from the canvas ends here
// and does not fail the caller's change.
void _invalidate_contour_display_caches(SurfaceHost& host)
{
    try {
        if (SurfaceCanvas* canvas = host.canvas())
            canvas->invalidate_contour_paths_cache();
    } catch (...) {
    }
}

// Rebuilds the host's contours from its current TIN. Without a canvas, triangles or a finite
// interval, or when the generation throws, it returns false and the stored contours stay as they
// were, because they are replaced only after the new ones are complete.
bool refresh_elevation_contours_from_tin(SurfaceHost& host, bool* capped)
{
    if (capped)
        *capped = false;
    SurfaceCanvas* canvas = host.canvas();
    if (!canvas || host.tin_triangles().empty())
        return false;
    const std::optional<double> interval = parse_real(host.contour_height());
    if (!interval || !std::isfinite(*interval))
        return false;
    const double index_step = index_step_from_text(host.thick_contour_step(), *interval);
    std::vector<ElevationContour> contours;
    try {
        contours = generate_elevation_contours(host.tin_triangles().vec(), *interval, capped);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Contour regeneration failed: %s\n", e.what());
        return false;
    }
    apply_index_rule(contours, index_step);
    // The generator's list goes in as it is: unlike BuildTINCommand, this does not try the
    // fallback tracers or remove levels without lines.
    host.elevation_contours().assign(std::move(contours));
    _invalidate_contour_display_caches(host);
    try {
        // Comes after the contours are stored, so the redraw uses the new ones. An exception here
        // leaves them in place and the result is still true.
        canvas->invalidate_tin_edge_caches();
        canvas->refresh_view(true);
    } catch (...) {
    }
    return true;
}

// The levels are built upwards from the lowest, so those missing at the cap are the highest. The
// number shown is the cap itself.
QString contour_levels_capped_message(const SurfaceHost& host)
{
    return host.tr(QStringLiteral("Слишком много уровней горизонталей: построены только нижние %1 уровней, остальные не нарисованы. Увеличьте высоту сечения.")
                       .arg(MAX_CONTOUR_LEVELS),
                   QStringLiteral("Too many contour levels: only the lowest %1 levels were drawn, the others were not. Increase the contour interval.")
                       .arg(MAX_CONTOUR_LEVELS),
                   QStringLiteral("等高線層級過多：僅繪製了最低的 %1 個層級，其餘層級未繪製。請增大等高距。").arg(MAX_CONTOUR_LEVELS));
}

// BuildTINCommand calls this with the TIN and contours already installed but before it marks the
// project as changed and refreshes the canvas; an exception let through here would skip both.
void show_levels_capped_warning(SurfaceHost& host)
{
    try {
        host.show_warning(host.tr(QStringLiteral("Горизонтали"), QStringLiteral("Contours"), QStringLiteral("等高線")),
                          contour_levels_capped_message(host));
    } catch (...) {
    }
}
