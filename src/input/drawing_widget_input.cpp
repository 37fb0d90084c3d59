// Canvas input: the press dispatcher, the move, release, double-click, wheel, key, enter
// and leave chains, the middle-button pan, the wheel zoom about the cursor, the pointer,
// the survey-point snap and the generic context menu.
#include "canvas/drawing_widget.h"
#include "input/tools/text_tool.h"
#include "input/tools/side_figure_tool.h"
#include "profile/profile_tool.h"
#include "input/tools/polygon_tool.h"
#include "surface/surface_tools.h"
#include "cogo/cogo_tools.h"
#include "input/tools/circle_3points_tool.h"
#include "cogo/annotation_tools.h"
#include "input/tools/drawing_tools_gui.h"

#include "app/debug_log.h"
#include "app/errors.h"
#include "app/language.h"
#include "app/teskar_application.h"
#include "app/view_commands.h"
#include "areas/symbol_mode_stops_gui.h"
#include "input/canvas_input_state.h"
#include "input/context_menu_labels.h"
#include "input/cursor_image.h"
#include "input/mode_tables.h"
#include "input/snap_index.h"
#include "input/view_math.h"
#include "profile/profile_selection.h"
#include "surface/canvas_tool_modes.h"
#include "surface/main_window_surface_host.h"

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

constexpr int kSnapScansBeforeIndex = 1;

namespace {

inline bool tag_is(const QString& v, const char* t) { return v == QLatin1String(t); }
inline bool tag_is(const std::optional<QString>& v, const char* t) { return v && *v == QLatin1String(t); }
inline bool has_text(const QString& v) { return !v.isEmpty(); }
inline bool has_text(const std::optional<QString>& v) { return v && !v->isEmpty(); }

canvas_menu::Lang menu_lang(MainWindow* mw)
{
    if (!mw)
        return canvas_menu::Lang::ru;
    switch (language_of(surface_host(*mw).settings().language)) {
    case UiLanguage::English: return canvas_menu::Lang::en;
    case UiLanguage::Chinese: return canvas_menu::Lang::zh;
    case UiLanguage::Russian: break;
    }
    return canvas_menu::Lang::ru;
}

using canvas_tool::status;

QString tr3(const DrawingWidget& w, const char* ru, const char* en, const char* zh)
{
    if (w.parent_window)
        return surface_host(*w.parent_window).tr(ru, en, zh);
    return QString::fromUtf8(ru);
}

void track_cursor(DrawingWidget& w, const QPoint& pos)
{
    w._input().mouse_position = pos;
    w.update_cursor_coordinates(pos);
}

void repaint_cursor_area(DrawingWidget& w, const QPoint& pos)
{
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
    if (panning) {
        w._pan_step(pos);
    } else if (follow) {
        track_cursor(w, pos);
        preview();
        w._request_coalesced_repaint();
    } else {
        repaint_cursor_area(w, pos);
    }
}

void follow_move(DrawingWidget& w, const QPoint& pos, bool panning, bool follow)
{
    follow_move(w, pos, panning, follow, [] {});
}

// The zoom window's screen corners follow its ground corners after the view moved.
void keep_zoom_window_on_plan(DrawingWidget& w)
{
    if (w.zoom_window.zoom_window_world_start)
        if (auto p = w.world_to_screen_coordinates(*w.zoom_window.zoom_window_world_start))
            w.zoom_window.zoom_window_start = *p;
    if (w.zoom_window.zoom_window_world_end)
        if (auto p = w.world_to_screen_coordinates(*w.zoom_window.zoom_window_world_end))
            w.zoom_window.zoom_window_end = *p;
}

// Runs an event chain; an error ends the event and goes to the uncaught-error report.
void guarded(const std::function<void()>& f)
{
    run_guarded([&] {
        f();
        return true;
    });
}

} // namespace

// ---- pointer ----------------------------------------------------------------------

QCursor DrawingWidget::_build_hardware_cursor(bool with_arrow) const
{
    return QCursor(QPixmap::fromImage(build_cursor_image(with_arrow)), kCursorHotSpot.x(), kCursorHotSpot.y());
}

// ---- press ------------------------------------------------------------------------

// Whether the last press met a symbol tool: the double click that follows it is then
// not a further press, also when that press ended the tool.
static const char* const kSymbolPressProperty = "teskar_symbol_press";

