#pragma once
// The application window and the holder of the whole project model. Member functions
// are defined in one source file per owning subsystem (app/main_window*.cpp,
// surface/main_window_surface.cpp, ...). Each group below is owned by the subsystem
// named in its comment: add members inside your own group only.
#include "app/command.h"
#include "app/dialog_service.h"
#include "model/draw_element.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "model/symbol_records.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DrawingWidget;
class QCloseEvent;
class QLabel;
class QMenuBar;
class QStatusBar;
class QTimer;
class QToolBar;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // --- Project header (text, as typed) ---
    QString project_name = QStringLiteral("Новый проект");
    QString project_folder;
    QString survey_scale = QStringLiteral("1000");
    QString contour_height = QStringLiteral("0.5");
    QString thick_contour_step = QStringLiteral("5");
    QString msk_name;
    QString msk_prj;
    // Display values
    bool is_dark_theme = false;
    DataMap contour_display_settings{{QStringLiteral("chaikin_iterations"), DataValue(2)}};
    // True for a named project with a folder (the exit question, menu rules, title).
    bool has_named_project() const;

    // --- Project model lists ---
    ModelList<PointPtr> points;
    ModelList<TinTriangle> tin_triangles;
    LockedEdgeSet locked_edges;
    ModelList<ElevationContour> elevation_contours;
    ModelList<StructuralLineEntry> structural_lines;
    // placed point signs, one list per family
    ModelList<PointSignPlacement> geodetic_symbols;
    ModelList<PointSignPlacement> geological_symbols;
    ModelList<PointSignPlacement> structure_symbols;
    ModelList<PointSignPlacement> networks_symbols;
    ModelList<PointSignPlacement> roads_symbols;
    ModelList<PointSignPlacement> hydro_symbols;
    ModelList<PointSignPlacement> landmark_symbols;
    ModelList<PointSignPlacement> trees_symbols;
    // line signs, one list per family
    ModelList<LineSignRecord> lines_networks_symbols;
    ModelList<LineSignRecord> lines_fences_symbols;
    ModelList<LineSignRecord> lines_vegetation_symbols;
    ModelList<LineSignRecord> lines_walls_symbols;
    ModelList<LineSignRecord> lines_railways_symbols;
    // area symbols, one list per kind
    ModelList<AreaSymbolRecord> forest_areas;
    ModelList<AreaSymbolRecord> sparse_forest_areas;
    ModelList<AreaSymbolRecord> forest_regrowth_areas;
    ModelList<AreaSymbolRecord> windfall_areas;
    ModelList<AreaSymbolRecord> clearcut_areas;
    ModelList<AreaSymbolRecord> forest_dxf_areas;
    ModelList<AreaSymbolRecord> bush_dxf_areas;
    ModelList<AreaSymbolRecord> herb_dxf_areas;
    ModelList<AreaSymbolRecord> garden_dxf_areas;
    ModelList<AreaSymbolRecord> aquatic_dxf_areas;
    ModelList<AreaSymbolRecord> surface_dxf_areas;
    ModelList<AreaSymbolRecord> landslide_areas;
    ModelList<AreaSymbolRecord> grass_areas;
    ModelList<AreaSymbolRecord> tall_grass_areas;
    ModelList<AreaSymbolRecord> garden_areas;
    ModelList<AreaSymbolRecord> reed_areas;
    ModelList<AreaSymbolRecord> bush_areas;
    ModelList<AreaSymbolRecord> lawn_areas;
    ModelList<AreaSymbolRecord> stone_areas;
    ModelList<AreaSymbolRecord> gravel_areas;
    ModelList<AreaSymbolRecord> boulder_areas;
    ModelList<AreaSymbolRecord> talus_areas;
    ModelList<AreaSymbolRecord> bog_areas;
    ModelList<DrawElementPtr> draw_elements;
    // relief symbols
    ModelList<ReliefSymbolRecord> cliff_symbols;
    ModelList<ReliefSymbolRecord> rock_symbols;
    ModelList<ReliefSymbolRecord> slope_symbols;
    ModelList<ReliefSymbolRecord> slope_fortified_symbols;
    std::optional<std::vector<GridNode>> grid_nodes;
    std::optional<std::vector<SurfaceContourMeta>> surface_contours;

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
    bool project_dirty = false;
    std::vector<CommandPtr> undo_stack;
    std::vector<CommandPtr> redo_stack;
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
    bool can_undo() const { return !undo_stack.empty(); }
    bool can_redo() const { return !redo_stack.empty(); }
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
    // File > Save; stand-in until project files are written.
    void save_project();
    // Connects Map menu zoom actions to the canvas once it exists; stand-in until the
    // menus are built.
    void _connect_map_menu_to_canvas();

    // --- Settings file, status bar, About boxes, format defaults, autosave
    //     (app/main_window_settings.cpp, app/main_window_status.cpp, app/main_window_autosave.cpp) ---
    QString language = QStringLiteral("Русский");
    int cross_cursor_size = 24;
    // Settings values: defaults before the file is read (load_settings sets them again).
    QString autosave_path;
    int autosave_interval = 5;
    QString point_format = QStringLiteral("point");
    double point_size_mm = 0.3;
    QString point_color = QStringLiteral("#000000");
    QString line_type = QStringLiteral("solid");
    double line_width_mm = 0.1;
    double line_dash_length_mm = 5.0;
    double line_dash_length2_mm = 1.0;
    double line_dash_gap_mm = 1.0;
    QString line_color = QStringLiteral("#000000");
    QString text_font = QStringLiteral("Open Sans");
    double text_size_mm = 2.0;
    bool text_bold = false;
    bool text_italic = false;
    bool text_underline = false;
    QString text_color = QStringLiteral("#000000");
    QString dim_arrow_style = QStringLiteral("arrow");
    double dim_arrow_size_mm = 2.5;
    double dim_offset_from_object_mm = 10.0;
    double dim_extension_line_mm = 1.5;
    QString dim_color = QStringLiteral("#000000");
    QString dim_angle_display = QStringLiteral("degrees");
    QString dim_value_precision = QStringLiteral("0.00");
    QString dim_text_font = QStringLiteral("Open Sans");
    double dim_text_size_mm = 2.0;
    bool dim_text_bold = false;
    bool dim_text_italic = false;
    bool dim_text_underline = false;
    QString dim_text_color = QStringLiteral("#000000");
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

    // --- Surface modelling (surface/main_window_surface.cpp) ---
    // Upkeep of the TIN after a recorded command; never throws.
    void _auto_rebuild_tin_after_command(Command* command);
    // Height of the TIN at (north, east), 0.0 outside it or without a TIN.
    double interpolate_height_from_surface(double north, double east);
    // Builds or rebuilds the TIN; true when built or updated.
    bool run_build_tin_surface(const std::vector<int>& contour_indices = {}, bool interactive = true,
                               const std::vector<PointPtr>* points = nullptr, bool full_build = false);
    bool menu_surface_build_tin(bool checked = false, const std::vector<int>& contour_indices = {},
                                bool interactive = true);
    void menu_surface_settings();

    // --- Project files (project/main_window_project.cpp) ---

    // --- Interface chrome: language, title, toolbars, themes (chrome/main_window_chrome.cpp) ---
    void set_dark_theme();
    void set_light_theme();
    void init_toolbar();
    void _apply_main_dropdown_menu_icons();
    void _refresh_menu_translations();
    void update_ui_language();
    void _on_toolbar_area_changed(QToolBar* changed);
};
