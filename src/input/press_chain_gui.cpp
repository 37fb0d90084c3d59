// The press chain: the independent rows, then the first row of the press table that is
// set; and the left presses of the canvas's own rows (the zoom window's corners, the
// select tool's picks, the idle selection).
#include "input/input_chains.h"
#include "canvas/drawing_widget.h"
#include "input/tools/text_tool.h"
#include "input/tools/side_figure_tool.h"
#include "profile/profile_tool.h"
#include "input/tools/polygon_tool.h"
#include "surface/surface_tools.h"
#include "cogo/cogo_tools.h"
#include "input/tools/circle_3points_tool.h"
#include "cogo/annotation_tools.h"

#include "app/debug_log.h"
#include "app/errors.h"
#include "app/language.h"
#include "app/uncaught_errors.h"
#include "app/view_commands.h"
#include "input/canvas_input_state.h"
#include "input/context_menu_labels.h"
#include "input/cursor_image.h"
#include "input/mode_tables.h"
#include "selection/select_tool.h"
#include "input/snap_index.h"
#include "input/view_math.h"
#include "profile/profile_selection.h"
#include "app/workbench.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

using input_chain::has_text;
using input_chain::status;
using input_chain::tag_is;
using input_chain::tr3;

// Presses, releases and keys may start what moves points in place, so the snap grid is
// built again after them. The drawing tools' picks move none (their commands change the
// list or the history, which the grid's handle sees), so a pick keeps the grid.
void note_input_event(DrawingWidget& w)
{
    if (!drawing_tools::is_drawing_primitive_mode(w))
        ++w._input().snap_revision;
}

namespace {

// How a row ended a press: taken, handed to the base handling, or on to the later rows.
enum class RowEnd { taken, base, next };

RowEnd run_press_row(DrawingWidget& w, const PressRow& row, QMouseEvent* event)
{
    CanvasInputState& in = w._input();
    in.last_press_row = row.number;
    if (row.handler && row.handler(w, event)) {
        in.last_press_route = PressRoute::handler;
        return RowEnd::taken;
    }
    switch (event->button()) {
    case Qt::LeftButton:
        if (row.left && row.left(w, event)) {
            in.last_press_route = PressRoute::left;
            return RowEnd::taken;
        }
        break;
    case Qt::MiddleButton:
        if (row.middle == MiddleAction::pan) {
            w._start_pan(event->pos());
            in.last_press_route = PressRoute::pan;
            return RowEnd::taken;
        }
        break;
    case Qt::RightButton:
        if (row.right) {
            row.right(w, event);
            in.last_press_route = PressRoute::right;
            return RowEnd::taken;
        }
        break;
    default:
        break;
    }
    if (row.fall_through)
        return RowEnd::next;
    in.last_press_route = PressRoute::base;
    return RowEnd::base;
}

} // namespace

bool dispatch_press(DrawingWidget& w, QMouseEvent* event)
{
    note_input_event(w);
    w._input().last_press_row = 0;
    w._input().last_press_route = PressRoute::base;
    if (event->button() == Qt::MiddleButton) {
        w._input()._panning_cursor = true;
        w.setCursor(Qt::ClosedHandCursor);
    }
    try {
        w._enter_fast_path(220);
    } catch (...) {
    }
    const std::vector<PressRow>& table = press_table();
    // The independent rows first: the rectangle delete and the boundary delete always
    // finish the press, the build-scope pick only when it consumed it.
    for (const PressRow& row : table) {
        if (!row.independent)
            break;
        if (!press_row_set(w, row))
            continue;
        const RowEnd end = run_press_row(w, row, event);
        if (end != RowEnd::next)
            return end == RowEnd::base;
    }
    return run_press_row(w, press_row_for(w), event) == RowEnd::base;
}

void zoom_window_left_press(DrawingWidget& w, const QPoint& pos)
{
    if (!w.zoom_window.zoom_window_first_click) {
        w.zoom_window.zoom_window_start = pos;
        w.zoom_window.zoom_window_end = pos;
        w.zoom_window.zoom_window_active = true;
        w.zoom_window.zoom_window_first_click = true;
        if (auto world = w.screen_to_world_coordinates(QPointF(pos)))
            w.zoom_window.zoom_window_world_start = world;
        status(w, QStringLiteral("Выберите второй угол прямоугольника"));
        return;
    }
    w.zoom_window.zoom_window_end = pos;
    if (auto world = w.screen_to_world_coordinates(QPointF(pos)))
        w.zoom_window.zoom_window_world_end = world;
    if (w.zoom_window.zoom_window_select_mode) {
        const QRect rect = w.zoom_window.rect();
        if (rect.width() >= 10 && rect.height() >= 10) {
            try {
                _select_scene_objects_inside_screen_rect(w, rect);
            } catch (...) {
            }
        }
        w.cancel_zoom_window();
        _show_edit_selection_status_message(w);
        return;
    }
    w.complete_zoom_window();
}

void edit_select_left_press(DrawingWidget& w, QMouseEvent* event) { w.tools().get<SelectTool>().press(*event); }

void idle_left_press(DrawingWidget& w, const QPoint& pos) { _select_scene_object_at(w, pos); }
