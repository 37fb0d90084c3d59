// The canvas seen by the line edits: its trim pick, the picked object's boundary in the
// canvas's view and the view's mapping.
#include "canvas/drawing_widget.h"
#include "edit/boundary_edit_tool.h"
#include "edit/edit_model_gui.h"

namespace {

// Holds a plain reference to the canvas, which must outlive the view. Each call asks the canvas
// afresh, so a view kept across zooms or edits returns no stored results.
class DrawingWidgetLineEditView : public LineEditView {
public:
    explicit DrawingWidgetLineEditView(DrawingWidget& w) : w_(w) {}
    std::shared_ptr<const SceneObject> nearest_line_object(const QPointF& screen) override
    {
        return w_.scene()._find_nearest_trim_scene_object(screen);
    }
    std::optional<BoundarySpec> boundary_of(const SceneObject& object) override
    {
        return boundary_from_picked_object(w_.tools().view(), w_.workbench(), object);
    }
    std::optional<QPointF> press_world(const QPointF& screen) override
    {
        // The mapping is built at each press; without a valid one the press has no plan position
        // and gives nothing.
        const SceneState state = w_._build_scene_state();
        if (!state.valid)
            return std::nullopt;
        return edit_trim::screen_to_world_static(screen, &state);
    }
    void ready_preview_hooks() override { w_.paint_pipeline(); }

private:
    DrawingWidget& w_;
};

} // namespace

// The caller owns the returned view; the canvas keeps no pointer to it here.
std::unique_ptr<LineEditView> make_line_edit_view(DrawingWidget& canvas)
{
    return std::make_unique<DrawingWidgetLineEditView>(canvas);
}
