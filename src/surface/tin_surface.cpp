#include "surface/tin_surface.h"

#include "geometry/plan_geometry.h"
#include "model/numbers.h"
#include "surface/parallel_tasks.h"

#include <algorithm>
#include <cmath>

bool point_in_polygon(double north, double east, const std::vector<PointPtr>& polygon)
{
    if (polygon.size() < 3)
        return false;
    return point_in_poly_east_north(east, north, polygon);
}

LockedEdge _canon_edge_pair(const QString& a, const QString& b)
{
    if (codepoint_less(b, a))
        return {b, a};
    return {a, b};
}

void TinHeightLookup::invalidate()
{
    built_ = false;
    last_ = -1;
}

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

void TinHeightLookup::rebuild(const ModelList<TinTriangle>& tin)
{
    built_ = true;
    generation_ = tin.generation();
    size_ = tin.size();
    last_ = -1;
    offsets_.clear();
    items_.clear();
    coords_.clear();
    nx_ = ny_ = 0;

    const std::size_t n = tin.size();
    // Pass 1, in parallel runs: the exact bounding box of every triangle (NaN for one
    // that cannot answer) and the extent.
    struct Box {
        double e0, n0, e1, n1;
    };
    std::vector<Box> exact(n);
    coords_.assign(n, {NAN, NAN, NAN, NAN, NAN, NAN});
    const unsigned threads = n >= 50000 ? surface_worker_threads() : 1;
    const std::size_t runs = threads > 1 ? threads * 2 : 1;
    std::vector<Box> extent(runs, Box{INFINITY, INFINITY, -INFINITY, -INFINITY});
    parallel_tasks(runs, threads, [&](std::size_t r) {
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
            Box& b = exact[i];
            b = Box{NAN, NAN, NAN, NAN};
            if (!t[0] || !t[1] || !t[2])
                continue;
            bool ok = true;
            for (int k = 0; k < 3; ++k)
                ok = ok && std::isfinite(t[k]->east) && std::isfinite(t[k]->north);
            if (!ok)
                continue; // never answers a finite position sensibly
            coords_[i] = {t[0]->east, t[0]->north, t[1]->east, t[1]->north, t[2]->east, t[2]->north};
            b.e0 = std::min({t[0]->east, t[1]->east, t[2]->east});
            b.e1 = std::max({t[0]->east, t[1]->east, t[2]->east});
            b.n0 = std::min({t[0]->north, t[1]->north, t[2]->north});
            b.n1 = std::max({t[0]->north, t[1]->north, t[2]->north});
            ext.e0 = std::min(ext.e0, b.e0);
            ext.n0 = std::min(ext.n0, b.n0);
            ext.e1 = std::max(ext.e1, b.e1);
            ext.n1 = std::max(ext.n1, b.n1);
        }
    });
    double min_e = INFINITY, min_n = INFINITY, max_e = -INFINITY, max_n = -INFINITY;
    for (const Box& e : extent) {
        min_e = std::min(min_e, e.e0);
        min_n = std::min(min_n, e.n0);
        max_e = std::max(max_e, e.e1);
        max_n = std::max(max_n, e.n1);
    }
    if (!(min_e <= max_e))
        return;
    const double we = std::max(max_e - min_e, 1e-9), wn = std::max(max_n - min_n, 1e-9);
    // About four triangles per cell (a smaller index that is as fast), at most 2048
    // cells a side.
    const double target = std::max<double>(1.0, static_cast<double>(n) / 4.0);
    double cell = std::sqrt(we * wn / target);
    cell = std::max({cell, we / 2048.0, wn / 2048.0, 1e-9});
    nx_ = std::max(1, std::min(2048, static_cast<int>(we / cell) + 1));
    ny_ = std::max(1, std::min(2048, static_cast<int>(wn / cell) + 1));
    min_e_ = min_e;
    min_n_ = min_n;
    cell_ = cell;

    auto cell_range = [&](const Box& b, int& c0, int& c1, int& r0, int& r1) {
        c0 = std::clamp(static_cast<int>((b.e0 - min_e_) / cell_), 0, nx_ - 1);
        c1 = std::clamp(static_cast<int>((b.e1 - min_e_) / cell_), 0, nx_ - 1);
        r0 = std::clamp(static_cast<int>((b.n0 - min_n_) / cell_), 0, ny_ - 1);
        r1 = std::clamp(static_cast<int>((b.n1 - min_n_) / cell_), 0, ny_ - 1);
    };
    const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    offsets_.assign(cells + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(exact[i].e0))
            continue;
        int c0, c1, r0, r1;
        cell_range(exact[i], c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                ++offsets_[static_cast<std::size_t>(r) * nx_ + c + 1];
    }
    for (std::size_t k = 0; k < cells; ++k)
        offsets_[k + 1] += offsets_[k];
    items_.resize(offsets_[cells]);
    std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
    auto quant_lo = [](double u) { return static_cast<std::uint8_t>(std::clamp(std::floor(u), 0.0, 255.0)); };
    auto quant_hi = [](double u) { return static_cast<std::uint8_t>(std::clamp(std::ceil(u), 0.0, 255.0)); };
    for (std::size_t i = 0; i < n; ++i) {
        const Box& b = exact[i];
        if (std::isnan(b.e0))
            continue;
        int c0, c1, r0, r1;
        cell_range(b, c0, c1, r0, r1);
        const double re0 = b.e0 - min_e_, re1 = b.e1 - min_e_, rn0 = b.n0 - min_n_, rn1 = b.n1 - min_n_;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                Entry& e = items_[fill[static_cast<std::size_t>(r) * nx_ + c]++];
                e.triangle = static_cast<std::uint32_t>(i);
                e.box[0] = quant_lo(cell_unit(re0, c));
                e.box[1] = quant_lo(cell_unit(rn0, r));
                e.box[2] = quant_hi(cell_unit(re1, c));
                e.box[3] = quant_hi(cell_unit(rn1, r));
            }
    }
}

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
            const int c = std::min(nx_ - 1, static_cast<int>(fc));
            const int r = std::min(ny_ - 1, static_cast<int>(fr));
            const std::size_t k = static_cast<std::size_t>(r) * nx_ + c;
            // Same shift and scaling as the boxes: a position inside a triangle's box is
            // never below the rounded-down minimum or above the rounded-up maximum.
            const double ue = cell_unit(east - min_e_, c), un = cell_unit(north - min_n_, r);
            for (std::uint32_t j = offsets_[k]; j < offsets_[k + 1]; ++j) {
                const Entry& en = items_[j];
                if (ue < en.box[0] || un < en.box[1] || ue > en.box[2] || un > en.box[3])
                    continue;
                const std::array<double, 6>& v = coords_[en.triangle];
                if (east < std::min({v[0], v[2], v[4]}) || east > std::max({v[0], v[2], v[4]}) ||
                    north < std::min({v[1], v[3], v[5]}) || north > std::max({v[1], v[3], v[5]}))
                    continue;
                {
                    using tin_detail::cross;
                    const double s1 = cross(v[0], v[1], v[2], v[3], east, north);
                    const double s2 = cross(v[2], v[3], v[4], v[5], east, north);
                    const double s3 = cross(v[4], v[5], v[0], v[1], east, north);
                    if ((s1 < -1e-10 || s2 < -1e-10 || s3 < -1e-10) && (s1 > 1e-10 || s2 > 1e-10 || s3 > 1e-10))
                        continue;
                }
                const TinTriangle& t = tin[en.triangle];
                if (answers(t, north, east)) {
                    last_ = en.triangle;
                    for (int q = 0; q < 3; ++q)
                        last_pts_[q] = t[q].get();
                    return barycentric_interpolation(north, east, *t[0], *t[1], *t[2]);
                }
            }
        }
    }
    last_ = -1;
    return 0.0;
}
