#pragma once
// The constructions of the COGO point modes for the canvas's current picks, values and
// cursor, shared by the creation and the previews.
#include <QPointF>

#include <optional>

class ModeCanvas;

namespace cogo {

// Whether the cursor (the last mouse position) lies right of p1 -> p2 on the screen,
// under the canvas's one world-to-screen mapping.
bool cursor_right(ModeCanvas& w, const QPointF& p1, const QPointF& p2);
// The new point of each mode from two (four) picks and its values; nothing while they
// are incomplete or the construction has no result.
std::optional<QPointF> perpendicular_result(ModeCanvas& w);
std::optional<QPointF> polar_result(ModeCanvas& w);
std::optional<QPointF> line_result(ModeCanvas& w);
std::optional<QPointF> linear_intersection_result(ModeCanvas& w);
std::optional<QPointF> line_intersection_result(ModeCanvas& w);

} // namespace cogo
