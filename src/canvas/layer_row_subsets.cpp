/*
 * Selects the points whose mapped position falls into a horizontal band of the frame; the band
 * includes its top and excludes its bottom, so adjoining bands never share a point.
 */
#include "canvas/layer_row_subsets.h"

#include "canvas/list_runs.h"
#include "canvas/workers.h"

#include <QRectF>
#include <QTransform>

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
