// The key chain: Enter and Esc in the tools' order, the mirror choice, the offset
// distance and the scale factor.
#include "input/input_chains.h"
#include "canvas/mode_canvas.h"
#include "canvas/drawing_widget.h"
#include "edit/edit_tools.h"
#include "transform/transform_tools.h"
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


using input_chain::floor_mark_anchor_set;
using input_chain::text_anchor_set;

// Tests the steps from top to bottom, and the first that returns settles the key. True means the
// key is finished here; false hands it to the base handling, even where a step has already stopped
// a mode. Moving a step therefore changes which mode gets Enter or Esc.
bool dispatch_key(DrawingWidget& w, QKeyEvent* event)
{
    const int key = event->key();
    // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter; both count.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool esc = key == Qt::Key_Escape;
    // 1
    if (w.tools().is(ToolId::tin_build_contour_pick) && (enter || esc)) {
        // Both Enter and Esc leave the pick with true, whereas the mode reset passes false to
        // leave quietly.
        exit_tin_build_contour_pick_mode(mode_canvas(w), true);
        event->accept();
        return true;
    }
    // 2
    if (w.tools().is(ToolId::edit_text) && w.tools().get<EditTextTool>().key(*event)) {
        // Reached only if the tool's key() took the event. Otherwise the key runs on, and since
        // edit_text has no row below, it ends in the base handling.
        event->accept();
        return true;
    }
    // 3
    if (w.tools().is(ToolId::drawing_text) && tag_is(w.tools().get<TextTool>().drawing_text_stage, "editing")) {
        // While text is being typed, each key goes to the text handler first. A key it refuses
        // leaves the chain at once, so neither the Enter row nor the Esc stop for drawing_text
        // further down sees it.
        if (!handle_drawing_text_key_press(w, event))
            return false;
        event->accept();
        return true;
    }
    // 4-6
    if (w.tools().is(ToolId::edit_mirror) && tag_is(w.tools().get<TransformTool>().edit_move_stage, "mirror_confirm") && (key == Qt::Key_1 || key == Qt::Key_0)) {
        // Key 1 gives true and key 0 gives false. If the choice is not confirmed, the key matches
        // nothing below, being neither Enter nor Esc, and goes to the base handling.
        if (_confirm_mirror_choice(w, key == Qt::Key_1))
            return true;
    }
    if (w.tools().is(ToolId::edit_offset) && tag_is(w.tools().get<OffsetTool>().edit_offset_stage, "distance") && enter) {
        // A refused distance leaves the offset mode running: Enter finds no offset row in step 7
        // and returns false.
        if (_confirm_offset(w)) {
            event->accept();
            return true;
        }
    }
    if (w.tools().is(ToolId::edit_scale) && tag_is(w.tools().get<TransformTool>().edit_move_stage, "target_point") && enter) {
        if (_confirm_target_point(w))
            return true;
    }
    // 7: the first of these modes decides what Enter creates
    if (enter) {
        // The lambdas capture w by reference, hence std::function and not plain pointers. The rows
        // are rebuilt on each Enter and do not outlive the call.
        struct EnterRow { ToolId flag; std::function<bool()> ready; std::function<void()> create; };
        const EnterRow rows[] = {
            {ToolId::cogo_perpendicular, [&] { return tag_is(w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_state, "selecting_side"); },
             [&] { _create_perpendicular_point(mode_canvas(w)); }},
            {ToolId::cogo_polar, [&] { return tag_is(w.tools().get<CogoPolarTool>().cogo_polar_state, "selecting_side"); },
             [&] { _create_polar_point(mode_canvas(w)); }},
            {ToolId::cogo_line, [&] { return tag_is(w.tools().get<CogoLineTool>().cogo_line_state, "confirming"); },
             [&] { _create_line_point(mode_canvas(w)); }},
            {ToolId::cogo_line_intersection,
             [&] { return tag_is(w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_state, "confirming"); },
             [&] { _create_line_intersection_point(mode_canvas(w)); }},
            {ToolId::cogo_linear_intersection,
             [&] { return tag_is(w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_state, "selecting_side"); },
             [&] { _create_linear_intersection_point(mode_canvas(w)); }},
            {ToolId::drawing_rectangle, [&] { return tag_is(w.tools().get<RectangleTool>().drawing_rectangle_state, "selecting_side"); },
             [&] { _create_drawing_rectangle(w); }},
            {ToolId::drawing_stairs, [&] { return tag_is(w.tools().get<StairsTool>().drawing_stairs_state, "selecting_side"); },
             [&] { _create_drawing_stairs(w); }},
            {ToolId::drawing_polygon, [&] { return w.tools().get<PolygonTool>().drawing_polygon_points.size() >= 3; },
             [&] { _finish_drawing_polygon(w); }},
            {ToolId::drawing_text, [&] { return text_anchor_set(w) && has_text(w.tools().get<TextTool>().drawing_text_content); },
             [&] { _create_drawing_text(w); }},
            {ToolId::annotation_floor_height,
             [&] { return floor_mark_anchor_set(w) && has_text(w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content); },
             [&] { _create_floor_height_mark(mode_canvas(w)); }},
            {ToolId::drawing_circle_3points, [&] { return w.tools().get<Circle3PointsTool>().drawing_circle_3points_points.size() == 3; },
             [&] { _create_drawing_circle_3points(w); }},
        };
        // Only the first row whose mode is on is considered; the rows after it are not tried.
        for (const EnterRow& r : rows) {
            if (!w.tools().is(r.flag))
                continue;
            // An unfinished figure ends the chain instead of trying other rows. With two polygon
            // points Enter returns false and creates nothing; with three or more it finishes the
            // polygon. The three-point circle needs exactly three.
            if (!r.ready())
                return false;
            r.create();
            return true;
        }
    }
    // Everything below handles Esc alone. An Enter that no row claimed leaves here, as does any
    // other key.
    if (!esc)
        return false;
    // 8-10
    if (w.tools().is(ToolId::cogo_divide_equal)) {
        cogo_divide_equal_stop_mode(mode_canvas(w));
        event->accept();
        return true;
    }
    if (w.tools().is(ToolId::cogo_perp_to_line)) {
        cogo_perp_to_line_stop_mode(mode_canvas(w));
        event->accept();
        return true;
    }
    // laid replaces the tool test for a state that is not a tool of the registry. It defaults to
    // null, so a plain row needs just its flag and stop.
    struct EscRow { ToolId flag; StopFn stop; bool (*laid)(const DrawingWidget&) = nullptr; };
    // Esc in these modes is used up: the stop runs, the event is accepted and the base handling is
    // skipped. The rows further down under 11 let the same key travel on.
    const EscRow edits[] = {
        {ToolId::edit_offset, stop_edit_offset_mode},
        {ToolId::edit_trim, stop_edit_trim_mode},
        {ToolId::edit_extend, stop_edit_extend_mode},
        {ToolId::edit_split, stop_edit_split_mode},
        {ToolId::edit_connect, stop_edit_connect_mode},
        {ToolId::edit_smooth_polyline, stop_edit_smooth_polyline_mode},
    };
    for (const EscRow& r : edits) {
        if (w.tools().is(r.flag)) {
            r.stop(w);
            event->accept();
            return true;
        }
    }
    // Gets Esc only outside the "editing" stage, since step 3 has already returned during that
    // stage.
    if (w.tools().is(ToolId::drawing_text)) {
        stop_drawing_text_mode(w);
        event->accept();
        return true;
    }
    // 11: stop, then the base handling
    const EscRow leaves[] = {
        {ToolId::contour_selection, on_mode<exit_contour_selection_mode>},
        {ToolId::none, [](DrawingWidget& w) { w.cancel_zoom_window(); }, [](const DrawingWidget& w) { return w.zoom_window.zoom_window_mode; }},
        {ToolId::edit_select, stop_edit_select_mode},
        {ToolId::forest_contour, [](DrawingWidget& w) { leave_area_contour_mode(mode_canvas(w), QStringLiteral("forest")); }},
        {ToolId::forest_regrowth_contour,
         [](DrawingWidget& w) { leave_area_contour_mode(mode_canvas(w), QStringLiteral("forest_regrowth")); }},
        {ToolId::windfall_contour, [](DrawingWidget& w) { leave_area_contour_mode(mode_canvas(w), QStringLiteral("windfall")); }},
    };
    for (const EscRow& r : leaves) {
        // For the zoom window laid is set, so its ToolId::none is not looked at. One Esc stops at
        // most one of these modes, the first that matches.
        if (r.laid ? r.laid(w) : w.tools().is(r.flag)) {
            r.stop(w);
            return false;
        }
    }
    return false;
}
