#include "canvas/layer_row_subsets.h"

#include "canvas/list_runs.h"
#include "canvas/workers.h"

#include <QRectF>
#include <QTransform>

std::vector<TinEdge> tin_edges_for_rows(const SceneState& state, const std::vector<TinEdge>& edges, int top,
                                        int bottom)
{
    bool invertible = false;
    const QTransform inv = state.transform().inverted(&invertible);
    if (!invertible)
        return edges;
    // The rows' box as render_tin_surface_rows makes it for any band inside them: a band's
    // box lies within this one, so no edge it draws is left out.
    const QRectF box = inv.mapRect(QRectF(-100.0, top - 2.0, state.width + 200.0, bottom - top + 4.0));
    const double bx0 = box.left(), bx1 = box.right(), by0 = box.top(), by1 = box.bottom();
    return gather_on_workers<TinEdge>(edges.size(), [&](std::size_t i, std::vector<TinEdge>& out) {
        const TinEdge& t = edges[i];
        const double ex0 = std::min(t.a.x(), t.b.x()), ex1 = std::max(t.a.x(), t.b.x());
        const double ey0 = std::min(t.a.y(), t.b.y()), ey1 = std::max(t.a.y(), t.b.y());
        if (ex1 < bx0 || ex0 > bx1 || ey1 < by0 || ey0 > by1)
            return;
        out.push_back(t);
    });
}

std::vector<std::size_t> point_entries_for_rows(const SceneState& state, const PointsPayload& points, double top,
                                                double bottom)
{
    return gather_on_workers<std::size_t>(points.entries.size(), [&](std::size_t i, std::vector<std::size_t>& out) {
        const QPointF& pos = points.entries[i].pos;
        const double y = state.to_screen_coords(pos.x(), pos.y()).y();
        if (y >= top && y < bottom)
            out.push_back(i);
    });
}
