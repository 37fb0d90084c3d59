#pragma once
// Operations of the other subsystems that the canvas input calls: press and move
// handlers, press bodies, context menus, creators and mode stops. Each is a free
// function taking the canvas first, defined by its subsystem.
#include "model/draw_element.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

#include <optional>

#include <vector>

class DrawingWidget;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;

class ModeCanvas;
ModeCanvas& mode_canvas(DrawingWidget& canvas);

// Press handler of a mode: true when it consumed the press.
using PressHandlerFn = bool (*)(DrawingWidget&, QMouseEvent*);
// Press body or right-button action of a row: the press is finished after it.
using PressActionFn = void (*)(DrawingWidget&, QMouseEvent*);
using StopFn = void (*)(DrawingWidget&);

// The dispatcher holds the widget; the subsystems' handlers take the mode canvas. A row's
// handler over the mode canvas, as the tables' columns take it:
template <auto F>
struct OnModeCanvas;
template <class R, class... A, R (*F)(ModeCanvas&, A...)>
struct OnModeCanvas<F> {
    static R run(DrawingWidget& w, A... a) { return F(mode_canvas(w), a...); }
};
template <auto F>
constexpr auto on_mode = &OnModeCanvas<F>::run;
// The canvas as a call in a table hands it: the widget to the handlers that still take it
// (the canvas's own, the drawing and edit tools'), the mode canvas to the others.
struct RowCanvas {
    DrawingWidget& w;
    operator DrawingWidget&() const { return w; }
    operator ModeCanvas&() const { return mode_canvas(w); }
};

// ---- Surface modelling -------------------------------------------------------------
bool handle_tin_build_contour_pick_mouse_press(ModeCanvas& w, QMouseEvent* event);
void exit_tin_build_contour_pick_mode(ModeCanvas& w, bool invoke_callback = true);
void cancel_delete_rect_mode(ModeCanvas& w);
void stop_delete_contour_mode(ModeCanvas& w);
void exit_contour_selection_mode(ModeCanvas& w);
void stop_delete_point_mode(ModeCanvas& w);
void stop_edit_height_mode(ModeCanvas& w);
void stop_create_point_mode(ModeCanvas& w);
void stop_delete_tin_mode(ModeCanvas& w);
void stop_struct_line_mode(ModeCanvas& w);
void stop_delete_struct_line_mode(ModeCanvas& w);
void stop_smooth_contour_segment_mode(ModeCanvas& w);
void stop_edit_edge_mode(ModeCanvas& w);
void show_delete_contour_context_menu(ModeCanvas& w, const QPoint& pos);
void show_contour_context_menu(ModeCanvas& w, const QPoint& pos);
void show_delete_point_context_menu(ModeCanvas& w, const QPoint& pos);
void _show_create_point_context_menu(ModeCanvas& w, const QPoint& pos);
void show_struct_line_context_menu(ModeCanvas& w, const QPoint& pos);
void _smooth_seg_update_preview(ModeCanvas& w, double screen_x, double screen_y);

// ---- Press bodies of the canvas's own modes (surface tools, COGO points, annotation
//      marks, profile, sign placement, area and relief capture, symbol delete) ----------
// Left presses of the rows the dispatcher handles itself; named after the flag.
#define TESKAR_PRESS_BODY(flag) void _press_##flag(ModeCanvas& w, QMouseEvent* event);
#define TESKAR_PRESS_BODY_FLAGS(X) \
    X(delete_rect_mode) X(delete_contour_mode) X(cogo_4th_mode) X(cogo_perpendicular_mode) \
    X(cogo_polar_mode) X(cogo_line_mode) X(cogo_linear_intersection_mode) \
    X(cogo_line_intersection_mode) X(contour_selection_mode) \
    X(delete_point_mode) X(annotation_coord_cross_mode) X(annotation_coord_leader_mode) \
    X(annotation_stationing_mode) X(annotation_floor_height_mode) \
    X(annotation_slope_height_mode) X(annotation_water_edge_mode) X(edit_height_mode) \
    X(create_point_mode) X(struct_line_active) X(struct_line_delete_active) \
    X(forest_contour_mode) X(sparse_forest_contour_mode) \
    X(forest_regrowth_contour_mode) X(windfall_contour_mode) X(clearcut_contour_mode) \
    X(grass_contour_mode) X(garden_contour_mode) X(bog_contour_mode) X(tall_grass_contour_mode) \
    X(reed_contour_mode) X(lawn_contour_mode) X(stone_contour_mode) X(gravel_contour_mode) \
    X(boulder_contour_mode) X(talus_contour_mode) X(landslide_contour_mode) X(cliff_mode) \
    X(rock_mode) X(slope_mode) X(slope_fort_mode) X(bush_contour_mode) X(lawn_delete_mode) \
    X(delete_tin_mode) X(smooth_contour_segment_mode) X(edit_edge_mode)
