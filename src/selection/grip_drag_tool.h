#pragma once
// The grip drag of Select: a press on a grip of a selected object takes a snapshot of the
// grabbed record, its before-state and a still picture of the plan without it; every move
// rewrites the record from the snapshot (snapped to a survey point or another object's
// grip); the release records one undo step when the record changed, and Esc (the stop)
// puts it back. Select holds it and hands it its presses; it reaches the canvas through
// CanvasToolView and the project through the workbench.
#include "input/canvas_tool.h"

#include <memory>

struct EditDragState;
namespace grip_edit {
struct EditOperationState;
struct GripModel;
class SurveyPointSet;
} // namespace grip_edit

class GripDragTool : public CanvasTool {
public:
    using CanvasTool::CanvasTool;
    ~GripDragTool() override;

    // The left press on a grip of a selected object begins a drag; true when it did.
    bool press(const QMouseEvent& event) override;
    // A drag step while the left button is held.
    bool move(const QMouseEvent& event) override;
    // The left release ends the drag.
    bool release(const QMouseEvent& event) override;
    // Gives the record back as it was at the press, unrecorded.
    void stop() override;

    bool begin(const QPoint& pos);
    void step(const QPoint& pos);
    void finish();
    void cancel();
    bool in_progress() const { return static_cast<bool>(edit_drag_state); }
    // Puts the record into that state (the undo and redo of a drag's entry).
    void apply_state(const grip_edit::EditOperationState& state);

    // The drag in progress; null between drags.
    std::shared_ptr<EditDragState> edit_drag_state;

private:
    grip_edit::GripModel grip_model(const grip_edit::SurveyPointSet* ids) const;
    QPointF snapped_world(const EditDragState& st, const QPointF& pos, QPointF world);
};
