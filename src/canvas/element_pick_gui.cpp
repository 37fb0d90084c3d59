// The canvas's nearest-element pick (the delete-element mode, the profile line pick and
// its hover), in the mapping the canvas draws with.
#include "canvas/annotation_layout.h"
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "selection/draw_element_pick.h"

namespace {

// Short lists are scanned; longer ones keep a grid that one command or undo renews.
constexpr std::size_t kGridFrom = 2000;

} // namespace

DrawElementPtr _find_nearest_draw_element(DrawingWidget& w, const QPoint& pos)
{
    namespace pick = draw_element_pick;
    if (!w.workbench() || w.project().draw_elements.empty() || w.project().points.empty())
        return nullptr;
    const SceneState view = w._build_scene_state();
    if (!view.valid)
        return nullptr;
    const std::vector<DrawElementPtr>& elements = w.project().draw_elements.vec();
    const double k = annotation_scale_k(w.project().survey_scale);
    std::optional<pick::PickHit> hit;
    if (elements.size() < kGridFrom) {
        hit = pick::find_nearest_by_scan(elements, view, QPointF(pos), k);
    } else {
        if (!w.scene()._draw_element_pick_index)
            w.scene()._draw_element_pick_index = std::make_shared<pick::DrawElementPickIndex>();
        const pick::DrawElementPickIndex::Handle h{w.project().draw_elements.generation(), elements.size(),
                                                   w.project().model_revision, k};
        if (!w.scene()._draw_element_pick_index->built_for(h))
            w.scene()._draw_element_pick_index->rebuild(elements, k, h);
        hit = w.scene()._draw_element_pick_index->find_nearest(elements, view, QPointF(pos));
    }
    return hit ? elements[static_cast<std::size_t>(hit->index)] : nullptr;
}