void DrawingWidget::mousePressEvent(QMouseEvent* event)
{
    guarded([&] {
        setProperty(kSymbolPressProperty, any_symbol_mode_on(*this));
        _dispatch_press(event);
    });
}

void DrawingWidget::_start_pan(const QPoint& pos)
{
    _input().dragging = true;
    _input().last_mouse_pos = pos;
    _input().pan_start_offset_x = offset_x;
    _input().pan_start_offset_y = offset_y;
}

bool DrawingWidget::_run_press_row(const PressRow& row, QMouseEvent* event)
{
    _last_press_row = row.number;
    if (row.handler && row.handler(*this, event)) {
        _last_press_route = PressRoute::handler;
        return true;
    }
    switch (event->button()) {
    case Qt::LeftButton:
        if (row.left && row.left(*this, event)) {
            _last_press_route = PressRoute::left;
            return true;
        }
        break;
    case Qt::MiddleButton:
        if (row.middle == MiddleAction::pan) {
            _start_pan(event->pos());
            _last_press_route = PressRoute::pan;
            return true;
        }
        break;
    case Qt::RightButton:
        if (row.right) {
            row.right(*this, event);
            _last_press_route = PressRoute::right;
            return true;
        }
        break;
    default:
        break;
    }
    if (row.fall_through)
        return false;
    _last_press_route = PressRoute::base;
    QWidget::mousePressEvent(event);
    return true;
}

// Presses, releases and keys may start what moves points in place, so the snap grid is
// built again after them. The drawing tools' picks move none (their commands change the
// list or the history, which the grid's handle sees), so a pick keeps the grid.
static void note_input_event(DrawingWidget& w)
{
    if (!drawing_tools::is_drawing_primitive_mode(w))
        ++w._input().snap_revision;
}

void DrawingWidget::_dispatch_press(QMouseEvent* event)
{
    note_input_event(*this);
    _last_press_row = 0;
    _last_press_route = PressRoute::base;
    if (event->button() == Qt::MiddleButton) {
        _input()._panning_cursor = true;
        setCursor(Qt::ClosedHandCursor);
    }
    try {
        _enter_fast_path(220);
    } catch (...) {
    }
    const std::vector<PressRow>& table = press_table();
    // The independent rows first: the rectangle delete and the boundary delete always
    // finish the press, the build-scope pick only when it consumed it.
    for (const PressRow& row : table) {
        if (!row.independent)
            break;
        if (press_row_set(*this, row) && _run_press_row(row, event))
            return;
    }
    _run_press_row(press_row_for(*this), event);
}

void DrawingWidget::_zoom_window_left_press(const QPoint& pos)
{
    if (!zoom_window.zoom_window_first_click) {
        zoom_window.zoom_window_start = pos;
        zoom_window.zoom_window_end = pos;
        zoom_window.zoom_window_active = true;
        zoom_window.zoom_window_first_click = true;
        if (auto w = screen_to_world_coordinates(QPointF(pos)))
            zoom_window.zoom_window_world_start = w;
        status(*this, QStringLiteral("Выберите второй угол прямоугольника"));
        return;
    }
    zoom_window.zoom_window_end = pos;
    if (auto w = screen_to_world_coordinates(QPointF(pos)))
        zoom_window.zoom_window_world_end = w;
    if (zoom_window.zoom_window_select_mode) {
        const QRect rect = zoom_window.rect();
        if (rect.width() >= 10 && rect.height() >= 10) {
            try {
                _select_scene_objects_inside_screen_rect(*this, rect);
            } catch (...) {
            }
        }
        cancel_zoom_window();
        _show_edit_selection_status_message(*this);
        return;
    }
    complete_zoom_window();
}

