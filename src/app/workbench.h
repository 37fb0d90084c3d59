#pragma once
// What every subsystem may ask of the application: the project document, command
// execution, status messages and message boxes, the dialog service, the current
// language's texts, the settings values and the canvas operations. The window's
// implementation forwards to MainWindow and its canvas (surface_host(window)); tests,
// benchmarks and the self-check use PlainSurfaceHost (surface/surface_host.h), which
// holds a project of its own. No widget is needed to include this header.
#include "app/command.h"
#include "canvas/canvas_types.h"
#include "project/project.h"
#include "selection/scene_key_remap.h"

#include <QPointF>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class ChromeState;
class DataMap;
class DialogService;
struct MenuBarFields;
class DrawingWidget;
class MenuStarters;
class QLineEdit;
class QMenu;
class QTimer;
class QWidget;
class SurfaceHost;
struct DrawingFormatValues;

// The canvas operations. Every operation may be a no-op; the mapping gives nothing
// without a canvas or without survey points.
class WorkbenchCanvas {
public:
    virtual ~WorkbenchCanvas() = default;
    // Drops the layer caches (not the viewport caches) and repaints, at once or debounced.
    virtual void refresh_view(bool immediate = false) {}
    // Drops every render cache; with the flag also the viewport caches.
    virtual void invalidate_layer_caches(bool invalidate_viewport_caches = true) {}
    // Drops the smoothed contour paths and the contour rasters.
    virtual void invalidate_contour_paths_cache() {}
    // Marks the TIN edge index dirty and drops the "tin_edges" layer cache.
    virtual void invalidate_tin_edge_caches() {}
    // Widget position to plan (north, east), and back (cut toward zero).
    virtual std::optional<NorthEast> screen_to_world(const QPointF& screen_pos) const { return std::nullopt; }
    virtual std::optional<QPointF> world_to_screen(const NorthEast& world) const { return std::nullopt; }
};

// The settings values in force (the settings file's, or the defaults).
struct WorkbenchSettings {
    QString language = QStringLiteral("Русский");
    int cross_cursor_size = 24;
    QString autosave_path;
    int autosave_interval = 5;
};

class Workbench {
public:
    virtual ~Workbench() = default;

    // --- The project document ---
    virtual Project& project() = 0;
    const Project& project() const { return const_cast<Workbench*>(this)->project(); }

    // --- Commands ---
    // Runs a command through the application's executor; true when it was applied and
    // recorded.
    virtual bool execute_command(CommandPtr command) = 0;
    // Records a command that already ran (redo history cleared, project changed; no
    // messages, no upkeep).
    virtual void record_executed_command(CommandPtr command)
    {
        if (!command)
            return;
        Project& p = project();
        p.undo_stack.push_back(std::move(command));
        p.redo_stack.clear();
        p.project_dirty = true;
    }
    // Records a command that already ran as the executor records one (revisions, the
    // status message, the menu state); here like record_executed_command.
    virtual void record_manual_command(CommandPtr command) { record_executed_command(std::move(command)); }
    // The command Repeat runs again, under its title; supports_redo lets Repeat follow Redo.
    virtual void set_last_command(const QString& command_name, std::function<void()> repeat,
                                  bool supports_redo = false)
    {
    }
    // A menu entry's starter (&MenuStarters::menu_...) as the command Repeat runs again.
    void set_last_command(const QString& command_name, void (MenuStarters::*starter)(), bool supports_redo = false)
    {
        MenuStarters* starters = menu_starters();
        std::function<void()> repeat;
        if (starters && starter)
            repeat = [starters, starter] { (starters->*starter)(); };
        set_last_command(command_name, std::move(repeat), supports_redo);
    }
    // The menu entries' starters, or nullptr without a window.
    virtual MenuStarters* menu_starters() { return nullptr; }
    std::size_t undo_history_size() const { return project().undo_stack.size(); }
    // Drops every undo entry above that number.
    void drop_undo_entries_above(std::size_t size)
    {
        auto& stack = project().undo_stack;
        while (stack.size() > size)
            stack.pop_back();
    }

    // --- Messages, texts, dialogs, settings ---
    // True when a project is open; otherwise warns that none is and gives false.
    virtual bool check_project_exists() { return true; }
    // The text of the current language; the Russian text by default.
    virtual QString tr(const QString& ru, const QString& en, const QString& zh) const { return ru; }
    // Status-bar message; ms = 0 keeps it until replaced.
    virtual void show_status(const QString& text, int ms = 0) {}
    // The message the status bar shows now.
    virtual QString status_text() const { return {}; }
    virtual void show_warning(const QString& title, const QString& text) {}
    virtual void show_critical(const QString& title, const QString& text) {}
    virtual void show_information(const QString& title, const QString& text) {}
    // A Yes/No question; No unless answered.
    virtual bool ask_yes_no(const QString& title, const QString& text) { return false; }
    // The window's dialog service (file dialogs, input boxes), or nullptr without one.
    virtual DialogService* dialog_service() { return nullptr; }
    // The window the program's dialogs open over, or nullptr without one.
    virtual QWidget* dialog_parent() { return nullptr; }
    virtual WorkbenchSettings settings() const { return {}; }
    // The drawing-format defaults stamped into new objects, or nullptr without them.
    virtual const DrawingFormatValues* format_values() const { return nullptr; }
    // "[TIN][tag] message" to the TIN diagnostic log.
    virtual void log_tin_debug(const QString& tag, const QString& message) {}

