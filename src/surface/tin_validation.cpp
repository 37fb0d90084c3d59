/*
 * Checks triangle meshes for edges that cross or are too long, and puts accepted meshes into the
 * surface host. The two validators read a triangle list and report the first offending edge or
 * pair they reach. Above them, a TinPolicy decides which checks count: commit_tin_mesh either
 * installs at once or goes through assign_validated_tin, while mesh_passes_policy gives the same
 * verdict without a host. The host's triangles change only in the assign calls at the end of these
 * routes, so a rejected mesh leaves the surface as it was. Large meshes are checked in parallel
 * runs that write to separate slots, so the order of the passes matters.
 */
#include "surface/tin_validation.h"

#include "app/debug_log.h"
#include "surface/parallel_tasks.h"
#include "surface/surface_host.h"
#include "surface/triangle_runs.h"
#include "surface/uninit_vector.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

// Height is not tested, because both mesh checks work in plan on east and north.
bool finite_en(const Point& p) { return std::isfinite(p.east) && std::isfinite(p.north); }

// The check's arrays of millions of records are written in parallel runs before they
// are read, so zeroing them first on one thread is wasted.
template <typename T>
using RawVector = UninitVector<T>;

// The pointers are borrowed from the triangle list, which has to outlive the records. tri and k
// lead back to the shared pointers when an edge must be reported.
struct EdgeRec {
    const Point* u;
    const Point* v;
    int tri;
    int k; // 0: (a, b), 1: (b, c), 2: (a, c)
};

// Edge k of triangle i is stored at 3 * i + k, so triangle 7 owns records 21, 22 and 23. Ends may
// be null here; callers have to test them before reading a point.
RawVector<EdgeRec> collect_edges(const std::vector<TinTriangle>& triangles)
{
    const std::size_t n = triangles.size();
    RawVector<EdgeRec> edges(n * 3);
    const unsigned threads = n > 100000 ? surface_worker_threads() : 1;
    // The bounds n * r / tasks leave no gap and no overlap: 10 triangles in 2 tasks give 0..4 and
    // 5..9. Every task writes its own slots, so no lock is needed.
    parallel_tasks(threads * 2, threads, [&](std::size_t r) {
        for (std::size_t i = n * r / (threads * 2); i < n * (r + 1) / (threads * 2); ++i) {
            const TinTriangle& t = triangles[i];
            edges[3 * i] = {t[0].get(), t[1].get(), static_cast<int>(i), 0};
            edges[3 * i + 1] = {t[1].get(), t[2].get(), static_cast<int>(i), 1};
            edges[3 * i + 2] = {t[0].get(), t[2].get(), static_cast<int>(i), 2};
        }
    });
    return edges;
}

// Turns a record back into shared pointers, so the reported edge keeps its points alive
// independently of the triangle list.
TinEdge edge_of(const std::vector<TinTriangle>& triangles, const EdgeRec& e)
{
    const TinTriangle& t = triangles[static_cast<std::size_t>(e.tri)];
    switch (e.k) {
    case 0: return {t[0], t[1]};
    case 1: return {t[1], t[2]};
    default: return {t[0], t[2]};
    }
}

// The null test has to come before the dereference below. An edge with a missing end thus counts
// as crossing whatever it is compared with.
bool cross_ptr(const Point* u, const Point* v, const Point* x, const Point* y)
{
    if (!u || !v || !x || !y)
        return true; // a missing vertex cannot be read
    return edges_cross_improperly(*u, *v, *x, *y);
}

QString context_or(const QString& context, const char* fallback)
{
    return context.isEmpty() ? QString::fromLatin1(fallback) : context;
}

} // namespace

// A copy of a large triangle list made in parallel runs: each copy touches the
// reference counts of three scattered point objects.
std::vector<TinTriangle> copy_triangles(const std::vector<TinTriangle>& triangles)
{
    const std::size_t n = triangles.size();
    // Below this size the ordinary vector copy is used, without starting parallel runs.
    if (n < 100000)
        return triangles;
    // The elements must exist before the runs start, since the runs assign by index and do not
    // append.
    std::vector<TinTriangle> out(n);
    triangle_runs::in_runs(n, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            out[i] = triangles[i];
    });
    return out;
}

