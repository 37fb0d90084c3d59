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
constexpr double kZoomMin = 0.0001;
constexpr double kZoomMax = 10000.0;

// +1 for a positive vertical wheel delta, else -1: a purely horizontal turn zooms out,
// and every event is one step whatever its size.
inline int wheel_direction(int vertical_angle_delta) { return vertical_angle_delta > 0 ? 1 : -1; }

// One wheel step about `pos` under the canvas mapping `state` (built with the current
// zoom and offsets): the plan point under `pos` stays under it. Nothing for an
// invalid state (no extent to map through).
std::optional<ViewState> zoom_about_point(const SceneState& state, double zoom_factor, int direction, QPointF pos);