    // Undoes the newest history entry as Edit > Undo does.
    virtual void undo_last_action() {}
    // Height of the TIN at (north, east); 0.0 outside it or without a TIN.
    virtual double interpolate_height_from_surface(double north, double east) { return 0.0; }
    // Start folder of the file dialogs.
    virtual QString initial_directory() { return {}; }
    // Writes the settings file; false (and the reason in *error) when it failed.
    virtual bool save_settings(QString* error = nullptr) { return true; }
    // The drawing-format defaults, to be changed by the format dialogs; nullptr without them.
    virtual DrawingFormatValues* edit_format_values() { return nullptr; }
    // The menu bar's menus and items, or nullptr without a window.
    virtual MenuBarFields* menu_bar_fields() { return nullptr; }
    // Surface > Settings: the contour display settings dialog.
    virtual void open_surface_settings() {}
    // The autosave timer, held while a long run processes events; nullptr without one.
    virtual QTimer* autosave_timer() { return nullptr; }

    // --- Display state of the shell ---
    virtual bool is_dark_theme() const { return false; }
    // The contour display settings in force, or nullptr for the defaults.
    virtual const DataMap* contour_display_settings() const { return nullptr; }
    // True when the view switch of that name (a checkable menu item) is on.
    virtual bool view_switch_checked(const QString& action_name) const { return false; }
    // The cursor's plan position on the status bar's North and East labels.
    virtual void show_cursor_coordinates(double north, double east) {}
    // Hands a profile line picked on the canvas (its vertices, their flags and PK0 as
    // east, north) to the profile settings dialog.
    virtual void open_profile_settings(const std::vector<QPointF>& polyline_points,
                                       const std::vector<bool>& original_flags, const QPointF& start_click_world)
    {
    }

    // The edit command strip of the status bar: a transform's or Offset's prompt in place
    // of the North and East labels, with Scale's k field or Offset's distance field.
    virtual void show_edit_transform_status(const QString& message, bool show_scale_k = false,
                                            bool show_offset_distance = false)
    {
    }
    virtual void hide_edit_transform_status() {}
    // The strip's k field of Scale and distance field of Offset, or nullptr.
    virtual QLineEdit* edit_scale_k_field() { return nullptr; }
    virtual QLineEdit* edit_offset_distance_field() { return nullptr; }
    // Adds Repeat and Undo over the history to a context menu of the canvas.
    virtual void add_history_menu_entries(QMenu& menu) {}
    // The toolbar's chrome state with the inputs block's header fields, or nullptr
    // without a toolbar.
    virtual ChromeState* chrome_state() { return nullptr; }

    // The surface functions' view of this workbench (surface/surface_host.h: the TIN
    // build), or nullptr when it has none.
    virtual SurfaceHost* surface_host() { return nullptr; }

    // --- The canvas, or nullptr when there is none ---
    virtual WorkbenchCanvas* canvas() { return nullptr; }
    // The canvas widget itself, for the interactive tools.
    virtual DrawingWidget* drawing_widget() { return nullptr; }
    // The whole keyed state of the canvas (selection, buckets, hidden keys, overrides,
    // label offsets) for the commands that renumber positional keys; empty without one.
    virtual SceneKeyedRefs scene_keyed_state() { return {}; }

    // --- The project's lists and header, under the names the surface code uses ---
    ModelList<PointPtr>& points() { return project().points; }
    ModelList<TinTriangle>& tin_triangles() { return project().tin_triangles; }
    LockedEdgeSet& locked_edges() { return project().locked_edges; }
    ModelList<ElevationContour>& elevation_contours() { return project().elevation_contours; }
    std::optional<std::vector<GridNode>>& grid_nodes() { return project().grid_nodes; }
    ModelList<std::vector<PointPtr>>* completed_contours() { return &project().completed_contours; }
    std::optional<std::vector<SurfaceContourMeta>>* surface_contours() { return &project().surface_contours; }
    ModelList<StructuralLineEntry>* structural_lines() { return &project().structural_lines; }
    std::vector<std::pair<SceneObjectKey, QString>>* scene_object_z_orders()
    {
        return &project().scene_object_z_orders;
    }
    SceneStyleOverrideMap* scene_object_style_overrides() { return &project().scene_object_style_overrides; }
    QString contour_height() const { return project().contour_height; }
    QString thick_contour_step() const { return project().thick_contour_step; }
    QString survey_scale() const { return project().survey_scale; }
    void set_project_dirty(bool dirty) { project().project_dirty = dirty; }
};
