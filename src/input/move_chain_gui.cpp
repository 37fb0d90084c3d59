// The move chain: the grip drag, the edit tools, the rectangle delete, the COGO point
// tools, the drawing and annotation tools, the zoom window and idle, then the common tail;
// and the cursor-driven state of the text tool, the marks, the leader and the profile.
#include "input/input_chains.h"
#include "canvas/mode_canvas.h"
#include "canvas/drawing_widget.h"
#include "transform/transform_tools.h"
#include "edit/edit_tools.h"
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

namespace {

// Stores the new position before refreshing the coordinates. The previous position is overwritten
// here, so a caller that still needs it must read it first.
void track_cursor(DrawingWidget& w, const QPoint& pos)
{
    w._input().mouse_position = pos;
    w.update_cursor_coordinates(pos);
}

void repaint_cursor_area(DrawingWidget& w, const QPoint& pos)
{
    // The old position has to be read before track_cursor replaces it; otherwise both arguments of
    // the area update would be the same point and the place the cursor left would not be passed
    // on.
    const QPoint old = w._input().mouse_position;
    track_cursor(w, pos);
    w._update_cursor_area(old, pos);
}

// A move in a mode that follows the cursor: a pan moves the view; when `follow` holds
// the cursor is tracked, `preview` updates the mode and a repaint is asked for; else
// only the cursor's own area is repainted.
template <typename Preview>
void follow_move(DrawingWidget& w, const QPoint& pos, bool panning, bool follow, Preview preview)
{
    // Panning wins over following: during a pan neither the tracking nor the preview runs, so the
    // mode's state stays as it was before the pan.
    if (panning) {
        w._pan_step(pos);
    } else if (follow) {
        // Tracking comes before the preview, so a preview that reads the stored mouse position
        // already sees the new one.
        track_cursor(w, pos);
        preview();
        w._request_coalesced_repaint();
    } else {
        repaint_cursor_area(w, pos);
    }
}

// For modes that change nothing of their own on a move: the empty preview leaves just the tracking
// and the repaint.
void follow_move(DrawingWidget& w, const QPoint& pos, bool panning, bool follow)
{
    follow_move(w, pos, panning, follow, [] {});
}


} // namespace

// ---- cursor-driven state of the text tool, the marks, the leader and the profile ------

namespace {

// The east_north overloads bring the different types in which tools keep an anchor to one form, x
// as east and y as north. An anchor that is not set, a null point or an empty optional, comes out
// as nullopt.
inline std::optional<QPointF> east_north(const QPointF& p) { return p; }
inline std::optional<QPointF> east_north(const std::pair<double, double>& p) { return QPointF(p.first, p.second); }
inline std::optional<QPointF> east_north(const PointPtr& p)
{
    if (!p)
        return std::nullopt;
    return QPointF(p->east, p->north);
}
// The plain overloads must stay above this template: for a std::pair, the lookup at instantiation
// searches namespace std and would not find one declared later in this namespace.
template <typename T>
std::optional<QPointF> east_north(const std::optional<T>& v)
{
    if (!v)
        return std::nullopt;
    return east_north(*v);
}

// Degrees clockwise on screen from the anchor's pixel (whole pixels, as the painter's
// conversion gives them) to the cursor.
std::optional<double> screen_angle_to(DrawingWidget& w, const QPointF& anchor_en, const QPoint& cursor)
{
    // NorthEast takes north first, while the anchor carries east in x and north in y, hence the
    // swapped order.
    const auto px = w.world_to_screen_coordinates(NorthEast{anchor_en.y(), anchor_en.x()});
    if (!px)
        return std::nullopt;
    // Screen y grows downwards, which makes positive angles clockwise. A cursor 10 px right of and
    // 10 px below the anchor gives atan2(10, 10), 45 degrees; one straight above gives -90. On the
    // anchor itself the result is 0.
    const double dx = cursor.x() - px->x();
    const double dy = cursor.y() - px->y();
    return std::atan2(dy, dx) * 180.0 / M_PI;
}

// Without an anchor, or when the anchor has no screen position, the text keeps its last rotation.
void rotate_text_to(DrawingWidget& w, const QPoint& pos)
{
    if (auto en = east_north(w.tools().get<TextTool>().drawing_text_position))
        if (auto a = screen_angle_to(w, *en, pos))
            w.tools().get<TextTool>().drawing_text_rotation = *a;
}

// Turns the active floor or slope height mark towards the cursor. The result tells follow_move
// whether to track and repaint fully, and is false until the mark has both an anchor and a text.
bool rotate_mark_to(DrawingWidget& w, const QPoint& pos)
{
    bool changed = false;
    if (w.tools().is(ToolId::annotation_floor_height)) {
        auto en = east_north(w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position);
        if (en && has_text(w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content)) {
            // Set before the angle is known: a failed conversion keeps the old rotation, yet the
            // move still counts as followed.
            changed = true;
            if (auto a = screen_angle_to(w, *en, pos))
                w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_rotation = *a;
        }
    } else if (w.tools().is(ToolId::annotation_slope_height)) {
        auto en = east_north(w.tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_position);
        if (en && has_text(w.tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_content)) {
            changed = true;
            if (auto a = screen_angle_to(w, *en, pos))
                w.tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_rotation = *a;
        }
    }
    return changed;
}

// Does nothing until the leader's point has been picked. If the cursor has no world position, the
// text stays where it was last put.
void update_leader_text_position(DrawingWidget& w, const QPoint& pos)
{
    if (!w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point)
        return;
    if (auto world = w.screen_to_world_coordinates(QPointF(pos)))
        w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position = QPointF(world->east, world->north);
}

} // namespace

