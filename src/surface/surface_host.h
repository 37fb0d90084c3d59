#pragma once
// What the surface functions need of the main window and of the canvas. The real
// window and canvas are adapted to these interfaces; tests and the command-line
// self-check use PlainSurfaceHost, which holds the fields itself.
#include "selection/scene_key_remap.h"
#include "app/command.h"
#include "canvas/canvas_types.h"
#include "model/model_list.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "selection/scene_style_overrides.h"

#include <QString>

#include <optional>
#include <vector>

// The canvas operations the surface core calls. Every operation may be a no-op.
class SurfaceCanvas {
public:
    virtual ~SurfaceCanvas() = default;
    // Drops the layer caches (not the viewport caches) and repaints, at once or debounced.
    virtual void refresh_view(bool immediate = false) {}
    // Drops every render cache; with the flag also the viewport caches.
    virtual void invalidate_layer_caches(bool invalidate_viewport_caches = true) {}
    // Drops the smoothed contour paths and the contour rasters.
    virtual void invalidate_contour_paths_cache() {}
    // Marks the TIN edge index dirty and drops the "tin_edges" layer cache.
    virtual void invalidate_tin_edge_caches() {}
};

// The main-window fields and operations the surface core uses.
class SurfaceHost {
public:
    virtual ~SurfaceHost() = default;

    // Model lists.
    virtual ModelList<PointPtr>& points() = 0;
    virtual ModelList<TinTriangle>& tin_triangles() = 0;
    virtual LockedEdgeSet& locked_edges() = 0;
    virtual ModelList<ElevationContour>& elevation_contours() = 0;
    virtual std::optional<std::vector<GridNode>>& grid_nodes() = 0;

    // Project header texts, as typed.
    virtual QString contour_height() const = 0;
    virtual QString thick_contour_step() const = 0;
    virtual QString survey_scale() const = 0;

    virtual void set_project_dirty(bool dirty) = 0;
    // The canvas, or nullptr when there is none.
    virtual SurfaceCanvas* canvas() = 0;

    // The text of the current language; the Russian text by default.
    virtual QString tr(const QString& ru, const QString& en, const QString& zh) const { return ru; }
    // Status-bar message; ms = 0 keeps it until replaced.
    virtual void show_status(const QString& text, int ms = 0) {}
    // A warning box.
    virtual void show_warning(const QString& title, const QString& text) {}
    // "[TIN][tag] message" to the TIN diagnostic log.
    virtual void log_tin_debug(const QString& tag, const QString& message) {}
    // Runs a command through the host's executor; true when it was applied and recorded.
    virtual bool execute_command(CommandPtr command) = 0;

    // Surface boundaries (the canvas list; nullptr without a canvas) and the metadata of
    // the boundaries created since the project was opened (nullptr: no such field).
    virtual ModelList<std::vector<PointPtr>>* completed_contours() { return nullptr; }
    virtual std::optional<std::vector<SurfaceContourMeta>>* surface_contours() { return nullptr; }
    // Critical and information boxes, and a Yes/No question (No unless answered).
    virtual void show_critical(const QString& title, const QString& text) {}
    virtual void show_information(const QString& title, const QString& text) {}
    virtual bool ask_yes_no(const QString& title, const QString& text) { return false; }

    // Structural lines, and the canvas maps keyed by scene objects (draw-order buckets,
    // style overrides); nullptr where the host has no such list.
    virtual ModelList<StructuralLineEntry>* structural_lines() { return nullptr; }
    virtual std::vector<std::pair<SceneObjectKey, QString>>* scene_object_z_orders() { return nullptr; }
    // The whole keyed state of the canvas (selection, buckets, hidden keys, overrides,
    // label offsets) for the commands that renumber positional keys; empty without one.
    virtual SceneKeyedRefs scene_keyed_state() { return {}; }
    virtual SceneStyleOverrideMap* scene_object_style_overrides() { return nullptr; }

    // The undo history as the TIN upkeep edits it: records a command that already ran
    // (redo history cleared, project changed; no messages, no upkeep), the number of
    // undo entries, and dropping every entry above a number.
    virtual void record_executed_command(CommandPtr command) {}
    virtual std::size_t undo_history_size() const { return 0; }
    virtual void drop_undo_entries_above(std::size_t size) {}
};