void DrawingWidget::_delete_draw_element_left_press(const QPoint& pos)
{
    DrawElementPtr hit = _find_nearest_draw_element(*this, pos);
    if (!hit)
        return;
    std::vector<DrawElementPtr> group{hit};
    auto add = [&](const std::vector<DrawElementPtr>& more) {
        for (const DrawElementPtr& e : more)
            if (e && std::find(group.begin(), group.end(), e) == group.end())
                group.push_back(e);
    };
    add(_find_related_coord_cross_elements(*this, hit));
    add(_find_related_dimension_elements(*this, hit));
    auto& picked = selected_draw_elements_for_delete;
    const bool any_picked = std::any_of(group.begin(), group.end(), [&](const DrawElementPtr& e) {
        return std::find(picked.begin(), picked.end(), e) != picked.end();
    });
    if (any_picked) {
        // A partly picked group is released as a whole; nothing is added.
        for (const DrawElementPtr& e : group)
            picked.erase(std::remove(picked.begin(), picked.end(), e), picked.end());
    } else {
        for (const DrawElementPtr& e : group)
            picked.push_back(e);
    }
    update();
    status(*this, tr3(*this, "Выбрано элементов: {count}. ЛКМ - выбрать/снять, ПКМ - меню.",
                           "Elements selected: {count}. LMB - select/deselect, RMB - menu.",
                           "已選擇元素：{count}。左鍵 - 選擇/取消選擇，右鍵 - 菜單。")
                           .replace(QStringLiteral("{count}"), QString::number(picked.size())));
}

void DrawingWidget::_edit_delete_left_press(const QPoint& pos)
{
    if (!_delete_scene_object_at(*this, pos))
        status(*this,
                    tr3(*this, "Объект не найден. Укажите объект для удаления или ПКМ для выхода.",
                        "Object not found. Pick an object to delete or RMB to exit.",
                        "未找到對象。請選擇要刪除的對象或右鍵退出。"),
                    3000);
}

void DrawingWidget::_edit_select_left_press(const QPoint& pos)
{
    if (_begin_edit_drag(*this, pos))
        return;
    if (_toggle_selected_scene_object(*this, pos)) {
        _show_edit_selection_status_message(*this);
        return;
    }
    _clear_edit_selection(*this);
}

void DrawingWidget::_idle_left_press(const QPoint& pos) { _select_scene_object_at(*this, pos); }

// ---- pan and wheel zoom -----------------------------------------------------------

void DrawingWidget::_pan_by(double dx, double dy)
{
    if (dx == 0.0 && dy == 0.0)
        return;
    offset_x += dx;
    offset_y -= dy;
    _begin_interaction();
}

bool DrawingWidget::_is_panning(const QMouseEvent* event) const
{
    return _input().dragging && (event->buttons() & Qt::MiddleButton);
}

void DrawingWidget::_pan_step(const QPoint& pos)
{
    _pan_by(pos.x() - _input().last_mouse_pos.x(), pos.y() - _input().last_mouse_pos.y());
    _input().last_mouse_pos = pos;
    _request_coalesced_repaint();
}

void DrawingWidget::zoom_at_point(int direction, const QPointF& pos)
{
    if (!parent_window || project().points.empty())
        return;
    if (!screen_to_world_coordinates(pos))
        return;
    const SceneState state = _build_scene_state();
    const std::optional<ViewState> v = zoom_about_point(state, zoom_factor, direction, pos);
    if (!v)
        return;
    _begin_interaction();
    ZoomCommand cmd(this, zoom_factor, offset_x, offset_y, v->zoom_factor, v->offset_x, v->offset_y);
    cmd.execute();
    update();
}

void DrawingWidget::wheelEvent(QWheelEvent* event)
{
    guarded([&] {
        const int direction = wheel_direction(event->angleDelta().y());
        zoom_at_point(direction, event->position());
        _begin_interaction();
        update();
        try {
            // Rubber bands keep their ground corners; their screen corners follow the zoom.
            if (zoom_window.zoom_window_mode && zoom_window.zoom_window_active)
                keep_zoom_window_on_plan(*this);
            if (tools().is(ToolId::delete_rect) && tools().get<DeleteRectTool>().delete_rect_start && tools().get<DeleteRectTool>().delete_rect_end && tools().get<DeleteRectTool>().delete_rect_world_start
                && tools().get<DeleteRectTool>().delete_rect_world_end) {
                auto a = world_to_screen_coordinates(*tools().get<DeleteRectTool>().delete_rect_world_start);
                auto b = world_to_screen_coordinates(*tools().get<DeleteRectTool>().delete_rect_world_end);
                if (a && b) {
                    tools().get<DeleteRectTool>().delete_rect_start = *a;
                    tools().get<DeleteRectTool>().delete_rect_end = *b;
                }
            }
        } catch (...) {
        }
        if (tools().is(ToolId::edit_scale)) {
            try {
                _show_edit_scale_status(*this);
            } catch (...) {
            }
        }
        event->accept();
    });
}

// ---- survey-point snap --------------------------------------------------------------

