#pragma once
// The canvas's state of a grip drag in progress (CanvasScene::edit_drag_state).
#include "selection/grip_edit.h"
#include "selection/grip_snap_grid.h"

#include "model/surface_records.h"

#include <memory>
#include <optional>
#include <vector>

struct EditDragState {
    // The grabbed grip: its position in the object's grip list, or the model vertex index.
    int control_index = 0;
    // The cursor at the press (not the grip, not snapped), (east, north).
    QPointF start_world;
    grip_edit::DragSnapshot snapshot;
    grip_edit::EditOperationState undo_before;
    // Taken at the press and kept for the whole drag: nothing is rebuilt while it runs.
    std::shared_ptr<const grip_edit::SurveyPointSet> survey_ids;
    std::shared_ptr<const GripSnapGrid> grips;
    // A relief survey point is dragged: it never lands on another survey point.
    bool relief_point = false;
    // The surface boundaries' metadata at the press: a release resyncs it from the
    // boundaries, which an unchanged drag must not leave behind and an undo puts back.
    std::optional<std::vector<SurfaceContourMeta>> surface_contours_before;
};
