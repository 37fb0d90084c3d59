#pragma once
// Trim to line and Extend to line as canvas tools: pick the boundary, then any number of
// targets against it, each edited by one undoable command, until the tool stops. The
// stage, the boundary and its key are the tool's; the canvas's view of the edits is
// canvas/line_edit_view_gui.cpp.
#include "app/menu_texts.h"
#include "geometry/boundary_spec.h"
#include "input/canvas_tool.h"
#include "selection/scene_object.h"

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

// What the line edits ask of the canvas beyond the tool view.
class LineEditView {
public:
    virtual ~LineEditView() = default;
    // The linear object nearest a press, or nothing.
    virtual std::shared_ptr<const SceneObject> nearest_line_object(const QPointF& screen) = 0;
    // The boundary an object gives: its stored geometry, else its form in the view.
    virtual std::optional<BoundarySpec> boundary_of(const SceneObject& object) = 0;
    // The plan (east, north) under a press; nothing without a valid view.
    virtual std::optional<QPointF> press_world(const QPointF& screen) = 0;
    // The canvas's paint hooks made, through which the split preview is drawn.
    virtual void ready_preview_hooks() {}
};

class BoundaryEditTool : public CanvasTool {
public:
    // One edit of a target; true when a command ran.
    // The canvas the edit refreshes may be null.
    using Operation = bool (*)(Workbench&, CanvasToolView*, const BoundarySpec&, const SceneObjectKey&, QPointF);
    struct Mode {
        ToolId id;
        Tr3 boundary_prompt;
        Tr3 targets_prompt;
        Tr3 failure;
        Operation operation;
    };
    BoundaryEditTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view, const Mode& mode)
        : CanvasTool(workbench, view), edit_view_(edit_view), mode_(mode)
    {
    }

    // "boundary", then "targets"; nothing while the tool is off.
    std::optional<QString> stage;
    std::shared_ptr<BoundarySpec> boundary_spec;
    std::optional<SceneObjectKey> boundary_key;

    // The tool made the active one, in its boundary stage, with its prompt.
    void start() override;
    // The tool switched off, its stage and picks cleared.
    void stop() override;
    // The prompt of the current stage.
    void show_prompt();
    // A left press picks the boundary, then a target; other buttons are not taken.
    bool press(const QMouseEvent& event) override;
    // The pick at a widget position (the press's).
    void pick_at(const QPointF& screen);

    bool in_stage(const char* s) const { return stage && *stage == QLatin1String(s); }

private:
    void clear();
    void pick_boundary(const SceneObject& object);
    void pick_target(const SceneObject& object, const QPointF& screen);
    LineEditView& edit_view_;
    Mode mode_;
};

// The two tools with their texts and edits (edit/trim_extend_tools_gui.cpp).
class TrimTool : public BoundaryEditTool {
public:
    TrimTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view);
    std::optional<QString>& edit_trim_stage = stage;
    std::shared_ptr<BoundarySpec>& edit_trim_boundary_spec = boundary_spec;
    std::optional<SceneObjectKey>& edit_trim_boundary_key = boundary_key;
};

class ExtendTool : public BoundaryEditTool {
public:
    ExtendTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view);
    std::optional<QString>& edit_extend_stage = stage;
    std::shared_ptr<BoundarySpec>& edit_extend_boundary_spec = boundary_spec;
    std::optional<SceneObjectKey>& edit_extend_boundary_key = boundary_key;
};
