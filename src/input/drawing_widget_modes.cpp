// The interaction-mode tables of the canvas: every flag with its stop operation in the
// order of the mode reset, and the press order of the dispatcher.
#include "input/mode_tables.h"

#include "canvas/drawing_widget.h"
#include "areas/relief_delete_gui.h"

#include <QMouseEvent>

#include <cstring>
#include <optional>

namespace {

inline bool tag_is(const QString& v, const char* t) { return v == QLatin1String(t); }
inline bool tag_is(const std::optional<QString>& v, const char* t) { return v && *v == QLatin1String(t); }
inline bool has_text(const QString& v) { return !v.isEmpty(); }
inline bool has_text(const std::optional<QString>& v) { return v && !v->isEmpty(); }

void exit_tin_pick_silently(DrawingWidget& w) { exit_tin_build_contour_pick_mode(w, false); }
void cancel_zoom_window_stop(DrawingWidget& w) { w.cancel_zoom_window(); }

#define M(flag) #flag, &DrawingWidget::flag

std::vector<ModeRow> build_mode_table()
{
    return {
        // 1. the build-scope pick, without telling the dialog about its picks
        {M(tin_build_contour_pick_mode), exit_tin_pick_silently, true},
        // 2. rectangle delete, boundary delete and drawing, the zoom window, point delete
        {M(delete_rect_mode), cancel_delete_rect_mode, true},
        {M(delete_contour_mode), stop_delete_contour_mode, true},
        {M(contour_selection_mode), exit_contour_selection_mode, true},
        {M(zoom_window_mode), cancel_zoom_window_stop, true},
        // Normally reset with the zoom window; an orphaned rubber band is cancelled too.
        {M(zoom_window_active), cancel_zoom_window_stop, true},
        {M(delete_point_mode), stop_delete_point_mode, true},
        // 3. editing; the text edit is kept as an undoable change by its stop
        {M(edit_delete_mode), stop_edit_delete_mode, true},
        {M(edit_copy_mode), stop_edit_copy_mode, true},
        {M(edit_move_mode), stop_edit_move_mode, true},
        {M(edit_rotate_mode), stop_edit_rotate_mode, true},
        {M(edit_scale_mode), stop_edit_scale_mode, true},
        {M(edit_mirror_mode), stop_edit_mirror_mode, true},
        {M(edit_offset_mode), stop_edit_offset_mode, true},
        {M(edit_trim_mode), stop_edit_trim_mode, true},
        {M(edit_extend_mode), stop_edit_extend_mode, true},
        {M(edit_split_mode), stop_edit_split_mode, true},
        {M(edit_connect_mode), stop_edit_connect_mode, true},
        {M(edit_smooth_polyline_mode), stop_edit_smooth_polyline_mode, true},
        {M(edit_text_mode), stop_edit_text_mode, true},
        {M(edit_select_mode), stop_edit_select_mode, true},
        {M(delete_draw_element_mode), stop_delete_draw_element_mode, true},
        // 4. point tools
        {M(edit_height_mode), stop_edit_height_mode, true},
        {M(create_point_mode), stop_create_point_mode, true},
        {M(delete_tin_mode), stop_delete_tin_mode, true},
        // 5. point-sign placing, line-sign drawing
        {M(geodetic_place_mode), stop_geodetic_place_mode, true},
        {M(geological_place_mode), stop_geological_place_mode, true},
        {M(structure_place_mode), stop_structure_place_mode, true},
        {M(networks_place_mode), stop_networks_place_mode, true},
        {M(roads_place_mode), stop_roads_place_mode, true},
        {M(hydro_place_mode), stop_hydro_place_mode, true},
        {M(landmark_place_mode), stop_landmark_place_mode, true},
        {M(trees_place_mode), stop_trees_place_mode, true},
        {M(lines_networks_draw_mode), stop_lines_networks_draw_mode, true},
        {M(lines_fences_draw_mode), stop_lines_fences_draw_mode, true},
        {M(lines_vegetation_draw_mode), stop_lines_vegetation_draw_mode, true},
        {M(lines_walls_draw_mode), stop_lines_walls_draw_mode, true},
        {M(lines_railways_draw_mode), stop_lines_railways_draw_mode, true},
        // 6. area capture
        {M(forest_contour_mode), stop_forest_contour_mode, true},
        {M(sparse_forest_contour_mode), stop_sparse_forest_contour_mode, true},
        {M(forest_regrowth_contour_mode), stop_forest_regrowth_contour_mode, true},
        {M(windfall_contour_mode), stop_windfall_contour_mode, true},
        {M(clearcut_contour_mode), stop_clearcut_contour_mode, true},
        {M(forest_dxf_contour_mode), stop_forest_dxf_contour_mode, true},
        {M(garden_dxf_contour_mode), stop_garden_dxf_contour_mode, true},
        {M(aquatic_dxf_contour_mode), stop_aquatic_dxf_contour_mode, true},
        {M(surface_dxf_contour_mode), stop_surface_dxf_contour_mode, true},
        {M(herb_dxf_contour_mode), stop_herb_dxf_contour_mode, true},
        {M(bush_dxf_contour_mode), stop_bush_dxf_contour_mode, true},
        {M(grass_contour_mode), stop_grass_contour_mode, true},
        {M(tall_grass_contour_mode), stop_tall_grass_contour_mode, true},
        {M(reed_contour_mode), stop_reed_contour_mode, true},
        {M(lawn_contour_mode), stop_lawn_contour_mode, true},
        {M(stone_contour_mode), stop_stone_contour_mode, true},
        {M(gravel_contour_mode), stop_gravel_contour_mode, true},
        {M(boulder_contour_mode), stop_boulder_contour_mode, true},
        {M(landslide_contour_mode), stop_landslide_contour_mode, true},
        {M(cliff_mode), stop_cliff_mode, true},
        {M(rock_mode), stop_rock_mode, true},
        // 7. COGO: one stop ends all of them
        {M(cogo_4th_mode), deactivate_cogo_modes, true},
        {M(cogo_perpendicular_mode), deactivate_cogo_modes, true},
        {M(cogo_polar_mode), deactivate_cogo_modes, true},
        {M(cogo_line_mode), deactivate_cogo_modes, true},
        {M(cogo_linear_intersection_mode), deactivate_cogo_modes, true},
        {M(cogo_line_intersection_mode), deactivate_cogo_modes, true},
        {M(cogo_divide_equal_mode), deactivate_cogo_modes, true},
        {M(cogo_perp_to_line_mode), deactivate_cogo_modes, true},
        // 8. (the drawing snap marker is cleared here, see _deactivate_all_modes)
        // 9. drawing tools
        {M(drawing_line_mode), stop_drawing_line_mode, true},
        {M(drawing_polyline_mode), stop_drawing_polyline_mode, true},
        {M(drawing_polygon_mode), stop_drawing_polygon_mode, true},
        {M(drawing_circle_center_mode), stop_drawing_circle_center_mode, true},
        {M(drawing_circle_3points_mode), stop_drawing_circle_3points_mode, true},
        {M(drawing_arc_3points_mode), stop_drawing_arc_3points_mode, true},
        {M(drawing_rectangle_mode), stop_drawing_rectangle_mode, true},
        {M(drawing_stairs_mode), stop_drawing_stairs_mode, true},
        {M(drawing_text_mode), stop_drawing_text_mode, true},
        // 10. dimensions
        {M(drawing_dimension_linear_mode), stop_drawing_dimension_linear_mode, true},
        {M(drawing_dimension_angular_mode), stop_drawing_dimension_angular_mode, true},
        // 11. annotations and the profile
        {M(annotation_coord_cross_mode), stop_annotation_coord_cross_mode, true},
        {M(annotation_coord_leader_mode), stop_annotation_coord_leader_mode, true},
        {M(annotation_stationing_mode), stop_annotation_stationing_mode, true},
        {M(profile_mode_active), stop_profile_mode, true},
        {M(annotation_floor_height_mode), stop_annotation_floor_height_mode, true},
        {M(annotation_slope_height_mode), stop_annotation_slope_height_mode, true},
        {M(annotation_water_edge_mode), stop_annotation_water_edge_mode, true},
        // 12. contour-segment smoothing
        {M(smooth_contour_segment_mode), stop_smooth_contour_segment_mode, true},
        // 13. the rest
        {M(struct_line_active), stop_struct_line_mode, true},
        {M(struct_line_delete_active), stop_delete_struct_line_mode, true},
        {M(edit_edge_mode), stop_edit_edge_mode, true},
        {M(garden_contour_mode), stop_garden_contour_mode, true},
        {M(bog_contour_mode), stop_bog_contour_mode, true},
        {M(bush_contour_mode), stop_bush_contour_mode, true},
        {M(talus_contour_mode), stop_talus_contour_mode, true},
        {M(slope_mode), stop_slope_mode, true},
        {M(slope_fort_mode), stop_slope_fortified_mode, true},
        {M(lawn_delete_mode), stop_delete_lawn_mode, true},
#define DELETE_MODE(k) {M(k##_delete_mode), stop_delete_##k##_mode, true},
        TESKAR_AREA_DELETE_KINDS(DELETE_MODE)
#undef DELETE_MODE
        {M(landslide_delete_mode), stop_delete_landslide_mode, true},
        {M(cliff_delete_mode), stop_delete_cliff_mode, true},
        {M(rock_delete_mode), stop_delete_rock_mode, true},
        {M(slope_delete_mode), stop_delete_slope_mode, true},
        {M(slope_fort_delete_mode), stop_delete_slope_fort_mode, true},
    };
}
#undef M

// ---- right-button actions of the press order ------------------------------------------

#define MENU(fn) [](DrawingWidget& w, QMouseEvent* e) { fn(w, e->pos()); }
#define STOP(fn) [](DrawingWidget& w, QMouseEvent*) { fn(w); }

void right_cogo_perpendicular(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w._cogo_perpendicular_tool->cogo_perpendicular_state, "selecting_side"))
        _create_perpendicular_point(w);
    else
        show_cogo_perpendicular_context_menu(w, e->pos());
}
void right_cogo_polar(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w._cogo_polar_tool->cogo_polar_state, "selecting_side"))
        _create_polar_point(w);
    else
        show_cogo_polar_context_menu(w, e->pos());
}
void right_cogo_line(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w._cogo_line_tool->cogo_line_state, "confirming"))
        _create_line_point(w);
    else
        show_cogo_line_context_menu(w, e->pos());
}
void right_cogo_linear_intersection(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w._cogo_linear_intersection_tool->cogo_linear_intersection_state, "selecting_side"))
        _create_linear_intersection_point(w);
    else
        show_cogo_linear_intersection_context_menu(w, e->pos());
}
void right_cogo_line_intersection(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w._cogo_line_intersection_tool->cogo_line_intersection_state, "confirming"))
        _create_line_intersection_point(w);
    else
        show_cogo_line_intersection_context_menu(w, e->pos());
}
void right_circle_3points(DrawingWidget& w, QMouseEvent* e)
{
    if (w._circle_3points_tool->drawing_circle_3points_points.size() == 3)
        _create_drawing_circle_3points(w);
    else
        show_drawing_circle_3points_context_menu(w, e->pos());
}
void right_arc_3points(DrawingWidget& w, QMouseEvent* e)
{
    if (w._arc_3points_tool->drawing_arc_3points_points.size() == 3)
        _create_drawing_arc_3points(w);
    else
        show_drawing_arc_3points_context_menu(w, e->pos());
}
void right_rectangle(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w._rectangle_tool->drawing_rectangle_state, "selecting_side"))
        _create_drawing_rectangle(w);
    else
        show_drawing_rectangle_context_menu(w, e->pos());
}
void right_stairs(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w._stairs_tool->drawing_stairs_state, "selecting_side"))
        _create_drawing_stairs(w);
    else
        show_drawing_stairs_context_menu(w, e->pos());
}
void right_text(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w._text_tool->drawing_text_stage, "editing"))
        stop_drawing_text_mode(w);
    else if (tag_is(w._text_tool->drawing_text_stage, "rotating") && has_text(w._text_tool->drawing_text_content))
        _create_drawing_text(w);
    else
        show_drawing_text_context_menu(w, e->pos());
}
void right_floor_height(DrawingWidget& w, QMouseEvent* e)
{
    if (has_text(w._floor_height_tool->annotation_floor_height_content))
        _create_floor_height_mark(w);
    else
        show_annotation_floor_height_context_menu(w, e->pos());
}