TESKAR_PRESS_BODY_FLAGS(TESKAR_PRESS_BODY)
#undef TESKAR_PRESS_BODY
// The press bodies of the canvas's own tools, which hold the widget.
void _press_drawing_text_mode(DrawingWidget& w, QMouseEvent* event);
void _press_profile_mode_active(DrawingWidget& w, QMouseEvent* event);
// Right presses whose body lives with the mode.
void _press_right_annotation_slope_height_mode(ModeCanvas& w, QMouseEvent* event);
void _press_right_struct_line_delete_active(ModeCanvas& w, QMouseEvent* event);

// ---- COGO, dimensions and annotations --------------------------------------------
bool cogo_divide_equal_handle_mouse_press(ModeCanvas& w, QMouseEvent* event);
bool cogo_perp_to_line_handle_mouse_press(ModeCanvas& w, QMouseEvent* event);
bool cogo_perp_to_line_handle_mouse_move(ModeCanvas& w, QMouseEvent* event);
void cogo_divide_equal_stop_mode(ModeCanvas& w);
void cogo_perp_to_line_stop_mode(ModeCanvas& w);
void deactivate_cogo_modes(ModeCanvas& w);
bool handle_dimension_linear_mouse_press(ModeCanvas& w, QMouseEvent* event);
bool handle_dimension_angular_mouse_press(ModeCanvas& w, QMouseEvent* event);
bool handle_dimension_linear_mouse_move(ModeCanvas& w, QMouseEvent* event);
bool handle_dimension_angular_mouse_move(ModeCanvas& w, QMouseEvent* event);
void stop_drawing_dimension_linear_mode(ModeCanvas& w);
void stop_drawing_dimension_angular_mode(ModeCanvas& w);
void show_cogo_4th_context_menu(ModeCanvas& w, const QPoint& pos);
void show_cogo_perpendicular_context_menu(ModeCanvas& w, const QPoint& pos);
void show_cogo_polar_context_menu(ModeCanvas& w, const QPoint& pos);
void show_cogo_line_context_menu(ModeCanvas& w, const QPoint& pos);
void show_cogo_linear_intersection_context_menu(ModeCanvas& w, const QPoint& pos);
void show_cogo_line_intersection_context_menu(ModeCanvas& w, const QPoint& pos);
void _create_perpendicular_point(ModeCanvas& w);
void _create_polar_point(ModeCanvas& w);
void _create_line_point(ModeCanvas& w);
void _create_linear_intersection_point(ModeCanvas& w);
void _create_line_intersection_point(ModeCanvas& w);
void _create_floor_height_mark(ModeCanvas& w);
void show_annotation_coord_cross_context_menu(ModeCanvas& w, const QPoint& pos);
void show_annotation_coord_leader_context_menu(ModeCanvas& w, const QPoint& pos);
void show_annotation_stationing_context_menu(ModeCanvas& w, const QPoint& pos);
void show_annotation_floor_height_context_menu(ModeCanvas& w, const QPoint& pos);
void show_annotation_water_edge_context_menu(ModeCanvas& w, const QPoint& pos);
void stop_annotation_coord_cross_mode(ModeCanvas& w);
void stop_annotation_coord_leader_mode(ModeCanvas& w);
void stop_annotation_stationing_mode(ModeCanvas& w);
void stop_annotation_floor_height_mode(ModeCanvas& w);
void stop_annotation_slope_height_mode(ModeCanvas& w);
void stop_annotation_water_edge_mode(ModeCanvas& w);

