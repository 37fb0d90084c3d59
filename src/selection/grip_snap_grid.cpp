/*
 * Puts screen positions into square cells and finds the one nearest to the cursor by searching
 * just the cells that the square of half-width limit touches.
 */
#include "selection/grip_snap_grid.h"

#include <cmath>

void GripSnapGrid::add(QPointF screen)
{
    // Infinite or NaN coordinates have no cell, and converting them to an integer would be
    // undefined.
    if (!std::isfinite(screen.x()) || !std::isfinite(screen.y()))
        return;
    const auto cx = static_cast<std::int64_t>(std::floor(screen.x() / cell_));
    const auto cy = static_cast<std::int64_t>(std::floor(screen.y() / cell_));
    cells_[cell_key(cx, cy)].push_back(static_cast<std::uint32_t>(grips_.size()));
    grips_.push_back(screen);
}

std::optional<GripSnapGrid::Hit> GripSnapGrid::nearest(QPointF pos, double limit) const
{
    // Written as a negation so that a NaN limit is refused too.
    if (grips_.empty() || !(limit >= 0.0))
        return std::nullopt;
    const auto x0 = static_cast<std::int64_t>(std::floor((pos.x() - limit) / cell_));
    const auto x1 = static_cast<std::int64_t>(std::floor((pos.x() + limit) / cell_));
    const auto y0 = static_cast<std::int64_t>(std::floor((pos.y() - limit) / cell_));
    const auto y1 = static_cast<std::int64_t>(std::floor((pos.y() + limit) / cell_));
    std::optional<Hit> best;
    std::uint32_t best_index = 0;
    double best_d = limit;
    for (std::int64_t cx = x0; cx <= x1; ++cx)
        for (std::int64_t cy = y0; cy <= y1; ++cy) {
            const auto it = cells_.find(cell_key(cx, cy));
            if (it == cells_.end())
                continue;
            for (std::uint32_t i : it->second) {
                const double d = std::hypot(grips_[i].x() - pos.x(), grips_[i].y() - pos.y());
                // Cells are visited by coordinate, not in order of insertion, so ties are settled
                // by index. Starting best_d at limit lets a grip at exactly that distance count.
                if (d > best_d || (best && d == best_d && i < best_index))
                    continue;
                best_d = d;
                best_index = i;
                best = Hit{grips_[i], d};
            }
        }
    return best;
}