// Regenerated contours replace every polyline: keys of kind "contour" lapse. The keyed
// state is captured first (once per command) for the command's undo.
inline void drop_contour_keys(SurfaceHost& host, SceneKeyedUndo& undo)
{
    const SceneKeyedRefs refs = host.scene_keyed_state();
    undo.capture_once(refs);
    drop_scene_keys_of_kind(refs, QStringLiteral("contour"));
}

// Asks the host's canvas for a debounced refresh; a canvas failure is swallowed (a
// refresh is a secondary step).
void refresh_surface_canvas(SurfaceHost& host);

// A host that holds its own model: for tests, benchmarks and the self-check. Its
// executor records applied commands on its own undo stack.
class PlainSurfaceHost : public SurfaceHost {
public:
    ModelList<PointPtr> points_;
    ModelList<TinTriangle> tin_triangles_;
    LockedEdgeSet locked_edges_;
    ModelList<ElevationContour> elevation_contours_;
    std::optional<std::vector<GridNode>> grid_nodes_;
    QString contour_height_ = QStringLiteral("0.5");
    QString thick_contour_step_ = QStringLiteral("5");
    QString survey_scale_ = QStringLiteral("1000");
    bool project_dirty = false;
    SurfaceCanvas* canvas_ = nullptr;

    struct StatusEntry {
        QString text;
        int ms = 0;
    };
    std::vector<StatusEntry> status_messages;
    std::vector<std::pair<QString, QString>> warnings; // (title, text)
    std::vector<std::pair<QString, QString>> tin_debug; // (tag, message)
    std::vector<CommandPtr> undo_stack;
    std::vector<CommandPtr> redo_stack;

    ModelList<PointPtr>& points() override { return points_; }
    ModelList<TinTriangle>& tin_triangles() override { return tin_triangles_; }
    LockedEdgeSet& locked_edges() override { return locked_edges_; }
    ModelList<ElevationContour>& elevation_contours() override { return elevation_contours_; }
    std::optional<std::vector<GridNode>>& grid_nodes() override { return grid_nodes_; }
    QString contour_height() const override { return contour_height_; }
    QString thick_contour_step() const override { return thick_contour_step_; }
    QString survey_scale() const override { return survey_scale_; }
    void set_project_dirty(bool dirty) override { project_dirty = dirty; }
    SurfaceCanvas* canvas() override { return canvas_; }
    void show_status(const QString& text, int ms = 0) override { status_messages.push_back({text, ms}); }
    void show_warning(const QString& title, const QString& text) override { warnings.emplace_back(title, text); }
    void log_tin_debug(const QString& tag, const QString& message) override { tin_debug.emplace_back(tag, message); }

    ModelList<std::vector<PointPtr>> completed_contours_;
    std::optional<std::vector<SurfaceContourMeta>> surface_contours_;
    std::vector<std::pair<QString, QString>> criticals;    // (title, text)
    std::vector<std::pair<QString, QString>> informations; // (title, text)
    ModelList<std::vector<PointPtr>>* completed_contours() override { return &completed_contours_; }
    std::optional<std::vector<SurfaceContourMeta>>* surface_contours() override { return &surface_contours_; }
    void show_critical(const QString& title, const QString& text) override { criticals.emplace_back(title, text); }
    void show_information(const QString& title, const QString& text) override
    {
        informations.emplace_back(title, text);
    }

    ModelList<StructuralLineEntry> structural_lines_;
    std::vector<std::pair<SceneObjectKey, QString>> scene_object_z_orders_;
    SceneStyleOverrideMap scene_object_style_overrides_;
    ModelList<StructuralLineEntry>* structural_lines() override { return &structural_lines_; }
    std::vector<std::pair<SceneObjectKey, QString>>* scene_object_z_orders() override { return &scene_object_z_orders_; }
    SceneStyleOverrideMap* scene_object_style_overrides() override
    {
        return &scene_object_style_overrides_;
    }

    // Executes; records the command unless it applied nothing (and then leaves the
    // project flag alone). Errors of execute() propagate, nothing recorded.
    bool execute_command(CommandPtr command) override;
    void record_executed_command(CommandPtr command) override;
    std::size_t undo_history_size() const override { return undo_stack.size(); }
    void drop_undo_entries_above(std::size_t size) override
    {
        if (undo_stack.size() > size)
            undo_stack.resize(size);
    }
    // Undo / redo of the newest entry; false when the stack is empty.
    bool undo_last();
    bool redo_last();
};
