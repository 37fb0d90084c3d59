#pragma once
// What the scene objects read of the canvas they belong to: the project and workbench it
// paints for, the View switches, the frame's mapping, theme and point size, the selection,
// the active tool and the tools (for a text edit in progress) and the element hooks. The canvas's own caches and painters that take the canvas itself are reached
// through widget(), which the scene hands on and never opens.
#include "model/scene_state.h"

#include <memory>

class DrawingWidget;
class Project;
class QString;
class EditTextTool;
class Selection;
class ToolRegistry;
class Workbench;
struct ElementHooks;

class SceneCanvas {
public:
    virtual ~SceneCanvas() = default;
    virtual DrawingWidget& widget() const = 0;
    virtual Project& project() const = 0;
    virtual Workbench* workbench() const = 0;
    virtual bool _is_layer_visible(const QString& action_name) const = 0;
    // The theme of the frame being painted.
    virtual bool cached_dark_theme() const = 0;
    virtual int point_size() const = 0;
    virtual SceneState _build_scene_state() const = 0;
    virtual Selection& selection() const = 0;
    virtual ToolRegistry& tools() const = 0;
    virtual ElementHooks& element_hooks() const = 0;
    // Edit text, for a text edited in place (edit/edit_tools.h).
    virtual const EditTextTool& text_edit() const = 0;
};

// The canvas as its scene sees it (canvas/drawing_widget_scene.cpp).
std::unique_ptr<SceneCanvas> make_scene_canvas(DrawingWidget& canvas);
