#pragma once
// The TIN edges by plane cell, so that the strips a pan step uncovers are drawn from the
// few edges that can reach them instead of from a walk of the whole list (at 10^6 points,
// 3 x 10^6 edges walked twice a step). Widget-free.
#include "canvas/paint_layers.h"

#include <QRectF>

#include <cstdint>
#include <vector>

class TinEdgeGrid {
public:
    // Indexes the edges of the spans by their list positions (in span order).
    void build(const TinEdgeSpans& edges);
    void clear();
    std::size_t size() const { return count_; }
    // Every edge whose box may meet the plane box, in list order (a few that do not may come
    // too): the painters' own box test keeps what a walk of the whole list keeps. Spans of
    // another length than the grid was built from give every edge.
    std::vector<TinEdge> edges_meeting(const TinEdgeSpans& edges, const QRectF& box) const;

private:
    std::size_t count_ = 0;
    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    int columns_ = 0, rows_ = 0;
    // Cell c (row-major) holds items_[starts_[c] .. starts_[c + 1]), ascending; edges longer
    // than a cell or not finite are in long_, ascending, and meet every box.
    std::vector<std::uint32_t> starts_, items_, long_;
};
