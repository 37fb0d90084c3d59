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

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DrawingWidget;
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

    // --- Project model lists ---
    ModelList<PointPtr> points;
    ModelList<TinTriangle> tin_triangles;
    LockedEdgeSet locked_edges;
    ModelList<ElevationContour> elevation_contours;
    ModelList<StructuralLineEntry> structural_lines;
    ModelList<DrawElementPtr> draw_elements;
    std::optional<std::vector<GridNode>> grid_nodes;
    std::optional<std::vector<SurfaceContourMeta>> surface_contours;

    // --- Interface objects ---
    QStatusBar* statusBar = nullptr;
    DrawingWidget* drawing_widget = nullptr;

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

    // --- Settings file, status bar, About boxes, format defaults, autosave
    //     (app/main_window_settings.cpp, app/main_window_status.cpp, app/main_window_autosave.cpp) ---
    QString language = QStringLiteral("Русский");
    int cross_cursor_size = 24;
    void load_settings();
    void save_settings();
    void build_status_bar();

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
};
