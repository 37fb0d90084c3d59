#pragma once
// What the menu command starters hand over to: the canvas modes they start and the
// starters of the CAD subsystems. Each is a free function defined by its subsystem (the
// Editing registry in app/editing_registry_gui.cpp).
#include <QString>

class DrawingWidget;
class MainWindow;
class ModeCanvas;
class Workbench;

// ---- Canvas modes: the start column of the tool factory table (input/tool_registry_gui.cpp)
void start_create_point_mode(ModeCanvas& w);
void start_delete_point_mode(ModeCanvas& w);
void start_edit_height_mode(ModeCanvas& w);
void start_delete_rect_mode(ModeCanvas& w);
void start_edit_edge_mode(ModeCanvas& w);
void start_drawing_line_mode(DrawingWidget& w);
void start_drawing_polyline_mode(DrawingWidget& w);
void start_drawing_circle_center_mode(DrawingWidget& w);
void start_drawing_circle_3points_mode(DrawingWidget& w);
void start_drawing_arc_3points_mode(DrawingWidget& w);
void start_drawing_rectangle_mode(DrawingWidget& w);
void start_drawing_stairs_mode(DrawingWidget& w);
void start_drawing_polygon_mode(DrawingWidget& w);
void start_drawing_text_mode(DrawingWidget& w);
// Select mode's start (input/select_mode_gui.cpp; its stop is with the other mode stops in
// input/mode_services.h) and the edit tools' starts, each a thin forwarder into its tool
// (input/edit_mode_starts_gui.cpp). Delete is selection/delete_tools.h.
void start_edit_select_mode(DrawingWidget& w);
void run_edit_move_command(DrawingWidget& w);
void run_edit_copy_command(DrawingWidget& w);
void run_edit_rotate_command(DrawingWidget& w);
void run_edit_scale_command(DrawingWidget& w);
void run_edit_mirror_command(DrawingWidget& w);
void run_edit_offset_command(DrawingWidget& w);
void run_edit_trim_command(DrawingWidget& w);
void run_edit_extend_command(DrawingWidget& w);
void run_edit_split_command(DrawingWidget& w);
void run_edit_connect_command(DrawingWidget& w);
void run_edit_smooth_polyline_command(DrawingWidget& w);
void run_edit_text_command(DrawingWidget& w);
void start_annotation_coord_cross_mode(ModeCanvas& w);
void start_annotation_coord_leader_mode(ModeCanvas& w);
void start_annotation_stationing_mode(ModeCanvas& w);
void start_annotation_floor_height_mode(ModeCanvas& w);
void start_annotation_slope_height_mode(ModeCanvas& w);
void start_annotation_water_edge_mode(ModeCanvas& w);
void start_cogo_4th_mode(ModeCanvas& w);
void start_cogo_perpendicular_mode(ModeCanvas& w);
void start_cogo_polar_mode(ModeCanvas& w);
void start_cogo_line_mode(ModeCanvas& w);
void start_cogo_linear_intersection_mode(ModeCanvas& w);
void start_cogo_line_intersection_mode(ModeCanvas& w);
void cogo_divide_equal_start_mode(ModeCanvas& w);
void cogo_perp_to_line_start_mode(ModeCanvas& w);
void start_drawing_dimension_linear_mode(ModeCanvas& w);
void start_drawing_dimension_angular_mode(ModeCanvas& w);
// The area, soil and relief captures (areas/area_capture_canvas_gui.h, areas/landslide_canvas_gui.h,
// areas/relief_canvas_gui.h).
void start_forest_contour_mode(ModeCanvas& w);
void start_sparse_forest_contour_mode(ModeCanvas& w);
void start_forest_regrowth_contour_mode(ModeCanvas& w);
void start_windfall_contour_mode(ModeCanvas& w);
void start_clearcut_contour_mode(ModeCanvas& w);
void start_grass_contour_mode(ModeCanvas& w);
void start_tall_grass_contour_mode(ModeCanvas& w);
void start_reed_contour_mode(ModeCanvas& w);
void start_garden_contour_mode(ModeCanvas& w);
void start_bush_contour_mode(ModeCanvas& w);
void start_lawn_contour_mode(ModeCanvas& w);
void start_forest_dxf_contour_mode(ModeCanvas& w);
void start_bush_dxf_contour_mode(ModeCanvas& w);
void start_herb_dxf_contour_mode(ModeCanvas& w);
void start_garden_dxf_contour_mode(ModeCanvas& w);
void start_aquatic_dxf_contour_mode(ModeCanvas& w);
void start_bog_contour_mode(ModeCanvas& w);
void start_stone_contour_mode(ModeCanvas& w);
void start_gravel_contour_mode(ModeCanvas& w);
void start_boulder_contour_mode(ModeCanvas& w);
void start_talus_contour_mode(ModeCanvas& w);
void start_surface_dxf_contour_mode(ModeCanvas& w);
void start_landslide_contour_mode(ModeCanvas& w);
void start_cliff_mode(ModeCanvas& w);
void start_rock_mode(ModeCanvas& w);
void start_slope_mode(ModeCanvas& w);
void start_slope_fortified_mode(ModeCanvas& w);

using CanvasStart = void (*)(DrawingWidget&);

// ---- Editing registry ("select", "delete", ... "text"); an unknown key does nothing ------
void run_cad_edit_command(MainWindow& w, const QString& key);

// ---- Format dialogs -------------------------------------------------------------------
void run_cad_format_point(Workbench& bench);
void run_cad_format_line_type(Workbench& bench);
void run_cad_format_text(Workbench& bench);
void run_cad_format_dimensions(Workbench& bench);

// Canvas starts of the factory table's rows (input/tool_registry_gui.cpp), declared here so
// that the table does not include the tools' headers.
void start_delete_lawn_mode(ModeCanvas& canvas);
void enter_contour_selection_mode(ModeCanvas& dw);
void start_delete_contour_mode(ModeCanvas& dw);
void start_smooth_contour_segment_mode(ModeCanvas& dw);
void start_delete_tin_mode(ModeCanvas& dw);
void start_struct_line_mode(ModeCanvas& dw);
void start_delete_struct_line_mode(ModeCanvas& dw);
enum class PointFamily;
enum class LineFamily;
void start_point_place_mode(ModeCanvas& w, PointFamily family, const QString& symbol_id);
void start_line_sign_draw_mode(ModeCanvas& canvas, LineFamily family, const QString& symbol_id);
