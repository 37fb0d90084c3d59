// The mode reset of the canvas: every mode with its stop operation in the order of the
// reset, the reset itself, and the pointer shape the modes ask for.
#include "input/input_chains.h"
#include "canvas/mode_canvas.h"
#include "input/mode_tables.h"

#include "canvas/drawing_widget.h"
#include "input/canvas_input_state.h"
#include "input/cursor_image.h"
#include "selection/delete_tools.h"

#include <cstring>

namespace {

// Binds the second argument so that the exit fits the one-argument stop column of the table. False
// is what keeps the dialog from hearing about the picks.
void exit_tin_pick_silently(DrawingWidget& w) { exit_tin_build_contour_pick_mode(mode_canvas(w), false); }

// The stop of a tool of the registry whose object ends its own mode.
template <class Tool>
void stop_tool_object(DrawingWidget& w)
{
    // Each instantiation is a function of its own, so stop_tool_object<DeleteObjectTool> can stand
    // in the table like any free stop function.
    w.tools().get<Tool>().stop();
}
// Shared by both zoom rows. If the cancel run for the first row also clears the rubber band flag,
// the second row tests as unset and is passed over.
void cancel_zoom_window_stop(DrawingWidget& w) { w.cancel_zoom_window(); }

// The zoom window keeps two separate flags: zoom_window_mode for the mode and zoom_window_active
// for the rubber band. Each has its own row, so a band left without its mode is still found by the
// reset.
bool zoom_rubber_band_shown(const DrawingWidget& w) { return w.zoom_window.zoom_window_active; }
// The zoom rows carry ToolId::none, so the registry has no tool to switch off for them. This
// clears the flag directly and keeps the reset's promise even if the cancel threw.
void lift_zoom_window(DrawingWidget& w) { w.zoom_window.zoom_window_mode = false; }
// Clears just the flag its own row tests; the mode flag is left to lift_zoom_window.
void hide_zoom_rubber_band(DrawingWidget& w) { w.zoom_window.zoom_window_active = false; }

// Builds the rows that the reset, the lookup by name and the cursor rule all read. A new mode
// needs a row here: without one the reset does not stop it and the pointer does not react to it.
std::vector<ModeRow> build_mode_table()
{
    // Each row gives the name, the tool, the stop, whether the mode asks for the arrow pointer,
    // and, for the zoom rows alone, an overlay test and a lift. Row order is the order of the
    // stops. The name "drawing_line_mode" is also a marker: deactivate_modes clears the snap
    // marker on reaching it, so renaming or moving that row changes when, or whether, that
    // happens.
    return {
        // 1. the build-scope pick, without telling the dialog about its picks
        {"tin_build_contour_pick_mode", ToolId::tin_build_contour_pick, exit_tin_pick_silently, true},
        // 2. rectangle delete, boundary delete and drawing, the zoom window, point delete
        {"delete_rect_mode", ToolId::delete_rect, on_mode<cancel_delete_rect_mode>, true},
        {"delete_contour_mode", ToolId::delete_contour, on_mode<stop_delete_contour_mode>, true},
        {"contour_selection_mode", ToolId::contour_selection, on_mode<exit_contour_selection_mode>, true},
        {"zoom_window_mode", ToolId::none, cancel_zoom_window_stop, true, zoom_window_laid,
         lift_zoom_window},
        // Normally reset with the zoom window; an orphaned rubber band is cancelled too.
        {"zoom_window_active", ToolId::none, cancel_zoom_window_stop, true,
         zoom_rubber_band_shown, hide_zoom_rubber_band},
        {"delete_point_mode", ToolId::delete_point, on_mode<stop_delete_point_mode>, true},
        // 3. editing; the text edit is kept as an undoable change by its stop
        {"edit_delete_mode", ToolId::edit_delete, stop_tool_object<DeleteObjectTool>, true},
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
        {"delete_draw_element_mode", ToolId::delete_draw_element, stop_tool_object<DeleteElementTool>, true},
        // 4. point tools
        {"edit_height_mode", ToolId::edit_height, on_mode<stop_edit_height_mode>, true},
        {"create_point_mode", ToolId::create_point, on_mode<stop_create_point_mode>, true},
        {"delete_tin_mode", ToolId::delete_tin, on_mode<stop_delete_tin_mode>, true},
        // 5. point-sign placing, line-sign drawing
        {"geodetic_place_mode", ToolId::geodetic_place, on_mode<stop_geodetic_place_mode>, true},
        {"geological_place_mode", ToolId::geological_place, on_mode<stop_geological_place_mode>, true},
        {"structure_place_mode", ToolId::structure_place, on_mode<stop_structure_place_mode>, true},
        {"networks_place_mode", ToolId::networks_place, on_mode<stop_networks_place_mode>, true},
        {"roads_place_mode", ToolId::roads_place, on_mode<stop_roads_place_mode>, true},
        {"hydro_place_mode", ToolId::hydro_place, on_mode<stop_hydro_place_mode>, true},
        {"landmark_place_mode", ToolId::landmark_place, on_mode<stop_landmark_place_mode>, true},
        {"trees_place_mode", ToolId::trees_place, on_mode<stop_trees_place_mode>, true},
        {"lines_networks_draw_mode", ToolId::lines_networks_draw, on_mode<stop_lines_networks_draw_mode>, true},
        {"lines_fences_draw_mode", ToolId::lines_fences_draw, on_mode<stop_lines_fences_draw_mode>, true},
        {"lines_vegetation_draw_mode", ToolId::lines_vegetation_draw, on_mode<stop_lines_vegetation_draw_mode>, true},
        {"lines_walls_draw_mode", ToolId::lines_walls_draw, on_mode<stop_lines_walls_draw_mode>, true},
        {"lines_railways_draw_mode", ToolId::lines_railways_draw, on_mode<stop_lines_railways_draw_mode>, true},
        // 6. area capture
        {"forest_contour_mode", ToolId::forest_contour, on_mode<stop_forest_contour_mode>, true},
        {"sparse_forest_contour_mode", ToolId::sparse_forest_contour, on_mode<stop_sparse_forest_contour_mode>, true},
        {"forest_regrowth_contour_mode", ToolId::forest_regrowth_contour, on_mode<stop_forest_regrowth_contour_mode>, true},
        {"windfall_contour_mode", ToolId::windfall_contour, on_mode<stop_windfall_contour_mode>, true},
        {"clearcut_contour_mode", ToolId::clearcut_contour, on_mode<stop_clearcut_contour_mode>, true},
        {"forest_dxf_contour_mode", ToolId::forest_dxf_contour, on_mode<stop_forest_dxf_contour_mode>, true},
        {"garden_dxf_contour_mode", ToolId::garden_dxf_contour, on_mode<stop_garden_dxf_contour_mode>, true},
        {"aquatic_dxf_contour_mode", ToolId::aquatic_dxf_contour, on_mode<stop_aquatic_dxf_contour_mode>, true},
        {"surface_dxf_contour_mode", ToolId::surface_dxf_contour, on_mode<stop_surface_dxf_contour_mode>, true},
        {"herb_dxf_contour_mode", ToolId::herb_dxf_contour, on_mode<stop_herb_dxf_contour_mode>, true},
        {"bush_dxf_contour_mode", ToolId::bush_dxf_contour, on_mode<stop_bush_dxf_contour_mode>, true},
        {"grass_contour_mode", ToolId::grass_contour, on_mode<stop_grass_contour_mode>, true},
        {"tall_grass_contour_mode", ToolId::tall_grass_contour, on_mode<stop_tall_grass_contour_mode>, true},
        {"reed_contour_mode", ToolId::reed_contour, on_mode<stop_reed_contour_mode>, true},
        {"lawn_contour_mode", ToolId::lawn_contour, on_mode<stop_lawn_contour_mode>, true},
        {"stone_contour_mode", ToolId::stone_contour, on_mode<stop_stone_contour_mode>, true},
        {"gravel_contour_mode", ToolId::gravel_contour, on_mode<stop_gravel_contour_mode>, true},
        {"boulder_contour_mode", ToolId::boulder_contour, on_mode<stop_boulder_contour_mode>, true},
        {"landslide_contour_mode", ToolId::landslide_contour, on_mode<stop_landslide_contour_mode>, true},
        {"cliff_mode", ToolId::cliff, on_mode<stop_cliff_mode>, true},
        {"rock_mode", ToolId::rock, on_mode<stop_rock_mode>, true},
        // 7. COGO: one stop ends all of them
        {"cogo_4th_mode", ToolId::cogo_4th, on_mode<deactivate_cogo_modes>, true},
        {"cogo_perpendicular_mode", ToolId::cogo_perpendicular, on_mode<deactivate_cogo_modes>, true},
        {"cogo_polar_mode", ToolId::cogo_polar, on_mode<deactivate_cogo_modes>, true},
        {"cogo_line_mode", ToolId::cogo_line, on_mode<deactivate_cogo_modes>, true},
        {"cogo_linear_intersection_mode", ToolId::cogo_linear_intersection, on_mode<deactivate_cogo_modes>, true},
        {"cogo_line_intersection_mode", ToolId::cogo_line_intersection, on_mode<deactivate_cogo_modes>, true},
        {"cogo_divide_equal_mode", ToolId::cogo_divide_equal, on_mode<deactivate_cogo_modes>, true},
        {"cogo_perp_to_line_mode", ToolId::cogo_perp_to_line, on_mode<deactivate_cogo_modes>, true},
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
        {"drawing_dimension_linear_mode", ToolId::drawing_dimension_linear, on_mode<stop_drawing_dimension_linear_mode>, true},
        {"drawing_dimension_angular_mode", ToolId::drawing_dimension_angular, on_mode<stop_drawing_dimension_angular_mode>, true},
        // 11. annotations and the profile
        {"annotation_coord_cross_mode", ToolId::annotation_coord_cross, on_mode<stop_annotation_coord_cross_mode>, true},
        {"annotation_coord_leader_mode", ToolId::annotation_coord_leader, on_mode<stop_annotation_coord_leader_mode>, true},
        {"annotation_stationing_mode", ToolId::annotation_stationing, on_mode<stop_annotation_stationing_mode>, true},
        {"profile_mode_active", ToolId::profile, stop_profile_mode, true},
        {"annotation_floor_height_mode", ToolId::annotation_floor_height, on_mode<stop_annotation_floor_height_mode>, true},
        {"annotation_slope_height_mode", ToolId::annotation_slope_height, on_mode<stop_annotation_slope_height_mode>, true},
        {"annotation_water_edge_mode", ToolId::annotation_water_edge, on_mode<stop_annotation_water_edge_mode>, true},
        // 12. contour-segment smoothing
        {"smooth_contour_segment_mode", ToolId::smooth_contour_segment, on_mode<stop_smooth_contour_segment_mode>, true},
        // 13. the rest
        {"struct_line_active", ToolId::struct_line, on_mode<stop_struct_line_mode>, true},
        {"struct_line_delete_active", ToolId::struct_line_delete, on_mode<stop_delete_struct_line_mode>, true},
        {"edit_edge_mode", ToolId::edit_edge, on_mode<stop_edit_edge_mode>, true},
        {"garden_contour_mode", ToolId::garden_contour, on_mode<stop_garden_contour_mode>, true},
        {"bog_contour_mode", ToolId::bog_contour, on_mode<stop_bog_contour_mode>, true},
        {"bush_contour_mode", ToolId::bush_contour, on_mode<stop_bush_contour_mode>, true},
        {"talus_contour_mode", ToolId::talus_contour, on_mode<stop_talus_contour_mode>, true},
        {"slope_mode", ToolId::slope, on_mode<stop_slope_mode>, true},
        {"slope_fort_mode", ToolId::slope_fort, on_mode<stop_slope_fortified_mode>, true},
        {"lawn_delete_mode", ToolId::lawn_delete, on_mode<stop_delete_lawn_mode>, true},
#define DELETE_MODE(k) {#k "_delete_mode", ToolId::k##_delete, on_mode<stop_delete_##k##_mode>, true},
        TESKAR_AREA_DELETE_KINDS(DELETE_MODE)
#undef DELETE_MODE
        {"landslide_delete_mode", ToolId::landslide_delete, on_mode<stop_delete_landslide_mode>, true},
        {"cliff_delete_mode", ToolId::cliff_delete, on_mode<stop_delete_cliff_mode>, true},
        {"rock_delete_mode", ToolId::rock_delete, on_mode<stop_delete_rock_mode>, true},
        {"slope_delete_mode", ToolId::slope_delete, on_mode<stop_delete_slope_mode>, true},
        {"slope_fort_delete_mode", ToolId::slope_fort_delete, on_mode<stop_delete_slope_fort_mode>, true},
    };
}

} // namespace

