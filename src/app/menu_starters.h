#pragma once
// The window's menu command starters, one per menu entry under the entry's starter name
// (app/main_window_starters.cpp). An entry that starts a canvas tool is a row of the menu
// tool table (app/menu_tool_table.h), which starts the tool by its id and makes Repeat
// start it again by that id; the others hand over to a subsystem starter or the feature
// dispatcher. MainWindow derives from this class, so &MainWindow::menu_... names a
// starter of the window.
class MainWindow;

class MenuStarters {
public:
    // Canvas tools (rows of the menu tool table; the Symbols, COGO, dimension and Editing
    // entries below that start a tool are rows too, Format is a set of dialogs):
    void menu_points_create_new();
    void menu_points_delete();
    void menu_points_edit_height();
    void menu_points_delete_in_contour();
    void menu_cad_drawing_line();
    void menu_cad_drawing_polyline();
    void menu_cad_drawing_circle_center_radius();
    void menu_cad_drawing_circle_3points();
    void menu_cad_drawing_arc_3points();
    void menu_cad_drawing_rectangle();
    void menu_cad_drawing_stairs();
    void menu_cad_drawing_polygon();
    void menu_cad_drawing_text();
    void menu_cad_annotation_coord_cross();
    void menu_cad_annotation_coord_leader();
    void menu_cad_annotation_stationing();
    void menu_cad_annotation_floor_height();
    void menu_cad_annotation_slope_wall_height();
    void menu_cad_annotation_water_edge();
    void menu_cad_delete_draw_element();
    void menu_surface_create_structural_line();
    void menu_surface_delete_structural_line();
    void menu_surface_create_contour_manual();
    void menu_surface_delete_contour();
    void menu_surface_delete_tin();
    void menu_surface_smooth_contour_segment();
    // Symbols, COGO, dimensions, Editing and Format.
    void menu_symbols_forest();
    void menu_symbols_sparse_forest();
    void menu_symbols_forest_regrowth();
    void menu_symbols_windfall();
    void menu_symbols_clearcut();
    void menu_symbols_grass();
    void menu_symbols_tall_grass();
    void menu_symbols_reed();
    void menu_symbols_bushes();
    void menu_symbols_lawn();
    void menu_symbols_garden();
    void menu_symbols_cliff();
    void menu_symbols_rock();
    void menu_symbols_slope_unfortified();
    void menu_symbols_slope_fortified();
    void menu_symbols_stones();
    void menu_symbols_gravel();
    void menu_symbols_boulder();
    void menu_symbols_talus();
    void menu_symbols_bog();
    void menu_symbols_landslide();
    void menu_symbols_delete_symbol();
    void menu_cad_cogo_4th_from_3();
    void menu_cad_cogo_perpendicular();
    void menu_cad_cogo_linear_intersection();
    void menu_cad_cogo_polar();
    void menu_cad_cogo_line();
    void menu_cad_cogo_line_intersection();
    void menu_cad_cogo_divide_line_equal();
    void menu_cad_cogo_perpendicular_to_line();
    void menu_cad_dimension_linear();
    void menu_cad_dimension_angular();
    void menu_cad_edit_select();
    void menu_cad_edit_delete();
    void menu_cad_edit_copy();
    void menu_cad_edit_move();
    void menu_cad_edit_rotate();
    void menu_cad_edit_scale();
    void menu_cad_edit_mirror();
    void menu_cad_edit_offset();
    void menu_cad_edit_trim();
    void menu_cad_edit_extend();
    void menu_cad_edit_split();
    void menu_cad_edit_connect();
    void menu_cad_edit_smooth_polyline();
    void menu_cad_edit_text();
    void menu_cad_format_point();
    void menu_cad_format_line_type();
    void menu_cad_format_text();
    void menu_cad_format_dimensions();
    // Through the feature dispatcher (kind C); File > Save is save_project above.
    void new_project();
    void open_project();
    void merge_projects();
    void close_project();
    void save_project_as();
    void project_properties();
    void menu_surface_create_contour_auto();
    void menu_surface_edit_edge();

private:
    MainWindow& window();
};
