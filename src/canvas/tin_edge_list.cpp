#include "canvas/tin_edge_list.h"

#include "canvas/list_runs.h"
#include "canvas/workers.h"

#include <QRectF>
#include <QTransform>

#include <cmath>
#include <limits>

namespace {

TinEdgeList::BlockBox box_of_block(const std::vector<TinEdge>& edges)
{
    TinEdgeList::BlockBox b;
    b.x0 = b.y0 = std::numeric_limits<double>::infinity();
    b.x1 = b.y1 = -std::numeric_limits<double>::infinity();
    for (const TinEdge& e : edges) {
        for (const QPointF& p : {e.a, e.b}) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                b.open = true;
            b.x0 = std::min(b.x0, p.x());
            b.x1 = std::max(b.x1, p.x());
            b.y0 = std::min(b.y0, p.y());
            b.y1 = std::max(b.y1, p.y());
        }
    }
    return b;
}

} // namespace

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
        for (std::size_t m = static_cast<std::size_t>(p); m < missing.size(); m += static_cast<std::size_t>(parts))
            out[missing[m]] = box_of_block(blocks[missing[m]]);
    });
    boxes_.clear();
    for (std::size_t b = 0; b < blocks.size(); ++b)
        boxes_.emplace(stamps[b], out[b]);
    return out;
}

std::vector<TinEdge> tin_list_edges_for_rows(const SceneState& state, const TinEdgeList& edges, int top, int bottom)
{
    bool invertible = false;
    const QTransform inv = state.transform().inverted(&invertible);
    if (!invertible)
        return edges.flat();
    // The rows' box as render_tin_surface_rows makes it for any band inside them: a band's
    // box lies within this one, so no edge it draws is left out.
    const QRectF box = inv.mapRect(QRectF(-100.0, top - 2.0, state.width + 200.0, bottom - top + 4.0));
    const double bx0 = box.left(), bx1 = box.right(), by0 = box.top(), by1 = box.bottom();
    const TinEdgeSpans spans = edges;
    // Blocks whose box misses the rows' box hold no edge that meets it.
    std::vector<TinEdgeList::BlockBox> boxes = edges.block_boxes();
    if (boxes.size() != spans.parts.size())
        boxes.assign(spans.parts.size(), TinEdgeList::BlockBox{0, 0, 0, 0, true});
    // Whole blocks of the list to each worker, gathered in order.
    const std::size_t nb = spans.parts.size();
    const int parts = edges.size() < kWorkersFrom ? 1 : canvas_worker_count();
    std::vector<std::vector<TinEdge>> found(static_cast<std::size_t>(parts));
    run_on_workers(parts, [&](int p) {
        std::vector<TinEdge>& out = found[static_cast<std::size_t>(p)];
        const std::size_t from = nb * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t to = nb * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        for (std::size_t s = from; s < to; ++s) {
            const TinEdgeList::BlockBox& bb = boxes[s];
            if (!bb.open && (bb.x1 < bx0 || bb.x0 > bx1 || bb.y1 < by0 || bb.y0 > by1))
                continue;
            for (std::size_t i = 0; i < spans.parts[s].second; ++i) {
                const TinEdge& t = spans.parts[s].first[i];
                const double ex0 = std::min(t.a.x(), t.b.x()), ex1 = std::max(t.a.x(), t.b.x());
                const double ey0 = std::min(t.a.y(), t.b.y()), ey1 = std::max(t.a.y(), t.b.y());
                if (ex1 < bx0 || ex0 > bx1 || ey1 < by0 || ey0 > by1)
                    continue;
                out.push_back(t);
            }
        }
    });
    return joined_parts(found);
}
