// The dimension rows of the grip drag: its step, the before/after state and their
// comparison come from the dimension grip code.
#include "cogo/dimension_grip_ops.h"

#include "cogo/dimension_grips.h"
#include "selection/grip_edit.h"

#include <any>

// The drag's step, capture, comparison and restore all go through these four slots. The slots
// reach the list as a plain vector and quietly do nothing for a null parent.
void install_dimension_grip_ops()
{
    grip_edit::DimensionGripOps& ops = grip_edit::dimension_grip_ops();
    // The drag slot doubles as the installed flag.
    if (ops.drag)
        return;
    ops.drag = [](const DrawElementPtr& parent, ModelList<DrawElementPtr>& elements, int grip, QPointF world) {
        if (parent)
            drag_dimension_grip(*parent, elements.vec(), grip, world.x(), world.y());
    };
    ops.capture = [](const DrawElementPtr& parent, const ModelList<DrawElementPtr>& elements) -> std::any {
        if (!parent)
            return {};
        return capture_dimension_edit_state(*parent, elements.vec());
    };
    ops.equal = [](const std::any& a, const std::any& b) {
        // The pointer form of any_cast gives null for an empty or foreign value, so two captures
        // taken without a parent compare as unequal.
        const auto* x = std::any_cast<DimensionEditState>(&a);
        const auto* y = std::any_cast<DimensionEditState>(&b);
        return x && y && dimension_edit_states_equal(*x, *y);
    };
    ops.apply = [](const DrawElementPtr& parent, ModelList<DrawElementPtr>& elements, const std::any& state) {
        if (const auto* s = std::any_cast<DimensionEditState>(&state); s && parent)
            apply_dimension_edit_state(*parent, elements.vec(), *s);
    };
}
