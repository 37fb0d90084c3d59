// Stand-ins for the operations of other subsystems that the canvas input calls (see
// input/mode_services.h). Handlers report "not consumed", menus, bodies and creators do
// nothing, and stops clear their own flag, apply the mode cursor, clear the status bar
// and repaint, so that the mode reset always leaves the canvas idle. Each owner replaces
// its section by its own definitions.
#include "input/mode_services.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"

#include <QStatusBar>

namespace {

void standin_stop(DrawingWidget& w, ToolId flag)
{
    w.tools().stop(flag);
    w._update_hardware_cursor_for_modes();
    if (w.parent_window && w.parent_window->statusBar)
        w.parent_window->statusBar->showMessage(QString());
    w.update();
}

} // namespace

#define STANDIN_STOP(fn, flag) \
    void fn(DrawingWidget& w) { standin_stop(w, &DrawingWidget::flag); }
#define STANDIN_HANDLER(fn) \
    bool fn(DrawingWidget&, QMouseEvent*) { return false; }
#define STANDIN_MENU(fn) \
    void fn(DrawingWidget&, const QPoint&) {}
#define STANDIN_ACTION(fn) \
    void fn(DrawingWidget&) {}

// ---- Surface modelling -------------------------------------------------------------
// The boundary capture, boundary delete and scope-pick operations live in
// surface/boundary_tools_gui.cpp, the structural-line modes in
// surface/structural_line_tools_gui.cpp, the edge flip in surface/edge_flip_tool_gui.cpp,
// Delete TIN in surface/delete_tin_tool_gui.cpp, the point tools in surface/point_tools_gui.cpp,
// contour smoothing in surface/contour_smoothing_tool_gui.cpp.

// ---- Press bodies of the canvas's own modes ----------------------------------------
// A body its owner defines elsewhere is named by a TSK_OWNED_<flag> line and skipped here.
#define TSK_OWNED_delete_contour_mode TSK_PROBE(~)
#define TSK_OWNED_contour_selection_mode TSK_PROBE(~)
#define TSK_OWNED_struct_line_active TSK_PROBE(~)
#define TSK_OWNED_struct_line_delete_active TSK_PROBE(~)
#define TSK_OWNED_drawing_text_mode TSK_PROBE(~)
#define TSK_OWNED_profile_mode_active TSK_PROBE(~)
#define TSK_OWNED_edit_edge_mode TSK_PROBE(~)
#define TSK_OWNED_delete_tin_mode TSK_PROBE(~)
#define TSK_OWNED_delete_rect_mode TSK_PROBE(~)
#define TSK_OWNED_delete_point_mode TSK_PROBE(~)
#define TSK_OWNED_edit_height_mode TSK_PROBE(~)
#define TSK_OWNED_create_point_mode TSK_PROBE(~)
#define TSK_OWNED_smooth_contour_segment_mode TSK_PROBE(~)
#define TSK_OWNED_annotation_coord_cross_mode TSK_PROBE(~)
#define TSK_OWNED_annotation_coord_leader_mode TSK_PROBE(~)
#define TSK_OWNED_annotation_stationing_mode TSK_PROBE(~)
#define TSK_OWNED_annotation_floor_height_mode TSK_PROBE(~)
#define TSK_OWNED_annotation_slope_height_mode TSK_PROBE(~)
#define TSK_OWNED_annotation_water_edge_mode TSK_PROBE(~)
#define TSK_OWNED_cogo_4th_mode TSK_PROBE(~)
#define TSK_OWNED_cogo_perpendicular_mode TSK_PROBE(~)
#define TSK_OWNED_cogo_polar_mode TSK_PROBE(~)
#define TSK_OWNED_cogo_line_mode TSK_PROBE(~)
#define TSK_OWNED_cogo_linear_intersection_mode TSK_PROBE(~)
#define TSK_OWNED_cogo_line_intersection_mode TSK_PROBE(~)
#define TSK_OWNED_geodetic_place_mode TSK_PROBE(~)
#define TSK_OWNED_geological_place_mode TSK_PROBE(~)
#define TSK_OWNED_structure_place_mode TSK_PROBE(~)
#define TSK_OWNED_networks_place_mode TSK_PROBE(~)
#define TSK_OWNED_roads_place_mode TSK_PROBE(~)
#define TSK_OWNED_hydro_place_mode TSK_PROBE(~)
#define TSK_OWNED_landmark_place_mode TSK_PROBE(~)
#define TSK_OWNED_trees_place_mode TSK_PROBE(~)
#define TSK_OWNED_forest_contour_mode TSK_PROBE(~)
#define TSK_OWNED_sparse_forest_contour_mode TSK_PROBE(~)
#define TSK_OWNED_forest_regrowth_contour_mode TSK_PROBE(~)
#define TSK_OWNED_windfall_contour_mode TSK_PROBE(~)
#define TSK_OWNED_clearcut_contour_mode TSK_PROBE(~)
#define TSK_OWNED_grass_contour_mode TSK_PROBE(~)
#define TSK_OWNED_garden_contour_mode TSK_PROBE(~)
#define TSK_OWNED_tall_grass_contour_mode TSK_PROBE(~)
#define TSK_OWNED_reed_contour_mode TSK_PROBE(~)
#define TSK_OWNED_lawn_contour_mode TSK_PROBE(~)
#define TSK_OWNED_bush_contour_mode TSK_PROBE(~)
#define TSK_OWNED_lawn_delete_mode TSK_PROBE(~)
#define TSK_OWNED_bog_contour_mode TSK_PROBE(~)
#define TSK_OWNED_stone_contour_mode TSK_PROBE(~)
#define TSK_OWNED_gravel_contour_mode TSK_PROBE(~)
#define TSK_OWNED_boulder_contour_mode TSK_PROBE(~)
#define TSK_OWNED_talus_contour_mode TSK_PROBE(~)
#define TSK_OWNED_cliff_mode TSK_PROBE(~)
#define TSK_OWNED_landslide_contour_mode TSK_PROBE(~)
#define TSK_OWNED_rock_mode TSK_PROBE(~)
#define TSK_OWNED_slope_mode TSK_PROBE(~)
#define TSK_OWNED_slope_fort_mode TSK_PROBE(~)
#define TSK_PROBE(x) x, 1
#define TSK_SECOND(a, b, ...) b
#define TSK_SECOND_(...) TSK_SECOND(__VA_ARGS__)
#define TSK_IS_OWNED(flag) TSK_SECOND_(TSK_OWNED_##flag, 0, ~)
#define TSK_CAT(a, b) TSK_CAT_(a, b)
#define TSK_CAT_(a, b) a##b
#define TSK_BODY_IF_0(flag) \
    void _press_##flag(DrawingWidget&, QMouseEvent*) {}
