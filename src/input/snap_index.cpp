/*
 * Finds the survey point nearest to a pixel, either by scanning the list or through a uniform grid
 * over plan coordinates. Building the index copies the list, sorts its finite points into cells by
 * counting, and sets the non-finite ones aside. A query turns the pixel circle into a block of
 * cells and puts each candidate through one exact test in pixels, which also settles ties. The
 * index must be built before it can answer; a query on a cleared one returns a hit with a null
 * point.
 */
#include "input/snap_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

inline double screen_distance(const SceneState& state, const Point& p, QPointF pos)
{
    const QPointF s = state.to_screen_coords(p.east, p.north);
    return std::hypot(s.x() - pos.x(), s.y() - pos.y());
}

} // namespace

std::optional<SnapHit> nearest_point_linear(const std::vector<PointPtr>& points, const SceneState& state,
                                            QPointF screen_pos, double radius_px, const Point* exclude)
{
    // An empty list gives no value, while a list with nothing in range gives a hit whose point is
    // null; callers have to check for both.
    if (points.empty())
        return std::nullopt;
    SnapHit best;
    double best_d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const PointPtr& p = points[i];
        if (!p || p.get() == exclude)
            continue;
        const double d = screen_distance(state, *p, screen_pos);
        // The strict comparison keeps the earlier of two equal distances, and a point exactly on
        // the radius counts. A NaN distance fails the test and is skipped.
        if (d < best_d && d <= radius_px) {
            best_d = d;
            best.point = p;
            best.distance = d;
            best.index = i;
        }
    }
    return best;
}

void SurveyPointSnapIndex::clear()
{
    built_ = false;
    handle_ = Handle{};
    points_.clear();
    items_.clear();
    cell_start_.clear();
    overflow_.clear();
    cols_ = rows_ = 0;
}

void SurveyPointSnapIndex::build(const std::vector<PointPtr>& points, const Handle& handle)
{
    clear();
    // The whole list is copied, null entries included, so an item's index is also its position in
    // the caller's list.
    points_ = points;
    handle_ = handle;
    // Set before the early return below, so a list without finite points still counts as built for
    // its handle and is not rebuilt on each query.
    built_ = true;

    double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
    double max_x = -min_x, max_y = -min_x;
    std::size_t finite = 0;
    for (const PointPtr& p : points_) {
        if (!p || !std::isfinite(p->east) || !std::isfinite(p->north))
            continue;
        min_x = std::min(min_x, p->east);
        max_x = std::max(max_x, p->east);
        min_y = std::min(min_y, p->north);
        max_y = std::max(max_y, p->north);
        ++finite;
    }
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const Point* p = points_[i].get();
        if (p && !(std::isfinite(p->east) && std::isfinite(p->north)))
            overflow_.push_back({p->east, p->north, i});
    }
    if (finite == 0)
        return;

    // About two points per cell on an even spread; at most 2048 cells a side.
    const double w = std::max(max_x - min_x, 0.0);
    const double h = std::max(max_y - min_y, 0.0);
    const double area = std::max(w * h, 0.0);
    // Example: 1000 points over 100 by 50 give sqrt(2 * 5000 / 1000) = 3.16 a side, about 500
    // cells. Points on one axis-parallel line have no area, so the length is divided instead: 100
    // points over 300 give 300 / 50 = 6.
    double cell = area > 0.0 ? std::sqrt(2.0 * area / double(finite)) : std::max(w, h) / std::max<double>(1.0, double(finite) / 2.0);
    // Reached when all points coincide (size 0) or the area overflows; any positive size will do
    // before the limit on the next line.
    if (!(cell > 0.0) || !std::isfinite(cell))
        cell = 1.0;
    cell = std::max({cell, w / 2048.0, h / 2048.0});
    cell_ = cell;
    x0_ = min_x;
    y0_ = min_y;
    // The extra one gives the far edge a cell: a width of 100 with cells of 10 makes 11 columns,
    // and the point at 100 falls in column 10.
    cols_ = std::max(1, std::min(2048, int(std::floor(w / cell)) + 1));
    rows_ = std::max(1, std::min(2048, int(std::floor(h / cell)) + 1));

    auto cell_of = [&](const Point& p) {
        int cx = int(std::floor((p.east - x0_) / cell_));
        int cy = int(std::floor((p.north - y0_) / cell_));
        // With the column count capped at 2048, a point on the far edge can compute to column
        // 2048; the clamp puts it in the last one.
        cx = std::clamp(cx, 0, cols_ - 1);
        cy = std::clamp(cy, 0, rows_ - 1);
        return std::size_t(cy) * std::size_t(cols_) + std::size_t(cx);
    };
    const std::size_t ncells = std::size_t(cols_) * std::size_t(rows_);
    cell_start_.assign(ncells + 1, 0);
    for (const PointPtr& p : points_) {
        // Counted one slot ahead, so that the running sum below turns counts into starts: cells
        // holding 2, 0 and 3 points give 0, 2, 0, 3 and then 0, 2, 2, 5.
        if (p && std::isfinite(p->east) && std::isfinite(p->north))
            ++cell_start_[cell_of(*p) + 1];
    }
    for (std::size_t c = 0; c < ncells; ++c)
        cell_start_[c + 1] += cell_start_[c];
    items_.resize(finite);
    // A working copy of the starts moves forward as items are placed, leaving the real offsets
    // intact for queries.
    std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const Point* p = points_[i].get();
        if (p && std::isfinite(p->east) && std::isfinite(p->north))
            items_[fill[cell_of(*p)]++] = {p->east, p->north, i};
    }
}

