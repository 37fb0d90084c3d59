#include "canvas/drawing_widget.h"

#include "canvas/paint_element_hooks.h"
#include "geometry/trim_primitives.h"

// The picked trim or extend boundary is drawn from the kernel's chain of its spec.
void DrawingWidget::_install_edit_trim_hooks()
{
    element_hooks().trim_boundary_chain_world = [](const BoundarySpec& spec) {
        return edit_trim::trim_boundary_overlay_chain(spec);
    };
}
