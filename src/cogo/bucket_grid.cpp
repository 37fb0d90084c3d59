/*
 * Files item ids under the square cells they touch, in a hash map that holds only occupied cells.
 * Boxes and points share those cells; boxes too large for them go to a separate list that is
 * copied into every query result. The nearest search instead reads the cells alone, ring by ring,
 * within the cell bounds that point insertion keeps. Ids found there index the caller's positions,
 * so each must be a valid index.
 */
#include "cogo/bucket_grid.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int64_t kMaxBoxCells = 64;

} // namespace

// Rounds down, not towards zero: with cells of 10, -5 falls in cell -1 and 5 in cell 0, so no cell
// is double width around the origin.
std::int64_t BucketGrid::cell_of(double v) const { return static_cast<std::int64_t>(std::floor(v / cell_)); }

void BucketGrid::add(std::int64_t ix, std::int64_t iy, int id) { cells_[key(ix, iy)].push_back(id); }

const std::vector<int>* BucketGrid::bucket(std::int64_t ix, std::int64_t iy) const
{
    const auto it = cells_.find(key(ix, iy));
    return it == cells_.end() ? nullptr : &it->second;
}

void BucketGrid::insert_point(int id, const QPointF& p)
{
    const std::int64_t ix = cell_of(p.x()), iy = cell_of(p.y());
    add(ix, iy, id);
    // The first point seeds the bounds; otherwise their initial zeros would count as an occupied
    // cell.
    if (!any_point_) {
        min_x_ = max_x_ = ix;
        min_y_ = max_y_ = iy;
        any_point_ = true;
    }
    min_x_ = std::min(min_x_, ix);
    max_x_ = std::max(max_x_, ix);
    min_y_ = std::min(min_y_, iy);
    max_y_ = std::max(max_y_, iy);
}

void BucketGrid::insert_box(int id, const QRectF& box)
{
    const QRectF b = box.normalized();
    const std::int64_t x0 = cell_of(b.left()), x1 = cell_of(b.right());
    const std::int64_t y0 = cell_of(b.top()), y1 = cell_of(b.bottom());
    // A box over 8 x 8 cells is still filed cell by cell; one over 9 x 8 (72) is not.
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxBoxCells) {
        wide_.push_back(id);
        return;
    }
    for (std::int64_t ix = x0; ix <= x1; ++ix)
        for (std::int64_t iy = y0; iy <= y1; ++iy)
            add(ix, iy, id);
}

std::vector<int> BucketGrid::query(const QPointF& p, double reach) const
{
    std::vector<int> out = wide_;
    const std::int64_t x0 = cell_of(p.x() - reach), x1 = cell_of(p.x() + reach);
    const std::int64_t y0 = cell_of(p.y() - reach), y1 = cell_of(p.y() + reach);
    for (std::int64_t ix = x0; ix <= x1; ++ix)
        for (std::int64_t iy = y0; iy <= y1; ++iy)
            if (const std::vector<int>* b = bucket(ix, iy))
                out.insert(out.end(), b->begin(), b->end());
    // A box is listed in each cell it covers, so the same id can be gathered several times; unique
    // needs the sort first.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::optional<int> BucketGrid::nearest(const QPointF& p, const std::vector<QPointF>& positions) const
{
    if (!any_point_)
        return std::nullopt;
    const std::int64_t cx = cell_of(p.x()), cy = cell_of(p.y());
    // The ring that reaches the farthest occupied cell: from column 0 with points in columns -2 to
    // 5, at least 5.
    const std::int64_t last_ring = std::max({std::abs(cx - min_x_), std::abs(cx - max_x_), std::abs(cy - min_y_),
                                             std::abs(cy - max_y_)});
    std::optional<int> best;
    double best_d = 0.0;
    auto consider = [&](std::int64_t ix, std::int64_t iy) {
        if (const std::vector<int>* b = bucket(ix, iy))
            for (int id : *b) {
                const QPointF d = positions[static_cast<std::size_t>(id)] - p;
                const double dist = std::hypot(d.x(), d.y());
                if (!best || dist < best_d || (dist == best_d && id < *best)) {
                    best = id;
                    best_d = dist;
                }
            }
    };
    for (std::int64_t r = 0; r <= last_ring; ++r) {
        for (std::int64_t ix = cx - r; ix <= cx + r; ++ix) {
            consider(ix, cy - r);
            if (r > 0)
                consider(ix, cy + r);
        }
        // The side columns leave out the corners, which the rows above have already visited.
        for (std::int64_t iy = cy - r + 1; iy <= cy + r - 1; ++iy) {
            consider(cx - r, iy);
            consider(cx + r, iy);
        }
        // Items of the next ring lie at least r cells away.
        if (best && best_d < static_cast<double>(r) * cell_)
            return best;
    }
    return best;
}
