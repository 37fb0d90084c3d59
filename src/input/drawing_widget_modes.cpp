// The interaction-mode tables of the canvas: every mode with its stop operation in the
// order of the mode reset, and the press order of the dispatcher.
#include "input/input_chains.h"
#include "input/mode_tables.h"
#include "input/tools/text_tool.h"
#include "input/tools/side_figure_tool.h"
#include "cogo/cogo_tools.h"
#include "input/tools/circle_3points_tool.h"
#include "input/tools/arc_3points_tool.h"
#include "cogo/annotation_tools.h"

#include "canvas/drawing_widget.h"
#include "input/canvas_input_state.h"
#include "input/cursor_image.h"

#include <QMouseEvent>

#include <cstring>
#include <optional>

namespace {

using input_chain::has_text;
using input_chain::tag_is;

// The table's stop slot takes just the canvas, so this wrapper fixes the extra argument to false;
// the one below turns a member call into a free function of the same shape.
void exit_tin_pick_silently(DrawingWidget& w) { exit_tin_build_contour_pick_mode(w, false); }
void cancel_zoom_window_stop(DrawingWidget& w) { w.cancel_zoom_window(); }

// The zoom window is kept as two flags and not as a tool, so its rows carry ToolId::none and read
// their state through these predicates. This one also switches on the zoom row of the press table.
bool zoom_window_laid(const DrawingWidget& w) { return w.zoom_window.zoom_window_mode; }
bool zoom_rubber_band_shown(const DrawingWidget& w) { return w.zoom_window.zoom_window_active; }
// Each lift clears one flag. If cancel_zoom_window throws before touching either, the first row
// drops zoom_window_mode, the second still finds zoom_window_active set, tries the cancel again
// and then drops that flag too.
void lift_zoom_window(DrawingWidget& w) { w.zoom_window.zoom_window_mode = false; }
void hide_zoom_rubber_band(DrawingWidget& w) { w.zoom_window.zoom_window_active = false; }

// The row order is the order in which deactivate_modes stops things. A row holds a name, its tool,
// the stop function and the cursor flag, which every row sets here, and for the zoom rows a state
// test and a flag reset. A new mode needs a row here, or neither the mode reset nor the pointer
// with the arrow will notice it; it needs a press row as well, or its presses fall to another
// active row or to idle.
std::vector<ModeRow> build_mode_table()
{
    // The names are keys, not labels: find_mode_row compares them, and deactivate_modes uses
    // "drawing_line_mode" as the place to clear the snap marker. Renaming that row would leave the
    // marker uncleared, and moving it would change when that happens. DELETE_MODE builds its row
    // from one word: a kind called grass gives "grass_delete_mode", ToolId::grass_delete and
    // stop_delete_grass_mode, so a kind added to the list needs the tool and the stop function to
    // exist under matching names.
    return {
        // 1. the build-scope pick, without telling the dialog about its picks
        {"tin_build_contour_pick_mode", ToolId::tin_build_contour_pick, exit_tin_pick_silently, true},
        // 2. rectangle delete, boundary delete and drawing, the zoom window, point delete
        {"delete_rect_mode", ToolId::delete_rect, cancel_delete_rect_mode, true},
        {"delete_contour_mode", ToolId::delete_contour, stop_delete_contour_mode, true},
        {"contour_selection_mode", ToolId::contour_selection, exit_contour_selection_mode, true},
        {"zoom_window_mode", ToolId::none, cancel_zoom_window_stop, true, zoom_window_laid,
         lift_zoom_window},
        // Normally reset with the zoom window; an orphaned rubber band is cancelled too.
        {"zoom_window_active", ToolId::none, cancel_zoom_window_stop, true,
         zoom_rubber_band_shown, hide_zoom_rubber_band},
        {"delete_point_mode", ToolId::delete_point, stop_delete_point_mode, true},
        // 3. editing; the text edit is kept as an undoable change by its stop
        {"edit_delete_mode", ToolId::edit_delete, stop_edit_delete_mode, true},
        {"edit_copy_mode", ToolId::edit_copy, stop_edit_copy_mode, true},
        {"edit_move_mode", ToolId::edit_move, stop_edit_move_mode, true},
        {"edit_rotate_mode", ToolId::edit_rotate, stop_edit_rotate_mode, true},
        {"edit_scale_mode", ToolId::edit_scale, stop_edit_scale_mode, true},
        {"edit_mirror_mode", ToolId::edit_mirror, stop_edit_mirror_mode, true},
        {"edit_offset_mode", ToolId::edit_offset, stop_edit_offset_mode, true},
        {"edit_trim_mode", ToolId::edit_trim, stop_edit_trim_mode, true},
        {"edit_extend_mode", ToolId::edit_extend, stop_edit_extend_mode, true},
        {"edit_split_mode", ToolId::edit_split, stop_edit_split_mode, true},
        {"edit_connect_mode", ToolId::edit_connect, stop_edit_connect_mode, true},
        {"edit_smooth_polyline_mode", ToolId::edit_smooth_polyline, stop_edit_smooth_polyline_mode, true},
        {"edit_text_mode", ToolId::edit_text, stop_edit_text_mode, true},
        {"edit_select_mode", ToolId::edit_select, stop_edit_select_mode, true},
        {"delete_draw_element_mode", ToolId::delete_draw_element, stop_delete_draw_element_mode, true},
        // 4. point tools
        {"edit_height_mode", ToolId::edit_height, stop_edit_height_mode, true},
        {"create_point_mode", ToolId::create_point, stop_create_point_mode, true},
        {"delete_tin_mode", ToolId::delete_tin, stop_delete_tin_mode, true},
        // 5. point-sign placing, line-sign drawing
        {"geodetic_place_mode", ToolId::geodetic_place, stop_geodetic_place_mode, true},
        {"geological_place_mode", ToolId::geological_place, stop_geological_place_mode, true},
        {"structure_place_mode", ToolId::structure_place, stop_structure_place_mode, true},
        {"networks_place_mode", ToolId::networks_place, stop_networks_place_mode, true},
        {"roads_place_mode", ToolId::roads_place, stop_roads_place_mode, true},
        {"hydro_place_mode", ToolId::hydro_place, stop_hydro_place_mode, true},
        {"landmark_place_mode", ToolId::landmark_place, stop_landmark_place_mode, true},
        {"trees_place_mode", ToolId::trees_place, stop_trees_place_mode, true},
        {"lines_networks_draw_mode", ToolId::lines_networks_draw, stop_lines_networks_draw_mode, true},
        {"lines_fences_draw_mode", ToolId::lines_fences_draw, stop_lines_fences_draw_mode, true},
        {"lines_vegetation_draw_mode", ToolId::lines_vegetation_draw, stop_lines_vegetation_draw_mode, true},
        {"lines_walls_draw_mode", ToolId::lines_walls_draw, stop_lines_walls_draw_mode, true},
        {"lines_railways_draw_mode", ToolId::lines_railways_draw, stop_lines_railways_draw_mode, true},
        // 6. area capture
        {"forest_contour_mode", ToolId::forest_contour, stop_forest_contour_mode, true},
        {"sparse_forest_contour_mode", ToolId::sparse_forest_contour, stop_sparse_forest_contour_mode, true},
        {"forest_regrowth_contour_mode", ToolId::forest_regrowth_contour, stop_forest_regrowth_contour_mode, true},
        {"windfall_contour_mode", ToolId::windfall_contour, stop_windfall_contour_mode, true},
        {"clearcut_contour_mode", ToolId::clearcut_contour, stop_clearcut_contour_mode, true},
        {"forest_dxf_contour_mode", ToolId::forest_dxf_contour, stop_forest_dxf_contour_mode, true},
        {"garden_dxf_contour_mode", ToolId::garden_dxf_contour, stop_garden_dxf_contour_mode, true},
        {"aquatic_dxf_contour_mode", ToolId::aquatic_dxf_contour, stop_aquatic_dxf_contour_mode, true},
        {"surface_dxf_contour_mode", ToolId::surface_dxf_contour, stop_surface_dxf_contour_mode, true},
        {"herb_dxf_contour_mode", ToolId::herb_dxf_contour, stop_herb_dxf_contour_mode, true},
        {"bush_dxf_contour_mode", ToolId::bush_dxf_contour, stop_bush_dxf_contour_mode, true},
        {"grass_contour_mode", ToolId::grass_contour, stop_grass_contour_mode, true},
        {"tall_grass_contour_mode", ToolId::tall_grass_contour, stop_tall_grass_contour_mode, true},
        {"reed_contour_mode", ToolId::reed_contour, stop_reed_contour_mode, true},
        {"lawn_contour_mode", ToolId::lawn_contour, stop_lawn_contour_mode, true},
        {"stone_contour_mode", ToolId::stone_contour, stop_stone_contour_mode, true},
        {"gravel_contour_mode", ToolId::gravel_contour, stop_gravel_contour_mode, true},
        {"boulder_contour_mode", ToolId::boulder_contour, stop_boulder_contour_mode, true},
        {"landslide_contour_mode", ToolId::landslide_contour, stop_landslide_contour_mode, true},
        {"cliff_mode", ToolId::cliff, stop_cliff_mode, true},
        {"rock_mode", ToolId::rock, stop_rock_mode, true},
        // 7. COGO: one stop ends all of them
        {"cogo_4th_mode", ToolId::cogo_4th, deactivate_cogo_modes, true},
        {"cogo_perpendicular_mode", ToolId::cogo_perpendicular, deactivate_cogo_modes, true},
        {"cogo_polar_mode", ToolId::cogo_polar, deactivate_cogo_modes, true},
        {"cogo_line_mode", ToolId::cogo_line, deactivate_cogo_modes, true},
        {"cogo_linear_intersection_mode", ToolId::cogo_linear_intersection, deactivate_cogo_modes, true},
        {"cogo_line_intersection_mode", ToolId::cogo_line_intersection, deactivate_cogo_modes, true},
        {"cogo_divide_equal_mode", ToolId::cogo_divide_equal, deactivate_cogo_modes, true},
        {"cogo_perp_to_line_mode", ToolId::cogo_perp_to_line, deactivate_cogo_modes, true},
        // 8. (the drawing snap marker is cleared here, see _deactivate_all_modes)
        // 9. drawing tools
        {"drawing_line_mode", ToolId::drawing_line, stop_drawing_line_mode, true},
        {"drawing_polyline_mode", ToolId::drawing_polyline, stop_drawing_polyline_mode, true},
        {"drawing_polygon_mode", ToolId::drawing_polygon, stop_drawing_polygon_mode, true},
        {"drawing_circle_center_mode", ToolId::drawing_circle_center, stop_drawing_circle_center_mode, true},
        {"drawing_circle_3points_mode", ToolId::drawing_circle_3points, stop_drawing_circle_3points_mode, true},
        {"drawing_arc_3points_mode", ToolId::drawing_arc_3points, stop_drawing_arc_3points_mode, true},
        {"drawing_rectangle_mode", ToolId::drawing_rectangle, stop_drawing_rectangle_mode, true},
        {"drawing_stairs_mode", ToolId::drawing_stairs, stop_drawing_stairs_mode, true},
        {"drawing_text_mode", ToolId::drawing_text, stop_drawing_text_mode, true},
        // 10. dimensions
        {"drawing_dimension_linear_mode", ToolId::drawing_dimension_linear, stop_drawing_dimension_linear_mode, true},
        {"drawing_dimension_angular_mode", ToolId::drawing_dimension_angular, stop_drawing_dimension_angular_mode, true},
        // 11. annotations and the profile
        {"annotation_coord_cross_mode", ToolId::annotation_coord_cross, stop_annotation_coord_cross_mode, true},
        {"annotation_coord_leader_mode", ToolId::annotation_coord_leader, stop_annotation_coord_leader_mode, true},
        {"annotation_stationing_mode", ToolId::annotation_stationing, stop_annotation_stationing_mode, true},
        {"profile_mode_active", ToolId::profile, stop_profile_mode, true},
        {"annotation_floor_height_mode", ToolId::annotation_floor_height, stop_annotation_floor_height_mode, true},
        {"annotation_slope_height_mode", ToolId::annotation_slope_height, stop_annotation_slope_height_mode, true},
        {"annotation_water_edge_mode", ToolId::annotation_water_edge, stop_annotation_water_edge_mode, true},
        // 12. contour-segment smoothing
        {"smooth_contour_segment_mode", ToolId::smooth_contour_segment, stop_smooth_contour_segment_mode, true},
        // 13. the rest
        {"struct_line_active", ToolId::struct_line, stop_struct_line_mode, true},
        {"struct_line_delete_active", ToolId::struct_line_delete, stop_delete_struct_line_mode, true},
        {"edit_edge_mode", ToolId::edit_edge, stop_edit_edge_mode, true},
        {"garden_contour_mode", ToolId::garden_contour, stop_garden_contour_mode, true},
        {"bog_contour_mode", ToolId::bog_contour, stop_bog_contour_mode, true},
        {"bush_contour_mode", ToolId::bush_contour, stop_bush_contour_mode, true},
        {"talus_contour_mode", ToolId::talus_contour, stop_talus_contour_mode, true},
        {"slope_mode", ToolId::slope, stop_slope_mode, true},
        {"slope_fort_mode", ToolId::slope_fort, stop_slope_fortified_mode, true},
        {"lawn_delete_mode", ToolId::lawn_delete, stop_delete_lawn_mode, true},
#define DELETE_MODE(k) {#k "_delete_mode", ToolId::k##_delete, stop_delete_##k##_mode, true},
        TESKAR_AREA_DELETE_KINDS(DELETE_MODE)
#undef DELETE_MODE
        {"landslide_delete_mode", ToolId::landslide_delete, stop_delete_landslide_mode, true},
        {"cliff_delete_mode", ToolId::cliff_delete, stop_delete_cliff_mode, true},
        {"rock_delete_mode", ToolId::rock_delete, stop_delete_rock_mode, true},
        {"slope_delete_mode", ToolId::slope_delete, stop_delete_slope_mode, true},
        {"slope_fort_delete_mode", ToolId::slope_fort_delete, stop_delete_slope_fort_mode, true},
    };
}

// ---- right-button actions of the press order ------------------------------------------

#define MENU(fn) [](DrawingWidget& w, QMouseEvent* e) { fn(w, e->pos()); }
// STOP drops the event, as the functions it wraps take no position, while MENU passes the press
// position on. Neither lambda captures anything: the canvas arrives as an argument, so one table
// can serve all canvases.
#define STOP(fn) [](DrawingWidget& w, QMouseEvent*) { fn(w); }

// While a side is being chosen the right button confirms and creates the point; in any other state
// it opens the menu. The test relies on the text of the state tag, so renaming the state in the
// tool alone would turn confirmation back into a menu.
void right_cogo_perpendicular(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_state, "selecting_side"))
        _create_perpendicular_point(w);
    else
        show_cogo_perpendicular_context_menu(w, e->pos());
}
// Confirms on the same "selecting_side" tag, but read from the polar tool's own state; the
// perpendicular tool has no say here.
void right_cogo_polar(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w.tools().get<CogoPolarTool>().cogo_polar_state, "selecting_side"))
        _create_polar_point(w);
    else
        show_cogo_polar_context_menu(w, e->pos());
}
// The tag that turns this press into a creation is "confirming", as the right button here waits
// for a confirmation and not for a side.
void right_cogo_line(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w.tools().get<CogoLineTool>().cogo_line_state, "confirming"))
        _create_line_point(w);
    else
        show_cogo_line_context_menu(w, e->pos());
}
void right_cogo_linear_intersection(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_state, "selecting_side"))
        _create_linear_intersection_point(w);
    else
        show_cogo_linear_intersection_context_menu(w, e->pos());
}
// Waits for "confirming" like right_cogo_line, while the linear intersection above waits for
// "selecting_side"; the tags must not be swapped when one of these functions is copied.
void right_cogo_line_intersection(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_state, "confirming"))
        _create_line_intersection_point(w);
    else
        show_cogo_line_intersection_context_menu(w, e->pos());
}
// The number of collected points stands in for a state tag. With two points the press opens the
// menu; with exactly three it creates the circle.
void right_circle_3points(DrawingWidget& w, QMouseEvent* e)
{
    if (w.tools().get<Circle3PointsTool>().drawing_circle_3points_points.size() == 3)
        _create_drawing_circle_3points(w);
    else
        show_drawing_circle_3points_context_menu(w, e->pos());
}
// Counts points as the circle does. The test is for equality, so a list of any other length gets
// the menu, not an arc.
void right_arc_3points(DrawingWidget& w, QMouseEvent* e)
{
    if (w.tools().get<Arc3PointsTool>().drawing_arc_3points_points.size() == 3)
        _create_drawing_arc_3points(w);
    else
        show_drawing_arc_3points_context_menu(w, e->pos());
}
// The rectangle is created from the side-choosing state; in other states the right button opens
// the menu and this function creates nothing.
void right_rectangle(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w.tools().get<RectangleTool>().drawing_rectangle_state, "selecting_side"))
        _create_drawing_rectangle(w);
    else
        show_drawing_rectangle_context_menu(w, e->pos());
}
// Shares the rectangle's tag but reads it from StairsTool, so the state of one tool does not
// affect the right button of the other.
void right_stairs(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w.tools().get<StairsTool>().drawing_stairs_state, "selecting_side"))
        _create_drawing_stairs(w);
    else
        show_drawing_stairs_context_menu(w, e->pos());
}
// Three outcomes, tested in order. In "editing" the press ends the text mode. In "rotating" it
// creates the text, provided has_text accepts the content; "rotating" without such content falls
// through to the menu, as does every other stage.
void right_text(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(w.tools().get<TextTool>().drawing_text_stage, "editing"))
        stop_drawing_text_mode(w);
    else if (tag_is(w.tools().get<TextTool>().drawing_text_stage, "rotating") && has_text(w.tools().get<TextTool>().drawing_text_content))
        _create_drawing_text(w);
    else
        show_drawing_text_context_menu(w, e->pos());
}
// Here the content decides, not a stage: once has_text accepts the mark's content a right press
// creates the mark, and until then it opens the menu.
void right_floor_height(DrawingWidget& w, QMouseEvent* e)
{
    if (has_text(w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_content))
        _create_floor_height_mark(w);
    else
        show_annotation_floor_height_context_menu(w, e->pos());
}

