#pragma once
// The application window: the shell that owns the menus, toolbars, status bar and
// dialogs and implements the workbench (app/workbench.h, through surface_host(window)).
// The project model, its header and its history belong to the project document
// (project/project.h); the fields of their old names below are reference members onto
// it, kept while the subsystems move to project() and the workbench. New code reaches
// the project and the application through those, not through new members here.
#include "app/command.h"
#include "app/dialog_service.h"
#include "app/menu_texts.h"
#include "app/settings_document.h"
#include "model/draw_element.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"
#include "project/project.h"

#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DrawingWidget;
struct HistorySelectionMemo;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QAction;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QProgressDialog;
class QDialog;
struct DxfExportReport;

class MainWindow : public QMainWindow, public DrawingFormatValues {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The project document (project/project.h). The fields below of the header, the model
    // lists and the history are its members under their old names.
    std::shared_ptr<Project> _project_document = std::make_shared<Project>();
    Project& project() { return *_project_document; }
    const Project& project() const { return *_project_document; }

    // --- Project header (text, as typed) ---
    // Display values
    bool is_dark_theme = false;
    DataMap contour_display_settings{{QStringLiteral("chaikin_iterations"), DataValue(2)}};
    // True for a named project with a folder (the exit question, menu rules, title).
    bool has_named_project() const;

    // --- Project model lists ---
    // placed point signs, one list per family
    // line signs, one list per family
    // area symbols, one list per kind
    // relief symbols

    // --- Interface objects ---
    QStatusBar* statusBar = nullptr;
    DrawingWidget* drawing_widget = nullptr;
    // Coordinate and project labels of the status bar (created by build_status_bar).
    QLabel* nord_label = nullptr;
    QLabel* east_label = nullptr;
    QLabel* project_label = nullptr;
    QString last_used_directory;
    QTimer* autosave_timer = nullptr;
    QMenuBar* menu_bar = nullptr;
    QToolBar* toolbar = nullptr;
    std::vector<QToolBar*> extra_toolbars;
    std::optional<QString> _pending_toolbar_state;
    QTimer* _toolbar_state_timer = nullptr;
    bool _suspend_toolbar_state_save = false;
    bool _toolbar_layout_initialized = false;
    QObject* _dialog_theme_filter = nullptr;

    // --- Shell: start-up, command protocol, history, repeat, dialogs (app/main_window.cpp,
    //     app/main_window_commands.cpp) ---
    // History. Everything that changes the model goes through execute_command or
    // record_undo_after_manual_execute.
    // Moves with every model change through execute_command, recording, undo and redo:
    // the canvas keys its layer images on it, so in-place edits never show stale text.
    // Selections that undos narrowed to the records still there, for their redos.
    std::shared_ptr<HistorySelectionMemo> _history_selection;
    QString last_command_name;
    std::function<void()> last_command_function;
    bool last_command_supports_redo = false;

    // Runs a new command and records it. True when it ran without error and changed
    // something (then it is recorded, unless it is a view command). To learn whether the
    // command itself is the newest entry afterwards, compare undo_stack.back().get() with
    // a pointer kept before the call.
    bool execute_command(CommandPtr command);
    // Records a command whose execute() the caller has already performed.
    void record_undo_after_manual_execute(CommandPtr command);
    void undo_last_action();
    void redo_last_action();
    bool can_undo() const { return !project().undo_stack.empty(); }
    bool can_redo() const { return !project().redo_stack.empty(); }
    void set_last_command(const QString& command_name, std::function<void()> command_function,
                          bool supports_redo = false);
    // For starters that take the window: they are called with this window on repeat.
    void set_last_command(const QString& command_name, std::function<void(MainWindow*)> command_function,
                          bool supports_redo = false);
    void invoke_repeat_last_command();
    QString _command_status_title(const Command* command) const;
    void _notify_command_status(const QString& phase, const Command* command = nullptr,
                                const QString& err_text = QString());
    // Display title of a command name in the current language (fixed table, else as is).
    QString _localize_command_name(const QString& name) const;
    void _refresh_canvas_after_history_step();

    // Text of the current language (`language`): Russian, English or Chinese.
    QString _tr(const QString& ru, const QString& en, const QString& zh) const;
    QString _tr(const char* ru, const char* en, const char* zh) const;

    // Message boxes and standard dialogs; tests replace the service.
    DialogService& dialogs() const { return *_dialog_service; }
    void set_dialogs(std::unique_ptr<DialogService> service);
    std::unique_ptr<DialogService> _dialog_service;
    // The window of the process (the newest one constructed), or null.
    static MainWindow* instance();