#define TSK_BODY_IF_1(flag)
#define STANDIN_BODY(flag) TSK_CAT(TSK_BODY_IF_, TSK_IS_OWNED(flag))(flag)
TESKAR_PRESS_BODY_FLAGS(STANDIN_BODY)
#undef STANDIN_BODY

// ---- COGO, dimensions and annotations --------------------------------------------
// The annotation modes live in cogo/annotation_modes_gui.cpp and cogo/annotation_marks_gui.cpp.
// The COGO tools live in cogo/.
// The dimension modes live in cogo/dimension_modes_gui.cpp.

// ---- Drawing tools ---------------------------------------------------------------
// The CAD drawing tools live in input/tools/.

// ---- Scene objects, selection, grips and the edit forwarders ------------------------
// The edit forwarders live in selection/drawing_widget_edit_modes.cpp.
// The selection, its menu and Select mode live in selection/drawing_widget_selection.cpp.

// ---- Point and line signs ---------------------------------------------------------
// The line-sign draw modes live in signs/line_sign_tool_gui.cpp.
// The point-sign place modes live in signs/point_place_modes_gui.cpp.

// ---- Area and relief symbols and their mode wiring ----------------------------------
#define STANDIN_DXF(k) \
    STANDIN_HANDLER(handle_##k##_dxf_mouse_press) \
    STANDIN_STOP(stop_##k##_dxf_contour_mode, k##_dxf_contour_mode)
#define STANDIN_AREA(k) \
    STANDIN_STOP(stop_##k##_contour_mode, k##_contour_mode) \
    STANDIN_MENU(_show_##k##_context_menu)
// The vegetation, soil and surface captures live in areas/area_capture_canvas_gui.cpp,
// the area delete chains in areas/area_delete_chains_gui.cpp.
// The relief captures live in areas/relief_canvas_gui.cpp, the landslide in
// areas/landslide_canvas_gui.cpp.

// ---- Main-window entries reached from the canvas's context menu ----------------------
void _main_window_on_edit_edge_action_triggered(MainWindow& mw) { mw.on_edit_edge_action_triggered(); }
// The forest entry's repeat lives beside the area run handlers (areas/area_run_handlers_gui.cpp).

// ---- Terrain profile ----------------------------------------------------------------
// The profile mode lives in profile/drawing_widget_profile.cpp.