QString tin_policy_value(TinPolicy policy)
{
    switch (policy) {
    case TinPolicy::APPLY_ALWAYS: return QStringLiteral("apply_always");
    case TinPolicy::REJECT_CROSSINGS: return QStringLiteral("reject_crossings");
    case TinPolicy::REJECT_FULL: return QStringLiteral("reject_full");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return QString();
}

// Names are compared exactly and with case. An unknown context gives no policy rather than a
// default, so the caller has to decide what that means.
std::optional<TinPolicy> policy_for_context(const QString& context)
{
    static const std::pair<const char*, TinPolicy> rows[] = {
        {"merge_overlap", TinPolicy::APPLY_ALWAYS},
        {"load_project", TinPolicy::APPLY_ALWAYS},
        {"finalize_partial_tin_build", TinPolicy::REJECT_CROSSINGS},
        {"EdgeFlipCommand.execute", TinPolicy::REJECT_CROSSINGS},
        {"EdgeFlipCommand.undo", TinPolicy::REJECT_CROSSINGS},
        {"BuildTINCommand", TinPolicy::REJECT_CROSSINGS},
        {"LocalTINInsertCommand", TinPolicy::REJECT_FULL},
        {"DeleteTINInContourCommand", TinPolicy::REJECT_CROSSINGS},
        {"DeleteSelectedContoursCommand", TinPolicy::REJECT_FULL},
    };
    for (const auto& r : rows)
        if (context == QLatin1String(r.first))
            return r.second;
    // commit_merge_overlap_mesh appends its reason after the colon, so a context such as
    // merge_overlap:abc cannot match the exact row and is caught by its prefix.
    if (context.startsWith(QLatin1String("merge_overlap:")))
        return TinPolicy::APPLY_ALWAYS;
    return std::nullopt;
}

// Two points are one vertex when east and north each differ by at most 1e-6; height is ignored.
// East 10 and 10.0000005 match. The relation is not transitive, so it cannot serve as a key for
// grouping. Two nulls are equal, and a NaN coordinate matches nothing but the same object.
bool same_tin_vertex(const Point* a, const Point* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return std::abs(a->east - b->east) <= 1e-6 && std::abs(a->north - b->north) <= 1e-6;
}

// True when the interiors of the two edges cross in plan. Edges that share a vertex, touch at an
// end or lie along one line do not count, because neighbouring triangles meet in these ways.
bool edges_cross_improperly(const Point& u, const Point& v, const Point& x, const Point& y)
{
    if (same_tin_vertex(&u, &v) || same_tin_vertex(&x, &y))
        return false;
    if (same_tin_vertex(&u, &x) || same_tin_vertex(&u, &y) || same_tin_vertex(&v, &x) || same_tin_vertex(&v, &y))
        return false;
    // This stands after the shared-vertex tests, so an unreadable edge does not count as crossing
    // a neighbour that holds the same point object. Against other edges it counts as a crossing,
    // since nothing can be proved about it.
    if (!finite_en(u) || !finite_en(v) || !finite_en(x) || !finite_en(y))
        return true;
    // Proper crossings need overlapping boxes: a cheap early answer.
    if (std::max(u.east, v.east) < std::min(x.east, y.east) || std::max(x.east, y.east) < std::min(u.east, v.east) ||
        std::max(u.north, v.north) < std::min(x.north, y.north) ||
        std::max(x.north, y.north) < std::min(u.north, v.north))
        return false;
    // Twice the signed area of a, b, c: positive when c lies left of the direction from a to b,
    // near zero when the three are in line.
    auto orient = [](const Point& a, const Point& b, const Point& c) {
        return (b.east - a.east) * (c.north - a.north) - (b.north - a.north) * (c.east - a.east);
    };
    // Both ends must lie clearly on opposite sides. For u (0,0), v (2,2), x (0,2), y (2,0) the
    // values are o1 = 4, o2 = -4, o3 = -4, o4 = 4, a crossing. With y at (1,1) o2 is 0, so the
    // mere touch is not reported.
    const double eps = 1e-9;
    const double o1 = orient(u, v, x), o2 = orient(u, v, y);
    if (!((o1 > eps && o2 < -eps) || (o1 < -eps && o2 > eps)))
        return false;
    const double o3 = orient(x, y, u), o4 = orient(x, y, v);
    return (o3 > eps && o4 < -eps) || (o3 < -eps && o4 > eps);
}

namespace {

// An edge with its coordinates copied out of the point objects.
struct FlatEdge {
    // x holds east and y holds north. The point pointers are kept beside the copies so that shared
    // ends can be recognised without reading the points again.
    double ux, uy, vx, vy;
    const Point* u;
    const Point* v;
    bool degenerate; // both ends are the same vertex
};

// The same tolerance as same_tin_vertex. The two must stay equal, or small and large meshes would
// be judged by different rules.
bool same_flat(const Point* a, double ax, double ay, const Point* b, double bx, double by)
{
    return a == b || (std::abs(ax - bx) <= 1e-6 && std::abs(ay - by) <= 1e-6);
}

// edges_cross_improperly on copied coordinates (both edges readable).
bool cross_flat(const FlatEdge& a, const FlatEdge& b)
{
    // Neighbouring edges often share a point object, so this cheap test comes first. The early
    // exits here all answer false, so their order affects speed and not the result.
    if (a.u == b.u || a.u == b.v || a.v == b.u || a.v == b.v || a.degenerate || b.degenerate)
        return false;
    if (std::max(a.ux, a.vx) < std::min(b.ux, b.vx) || std::max(b.ux, b.vx) < std::min(a.ux, a.vx) ||
        std::max(a.uy, a.vy) < std::min(b.uy, b.vy) || std::max(b.uy, b.vy) < std::min(a.uy, a.vy))
        return false;
    if (same_flat(a.u, a.ux, a.uy, b.u, b.ux, b.uy) || same_flat(a.u, a.ux, a.uy, b.v, b.vx, b.vy) ||
        same_flat(a.v, a.vx, a.vy, b.u, b.ux, b.uy) || same_flat(a.v, a.vx, a.vy, b.v, b.vx, b.vy))
        return false;
    const double eps = 1e-9;
    // The four values are the orient formula of edges_cross_improperly written out, with the same
    // eps; a change to one has to be made in both.
    const double o1 = (a.vx - a.ux) * (b.uy - a.uy) - (a.vy - a.uy) * (b.ux - a.ux);
    const double o2 = (a.vx - a.ux) * (b.vy - a.uy) - (a.vy - a.uy) * (b.vx - a.ux);
    if (!((o1 > eps && o2 < -eps) || (o1 < -eps && o2 > eps)))
        return false;
    const double o3 = (b.vx - b.ux) * (a.uy - b.uy) - (b.vy - b.uy) * (a.ux - b.ux);
    const double o4 = (b.vx - b.ux) * (a.vy - b.uy) - (b.vy - b.uy) * (a.vx - b.ux);
    return (o3 > eps && o4 < -eps) || (o3 < -eps && o4 > eps);
}

// Columns c0..c1 and rows r0..r1, both ends included, counted from the lowest cell of the mesh.
struct CellRange {
    int c0, c1, r0, r1;
};

// Ordering the two addresses gives (u, v) and (v, u) the same hash, which matters because two
// triangles may list a shared edge in opposite directions. The shifts and multiplications carry
// high bits down, since the callers use the remainder and the low bits.
std::uint64_t edge_pair_hash(const EdgeRec& e)
{
    const std::uint64_t a = reinterpret_cast<std::uintptr_t>(std::min(e.u, e.v));
    const std::uint64_t b = reinterpret_cast<std::uintptr_t>(std::max(e.u, e.v));
    std::uint64_t h = (a * 0x9e3779b97f4a7c15ULL) ^ (b * 0xc2b2ae3d27d4eb4fULL);
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return h;
}

// A shared edge occurs once per triangle; its second occurrence crosses exactly what the
// first one crosses, so only the first enters the grid: later occurrences of a pointer
// pair are marked 3. The pairs are hashed without reading the points and sorted into
// parts by hash (in edge order); each part is deduplicated by a thread of its own in a
// table of the pairs themselves.
void mark_repeated_edges(const RawVector<EdgeRec>& edges, std::vector<char>& bad, unsigned threads, std::size_t runs)
{
    const std::size_t E = edges.size();
    const std::size_t parts = threads;
    // One row per run and one column per part, so the counting runs add to separate elements.
    std::vector<std::size_t> count(runs * parts, 0);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        for (std::size_t i = E * r / runs; i < E * (r + 1) / runs; ++i)
            if (!bad[i])
                ++count[r * parts + edge_pair_hash(edges[i]) % parts];
    });
    // Prefix sums give every run its own stretch inside every part. With two runs counting {3, 1}
    // and {2, 4}, part 0 takes 0..4 with the runs starting at 0 and 3, and part 1 takes 5..10 less
    // one, that is 5..9... starting at 5 and 6.
    std::vector<std::size_t> start(parts + 1, 0), at(runs * parts);
    for (std::size_t part = 0; part < parts; ++part) {
        start[part + 1] = start[part];
        for (std::size_t r = 0; r < runs; ++r) {
            at[r * parts + part] = start[part + 1];
            start[part + 1] += count[r * parts + part];
        }
    }
    // Edge numbers are kept in 32 bits here and in the grid lists, so the edge count has to fit in
    // them.
    RawVector<std::uint32_t> order(start[parts]);
    // The run bounds and the skip test must equal those of the counting pass, or the stretches
    // would overflow into each other. Earlier runs fill earlier stretches, which keeps edge order
    // within a part.
    parallel_tasks(runs, threads, [&](std::size_t r) {
        for (std::size_t i = E * r / runs; i < E * (r + 1) / runs; ++i)
            if (!bad[i])
                order[at[r * parts + edge_pair_hash(edges[i]) % parts]++] = static_cast<std::uint32_t>(i);
    });
    using Pair = std::pair<const Point*, const Point*>; // (nullptr, nullptr): an empty slot
    // Equal pairs have equal hashes and so fall into one part, which lets the parts work without
    // locks. Edge order inside the part makes the lowest edge number the one that stays unmarked.
    parallel_tasks(parts, threads, [&](std::size_t part) {
        // A power of two allows the mask below, and at least twice as many slots as edges
        // guarantees that probing meets an empty one. For 100 edges the size grows from 16 to 256.
        std::size_t cap = 16;
        while (cap < (start[part + 1] - start[part]) * 2)
            cap <<= 1;
        std::vector<Pair> table(cap, Pair(nullptr, nullptr));
        for (std::size_t k = start[part]; k < start[part + 1]; ++k) {
            const std::uint32_t i = order[k];
            const Pair key(std::min(edges[i].u, edges[i].v), std::max(edges[i].u, edges[i].v));
            // All hashes in this part have the same remainder by parts, so the quotient is used to
            // choose the slot; a taken slot sends the search to the next, wrapping at the end.
            for (std::size_t slot = (edge_pair_hash(edges[i]) / parts) & (cap - 1);; slot = (slot + 1) & (cap - 1)) {
                // A null first pointer can mark an empty slot because edges with a missing end
                // were left out of order.
                if (!table[slot].first) {
                    table[slot] = key;
                    break;
                }
                if (table[slot] == key) {
                    bad[i] = 3;
                    break;
                }
            }
        }
    });
}

