// Canvas input: the press dispatcher, the move, release, double-click, wheel, key, enter
// and leave chains, the middle-button pan, the wheel zoom about the cursor, the pointer,
// the survey-point snap and the generic context menu.
#include "canvas/drawing_widget.h"
#include "edit/edit_runtimes.h"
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

constexpr int kSnapScansBeforeIndex = 1;

namespace {

inline bool tag_is(const QString& v, const char* t) { return v == QLatin1String(t); }
inline bool tag_is(const std::optional<QString>& v, const char* t) { return v && *v == QLatin1String(t); }
inline bool has_text(const QString& v) { return !v.isEmpty(); }
inline bool has_text(const std::optional<QString>& v) { return v && !v->isEmpty(); }

canvas_menu::Lang menu_lang(const Workbench* mw)
{
    if (!mw)
        return canvas_menu::Lang::ru;
    switch (language_of(mw->settings().language)) {
    case UiLanguage::English: return canvas_menu::Lang::en;
    case UiLanguage::Chinese: return canvas_menu::Lang::zh;
    case UiLanguage::Russian: break;
    }
    return canvas_menu::Lang::ru;
}

void status(DrawingWidget& w, const QString& text, int ms = 0)
{
    if (w.workbench())
        w.workbench()->show_status(text, ms);
}

QString tr3(const DrawingWidget& w, const char* ru, const char* en, const char* zh)
{
    if (w._workbench)
        return w._workbench->tr(ru, en, zh);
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


// ---- press ------------------------------------------------------------------------

// Whether the last press met a symbol tool: the double click that follows it is then
// not a further press, also when that press ended the tool.
static const char* const kSymbolPressProperty = "teskar_symbol_press";


void DrawingWidget::_start_pan(const QPoint& pos)
{
    _input().dragging = true;
    _input().last_mouse_pos = pos;
    _input().pan_start_offset_x = offset_x;
    _input().pan_start_offset_y = offset_y;
}

// Presses, releases and keys may start what moves points in place, so the snap grid is
// built again after them. The drawing tools' picks move none (their commands change the
// list or the history, which the grid's handle sees), so a pick keeps the grid.
static void note_input_event(DrawingWidget& w)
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

// True when the press goes on to the base handling.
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

} // namespace

void DrawingWidget::mousePressEvent(QMouseEvent* event)
{
    guarded([&] {
        setProperty(kSymbolPressProperty, any_symbol_mode_on(*this));
        if (dispatch_press(*this, event))
            QWidget::mousePressEvent(event);
    });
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

void delete_draw_element_left_press(DrawingWidget& w, const QPoint& pos)
{
    DrawElementPtr hit = _find_nearest_draw_element(w, pos);
    if (!hit)
        return;
    std::vector<DrawElementPtr> group{hit};
    auto add = [&](const std::vector<DrawElementPtr>& more) {
        for (const DrawElementPtr& e : more)
            if (e && std::find(group.begin(), group.end(), e) == group.end())
                group.push_back(e);
    };
    add(_find_related_coord_cross_elements(w, hit));
    add(_find_related_dimension_elements(w, hit));
    auto& picked = w.scene().selected_draw_elements_for_delete;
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
    w.update();
    status(w, tr3(w, "Выбрано элементов: {count}. ЛКМ - выбрать/снять, ПКМ - меню.",
                  "Elements selected: {count}. LMB - select/deselect, RMB - menu.",
                  "已選擇元素：{count}。左鍵 - 選擇/取消選擇，右鍵 - 菜單。")
                  .replace(QStringLiteral("{count}"), QString::number(picked.size())));
}

void edit_delete_left_press(DrawingWidget& w, const QPoint& pos)
{
    if (!_delete_scene_object_at(w, pos))
        status(w,
                    tr3(w, "Объект не найден. Укажите объект для удаления или ПКМ для выхода.",
                        "Object not found. Pick an object to delete or RMB to exit.",
                        "未找到對象。請選擇要刪除的對象或右鍵退出。"),
                    3000);
}

void edit_select_left_press(DrawingWidget& w, QMouseEvent* event) { w.tools().get<SelectTool>().press(*event); }

void idle_left_press(DrawingWidget& w, const QPoint& pos) { _select_scene_object_at(w, pos); }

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
    if (!_workbench || project().points.empty())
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
    if (!_workbench || project().points.empty())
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

bool text_anchor_set(const DrawingWidget& w) { return east_north(w.tools().get<TextTool>().drawing_text_position).has_value(); }

bool floor_mark_anchor_set(const DrawingWidget& w)
{
    return east_north(w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position).has_value();
}

void rotate_text_to(DrawingWidget& w, const QPoint& pos)
{
    if (auto en = east_north(w.tools().get<TextTool>().drawing_text_position))
        if (auto a = screen_angle_to(w, *en, pos))
            w.tools().get<TextTool>().drawing_text_rotation = *a;
}

bool rotate_mark_to(DrawingWidget& w, const QPoint& pos)
{
    bool changed = false;
    if (w.tools().is(ToolId::annotation_floor_height)) {
        auto en = east_north(w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position);
        if (en && has_text(w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content)) {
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

void update_leader_text_position(DrawingWidget& w, const QPoint& pos)
{
    if (!w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_point)
        return;
    if (auto world = w.screen_to_world_coordinates(QPointF(pos)))
        w.tools().get<AnnotationCoordLeaderTool>().annotation_coord_leader_text_position = QPointF(world->east, world->north);
}

void update_profile_hover(DrawingWidget& w, const QPoint& pos)
{
    const DrawElementPtr e = _find_nearest_draw_element(w, pos);
    if (!e)
        return; // the last hovered line stays previewed
    if (std::optional<ProfileLine> line = profile_line_of_element(*e)) {
        w.tools().get<ProfileTool>().profile_polyline_points = std::move(line->points);
        w.tools().get<ProfileTool>().profile_original_flags = std::move(line->flags);
    }
}

// ---- move -------------------------------------------------------------------------

// Step 9 of the move chain; true when the move is finished.
bool move_modes_and_idle(DrawingWidget& w, QMouseEvent* event, bool panning)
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
        if (!w.tools().is(l.flag))
            continue;
        follow_move(w, pos, panning, true, [&] { l.move(w, event); });
        return true;
    }
    // 9.2 the first active mode of these
    if (w.tools().is(ToolId::drawing_dimension_linear)) {
        return handle_dimension_linear_mouse_move(w, event);
    }
    if (w.tools().is(ToolId::drawing_dimension_angular)) {
        return handle_dimension_angular_mouse_move(w, event);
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
        follow_move(w, pos, panning, true, [&] {
            if (tag_is(w.tools().get<ProfileTool>().profile_stage, "select_line"))
                update_profile_hover(w, pos);
        });
        return false;
    }
    if (w.tools().is(ToolId::drawing_text)) {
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
        w._input().mouse_position = pos;
        if (w.zoom_window.zoom_window_active) {
            if (panning) {
                w._pan_step(pos);
                keep_zoom_window_on_plan(w);
            } else {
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

// The move chain; true when the move goes on to the base handling.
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
        follow_move(w, pos, panning, tag_is(w.edit_runtimes().edit_offset_runtime->edit_offset_stage, "distance"),
                    [&] { _handle_edit_offset_mouse_move(w, pos); });
        return false;
    }
    if (w.tools().is_any({ToolId::edit_trim, ToolId::edit_split, ToolId::edit_connect, ToolId::edit_smooth_polyline,
                        ToolId::edit_text})) {
        follow_move(w, pos, panning, !w.tools().is(ToolId::edit_trim) && w.tools().is(ToolId::edit_split) && tag_is(w.edit_runtimes().edit_split_runtime->edit_split_stage, "point2"));
        return false;
    }
    if (w.tools().is_any({ToolId::edit_copy, ToolId::edit_move, ToolId::edit_rotate, ToolId::edit_scale,
                        ToolId::edit_mirror})) {
        const bool follow = tag_is(w.edit_runtimes().edit_transform_runtime->edit_move_stage, "target_point") || tag_is(w.edit_runtimes().edit_transform_runtime->edit_move_stage, "mirror_axis_p2")
                            || tag_is(w.edit_runtimes().edit_transform_runtime->edit_move_stage, "mirror_confirm");
        follow_move(w, pos, panning, follow, [&] { _update_edit_move_preview(w, pos); });
        return false;
    }
    // 7. rectangle delete: the free corner follows the cursor, also while panning
    if (w.tools().is(ToolId::delete_rect)) {
        w._input().mouse_position = pos;
        if (panning)
            w._pan_step(pos);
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
    bool cogo_row = false;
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
        if (cogo_perp_to_line_handle_mouse_move(w, event))
            return false;
    }
    if (!cogo_row && move_modes_and_idle(w, event, panning))
        return false;
    // 10. common tail
    if (w.tools().is(ToolId::smooth_contour_segment) && !panning && (w.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size() == 1 || w.tools().get<SmoothContourSegmentTool>()._smooth_seg_picks.size() == 2))
        _smooth_seg_update_preview(w, pos.x(), pos.y());
    w._input().mouse_position = pos;
    w.update_cursor_coordinates(pos);
    if (!w._input().dragging)
        w._request_coalesced_repaint();
    try {
        w._update_hardware_cursor_for_modes();
    } catch (...) {
    }
    return true;
}

} // namespace

void DrawingWidget::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] {
        if (dispatch_move(*this, event))
            QWidget::mouseMoveEvent(event);
    });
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

namespace {

// True when a row finished the key without the base handling.
bool dispatch_key(DrawingWidget& w, QKeyEvent* event)
{
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool esc = key == Qt::Key_Escape;
    // 1
    if (w.tools().is(ToolId::tin_build_contour_pick) && (enter || esc)) {
        exit_tin_build_contour_pick_mode(w, true);
        event->accept();
        return true;
    }
    // 2
    if (w.tools().is(ToolId::edit_text) && _handle_edit_text_key_press(w, event)) {
        event->accept();
        return true;
    }
    // 3
    if (w.tools().is(ToolId::drawing_text) && tag_is(w.tools().get<TextTool>().drawing_text_stage, "editing")) {
        if (!handle_drawing_text_key_press(w, event))
            return false;
        event->accept();
        return true;
    }
    // 4-6
    if (w.tools().is(ToolId::edit_mirror) && tag_is(w.edit_runtimes().edit_transform_runtime->edit_move_stage, "mirror_confirm") && (key == Qt::Key_1 || key == Qt::Key_0)) {
        if (_confirm_mirror_choice(w, key == Qt::Key_1))
            return true;
    }
    if (w.tools().is(ToolId::edit_offset) && tag_is(w.edit_runtimes().edit_offset_runtime->edit_offset_stage, "distance") && enter) {
        if (_confirm_offset(w)) {
            event->accept();
            return true;
        }
    }
    if (w.tools().is(ToolId::edit_scale) && tag_is(w.edit_runtimes().edit_transform_runtime->edit_move_stage, "target_point") && enter) {
        if (_confirm_target_point(w))
            return true;
    }
    // 7: the first of these modes decides what Enter creates
    if (enter) {
        struct EnterRow { ToolId flag; std::function<bool()> ready; std::function<void()> create; };
        const EnterRow rows[] = {
            {ToolId::cogo_perpendicular, [&] { return tag_is(w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_state, "selecting_side"); },
             [&] { _create_perpendicular_point(w); }},
            {ToolId::cogo_polar, [&] { return tag_is(w.tools().get<CogoPolarTool>().cogo_polar_state, "selecting_side"); },
             [&] { _create_polar_point(w); }},
            {ToolId::cogo_line, [&] { return tag_is(w.tools().get<CogoLineTool>().cogo_line_state, "confirming"); },
             [&] { _create_line_point(w); }},
            {ToolId::cogo_line_intersection,
             [&] { return tag_is(w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_state, "confirming"); },
             [&] { _create_line_intersection_point(w); }},
            {ToolId::cogo_linear_intersection,
             [&] { return tag_is(w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_state, "selecting_side"); },
             [&] { _create_linear_intersection_point(w); }},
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
             [&] { _create_floor_height_mark(w); }},
            {ToolId::drawing_circle_3points, [&] { return w.tools().get<Circle3PointsTool>().drawing_circle_3points_points.size() == 3; },
             [&] { _create_drawing_circle_3points(w); }},
        };
        for (const EnterRow& r : rows) {
            if (!w.tools().is(r.flag))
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
    if (w.tools().is(ToolId::cogo_divide_equal)) {
        cogo_divide_equal_stop_mode(w);
        event->accept();
        return true;
    }
    if (w.tools().is(ToolId::cogo_perp_to_line)) {
        cogo_perp_to_line_stop_mode(w);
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
        if (w.tools().is(r.flag)) {
            r.stop(w);
            event->accept();
            return true;
        }
    }
    if (w.tools().is(ToolId::drawing_text)) {
        stop_drawing_text_mode(w);
        event->accept();
        return true;
    }
    // 11: stop, then the base handling
    const EscRow leaves[] = {
        {ToolId::contour_selection, exit_contour_selection_mode},
        {ToolId::none, [](DrawingWidget& w) { w.cancel_zoom_window(); }, [](const DrawingWidget& w) { return w.zoom_window.zoom_window_mode; }},
        {ToolId::edit_select, stop_edit_select_mode},
        {ToolId::forest_contour, [](DrawingWidget& w) { leave_area_contour_mode(w, QStringLiteral("forest")); }},
        {ToolId::forest_regrowth_contour,
         [](DrawingWidget& w) { leave_area_contour_mode(w, QStringLiteral("forest_regrowth")); }},
        {ToolId::windfall_contour, [](DrawingWidget& w) { leave_area_contour_mode(w, QStringLiteral("windfall")); }},
    };
    for (const EscRow& r : leaves) {
        if (r.laid ? r.laid(w) : w.tools().is(r.flag)) {
            r.stop(w);
            return false;
        }
    }
    return false;
}

} // namespace

void DrawingWidget::keyPressEvent(QKeyEvent* event)
{
    guarded([&] {
        note_input_event(*this);
        if (!dispatch_key(*this, event))
            QWidget::keyPressEvent(event);
    });
}


// ---- generic context menu ------------------------------------------------------------

void DrawingWidget::_fill_context_menu(QMenu* menu)
{
    if (_workbench && menu)
        _workbench->add_history_menu_entries(*menu);
}

void DrawingWidget::show_context_menu(const QPoint& position)
{
    Workbench* mw = _workbench;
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
