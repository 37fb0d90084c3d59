#include "selection/scene_services.h"

#include "canvas/workers.h"
#include "input/tool_registry.h"
#include "selection/canvas_scene.h"
#include "selection/scene_canvas.h"
#include "selection/scene_object.h"
#include "selection/select_tool.h"
#include "selection/selection.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kMostPlacedKeys = 20000;

// The view the canvas shows: its list of selectable objects is made for it anyway by the
// selection overlay of the same frame, whereas another view's would replace it.
bool canvas_view(const SceneCanvas& w, const SceneState& s)
{
    const SceneState v = w._build_scene_state();
    return v.valid && v.width == s.width && v.height == s.height && v.scale == s.scale &&
           v.offset_x == s.offset_x && v.offset_y == s.offset_y && v.min_east == s.min_east &&
           v.min_north == s.min_north && v.padding == s.padding;
}

} // namespace

void CanvasScene::_window_take_selected()
{
    if (_window_label_box)
        _window_label_box->label_revision = canvas().selection().index().kind_revision(QStringLiteral("point_label"));
}

std::optional<QRect> selected_label_box(CanvasScene& scene, const SceneCanvas& w, const SceneState& state,
                                        std::uint64_t points_content)
{
    const SelectionIndex& index = w.selection().index();
    if (!index.has_label_keys())
        return QRect();
    // The box of the window take that is the selection, while its labels stay where
    // they were drawn.
    const std::optional<CanvasScene::WindowLabelBox>& b = scene._window_label_box;
    if (!b || !b->label_revision || *b->label_revision != index.kind_revision(QStringLiteral("point_label")) ||
        b->points_content != points_content || w.tools().get<SelectTool>().grip_drag().edit_drag_state ||
        !(b->handle == scene._selectable_scene_cache_handle(state)))
        return std::nullopt;
    return b->box;
}

std::optional<std::vector<char>> selected_label_rows(CanvasScene& scene, const SceneCanvas& w, const SceneState& state,
                                                     double label_px)
{
    std::vector<char> rows(static_cast<std::size_t>(std::max(0, state.height)), 0);
    const std::vector<SceneObjectKey>& selection = w.selection().selected_scene_object_keys;
    // A window over a dense survey selects labels on most rows it covers, where the layer
    // spends its time anyway: their lookups would cost more than the rows they spare.
    if (selection.size() > kMostPlacedKeys)
        return std::nullopt;
    std::vector<const SceneObjectKey*> labels;
    for (const SceneObjectKey& k : selection)
        if (k.kind == QLatin1String("point_label"))
            labels.push_back(&k);
    if (labels.empty())
        return rows;
    if (w.tools().get<SelectTool>().grip_drag().edit_drag_state || !canvas_view(w, state))
        return std::nullopt;
    const std::shared_ptr<const SelectableSceneObjectMap> map = scene._selectable_map_for_keys(state, selection);
    if (!map)
        return std::nullopt;
    const int workers = labels.size() < 4096 ? 1 : canvas_worker_count();
    std::vector<std::vector<char>> marks(static_cast<std::size_t>(workers));
    std::vector<char> known(static_cast<std::size_t>(workers), 1);
    run_on_workers(workers, [&](int t) {
        std::vector<char>& mine = marks[std::size_t(t)];
        mine.assign(rows.size(), 0);
        const std::size_t begin = labels.size() * std::size_t(t) / std::size_t(workers);
        const std::size_t end = labels.size() * std::size_t(t + 1) / std::size_t(workers);
        for (std::size_t i = begin; i < end; ++i) {
            // A whole label's key, or a part not in the list, is not placed here.
            const SceneObject* o = labels[i]->items.size() == 2 ? map->find(*labels[i]) : nullptr;
            if (!o || o->shape != QLatin1String("text") || o->rotation_deg != 0.0 || !std::isfinite(o->anchor.y())) {
                known[std::size_t(t)] = 0;
                return;
            }
            // Glyphs lie within about 1.25 em above and 0.6 em below the baseline; a
            // generous reach, since a row too many is only drawn again.
            const double px = std::max(label_px, o->font_px);
            const double top = std::floor(o->anchor.y() - 1.5 * px - 4.0);
            const double bottom = std::ceil(o->anchor.y() + 0.8 * px + 4.0);
            const int y0 = static_cast<int>(std::clamp(top, 0.0, double(rows.size())));
            const int y1 = static_cast<int>(std::clamp(bottom + 1.0, 0.0, double(rows.size())));
            std::fill(mine.begin() + y0, mine.begin() + y1, char(1));
        }
    });
    for (std::size_t t = 0; t < marks.size(); ++t) {
        if (!known[t])
            return std::nullopt;
        for (std::size_t y = 0; y < rows.size(); ++y)
            rows[y] |= marks[t][y];
    }
    return rows;
}
