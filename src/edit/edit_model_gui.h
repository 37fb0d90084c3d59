#pragma once
// The edit kernel's view of the project's records, and the boundary of an object picked
// on the canvas.
#include "edit/boundary_lookup.h"

#include <optional>

class DrawingWidget;
class Project;
class Workbench;
struct SceneObject;

// The project's lists by scene-key kind; the lists stay the project's (no copies).
edit_trim::EditModel edit_model_of(Project& project);
edit_trim::EditModel edit_model_of(Workbench& workbench);
// The spec of an object picked on the canvas: its stored geometry, else its on-screen
// form in the canvas's current view; nothing without a valid view.
std::optional<edit_trim::BoundarySpec> boundary_from_picked_object(DrawingWidget& canvas, const SceneObject& object);
