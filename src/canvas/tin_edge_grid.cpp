#include "canvas/tin_edge_grid.h"

#include "canvas/workers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Calls f(position, edge) for the list positions [begin, end) of the spans.
template <typename F>
void for_positions(const TinEdgeSpans& edges, std::size_t begin, std::size_t end, const F& f)
{
    std::size_t at = 0;
    for (const auto& [data, n] : edges.parts) {
        const std::size_t from = std::clamp(begin, at, at + n), to = std::clamp(end, at, at + n);
        for (std::size_t i = from; i < to; ++i)
            f(i, data[i - at]);
        at += n;
        if (at >= end)
            return;
    }
}

struct Box {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
};

bool finite_edge(const TinEdge& e)
{
    return std::isfinite(e.a.x()) && std::isfinite(e.a.y()) && std::isfinite(e.b.x()) && std::isfinite(e.b.y());
}

// Enough edges a cell that the cells' own list stays small, few enough that a strip of a
// few pixels reads a small part of the list.
constexpr double kEdgesPerCell = 16.0;
constexpr int kMaxSide = 4096;

} // namespace

void TinEdgeGrid::clear()
{
    count_ = 0;
    columns_ = rows_ = 0;
    starts_.clear();
    items_.clear();
    long_.clear();
}

void TinEdgeGrid::build(const TinEdgeSpans& edges)
{
    clear();
    const std::size_t n = edges.size();
    if (n == 0 || n > std::numeric_limits<std::uint32_t>::max())
        return;
    const int parts = n < 200000 ? 1 : canvas_worker_count();
    auto range = [&](int p) {
        return std::make_pair(n * std::size_t(p) / std::size_t(parts), n * std::size_t(p + 1) / std::size_t(parts));
    };
    // 1. The extent of the finite edges.
    std::vector<Box> boxes(static_cast<std::size_t>(parts));
    run_on_workers(parts, [&](int p) {
        Box& b = boxes[std::size_t(p)];
        const auto [begin, end] = range(p);
        for_positions(edges, begin, end, [&](std::size_t, const TinEdge& e) {
            if (!finite_edge(e))
                return;
            b.x0 = std::min({b.x0, e.a.x(), e.b.x()});
            b.x1 = std::max({b.x1, e.a.x(), e.b.x()});
            b.y0 = std::min({b.y0, e.a.y(), e.b.y()});
            b.y1 = std::max({b.y1, e.a.y(), e.b.y()});
        });
    });
    Box all;
    for (const Box& b : boxes) {
        all.x0 = std::min(all.x0, b.x0);
        all.x1 = std::max(all.x1, b.x1);
        all.y0 = std::min(all.y0, b.y0);
        all.y1 = std::max(all.y1, b.y1);
    }
    count_ = n;
    x0_ = all.x0;
    y0_ = all.y0;
    const double w = all.x1 - all.x0, h = all.y1 - all.y0;
    const double area = std::max(w, 1e-9) * std::max(h, 1e-9);
    cell_ = std::sqrt(area * kEdgesPerCell / double(n));
    if (!(all.x1 >= all.x0) || !std::isfinite(cell_) || !(cell_ > 0.0))
        cell_ = 1.0;
    cell_ = std::max({cell_, w / kMaxSide, h / kMaxSide});
    columns_ = std::clamp(static_cast<int>(std::floor(w / cell_)) + 1, 1, kMaxSide);
    rows_ = std::clamp(static_cast<int>(std::floor(h / cell_)) + 1, 1, kMaxSide);
    const std::size_t cells = std::size_t(columns_) * std::size_t(rows_);
    // The cell of an edge no longer than a cell is that of its least corner; -1: long.
    auto cell_of = [this](const TinEdge& e) -> long {
        if (!finite_edge(e))
            return -1;
        const double ex0 = std::min(e.a.x(), e.b.x()), ex1 = std::max(e.a.x(), e.b.x());
        const double ey0 = std::min(e.a.y(), e.b.y()), ey1 = std::max(e.a.y(), e.b.y());
        if (ex1 - ex0 > cell_ || ey1 - ey0 > cell_)
            return -1;
        const int cx = std::clamp(static_cast<int>(std::floor((ex0 - x0_) / cell_)), 0, columns_ - 1);
        const int cy = std::clamp(static_cast<int>(std::floor((ey0 - y0_) / cell_)), 0, rows_ - 1);
        return long(cy) * columns_ + cx;
    };
    // 2. Counts by part and cell, so that each cell lists its edges in list order.
    std::vector<std::vector<std::uint32_t>> counts(static_cast<std::size_t>(parts));
    std::vector<std::vector<std::uint32_t>> longs(static_cast<std::size_t>(parts));
    run_on_workers(parts, [&](int p) {
        std::vector<std::uint32_t>& c = counts[std::size_t(p)];
        c.assign(cells, 0);
        const auto [begin, end] = range(p);
        for_positions(edges, begin, end, [&](std::size_t i, const TinEdge& e) {
            const long k = cell_of(e);
            if (k < 0)
                longs[std::size_t(p)].push_back(static_cast<std::uint32_t>(i));
            else
                ++c[std::size_t(k)];
        });
    });
    starts_.assign(cells + 1, 0);
    std::uint32_t at = 0;
    for (std::size_t k = 0; k < cells; ++k) {
        starts_[k] = at;
        for (std::vector<std::uint32_t>& c : counts) {
            const std::uint32_t here = c[k];
            c[k] = at;  // where this part's edges of the cell go
            at += here;
        }
    }
    starts_[cells] = at;
    items_.resize(at);
    // 3. The edges into their cells.
    run_on_workers(parts, [&](int p) {
        std::vector<std::uint32_t>& next = counts[std::size_t(p)];
        const auto [begin, end] = range(p);
        for_positions(edges, begin, end, [&](std::size_t i, const TinEdge& e) {
            const long k = cell_of(e);
            if (k >= 0)
                items_[next[std::size_t(k)]++] = static_cast<std::uint32_t>(i);
        });
    });
    for (const std::vector<std::uint32_t>& l : longs)
        long_.insert(long_.end(), l.begin(), l.end());
}

