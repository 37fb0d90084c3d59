/*
 * Keeps a plane box for each block of the TIN edge list and uses the boxes to pick the blocks a
 * band of frame rows needs. Boxes are cached under the blocks' stamps, so a later call reads just
 * the blocks whose stamp has no box yet. The row query expects the result of block_boxes() for the
 * same list, since it pairs boxes with spans by index.
 */
#include "canvas/tin_edge_list.h"

#include "canvas/list_runs.h"
#include "canvas/workers.h"

#include <QRectF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>

TinEdgeList::BlockBox TinEdgeList::BlockBox::none()
{
    // Inverted infinities: the first finite end taken sets all four sides, and a box left as it is
    // meets no finite box.
    BlockBox b;
    b.x0 = b.y0 = std::numeric_limits<double>::infinity();
    b.x1 = b.y1 = -std::numeric_limits<double>::infinity();
    return b;
}

void TinEdgeList::BlockBox::take(const BlockBox& later)
{
    open = open || later.open;
    x0 = std::min(x0, later.x0);
    x1 = std::max(x1, later.x1);
    y0 = std::min(y0, later.y0);
    y1 = std::max(y1, later.y1);
}

namespace {

TinEdgeList::BlockBox box_of_block(const std::vector<TinEdge>& edges)
{
    TinEdgeList::BlockBox b = TinEdgeList::BlockBox::none();
    for (const TinEdge& e : edges)
        b.take(e);
    return b;
}

} // namespace

void TinEdgeList::keep_block_boxes(const std::vector<BlockBox>& boxes)
{
    const std::vector<std::uint64_t>& stamps = edges_.stamps();
    // Boxes that don't pair one to one with the blocks are ignored; block_boxes() then works out
    // what it lacks.
    if (boxes.size() != stamps.size())
        return;
    boxes_.clear();
    for (std::size_t b = 0; b < stamps.size(); ++b)
        boxes_.emplace(stamps[b], boxes[b]);
}

std::vector<TinEdgeList::BlockBox> TinEdgeList::block_boxes() const
{
    const std::vector<std::vector<TinEdge>>& blocks = edges_.blocks();
    const std::vector<std::uint64_t>& stamps = edges_.stamps();
    std::vector<BlockBox> out(blocks.size());
    std::vector<std::size_t> missing;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const auto it = boxes_.find(stamps[b]);
        if (it != boxes_.end())
            out[b] = it->second;
        else
            missing.push_back(b);
    }
    const int parts = missing.size() * BlockList<TinEdge>::kBlock < kWorkersFrom ? 1 : canvas_worker_count();
    run_on_workers(parts, [&](int p) {
        // Workers stride through the missing blocks and write separate elements of `out`; the
        // cache itself is touched outside the parallel run.
        for (std::size_t m = static_cast<std::size_t>(p); m < missing.size(); m += static_cast<std::size_t>(parts))
            out[missing[m]] = box_of_block(blocks[missing[m]]);
    });
    // Refilled from the current blocks alone, so boxes of replaced blocks don't pile up.
    boxes_.clear();
    for (std::size_t b = 0; b < blocks.size(); ++b)
        boxes_.emplace(stamps[b], out[b]);
    return out;
}

TinEdgeSpans tin_list_spans_for_rows(const SceneState& state, const TinEdgeList& edges,
                                     const std::vector<TinEdgeList::BlockBox>& boxes, int top, int bottom)
{
    const TinEdgeSpans all = edges;
    bool invertible = false;
    const QTransform inv = state.transform().inverted(&invertible);
    if (!invertible || boxes.size() != all.parts.size())
        return all;
    // Rows 10 to 20 give y from 8 to 22, with 100 pixels extra at either side.
    const QRectF box = inv.mapRect(QRectF(-100.0, top - 2.0, state.width + 200.0, bottom - top + 4.0));
    const double bx0 = box.left(), bx1 = box.right(), by0 = box.top(), by1 = box.bottom();
    TinEdgeSpans out;
    for (std::size_t s = 0; s < all.parts.size(); ++s) {
        const TinEdgeList::BlockBox& bb = boxes[s];
        if (bb.open || !(bb.x1 < bx0 || bb.x0 > bx1 || bb.y1 < by0 || bb.y0 > by1))
            out.add(all.parts[s].first, all.parts[s].second);
    }
    return out;
}
