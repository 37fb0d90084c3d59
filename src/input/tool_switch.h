/*
 * Lists the canvas tools in one macro table and tracks which of them is active. The table is
 * expanded here into the ToolId enumeration and again where tool_mode_name turns an id into its
 * mode name, so a single row keeps the two in step. ToolSwitch holds one id: start() overwrites
 * it, stop() clears it only on a match, and the queries read it. It runs no tool code itself, so
 * the previous tool has to be wound down before start() replaces its id.
 */
#pragma once
// Which canvas tool is active. One tool at a time: starting one is preceded by the mode
// reset (DrawingWidget::_deactivate_all_modes, in the order of input/mode_tables.h),
// and stopping a tool that is not the active one changes nothing. The zoom window is an
// overlay the canvas keeps above the active tool, not a tool.
#include <cstdint>
#include <initializer_list>

// Every tool: its id and the name of the mode it runs (the rows of the mode reset, the
// press order and the tests name the mode).
#define TESKAR_TOOL_IDS(X) \
    X(tin_build_contour_pick, tin_build_contour_pick_mode) \
    X(delete_rect, delete_rect_mode) \
    X(delete_contour, delete_contour_mode) \
    X(contour_selection, contour_selection_mode) \
    X(delete_point, delete_point_mode) \
    X(edit_delete, edit_delete_mode) \
    X(edit_copy, edit_copy_mode) \
    X(edit_move, edit_move_mode) \
    X(edit_rotate, edit_rotate_mode) \
    X(edit_scale, edit_scale_mode) \
    X(edit_mirror, edit_mirror_mode) \
    X(edit_offset, edit_offset_mode) \
    X(edit_trim, edit_trim_mode) \
    X(edit_extend, edit_extend_mode) \
    X(edit_split, edit_split_mode) \
    X(edit_connect, edit_connect_mode) \
    X(edit_smooth_polyline, edit_smooth_polyline_mode) \
    X(edit_text, edit_text_mode) \
    X(edit_select, edit_select_mode) \
    X(delete_draw_element, delete_draw_element_mode) \
    X(edit_height, edit_height_mode) \
    X(create_point, create_point_mode) \
    X(delete_tin, delete_tin_mode) \
    X(geodetic_place, geodetic_place_mode) \
    X(geological_place, geological_place_mode) \
    X(structure_place, structure_place_mode) \
    X(networks_place, networks_place_mode) \
    X(roads_place, roads_place_mode) \
    X(hydro_place, hydro_place_mode) \
    X(landmark_place, landmark_place_mode) \
    X(trees_place, trees_place_mode) \
    X(lines_networks_draw, lines_networks_draw_mode) \
    X(lines_fences_draw, lines_fences_draw_mode) \
    X(lines_vegetation_draw, lines_vegetation_draw_mode) \
    X(lines_walls_draw, lines_walls_draw_mode) \
    X(lines_railways_draw, lines_railways_draw_mode) \
    X(forest_contour, forest_contour_mode) \
    X(sparse_forest_contour, sparse_forest_contour_mode) \
    X(forest_regrowth_contour, forest_regrowth_contour_mode) \
    X(windfall_contour, windfall_contour_mode) \
    X(clearcut_contour, clearcut_contour_mode) \
    X(forest_dxf_contour, forest_dxf_contour_mode) \
    X(garden_dxf_contour, garden_dxf_contour_mode) \
    X(aquatic_dxf_contour, aquatic_dxf_contour_mode) \
    X(surface_dxf_contour, surface_dxf_contour_mode) \
    X(herb_dxf_contour, herb_dxf_contour_mode) \
    X(bush_dxf_contour, bush_dxf_contour_mode) \
    X(grass_contour, grass_contour_mode) \
    X(tall_grass_contour, tall_grass_contour_mode) \
    X(reed_contour, reed_contour_mode) \
    X(lawn_contour, lawn_contour_mode) \
    X(stone_contour, stone_contour_mode) \
    X(gravel_contour, gravel_contour_mode) \
    X(boulder_contour, boulder_contour_mode) \
    X(landslide_contour, landslide_contour_mode) \
    X(cliff, cliff_mode) \
    X(rock, rock_mode) \
    X(cogo_4th, cogo_4th_mode) \
    X(cogo_perpendicular, cogo_perpendicular_mode) \
    X(cogo_polar, cogo_polar_mode) \
    X(cogo_line, cogo_line_mode) \
    X(cogo_linear_intersection, cogo_linear_intersection_mode) \
    X(cogo_line_intersection, cogo_line_intersection_mode) \
    X(cogo_divide_equal, cogo_divide_equal_mode) \
    X(cogo_perp_to_line, cogo_perp_to_line_mode) \
    X(drawing_line, drawing_line_mode) \
    X(drawing_polyline, drawing_polyline_mode) \
    X(drawing_polygon, drawing_polygon_mode) \
    X(drawing_circle_center, drawing_circle_center_mode) \
    X(drawing_circle_3points, drawing_circle_3points_mode) \
    X(drawing_arc_3points, drawing_arc_3points_mode) \
    X(drawing_rectangle, drawing_rectangle_mode) \
    X(drawing_stairs, drawing_stairs_mode) \
    X(drawing_text, drawing_text_mode) \
    X(drawing_dimension_linear, drawing_dimension_linear_mode) \
    X(drawing_dimension_angular, drawing_dimension_angular_mode) \
    X(annotation_coord_cross, annotation_coord_cross_mode) \
    X(annotation_coord_leader, annotation_coord_leader_mode) \
    X(annotation_stationing, annotation_stationing_mode) \
    X(profile, profile_mode_active) \
    X(annotation_floor_height, annotation_floor_height_mode) \
    X(annotation_slope_height, annotation_slope_height_mode) \
    X(annotation_water_edge, annotation_water_edge_mode) \
    X(smooth_contour_segment, smooth_contour_segment_mode) \
    X(struct_line, struct_line_active) \
    X(struct_line_delete, struct_line_delete_active) \
    X(edit_edge, edit_edge_mode) \
    X(garden_contour, garden_contour_mode) \
    X(bog_contour, bog_contour_mode) \
    X(bush_contour, bush_contour_mode) \
    X(talus_contour, talus_contour_mode) \
    X(slope, slope_mode) \
    X(slope_fort, slope_fort_mode) \
    X(lawn_delete, lawn_delete_mode) \
    X(landslide_delete, landslide_delete_mode) \
    X(cliff_delete, cliff_delete_mode) \
    X(rock_delete, rock_delete_mode) \
    X(slope_delete, slope_delete_mode) \
    X(slope_fort_delete, slope_fort_delete_mode) \
    X(forest_delete, forest_delete_mode) \
    X(sparse_forest_delete, sparse_forest_delete_mode) \
    X(forest_regrowth_delete, forest_regrowth_delete_mode) \
    X(windfall_delete, windfall_delete_mode) \
    X(clearcut_delete, clearcut_delete_mode) \
    X(grass_delete, grass_delete_mode) \
    X(garden_delete, garden_delete_mode) \
    X(bog_delete, bog_delete_mode) \
    X(tall_grass_delete, tall_grass_delete_mode) \
    X(reed_delete, reed_delete_mode) \
    X(bush_delete, bush_delete_mode) \
    X(stone_delete, stone_delete_mode) \
    X(gravel_delete, gravel_delete_mode) \
    X(boulder_delete, boulder_delete_mode) \
    X(talus_delete, talus_delete_mode)

