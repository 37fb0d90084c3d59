#pragma once
// The workbench as the surface functions see it, and its plain implementation. The real
// window and canvas are adapted to it (surface/main_window_surface_host.h); tests and the
// command-line self-check use PlainSurfaceHost, which holds a project of its own.
#include "app/workbench.h"
#include "selection/scene_key_remap.h"

#include <QString>

#include <optional>
#include <vector>

// The surface code's names for the workbench and its canvas (app/workbench.h), which
// began as this interface.
using SurfaceCanvas = WorkbenchCanvas;

class SurfaceHost : public Workbench {
public:
    SurfaceHost* surface_host() override { return this; }
    // Build TIN over the given boundaries (every boundary when empty); with `points` a
    // partial rebuild for those relief points, never interactive. True when built.
    virtual bool run_build_tin_surface(const std::vector<int>& contour_indices, bool interactive,
                                       const std::vector<PointPtr>* points, bool full_build)
    {
        return false;
    }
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

// The plain workbench: a host that holds its own project, for tests, benchmarks and the
// self-check. Its executor records applied commands on the project's undo stack; the
// fields of the old names are members of that project.
class PlainSurfaceHost : public SurfaceHost {
public:
    Project project_;
    Project& project() override { return project_; }

    ModelList<PointPtr>& points_ = project_.points;
    ModelList<TinTriangle>& tin_triangles_ = project_.tin_triangles;
    LockedEdgeSet& locked_edges_ = project_.locked_edges;
    ModelList<ElevationContour>& elevation_contours_ = project_.elevation_contours;
    std::optional<std::vector<GridNode>>& grid_nodes_ = project_.grid_nodes;
    QString& contour_height_ = project_.contour_height;
    QString& thick_contour_step_ = project_.thick_contour_step;
    QString& survey_scale_ = project_.survey_scale;
    bool& project_dirty = project_.project_dirty;
    std::vector<CommandPtr>& undo_stack = project_.undo_stack;
    std::vector<CommandPtr>& redo_stack = project_.redo_stack;
    ModelList<std::vector<PointPtr>>& completed_contours_ = project_.completed_contours;
    std::optional<std::vector<SurfaceContourMeta>>& surface_contours_ = project_.surface_contours;
    ModelList<StructuralLineEntry>& structural_lines_ = project_.structural_lines;
    std::vector<std::pair<SceneObjectKey, QString>>& scene_object_z_orders_ = project_.scene_object_z_orders;
    SceneStyleOverrideMap& scene_object_style_overrides_ = project_.scene_object_style_overrides;
    SurfaceCanvas* canvas_ = nullptr;

    struct StatusEntry {
        QString text;
        int ms = 0;
    };
    std::vector<StatusEntry> status_messages;
    std::vector<std::pair<QString, QString>> warnings;     // (title, text)
    std::vector<std::pair<QString, QString>> tin_debug;    // (tag, message)
    std::vector<std::pair<QString, QString>> criticals;    // (title, text)
    std::vector<std::pair<QString, QString>> informations; // (title, text)

    // The builds asked of this host, in order; each answered by build_result.
    struct BuildCall {
        std::vector<int> contour_indices;
        bool interactive = true;
        std::optional<std::vector<PointPtr>> points;
        bool full_build = false;
    };
    std::vector<BuildCall> build_calls;
    bool build_result = true;
    bool run_build_tin_surface(const std::vector<int>& contour_indices, bool interactive,
                               const std::vector<PointPtr>* points, bool full_build) override
    {
        build_calls.push_back({contour_indices, interactive,
                               points ? std::optional<std::vector<PointPtr>>(*points) : std::nullopt, full_build});
        return build_result;
    }

    SurfaceCanvas* canvas() override { return canvas_; }
    void show_status(const QString& text, int ms = 0) override { status_messages.push_back({text, ms}); }
    QString status_text() const override { return status_messages.empty() ? QString() : status_messages.back().text; }
    void show_warning(const QString& title, const QString& text) override { warnings.emplace_back(title, text); }
    void log_tin_debug(const QString& tag, const QString& message) override { tin_debug.emplace_back(tag, message); }
    void show_critical(const QString& title, const QString& text) override { criticals.emplace_back(title, text); }
    void show_information(const QString& title, const QString& text) override
    {
        informations.emplace_back(title, text);
    }

    // The newest command set for Repeat (title, run, follows Redo).
    QString last_command_name;
    std::function<void()> last_command;
    bool last_command_supports_redo = false;
    using SurfaceHost::set_last_command;
    void set_last_command(const QString& command_name, std::function<void()> repeat, bool supports_redo = false) override
    {
        last_command_name = command_name;
        last_command = std::move(repeat);
        last_command_supports_redo = supports_redo;
    }

    // Executes; records the command unless it applied nothing (and then leaves the
    // project flag alone). Errors of execute() propagate, nothing recorded.
    bool execute_command(CommandPtr command) override;
    // Undo / redo of the newest entry; false when the stack is empty.
    bool undo_last();
    bool redo_last();
};