    // Start folder of file dialogs: the project folder when it exists, else "Project"
    // in the program folder (created), else ~/Documents.
    QString get_initial_directory();
    void update_window_title();
    // Writes the coordinate labels ("Север: 0.000" when a value is missing).
    void update_statusbar_coords(std::optional<double> north = std::nullopt,
                                 std::optional<double> east = std::nullopt);
    // Exits: File > Exit and closing the window. Both ask the save question and stop the
    // worker threads.
    void exit_application();
    void closeEvent(QCloseEvent* event) override;
    // The save question; false when the exit is cancelled (Cancel, or Yes and the
    // project is still unsaved afterwards).
    bool _confirm_exit();
    void _stop_worker_threads(bool process_events = true);
    bool _worker_threads_stopped = false;
    // File > Save (project files).
    void save_project();

    // --- Settings file, status bar, About boxes, format defaults, autosave
    //     (app/main_window_settings.cpp, app/main_window_status.cpp, app/main_window_autosave.cpp) ---
    QString language = QStringLiteral("Русский");
    int cross_cursor_size = 24;
    // Settings values: defaults before the file is read (load_settings sets them again);
    // the drawing-format defaults come from DrawingFormatValues.
    QString autosave_path;
    int autosave_interval = 5;
    // Path of the settings file in use, found once per process.
    QString _settings_file_path;
    void load_settings();
    // Writes the whole settings file; false (and the reason in *error) when it failed.
    bool save_settings(QString* error = nullptr);
    QString _get_settings_file_path();
    QString _ensure_settings_file_exists(const QString& settings_file);
    void open_settings();
    // Status bar.
    void build_status_bar();
    QLabel* permanent_label = nullptr;
    // About boxes.
    void show_about_description();
    void show_about_help();
    // Drawing-format defaults stamped into new objects.
    void apply_current_point_format_to_point(Point* point);
    void apply_current_line_format_to_draw_element(DrawElement* element);
    void apply_current_text_format_to_draw_element(DrawElement* element);
    DataMap _current_text_format_data() const;
    // Autosave.
    void setup_autosave_timer(int interval_minutes);
    void perform_autosave();

    // --- Menus, menu starters, point import, View > Refresh (app/main_window_menus.cpp,
    //     app/main_window_starters.cpp, app/main_window_import.cpp) ---
    void build_menus();
    void update_menu_state();
    // Menu bar. Every menu and item is a field; menu_object() finds one by its field name
    // (the text tables of app/menu_texts.h are keyed by these names).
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
    std::map<QString, QAction*> _geodetic_menu_actions;
    std::map<QString, QAction*> _geological_menu_actions;
    std::map<QString, QAction*> _structure_menu_actions;
    std::map<QString, QAction*> _networks_menu_actions;
    std::map<QString, QAction*> _roads_menu_actions;
    std::map<QString, QAction*> _hydro_menu_actions;
    std::map<QString, QAction*> _landmark_menu_actions;
    std::map<QString, QAction*> _trees_menu_actions;
    std::map<QString, SymbolSubmenu> _structure_submenus;
    std::map<QString, SymbolSubmenu> _networks_submenus;
    std::map<QString, SymbolSubmenu> _roads_submenus;
    std::map<QString, SymbolSubmenu> _hydro_submenus;
    std::map<QString, SymbolSubmenu> _trees_submenus;
    std::map<QString, QAction*> _lines_networks_menu_actions;
    std::map<QString, QAction*> _lines_fences_menu_actions;
    std::map<QString, QAction*> _lines_vegetation_menu_actions;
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
    QAction* action_surface_contours = nullptr;
    QAction* action_tin_surface = nullptr;
    QAction* action_contours = nullptr;
    QAction* action_symbols = nullptr;
    QAction* action_grid = nullptr;
    QAction* action_draw = nullptr;
    bool _reopen_view_menu_flag = false;
    // About
    QAction* about_desc_action = nullptr;
    QAction* about_help_action = nullptr;
    // Field name -> menu or item, for the text tables.
    std::map<QString, QObject*> _menu_objects;
    QObject* menu_object(const QString& field) const;
    // Sets every menu title, item text, status tip and tool tip of the fixed menus from
    // the tables in the current language.
    void _apply_menu_texts();
    // View switches and the re-opening of the View menu after a switch.
    void on_view_changed();
    void _schedule_reopen_view_menu(bool checked);
    void _on_view_menu_about_to_hide();
    void _reopen_view_menu();
    // A short status message for an item whose feature is not built yet.
    void show_not_available_status(const QString& what);

