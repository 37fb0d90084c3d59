#include "surface/tin_surface.h"

#include "geometry/plan_geometry.h"
#include "model/numbers.h"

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
    nx_ = ny_ = 0;

    const std::size_t n = tin.size();
    double min_e = INFINITY, min_n = INFINITY, max_e = -INFINITY, max_n = -INFINITY;
    std::vector<bool> usable(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const TinTriangle& t = tin[i];
        if (!t[0] || !t[1] || !t[2])
            continue;
        bool ok = true;
        for (int k = 0; k < 3; ++k)
            ok = ok && std::isfinite(t[k]->east) && std::isfinite(t[k]->north);
        if (!ok)
            continue; // such a triangle never answers a finite position sensibly
        usable[i] = true;
        for (int k = 0; k < 3; ++k) {
            min_e = std::min(min_e, t[k]->east);
            max_e = std::max(max_e, t[k]->east);
            min_n = std::min(min_n, t[k]->north);
            max_n = std::max(max_n, t[k]->north);
        }
    }
    if (!(min_e <= max_e))
        return;
    const double we = std::max(max_e - min_e, 1e-9), wn = std::max(max_n - min_n, 1e-9);
    // About one triangle per cell, at most 2048 cells a side.
    const double target = std::max<double>(1.0, static_cast<double>(n));
    double cell = std::sqrt(we * wn / target);
    cell = std::max({cell, we / 2048.0, wn / 2048.0, 1e-9});
    nx_ = std::max(1, std::min(2048, static_cast<int>(we / cell) + 1));
    ny_ = std::max(1, std::min(2048, static_cast<int>(wn / cell) + 1));
    min_e_ = min_e;
    min_n_ = min_n;
    cell_ = cell;

    auto cell_range = [&](const TinTriangle& t, int& c0, int& c1, int& r0, int& r1) {
        const double lo_e = std::min({t[0]->east, t[1]->east, t[2]->east});
        const double hi_e = std::max({t[0]->east, t[1]->east, t[2]->east});
        const double lo_n = std::min({t[0]->north, t[1]->north, t[2]->north});
        const double hi_n = std::max({t[0]->north, t[1]->north, t[2]->north});
        c0 = std::clamp(static_cast<int>((lo_e - min_e_) / cell_), 0, nx_ - 1);
        c1 = std::clamp(static_cast<int>((hi_e - min_e_) / cell_), 0, nx_ - 1);
        r0 = std::clamp(static_cast<int>((lo_n - min_n_) / cell_), 0, ny_ - 1);
        r1 = std::clamp(static_cast<int>((hi_n - min_n_) / cell_), 0, ny_ - 1);
    };
    const std::size_t cells = static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_);
    offsets_.assign(cells + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!usable[i])
            continue;
        int c0, c1, r0, r1;
        cell_range(tin[i], c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                ++offsets_[static_cast<std::size_t>(r) * nx_ + c + 1];
    }
    for (std::size_t k = 0; k < cells; ++k)
        offsets_[k + 1] += offsets_[k];
    items_.resize(offsets_[cells]);
    std::vector<std::uint32_t> fill(offsets_.begin(), offsets_.end() - 1);
    for (std::size_t i = 0; i < n; ++i) {
        if (!usable[i])
            continue;
        int c0, c1, r0, r1;
        cell_range(tin[i], c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                items_[fill[static_cast<std::size_t>(r) * nx_ + c]++] = static_cast<std::uint32_t>(i);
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
            for (std::uint32_t j = offsets_[k]; j < offsets_[k + 1]; ++j) {
                const TinTriangle& t = tin[items_[j]];
                if (answers(t, north, east)) {
                    last_ = items_[j];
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