// The first crossing (by rows, then columns) among the given edges within rows
// [y0, y1) of the grid; each pair is tested once, in the lowest cell both cover.
std::optional<std::pair<std::int64_t, std::int64_t>> first_crossing_in_rows(
    const RawVector<FlatEdge>& flat, const RawVector<CellRange>& range, const std::vector<std::uint32_t>& edges,
    int nx, int y0, int y1, const std::atomic<std::size_t>& lowest_found, std::size_t band)
{
    if (y1 <= y0)
        return std::nullopt;
    // The grid is stored flat: the edges of cell k are items[offsets[k]] up to, but not including,
    // items[offsets[k + 1]].
    const std::size_t cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(y1 - y0);
    std::vector<std::uint32_t> offsets(cells + 1, 0);
    // Rows are clipped to the band, so an edge reaching into several bands enters each band's grid
    // with just its own part.
    auto visit = [&](const CellRange& r, auto&& f) {
        for (int y = std::max(r.r0, y0); y <= std::min(r.r1, y1 - 1); ++y)
            for (int x = r.c0; x <= r.c1; ++x)
                f(static_cast<std::size_t>(y - y0) * nx + x);
    };
    for (std::uint32_t i : edges)
        visit(range[i], [&](std::size_t k) { ++offsets[k + 1]; });
    // Counts were stored one place to the right, so summing turns them into starts: counts 2, 0, 3
    // become offsets 0, 2, 2, 5.
    for (std::size_t k = 0; k < cells; ++k)
        offsets[k + 1] += offsets[k];
    std::vector<std::uint32_t> items(offsets[cells]);
    {
        // The write positions are a copy because the search below still needs the untouched
        // starts.
        std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
        for (std::uint32_t i : edges)
            visit(range[i], [&](std::size_t k) { items[fill[k]++] = i; });
    }
    for (int y = y0; y < y1; ++y) {
        // A crossing already found in a lower band takes precedence, so whatever remains here
        // could not be reported.
        if (lowest_found.load() < band)
            return std::nullopt;
        for (int x = 0; x < nx; ++x) {
            const std::size_t k = static_cast<std::size_t>(y - y0) * nx + x;
            for (std::uint32_t a = offsets[k]; a < offsets[k + 1]; ++a) {
                const std::uint32_t i = items[a];
                const CellRange& ri = range[i];
                for (std::uint32_t b = a + 1; b < offsets[k + 1]; ++b) {
                    const std::uint32_t j = items[b];
                    const CellRange& rj = range[j];
                    // The lowest shared cell is the larger of the two starts on each axis. Columns
                    // 2..5 and 4..6 with rows 1..3 and 0..2 meet first in column 4, row 1. If that
                    // row belongs to another band, that band holds both edges and tests the pair.
                    if (std::max(ri.c0, rj.c0) != x || std::max(ri.r0, rj.r0) != y)
                        continue;
                    if (cross_flat(flat[i], flat[j]))
                        return std::make_pair(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j));
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

// Small meshes are compared pair by pair. Larger ones drop repeated edges, copy coordinates,
// settle unreadable edges, then search a grid, and finally test the edges too large for it. The
// result stays ok unless a stage reports a pair.
CrossingCheck validate_tin_no_edge_crossings(const std::vector<TinTriangle>& triangles)
{
    CrossingCheck res;
    // Edges of a single triangle share their corners, so there is no pair to test.
    if (triangles.size() < 2)
        return res;
    const RawVector<EdgeRec> edges = collect_edges(triangles);
    const std::size_t E = edges.size();
    auto fail = [&](std::size_t i, std::size_t j) {
        res.ok = false;
        res.detail = EdgeCrossing{edge_of(triangles, edges[i]), edge_of(triangles, edges[j])};
        return res;
    };
    // Up to 200 triangles make at most 179,700 pairs, and this path needs no grid or threads.
    if (E <= 600) {
        for (std::size_t i = 0; i < E; ++i)
            for (std::size_t j = i + 1; j < E; ++j)
                if (cross_ptr(edges[i].u, edges[i].v, edges[j].u, edges[j].v))
                    return fail(i, j);
        return res;
    }

    const unsigned threads = E > 20000 ? surface_worker_threads() : 1;
    const std::size_t runs = threads > 1 ? threads * 2 : 1;

    // Edges with a missing end are unreadable; the others' pointer pairs are deduplicated
    // first, so that only distinct edges have their coordinates read.
    std::vector<char> bad(E, 0);
    // The marks in bad steer the later passes: 0 is a usable edge, 1 has an unreadable end, 2
    // covers too many cells, 3 repeats an earlier edge. Marks 1 and 3 are final; 2 is given only
    // to edges still at 0.
    for (std::size_t i = 0; i < E; ++i)
        if (!edges[i].u || !edges[i].v)
            bad[i] = 1;
    // This has to follow the null marks, since the empty-slot test in its table relies on non-null
    // ends.
    mark_repeated_edges(edges, bad, threads, runs);
    // Coordinates copied out of the point objects once, in parallel runs (prefetching
    // ahead: the points lie scattered in memory); unreadable edges are marked.
    RawVector<FlatEdge> flat(E);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        const std::size_t begin = E * r / runs, end = E * (r + 1) / runs;
        for (std::size_t i = begin; i < end; ++i) {
            // The look-ahead stops at the end of the run, so it does not read marks that another
            // thread may be writing. Testing the mark first also keeps null pointers out.
            if (i + 16 < end && !bad[i + 16]) {
                __builtin_prefetch(&edges[i + 16].u->north);
                __builtin_prefetch(&edges[i + 16].v->north);
            }
            if (bad[i])
                continue;
            const Point* u = edges[i].u;
            const Point* v = edges[i].v;
            // Non-finite coordinates must be sorted out here, because a NaN or infinity would
            // spoil the extent and the conversion to cell numbers.
            if (!finite_en(*u) || !finite_en(*v)) {
                bad[i] = 1;
                continue;
            }
            flat[i] = FlatEdge{u->east, u->north, v->east, v->north, u, v,
                               same_flat(u, u->east, u->north, v, v->east, v->north)};
        }
    });
    // Edges with an unreadable end cross every edge they share no vertex with (a repeat
    // of such an edge crosses the same ones).
    for (std::size_t i = 0; i < E; ++i) {
        // These edges have no place in the grid, so each is compared with the whole list. Repeats
        // are included, and the pair is reported in edge order.
        if (bad[i] != 1)
            continue;
        for (std::size_t j = 0; j < E; ++j)
            if (j != i && cross_ptr(edges[i].u, edges[i].v, edges[j].u, edges[j].v))
                return fail(std::min(i, j), std::max(i, j));
    }
    // The infinite starting values leave a run without usable edges neutral when the partial
    // results are merged.
    struct Sums {
        double total = 0.0, mine = INFINITY, minn = INFINITY, maxe = -INFINITY, maxn = -INFINITY;
        std::size_t good = 0;
    };
    std::vector<Sums> sums(runs);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        Sums& sm = sums[r];
        const std::size_t begin = E * r / runs, end = E * (r + 1) / runs;
        for (std::size_t i = begin; i < end; ++i) {
            if (bad[i])
                continue;
            const FlatEdge& f = flat[i];
            sm.total += std::sqrt((f.vx - f.ux) * (f.vx - f.ux) + (f.vy - f.uy) * (f.vy - f.uy));
            sm.mine = std::min({sm.mine, f.ux, f.vx});
            sm.maxe = std::max({sm.maxe, f.ux, f.vx});
            sm.minn = std::min({sm.minn, f.uy, f.vy});
            sm.maxn = std::max({sm.maxn, f.uy, f.vy});
            ++sm.good;
        }
    });
    double total = 0.0, mine = INFINITY, minn = INFINITY, maxe = -INFINITY, maxn = -INFINITY;
    std::size_t good = 0;
    for (const Sums& sm : sums) {
        total += sm.total;
        mine = std::min(mine, sm.mine);
        minn = std::min(minn, sm.minn);
        maxe = std::max(maxe, sm.maxe);
        maxn = std::max(maxn, sm.maxn);
        good += sm.good;
    }
    // Unreadable edges have been settled above, so fewer than two usable ones leave no pair.
    if (good < 2)
        return res;
    // Uniform grid; the cell starts at the mean edge length (at least 1 mm) and grows
    // only to keep the grid within memory for very sparse extents.
    double cell = std::max(total / static_cast<double>(good), 0.001);
    // An extent of 100000 by 100000 with a mean edge of 1 would need about 1e10 cells. Five
    // doublings bring the cell to 32 and the grid to about 9.8 million.
    const double max_cells = 16.0e6;
    while (((maxe - mine) / cell + 1) * ((maxn - minn) / cell + 1) > max_cells)
        cell *= 2.0;
    // floor keeps negative coordinates in the right cell, where a plain cast would round toward
    // zero. With east from 1003 to 1047 and cell 10 the base is 100 and there are 5 columns. The
    // edge ranges below use the same division, so they line up with this base.
    const std::int64_t base_c = static_cast<std::int64_t>(std::floor(mine / cell));
    const std::int64_t base_r = static_cast<std::int64_t>(std::floor(minn / cell));
    const int nx = static_cast<int>(static_cast<std::int64_t>(std::floor(maxe / cell)) - base_c + 1);
    const int ny = static_cast<int>(static_cast<std::int64_t>(std::floor(maxn / cell)) - base_r + 1);
    RawVector<CellRange> range(E);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        for (std::size_t i = E * r / runs; i < E * (r + 1) / runs; ++i) {
            if (bad[i])
                continue;
            const FlatEdge& f = flat[i];
            CellRange c;
            c.c0 = static_cast<int>(static_cast<std::int64_t>(std::floor(std::min(f.ux, f.vx) / cell)) - base_c);
            c.c1 = static_cast<int>(static_cast<std::int64_t>(std::floor(std::max(f.ux, f.vx) / cell)) - base_c);
            c.r0 = static_cast<int>(static_cast<std::int64_t>(std::floor(std::min(f.uy, f.vy) / cell)) - base_r);
            c.r1 = static_cast<int>(static_cast<std::int64_t>(std::floor(std::max(f.uy, f.vy) / cell)) - base_r);
            c.c0 = std::clamp(c.c0, 0, nx - 1);
            c.c1 = std::clamp(c.c1, 0, nx - 1);
            c.r0 = std::clamp(c.r0, 0, ny - 1);
            c.r1 = std::clamp(c.r1, 0, ny - 1);
            range[i] = c;
            // The range is stored before the mark because the separate pass for such edges still
            // reads it. An edge over 64 by 64 cells stays in the grid, one over 100 by 50 leaves
            // it.
            if (static_cast<std::int64_t>(c.c1 - c.c0 + 1) * (c.r1 - c.r0 + 1) > 4096)
                bad[i] = 2;
        }
    });
    std::vector<std::uint32_t> big; // edges over very many cells: tested by box against all
    for (std::size_t i = 0; i < E; ++i)
        if (bad[i] == 2)
            big.push_back(static_cast<std::uint32_t>(i));
    // Bands of rows, each with the edges that reach it and a grid of its own, filled
    // and searched in parallel; the first crossing of the lowest band is reported, as
    // a row-by-row pass would find it.
    const std::size_t bands = std::min<std::size_t>(static_cast<std::size_t>(ny), 64);
    // Spreads the rows evenly and in rising order. With 200 rows and 64 bands, rows 0..3 go to
    // band 0 and row 4 starts band 1. There are no more bands than rows, so no band is empty of
    // rows.
    auto band_of = [&](int row) { return static_cast<std::size_t>(row) * bands / static_cast<std::size_t>(ny); };
    std::vector<std::vector<std::uint32_t>> band_edges(bands);
    for (std::size_t i = 0; i < E; ++i)
        if (!bad[i])
            for (std::size_t bd = band_of(range[i].r0); bd <= band_of(range[i].r1); ++bd)
                band_edges[bd].push_back(static_cast<std::uint32_t>(i));
    std::vector<std::pair<std::int64_t, std::int64_t>> found(bands, {-1, -1});
    // The starting value is above every band number, so no search stops before a crossing is
    // found.
    std::atomic<std::size_t> lowest_found{bands};
    parallel_tasks(bands, threads, [&](std::size_t band) {
        int y0 = 0;
        while (y0 < ny && band_of(y0) < band)
            ++y0;
        int y1 = y0;
        while (y1 < ny && band_of(y1) == band)
            ++y1;
        if (const auto hit = first_crossing_in_rows(flat, range, band_edges[band], nx, y0, y1, lowest_found, band)) {
            found[band] = *hit;
            std::size_t cur = lowest_found.load();
            // The value may only go down. A failed exchange reloads cur, and the loop ends once
            // this band is stored or another thread has stored a lower one.
            while (band < cur && !lowest_found.compare_exchange_weak(cur, band)) {
            }
        }
    });
    // Bands are read in ascending order after the search. One that stopped early still holds -1,
    // but then a lower band has the hit.
    for (const auto& f : found)
        if (f.first >= 0)
            return fail(static_cast<std::size_t>(f.first), static_cast<std::size_t>(f.second));
    for (std::size_t bi = 0; bi < big.size(); ++bi) {
        const std::uint32_t i = big[bi];
        const CellRange& ri = range[i];
        for (std::size_t j = 0; j < E; ++j) {
            if (j == i || bad[j] == 1 || bad[j] == 3)
                continue;
            // The pair was tested when the lower-numbered edge was the outer one.
            if (bad[j] == 2 && j < i)
                continue; // pair of two big edges: tested once
            const CellRange& rj = range[j];
            // Ranges without a common cell mean boxes that do not overlap, so no crossing is
            // possible.
            if (rj.c1 < ri.c0 || rj.c0 > ri.c1 || rj.r1 < ri.r0 || rj.r0 > ri.r1)
                continue;
            if (cross_flat(flat[i], flat[j]))
                return fail(std::min<std::size_t>(i, j), std::max<std::size_t>(i, j));
        }
    }
    return res;
}

