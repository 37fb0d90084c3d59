// The view steps of the input: the middle-button pan, the wheel zoom about the cursor
// and the rubber bands kept on the plan.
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

// Keeps two marks: last_mouse_pos moves on with each _pan_step, while the pan_start offsets stay
// put until end_pan builds its command from them.
void DrawingWidget::_start_pan(const QPoint& pos)
{
    _input().dragging = true;
    _input().last_mouse_pos = pos;
    _input().pan_start_offset_x = offset_x;
    _input().pan_start_offset_y = offset_y;
}

void DrawingWidget::_pan_by(double dx, double dy)
{
    if (dx == 0.0 && dy == 0.0)
        return;
    offset_x += dx;
    // Widget y grows downward but offset_y counts upward, hence the minus: dragging 10 pixels down
    // lowers offset_y by 10, and the plan moves down with the pointer.
    offset_y -= dy;
    _begin_interaction();
}

bool DrawingWidget::_is_panning(const QMouseEvent* event) const
{
    // buttons() tells what is held during this event, so a drag flag left set without the middle
    // button does not pan.
    return _input().dragging && (event->buttons() & Qt::MiddleButton);
}

void DrawingWidget::_pan_step(const QPoint& pos)
{
    _pan_by(pos.x() - _input().last_mouse_pos.x(), pos.y() - _input().last_mouse_pos.y());
    // Moved on after the step so that the next one adds just its own distance: x 100, 104, 110
    // adds 4, then 6.
    _input().last_mouse_pos = pos;
    _request_coalesced_repaint();
}

void DrawingWidget::zoom_at_point(int direction, const QPointF& pos)
{
    if (!_workbench || project().points.empty())
        return;
    if (!screen_to_world_coordinates(pos))
        return;
    // Built from the zoom and offsets still in force; the command below then carries both the old
    // view and the new one.
    const SceneState state = _build_scene_state();
    const std::optional<ViewState> v = zoom_about_point(state, zoom_factor, direction, pos);
    if (!v)
        return;
    _begin_interaction();
    ZoomCommand cmd(this, zoom_factor, offset_x, offset_y, v->zoom_factor, v->offset_x, v->offset_y);
    cmd.execute();
    update();
}

// The zoom comes first, because the stored ground corners are then converted through the new view.
// The steps after it still run when zoom_at_point returned early.
void wheel_zoom(DrawingWidget& w, QWheelEvent* event)
{
    const int direction = wheel_direction(event->angleDelta().y());
    w.zoom_at_point(direction, event->position());
    w._begin_interaction();
    w.update();
    try {
        // Rubber bands keep their ground corners; their screen corners follow the zoom.
        if (w.zoom_window.zoom_window_mode && w.zoom_window.zoom_window_active)
            keep_zoom_window_on_plan(w);
        DeleteRectTool& rect = w.tools().get<DeleteRectTool>();
        if (w.tools().is(ToolId::delete_rect) && rect.delete_rect_start && rect.delete_rect_end &&
            rect.delete_rect_world_start && rect.delete_rect_world_end) {
            auto a = w.world_to_screen_coordinates(*rect.delete_rect_world_start);
            auto b = w.world_to_screen_coordinates(*rect.delete_rect_world_end);
            // Both corners must convert before either is stored, so the rectangle does not mix a
            // corner of the new view with one of the old.
            if (a && b) {
                rect.delete_rect_start = *a;
                rect.delete_rect_end = *b;
            }
        }
    } catch (...) {
    }
    if (w.tools().is(ToolId::edit_scale)) {
        try {
            _show_edit_scale_status(w);
        } catch (...) {
        }
    }
    event->accept();
}

void end_pan(DrawingWidget& w)
{
    CanvasInputState& in = w._input();
    // The offsets already hold the end of the pan, as _pan_by changed them step by step. A middle
    // click without movement, or a drag back to its start, makes no command.
    if (in.dragging && (w.offset_x != in.pan_start_offset_x || w.offset_y != in.pan_start_offset_y)) {
        PanCommand cmd(&w, in.pan_start_offset_x, in.pan_start_offset_y, w.offset_x, w.offset_y);
        cmd.execute();
    }
    in.dragging = false;
    in._panning_cursor = false;
    w._update_hardware_cursor_for_modes();
}

// The zoom window's screen corners follow its ground corners after the view moved.
void keep_zoom_window_on_plan(DrawingWidget& w)
{
    // The two corners are handled apart: one with no ground position, or whose conversion gives
    // nothing, keeps its last screen position.
    if (w.zoom_window.zoom_window_world_start)
        if (auto p = w.world_to_screen_coordinates(*w.zoom_window.zoom_window_world_start))
            w.zoom_window.zoom_window_start = *p;
    if (w.zoom_window.zoom_window_world_end)
        if (auto p = w.world_to_screen_coordinates(*w.zoom_window.zoom_window_world_end))
            w.zoom_window.zoom_window_end = *p;
}

