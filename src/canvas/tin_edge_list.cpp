#include "canvas/tin_edge_list.h"

#include "canvas/list_runs.h"
#include "canvas/workers.h"

#include <QRectF>
#include <QTransform>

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
    // Whole blocks of the list to each worker, gathered in order.
    const std::size_t nb = spans.parts.size();
    const int parts = edges.size() < kWorkersFrom ? 1 : canvas_worker_count();
    std::vector<std::vector<TinEdge>> found(static_cast<std::size_t>(parts));
    run_on_workers(parts, [&](int p) {
        std::vector<TinEdge>& out = found[static_cast<std::size_t>(p)];
        const std::size_t from = nb * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts);
        const std::size_t to = nb * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts);
        for (std::size_t s = from; s < to; ++s)
            for (std::size_t i = 0; i < spans.parts[s].second; ++i) {
                const TinEdge& t = spans.parts[s].first[i];
                const double ex0 = std::min(t.a.x(), t.b.x()), ex1 = std::max(t.a.x(), t.b.x());
                const double ey0 = std::min(t.a.y(), t.b.y()), ey1 = std::max(t.a.y(), t.b.y());
                if (ex1 < bx0 || ex0 > bx1 || ey1 < by0 || ey0 > by1)
                    continue;
                out.push_back(t);
            }
    });
    if (parts == 1)
        return std::move(found.front());
    std::vector<TinEdge> all;
    for (const auto& f : found)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}