// An edge is too long when it exceeds max_factor times the local spacing, which is the larger of
// its two ends' distances to their nearest other vertex. The first pass finds those distances, the
// second compares every edge, all in squares to avoid roots.
LongEdgeCheck validate_tin_no_long_edges(const std::vector<TinTriangle>& triangles, double max_factor)
{
    LongEdgeCheck res;
    if (triangles.empty())
        return res;
    // Vertices are told apart by pointer, so two point objects at one place are two vertices whose
    // nearest distance is zero.
    std::unordered_map<const Point*, int> index;
    std::vector<const Point*> verts;
    for (const TinTriangle& t : triangles)
        for (int k = 0; k < 3; ++k)
            if (t[k] && index.emplace(t[k].get(), static_cast<int>(verts.size())).second)
                verts.push_back(t[k].get());
    if (verts.size() < 2)
        return res;
    // Nearest other vertex of every vertex, exactly, through a uniform grid searched
    // ring by ring.
    const std::size_t n = verts.size();
    // Squared distances. A vertex with non-finite coordinates keeps infinity, so with a positive
    // factor its edges are not reported here.
    std::vector<double> nn2(n, INFINITY);
    std::vector<std::uint32_t> finite_ids;
    double mine = INFINITY, minn = INFINITY, maxe = -INFINITY, maxn = -INFINITY;
    for (std::size_t i = 0; i < n; ++i) {
        if (!finite_en(*verts[i]))
            continue;
        finite_ids.push_back(static_cast<std::uint32_t>(i));
        mine = std::min(mine, verts[i]->east);
        maxe = std::max(maxe, verts[i]->east);
        minn = std::min(minn, verts[i]->north);
        maxn = std::max(maxn, verts[i]->north);
    }
    if (finite_ids.size() >= 2) {
        // The minimum width keeps the area above zero when the vertices lie on one east or north
        // line.
        const double we = std::max(maxe - mine, 1e-9), wn = std::max(maxn - minn, 1e-9);
        double cell = std::sqrt(we * wn / static_cast<double>(finite_ids.size())) * 1.5;
        // The starting size aims at about two vertices per cell: 900 vertices over 300 by 300 give
        // 15. The limits hold each axis to about 4097 cells, which matters for long, narrow
        // extents.
        cell = std::max({cell, we / 4096.0, wn / 4096.0, 1e-9});
        const int nx = std::max(1, static_cast<int>(we / cell) + 1), ny = std::max(1, static_cast<int>(wn / cell) + 1);
        std::vector<std::uint32_t> off(static_cast<std::size_t>(nx) * ny + 1, 0);
        auto cell_of = [&](const Point* p, int& cx, int& cy) {
            cx = std::min(nx - 1, static_cast<int>((p->east - mine) / cell));
            cy = std::min(ny - 1, static_cast<int>((p->north - minn) / cell));
        };
        for (std::uint32_t i : finite_ids) {
            int cx, cy;
            cell_of(verts[i], cx, cy);
            ++off[static_cast<std::size_t>(cy) * nx + cx + 1];
        }
        for (std::size_t k = 0; k + 1 < off.size(); ++k)
            off[k + 1] += off[k];
        std::vector<std::uint32_t> items(off.back());
        {
            std::vector<std::uint32_t> fill(off.begin(), off.end() - 1);
            for (std::uint32_t i : finite_ids) {
                int cx, cy;
                cell_of(verts[i], cx, cy);
                items[fill[static_cast<std::size_t>(cy) * nx + cx]++] = i;
            }
        }
        for (std::uint32_t i : finite_ids) {
            const Point* p = verts[i];
            int cx, cy;
            cell_of(p, cx, cy);
            double best = INFINITY;
            // This many rings reach the far side of the grid from any cell, so the search ends
            // even without an early stop.
            const int max_r = std::max(nx, ny);
            for (int r = 0; r <= max_r; ++r) {
                for (int y = cy - r; y <= cy + r; ++y) {
                    if (y < 0 || y >= ny)
                        continue;
                    const bool edge_row = (y == cy - r || y == cy + r);
                    // Only the border of the square is new in ring r: its top and bottom rows are
                    // walked in full, the rows between just at their two ends. In ring 0 the step
                    // has to be 1, as 2 * r would not advance.
                    for (int x = cx - r; x <= cx + r; x += (edge_row || r == 0) ? 1 : 2 * r) {
                        if (x < 0 || x >= nx)
                            continue;
                        const std::size_t k = static_cast<std::size_t>(y) * nx + x;
                        for (std::uint32_t a = off[k]; a < off[k + 1]; ++a) {
                            const std::uint32_t j = items[a];
                            if (j == i)
                                continue;
                            const double de = verts[j]->east - p->east, dn = verts[j]->north - p->north;
                            best = std::min(best, de * de + dn * dn);
                        }
                    }
                }
                // After ring r everything within r cells of the vertex has been seen, so a match
                // no farther than that is final. With cell 15 and a match at 12 in ring 0, ring 1
                // must still be searched before the reach of 15 confirms it.
                const double reach = r * cell;
                if (best <= reach * reach)
                    break;
            }
            nn2[i] = best;
        }
    }
    const double f2 = max_factor * max_factor;
    for (const TinTriangle& t : triangles) {
        const std::pair<int, int> ks[3] = {{0, 1}, {1, 2}, {0, 2}};
        for (const auto& k : ks) {
            const Point* a = t[k.first].get();
            const Point* b = t[k.second].get();
            if (!a || !b)
                continue;
            const double de = b->east - a->east, dn = b->north - a->north;
            const double e2 = de * de + dn * dn;
            // Taking the larger spacing lets an edge run from a dense area into a sparse one. With
            // spacings 2 and 3 and factor 10 the limit is 30, compared as 900. The floor of 1e-12
            // keeps coincident vertices from making the limit zero.
            const double local = std::max({nn2[static_cast<std::size_t>(index[a])], nn2[static_cast<std::size_t>(index[b])], 1e-12});
            if (e2 > f2 * local) {
                res.ok = false;
                res.detail = TinEdge{t[k.first], t[k.second]};
                return res;
            }
        }
    }
    return res;
}

