#pragma once
// The application window: the shell that owns the menus, toolbars, status bar and
// dialogs and implements the workbench (app/workbench.h, through surface_host(window)).
// The project model, its header and its history belong to the project document
// (project/project.h), reached through project(); the menu bar's fields are
// MenuBarFields'. Subsystems reach the project and the application through the
// workbench, not through new members here.
#include "app/command.h"
#include "app/dialog_service.h"
#include "app/menu_bar_fields.h"
#include "app/menu_starters.h"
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

class MainWindow : public QMainWindow, public DrawingFormatValues, public MenuBarFields, public MenuStarters {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // The project document (project/project.h): the header, every model list and the history.
    std::shared_ptr<Project> _project_document = std::make_shared<Project>();
    Project& project() { return *_project_document; }
    const Project& project() const { return *_project_document; }

    // Display values
    bool is_dark_theme = false;
    DataMap contour_display_settings{{QStringLiteral("chaikin_iterations"), DataValue(2)}};
    // True for a named project with a folder (the exit question, menu rules, title).
    bool has_named_project() const;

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
    // `drawing_only`: the step changed only the drawing elements, which the canvas keys
    // on their list; the survey layers are not checked against the model again.
    void _refresh_canvas_after_history_step(bool drawing_only = false);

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
    // The menus and items are the fields of MenuBarFields (app/menu_bar_fields.h).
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

    // The menu entries' starters are MenuStarters' (app/menu_starters.h).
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
    // File > Print PDF (app/main_window_print.cpp); the dialog opened last.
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

    // --- Surface modelling (app/main_window_surface.cpp) ---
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

    // --- Interface chrome: language, title, toolbars, themes (app/main_window_chrome.cpp) ---
    void set_dark_theme();
    void set_light_theme();
    void init_toolbar();
    void _apply_main_dropdown_menu_icons();
    void _refresh_menu_translations();
    void update_ui_language();
    void _on_toolbar_area_changed(QToolBar* changed);

    // --- The edit command strip of the status bar (app/main_window_edit_strip.cpp) ---
    // The prompt of a transform or Offset in place of the North and East labels.
    void show_edit_transform_status(const QString& message, bool show_scale_k = false,
                                    bool show_offset_distance = false);
    void hide_edit_transform_status();
    QWidget* _edit_command_strip = nullptr;
    QLabel* _edit_command_prompt = nullptr;
    // Offset's "d, m:" field and its label (made with the strip).
    QLabel* _edit_offset_dist_label = nullptr;
    QLineEdit* _edit_offset_dist_edit = nullptr;

    // --- DXF, KML and GeoJSON export (app/main_window_export_dxf.cpp) ---
    // The plan writer behind Save DXF (and KML): a snapshot of the model written as one
    // DXF document of dxf_version ("R2010", "R2007", "R2004", "R2000"). The progress
    // dialog, when given, names each stage. Throws on every failure it does not absorb;
    // the report counts the objects it could not write.
    DxfExportReport _export_scene_to_dxf(const QString& filename, const QString& dxf_version = QStringLiteral("R2010"),
                                         QProgressDialog* progress = nullptr);
};
