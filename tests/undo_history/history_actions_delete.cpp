// Editing > Delete: pick-to-delete clicks on whatever lies there (points, contours,
// drawing elements, nothing), and a selection of existing and stale keys deleted at once.
#include "history_harness.h"

#include "canvas/drawing_widget.h"
#include "selection/scene_object_key.h"

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

std::size_t pick(Rng& rng, std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); }

// A key of something that exists now: the selection only ever names such objects.
std::optional<SceneObjectKey> some_delete_key(MainWindow& w, Rng& rng)
{
    switch (below(rng, 4)) {
    case 0:
        if (!w.project().elevation_contours.empty()) {
            const std::size_t level = pick(rng, w.project().elevation_contours.size());
            if (!w.project().elevation_contours[level].polylines.empty())
                return scene_key("contour", {qint64(level), qint64(pick(rng, w.project().elevation_contours[level].polylines.size()))});
        }
        break;
    case 1:
        if (!w.project().draw_elements.empty())
            return scene_key("draw", {qint64(w.project().draw_elements[pick(rng, w.project().draw_elements.size())]->uid)});
        break;
    case 2:
        if (!w.project().structural_lines.empty())
            return scene_key("struct_line", {qint64(pick(rng, w.project().structural_lines.size()))});
        break;
    default:
        if (!w.project().points.empty())
            return scene_key("point", {w.project().points[pick(rng, w.project().points.size())]->name});
    }
    return std::nullopt;
}

void delete_by_picks(Driver& d, Rng& rng)
{
    // With a selection the item deletes it at once, and the clicks fall on an idle canvas.
    d.window().menu_cad_edit_delete();
    const int clicks = 1 + below(rng, 3);
    for (int i = 0; i < clicks; ++i)
        d.click(Qt::LeftButton, d.somewhere(rng));
    d.click(Qt::RightButton, d.somewhere(rng));
}

// Set directly (picking is Select mode's business); the selection is canvas state that
// the later commands carry along and their undo restores.
void select_for_delete(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    std::vector<SceneObjectKey> keys;
    const int n = 1 + below(rng, 4);
    for (int i = 0; i < n; ++i)
        if (const std::optional<SceneObjectKey> key = some_delete_key(w, rng))
            keys.push_back(*key);
    w.drawing_widget->selection().selected_scene_object_keys = keys;
}

void delete_selection(Driver& d, Rng&)
{
    if (!d.window().drawing_widget->selection().selected_scene_object_keys.empty())
        d.window().menu_cad_edit_delete();
}

} // namespace

std::vector<Action> delete_actions()
{
    return {
        {"delete_by_picks", 3, StepKind::command, plain(delete_by_picks)},
        {"select_for_delete", 3, StepKind::outside, plain(select_for_delete)},
        {"delete_selection", 3, StepKind::command, plain(delete_selection)},
    };
}

} // namespace undo_history