// ---- Drawing tools ---------------------------------------------------------------
bool handle_drawing_line_press(DrawingWidget& w, QMouseEvent* event);
bool handle_drawing_polyline_press(DrawingWidget& w, QMouseEvent* event);
bool handle_drawing_circle_center_press(DrawingWidget& w, QMouseEvent* event);
bool handle_drawing_circle_3points_press(DrawingWidget& w, QMouseEvent* event);
bool handle_drawing_arc_3points_press(DrawingWidget& w, QMouseEvent* event);
bool handle_drawing_rectangle_press(DrawingWidget& w, QMouseEvent* event);
bool handle_drawing_stairs_press(DrawingWidget& w, QMouseEvent* event);
bool handle_drawing_polygon_press(DrawingWidget& w, QMouseEvent* event);
// Move handling of the eight drawing tools: true when handled.
bool handle_drawing_primitive_mouse_move(DrawingWidget& w, QMouseEvent* event);
// Typing into the text tool in its editing stage; true when the key was taken.
bool handle_drawing_text_key_press(DrawingWidget& w, QKeyEvent* event);
// The text tool's uncommitted input-method text (shown at the caret, not yet content).
QString drawing_text_preedit(const DrawingWidget& w);
// The text tool's input method while it is typing: true when the event was taken; the
// answer to a query, nothing when it is not the tool's.
bool drawing_text_input_method_event(DrawingWidget& w, QInputMethodEvent* event);
std::optional<QVariant> drawing_text_input_method_query(const DrawingWidget& w, Qt::InputMethodQuery query);
void show_drawing_line_context_menu(DrawingWidget& w, const QPoint& pos);
void show_drawing_polyline_context_menu(DrawingWidget& w, const QPoint& pos);
void show_drawing_circle_center_context_menu(DrawingWidget& w, const QPoint& pos);
void show_drawing_circle_3points_context_menu(DrawingWidget& w, const QPoint& pos);
void show_drawing_arc_3points_context_menu(DrawingWidget& w, const QPoint& pos);
void show_drawing_rectangle_context_menu(DrawingWidget& w, const QPoint& pos);
void show_drawing_stairs_context_menu(DrawingWidget& w, const QPoint& pos);
void show_drawing_polygon_context_menu(DrawingWidget& w, const QPoint& pos);
void show_drawing_text_context_menu(DrawingWidget& w, const QPoint& pos);
void _create_drawing_circle_3points(DrawingWidget& w);
void _create_drawing_arc_3points(DrawingWidget& w);
void _create_drawing_rectangle(DrawingWidget& w);
void _create_drawing_stairs(DrawingWidget& w);
void _create_drawing_text(DrawingWidget& w);
void _finish_drawing_polygon(DrawingWidget& w);
void clear_drawing_snap(DrawingWidget& w);
void stop_drawing_line_mode(DrawingWidget& w);
void stop_drawing_polyline_mode(DrawingWidget& w);
void stop_drawing_circle_center_mode(DrawingWidget& w);
void stop_drawing_circle_3points_mode(DrawingWidget& w);
void stop_drawing_arc_3points_mode(DrawingWidget& w);
void stop_drawing_rectangle_mode(DrawingWidget& w);
void stop_drawing_stairs_mode(DrawingWidget& w);
void stop_drawing_polygon_mode(DrawingWidget& w);
void stop_drawing_text_mode(DrawingWidget& w);