std::optional<DrawingWidget::NearestPoint> DrawingWidget::find_nearest_point(const QPointF& screen_pos,
                                                                             std::optional<double> snap_override,
                                                                             const Point* exclude_point)
{
    if (!parent_window || project().points.empty())
        return std::nullopt;
    const SceneState state = _build_scene_state();
    if (!state.valid)
        return std::nullopt;
    CanvasInputState& in = _input();
    // Commands move points in place: the history's shape is part of the handle.
    const Project& pj = project();
    std::uint64_t rev = in.snap_revision;
    rev = rev * 1000003u + pj.undo_stack.size();
    rev = rev * 1000003u + pj.redo_stack.size();
    rev = rev * 1000003u + reinterpret_cast<std::uintptr_t>(pj.undo_stack.empty() ? nullptr : pj.undo_stack.back().get());
    rev = rev * 1000003u + reinterpret_cast<std::uintptr_t>(pj.redo_stack.empty() ? nullptr : pj.redo_stack.back().get());
    const SurveyPointSnapIndex::Handle handle{pj.points.generation(), pj.points.size(), rev};
    const double radius = snap_override ? *snap_override : double(_input().snap_distance);
    SnapHit hit;
    if (!in.snap_index.built_for(handle)) {
        if (in.pending_handle == handle) {
            ++in.pending_queries;
        } else {
            in.pending_handle = handle;
            in.pending_queries = 1;
        }
        if (in.pending_queries <= kSnapScansBeforeIndex) {
            if (auto h = nearest_point_linear(pj.points.vec(), state, screen_pos, radius, exclude_point))
                hit = *h;
        } else {
            in.snap_index.build(pj.points.vec(), handle);
        }
    }
    if (in.snap_index.built_for(handle))
        hit = in.snap_index.nearest(state, screen_pos, radius, exclude_point);
    NearestPoint result;
    if (hit.point) {
        result.point = hit.point;
        result.distance = hit.distance;
    }
    return result;
}

void DrawingWidget::invalidate_snap_index() { ++_input().snap_revision; }

// ---- move -------------------------------------------------------------------------

void DrawingWidget::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] { _dispatch_move(event); });
}

void DrawingWidget::_dispatch_move(QMouseEvent* event)
{
    const QPoint pos = event->pos();
    const bool panning = _is_panning(event);

    // 1. grip drag
    if (tools().is(ToolId::edit_select) && _edit_drag_in_progress(*this) && (event->buttons() & Qt::LeftButton)) {
        track_cursor(*this, pos);
        _update_edit_drag(*this, pos);
        return;
    }
    // 2.-6. edit runtimes and transforms
    if (tools().is(ToolId::edit_offset)) {
        follow_move(*this, pos, panning, tag_is(edit_offset_runtime->edit_offset_stage, "distance"),
                    [&] { _handle_edit_offset_mouse_move(*this, pos); });
        return;
    }
    if (tools().is_any({ToolId::edit_trim, ToolId::edit_split, ToolId::edit_connect, ToolId::edit_smooth_polyline,
                        ToolId::edit_text})) {
        follow_move(*this, pos, panning, !tools().is(ToolId::edit_trim) && tools().is(ToolId::edit_split) && tag_is(edit_split_runtime->edit_split_stage, "point2"));
        return;
    }
    if (tools().is_any({ToolId::edit_copy, ToolId::edit_move, ToolId::edit_rotate, ToolId::edit_scale,
                        ToolId::edit_mirror})) {
        const bool follow = tag_is(edit_transform_runtime->edit_move_stage, "target_point") || tag_is(edit_transform_runtime->edit_move_stage, "mirror_axis_p2")
                            || tag_is(edit_transform_runtime->edit_move_stage, "mirror_confirm");
        follow_move(*this, pos, panning, follow, [&] { _update_edit_move_preview(*this, pos); });
        return;
    }
    // 7. rectangle delete: the free corner follows the cursor, also while panning
    if (tools().is(ToolId::delete_rect)) {
        _input().mouse_position = pos;
        if (panning)
            _pan_step(pos);
        if (tools().get<DeleteRectTool>().delete_rect_start) {
            tools().get<DeleteRectTool>().delete_rect_end = pos;
            if (auto w = screen_to_world_coordinates(QPointF(pos)))
                tools().get<DeleteRectTool>().delete_rect_world_end = w;
        }
        _request_coalesced_repaint();
        return;
    }
    // 8. COGO point modes, then the perpendicular-to-line tool; both go on to the tail
    struct CogoMove { ToolId flag; const CogoPointTool* tool; const char* last; };
    bool cogo_row = false;
    const CogoMove cogo[] = {
        {ToolId::cogo_perpendicular, &tools().get<CogoPerpendicularTool>(), "selecting_side"},
        {ToolId::cogo_polar, &tools().get<CogoPolarTool>(), "selecting_side"},
        {ToolId::cogo_line, &tools().get<CogoLineTool>(), "confirming"},
        {ToolId::cogo_linear_intersection, &tools().get<CogoLinearIntersectionTool>(), "selecting_side"},
        {ToolId::cogo_line_intersection, &tools().get<CogoLineIntersectionTool>(), "confirming"},
    };
    for (const CogoMove& c : cogo) {
        if (!tools().is(c.flag))
            continue;
        cogo_row = true;
        follow_move(*this, pos, panning, tag_is(c.tool->state, c.last));
        break;
    }
    if (tools().is(ToolId::cogo_perp_to_line)) {
        cogo_row = true;
        if (cogo_perp_to_line_handle_mouse_move(*this, event))
            return;
    }
    if (!cogo_row && _move_modes_and_idle(event, panning))
        return;
    // 10. common tail
    if (tools().is(ToolId::smooth_contour_segment) && !panning && (tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size() == 1 || tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size() == 2))
        _smooth_seg_update_preview(*this, pos.x(), pos.y());
    _input().mouse_position = pos;
    update_cursor_coordinates(pos);
    if (!_input().dragging)
        _request_coalesced_repaint();
    try {
        _update_hardware_cursor_for_modes();
    } catch (...) {
    }
    QWidget::mouseMoveEvent(event);
}