// The overlay test of the zoom row. The key chain reads the same flag directly for its Esc row, so
// both must go on meaning the same state.
bool zoom_window_laid(const DrawingWidget& w) { return w.zoom_window.zoom_window_mode; }

// The overlay test wins when a row has one, because ToolId::none cannot tell whether the zoom
// window is on. The delete_rect row has no overlay, so for it the answer is whether the registry's
// tool is delete_rect.
bool mode_row_set(const DrawingWidget& w, const ModeRow& row)
{
    return row.overlay ? row.overlay(w) : w.tools().is(row.tool);
}

// Gives the one shared table by const reference; callers read the rows but cannot reorder or
// change them.
const std::vector<ModeRow>& mode_table()
{
    // A function-local static is built on the first call, and C++ guarantees that this happens
    // once even if threads race. The vector is not changed afterwards, so row addresses handed out
    // by find_mode_row stay valid while the program runs.
    static const std::vector<ModeRow> table = build_mode_table();
    return table;
}

// Compares the text, not the pointer, so a name from any buffer matches if it is spelled exactly
// the same, case included. The name must not be null, since strcmp needs a real string. With equal
// names the earlier row would win.
const ModeRow* find_mode_row(const char* name)
{
    for (const ModeRow& r : mode_table())
        if (std::strcmp(r.name, name) == 0)
            return &r;
    // An unknown name is an ordinary result, so the caller has to test the pointer before using
    // it.
    return nullptr;
}

