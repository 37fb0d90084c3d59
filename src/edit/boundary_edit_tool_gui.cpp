/*
 * Runs a two-stage pick that trims or extends lines against a chosen boundary. A left press finds
 * the nearest line object; in the "boundary" stage that object is turned into a stored spec and
 * key, and in the "targets" stage it goes, with the press point in world coordinates, to the
 * operation of the current mode. TRIM and EXTEND differ in their prompts, failure text and
 * operation function, while the flow is shared. Lookups on the canvas go through LineEditView,
 * whose implementation here wraps a DrawingWidget.
 */
#include "edit/boundary_edit_tool_gui.h"

#include "canvas/drawing_widget.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_trim_gui.h"

#include <QMouseEvent>

namespace {

const Tr3 NO_OBJECT{"Линейный объект не найден.", "No linear object found.", "未找到線對象。"};
const Tr3 NO_BOUNDARY{"Не удалось построить базовую линию.", "Could not build the boundary line.", "無法建立邊界線。"};
const Tr3 SAME_OBJECT{"Выберите другой объект (не базовую линию).", "Pick a different object (not the boundary line).",
                      "請選擇其他對象（非邊界線）。"};

const BoundaryEditTool::Mode TRIM{
    {"Выберите базовую линию обрезки", "Select the boundary trim line", "請選擇修剪邊界線"},
    {"Выберите объекты обрезания (ЛКМ — со стороны удаляемой части). ПКМ — завершить.",
     "Pick objects to trim (LMB on the side to remove). RMB to finish.",
     "請選擇要修剪的對象（左鍵在要刪除的一側）。右鍵結束。"},
    {"Обрезка не выполнена: нет пересечения с базовой линией или объект не подходит.",
     "Trim failed: no intersection with the boundary or unsupported object.", "修剪失敗：與邊界無交點或不支援的對象。"},
    &edit_trim::perform_trim_operation};

const BoundaryEditTool::Mode EXTEND{
    {"Выберите базовую линию удлинения", "Select the boundary line to extend to", "請選擇延伸邊界線"},
    {"Выберите объекты удлинения (ЛКМ ближе к удлиняемому концу). ПКМ — завершить.",
     "Pick objects to extend (LMB near the endpoint to extend). RMB to finish.",
     "請選擇要延伸的對象（左鍵靠近要延伸的端點）。右鍵結束。"},
    {"Удлинение не выполнено: нет пересечения с продолжением или объект не подходит.",
     "Extend failed: no intersection with the extension or unsupported object.", "延伸失敗：延伸線無交點或不支援的對象。"},
    &edit_trim::perform_extend_operation};

class DrawingWidgetLineEditView : public LineEditView {
public:
    explicit DrawingWidgetLineEditView(DrawingWidget& w) : w_(w) {}
    std::shared_ptr<const SceneObject> nearest_line_object(const QPointF& screen) override
    {
        return w_._find_nearest_trim_scene_object(screen);
    }
    std::optional<BoundarySpec> boundary_of(const SceneObject& object) override
    {
        return boundary_from_picked_object(w_, object);
    }
    std::optional<QPointF> press_world(const QPointF& screen) override
    {
        const SceneState state = w_._build_scene_state();
        // Without a valid view there is no world point, and pick_target then drops the press
        // without a message.
        if (!state.valid)
            return std::nullopt;
        return edit_trim::screen_to_world_static(screen, &state);
    }
    DrawingWidget* canvas() override { return &w_; }

private:
    // Held by reference and not owned, so the canvas must outlive the view.
    DrawingWidget& w_;
};

} // namespace

TrimTool::TrimTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view)
    : BoundaryEditTool(workbench, view, edit_view, TRIM)
{
}

ExtendTool::ExtendTool(Workbench* workbench, CanvasToolView& view, LineEditView& edit_view)
    : BoundaryEditTool(workbench, view, edit_view, EXTEND)
{
}

void BoundaryEditTool::start()
{
    stage = QStringLiteral("boundary");
    // A boundary left from an earlier run must not serve the new one, so both the spec and its key
    // are cleared before the prompt.
    boundary_spec.reset();
    boundary_key.reset();
    show_prompt();
}

void BoundaryEditTool::stop()
{
    stage.reset();
    boundary_spec.reset();
    boundary_key.reset();
}

void BoundaryEditTool::show_prompt()
{
    if (in_stage("boundary"))
        status(mode_.boundary_prompt);
    else if (in_stage("targets"))
        status(mode_.targets_prompt);
}

bool BoundaryEditTool::press(const QMouseEvent& event)
{
    // Other buttons are reported as not handled, which leaves the right click named in the prompts
    // to the caller.
    if (event.button() != Qt::LeftButton)
        return false;
    pick_at(event.localPos());
    return true;
}

void BoundaryEditTool::pick_at(const QPointF& screen)
{
    const std::shared_ptr<const SceneObject> object = edit_view_.nearest_line_object(screen);
    // An object with an empty key kind counts as a miss, because the same-object test and the
    // operation both identify the target by its key.
    if (!object || object->key.kind.isEmpty()) {
        status(tr(NO_OBJECT), 3000);
        return;
    }
    if (in_stage("boundary"))
        pick_boundary(*object);
    else if (in_stage("targets"))
        pick_target(*object, screen);
}

void BoundaryEditTool::pick_boundary(const SceneObject& object)
{
    const std::optional<BoundarySpec> spec = edit_view_.boundary_of(object);
    // A refusal leaves the stage at "boundary", so the next press can try another line.
    if (!spec) {
        status(tr(NO_BOUNDARY), 3000);
        return;
    }
    // The spec is worked out once, at this pick, and serves all the targets that follow; later
    // presses do not rebuild it from the object.
    boundary_spec = std::make_shared<BoundarySpec>(*spec);
    boundary_key = object.key;
    stage = QStringLiteral("targets");
    show_prompt();
    view().repaint();
}

void BoundaryEditTool::pick_target(const SceneObject& object, const QPointF& screen)
{
    const std::optional<QPointF> world = edit_view_.press_world(screen);
    if (!world)
        return;
    // The boundary must not be cut or extended against itself; the stage stays as it is, so
    // another target can be picked.
    if (boundary_key && object.key == *boundary_key) {
        status(tr(SAME_OBJECT), 3000);
        return;
    }
    // This local shared pointer keeps the spec alive through the operation even if something it
    // triggers calls stop(), which resets the member.
    const std::shared_ptr<BoundarySpec> spec = boundary_spec;
    if (!spec || !workbench())
        return;
    // Success and failure both leave the "targets" stage in place, so one boundary can serve many
    // picks.
    if (!mode_.operation(*workbench(), edit_view_.canvas(), *spec, object.key, *world))
        status(tr(mode_.failure), 4000);
}

std::unique_ptr<LineEditView> make_line_edit_view(DrawingWidget& canvas)
{
    return std::make_unique<DrawingWidgetLineEditView>(canvas);
}