// Step 9 of the move chain; true when the move is finished.
bool DrawingWidget::_move_modes_and_idle(QMouseEvent* event, bool panning)
{
    const QPoint pos = event->pos();
    // 9.1 line signs
    struct LineMove { ToolId flag; void (*move)(DrawingWidget&, QMouseEvent*); };
    const LineMove lines[] = {
        {ToolId::lines_networks_draw, handle_lines_networks_mouse_move},
        {ToolId::lines_fences_draw, handle_lines_fences_mouse_move},
        {ToolId::lines_vegetation_draw, handle_lines_vegetation_mouse_move},
        {ToolId::lines_walls_draw, handle_lines_walls_mouse_move},
        {ToolId::lines_railways_draw, handle_lines_railways_mouse_move},
    };
    for (const LineMove& l : lines) {
        if (!tools().is(l.flag))
            continue;
        follow_move(*this, pos, panning, true, [&] { l.move(*this, event); });
        return true;
    }
    // 9.2 the first active mode of these
    if (tools().is(ToolId::drawing_dimension_linear)) {
        return handle_dimension_linear_mouse_move(*this, event);
    }
    if (tools().is(ToolId::drawing_dimension_angular)) {
        return handle_dimension_angular_mouse_move(*this, event);
    }
    if (tools().is_any({ToolId::drawing_line, ToolId::drawing_polyline, ToolId::drawing_circle_center,
                        ToolId::drawing_circle_3points, ToolId::drawing_arc_3points, ToolId::drawing_rectangle,
                        ToolId::drawing_stairs, ToolId::drawing_polygon})) {
        return handle_drawing_primitive_mouse_move(*this, event);
    }
    if (tools().is(ToolId::annotation_coord_cross)) {
        follow_move(*this, pos, panning, true);
        return false;
    }
    if (tools().is(ToolId::annotation_coord_leader)) {
        follow_move(*this, pos, panning, true, [&] { _update_leader_text_position(pos); });
        return false;
    }
    if (tools().is(ToolId::profile)) {
        follow_move(*this, pos, panning, true, [&] {
            if (tag_is(tools().get<ProfileTool>().profile_stage, "select_line"))
                _update_profile_hover(pos);
        });
        return false;
    }
    if (tools().is(ToolId::drawing_text)) {
        const bool rotating =
            tag_is(tools().get<TextTool>().drawing_text_stage, "rotating") && _text_anchor_set() && has_text(tools().get<TextTool>().drawing_text_content);
        follow_move(*this, pos, panning, rotating, [&] { _rotate_text_to(pos); });
        return false;
    }
    if (tools().is(ToolId::annotation_stationing)) {
        follow_move(*this, pos, panning, tag_is(tools().get<AnnotationStationingTool>().annotation_stationing_stage, "select_start"));
        return false;
    }
    if (tools().is_any({ToolId::annotation_floor_height, ToolId::annotation_slope_height})) {
        // The mark turns only while the view is not panned.
        follow_move(*this, pos, panning, !panning && _rotate_mark_to(pos));
        return false;
    }
    if (tools().is(ToolId::contour_selection)) {
        follow_move(*this, pos, panning, false);
        return false;
    }
    // 9.3 the zoom window: its rectangle stays on the plan while the view pans
    if (zoom_window.zoom_window_mode) {
        _input().mouse_position = pos;
        if (zoom_window.zoom_window_active) {
            if (panning) {
                _pan_step(pos);
                keep_zoom_window_on_plan(*this);
            } else {
                zoom_window.zoom_window_end = pos;
                if (auto w = screen_to_world_coordinates(QPointF(pos)))
                    zoom_window.zoom_window_world_end = w;
            }
        }
        _request_coalesced_repaint();
        return true;
    }
    // 9.4 every other mode and idle
    if (panning) {
        _pan_step(pos);
    } else if (tools().is(ToolId::landslide_contour)) {
        track_cursor(*this, pos);
        _request_coalesced_repaint();
    }
    return false;
}