// ---- DrawingWidget: the mode reset and the cursor rule ---------------------------------

void DrawingWidget::_deactivate_all_modes() { deactivate_modes(*this, mode_table()); }

// Walks the rows in order and, for each mode found on, runs its stop and then forces its flag off.
// The state is tested when the walk reaches a row, not beforehand. So if deactivate_cogo_modes,
// run for cogo_polar, also clears the other COGO tools, their later rows are skipped and the
// shared stop does not run again.
void deactivate_modes(DrawingWidget& w, const std::vector<ModeRow>& rows)
{
    // A stop that fails still leaves its mode off, and the reset goes on with the next
    // one: the caller's start never runs beside a mode left half-active.
    bool snap_cleared = false;
    for (const ModeRow& r : rows) {
        // This stands ahead of the set test, so the snap marker is cleared even when the line tool
        // is off. A list without a "drawing_line_mode" row does not clear it at all. snap_cleared
        // keeps it to one time per reset, should the name occur twice.
        if (!snap_cleared && std::strcmp(r.name, "drawing_line_mode") == 0) {
            snap_cleared = true;
            // Has its own try, so a failure here neither skips the line tool's row nor ends the
            // walk.
            try {
                clear_drawing_snap(w);
            } catch (...) {
            }
        }
        // A row without a stop is passed over entirely, its lift included. For a mode that is off
        // nothing runs, so a reset on an idle canvas calls no stop.
        if (!r.stop || !mode_row_set(w, r))
            continue;
        // Whatever the stop throws is dropped without a message, so a caller cannot learn from the
        // reset that a stop failed.
        try {
            r.stop(w);
        } catch (...) {
        }
        // Comes after the try so that it runs whether the stop finished or threw. After a clean
        // stop it merely repeats the clearing; after a failed one it is what switches the mode
        // off. A row with a lift clears its own flag, for example zoom_window_mode; the others go
        // through the registry by tool.
        if (r.lift)
            r.lift(w);
        else
            w.tools().stop(r.tool);
    }
}