namespace input_chain {

bool text_anchor_set(const DrawingWidget& w) { return east_north(w.tools().get<TextTool>().drawing_text_position).has_value(); }

bool floor_mark_anchor_set(const DrawingWidget& w)
{
    return east_north(w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position).has_value();
}

} // namespace input_chain

namespace {

using input_chain::floor_mark_anchor_set;
using input_chain::text_anchor_set;

// ---- move -------------------------------------------------------------------------

// Step 9 of the move chain; true when the move is finished.
bool move_modes_and_idle(DrawingWidget& w, QMouseEvent* event, bool panning)
{
    // True here makes dispatch_move return at once and skip the common tail; false lets the tail
    // run as well. Branches returning true must therefore do their own tracking and repainting.
    const QPoint pos = event->pos();
    // 9.1 line signs
    struct LineMove { ToolId flag; void (*move)(ModeCanvas&, QMouseEvent*); };
    const LineMove lines[] = {
        {ToolId::lines_networks_draw, handle_lines_networks_mouse_move},
        {ToolId::lines_fences_draw, handle_lines_fences_mouse_move},
        {ToolId::lines_vegetation_draw, handle_lines_vegetation_mouse_move},
        {ToolId::lines_walls_draw, handle_lines_walls_mouse_move},
        {ToolId::lines_railways_draw, handle_lines_railways_mouse_move},
    };
    for (const LineMove& l : lines) {
        if (!w.tools().is(l.flag))
            continue;
        // The sign's handler runs as the preview, so it is not called during a pan and finds the
        // mouse position already updated.
        follow_move(w, pos, panning, true, [&] { l.move(mode_canvas(w), event); });
        return true;
    }
    // 9.2 the first active mode of these
    if (w.tools().is(ToolId::drawing_dimension_linear)) {
        // The dimension and drawing handlers get the event itself and no panning flag, so this
        // chain makes no pan step for them. Their result decides whether the tail follows.
        return handle_dimension_linear_mouse_move(mode_canvas(w), event);
    }
    if (w.tools().is(ToolId::drawing_dimension_angular)) {
        return handle_dimension_angular_mouse_move(mode_canvas(w), event);
    }
    if (w.tools().is_any({ToolId::drawing_line, ToolId::drawing_polyline, ToolId::drawing_circle_center,
                        ToolId::drawing_circle_3points, ToolId::drawing_arc_3points, ToolId::drawing_rectangle,
                        ToolId::drawing_stairs, ToolId::drawing_polygon})) {
        return handle_drawing_primitive_mouse_move(w, event);
    }
    if (w.tools().is(ToolId::annotation_coord_cross)) {
        follow_move(w, pos, panning, true);
        return false;
    }
    if (w.tools().is(ToolId::annotation_coord_leader)) {
        follow_move(w, pos, panning, true, [&] { update_leader_text_position(w, pos); });
        return false;
    }
    if (w.tools().is(ToolId::profile)) {
        follow_move(w, pos, panning, true, [&] { w.tools().get<ProfileTool>().hover(pos); });
        return false;
    }
    if (w.tools().is(ToolId::drawing_text)) {
        // All three conditions are needed: without an anchor there is no angle to measure, and
        // without content there is nothing to turn. In other stages just the cursor's area is
        // repainted.
        const bool rotating =
            tag_is(w.tools().get<TextTool>().drawing_text_stage, "rotating") && text_anchor_set(w) && has_text(w.tools().get<TextTool>().drawing_text_content);
        follow_move(w, pos, panning, rotating, [&] { rotate_text_to(w, pos); });
        return false;
    }
    if (w.tools().is(ToolId::annotation_stationing)) {
        follow_move(w, pos, panning, tag_is(w.tools().get<AnnotationStationingTool>().annotation_stationing_stage, "select_start"));
        return false;
    }
    if (w.tools().is_any({ToolId::annotation_floor_height, ToolId::annotation_slope_height})) {
        // The mark turns only while the view is not panned.
        follow_move(w, pos, panning, !panning && rotate_mark_to(w, pos));
        return false;
    }
    if (w.tools().is(ToolId::contour_selection)) {
        follow_move(w, pos, panning, false);
        return false;
    }
    // 9.3 the zoom window: its rectangle stays on the plan while the view pans
    if (w.zoom_window.zoom_window_mode) {
        // Stored here because this branch returns true and the tail, which otherwise does it, is
        // skipped.
        w._input().mouse_position = pos;
        if (w.zoom_window.zoom_window_active) {
            if (panning) {
                // The view moves first, so that the rectangle is then adjusted against the shifted
                // view. The free corner does not follow the cursor during a pan.
                w._pan_step(pos);
                keep_zoom_window_on_plan(w);
            } else {
                // The free corner is kept both in pixels and in world coordinates; the world value
                // stays unchanged if the conversion gives nothing.
                w.zoom_window.zoom_window_end = pos;
                if (auto world = w.screen_to_world_coordinates(QPointF(pos)))
                    w.zoom_window.zoom_window_world_end = world;
            }
        }
        w._request_coalesced_repaint();
        return true;
    }
    // 9.4 every other mode and idle
    if (panning) {
        w._pan_step(pos);
    } else if (w.tools().is(ToolId::landslide_contour)) {
        track_cursor(w, pos);
        w._request_coalesced_repaint();
    }
    return false;
}

} // namespace