// ---- release, double click, enter, leave ----------------------------------------------

void DrawingWidget::mouseReleaseEvent(QMouseEvent* event)
{
    guarded([&] {
        note_input_event(*this);
        if (event->button() == Qt::LeftButton && _edit_drag_in_progress(*this)) {
            _finish_edit_drag(*this);
            return;
        }
        if (event->button() == Qt::MiddleButton) {
            if (_input().dragging && (offset_x != _input().pan_start_offset_x || offset_y != _input().pan_start_offset_y)) {
                // A view change: executed here, never recorded.
                PanCommand cmd(this, _input().pan_start_offset_x, _input().pan_start_offset_y, offset_x, offset_y);
                cmd.execute();
            }
            _input().dragging = false;
            _input()._panning_cursor = false;
            _update_hardware_cursor_for_modes();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    });
}

void DrawingWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    guarded([&] {
        if (tools().is(ToolId::edit_text) && _handle_edit_text_mouse_double_click(*this, event)) {
            event->accept();
            return;
        }
        if (event->button() == Qt::MiddleButton)
            fit_to_content();
        if (event->button() == Qt::LeftButton &&
            (any_symbol_mode_on(*this) || property(kSymbolPressProperty).toBool())) {
            event->accept();
            return;
        }
        // The base handler delivers the double click as a further press.
        QWidget::mouseDoubleClickEvent(event);
    });
}

void DrawingWidget::enterEvent(QEvent* event)
{
    try {
        _update_hardware_cursor_for_modes();
    } catch (...) {
    }
    QWidget::enterEvent(event);
}

void DrawingWidget::leaveEvent(QEvent* event)
{
    try {
        setCursor(Qt::ArrowCursor);
    } catch (...) {
    }
    QWidget::leaveEvent(event);
}

// ---- keys -------------------------------------------------------------------------

void DrawingWidget::keyPressEvent(QKeyEvent* event)
{
    guarded([&] {
        note_input_event(*this);
        if (!_dispatch_key(event))
            QWidget::keyPressEvent(event);
    });
}

