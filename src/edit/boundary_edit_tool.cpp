/*
 * Runs a two-stage pick on the canvas: a left press fixes the boundary, then further presses hand
 * targets to the mode's operation. Each press goes through pick_at, which finds the nearest linear
 * object and lets the stage choose between pick_boundary and pick_target. A failed pick shows a
 * message or is dropped, and the stage stays as it was.
 */
#include "edit/boundary_edit_tool.h"

#include <QMouseEvent>

namespace {

const Tr3 NO_OBJECT{"Линейный объект не найден.", "No linear object found.", "未找到線對象。"};
const Tr3 NO_BOUNDARY{"Не удалось построить базовую линию.", "Could not build the boundary line.", "無法建立邊界線。"};
const Tr3 SAME_OBJECT{"Выберите другой объект (не базовую линию).", "Pick a different object (not the boundary line).",
                      "請選擇其他對象（非邊界線）。"};

} // namespace

void BoundaryEditTool::start()
{
    begin_tool_mode(
        view(), mode_.id,
        [this] {
            // Must come before the stage is set, since clear() resets the stage too and picks
            // would then do nothing.
            clear();
            stage = QStringLiteral("boundary");
        },
        [this] { show_prompt(); });
}

void BoundaryEditTool::stop()
{
    end_tool_mode(view(), workbench(), [this] {
        view().deactivate_tool(mode_.id);
        clear();
    });
}

void BoundaryEditTool::clear()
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
    if (event.button() != Qt::LeftButton)
        return false;
    pick_at(event.localPos());
    return true;
}

void BoundaryEditTool::pick_at(const QPointF& screen)
{
    const std::shared_ptr<const SceneObject> object = edit_view_.nearest_line_object(screen);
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
    if (!spec) {
        status(tr(NO_BOUNDARY), 3000);
        return;
    }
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
    // Compared by key, so a second press on the boundary itself never reaches the operation.
    if (boundary_key && object.key == *boundary_key) {
        status(tr(SAME_OBJECT), 3000);
        return;
    }
    // This local pointer keeps the boundary alive during the operation, even if clear() resets the
    // member meanwhile.
    const std::shared_ptr<BoundarySpec> spec = boundary_spec;
    if (!spec || !workbench())
        return;
    // The stage is not changed here, so the next press tries another target against the same
    // boundary.
    if (!mode_.operation(*workbench(), &view(), *spec, object.key, *world))
        status(tr(mode_.failure), 4000);
}