// ---- Scene objects, selection, grips and the edit forwarders ------------------------
bool _handle_edit_offset_mouse_press(DrawingWidget& w, QMouseEvent* event);
bool _handle_edit_trim_mouse_press(DrawingWidget& w, QMouseEvent* event);
bool _handle_edit_extend_mouse_press(DrawingWidget& w, QMouseEvent* event);
bool _handle_edit_split_mouse_press(DrawingWidget& w, QMouseEvent* event);
bool _handle_edit_connect_mouse_press(DrawingWidget& w, QMouseEvent* event);
bool _handle_edit_smooth_polyline_mouse_press(DrawingWidget& w, QMouseEvent* event);
bool _handle_edit_text_mouse_press(DrawingWidget& w, QMouseEvent* event);
bool _handle_edit_move_mouse_press(DrawingWidget& w, QMouseEvent* event);
// Offset, transform and scale runtimes.
void _handle_edit_offset_mouse_move(DrawingWidget& w, const QPoint& pos);
void _update_edit_move_preview(DrawingWidget& w, const QPoint& pos);
bool _confirm_mirror_choice(DrawingWidget& w, bool delete_source);
bool _confirm_offset(DrawingWidget& w);
bool _confirm_target_point(DrawingWidget& w);
void _show_edit_scale_status(DrawingWidget& w);
// Grip drag: start on a grip of a selected object (true when one was under the press),
// update while the left button is held, finish at its release.
bool _begin_edit_drag(DrawingWidget& w, const QPoint& pos);
void _update_edit_drag(DrawingWidget& w, const QPoint& pos);
void _finish_edit_drag(DrawingWidget& w);
bool _edit_drag_in_progress(const DrawingWidget& w);
// Esc or a mode stop during a drag: the record goes back to its state of the press.
void _cancel_edit_drag(DrawingWidget& w);
// Selection: toggle the object under the press (true when one was toggled), clear it,
// show its count.
bool _toggle_selected_scene_object(DrawingWidget& w, const QPoint& pos);
void _clear_edit_selection(DrawingWidget& w);
void _show_edit_selection_status_message(DrawingWidget& w);
// Select by window: select the objects wholly inside the screen rectangle.
void _select_scene_objects_inside_screen_rect(DrawingWidget& w, const QRect& rect);
// Idle left press: the object under the press becomes the whole selection of a new
// Select mode (start_edit_select_mode, key selected, selectable cache dropped, count
// shown, repaint). False when nothing is under the press.
bool _select_scene_object_at(DrawingWidget& w, const QPoint& pos);
// The visible drawing element nearest to the position within 30 px, or null; the
// partner texts of a coordinate-cross label.
DrawElementPtr _find_nearest_draw_element(DrawingWidget& w, const QPoint& pos);
std::vector<DrawElementPtr> _find_related_coord_cross_elements(ModeCanvas& w, const DrawElementPtr& element);
void show_edit_select_context_menu(DrawingWidget& w, const QPoint& pos);
// Delete CAD element's right-button menu over its tool (selection/delete_tools.h): undo the
// last pick, continue, delete, exit.
void show_delete_draw_element_context_menu(DrawingWidget& w, const QPoint& pos);
// Select › Properties over the canvas's selection (selection/properties_tool.h).
void show_edit_select_properties(DrawingWidget& w);
void stop_edit_select_mode(DrawingWidget& w);
void stop_edit_copy_mode(DrawingWidget& w);
void stop_edit_move_mode(DrawingWidget& w);
void stop_edit_rotate_mode(DrawingWidget& w);
void stop_edit_scale_mode(DrawingWidget& w);
void stop_edit_mirror_mode(DrawingWidget& w);
void stop_edit_offset_mode(DrawingWidget& w);
void stop_edit_trim_mode(DrawingWidget& w);
void stop_edit_extend_mode(DrawingWidget& w);
void stop_edit_split_mode(DrawingWidget& w);
void stop_edit_connect_mode(DrawingWidget& w);
void stop_edit_smooth_polyline_mode(DrawingWidget& w);
void stop_edit_text_mode(DrawingWidget& w);

// ---- Point and line signs ---------------------------------------------------------
#define TESKAR_LINE_FAMILIES(X) X(networks) X(fences) X(vegetation) X(walls) X(railways)
#define TESKAR_POINT_FAMILIES(X) \
    X(geodetic) X(geological) X(structure) X(networks) X(roads) X(hydro) X(landmark) X(trees)
#define TESKAR_DECL_LINE(f) \
    bool handle_lines_##f##_mouse_press(ModeCanvas& w, QMouseEvent* event); \
    void handle_lines_##f##_mouse_move(ModeCanvas& w, QMouseEvent* event); \
    void stop_lines_##f##_draw_mode(ModeCanvas& w);
#define TESKAR_DECL_POINT(f) \
    void _press_##f##_place_mode(ModeCanvas& w, QMouseEvent* event); \
    void stop_##f##_place_mode(ModeCanvas& w); \
    void exit_##f##_place_mode(ModeCanvas& w);
TESKAR_LINE_FAMILIES(TESKAR_DECL_LINE)
TESKAR_POINT_FAMILIES(TESKAR_DECL_POINT)
#undef TESKAR_DECL_LINE
#undef TESKAR_DECL_POINT

