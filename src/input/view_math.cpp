/*
 * Computes the view after one wheel step. zoom_about_point inverts the canvas mapping to find the
 * plan point under the cursor, takes the new factor from bounded_zoom, then solves the mapping for
 * matching offsets. Nothing is stored; the caller applies the result.
 */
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
    v.zoom_factor = bounded_zoom(zoom_base_scale(state), zoom_factor, zoom_factor * factor);
    // The painter floors the scale at 1e-9; the same floor keeps the fixed point exact.
    const double scale = std::max(state.base_scale * v.zoom_factor, 1e-9);
    // With padding 20, offset 0, scale 2 and min_east 100, x 220 is east 200; at scale 3 the
    // offset becomes 220 - (20 + 300) = -100.
    v.offset_x = pos.x() - (state.padding + (east - state.min_east) * scale);
    v.offset_y = state.height - pos.y() - (state.padding + (north - state.min_north) * scale);
    return v;
}

double zoom_base_scale(const SceneState& state)
{
    return state.valid && state.base_scale > 0.0 && std::isfinite(state.base_scale) ? state.base_scale : 1.0;
}

double bounded_zoom(double base_scale, double old_zoom, double wanted)
{
    if (!std::isfinite(wanted) || !(base_scale > 0.0) || wanted == old_zoom)
        return old_zoom;
    const double lo = kMinPixelsPerMetre / base_scale;
    const double hi = kMaxPixelsPerMetre / base_scale;
    // With base_scale 2, hi is 5000: from 4000 a wanted 6000 ends at 5000, while an old 7000 stays
    // 7000.
    if (wanted > old_zoom)
        return std::max(old_zoom, std::min(wanted, hi));
    return std::min(old_zoom, std::max(wanted, lo));
}