// The crossing check comes first and a failure there skips the length check, which uses its
// default factor.
bool tin_mesh_is_valid(const std::vector<TinTriangle>& triangles, bool check_long_edges)
{
    if (!validate_tin_no_edge_crossings(triangles).ok)
        return false;
    return !check_long_edges || validate_tin_no_long_edges(triangles).ok;
}

// Builds the list a patch would produce, leaving the inputs alone, so that it can be checked
// before anything is installed. Kept triangles hold their order and new ones follow at the end.
std::vector<TinTriangle> simulate_tin_patch(const std::vector<TinTriangle>& triangles,
                                            const std::vector<int>& removed_indices,
                                            const std::vector<TinTriangle>& new_triangles)
{
    std::vector<char> removed(triangles.size(), 0);
    // Marking tolerates repeats and ignores numbers out of range: from five triangles, removing
    // {1, 1, 9} keeps 0, 2, 3 and 4.
    for (int i : removed_indices)
        if (i >= 0 && static_cast<std::size_t>(i) < triangles.size())
            removed[static_cast<std::size_t>(i)] = 1;
    std::vector<TinTriangle> out;
    out.reserve(triangles.size() + new_triangles.size());
    for (std::size_t i = 0; i < triangles.size(); ++i)
        if (!removed[i])
            out.push_back(triangles[i]);
    out.insert(out.end(), new_triangles.begin(), new_triangles.end());
    return out;
}