    // Menu command starters (app/main_window_starters.cpp). Canvas modes (kind A):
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
    // Forwarders to other subsystems' starters (kind B).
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
    void menu_surface_create_structural_line();
    void menu_surface_delete_structural_line();
    void menu_surface_create_contour_manual();
    void menu_surface_create_contour_auto();
    void menu_surface_delete_contour();
    void menu_surface_delete_tin();
    void menu_surface_smooth_contour_segment();
    void menu_surface_edit_edge();
    void on_edit_edge_action_triggered();
    // Other forwarders (kind D).
    bool check_project_exists();
    void menu_map_zoom_window();
    void _clear_symbol_layers();
    void _log_tin_debug(const QString& tag, const QString& message);
    // Stand-ins of the export handlers until their subsystem exists (export/ *_stubs
    // files); File > Print PDF and the Profile menu (print/, profile/).
    void menu_file_save_dxf();
    void menu_file_export_kml();
    // File > Print PDF (print/main_window_print.cpp); the dialog opened last.
    void menu_file_print_pdf();
    QPointer<QDialog> _pdf_print_settings_dlg;
    void menu_profile_select_line_in_model();
    void menu_profile_load_line_from_dxf();
    void menu_profile_load_line_from_txt();
    // The canvas hands over the profile line, its flags and PK0 (east, north).
    void open_profile_settings_from_canvas(const std::vector<QPointF>& polyline_points,
                                           const std::vector<bool>& original_flags, const QPointF& start_click_world);
    // The profile settings dialog opened last; New, Open, Close and the next hand-over
    // delete it.
    QPointer<QDialog> _profile_settings_dlg;
    void _close_profile_settings_dialog();

    // Point import (app/main_window_import.cpp).
    void load_points_from_txt();
    std::vector<PointPtr> parse_points_from_text(const QString& text);
    void menu_points_load_dxf();
    std::vector<PointPtr> parse_points_from_dxf(const QString& file_path);
    void menu_points_load_geojson();
    // Runs the load command and, only when it was applied, the common after-steps.
    bool _apply_point_load(std::vector<PointPtr> points);

    // --- Surface modelling (surface/main_window_surface.cpp) ---
    // Upkeep of the TIN after a recorded command; never throws.
    void _auto_rebuild_tin_after_command(Command* command);
    // Height of the TIN at (north, east), 0.0 outside it or without a TIN.
    double interpolate_height_from_surface(double north, double east);
    // The grid index of the height lookup, rebuilt when the TIN list changes.
    std::shared_ptr<class TinHeightLookup> _height_lookup;
    // Builds or rebuilds the TIN; true when built or updated.
    bool run_build_tin_surface(const std::vector<int>& contour_indices = {}, bool interactive = true,
                               const std::vector<PointPtr>* points = nullptr, bool full_build = false);
    bool menu_surface_build_tin(bool checked = false, const std::vector<int>& contour_indices = {},
                                bool interactive = true);
    void menu_surface_settings();

    // --- Project files (project/main_window_project.cpp) ---
    // The file the open project was opened from or last saved to; Save writes back into
    // its folder. Empty for a project never saved.
    // Style overrides and sign records of the opened file, kept as read until their
    // subsystems use them; Save writes them back unchanged (project/records_as_read.h).

    // --- Interface chrome: language, title, toolbars, themes (chrome/main_window_chrome.cpp) ---
    void set_dark_theme();
    void set_light_theme();
    void init_toolbar();
    void _apply_main_dropdown_menu_icons();
    void _refresh_menu_translations();
    void update_ui_language();
    void _on_toolbar_area_changed(QToolBar* changed);

    // --- The edit command strip of the status bar (transform/edit_command_strip_gui.cpp) ---
    // The prompt of a transform or Offset in place of the North and East labels.
    void show_edit_transform_status(const QString& message, bool show_scale_k = false,
                                    bool show_offset_distance = false);
    void hide_edit_transform_status();
    QWidget* _edit_command_strip = nullptr;
    QLabel* _edit_command_prompt = nullptr;
    // Offset's "d, m:" field and its label (made with the strip).
    QLabel* _edit_offset_dist_label = nullptr;
    QLineEdit* _edit_offset_dist_edit = nullptr;

    // --- DXF, KML and GeoJSON export (export/main_window_export_dxf.cpp) ---
    // The plan writer behind Save DXF (and KML): a snapshot of the model written as one
    // DXF document of dxf_version ("R2010", "R2007", "R2004", "R2000"). The progress
    // dialog, when given, names each stage. Throws on every failure it does not absorb;
    // the report counts the objects it could not write.
    DxfExportReport _export_scene_to_dxf(const QString& filename, const QString& dxf_version = QStringLiteral("R2010"),
                                         QProgressDialog* progress = nullptr);
};
