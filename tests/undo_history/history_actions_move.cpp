// Editing > Move on the canvas: a few objects selected (survey points, contours, drawing
// elements, structural lines) or one picked first, then a base and a target clicked
// somewhere (snapping where they fall), now and then the same place twice, or the mode
// left by the right button.
#include "history_harness.h"

#include "canvas/drawing_widget.h"
#include "selection/scene_object_key.h"

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

std::size_t pick(Rng& rng, std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); }

} // namespace

std::optional<SceneObjectKey> movable_key(MainWindow& w, std::mt19937_64& rng)
{
    switch (below(rng, 4)) {
    case 0:
        if (!w.project().draw_elements.empty())
            return scene_key("draw", {qint64(w.project().draw_elements[pick(rng, w.project().draw_elements.size())]->uid)});
        break;
    case 1:
        if (!w.project().structural_lines.empty())
            return scene_key("struct_line", {qint64(pick(rng, w.project().structural_lines.size()))});
        break;
    case 2:
        if (!w.project().elevation_contours.empty()) {
            const std::size_t level = pick(rng, w.project().elevation_contours.size());
            if (!w.project().elevation_contours[level].polylines.empty())
                return scene_key("contour",
                                 {qint64(level), qint64(pick(rng, w.project().elevation_contours[level].polylines.size()))});
        }
        break;
    default:
        if (!w.project().points.empty())
            return scene_key("point", {w.project().points[pick(rng, w.project().points.size())]->name});
    }
    return std::nullopt;
}

namespace {

// Set directly, as the Delete actions do: the selection is canvas state that the move
// empties and its undo gives back.
void select_for_move(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    std::vector<SceneObjectKey> keys;
    for (int n = 1 + below(rng, 3); n > 0; --n)
        if (const std::optional<SceneObjectKey> key = movable_key(w, rng))
            keys.push_back(*key);
    w.drawing_widget->selection().selected_scene_object_keys = keys;
}

void run_move(Driver& d, Rng& rng);

// With nothing selected the first click picks the object to move. A pick that ends in no
// move leaves its selection behind, which no undo takes back: a step that recorded
// nothing gives the selection back, so that the older states stay comparable.
void move_objects(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    const std::vector<SceneObjectKey> selection = w.drawing_widget->selection().selected_scene_object_keys;
    const std::size_t depth = w.project().undo_stack.size();
    run_move(d, rng);
    if (w.project().undo_stack.size() == depth)
        w.drawing_widget->selection().selected_scene_object_keys = selection;
}

void run_move(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    const bool pick = w.drawing_widget->selection().selected_scene_object_keys.empty();
    w.menu_cad_edit_move();
    d.view_site();
    if (pick)
        d.click(Qt::LeftButton, d.somewhere(rng));
    const QPoint base = d.somewhere(rng);
    d.click(Qt::LeftButton, base);
    if (chance(rng, 10)) {
        d.click(Qt::RightButton, d.somewhere(rng));
        return;
    }
    const QPoint target = chance(rng, 10) ? base : d.somewhere(rng);
    d.move(target);
    d.click(Qt::LeftButton, target);
    if (w.drawing_widget->tools().is(ToolId::edit_move))
        d.click(Qt::RightButton, d.somewhere(rng));
}

} // namespace

std::vector<Action> move_actions()
{
    return {
        {"select_for_move", 2, StepKind::outside, plain(select_for_move)},
        {"edit_move", 5, StepKind::command, plain(move_objects)},
    };
}

} // namespace undo_history
