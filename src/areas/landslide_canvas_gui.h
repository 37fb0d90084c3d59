#pragma once
// The landslide on the canvas: its capture (one tool, the canvas's flag and its copy of
// the picks for the preview), its pick for deletion (inside the stored contour only), its
// deletion as one undo step, its painter hook and its run handler.
#include "canvas/paint_services.h"
#include "areas/landslide_capture_tool.h"

#include <QPoint>

#include <optional>

class ModeCanvas;
struct PaintHooks;

LandslideCaptureTool* landslide_capture_tool(ModeCanvas& canvas);
void start_landslide_contour_mode(ModeCanvas& canvas);
// The first landslide (list order) whose stored contour holds the click; no edge reach.
std::optional<std::size_t> pick_landslide_at(ModeCanvas& canvas, const QPoint& pos);
// Deletes the landslide at index as one undo step; true when the executor recorded it.
// The deletion becomes the repeatable last command.
bool delete_landslide_area(ModeCanvas& canvas, qint64 index);
// The stored landslides are painted by paint_canvas_landslides (canvas/paint_services.h).