// True when a row finished the key without the base handling.
bool DrawingWidget::_dispatch_key(QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool esc = key == Qt::Key_Escape;
    // 1
    if (tools().is(ToolId::tin_build_contour_pick) && (enter || esc)) {
        exit_tin_build_contour_pick_mode(*this, true);
        event->accept();
        return true;
    }
    // 2
    if (tools().is(ToolId::edit_text) && _handle_edit_text_key_press(*this, event)) {
        event->accept();
        return true;
    }
    // 3
    if (tools().is(ToolId::drawing_text) && tag_is(tools().get<TextTool>().drawing_text_stage, "editing")) {
        if (!handle_drawing_text_key_press(*this, event))
            return false;
        event->accept();
        return true;
    }
    // 4-6
    if (tools().is(ToolId::edit_mirror) && tag_is(edit_transform_runtime->edit_move_stage, "mirror_confirm") && (key == Qt::Key_1 || key == Qt::Key_0)) {
        if (_confirm_mirror_choice(*this, key == Qt::Key_1))
            return true;
    }
    if (tools().is(ToolId::edit_offset) && tag_is(edit_offset_runtime->edit_offset_stage, "distance") && enter) {
        if (_confirm_offset(*this)) {
            event->accept();
            return true;
        }
    }
    if (tools().is(ToolId::edit_scale) && tag_is(edit_transform_runtime->edit_move_stage, "target_point") && enter) {
        if (_confirm_target_point(*this))
            return true;
    }
    // 7: the first of these modes decides what Enter creates
    if (enter) {
        struct EnterRow { ToolId flag; std::function<bool()> ready; std::function<void()> create; };
        const EnterRow rows[] = {
            {ToolId::cogo_perpendicular, [&] { return tag_is(tools().get<CogoPerpendicularTool>().cogo_perpendicular_state, "selecting_side"); },
             [&] { _create_perpendicular_point(*this); }},
            {ToolId::cogo_polar, [&] { return tag_is(tools().get<CogoPolarTool>().cogo_polar_state, "selecting_side"); },
             [&] { _create_polar_point(*this); }},
            {ToolId::cogo_line, [&] { return tag_is(tools().get<CogoLineTool>().cogo_line_state, "confirming"); },
             [&] { _create_line_point(*this); }},
            {ToolId::cogo_line_intersection,
             [&] { return tag_is(tools().get<CogoLineIntersectionTool>().cogo_line_intersection_state, "confirming"); },
             [&] { _create_line_intersection_point(*this); }},
            {ToolId::cogo_linear_intersection,
             [&] { return tag_is(tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_state, "selecting_side"); },
             [&] { _create_linear_intersection_point(*this); }},
            {ToolId::drawing_rectangle, [&] { return tag_is(tools().get<RectangleTool>().drawing_rectangle_state, "selecting_side"); },
             [&] { _create_drawing_rectangle(*this); }},
            {ToolId::drawing_stairs, [&] { return tag_is(tools().get<StairsTool>().drawing_stairs_state, "selecting_side"); },
             [&] { _create_drawing_stairs(*this); }},
            {ToolId::drawing_polygon, [&] { return tools().get<PolygonTool>().drawing_polygon_points.size() >= 3; },
             [&] { _finish_drawing_polygon(*this); }},
            {ToolId::drawing_text, [&] { return _text_anchor_set() && has_text(tools().get<TextTool>().drawing_text_content); },
             [&] { _create_drawing_text(*this); }},
            {ToolId::annotation_floor_height,
             [&] { return _floor_mark_anchor_set() && has_text(tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content); },
             [&] { _create_floor_height_mark(*this); }},
            {ToolId::drawing_circle_3points, [&] { return tools().get<Circle3PointsTool>().drawing_circle_3points_points.size() == 3; },
             [&] { _create_drawing_circle_3points(*this); }},
        };
        for (const EnterRow& r : rows) {
            if (!tools().is(r.flag))
                continue;
            if (!r.ready())
                return false;
            r.create();
            return true;
        }
    }
    if (!esc)
        return false;
    // 8-10
    if (tools().is(ToolId::cogo_divide_equal)) {
        cogo_divide_equal_stop_mode(*this);
        event->accept();
        return true;
    }
    if (tools().is(ToolId::cogo_perp_to_line)) {
        cogo_perp_to_line_stop_mode(*this);
        event->accept();
        return true;
    }
    struct EscRow { ToolId flag; StopFn stop; bool (*laid)(const DrawingWidget&) = nullptr; };
    const EscRow edits[] = {
        {ToolId::edit_offset, stop_edit_offset_mode},
        {ToolId::edit_trim, stop_edit_trim_mode},
        {ToolId::edit_extend, stop_edit_extend_mode},
        {ToolId::edit_split, stop_edit_split_mode},
        {ToolId::edit_connect, stop_edit_connect_mode},
        {ToolId::edit_smooth_polyline, stop_edit_smooth_polyline_mode},
    };
    for (const EscRow& r : edits) {
        if (tools().is(r.flag)) {
            r.stop(*this);
            event->accept();
            return true;
        }
    }
    if (tools().is(ToolId::drawing_text)) {
        stop_drawing_text_mode(*this);
        event->accept();
        return true;
    }
    // 11: stop, then the base handling
    const EscRow leaves[] = {
        {ToolId::contour_selection, exit_contour_selection_mode},
        {ToolId::none, [](DrawingWidget& w) { w.cancel_zoom_window(); }, [](const DrawingWidget& w) { return w.zoom_window.zoom_window_mode; }},
        {ToolId::edit_select, stop_edit_select_mode},
        {ToolId::forest_contour, stop_forest_contour_mode},
        {ToolId::forest_regrowth_contour, stop_forest_regrowth_contour_mode},
        {ToolId::windfall_contour, stop_windfall_contour_mode},
    };
    for (const EscRow& r : leaves) {
        if (r.laid ? r.laid(*this) : tools().is(r.flag)) {
            r.stop(*this);
            return false;
        }
    }
    return false;
}

