#pragma once
// The edit kernel's view of the project's records, and the boundary of an object picked
// on the canvas.
#include "edit/boundary_lookup.h"

#include <optional>

class CanvasToolView;
class Project;
class Workbench;
struct SceneObject;

// The project's lists by scene-key kind; the lists stay the project's (no copies).
edit_trim::EditModel edit_model_of(Project& project);
edit_trim::EditModel edit_model_of(Workbench& workbench);
// The spec of an object picked on the canvas: its stored geometry in the workbench's
// project, else its on-screen form in the view's current frame; nothing without a valid
// frame.
std::optional<edit_trim::BoundarySpec> boundary_from_picked_object(CanvasToolView& view, Workbench* workbench,
                                                                   const SceneObject& object);
