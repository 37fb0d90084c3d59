#pragma once
// The canvas's profile mode: "select_line" picks a line or polyline of the drawing,
// "select_start" takes the end vertex nearer to the click as PK0 and hands the line to
// the profile settings. Stop, the context menu and the press body are the canvas's
// mode services (input/mode_services.h).
#include <QPointF>

#include <vector>

class DrawingWidget;

void start_profile_select_line_mode(DrawingWidget& w);
// Starts at "select_start" with a copy of a loaded line.
void start_profile_with_polyline(DrawingWidget& w, const std::vector<QPointF>& polyline_points,
                                 const std::vector<bool>& original_flags);