// ---- generic context menu ------------------------------------------------------------

void DrawingWidget::_fill_context_menu(QMenu* menu)
{
    if (parent_window && menu)
        surface_host(*parent_window).add_history_menu_entries(*menu);
}

void DrawingWidget::show_context_menu(const QPoint& position)
{
    MainWindow* mw = parent_window;
    if (!mw)
        return;
    try {
        QMenu menu(this);
        _fill_context_menu(&menu);
        menu.exec(mapToGlobal(position));
    } catch (...) {
        try {
            debug_log(QStringLiteral("context_menu_error.log"),
                      QStringLiteral("[CTX][ERR] ") + describe_current_exception() + QStringLiteral("\n"));
            status(*this, canvas_menu::error_text(menu_lang(mw)));
        } catch (...) {
        }
    }
}

// ---- cursor-driven state of the text tool, the marks, the leader and the profile ------

namespace {

inline std::optional<QPointF> east_north(const QPointF& p) { return p; }
inline std::optional<QPointF> east_north(const std::pair<double, double>& p) { return QPointF(p.first, p.second); }
inline std::optional<QPointF> east_north(const PointPtr& p)
{
    if (!p)
        return std::nullopt;
    return QPointF(p->east, p->north);
}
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
    const auto px = w.world_to_screen_coordinates(NorthEast{anchor_en.y(), anchor_en.x()});
    if (!px)
        return std::nullopt;
    const double dx = cursor.x() - px->x();
    const double dy = cursor.y() - px->y();
    return std::atan2(dy, dx) * 180.0 / M_PI;
}

} // namespace

bool DrawingWidget::_text_anchor_set() const { return east_north(tools().get<TextTool>().drawing_text_position).has_value(); }

bool DrawingWidget::_floor_mark_anchor_set() const
{
    return east_north(tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position).has_value();
}

void DrawingWidget::_rotate_text_to(const QPoint& pos)
{
    if (auto en = east_north(tools().get<TextTool>().drawing_text_position))
        if (auto a = screen_angle_to(*this, *en, pos))
            tools().get<TextTool>().drawing_text_rotation = *a;
}

bool DrawingWidget::_rotate_mark_to(const QPoint& pos)
{
    bool changed = false;
    if (tools().is(ToolId::annotation_floor_height)) {
        auto en = east_north(tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position);
        if (en && has_text(tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content)) {
            changed = true;
            if (auto a = screen_angle_to(*this, *en, pos))
                tools().get<AnnotationFloorHeightTool>().annotation_floor_height_rotation = *a;
        }
    } else if (tools().is(ToolId::annotation_slope_height)) {
        auto en = east_north(tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_position);
        if (en && has_text(tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_content)) {
            changed = true;
            if (auto a = screen_angle_to(*this, *en, pos))
                tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_rotation = *a;
        }
    }
    return changed;
}

void DrawingWidget::_update_leader_text_position(const QPoint& pos)
{
    if (!tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point)
        return;
    if (auto w = screen_to_world_coordinates(QPointF(pos)))
        tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position = QPointF(w->east, w->north);
}

void DrawingWidget::_update_profile_hover(const QPoint& pos)
{
    const DrawElementPtr e = _find_nearest_draw_element(*this, pos);
    if (!e)
        return; // the last hovered line stays previewed
    if (std::optional<ProfileLine> line = profile_line_of_element(*e)) {
        tools().get<ProfileTool>().profile_polyline_points = std::move(line->points);
        tools().get<ProfileTool>().profile_original_flags = std::move(line->flags);
    }
}