// ---- Area and relief symbols and their mode wiring ----------------------------------
#define TESKAR_DXF_KINDS(X) X(garden) X(aquatic) X(surface) X(herb) X(bush) X(forest)
#define TESKAR_AREA_KINDS(X) \
    X(forest) X(sparse_forest) X(forest_regrowth) X(windfall) X(clearcut) X(grass) X(garden) \
    X(bog) X(tall_grass) X(reed) X(lawn) X(stone) X(gravel) X(boulder) X(talus) X(landslide) X(bush)
#define TESKAR_RELIEF_KINDS(X) X(cliff) X(rock) X(slope) X(slope_fort)
#define TESKAR_DECL_DXF(k) \
    bool handle_##k##_dxf_mouse_press(ModeCanvas& w, QMouseEvent* event); \
    void stop_##k##_dxf_contour_mode(ModeCanvas& w);
#define TESKAR_DECL_AREA(k) \
    void stop_##k##_contour_mode(ModeCanvas& w); \
    void _show_##k##_context_menu(ModeCanvas& w, const QPoint& pos);
#define TESKAR_DECL_RELIEF(k) void _show_##k##_context_menu(ModeCanvas& w, const QPoint& pos);
TESKAR_DXF_KINDS(TESKAR_DECL_DXF)
TESKAR_AREA_KINDS(TESKAR_DECL_AREA)
TESKAR_RELIEF_KINDS(TESKAR_DECL_RELIEF)
#undef TESKAR_DECL_DXF
#undef TESKAR_DECL_AREA
#undef TESKAR_DECL_RELIEF
// Leaves an area capture at the user's word (Esc, Exit): its picks go, and so does its
// prompt from the status bar (areas/area_capture_canvas_gui.cpp).
void leave_area_contour_mode(ModeCanvas& w, const QString& kind);
void stop_cliff_mode(ModeCanvas& w);
void stop_rock_mode(ModeCanvas& w);
void stop_slope_mode(ModeCanvas& w);
void stop_slope_fortified_mode(ModeCanvas& w);
void stop_delete_lawn_mode(ModeCanvas& w);
// The other area delete modes the canvas runs itself: a left press deletes the first area
// of the mode's chain under it and ends the mode (areas/area_delete_chains_gui.cpp).
#define TESKAR_AREA_DELETE_KINDS(X) \
    X(forest) X(sparse_forest) X(forest_regrowth) X(windfall) X(clearcut) X(grass) X(garden) X(bog) \
    X(tall_grass) X(reed) X(bush) X(stone) X(gravel) X(boulder) X(talus)
#define TESKAR_DECL_AREA_DELETE(k) \
    void start_delete_##k##_mode(ModeCanvas& w); \
    void stop_delete_##k##_mode(ModeCanvas& w); \
    void _press_##k##_delete_mode(ModeCanvas& w, QMouseEvent* event);
TESKAR_AREA_DELETE_KINDS(TESKAR_DECL_AREA_DELETE)
#undef TESKAR_DECL_AREA_DELETE

// ---- Terrain profile ----------------------------------------------------------------
void show_profile_context_menu(DrawingWidget& w, const QPoint& pos);
void stop_profile_mode(DrawingWidget& w);

// ---- Questions of the drawing tools and the symbol modes, and the relief deletes -----
namespace drawing_tools {
// One of the eight tools that take picks (the text tool is not among them)
// (input/tools/drawing_tools_gui.cpp).
bool is_drawing_primitive_mode(const DrawingWidget& w);
} // namespace drawing_tools
// True while any symbol mode is on (areas/symbol_mode_stops_gui.cpp).
bool any_symbol_mode_on(ModeCanvas& canvas);
// The relief delete modes (areas/relief_delete_gui.cpp). A left press tries the mode's
// chain; the right button leaves; the middle one pans.
void stop_delete_cliff_mode(ModeCanvas& canvas);
void stop_delete_rock_mode(ModeCanvas& canvas);
void stop_delete_slope_mode(ModeCanvas& canvas);
void stop_delete_slope_fort_mode(ModeCanvas& canvas);
void stop_delete_landslide_mode(ModeCanvas& canvas);
void _press_relief_delete_mode(ModeCanvas& canvas, const QString& delete_mode, QMouseEvent* event);