std::vector<TinEdge> TinEdgeGrid::edges_meeting(const TinEdgeSpans& edges, const QRectF& box) const
{
    std::vector<TinEdge> out;
    std::vector<std::uint32_t> positions;
    const double bx0 = box.left(), bx1 = box.right(), by0 = box.top(), by1 = box.bottom();
    if (edges.size() != count_) {
        // Not the list it was built from: every edge.
        out.reserve(edges.size());
        for (const auto& [data, n] : edges.parts)
            out.insert(out.end(), data, data + n);
        return out;
    }
    if (std::isfinite(bx0) && std::isfinite(bx1) && std::isfinite(by0) && std::isfinite(by1) && columns_ > 0) {
        // An edge of cell c starts within it and reaches at most one cell further (one
        // more below absorbs the rounding of its length); cell numbers grow with the
        // position, so none beyond the box's last cell starts within the box.
        auto column = [this](double x) {
            return static_cast<int>(std::clamp(std::floor((x - x0_) / cell_), -1.0, double(columns_)));
        };
        auto row = [this](double y) {
            return static_cast<int>(std::clamp(std::floor((y - y0_) / cell_), -1.0, double(rows_)));
        };
        const int c0 = std::max(0, column(bx0) - 2), c1 = std::min(columns_ - 1, column(bx1));
        const int r0 = std::max(0, row(by0) - 2), r1 = std::min(rows_ - 1, row(by1));
        for (int r = r0; r <= r1; ++r) {
            const std::size_t first = std::size_t(r) * std::size_t(columns_);
            if (c0 <= c1)
                positions.insert(positions.end(), items_.begin() + starts_[first + std::size_t(c0)],
                                 items_.begin() + starts_[first + std::size_t(c1) + 1]);
        }
        positions.insert(positions.end(), long_.begin(), long_.end());
        std::sort(positions.begin(), positions.end());
    } else {
        positions.resize(count_);
        for (std::size_t i = 0; i < count_; ++i)
            positions[i] = static_cast<std::uint32_t>(i);
    }
    out.reserve(positions.size());
    std::size_t at = 0, k = 0;
    for (const auto& [data, n] : edges.parts) {
        for (; k < positions.size() && positions[k] < at + n; ++k)
            out.push_back(data[positions[k] - at]);
        at += n;
    }
    return out;
}