// Left bodies that never decline a press.
#define BODY(flag) [](DrawingWidget& w, QMouseEvent* e) { _press_##flag(w, e); return true; }

// The order of the rows is their precedence, because press_row_for returns the first one that is
// on; the leading number is not consulted there. With the zoom window laid over a running
// edit_copy tool, row 24 is met before row 34 and takes the press, whereas drawing_line in row 14
// comes before the zoom window and keeps it. Moving a row therefore changes which mode answers
// when two are on.
std::vector<PressRow> build_press_table()
{
    using MA = MiddleAction;
    // Rows come in two shapes. Where a handler is named, it stands alone: the left body is null,
    // the middle action is none and there is no right action. Otherwise the handler is null and
    // the row names a left body and panning for the middle button, with a right action in all of
    // them but the zoom window.
    const PressHandlerFn no_handler = nullptr;
    const PressActionFn no_right = nullptr;
    // The macros in this list build several names from one word. AREA(61, forest) becomes
    // "forest_contour_mode", ToolId::forest_contour, _press_forest_contour_mode and
    // _show_forest_context_menu, so these must exist under matching names. RELIEF_DELETE differs
    // from DELETE in sending its kinds to one shared function, with the mode name as text to tell
    // them apart. Row 34 lists five tools, so copy, move, rotate, scale and mirror share one
    // handler.
    std::vector<PressRow> t = {
        {1, "delete_rect_mode", {ToolId::delete_rect}, no_handler, BODY(delete_rect_mode), MA::pan,
         STOP(cancel_delete_rect_mode), false, true},
        {2, "tin_build_contour_pick_mode", {ToolId::tin_build_contour_pick},
         handle_tin_build_contour_pick_mouse_press, nullptr, MA::none, no_right, true, true},
        {3, "delete_contour_mode", {ToolId::delete_contour}, no_handler, BODY(delete_contour_mode), MA::pan,
         MENU(show_delete_contour_context_menu), false, true},
        {4, "cogo_4th_mode", {ToolId::cogo_4th}, no_handler, BODY(cogo_4th_mode), MA::pan,
         MENU(show_cogo_4th_context_menu), false, false},
        {5, "cogo_perpendicular_mode", {ToolId::cogo_perpendicular}, no_handler, BODY(cogo_perpendicular_mode),
         MA::pan, right_cogo_perpendicular, false, false},
        {6, "cogo_polar_mode", {ToolId::cogo_polar}, no_handler, BODY(cogo_polar_mode), MA::pan,
         right_cogo_polar, false, false},
        {7, "cogo_line_mode", {ToolId::cogo_line}, no_handler, BODY(cogo_line_mode), MA::pan, right_cogo_line,
         false, false},
        {8, "cogo_linear_intersection_mode", {ToolId::cogo_linear_intersection}, no_handler,
         BODY(cogo_linear_intersection_mode), MA::pan, right_cogo_linear_intersection, false, false},
        {9, "cogo_line_intersection_mode", {ToolId::cogo_line_intersection}, no_handler,
         BODY(cogo_line_intersection_mode), MA::pan, right_cogo_line_intersection, false, false},
        {10, "cogo_divide_equal_mode", {ToolId::cogo_divide_equal}, cogo_divide_equal_handle_mouse_press, nullptr,
         MA::none, no_right, false, false},
        {11, "cogo_perp_to_line_mode", {ToolId::cogo_perp_to_line}, cogo_perp_to_line_handle_mouse_press, nullptr,
         MA::none, no_right, false, false},
        {12, "drawing_dimension_linear_mode", {ToolId::drawing_dimension_linear},
         handle_dimension_linear_mouse_press, nullptr, MA::none, no_right, false, false},
        {13, "drawing_dimension_angular_mode", {ToolId::drawing_dimension_angular},
         handle_dimension_angular_mouse_press, nullptr, MA::none, no_right, false, false},
        {14, "drawing_line_mode", {ToolId::drawing_line}, no_handler, handle_drawing_line_press, MA::pan,
         MENU(show_drawing_line_context_menu), false, false},
        {15, "drawing_polyline_mode", {ToolId::drawing_polyline}, no_handler, handle_drawing_polyline_press,
         MA::pan, MENU(show_drawing_polyline_context_menu), false, false},
        {16, "drawing_circle_center_mode", {ToolId::drawing_circle_center}, no_handler,
         handle_drawing_circle_center_press, MA::pan, MENU(show_drawing_circle_center_context_menu), false, false},
        {17, "drawing_circle_3points_mode", {ToolId::drawing_circle_3points}, no_handler,
         handle_drawing_circle_3points_press, MA::pan, right_circle_3points, false, false},
        {18, "drawing_arc_3points_mode", {ToolId::drawing_arc_3points}, no_handler,
         handle_drawing_arc_3points_press, MA::pan, right_arc_3points, false, false},
        {19, "drawing_rectangle_mode", {ToolId::drawing_rectangle}, no_handler, handle_drawing_rectangle_press,
         MA::pan, right_rectangle, false, false},
        {20, "drawing_stairs_mode", {ToolId::drawing_stairs}, no_handler, handle_drawing_stairs_press, MA::pan,
         right_stairs, false, false},
        {21, "drawing_polygon_mode", {ToolId::drawing_polygon}, no_handler, handle_drawing_polygon_press,
         MA::pan, MENU(show_drawing_polygon_context_menu), false, false},
        {22, "drawing_text_mode", {ToolId::drawing_text}, no_handler, BODY(drawing_text_mode), MA::pan,
         right_text, false, false},
        {23, "contour_selection_mode", {ToolId::contour_selection}, no_handler, BODY(contour_selection_mode),
         MA::pan, MENU(show_contour_context_menu), false, false},
        {24, "zoom_window_mode", {}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { zoom_window_left_press(w, e->pos()); return true; }, MA::pan,
         no_right, false, false, zoom_window_laid},
        {25, "delete_point_mode", {ToolId::delete_point}, no_handler, BODY(delete_point_mode), MA::pan,
         MENU(show_delete_point_context_menu), false, false},
        {26, "delete_draw_element_mode", {ToolId::delete_draw_element}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { delete_draw_element_left_press(w, e->pos()); return true; },
         MA::pan, MENU(show_delete_draw_element_context_menu), false, false},
        {27, "edit_offset_mode", {ToolId::edit_offset}, _handle_edit_offset_mouse_press, nullptr, MA::none,
         no_right, false, false},
        {28, "edit_trim_mode", {ToolId::edit_trim}, _handle_edit_trim_mouse_press, nullptr, MA::none, no_right,
         false, false},
        {29, "edit_extend_mode", {ToolId::edit_extend}, _handle_edit_extend_mouse_press, nullptr, MA::none,
         no_right, false, false},
        {30, "edit_split_mode", {ToolId::edit_split}, _handle_edit_split_mouse_press, nullptr, MA::none,
         no_right, false, false},
        {31, "edit_connect_mode", {ToolId::edit_connect}, _handle_edit_connect_mouse_press, nullptr, MA::none,
         no_right, false, false},
        {32, "edit_smooth_polyline_mode", {ToolId::edit_smooth_polyline}, _handle_edit_smooth_polyline_mouse_press,
         nullptr, MA::none, no_right, false, false},
        {33, "edit_text_mode", {ToolId::edit_text}, _handle_edit_text_mouse_press, nullptr, MA::none, no_right,
         false, false},
        {34, "edit_transform",
         {ToolId::edit_copy, ToolId::edit_move, ToolId::edit_rotate, ToolId::edit_scale, ToolId::edit_mirror},
         _handle_edit_move_mouse_press, nullptr, MA::none, no_right, false, false},
        {35, "edit_delete_mode", {ToolId::edit_delete}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { edit_delete_left_press(w, e->pos()); return true; }, MA::pan,
         STOP(stop_edit_delete_mode), false, false},
        {36, "edit_select_mode", {ToolId::edit_select}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { edit_select_left_press(w, e); return true; }, MA::pan,
         MENU(show_edit_select_context_menu), false, false},
        {37, "annotation_coord_cross_mode", {ToolId::annotation_coord_cross}, no_handler,
         BODY(annotation_coord_cross_mode), MA::pan, MENU(show_annotation_coord_cross_context_menu), false, false},
        {38, "annotation_coord_leader_mode", {ToolId::annotation_coord_leader}, no_handler,
         BODY(annotation_coord_leader_mode), MA::pan, MENU(show_annotation_coord_leader_context_menu), false,
         false},
        {39, "profile_mode_active", {ToolId::profile}, no_handler, BODY(profile_mode_active), MA::pan,
         MENU(show_profile_context_menu), false, false},
        {40, "annotation_stationing_mode", {ToolId::annotation_stationing}, no_handler,
         BODY(annotation_stationing_mode), MA::pan, MENU(show_annotation_stationing_context_menu), false, false},
        {41, "annotation_floor_height_mode", {ToolId::annotation_floor_height}, no_handler,
         BODY(annotation_floor_height_mode), MA::pan, right_floor_height, false, false},
        {42, "annotation_slope_height_mode", {ToolId::annotation_slope_height}, no_handler,
         BODY(annotation_slope_height_mode), MA::pan, _press_right_annotation_slope_height_mode, false, false},
        {43, "annotation_water_edge_mode", {ToolId::annotation_water_edge}, no_handler,
         BODY(annotation_water_edge_mode), MA::pan, MENU(show_annotation_water_edge_context_menu), false, false},
        {44, "edit_height_mode", {ToolId::edit_height}, no_handler, BODY(edit_height_mode), MA::pan,
         STOP(stop_edit_height_mode), false, false},
        {45, "create_point_mode", {ToolId::create_point}, no_handler, BODY(create_point_mode), MA::pan,
         MENU(_show_create_point_context_menu), false, false},
        {46, "struct_line_active", {ToolId::struct_line}, no_handler, BODY(struct_line_active), MA::pan,
         MENU(show_struct_line_context_menu), false, false},
        {47, "struct_line_delete_active", {ToolId::struct_line_delete}, no_handler,
         BODY(struct_line_delete_active), MA::pan, _press_right_struct_line_delete_active, false, false},
#define PLACE(n, f) \
        {n, #f "_place_mode", {ToolId::f##_place}, no_handler, BODY(f##_place_mode), MA::pan, \
         STOP(exit_##f##_place_mode), false, false},
        PLACE(48, geodetic) PLACE(49, geological) PLACE(50, structure) PLACE(51, networks)
        PLACE(52, roads) PLACE(53, hydro) PLACE(54, landmark) PLACE(55, trees)
#undef PLACE
#define LINES(n, f) \
        {n, "lines_" #f "_draw_mode", {ToolId::lines_##f##_draw}, handle_lines_##f##_mouse_press, nullptr, \
         MA::none, no_right, false, false},
        LINES(56, networks) LINES(57, fences) LINES(58, vegetation) LINES(59, walls) LINES(60, railways)
#undef LINES
#define AREA(n, k) \
        {n, #k "_contour_mode", {ToolId::k##_contour}, no_handler, BODY(k##_contour_mode), MA::pan, \
         MENU(_show_##k##_context_menu), false, false},
        AREA(61, forest) AREA(62, sparse_forest) AREA(63, forest_regrowth)
#define DXF(n, k) \
        {n, #k "_dxf_contour_mode", {ToolId::k##_dxf_contour}, handle_##k##_dxf_mouse_press, nullptr, \
         MA::none, no_right, false, false},
        DXF(64, garden) DXF(65, aquatic) DXF(66, surface) DXF(67, herb) DXF(68, bush) DXF(69, forest)
#undef DXF
#define DELETE(n, k) \
        {n, #k "_delete_mode", {ToolId::k##_delete}, no_handler, \
         [](DrawingWidget& w, QMouseEvent* e) { _press_##k##_delete_mode(w, e); return true; }, MA::pan, \
         STOP(stop_delete_##k##_mode), false, false},
        AREA(70, windfall) AREA(71, clearcut)
        DELETE(72, forest) DELETE(73, sparse_forest) DELETE(74, forest_regrowth) DELETE(75, windfall)
        DELETE(76, clearcut)
        AREA(77, grass) AREA(78, garden) AREA(79, bog) AREA(80, tall_grass) AREA(81, reed)
        AREA(82, lawn) AREA(83, stone) AREA(84, gravel) AREA(85, boulder) AREA(86, talus)
        AREA(87, landslide)
#define RELIEF(n, k) \
        {n, #k "_mode", {ToolId::k}, no_handler, BODY(k##_mode), MA::pan, MENU(_show_##k##_context_menu), \
         false, false},
        RELIEF(88, cliff) RELIEF(89, rock) RELIEF(90, slope) RELIEF(91, slope_fort)
#undef RELIEF
        AREA(92, bush)
#undef AREA
        DELETE(93, grass) DELETE(94, garden) DELETE(95, bog) DELETE(96, tall_grass) DELETE(97, reed)
        DELETE(98, bush) DELETE(99, stone) DELETE(100, gravel) DELETE(101, boulder) DELETE(102, talus)
#undef DELETE
        {103, "lawn_delete_mode", {ToolId::lawn_delete}, no_handler, BODY(lawn_delete_mode), MA::pan,
         STOP(stop_delete_lawn_mode), false, false},
#define RELIEF_DELETE(n, k) \
        {n, #k "_delete_mode", {ToolId::k##_delete}, no_handler, \
         [](DrawingWidget& w, QMouseEvent* e) { _press_relief_delete_mode(w, #k "_delete_mode", e); return true; }, \
         MA::pan, STOP(stop_delete_##k##_mode), false, false},
        RELIEF_DELETE(104, landslide) RELIEF_DELETE(105, cliff) RELIEF_DELETE(106, rock) RELIEF_DELETE(107, slope)
        RELIEF_DELETE(108, slope_fort)
#undef RELIEF_DELETE
        {109, "delete_tin_mode", {ToolId::delete_tin}, no_handler, BODY(delete_tin_mode), MA::pan,
         STOP(stop_delete_tin_mode), false, false},
        {110, "smooth_contour_segment_mode", {ToolId::smooth_contour_segment}, no_handler,
         BODY(smooth_contour_segment_mode), MA::pan, STOP(stop_smooth_contour_segment_mode), false, false},
        {111, "edit_edge_mode", {ToolId::edit_edge}, no_handler, BODY(edit_edge_mode), MA::pan,
         STOP(stop_edit_edge_mode), false, false},
        {112, "idle", {}, no_handler,
         [](DrawingWidget& w, QMouseEvent* e) { idle_left_press(w, e->pos()); return true; }, MA::pan,
         [](DrawingWidget& w, QMouseEvent* e) { w.show_context_menu(e->pos()); }, false, false},
    };
    // The idle row must stay last: it has neither tools nor an overlay, so press_row_set is false
    // for it and press_row_for reaches it by taking the back of the table.
    return t;
}
#undef BODY
#undef MENU
#undef STOP

} // namespace

// An overlay test, where there is one, replaces the tool check. The zoom rows depend on this:
// their tool is ToolId::none, which says nothing about whether the window is laid.
bool mode_row_set(const DrawingWidget& w, const ModeRow& row)
{
    return row.overlay ? row.overlay(w) : w.tools().is(row.tool);
}

// Unlike a mode row, a press row is on if either its overlay or one of its tools is on. A row with
// several tools needs just one: edit_mirror alone switches on the edit_transform row.
bool press_row_set(const DrawingWidget& w, const PressRow& row)
{
    if (row.overlay && row.overlay(w))
        return true;
    for (ToolId t : row.tools)
        if (w.tools().is(t))
            return true;
    return false;
}

// The table is built on the first call and then kept until the program ends, so references and row
// pointers handed out stay valid. It holds no canvas state, just names, tools, functions and
// flags; whether a mode is on is asked of the canvas each time.
const std::vector<ModeRow>& mode_table()
{
    static const std::vector<ModeRow> table = build_mode_table();
    return table;
}

// Linear search by the exact name; the result is null if no row has it, so the caller must check.
// The name itself must not be null, since strcmp reads it. The pointer refers into the shared
// table and is not the caller's to free.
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

// Finds the row that answers a press. Independent rows are passed over even when their mode is on,
// so a dispatcher has to look at them separately. With edit_copy as the one active tool and no
// zoom window, the search goes past the rows before 34 and returns edit_transform.
const PressRow& press_row_for(const DrawingWidget& w)
{
    const std::vector<PressRow>& t = press_table();
    for (const PressRow& r : t)
        if (!r.independent && press_row_set(w, r))
            return r;
    // No dependent row is on, so the last one, idle, takes the press. Calling back() needs a table
    // that is not empty.
    return t.back();
}

// ---- DrawingWidget: the mode reset and the cursor rule ---------------------------------

void DrawingWidget::_deactivate_all_modes() { deactivate_modes(*this, mode_table()); }

// Works down the rows it is given, so a caller may pass a shorter list to reset just some modes.
// Each row is tested when its turn comes, not beforehand: if one stop ends several modes, the
// later rows find theirs off and are skipped.
void deactivate_modes(DrawingWidget& w, const std::vector<ModeRow>& rows)
{
    // A stop that fails still leaves its mode off, and the reset goes on with the next
    // one: the caller's start never runs beside a mode left half-active.
    bool snap_cleared = false;
    for (const ModeRow& r : rows) {
        // The snap marker is cleared on reaching this row, whether or not line drawing is on; with
        // the full table that falls after the COGO stops and before those of the drawing tools.
        // The flag is set before the attempt, so a failed clear is swallowed and not tried again.
        // A list without this row leaves the marker alone.
        if (!snap_cleared && std::strcmp(r.name, "drawing_line_mode") == 0) {
            snap_cleared = true;
            try {
                clear_drawing_snap(w);
            } catch (...) {
            }
        }
        // A row without a stop function is skipped entirely, its lift included; so is a mode that
        // is already off.
        if (!r.stop || !mode_row_set(w, r))
            continue;
        // The error is swallowed so that one failing tool cannot keep the later ones running.
        // Whatever the stop had not yet undone stays as it was, apart from the mode itself, which
        // is switched off next.
        try {
            r.stop(w);
        } catch (...) {
        }
        // Runs after a successful stop as well as a failed one. The zoom rows have a lift because
        // tools().stop has no tool of theirs to end; for the others the call may meet a tool that
        // its own stop has ended already. Neither call is inside the try, so an error here leaves
        // the loop and the remaining rows are not reset.
        if (r.lift)
            r.lift(w);
        else
            w.tools().stop(r.tool);
    }
}

namespace {

// Decides between the plain cross and the cross with the arrow. It goes through the mode table, so
// the laid zoom window counts as a mode although it is no tool. A row with its cursor flag false
// would still be stopped by the reset but would not change the pointer.
bool any_cursor_mode_active(const DrawingWidget& w)
{
    for (const ModeRow& r : mode_table())
        if (r.cursor && mode_row_set(w, r))
            return true;
    return false;
}

} // namespace

// Nothing in the tables calls this when a mode starts or ends, so the pointer follows the modes
// just as far as callers ask for it; entering the canvas is one such call. The choice is worked
// out anew from the mode state each time.
void DrawingWidget::_update_hardware_cursor_for_modes()
{
    // While the panning pointer is shown it must stay, so a mode change during the pan does not
    // replace it. The flag has to be cleared before this call can bring the cross back.
    if (_input()._panning_cursor)
        return;
    try {
        // The two pointers are built once, on first use.
        if (_input()._cursor_cross.pixmap().isNull())
            _input()._cursor_cross = build_hardware_cursor(false);
        // A null pixmap marks a pointer not built yet. If a build yields a null pixmap again, the
        // next call makes another attempt, so a failure is not remembered.
        if (_input()._cursor_cross_arrow.pixmap().isNull())
            _input()._cursor_cross_arrow = build_hardware_cursor(true);
        // Falls back in steps. With a mode on and both images present the arrow version is set;
        // with the arrow missing, the plain cross; with both missing, the system's cross. With no
        // mode on, the arrow version is not considered.
        if (any_cursor_mode_active(*this) && !_input()._cursor_cross_arrow.pixmap().isNull())
            setCursor(_input()._cursor_cross_arrow);
        else if (!_input()._cursor_cross.pixmap().isNull())
            setCursor(_input()._cursor_cross);
        else
            setCursor(Qt::CrossCursor);
    } catch (...) {
        // An error while building an image or reading the mode state must not escape into the
        // event that asked for the pointer, so the built-in cross, which needs no image, takes
        // over.
        setCursor(Qt::CrossCursor);
    }
}