QString tin_crossing_message(const SurfaceHost& host)
{
    return host.tr(QStringLiteral("Операция с TIN отклонена: обнаружены пересекающиеся рёбра треугольников.\nПоверхность не изменена."),
                   QStringLiteral("TIN operation rejected: intersecting triangle edges detected.\nSurface was not modified."),
                   QStringLiteral("TIN 操作被拒絕：檢測到三角形邊相交。\n表面未更改。"));
}

QString tin_long_edge_message(const SurfaceHost& host)
{
    return host.tr(QStringLiteral("Операция с TIN отклонена: обнаружены слишком длинные рёбра треугольников.\nПоверхность не изменена."),
                   QStringLiteral("TIN operation rejected: excessively long triangle edges detected.\nSurface was not modified."),
                   QStringLiteral("TIN 操作被拒絕：檢測到過長的三角形邊。\n表面未更改。"));
}

QString tin_not_built_title(const SurfaceHost& host)
{
    return host.tr(QStringLiteral("TIN не построен"), QStringLiteral("TIN not built"), QStringLiteral("TIN 未構建"));
}

bool assign_validated_tin(SurfaceHost& host, const std::vector<TinTriangle>& triangles, const QString& context,
                          bool warn, bool check_long_edges)
{
    // Always returns false, so the caller can return its result directly. The log line is written
    // even when warn is off.
    auto reject = [&](const char* reason, bool long_edges) {
        debug_log(QStringLiteral("edgeflip_debug.log"),
                  QStringLiteral("[TIN_VALIDATION] rejected context=%1 reason=%2\n")
                      .arg(context_or(context, "assign_validated_tin"), QLatin1String(reason)));
        if (!warn)
            return false;
        // A failure while showing the message must not replace the verdict, so it is swallowed and
        // the rejection is still returned.
        try {
            const QString msg = long_edges ? tin_long_edge_message(host) : tin_crossing_message(host);
            host.show_status(msg, 8000);
            // A full build also raises a dialog; other contexts show just the status line.
            if (context == QLatin1String("BuildTINCommand"))
                host.show_warning(tin_not_built_title(host), msg);
        } catch (...) {
        }
        return false;
    };
    if (!validate_tin_no_edge_crossings(triangles).ok)
        return reject("crossing edges", false);
    if (check_long_edges && !validate_tin_no_long_edges(triangles, DEFAULT_MAX_EDGE_FACTOR).ok)
        return reject("long edges", true);
    // Both checks have passed by now, so this is the point where the host changes. The host gets a
    // copy and the caller's list stays untouched.
    host.tin_triangles().assign(copy_triangles(triangles));
    return true;
}