namespace {

// Asks the table instead of keeping a count, so the answer follows the flags as they stand now. A
// row whose cursor value is false would not affect the pointer; in the present table each row has
// true, the two zoom rows included.
bool any_cursor_mode_active(const DrawingWidget& w)
{
    // The cursor value is tested first, so a row that does not ask for the pointer costs no state
    // lookup. The walk ends at the first mode found on.
    for (const ModeRow& r : mode_table())
        if (r.cursor && mode_row_set(w, r))
            return true;
    return false;
}

} // namespace

// Picks the canvas pointer from the current mode flags: the cross with the arrow while a mode is
// on, the plain cross otherwise. It must run after the flags have changed. Called before a stop
// clears its flag, it would still see the mode and keep the arrow.
void DrawingWidget::_update_hardware_cursor_for_modes()
{
    // During a pan the pointer belongs to the pan, and mode changes do not touch it. The flag must
    // be cleared before this is called at the end of a pan, or the call returns without restoring
    // the mode's pointer.
    if (_input()._panning_cursor)
        return;
    try {
        // The two pointers are built once, on first use.
        if (_input()._cursor_cross.pixmap().isNull())
            _input()._cursor_cross = build_hardware_cursor(false);
        // A null pixmap means not built yet. If the build returns a cursor without a pixmap,
        // nothing counts as stored and the next call tries again. The two pointers are tested
        // apart, so one failing does not keep the other from being used.
        if (_input()._cursor_cross_arrow.pixmap().isNull())
            _input()._cursor_cross_arrow = build_hardware_cursor(true);
        // Falls back in steps. With a mode on but no arrow pixmap, the plain cross is used; if
        // that has none either, Qt's own CrossCursor is set. So the canvas has a cross in each
        // case, and only the arrow that signals a mode may be absent.
        if (any_cursor_mode_active(*this) && !_input()._cursor_cross_arrow.pixmap().isNull())
            setCursor(_input()._cursor_cross_arrow);
        else if (!_input()._cursor_cross.pixmap().isNull())
            setCursor(_input()._cursor_cross);
        else
            setCursor(Qt::CrossCursor);
    } catch (...) {
        // Catches a throw from building the pointers as well as from the mode tests, and sets a
        // built-in shape that needs no pixmap. Stops may therefore call this without guarding
        // against a failed cursor build.
        setCursor(Qt::CrossCursor);
    }
}
