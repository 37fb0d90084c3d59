#include "input/view_math.h"

#include <algorithm>
#include <cmath>

std::optional<ViewState> zoom_about_point(const SceneState& state, double zoom_factor, int direction, QPointF pos)
{
    if (!state.valid || !(state.scale > 0.0))
        return std::nullopt;
    const double east = state.min_east + (pos.x() - state.padding - state.offset_x) / state.scale;
    const double north = state.min_north + (state.height - pos.y() - state.padding - state.offset_y) / state.scale;
    if (!std::isfinite(east) || !std::isfinite(north))
        return std::nullopt;
    const double factor = direction > 0 ? kWheelZoomIn : kWheelZoomOut;
    ViewState v;
    v.zoom_factor = std::min(kZoomMax, std::max(kZoomMin, zoom_factor * factor));
    // The painter floors the scale at 1e-9; the same floor keeps the fixed point exact.
    const double scale = std::max(state.base_scale * v.zoom_factor, 1e-9);
    v.offset_x = pos.x() - (state.padding + (east - state.min_east) * scale);
    v.offset_y = state.height - pos.y() - (state.padding + (north - state.min_north) * scale);
    return v;
}