// Gives the policy's verdict without installing or logging; REJECT_FULL is the policy that adds
// the length check.
bool mesh_passes_policy(const std::vector<TinTriangle>& triangles, TinPolicy policy)
{
    if (policy == TinPolicy::APPLY_ALWAYS)
        return true;
    return tin_mesh_is_valid(triangles, policy == TinPolicy::REJECT_FULL);
}

bool commit_tin_mesh(SurfaceHost& host, const std::vector<TinTriangle>& triangles, TinPolicy policy,
                     const QString& context, bool warn)
{
    if (policy == TinPolicy::APPLY_ALWAYS) {
        std::vector<TinTriangle> copy = triangles;
        // Under APPLY_ALWAYS crossings are recorded but do not stop the installation, and warn has
        // no effect on this path.
        if (!validate_tin_no_edge_crossings(copy).ok) {
            const QString ctx = context_or(context, "commit_tin_mesh");
            debug_log(QStringLiteral("edgeflip_debug.log"),
                      QStringLiteral("[TIN_VALIDATION] installed with crossing edges context=%1\n").arg(ctx));
            // An exception from the extra log is dropped so that the mesh is still installed.
            try {
                host.log_tin_debug(QStringLiteral("MERGE_OVERLAP_CROSS_WARN"),
                                   QStringLiteral("crossing edges installed context=%1").arg(ctx));
            } catch (...) {
            }
        }
        host.tin_triangles().assign(std::move(copy));
        return true;
    }
    // A false result here means that the mesh was rejected and the host's triangles were not
    // replaced.
    return assign_validated_tin(host, triangles, context_or(context, "commit_tin_mesh"), warn,
                                policy == TinPolicy::REJECT_FULL);
}

// The mesh is installed even with crossing edges. The reason serves to name the case in the log.
bool commit_merge_overlap_mesh(SurfaceHost& host, const std::vector<TinTriangle>& triangles, const QString& reason)
{
    return commit_tin_mesh(host, triangles, TinPolicy::APPLY_ALWAYS, QStringLiteral("merge_overlap:") + reason, false);
}

// Long edges are accepted here, because REJECT_CROSSINGS leaves the length check out.
bool check_mesh_for_partial_build(const std::vector<TinTriangle>& triangles)
{
    return mesh_passes_policy(triangles, TinPolicy::REJECT_CROSSINGS);
}
