// The press order of the canvas's dispatcher: which row takes a press, with its left,
// middle and right columns.
#include "input/input_chains.h"
#include "canvas/mode_canvas.h"
#include "input/mode_tables.h"
#include "input/tool_registry.h"
#include "input/tools/text_tool.h"
#include "input/tools/side_figure_tool.h"
#include "cogo/cogo_tools.h"
#include "input/tools/circle_3points_tool.h"
#include "input/tools/arc_3points_tool.h"
#include "cogo/annotation_tools.h"
#include "selection/delete_tools.h"

#include <QMouseEvent>

namespace {

using input_chain::has_text;
using input_chain::tag_is;

// ---- right-button actions of the press order ------------------------------------------

#define MENU(fn) [](DrawingWidget& w, QMouseEvent* e) { fn(RowCanvas{w}, e->pos()); }
// Right-column action for modes that a right press simply ends, so the event is dropped and no
// menu position is passed on. RowCanvas{w} is a temporary that lives only for this call, so fn
// must not keep its address.
#define STOP(fn) [](DrawingWidget& w, QMouseEvent*) { fn(RowCanvas{w}); }
// The left press and the stop of a tool of the registry.
#define TOOL_LEFT(Tool) [](DrawingWidget& w, QMouseEvent* e) { return canvas_tools(w).get<Tool>().press(*e); }
// Ends a registry tool directly through its stop(), without a free function in between. The
// edit_delete row uses it, so there a right press leaves the mode and opens no menu.
#define TOOL_STOP(Tool) [](DrawingWidget& w, QMouseEvent*) { canvas_tools(w).get<Tool>().stop(); }

// A right press means "accept" once the tool waits only for the side, and "menu" at every earlier
// step. The function returns nothing because run_press_row counts a right-column call as taken
// whatever happens inside, so the press never reaches the base handling. The other right_
// functions here follow the same pattern with their own condition.
void right_cogo_perpendicular(DrawingWidget& w, QMouseEvent* e)
{
    // The literal has to match the tag the tool stores for this step. If the two drift apart
    // nothing fails to compile: the right press just opens the menu and no longer creates the
    // point.
    if (tag_is(canvas_tools(w).get<CogoPerpendicularTool>().cogo_perpendicular_state, "selecting_side"))
        _create_perpendicular_point(mode_canvas(w));
    else
        show_cogo_perpendicular_context_menu(mode_canvas(w), e->pos());
}
// Accepts the polar point when the side is the last thing left to choose; in other states the menu
// opens at the press position.
void right_cogo_polar(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(canvas_tools(w).get<CogoPolarTool>().cogo_polar_state, "selecting_side"))
        _create_polar_point(mode_canvas(w));
    else
        show_cogo_polar_context_menu(mode_canvas(w), e->pos());
}
// This tool has no side to pick, so its accepting step is "confirming" rather than
// "selecting_side". A right press before that step opens the menu and creates nothing.
void right_cogo_line(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(canvas_tools(w).get<CogoLineTool>().cogo_line_state, "confirming"))
        _create_line_point(mode_canvas(w));
    else
        show_cogo_line_context_menu(mode_canvas(w), e->pos());
}
// Accepts on "selecting_side", as the perpendicular and polar tools do. The state is read at the
// moment of the press, so the same button can open the menu first and create the point a step
// later.
void right_cogo_linear_intersection(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(canvas_tools(w).get<CogoLinearIntersectionTool>().cogo_linear_intersection_state, "selecting_side"))
        _create_linear_intersection_point(mode_canvas(w));
    else
        show_cogo_linear_intersection_context_menu(mode_canvas(w), e->pos());
}
// Accepts on "confirming", like the line tool, and not on a side choice. Copying the tag from the
// linear intersection above would leave the right press with the menu only.
void right_cogo_line_intersection(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(canvas_tools(w).get<CogoLineIntersectionTool>().cogo_line_intersection_state, "confirming"))
        _create_line_intersection_point(mode_canvas(w));
    else
        show_cogo_line_intersection_context_menu(mode_canvas(w), e->pos());
}
// The circle keeps no state tag for this decision; the number of collected points tells whether it
// can be built.
void right_circle_3points(DrawingWidget& w, QMouseEvent* e)
{
    // The test is for exactly three points. With 0, 1 or 2 points the right press opens the menu,
    // and with 3 it builds the circle.
    if (canvas_tools(w).get<Circle3PointsTool>().drawing_circle_3points_points.size() == 3)
        _create_drawing_circle_3points(w);
    else
        show_drawing_circle_3points_context_menu(w, e->pos());
}
// Same count rule as the circle, read from the arc tool's own point list, so points picked for one
// tool never make the other accept.
void right_arc_3points(DrawingWidget& w, QMouseEvent* e)
{
    if (canvas_tools(w).get<Arc3PointsTool>().drawing_arc_3points_points.size() == 3)
        _create_drawing_arc_3points(w);
    else
        show_drawing_arc_3points_context_menu(w, e->pos());
}
// Unlike the circle and the arc, the rectangle is ready by state and not by a point count: it is
// created only while the side is being chosen.
void right_rectangle(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(canvas_tools(w).get<RectangleTool>().drawing_rectangle_state, "selecting_side"))
        _create_drawing_rectangle(w);
    else
        show_drawing_rectangle_context_menu(w, e->pos());
}
// Follows the rectangle's rule with the stairs tool's own state, so a right press before the side
// step offers the menu and leaves the picked points to the tool.
void right_stairs(DrawingWidget& w, QMouseEvent* e)
{
    if (tag_is(canvas_tools(w).get<StairsTool>().drawing_stairs_state, "selecting_side"))
        _create_drawing_stairs(w);
    else
        show_drawing_stairs_context_menu(w, e->pos());
}
// Three outcomes instead of two, chosen by the text stage: leave the mode, place the text, or open
// the menu.
void right_text(DrawingWidget& w, QMouseEvent* e)
{
    // "editing" is tested first and ends the mode without creating a text from here. In "rotating"
    // the text is created only if it has content; "rotating" with no content falls to the menu, as
    // do the remaining stages.
    if (tag_is(canvas_tools(w).get<TextTool>().drawing_text_stage, "editing"))
        stop_drawing_text_mode(w);
    else if (tag_is(canvas_tools(w).get<TextTool>().drawing_text_stage, "rotating") && has_text(canvas_tools(w).get<TextTool>().drawing_text_content))
        _create_drawing_text(w);
    else
        show_drawing_text_context_menu(w, e->pos());
}
// Here the entered content decides, not a stage tag: once there is some, a right press creates the
// mark, so the menu can be reached by right press only while the content is empty.
void right_floor_height(DrawingWidget& w, QMouseEvent* e)
{
    if (has_text(canvas_tools(w).get<AnnotationFloorHeightTool>().annotation_floor_height_content))
        _create_floor_height_mark(mode_canvas(w));
    else
        show_annotation_floor_height_context_menu(mode_canvas(w), e->pos());
}