// Rows take their values from their place in the table: none is 0, tin_build_contour_pick 1,
// delete_rect 2. Inserting or moving a row renumbers those after it, so the number must not be
// kept anywhere that outlives the build. The one-byte type has room for 255 rows beside none; one
// more would not compile.
enum class ToolId : std::uint8_t {
    // Comes first so that a zero value means no tool. It is not a row of the table, which is why
    // tool_mode_name gives it a case of its own.
    none,
// Takes the id column only. The mode column cannot be derived from it: profile runs
// profile_mode_active and struct_line runs struct_line_active, neither being the id plus "_mode".
#define TESKAR_TOOL_ID(id, mode) id,
    TESKAR_TOOL_IDS(TESKAR_TOOL_ID)
#undef TESKAR_TOOL_ID
};

// The mode name of a tool ("drawing_line_mode"); "" for none.
const char* tool_mode_name(ToolId id);

class ToolSwitch {
public:
    ToolId active() const { return _active; }
    // The test against none makes is(ToolId::none) false even while idle, when the bare comparison
    // would give true; any() is the query for idleness.
    bool is(ToolId id) const { return id != ToolId::none && _active == id; }
    // Goes through is(), so a none in the list never matches, and an empty list gives false.
    bool is_any(std::initializer_list<ToolId> ids) const
    {
        for (ToolId id : ids)
            if (is(id))
                return true;
        return false;
    }
    bool any() const { return _active != ToolId::none; }
    // Replaces whatever id was active without telling that tool. start(ToolId::none) leaves the
    // switch idle.
    void start(ToolId id) { _active = id; }
    // The match keeps a late stop of an older tool from ending a newer one: with edit_move active,
    // stop(edit_copy) leaves edit_move in place. A second stop of the same tool changes nothing.
    void stop(ToolId id)
    {
        if (_active == id)
            _active = ToolId::none;
    }
    // Switching off follows the rule of stop(): with drawing_line active, set(edit_move, true)
    // makes edit_move active, and a set(drawing_line, false) after it has no effect.
    void set(ToolId id, bool on)
    {
        if (on)
            start(id);
        else
            stop(id);
    }

private:
    // Idle until the first start().
    ToolId _active = ToolId::none;
};
