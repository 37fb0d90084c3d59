/*
 * Finds the height of a triangulated surface at a plan position, and holds a few plan and memory
 * helpers beside it. The lookup copies each usable triangle's plan coordinates into a grid of
 * cells, and it builds that grid on the first query or when the list's generation or size has
 * changed. A query first retries the triangle that answered last, then scans one cell, where a
 * coarse integer test discards most misses before the exact test reads the points. Queries write
 * the remembered triangle and may rebuild the grid, so one lookup object must not serve several
 * threads at once.
 */
#include "surface/tin_surface.h"

#include "geometry/plan_geometry.h"
#include "model/numbers.h"
#include "surface/parallel_tasks.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <limits>
#include <memory>
#include <stdexcept>

// Fewer than three vertices enclose nothing. Mind the argument order: this takes north first, the
// function it calls takes east first.
bool point_in_polygon(double north, double east, const std::vector<PointPtr>& polygon)
{
    if (polygon.size() < 3)
        return false;
    return point_in_poly_east_north(east, north, polygon);
}

// Gives an edge one key whichever way it is walked: the name lower in code point order comes
// first, so (B, A) and (A, B) both become {A, B}.
LockedEdge _canon_edge_pair(const QString& a, const QString& b)
{
    if (codepoint_less(b, a))
        return {b, a};
    return {a, b};
}

// On Linux, requests from 1 MiB up are aligned to 2 MiB and rounded up to a multiple of it, so
// that huge pages can back the whole block; a 3 MiB request takes 4 MiB. Smaller ones go to
// malloc. Failure throws and never returns null.
void* tin_detail::index_alloc(std::size_t bytes)
{
#ifdef __linux__
    constexpr std::size_t huge = std::size_t(2) << 20;
    if (bytes >= huge / 2) {
        void* p = nullptr;
        const std::size_t rounded = (bytes + huge - 1) / huge * huge;
        if (posix_memalign(&p, huge, rounded) != 0)
            throw std::bad_alloc();
        madvise(p, rounded, MADV_HUGEPAGE); // a hint: refusal leaves ordinary pages
        return p;
    }
#endif
    // malloc(0) may return null, which would look like a failure here, so one byte is asked for
    // instead.
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}

// Serves both branches of index_alloc, because memory from posix_memalign is also released with
// free. Null is accepted.
void tin_detail::index_free(void* p) noexcept
{
    std::free(p);
}

// Only marks the grid as stale; its storage stays until the next query rebuilds it. The grid holds
// copied coordinates, so a point moved without changing the list's generation or size goes
// unnoticed until this is called.
void TinHeightLookup::invalidate()
{
    built_ = false;
    last_ = -1;
}

// The exact test on the current points, with the borders of the box counted as inside. The corners
// are dereferenced unchecked, so callers pass only triangles that had three points when the grid
// was built or when they last answered.
bool TinHeightLookup::answers(const TinTriangle& t, double north, double east) const
{
    const Point& a = *t[0];
    const Point& b = *t[1];
    const Point& c = *t[2];
    const double lo_e = std::min({a.east, b.east, c.east}), hi_e = std::max({a.east, b.east, c.east});
    if (east < lo_e || east > hi_e)
        return false;
    const double lo_n = std::min({a.north, b.north, c.north}), hi_n = std::max({a.north, b.north, c.north});
    if (north < lo_n || north > hi_n)
        return false;
    return point_in_triangle(north, east, a, b, c);
}