// Left bodies that never decline a press.
#define BODY(flag) [](DrawingWidget& w, QMouseEvent* e) { _press_##flag(w, e); return true; }
#define F(flag) &DrawingWidget::flag

std::vector<PressRow> build_press_table()
{
    using MA = MiddleAction;
    const PressHandlerFn no_handler = nullptr;
    const PressActionFn no_right = nullptr;
    std::vector<PressRow> t = {
        {1, "delete_rect_mode", {F(delete_rect_mode)}, no_handler, BODY(delete_rect_mode), MA::pan,
         STOP(cancel_delete_rect_mode), false, true},
        {2, "tin_build_contour_pick_mode", {F(tin_build_contour_pick_mode)},
         handle_tin_build_contour_pick_mouse_press, nullptr, MA::none, no_right, true, true},
        {3, "delete_contour_mode", {F(delete_contour_mode)}, no_handler, BODY(delete_contour_mode), MA::pan,
         MENU(show_delete_contour_context_menu), false, true},
        {4, "cogo_4th_mode", {F(cogo_4th_mode)}, no_handler, BODY(cogo_4th_mode), MA::pan,
         MENU(show_cogo_4th_context_menu), false, false},
        {5, "cogo_perpendicular_mode", {F(cogo_perpendicular_mode)}, no_handler, BODY(cogo_perpendicular_mode),
         MA::pan, right_cogo_perpendicular, false, false},
        {6, "cogo_polar_mode", {F(cogo_polar_mode)}, no_handler, BODY(cogo_polar_mode), MA::pan,
         right_cogo_polar, false, false},
        {7, "cogo_line_mode", {F(cogo_line_mode)}, no_handler, BODY(cogo_line_mode), MA::pan, right_cogo_line,
         false, false},
        {8, "cogo_linear_intersection_mode", {F(cogo_linear_intersection_mode)}, no_handler,
         BODY(cogo_linear_intersection_mode), MA::pan, right_cogo_linear_intersection, false, false},
        {9, "cogo_line_intersection_mode", {F(cogo_line_intersection_mode)}, no_handler,
         BODY(cogo_line_intersection_mode), MA::pan, right_cogo_line_intersection, false, false},
        {10, "cogo_divide_equal_mode", {F(cogo_divide_equal_mode)}, cogo_divide_equal_handle_mouse_press, nullptr,
         MA::none, no_right, false, false},
        {11, "cogo_perp_to_line_mode", {F(cogo_perp_to_line_mode)}, cogo_perp_to_line_handle_mouse_press, nullptr,
         MA::none, no_right, false, false},
        {12, "drawing_dimension_linear_mode", {F(drawing_dimension_linear_mode)},
         handle_dimension_linear_mouse_press, nullptr, MA::none, no_right, false, false},
        {13, "drawing_dimension_angular_mode", {F(drawing_dimension_angular_mode)},
         handle_dimension_angular_mouse_press, nullptr, MA::none, no_right, false, false},
        {14, "drawing_line_mode", {F(drawing_line_mode)}, no_handler, handle_drawing_line_press, MA::pan,
         MENU(show_drawing_line_context_menu), false, false},
        {15, "drawing_polyline_mode", {F(drawing_polyline_mode)}, no_handler, handle_drawing_polyline_press,
         MA::pan, MENU(show_drawing_polyline_context_menu), false, false},
        {16, "drawing_circle_center_mode", {F(drawing_circle_center_mode)}, no_handler,
         handle_drawing_circle_center_press, MA::pan, MENU(show_drawing_circle_center_context_menu), false, false},
        {17, "drawing_circle_3points_mode", {F(drawing_circle_3points_mode)}, no_handler,
         handle_drawing_circle_3points_press, MA::pan, right_circle_3points, false, false},
        {18, "drawing_arc_3points_mode", {F(drawing_arc_3points_mode)}, no_handler,
         handle_drawing_arc_3points_press, MA::pan, right_arc_3points, false, false},
        {19, "drawing_rectangle_mode", {F(drawing_rectangle_mode)}, no_handler, handle_drawing_rectangle_press,
         MA::pan, right_rectangle, false, false},
        {20, "drawing_stairs_mode", {F(drawing_stairs_mode)}, no_handler, handle_drawing_stairs_press, MA::pan,
         right_stairs, false, false},
        {21, "drawing_polygon_mode", {F(drawing_polygon_mode)}, no_handler, handle_drawing_polygon_press,
         MA::pan, MENU(show_drawing_polygon_context_menu), false, false},
        {22, "drawing_text_mode", {F(drawing_text_mode)}, no_handler, BODY(drawing_text_mode), MA::pan,
         right_text, false, false},
        {23, "contour_selection_mode", {F(contour_selection_mode)}, no_handler, BODY(contour_selection_mode),
         MA::pan, MENU(show_contour_context_menu), false, false},
        {24, "zoom_window_mode", {F(zoom_window_mode)}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { w._zoom_window_left_press(e->pos()); return true; }, MA::pan,
         no_right, false, false},
        {25, "delete_point_mode", {F(delete_point_mode)}, no_handler, BODY(delete_point_mode), MA::pan,
         MENU(show_delete_point_context_menu), false, false},
        {26, "delete_draw_element_mode", {F(delete_draw_element_mode)}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { w._delete_draw_element_left_press(e->pos()); return true; },
         MA::pan, MENU(show_delete_draw_element_context_menu), false, false},
        {27, "edit_offset_mode", {F(edit_offset_mode)}, _handle_edit_offset_mouse_press, nullptr, MA::none,
         no_right, false, false},
        {28, "edit_trim_mode", {F(edit_trim_mode)}, _handle_edit_trim_mouse_press, nullptr, MA::none, no_right,
         false, false},
        {29, "edit_extend_mode", {F(edit_extend_mode)}, _handle_edit_extend_mouse_press, nullptr, MA::none,
         no_right, false, false},
        {30, "edit_split_mode", {F(edit_split_mode)}, _handle_edit_split_mouse_press, nullptr, MA::none,
         no_right, false, false},
        {31, "edit_connect_mode", {F(edit_connect_mode)}, _handle_edit_connect_mouse_press, nullptr, MA::none,
         no_right, false, false},
        {32, "edit_smooth_polyline_mode", {F(edit_smooth_polyline_mode)}, _handle_edit_smooth_polyline_mouse_press,
         nullptr, MA::none, no_right, false, false},
        {33, "edit_text_mode", {F(edit_text_mode)}, _handle_edit_text_mouse_press, nullptr, MA::none, no_right,
         false, false},
        {34, "edit_transform",
         {F(edit_copy_mode), F(edit_move_mode), F(edit_rotate_mode), F(edit_scale_mode), F(edit_mirror_mode)},
         _handle_edit_move_mouse_press, nullptr, MA::none, no_right, false, false},
        {35, "edit_delete_mode", {F(edit_delete_mode)}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { w._edit_delete_left_press(e->pos()); return true; }, MA::pan,
         STOP(stop_edit_delete_mode), false, false},
        {36, "edit_select_mode", {F(edit_select_mode)}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { w._edit_select_left_press(e->pos()); return true; }, MA::pan,
         MENU(show_edit_select_context_menu), false, false},
        {37, "annotation_coord_cross_mode", {F(annotation_coord_cross_mode)}, no_handler,
         BODY(annotation_coord_cross_mode), MA::pan, MENU(show_annotation_coord_cross_context_menu), false, false},
        {38, "annotation_coord_leader_mode", {F(annotation_coord_leader_mode)}, no_handler,
         BODY(annotation_coord_leader_mode), MA::pan, MENU(show_annotation_coord_leader_context_menu), false,
         false},
        {39, "profile_mode_active", {F(profile_mode_active)}, no_handler, BODY(profile_mode_active), MA::pan,
         MENU(show_profile_context_menu), false, false},
        {40, "annotation_stationing_mode", {F(annotation_stationing_mode)}, no_handler,
         BODY(annotation_stationing_mode), MA::pan, MENU(show_annotation_stationing_context_menu), false, false},
        {41, "annotation_floor_height_mode", {F(annotation_floor_height_mode)}, no_handler,
         BODY(annotation_floor_height_mode), MA::pan, right_floor_height, false, false},
        {42, "annotation_slope_height_mode", {F(annotation_slope_height_mode)}, no_handler,
         BODY(annotation_slope_height_mode), MA::pan, _press_right_annotation_slope_height_mode, false, false},
        {43, "annotation_water_edge_mode", {F(annotation_water_edge_mode)}, no_handler,
         BODY(annotation_water_edge_mode), MA::pan, MENU(show_annotation_water_edge_context_menu), false, false},
        {44, "edit_height_mode", {F(edit_height_mode)}, no_handler, BODY(edit_height_mode), MA::pan,
         STOP(stop_edit_height_mode), false, false},
        {45, "create_point_mode", {F(create_point_mode)}, no_handler, BODY(create_point_mode), MA::pan,
         MENU(_show_create_point_context_menu), false, false},
        {46, "struct_line_active", {F(struct_line_active)}, no_handler, BODY(struct_line_active), MA::pan,
         MENU(show_struct_line_context_menu), false, false},
        {47, "struct_line_delete_active", {F(struct_line_delete_active)}, no_handler,
         BODY(struct_line_delete_active), MA::pan, _press_right_struct_line_delete_active, false, false},
#define PLACE(n, f) \
        {n, #f "_place_mode", {F(f##_place_mode)}, no_handler, BODY(f##_place_mode), MA::pan, \
         STOP(exit_##f##_place_mode), false, false},
        PLACE(48, geodetic) PLACE(49, geological) PLACE(50, structure) PLACE(51, networks)
        PLACE(52, roads) PLACE(53, hydro) PLACE(54, landmark) PLACE(55, trees)
#undef PLACE
#define LINES(n, f) \
        {n, "lines_" #f "_draw_mode", {F(lines_##f##_draw_mode)}, handle_lines_##f##_mouse_press, nullptr, \
         MA::none, no_right, false, false},
        LINES(56, networks) LINES(57, fences) LINES(58, vegetation) LINES(59, walls) LINES(60, railways)
#undef LINES
#define AREA(n, k) \
        {n, #k "_contour_mode", {F(k##_contour_mode)}, no_handler, BODY(k##_contour_mode), MA::pan, \
         MENU(_show_##k##_context_menu), false, false},
        AREA(61, forest) AREA(62, sparse_forest) AREA(63, forest_regrowth)
#define DXF(n, k) \
        {n, #k "_dxf_contour_mode", {F(k##_dxf_contour_mode)}, handle_##k##_dxf_mouse_press, nullptr, \
         MA::none, no_right, false, false},
        DXF(64, garden) DXF(65, aquatic) DXF(66, surface) DXF(67, herb) DXF(68, bush) DXF(69, forest)
#undef DXF
#define DELETE(n, k) \
        {n, #k "_delete_mode", {F(k##_delete_mode)}, no_handler, \
         [](DrawingWidget& w, QMouseEvent* e) { _press_##k##_delete_mode(w, e); return true; }, MA::pan, \
         STOP(stop_delete_##k##_mode), false, false},
        AREA(70, windfall) AREA(71, clearcut)
        DELETE(72, forest) DELETE(73, sparse_forest) DELETE(74, forest_regrowth) DELETE(75, windfall)
        DELETE(76, clearcut)
        AREA(77, grass) AREA(78, garden) AREA(79, bog) AREA(80, tall_grass) AREA(81, reed)
        AREA(82, lawn) AREA(83, stone) AREA(84, gravel) AREA(85, boulder) AREA(86, talus)
        AREA(87, landslide)
#define RELIEF(n, k) \
        {n, #k "_mode", {F(k##_mode)}, no_handler, BODY(k##_mode), MA::pan, MENU(_show_##k##_context_menu), \
         false, false},
        RELIEF(88, cliff) RELIEF(89, rock) RELIEF(90, slope) RELIEF(91, slope_fort)
#undef RELIEF
        AREA(92, bush)
#undef AREA
        DELETE(93, grass) DELETE(94, garden) DELETE(95, bog) DELETE(96, tall_grass) DELETE(97, reed)
        DELETE(98, bush) DELETE(99, stone) DELETE(100, gravel) DELETE(101, boulder) DELETE(102, talus)
#undef DELETE
        {103, "lawn_delete_mode", {F(lawn_delete_mode)}, no_handler, BODY(lawn_delete_mode), MA::pan,
         STOP(stop_delete_lawn_mode), false, false},
#define RELIEF_DELETE(n, k) \
        {n, #k "_delete_mode", {F(k##_delete_mode)}, no_handler, \
         [](DrawingWidget& w, QMouseEvent* e) { _press_relief_delete_mode(w, #k "_delete_mode", e); return true; }, \
         MA::pan, STOP(stop_delete_##k##_mode), false, false},
        RELIEF_DELETE(104, landslide) RELIEF_DELETE(105, cliff) RELIEF_DELETE(106, rock) RELIEF_DELETE(107, slope)
        RELIEF_DELETE(108, slope_fort)
#undef RELIEF_DELETE
        {109, "delete_tin_mode", {F(delete_tin_mode)}, no_handler, BODY(delete_tin_mode), MA::pan,
         STOP(stop_delete_tin_mode), false, false},
        {110, "smooth_contour_segment_mode", {F(smooth_contour_segment_mode)}, no_handler,
         BODY(smooth_contour_segment_mode), MA::pan, STOP(stop_smooth_contour_segment_mode), false, false},
        {111, "edit_edge_mode", {F(edit_edge_mode)}, no_handler, BODY(edit_edge_mode), MA::pan,
         STOP(stop_edit_edge_mode), false, false},
        {112, "idle", {}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { w._idle_left_press(e->pos()); return true; }, MA::pan,
         [](DrawingWidget& w, QMouseEvent* e) { w.show_context_menu(e->pos()); }, false, false},
    };
    return t;
}
#undef F
#undef BODY
#undef MENU
#undef STOP

bool row_active(const PressRow& r, const DrawingWidget& w)
{
    for (ModeFlag f : r.flags)
        if (w.*f)
            return true;
    return false;
}

} // namespace

const std::vector<ModeRow>& mode_table()
{
    static const std::vector<ModeRow> table = build_mode_table();
    return table;
}

const ModeRow* find_mode_row(const char* name)
{
    for (const ModeRow& r : mode_table())
        if (std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

const std::vector<PressRow>& press_table()
{
    static const std::vector<PressRow> table = build_press_table();
    return table;
}

const PressRow& press_row_for(const DrawingWidget& w)
{
    const std::vector<PressRow>& t = press_table();
    for (const PressRow& r : t)
        if (!r.independent && !r.flags.empty() && row_active(r, w))
            return r;
    return t.back();
}

// ---- DrawingWidget: the mode reset and the cursor rule ---------------------------------

void DrawingWidget::_deactivate_all_modes() { deactivate_modes(*this, mode_table()); }

void deactivate_modes(DrawingWidget& w, const std::vector<ModeRow>& rows)
{
    // A stop that fails still leaves its mode off, and the reset goes on with the next
    // one: the caller's start never runs beside a mode left half-active.
    bool snap_cleared = false;
    for (const ModeRow& r : rows) {
        if (!snap_cleared && std::strcmp(r.name, "drawing_line_mode") == 0) {
            snap_cleared = true;
            try {
                clear_drawing_snap(w);
            } catch (...) {
            }
        }
        if (!r.stop || !(w.*r.flag))
            continue;
        try {
            r.stop(w);
        } catch (...) {
        }
        w.*r.flag = false;
    }
}

bool DrawingWidget::_any_cursor_mode_active() const
{
    for (const ModeRow& r : mode_table())
        if (r.cursor && this->*r.flag)
            return true;
    return false;
}

void DrawingWidget::_update_hardware_cursor_for_modes()
{
    if (_panning_cursor)
        return;
    try {
        // The two pointers are built once, on first use.
        if (_cursor_cross.pixmap().isNull())
            _cursor_cross = _build_hardware_cursor(false);
        if (_cursor_cross_arrow.pixmap().isNull())
            _cursor_cross_arrow = _build_hardware_cursor(true);
        if (_any_cursor_mode_active() && !_cursor_cross_arrow.pixmap().isNull())
            setCursor(_cursor_cross_arrow);
        else if (!_cursor_cross.pixmap().isNull())
            setCursor(_cursor_cross);
        else
            setCursor(Qt::CrossCursor);
    } catch (...) {
        setCursor(Qt::CrossCursor);
    }
}
