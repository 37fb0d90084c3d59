#include "canvas/drawing_widget.h"

#include "canvas/paint_element_hooks.h"
#include "edit/split_target_gui.h"
#include "geometry/trim_primitives.h"

// The picked trim or extend boundary is drawn from the kernel's chain of its spec; the
// split preview asks the canvas's project at the time it paints.
void DrawingWidget::_install_edit_trim_hooks()
{
    ElementHooks& eh = element_hooks();
    eh.trim_boundary_chain_world = [](const BoundarySpec& spec) { return edit_trim::trim_boundary_overlay_chain(spec); };
    eh.project_split_point = [this](const SceneObjectKey& key, const QPointF& world) -> std::optional<QPointF> {
        if (!workbench())
            return std::nullopt;
        return edit_split::project_split_point(*workbench(), key, world);
    };
    eh.split_preview_path = [this](const SceneObjectKey& key, const QPointF& a, const QPointF& b) {
        if (!workbench())
            return std::vector<QPointF>{};
        return edit_split::split_preview_path(*workbench(), key, a, b);
    };
}