// Builds the grid in passes: read the coordinates and extent, find each triangle's cell range,
// count the entries per cell, then write them into storage sized from the counts. A triangle is
// entered in every cell its box touches, so a query needs to look at one cell only.
void TinHeightLookup::rebuild(const ModelList<TinTriangle>& tin)
{
    built_ = true;
    generation_ = tin.generation();
    size_ = tin.size();
    last_ = -1;
    slots_.clear();
    overflow_.clear();
    // Zero columns mean an empty grid. It stays that way when no triangle is usable, and queries
    // then skip the scan and return 0.0.
    nx_ = ny_ = 0;

    const std::size_t n = tin.size();
    // kWide is or-ed into the stored list position as a flag, so every position must stay below
    // it.
    if (n >= kWide)
        throw std::length_error("TIN too large for the height index");
    const unsigned threads = n >= 50000 ? surface_worker_threads() : 1;
    const std::size_t runs = threads > 1 ? threads * 4 : 1;

    // Pass 1, in parallel runs: the plan coordinates of every triangle (NaN for one that
    // cannot answer) and the extent.
    struct Box {
        double e0, n0, e1, n1;
    };
    std::unique_ptr<std::array<double, 6>[]> coords(new std::array<double, 6>[n]);
    std::vector<Box> extent(runs, Box{INFINITY, INFINITY, -INFINITY, -INFINITY});
    parallel_tasks(runs, threads, [&](std::size_t r) {
        // The runs join without gaps or overlap: 10 triangles in 4 runs start at 0, 2, 5 and 7.
        // Each run writes only its own coordinates and its own extent, so no lock is needed.
        const std::size_t begin = n * r / runs, end = n * (r + 1) / runs;
        Box& ext = extent[r];
        for (std::size_t i = begin; i < end; ++i) {
            if (i + 16 < end) {
                const TinTriangle& f = tin[i + 16];
                for (int k = 0; k < 3; ++k)
                    if (const Point* q = f[k].get())
                        __builtin_prefetch(&q->north);
            }
            const TinTriangle& t = tin[i];
            std::array<double, 6>& v = coords[i];
            // The array starts uninitialised, so the mark is set before any early exit. Pass 2
            // looks at this first value alone to tell whether the other five were written.
            v[0] = NAN;
            if (!t[0] || !t[1] || !t[2])
                continue;
            bool ok = true;
            for (int k = 0; k < 3; ++k)
                ok = ok && std::isfinite(t[k]->east) && std::isfinite(t[k]->north);
            if (!ok)
                continue; // never answers a finite position sensibly
            v = {t[0]->east, t[0]->north, t[1]->east, t[1]->north, t[2]->east, t[2]->north};
            ext.e0 = std::min({ext.e0, v[0], v[2], v[4]});
            ext.e1 = std::max({ext.e1, v[0], v[2], v[4]});
            ext.n0 = std::min({ext.n0, v[1], v[3], v[5]});
            ext.n1 = std::max({ext.n1, v[1], v[3], v[5]});
        }
    });
    double min_e = INFINITY, min_n = INFINITY, max_e = -INFINITY, max_n = -INFINITY;
    for (const Box& e : extent) {
        min_e = std::min(min_e, e.e0);
        min_n = std::min(min_n, e.n0);
        max_e = std::max(max_e, e.e1);
        max_n = std::max(max_n, e.n1);
    }
    // With no usable triangle the extent is still inverted (infinity to minus infinity), and the
    // grid stays empty.
    if (!(min_e <= max_e))
        return;
    // The floor keeps the area and the cell size above zero when all points lie on one line or in
    // one place.
    const double we = std::max(max_e - min_e, 1e-9), wn = std::max(max_n - min_n, 1e-9);
    // About four triangles per cell (measured best: smaller cells cost more memory and
    // misses, larger ones longer scans). At most 4096 cells a side.
    const double target = std::max<double>(1.0, static_cast<double>(n) / kTrianglesPerCell);
    // Square cells whose total area matches the extent: 400 by 100 with a target of 100 cells
    // gives a side of 20, hence 21 columns and 6 rows. On a long thin extent the next line
    // enlarges the cell so that neither side needs more than 4096.
    double cell = std::sqrt(we * wn / target);
    cell = std::max({cell, we / 4096.0, wn / 4096.0, 1e-9});
    nx_ = std::max(1, std::min(4096, static_cast<int>(we / cell) + 1));
    ny_ = std::max(1, std::min(4096, static_cast<int>(wn / cell) + 1));
    min_e_ = min_e;
    min_n_ = min_n;
    cell_ = cell;
    inv_unit_ = kUnits / cell;
    // Rounding of the cell-relative coordinates (a few ulps of the largest coordinate),
    // in units; the stored vertices are rounded to whole units on top.
    const double eps = std::numeric_limits<double>::epsilon();
    const double big = std::max({std::abs(min_e), std::abs(max_e), std::abs(min_n), std::abs(max_n)}) + we + wn + cell;
    const double g = 8.0 * eps * big * inv_unit_;
    // A stored vertex is off by up to half a unit from rounding, plus the floating-point part g.
    // The query position is kept as a double and has no rounding half. The first term of err_k_
    // bounds the products of two such errors in the edge test.
    err_v_ = 0.5 + g;
    err_q_ = 3.0 * g;
    err_k_ = 4.0 * err_v_ * (err_v_ + err_q_) + 1e-10 * inv_unit_ * inv_unit_ * (1.0 + 1e-9) + 1e-3;

    // Pass 2: the cell range of every triangle's box (c0 > c1 for none).
    struct Range {
        // 16 bits are enough because the grid has at most 4096 cells a side.
        std::uint16_t c0, c1, r0, r1;
    };
    std::unique_ptr<Range[]> range(new Range[n]);
    parallel_tasks(runs, threads, [&](std::size_t r) {
        const std::size_t begin = n * r / runs, end = n * (r + 1) / runs;
        for (std::size_t i = begin; i < end; ++i) {
            const std::array<double, 6>& v = coords[i];
            if (std::isnan(v[0])) {
                range[i] = Range{1, 0, 1, 0};
                continue;
            }
            const double e0 = std::min({v[0], v[2], v[4]}), e1 = std::max({v[0], v[2], v[4]});
            const double n0 = std::min({v[1], v[3], v[5]}), n1 = std::max({v[1], v[3], v[5]});
            // Must stay the same arithmetic as the column and row of a query. Since it never
            // decreases as the coordinate grows, a position inside a triangle's box always lands
            // in a cell of that triangle's range.
            auto col = [&](double e) { return static_cast<std::uint16_t>(std::clamp(static_cast<int>((e - min_e_) / cell_), 0, nx_ - 1)); };
            auto row = [&](double q) { return static_cast<std::uint16_t>(std::clamp(static_cast<int>((q - min_n_) / cell_), 0, ny_ - 1)); };
            range[i] = Range{col(e0), col(e1), row(n0), row(n1)};
        }
    });

    // Passes 3 and 4 in bands of rows, each band filled by one task in list order, so
    // every cell lists its triangles in ascending position: count, then write.
    const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    std::vector<std::uint32_t> count(cells, 0);
    // One band per thread: every band scans the whole range list.
    const int bands = static_cast<int>(std::min<std::size_t>(threads, static_cast<std::size_t>(ny_)));
    // Inclusive first and last row of a band: 10 rows in 4 bands give 0-1, 2-4, 5-6 and 7-9. Bands
    // share no row, so the tasks can update cell counters without atomics.
    auto band_rows = [&](std::size_t b, int& lo, int& hi) {
        lo = static_cast<int>(static_cast<std::size_t>(ny_) * b / bands);
        hi = static_cast<int>(static_cast<std::size_t>(ny_) * (b + 1) / bands) - 1;
    };
    parallel_tasks(static_cast<std::size_t>(bands), threads, [&](std::size_t b) {
        int lo, hi;
        band_rows(b, lo, hi);
        for (std::size_t i = 0; i < n; ++i) {
            const Range& g2 = range[i];
            if (g2.c0 > g2.c1 || g2.r1 < lo || g2.r0 > hi)
                continue;
            for (int r = std::max<int>(g2.r0, lo); r <= std::min<int>(g2.r1, hi); ++r)
                for (int c = g2.c0; c <= g2.c1; ++c)
                    ++count[static_cast<std::size_t>(r) * nx_ + c];
        }
    });
    // Start of each cell's run in the shared overflow array, as a running sum of what exceeds
    // kInline. Counts of kInline + 2, 1 and kInline + 3 give starts 0, 2, 2 and a total of 5.
    std::vector<std::uint32_t> further(cells);
    std::size_t extra = 0;
    for (std::size_t k = 0; k < cells; ++k) {
        further[k] = static_cast<std::uint32_t>(extra);
        extra += count[k] > kInline ? count[k] - kInline : 0;
    }
    // The starts are kept in 32 bits. They never decrease, so checking the total before any is
    // used covers them all.
    if (extra >= kWide)
        throw std::length_error("TIN too large for the height index");
    slots_.resize(cells);
    overflow_.resize(extra);
    std::vector<std::uint32_t> fill(cells, 0);
    parallel_tasks(static_cast<std::size_t>(bands), threads, [&](std::size_t b) {
        int lo, hi;
        band_rows(b, lo, hi);
        // Empty cells get their header too, since a query may land in any cell and reads its count
        // first.
        for (std::size_t k = static_cast<std::size_t>(lo) * nx_; k < static_cast<std::size_t>(hi + 1) * nx_; ++k) {
            slots_[k].count = count[k];
            slots_[k].overflow = further[k];
        }
        for (std::size_t i = 0; i < n; ++i) {
            const Range& g2 = range[i];
            if (g2.c0 > g2.c1 || g2.r1 < lo || g2.r0 > hi)
                continue;
            const std::array<double, 6>& v = coords[i];
            double re[3], rn[3];
            for (int k = 0; k < 3; ++k) {
                // Subtracting the grid origin first and the cell origin second is also how a query
                // is converted, which keeps both in the same units and within the error bounds.
                re[k] = v[2 * k] - min_e_;
                rn[k] = v[2 * k + 1] - min_n_;
            }
            for (int r = std::max<int>(g2.r0, lo); r <= std::min<int>(g2.r1, hi); ++r) {
                const double oy = r * cell_;
                for (int c = g2.c0; c <= g2.c1; ++c) {
                    const double ox = c * cell_;
                    const std::size_t k = static_cast<std::size_t>(r) * nx_ + c;
                    // The next free place in the cell: the first kInline entries go into the slot
                    // itself, the rest into the cell's overflow run.
                    const std::uint32_t j = fill[k]++;
                    Entry& e = j < kInline ? slots_[k].e[j] : overflow_[further[k] + j - kInline];
                    e.triangle = static_cast<std::uint32_t>(i);
                    for (int k = 0; k < 3; ++k)
                        e.seen[k] = tin[i][k].get();
                    for (int k = 0; k < 3; ++k) {
                        const double ue = (re[k] - ox) * inv_unit_;
                        const double un = (rn[k] - oy) * inv_unit_;
                        // A vertex too far from this cell for 16 bits makes the entry wide: the
                        // coarse test then always lets it through, and the zeros are mere filler.
                        // The units are relative to the cell, so a triangle may be wide in one
                        // cell and not in another.
                        if (!(std::abs(ue) <= 32767.0 && std::abs(un) <= 32767.0)) {
                            e.triangle |= kWide;
                            e.v[2 * k] = e.v[2 * k + 1] = 0;
                            continue;
                        }
                        // Nearest whole unit (within half a unit, as the bounds assume).
                        e.v[2 * k] = static_cast<std::int16_t>(static_cast<int>(ue + 32768.5) - 32768);
                        // The offset makes the sum positive, so that the cast, which cuts toward
                        // zero, rounds to nearest for negatives too: -2.7 becomes 32765.8, then
                        // 32765, then -3.
                        e.v[2 * k + 1] = static_cast<std::int16_t>(static_cast<int>(un + 32768.5) - 32768);
                    }
                }
            }
        }
    });
}

