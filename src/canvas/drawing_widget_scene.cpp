#include "selection/scene_canvas.h"

#include "canvas/drawing_widget.h"
#include "edit/edit_tools.h"

namespace {

class DrawingWidgetSceneCanvas : public SceneCanvas {
public:
    // The text edit is made here, on the interface thread (its caret timer lives there);
    // the frames laid out on the canvas workers read it without the registry.
    explicit DrawingWidgetSceneCanvas(DrawingWidget& w) : w_(w), text_edit_(w.tools().get<EditTextTool>()) {}
    DrawingWidget& widget() const override { return w_; }
    Project& project() const override { return w_.project(); }
    Workbench* workbench() const override { return w_.workbench(); }
    bool _is_layer_visible(const QString& action_name) const override { return w_._is_layer_visible(action_name); }
    bool cached_dark_theme() const override { return w_._cached_dark_theme; }
    int point_size() const override { return w_.point_size; }
    SceneState _build_scene_state() const override { return w_._build_scene_state(); }
    Selection& selection() const override { return w_.selection(); }
    ToolRegistry& tools() const override { return w_.tools(); }
    ElementHooks& element_hooks() const override { return w_.element_hooks(); }
    const EditTextTool& text_edit() const override { return text_edit_; }

private:
    DrawingWidget& w_;
    const EditTextTool& text_edit_;
};

} // namespace

std::unique_ptr<SceneCanvas> make_scene_canvas(DrawingWidget& canvas)
{
    return std::make_unique<DrawingWidgetSceneCanvas>(canvas);
}