void SurveyPointSnapIndex::consider(const Item& it, const SceneState& state, QPointF pos, double radius_px,
                                    const Point* exclude, SnapHit& best, const Point*& best_raw) const
{
    // The same arithmetic as SceneState::to_screen_coords, so distances equal the scan's.
    const double sx = state.padding + (it.east - state.min_east) * state.scale + state.offset_x;
    const double sy = state.height - (state.padding + (it.north - state.min_north) * state.scale + state.offset_y);
    const double dx = sx - pos.x(), dy = sy - pos.y();
    // Cheap reject well outside the radius; the exact test follows.
    if (dx * dx + dy * dy > radius_px * radius_px * (1.0 + 1e-6) + 1e-12)
        return;
    const Point* p = points_[it.index].get();
    if (p == exclude)
        return;
    const double d = std::hypot(dx, dy);
    if (!(d <= radius_px))
        return;
    // Cells are not visited in list order, so equal distances are settled by the lower index; that
    // is what makes the result match the scan.
    if (!best_raw || d < best.distance || (d == best.distance && it.index < best.index)) {
        best_raw = p;
        best.distance = d;
        best.index = it.index;
    }
}

SnapHit SurveyPointSnapIndex::nearest(const SceneState& state, QPointF pos, double radius_px,
                                      const Point* exclude) const
{
    SnapHit best;
    const Point* best_raw = nullptr;
    // Candidates are tracked by raw pointer and index; the shared pointer is copied once, for the
    // winner.
    auto finish = [&]() {
        if (best_raw)
            best.point = points_[best.index];
        return best;
    };
    // Written as a negated comparison so that a NaN radius is turned away along with a negative
    // one.
    if (!built_ || points_.empty() || !(radius_px >= 0.0))
        return best;

    for (const Item& it : overflow_)
        consider(it, state, pos, radius_px, exclude, best, best_raw);
    if (items_.empty())
        return finish();

    const double scale = state.scale;
    // The inverse of the mapping in consider(); north is taken from the height because screen y
    // runs downwards.
    const double wx = state.min_east + (pos.x() - state.padding - state.offset_x) / scale;
    const double wy = state.min_north + (state.height - pos.y() - state.padding - state.offset_y) / scale;
    // A small margin: the exact test below is made in pixels.
    const double rw = radius_px / scale * (1.0 + 1e-9) + cell_ * 1e-9;
    const double fx0 = std::floor((wx - rw - x0_) / cell_), fx1 = std::floor((wx + rw - x0_) / cell_);
    const double fy0 = std::floor((wy - rw - y0_) / cell_), fy1 = std::floor((wy + rw - y0_) / cell_);
    const bool finite = std::isfinite(fx0) && std::isfinite(fx1) && std::isfinite(fy0) && std::isfinite(fy1);
    // Every indexed point lies inside the grid, so a circle whose block misses it has nothing to
    // find there.
    if (finite && (fx1 < 0 || fy1 < 0 || fx0 > cols_ - 1 || fy0 > rows_ - 1))
        return finish();
    // Cells in the clamped block: columns 0 to 5 by rows 2 to 3 make 6 * 2 = 12. Kept in floating
    // point, since the unclamped bounds can be huge.
    const double span = finite ? (std::min<double>(fx1, cols_ - 1) - std::max<double>(fx0, 0) + 1)
                                     * (std::min<double>(fy1, rows_ - 1) - std::max<double>(fy0, 0) + 1)
                               : std::numeric_limits<double>::infinity();
    if (!finite || span > double(items_.size())) {
        // The circle covers more cells than there are points: scanning them all is cheaper.
        for (const Item& it : items_)
            consider(it, state, pos, radius_px, exclude, best, best_raw);
        return finish();
    }
    // Clamp while still floating: the bounds may lie far outside the int range.
    const int cx0 = int(std::max(fx0, 0.0)), cx1 = int(std::min(fx1, double(cols_ - 1)));
    const int cy0 = int(std::max(fy0, 0.0)), cy1 = int(std::min(fy1, double(rows_ - 1)));
    for (int cy = cy0; cy <= cy1; ++cy) {
        const std::size_t row = std::size_t(cy) * std::size_t(cols_);
        for (std::size_t c = row + cx0; c <= row + std::size_t(cx1); ++c) {
            for (std::uint32_t k = cell_start_[c]; k < cell_start_[c + 1]; ++k)
                consider(items_[k], state, pos, radius_px, exclude, best, best_raw);
        }
    }
    return finish();
}