// Returns 0.0 when the list is empty, the position is not finite or no triangle contains it, so a
// caller cannot tell these from a true height of zero.
double TinHeightLookup::interpolate_height_from_surface(const ModelList<TinTriangle>& tin, double north, double east)
{
    if (tin.empty()) {
        last_ = -1;
        return 0.0;
    }
    if (!built_ || generation_ != tin.generation() || size_ != tin.size())
        rebuild(tin);
    if (!std::isfinite(north) || !std::isfinite(east))
        return 0.0;
    // Neighbouring queries often hit the same triangle, which saves the scan. The three pointers
    // confirm that this list position still holds the triangle that answered.
    if (last_ >= 0 && static_cast<std::size_t>(last_) < tin.size()) {
        const TinTriangle& t = tin[static_cast<std::size_t>(last_)];
        if (t[0].get() == last_pts_[0] && t[1].get() == last_pts_[1] && t[2].get() == last_pts_[2] &&
            answers(t, north, east))
            return barycentric_interpolation(north, east, *t[0], *t[1], *t[2]);
    }
    if (nx_ > 0) {
        const double fc = (east - min_e_) / cell_, fr = (north - min_n_) / cell_;
        // Positions on the far border of the extent belong to the last cell.
        if (fc >= 0 && fr >= 0 && fc <= nx_ && fr <= ny_) {
            // On the far border the quotient can equal the number of columns, for instance 4096,
            // which the minimum turns into column 4095.
            const int c = std::min(nx_ - 1, static_cast<int>(fc));
            const int r = std::min(ny_ - 1, static_cast<int>(fr));
            const std::size_t k = static_cast<std::size_t>(r) * nx_ + c;
            // The position in the cell's units, as the vertices were stored.
            const double qe = ((east - min_e_) - c * cell_) * inv_unit_;
            const double qn = ((north - min_n_) - r * cell_) * inv_unit_;
            const double eb = err_v_ + err_q_, ee = 2.0 * err_v_, ek = err_k_;
            // The edge tests on the stored vertices, each widened by the bound of its
            // error: a rejected triangle is one the exact test rejects too.
            auto may_hold = [&](const Entry& en) {
                bool neg = false, pos = false;
                auto edge = [&](int p0, int p1) {
                    const double ax = en.v[p0], ay = en.v[p0 + 1];
                    const double dx = en.v[p1] - ax, dy = en.v[p1 + 1] - ay;
                    const double qx = qe - ax, qy = qn - ay;
                    const double sq = dx * qy - dy * qx;
                    // The largest error sq can have: the edge vector is multiplied by the error of
                    // the vertex-to-query vector (eb), that vector by the error of the edge vector
                    // (ee), and ek is the constant rest. Narrowing it could discard a triangle
                    // that holds the position.
                    const double mq = eb * (std::abs(dx) + std::abs(dy)) + ee * (std::abs(qx) + std::abs(qy)) + ek;
                    neg |= sq < -mq;
                    pos |= sq > mq;
                };
                // The arguments are offsets into the packed east and north pairs, so 0, 2 and 4
                // are the three corners.
                edge(0, 2);
                edge(2, 4);
                edge(4, 0);
                // A position clearly left of one edge and clearly right of another is outside,
                // whichever way the triangle winds. For corners (0,0), (10,0), (0,10) and the
                // position (20,5) the edges give 50, -150 and 200: mixed signs, so it is rejected.
                return ((en.triangle & kWide) != 0) | !(neg & pos);
            };
            const Slot& slot = slots_[k];
            for (std::size_t line = 0; line < sizeof(Slot); line += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(&slot) + line);
            const std::uint32_t count = slot.count;
            const Entry* it = slot.e;
            const Entry* end = slot.e + std::min(count, kInline);
            // First the entries within the slot, then the cell's overflow run. Both are in list
            // order, so the scan answers with the lowest position in the cell that contains the
            // point.
            for (int part = 0; part < 2; ++part) {
                for (; it != end; ++it) {
                    if (!may_hold(*it))
                        continue;
                    const std::uint32_t idx = it->triangle & ~kWide;
                    // The points load while the triangle is read; answers() compares
                    // nothing with the kept pointers, it reads the triangle's own ones.
                    for (int q = 0; q < 3; ++q) {
                        const char* seen = reinterpret_cast<const char*>(it->seen[q]);
                        __builtin_prefetch(seen + offsetof(Point, north));
                        __builtin_prefetch(seen + offsetof(Point, height)); // may be the next line
                    }
                    const TinTriangle& t = tin[idx];
                    if (answers(t, north, east)) {
                        // Remembered for the next query, with the pointers that prove the list
                        // position still means this triangle.
                        last_ = idx;
                        for (int q = 0; q < 3; ++q)
                            last_pts_[q] = t[q].get();
                        return barycentric_interpolation(north, east, *t[0], *t[1], *t[2]);
                    }
                }
                // Without surplus entries the overflow start belongs to a later cell or the end of
                // the array, so it must not be followed.
                if (count <= kInline)
                    break;
                it = overflow_.data() + slot.overflow;
                end = it + (count - kInline);
            }
        }
    }
    last_ = -1;
    return 0.0;
}
