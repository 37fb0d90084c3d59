#pragma once
// The uniform picture of a picked object that Split, Connect and Smooth polyline work on:
// a vertex path, an arc or a full circle in world (east, north) metres, read from the
// record a scene key names.
#include "canvas/canvas_types.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_targets_gui.h"
#include "geometry/boundary_spec.h"

#include <functional>
#include <memory>

#include <optional>
#include <variant>

class CanvasToolView;
class Workbench;

namespace edit_split {

using edit_trim::Polyline;

struct SplitPath {
    Polyline vertices; // at least 2; a closed ring repeats its first vertex
};
struct SplitArc {
    double cx = 0, cy = 0, radius = 0, start_deg = 0, end_deg = 0; // end < start: clockwise
};
struct SplitCircle {
    double cx = 0, cy = 0, radius = 0;
};
using SplitTargetGeometry = std::variant<SplitPath, SplitArc, SplitCircle>;

// Nothing when the key names no record or the record is no split target (a closed
// polygon, area outlines and fills, points, texts, signs ...).
std::optional<SplitTargetGeometry> _split_target_geometry(Workbench& mw, const SceneObjectKey& key);
// The vertex path of the key when its geometry has that form.
std::optional<Polyline> split_target_path(Workbench& mw, const SceneObjectKey& key);

// The point of the target nearest a click (east, north), and the part a split between two
// such points would remove, for the preview (edit/split_tool_gui.cpp).
std::optional<QPointF> project_split_point(Workbench& mw, const SceneObjectKey& key, QPointF click);
std::vector<QPointF> split_preview_path(Workbench& mw, const SceneObjectKey& key, QPointF p1, QPointF p2);

// Runs the steps as the command `make` builds from the refreshed apply and undo steps
// (each ends with the canvas refresh); true when it was recorded. The command clears the
// selection: its undo gives back the selection its last run found (the first run finds the
// one its mode started with), its redo clears it again.
using MakeStepCommand =
    std::function<std::unique_ptr<edit_runtime::EditStepCommand>(std::function<void()>, std::function<void()>)>;
bool run_step_command(Workbench& mw, CanvasToolView& w, const QString& kind, edit_trim::EditSteps steps,
                      const MakeStepCommand& make);

} // namespace edit_split
