#pragma once
// The plain workbench of the tool, command, selection and canvas tests that need no
// window: the project of PlainSurfaceHost with an executor like the window's (revisions
// move with every change, view commands stay out of the history, the automatic TIN
// upkeep follows each recorded command), a selection list that joins the project's keyed
// state in what the commands renumber (in the program the canvas holds it), Edit > Undo
// and Redo; and the canvas as the tools see it (PlainToolView: 1 px is 0.1 m, the screen
// origin at (east 0, north 0), y downward, no snap, the project's drawing elements) with
// the tool registry over both. common/plain_canvas.h puts a real canvas over it.
#include "canvas/history_refresh_scope.h"
#include "edit/boundary_edit_tool.h"
#include "input/canvas_tool.h"
#include "input/tool_registry.h"
#include "input/tools/draw_element_commands.h"
#include "surface/local_tin_updates.h"
#include "surface/surface_host.h"
#include "surface/tin_upkeep.h"
#include "surface/tin_surface.h"

#include <QPoint>
#include <QPointF>

#include <memory>
#include <optional>
#include <vector>

class PlainBench : public PlainSurfaceHost {
public:
    // The selected scene-object keys, renumbered with the rest of the keyed state.
    std::vector<SceneObjectKey> selection;

    SceneKeyedRefs scene_keyed_state() override
    {
        Project& p = project();
        SceneKeyedRefs r{&selection, &p.scene_object_z_orders, &p.deleted_scene_object_keys,
                         &p.scene_object_style_overrides, &p._point_label_offsets_world, {}};
        r.hidden_changed = [&p] { ++p._deleted_scene_keys_revision; };
        return r;
    }
    // The window's executor: every change moves the model revision (and the survey
    // revision unless it changes drawing elements only); a view command runs outside the
    // history. Errors of execute() propagate, nothing recorded.
    bool execute_command(CommandPtr command) override
    {
        const HistoryRefreshScope refresh_scope;
        if (!command)
            return false;
        command->applied_nothing = false;
        if (command->isViewCommand()) {
            command->execute();
            return true;
        }
        bump_revisions(*command);
        command->execute();
        if (command->applied_nothing)
            return false;
        Command* cmd = command.get();
        record_executed_command(std::move(command));
        try {
            auto_rebuild_tin_after_command(*this, cmd);
        } catch (...) {
            local_tin_batch_state().reset();
        }
        return true;
    }
    void record_manual_command(CommandPtr command) override
    {
        if (command)
            bump_revisions(*command);
        record_executed_command(std::move(command));
    }
    void undo_last_action() override { undo_last(); }
    void redo_last_action() { redo_last(); }
    // Edit > Undo and Redo as the window's: the revisions move, and the canvas is
    // refreshed within the step.
    bool undo_last()
    {
        const HistoryRefreshScope refresh_scope;
        if (!undo_stack.empty())
            bump_revisions(*undo_stack.back());
        const bool done = PlainSurfaceHost::undo_last();
        if (done)
            refresh_canvas();
        return done;
    }
    bool redo_last()
    {
        const HistoryRefreshScope refresh_scope;
        if (!redo_stack.empty())
            bump_revisions(*redo_stack.back());
        const bool done = PlainSurfaceHost::redo_last();
        if (done)
            refresh_canvas();
        return done;
    }
    // The window's height of the TIN under a point.
    double interpolate_height_from_surface(double north, double east) override
    {
        if (project().tin_triangles.empty())
            return 0.0;
        return height_lookup.interpolate_height_from_surface(project().tin_triangles, north, east);
    }

private:
    TinHeightLookup height_lookup;
    void refresh_canvas()
    {
        if (WorkbenchCanvas* c = canvas())
            c->refresh_view();
    }
    void bump_revisions(const Command& command)
    {
        ++project().model_revision;
        if (!command.changes_drawing_only())
            ++project().survey_revision;
    }
};

class PlainToolView : public CanvasToolView {
public:
    static constexpr double kMetresPerPixel = 0.1;

    explicit PlainToolView(Workbench& bench) : bench_(bench) {}
    // The (east, north) under a widget position; nothing without survey points.
    static std::optional<QPointF> world_at(const Workbench& bench, const QPointF& s)
    {
        if (bench.project().points.empty())
            return std::nullopt;
        return QPointF(s.x() * kMetresPerPixel, -s.y() * kMetresPerPixel);
    }
    std::optional<QPointF> pick_world(const QPoint& s) override { return world_at(bench_, s); }
    std::optional<QPointF> world_to_screen(const QPointF& en) override
    {
        return QPointF(en.x() / kMetresPerPixel, -en.y() / kMetresPerPixel);
    }
    void repaint() override { ++repaints; }
    std::shared_ptr<DrawElementHost> draw_host() override { return std::make_shared<Elements>(bench_); }
    QPoint pointer() const override { return pointer_at; }

    int repaints = 0;
    QPoint pointer_at;

private:
    class Elements : public DrawElementHost {
    public:
        explicit Elements(Workbench& bench) : bench_(bench) {}
        ModelList<DrawElementPtr>& draw_elements() override { return bench_.project().draw_elements; }
        void set_project_dirty() override { bench_.set_project_dirty(true); }
        void repaint() override {}

    private:
        Workbench& bench_;
    };
    Workbench& bench_;
};

// The line edits' view of a canvas with no linear objects under any press.
class PlainLineEditView : public LineEditView {
public:
    explicit PlainLineEditView(Workbench& bench) : bench_(bench) {}
    std::shared_ptr<const SceneObject> nearest_line_object(const QPointF&) override { return nullptr; }
    std::optional<BoundarySpec> boundary_of(const SceneObject&) override { return std::nullopt; }
    std::optional<QPointF> press_world(const QPointF& screen) override
    {
        return PlainToolView::world_at(bench_, screen);
    }

private:
    Workbench& bench_;
};

// A plain workbench with the tool registry of a canvas over it.
struct PlainToolBench {
    PlainBench bench;
    ToolRegistry tools{&bench, std::make_unique<PlainToolView>(bench), std::make_unique<PlainLineEditView>(bench)};
    PlainToolView& view() { return static_cast<PlainToolView&>(tools.view()); }
};