// Left bodies that never decline a press.
#define BODY(flag) [](DrawingWidget& w, QMouseEvent* e) { _press_##flag(RowCanvas{w}, e); return true; }

// Builds the rows in press order. The columns are number, name, tools, handler, left, middle,
// right, fall_through, independent and, where needed, overlay. The number goes to last_press_row
// and the name spells the mode. The row macros paste their second argument into identifiers:
// AREA(61, forest) gives "forest_contour_mode", ToolId::forest_contour, _press_forest_contour_mode
// and _show_forest_context_menu, so renaming one of these breaks the build until the others
// follow.
std::vector<PressRow> build_press_table()
{
    using MA = MiddleAction;
    // run_press_row calls a handler before it looks at the button, so a handler row sees middle
    // and right presses too. The handler rows leave the other columns empty: when the handler
    // returns false, the press goes to the base handling, or to later rows if fall_through is set.
    // Rows with no_handler go straight to the button columns.
    const PressHandlerFn no_handler = nullptr;
    // An empty right column is tested before the call, so it is legal. The zoom window row shows
    // the effect: it has no handler either, so a right press there ends in the base handling.
    const PressActionFn no_right = nullptr;
    // Position decides, not the number. The independent rows must stay together at the front:
    // dispatch_press stops its first loop at the first row that is not independent, and
    // press_row_for skips independent ones, so one placed further down would never run. Among the
    // rest, an earlier row wins when two are set. Row 2 alone has fall_through, which lets a press
    // its handler declined go on to the later rows.
    std::vector<PressRow> t = {
        {1, "delete_rect_mode", {ToolId::delete_rect}, no_handler, BODY(delete_rect_mode), MA::pan,
         STOP(cancel_delete_rect_mode), false, true},
        {2, "tin_build_contour_pick_mode", {ToolId::tin_build_contour_pick},
         on_mode<handle_tin_build_contour_pick_mouse_press>, nullptr, MA::none, no_right, true, true},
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
        {10, "cogo_divide_equal_mode", {ToolId::cogo_divide_equal}, on_mode<cogo_divide_equal_handle_mouse_press>, nullptr,
         MA::none, no_right, false, false},
        {11, "cogo_perp_to_line_mode", {ToolId::cogo_perp_to_line}, on_mode<cogo_perp_to_line_handle_mouse_press>, nullptr,
         MA::none, no_right, false, false},
        {12, "drawing_dimension_linear_mode", {ToolId::drawing_dimension_linear},
         on_mode<handle_dimension_linear_mouse_press>, nullptr, MA::none, no_right, false, false},
        {13, "drawing_dimension_angular_mode", {ToolId::drawing_dimension_angular},
         on_mode<handle_dimension_angular_mouse_press>, nullptr, MA::none, no_right, false, false},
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
        {26, "delete_draw_element_mode", {ToolId::delete_draw_element}, no_handler, TOOL_LEFT(DeleteElementTool),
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
        {35, "edit_delete_mode", {ToolId::edit_delete}, no_handler, TOOL_LEFT(DeleteObjectTool), MA::pan,
         TOOL_STOP(DeleteObjectTool), false, false},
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
         BODY(annotation_slope_height_mode), MA::pan, on_mode<_press_right_annotation_slope_height_mode>, false, false},
        {43, "annotation_water_edge_mode", {ToolId::annotation_water_edge}, no_handler,
         BODY(annotation_water_edge_mode), MA::pan, MENU(show_annotation_water_edge_context_menu), false, false},
        {44, "edit_height_mode", {ToolId::edit_height}, no_handler, BODY(edit_height_mode), MA::pan,
         STOP(stop_edit_height_mode), false, false},
        {45, "create_point_mode", {ToolId::create_point}, no_handler, BODY(create_point_mode), MA::pan,
         MENU(_show_create_point_context_menu), false, false},
        {46, "struct_line_active", {ToolId::struct_line}, no_handler, BODY(struct_line_active), MA::pan,
         MENU(show_struct_line_context_menu), false, false},
        {47, "struct_line_delete_active", {ToolId::struct_line_delete}, no_handler,
         BODY(struct_line_delete_active), MA::pan, on_mode<_press_right_struct_line_delete_active>, false, false},
#define PLACE(n, f) \
        {n, #f "_place_mode", {ToolId::f##_place}, no_handler, BODY(f##_place_mode), MA::pan, \
         STOP(exit_##f##_place_mode), false, false},
        PLACE(48, geodetic) PLACE(49, geological) PLACE(50, structure) PLACE(51, networks)
        PLACE(52, roads) PLACE(53, hydro) PLACE(54, landmark) PLACE(55, trees)
#undef PLACE
#define LINES(n, f) \
        {n, "lines_" #f "_draw_mode", {ToolId::lines_##f##_draw}, on_mode<handle_lines_##f##_mouse_press>, nullptr, \
         MA::none, no_right, false, false},
        LINES(56, networks) LINES(57, fences) LINES(58, vegetation) LINES(59, walls) LINES(60, railways)
#undef LINES
#define AREA(n, k) \
        {n, #k "_contour_mode", {ToolId::k##_contour}, no_handler, BODY(k##_contour_mode), MA::pan, \
         MENU(_show_##k##_context_menu), false, false},
        AREA(61, forest) AREA(62, sparse_forest) AREA(63, forest_regrowth)
#define DXF(n, k) \
        {n, #k "_dxf_contour_mode", {ToolId::k##_dxf_contour}, on_mode<handle_##k##_dxf_mouse_press>, nullptr, \
         MA::none, no_right, false, false},
        DXF(64, garden) DXF(65, aquatic) DXF(66, surface) DXF(67, herb) DXF(68, bush) DXF(69, forest)
#undef DXF
#define DELETE(n, k) \
        {n, #k "_delete_mode", {ToolId::k##_delete}, no_handler, \
         [](DrawingWidget& w, QMouseEvent* e) { _press_##k##_delete_mode(mode_canvas(w), e); return true; }, MA::pan, \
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
         [](DrawingWidget& w, QMouseEvent* e) { _press_relief_delete_mode(mode_canvas(w), #k "_delete_mode", e); return true; }, \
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
         [](DrawingWidget& w, QMouseEvent* e) { idle_right_press(w, e->pos()); }, false, false},
    };
    // The idle row has to stay last. It names no tool and no overlay, so no search ever matches
    // it; press_row_for reaches it only by taking the end of the table. A row added after it would
    // become the fallback instead.
    return t;
}
#undef BODY
#undef MENU
#undef STOP
#undef TOOL_LEFT
#undef TOOL_STOP

} // namespace

// Tells whether a row applies now, for both the independent loop of dispatch_press and
// press_row_for. It only reads the widget, so asking about many rows for one press changes nothing
// in the rows themselves.
bool press_row_set(const DrawingWidget& w, const PressRow& row)
{
    // The overlay makes a row apply whichever tool is on. The zoom window row is the one that uses
    // it: while zoom_window_laid holds, row 24 takes the press ahead of edit_select at row 36, but
    // a tool from rows 4 to 23 still comes before it.
    if (row.overlay && row.overlay(w))
        return true;
    // One matching tool is enough. The edit_transform row relies on this: copy, move, rotate,
    // scale and mirror share a single handler.
    for (ToolId t : row.tools)
        if (canvas_tools(w).is(t))
            return true;
    // Also the answer for a row with an empty tool list and no overlay, which is how idle stays
    // out of the search.
    return false;
}

// The one table shared by the dispatcher and the row search. Callers get a reference, and
// press_row_for hands out references to its rows, so the rows must not be moved or changed after
// the build.
const std::vector<PressRow>& press_table()
{
    // Built on the first call and kept until the program ends, so a row reference stays valid
    // while its handler runs, even if that handler switches tools.
    static const std::vector<PressRow> table = build_press_table();
    return table;
}

// Picks the single row that gets a press after the independent rows have let it through. It always
// returns a row, so dispatch_press needs no check for a missing one.
const PressRow& press_row_for(const DrawingWidget& w)
{
    const std::vector<PressRow>& t = press_table();
    // Independent rows are skipped because dispatch_press has already offered them the press;
    // without this, a declined row 2 would be asked twice. Example: only the contour pick is on
    // and its handler returns false; rows 4 to 111 do not match, and the press goes to idle, where
    // a left press picks a scene object.
    for (const PressRow& r : t)
        if (!r.independent && press_row_set(w, r))
            return r;
    // Needs a table that is not empty, which the fixed list guarantees.
    return t.back();
}