// Runs the first step that applies to the move. True means that the common tail was reached, false
// that an earlier step finished the move on its own.
bool dispatch_move(DrawingWidget& w, QMouseEvent* event)
{
    const QPoint pos = event->pos();
    const bool panning = w._is_panning(event);

    // 1. grip drag
    if (w.tools().is(ToolId::edit_select) && _edit_drag_in_progress(w) && (event->buttons() & Qt::LeftButton)) {
        track_cursor(w, pos);
        _update_edit_drag(w, pos);
        return false;
    }
    // 2.-6. edit runtimes and transforms
    if (w.tools().is(ToolId::edit_offset)) {
        follow_move(w, pos, panning, tag_is(w.tools().get<OffsetTool>().edit_offset_stage, "distance"),
                    [&] { _handle_edit_offset_mouse_move(w, pos); });
        return false;
    }
    if (w.tools().is_any({ToolId::edit_trim, ToolId::edit_split, ToolId::edit_connect, ToolId::edit_smooth_polyline,
                        ToolId::edit_text})) {
        // Of these five tools just the split tool, while waiting at "point2", asks for a full
        // repaint; the others refresh the cursor's area. The stage is read last, after the split
        // tool is known to be active.
        follow_move(w, pos, panning, !w.tools().is(ToolId::edit_trim) && w.tools().is(ToolId::edit_split) && tag_is(w.tools().get<SplitTool>().edit_split_stage, "point2"));
        return false;
    }
    if (w.tools().is_any({ToolId::edit_copy, ToolId::edit_move, ToolId::edit_rotate, ToolId::edit_scale,
                        ToolId::edit_mirror})) {
        // In these three stages the preview depends on the cursor. In the others the move leaves
        // the transform's state alone.
        const bool follow = tag_is(w.tools().get<TransformTool>().edit_move_stage, "target_point") || tag_is(w.tools().get<TransformTool>().edit_move_stage, "mirror_axis_p2")
                            || tag_is(w.tools().get<TransformTool>().edit_move_stage, "mirror_confirm");
        follow_move(w, pos, panning, follow, [&] { _update_edit_move_preview(w, pos); });
        return false;
    }
    // 7. rectangle delete: the free corner follows the cursor, also while panning
    if (w.tools().is(ToolId::delete_rect)) {
        w._input().mouse_position = pos;
        if (panning)
            w._pan_step(pos);
        // The corner is converted after the pan step on purpose: once the view has shifted, the
        // same pixel stands for another world position. Before the first corner is set there is
        // nothing to stretch.
        if (w.tools().get<DeleteRectTool>().delete_rect_start) {
            w.tools().get<DeleteRectTool>().delete_rect_end = pos;
            if (auto world = w.screen_to_world_coordinates(QPointF(pos)))
                w.tools().get<DeleteRectTool>().delete_rect_world_end = world;
        }
        w._request_coalesced_repaint();
        return false;
    }
    // 8. COGO point modes, then the perpendicular-to-line tool; both go on to the tail
    struct CogoMove { ToolId flag; const CogoPointTool* tool; const char* last; };
    // Set when a COGO tool took the move; step 9 is then skipped, but the tail still runs.
    bool cogo_row = false;
    // Each row names the state in which the whole canvas is repainted. The polar tool, for
    // example, follows the cursor in "selecting_side" and in its other states refreshes just the
    // cursor's area.
    const CogoMove cogo[] = {
        {ToolId::cogo_perpendicular, &w.tools().get<CogoPerpendicularTool>(), "selecting_side"},
        {ToolId::cogo_polar, &w.tools().get<CogoPolarTool>(), "selecting_side"},
        {ToolId::cogo_line, &w.tools().get<CogoLineTool>(), "confirming"},
        {ToolId::cogo_linear_intersection, &w.tools().get<CogoLinearIntersectionTool>(), "selecting_side"},
        {ToolId::cogo_line_intersection, &w.tools().get<CogoLineIntersectionTool>(), "confirming"},
    };
    for (const CogoMove& c : cogo) {
        if (!w.tools().is(c.flag))
            continue;
        cogo_row = true;
        follow_move(w, pos, panning, tag_is(c.tool->state, c.last));
        break;
    }
    if (w.tools().is(ToolId::cogo_perp_to_line)) {
        cogo_row = true;
        // When the handler reports the move as taken, the tail is skipped too; otherwise the tail
        // runs without step 9.
        if (cogo_perp_to_line_handle_mouse_move(mode_canvas(w), event))
            return false;
    }
    if (!cogo_row && move_modes_and_idle(w, event, panning))
        return false;
    // 10. common tail
    if (w.tools().is(ToolId::smooth_contour_segment) && !panning && (w.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size() == 1 || w.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size() == 2))
        _smooth_seg_update_preview(mode_canvas(w), pos.x(), pos.y());
    // Needed even after follow_move, whose pan branch does not track the cursor; for a mode that
    // already did, this stores the same position again.
    w._input().mouse_position = pos;
    w.update_cursor_coordinates(pos);
    if (!w._input().dragging)
        w._request_coalesced_repaint();
    // An exception from the cursor update is dropped here, so it neither leaves the move handling
    // nor changes the result.
    try {
        w._update_hardware_cursor_for_modes();
    } catch (...) {
    }
    return true;
}
