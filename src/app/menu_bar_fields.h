/*
 * Keeps the window's handles to its menu bar: raw pointers to menus and items, maps of symbol
 * entries whose number is not fixed here, and one index from field name to object. A row of the
 * text table names a field, the index gives the object behind that name, and the text can then be
 * set again on the existing menu or item. The struct has no methods and no destructor, so filling
 * the fields, keeping the index in step with them and deleting the Qt objects all happen outside
 * it.
 */
#pragma once
// The menu bar's menus and items of the window, one field each under the names the
// text tables of app/menu_texts.h are keyed by; MainWindow builds them (build_menus)
// and finds one by its field name (menu_object). Null until the menus are built.
#include "app/menu_texts.h"

#include <QString>

#include <map>

// Forward declarations are enough for the pointers below. Code that calls a method on one of them,
// or converts a QMenu* or QAction* to QObject*, has to include the Qt header itself.
class QAction;
class QMenu;
class QObject;

// A copy of this struct would point at the same menus and items, not at new ones. Deleting a Qt
// object does not reset its pointer here, so a rebuild has to assign the fields again.
struct MenuBarFields {
    // A field's name doubles as a string key in the text tables. The compiler does not check that
    // link, so renaming a field means changing its key as well.
    QMenu* file_menu = nullptr;
    QMenu* points_menu = nullptr;
    QMenu* surface_menu = nullptr;
    QMenu* cad_tools_menu = nullptr;
    QMenu* symbols_menu = nullptr;
    QMenu* profile_menu = nullptr;
    QMenu* map_menu = nullptr;
    QMenu* view_menu = nullptr;
    QMenu* about_menu = nullptr;
    // File
    QAction* new_action = nullptr;
    QAction* open_action = nullptr;
    QAction* merge_action = nullptr;
    QAction* close_action = nullptr;
    QAction* save_action = nullptr;
    QAction* save_as_action = nullptr;
    QAction* save_dxf_action = nullptr;
    QAction* print_pdf_action = nullptr;
    QAction* export_kml_action = nullptr;
    QAction* properties_action = nullptr;
    QAction* settings_action = nullptr;
    QAction* exit_action = nullptr;
    // Points
    QAction* load_txt_action = nullptr;
    QAction* load_dxf_action = nullptr;
    QAction* load_geojson_action = nullptr;
    QAction* create_point_action = nullptr;
    QAction* delete_point_action = nullptr;
    QAction* edit_height_action = nullptr;
    QAction* delete_in_contour_action = nullptr;
    // Surface
    QAction* create_structural_action = nullptr;
    QAction* delete_structural_action = nullptr;
    QAction* create_contour_manual_action = nullptr;
    QAction* create_contour_auto_action = nullptr;
    QAction* delete_contour_action = nullptr;
    QAction* build_tin_action = nullptr;
    QAction* delete_tin_action = nullptr;
    QAction* edit_edge_action = nullptr;
    QAction* smooth_contour_segment_action = nullptr;
    QAction* surface_settings_action = nullptr;
    // CAD tools
    QMenu* cogo_points_menu = nullptr;
    QAction* cogo_4th_from_3_action = nullptr;
    QAction* cogo_perpendicular_action = nullptr;
    QAction* cogo_linear_intersection_action = nullptr;
    QAction* cogo_polar_action = nullptr;
    QAction* cogo_line_action = nullptr;
    QAction* cogo_line_intersection_action = nullptr;
    // Item and starter names do not follow one pattern: this field says divide_equal while
    // menu_starters.h has menu_cad_cogo_divide_line_equal. Neither name can be composed from the
    // other.
    QAction* cogo_divide_equal_action = nullptr;
    QAction* cogo_perp_to_line_action = nullptr;
    QMenu* drawing_menu = nullptr;
    QAction* drawing_line_action = nullptr;
    QAction* drawing_polyline_action = nullptr;
    QAction* drawing_circle_center_radius_action = nullptr;
    QAction* drawing_circle_3points_action = nullptr;
    QAction* drawing_arc_3points_action = nullptr;
    QAction* drawing_rectangle_action = nullptr;
    QAction* drawing_stairs_action = nullptr;
    QAction* drawing_polygon_action = nullptr;
    QAction* drawing_text_action = nullptr;
    QMenu* annotation_menu = nullptr;
    QAction* annotation_coord_cross_action = nullptr;
    QAction* annotation_coord_leader_action = nullptr;
    QAction* annotation_stationing_action = nullptr;
    QAction* annotation_floor_height_action = nullptr;
    QAction* annotation_slope_wall_height_action = nullptr;
    QAction* annotation_water_edge_action = nullptr;
    QMenu* dimensions_menu = nullptr;
    QAction* dimension_linear_action = nullptr;
    QAction* dimension_angular_action = nullptr;
    // Separate from edit_delete_action below: menu_starters.h declares a starter for each,
    // menu_cad_delete_draw_element and menu_cad_edit_delete.
    QAction* delete_draw_element_action = nullptr;
    QMenu* editing_menu = nullptr;
    QAction* edit_select_action = nullptr;
    QAction* edit_delete_action = nullptr;
    QAction* edit_copy_action = nullptr;
    QAction* edit_move_action = nullptr;
    QAction* edit_rotate_action = nullptr;
    QAction* edit_scale_action = nullptr;
    QAction* edit_mirror_action = nullptr;
    QAction* edit_offset_action = nullptr;
    QAction* edit_trim_action = nullptr;
    QAction* edit_extend_action = nullptr;
    QAction* edit_split_action = nullptr;
    QAction* edit_connect_action = nullptr;
    QAction* edit_smooth_polyline_action = nullptr;
    QAction* edit_text_action = nullptr;
    QMenu* format_menu = nullptr;
    QAction* format_point_action = nullptr;
    QAction* format_line_type_action = nullptr;
    QAction* format_text_action = nullptr;
    QAction* format_dimensions_action = nullptr;
    // Symbols: headings, family menus and the maps the population operations fill.
    QAction* _symbols_heading_point = nullptr;
    QAction* _symbols_heading_linear = nullptr;
    QAction* _symbols_heading_area = nullptr;
    QMenu* geodetic_menu = nullptr;
    QMenu* geological_menu = nullptr;
    QMenu* structure_menu = nullptr;
    QMenu* networks_menu = nullptr;
    QMenu* roads_menu = nullptr;
    QMenu* hydro_menu = nullptr;
    QMenu* landmark_menu = nullptr;
    QMenu* trees_menu = nullptr;
    QMenu* lines_networks_menu = nullptr;
    QMenu* lines_fences_menu = nullptr;
    QMenu* lines_vegetation_menu = nullptr;
    QMenu* vegetation_menu = nullptr;
    QMenu* relief_menu = nullptr;
    QMenu* soil_menu = nullptr;
    QAction* cliff_action = nullptr;
    QAction* rock_action = nullptr;
    QAction* slope_unfort_action = nullptr;
    QAction* slope_fort_action = nullptr;
    QAction* landslide_action = nullptr;
    QAction* stones_action = nullptr;
    QAction* gravel_action = nullptr;
    QAction* boulder_action = nullptr;
    QAction* talus_action = nullptr;
    QAction* bog_action = nullptr;
    QAction* delete_symbol_action = nullptr;
    QAction* forest_action = nullptr;
    QAction* sparse_forest_action = nullptr;
    QAction* forest_regrowth_action = nullptr;
    QAction* windfall_action = nullptr;
    QAction* clearcut_action = nullptr;
    QAction* grass_action = nullptr;
    QAction* tall_grass_action = nullptr;
    QAction* reed_action = nullptr;
    QAction* bushes_action = nullptr;
    QAction* lawn_action = nullptr;
    QAction* garden_action = nullptr;
    // Unlike the pointers, these maps are usable before the menus are built: they start empty, so
    // a loop over them does nothing. Iteration follows the sorted QString keys, not the order in
    // which entries were added, so it cannot be relied on for menu order. Look keys up with
    // find(), because operator[] on an unknown key inserts a null action.
    std::map<QString, QAction*> _geodetic_menu_actions;
    std::map<QString, QAction*> _geological_menu_actions;
    std::map<QString, QAction*> _structure_menu_actions;
    std::map<QString, QAction*> _networks_menu_actions;
    std::map<QString, QAction*> _roads_menu_actions;
    std::map<QString, QAction*> _hydro_menu_actions;
    std::map<QString, QAction*> _landmark_menu_actions;
    std::map<QString, QAction*> _trees_menu_actions;
    // Entries are held by value and carry their own three titles, so a sub-menu can be re-titled
    // from its entry without a row in the fixed text table. An entry made by operator[] on a new
    // key has a null menu and null titles until it is assigned.
    std::map<QString, SymbolSubmenu> _structure_submenus;
    std::map<QString, SymbolSubmenu> _networks_submenus;
    std::map<QString, SymbolSubmenu> _roads_submenus;
    std::map<QString, SymbolSubmenu> _hydro_submenus;
    std::map<QString, SymbolSubmenu> _trees_submenus;
    std::map<QString, QAction*> _lines_networks_menu_actions;
    std::map<QString, QAction*> _lines_fences_menu_actions;
    std::map<QString, QAction*> _lines_vegetation_menu_actions;
    // Walls and railways have action maps but no QMenu field of their own here, unlike the
    // networks, fences and vegetation lines.
    std::map<QString, QAction*> _lines_walls_menu_actions;
    std::map<QString, QAction*> _lines_railways_menu_actions;
    std::map<QString, QAction*> _vegetation_area_menu_actions;
    std::map<QString, SymbolSubmenu> _vegetation_area_submenus;
    std::map<QString, QAction*> _soil_surface_menu_actions;
    // Profile
    QAction* profile_select_model_action = nullptr;
    QAction* profile_load_dxf_line_action = nullptr;
    QAction* profile_load_txt_line_action = nullptr;
    // Map
    QAction* zoom_in_action = nullptr;
    QAction* zoom_out_action = nullptr;
    QAction* zoom_window_action = nullptr;
    QAction* fit_view_action_menu = nullptr;
    // View: Refresh and the eleven layer switches.
    QAction* action_refresh_view = nullptr;
    QAction* action_points = nullptr;
    QAction* action_point_name = nullptr;
    QAction* action_point_height = nullptr;
    QAction* action_point_desc = nullptr;
    QAction* action_structure_lines = nullptr;
    // Surface contours and action_contours below are two separate switches, so code that handles
    // one does not cover the other.
    QAction* action_surface_contours = nullptr;
    QAction* action_tin_surface = nullptr;
    QAction* action_contours = nullptr;
    QAction* action_symbols = nullptr;
    QAction* action_grid = nullptr;
    QAction* action_draw = nullptr;
    // The one plain value among the handles. It starts false, and nothing in this struct resets
    // it, so the code that sets it must also clear it.
    bool _reopen_view_menu_flag = false;
    // About
    QAction* about_desc_action = nullptr;
    QAction* about_help_action = nullptr;
    // Field name -> menu or item, for the text tables.
    std::map<QString, QObject*> _menu_objects;
};
