#pragma once
// The annotation modes of the canvas (coordinate crosses and leaders, stationing,
// floor-height, slope-height and water-edge marks): what the canvas offers beyond the
// starts (app/starter_services.h) and the press bodies, menus and stops that the input
// dispatcher calls (input/mode_services.h).
#include "app/menu_texts.h"
#include "input/tool_switch.h"

#include <QPoint>
#include <QPointF>

#include <functional>
#include <optional>

class ModeCanvas;

// The grid node (east, north) nearest to a widget position within 30 px (the first of
// equals); nothing without grid nodes or survey points.
std::optional<QPointF> find_nearest_grid_node(ModeCanvas& w, const QPointF& screen_pos);

// Builds the stationing of the picked line from its start and records it as one step;
// nothing without a picked line, a start or a segment. Throws what the build throws.
void _create_stationing(ModeCanvas& w);
// Test seam: when set, runs in place of the build (to plant a failure).
extern std::function<void(ModeCanvas&)> stationing_create_hook;

void show_annotation_slope_height_context_menu(ModeCanvas& w, const QPoint& pos);
void _request_floor_height_text_input(ModeCanvas& w);
void _request_slope_height_text_input(ModeCanvas& w);
void _create_slope_height_mark(ModeCanvas& w);
void _request_water_edge_input(ModeCanvas& w);
void _create_water_edge_mark(ModeCanvas& w);

namespace annotation_modes {

// k of the marks and labels: survey-scale denominator / 1000 (1000 when not a number).
double mark_k(ModeCanvas& w);
// The mode reset, the flag and the mode's own reset, the blank cursor (the interactive
// cursor follows with the next cursor update), the prompt, a repaint.
void start_mode(ModeCanvas& w, ToolId flag, const std::function<void()>& reset, const Tr3& prompt);
// The right-button menu of the annotation modes: "Выйти из режима" runs the stop.
void show_exit_menu(ModeCanvas& w, const QPoint& pos, void (*stop)(ModeCanvas&));
// The prompt after a dropped insertion point.
extern const Tr3 kSelectInsertionPoint;

} // namespace annotation_modes
