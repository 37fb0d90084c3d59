#pragma once
// View arithmetic of the canvas input: the wheel step about the cursor.
#include "model/scene_state.h"

#include <QPointF>

#include <optional>

struct ViewState {
    double zoom_factor = 1.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
};

constexpr double kWheelZoomIn = 1.5;
constexpr double kWheelZoomOut = 0.67; // not 1 / 1.5: in then out leaves 1.005
// The view's scale stays within these pixels per metre, whatever the extent: survey
// coordinates then map exactly, and one stray point far away still allows close views.
constexpr double kMinPixelsPerMetre = 1e-6;
constexpr double kMaxPixelsPerMetre = 1e4;

// The zoom factor a step from old_zoom toward wanted ends at: the scale (base_scale x
// factor) kept within the bounds above, and never a move against the step's direction
// (a view already past a bound stays where it is). Steps, the wheel and the zoom window
// all pass through here.
double bounded_zoom(double base_scale, double old_zoom, double wanted);
// base_scale of a mapping for bounded_zoom: the fit scale, or 1 when nothing is mapped
// (the scale is then the zoom factor itself).
double zoom_base_scale(const SceneState& state);

// +1 for a positive vertical wheel delta, else -1: a purely horizontal turn zooms out,
// and every event is one step whatever its size.
inline int wheel_direction(int vertical_angle_delta) { return vertical_angle_delta > 0 ? 1 : -1; }

// One wheel step about `pos` under the canvas mapping `state` (built with the current
// zoom and offsets): the plan point under `pos` stays under it. Nothing for an
// invalid state (no extent to map through).
std::optional<ViewState> zoom_about_point(const SceneState& state, double zoom_factor, int direction, QPointF pos);
