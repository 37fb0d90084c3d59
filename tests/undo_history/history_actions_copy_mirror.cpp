// Editing > Copy and Mirror on the canvas: the selection as other steps left it, or (mostly)
// one object picked by the mode itself, so that no selection is made outside the history;
// Copy clicks a base and none to three targets, Mirror two axis points (now and then the
// same place) and answers 1 or 0, or the mode is left by the right button.
#include "history_harness.h"

#include "canvas/drawing_widget.h"

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

// A run that records nothing (the mode's own pick, the right button) gives the selection
// back, so that the older states stay comparable.
void keeping_selection_unless_recorded(Driver& d, Rng& rng, void (*run)(Driver&, Rng&))
{
    MainWindow& w = d.window();
    const std::vector<SceneObjectKey> selection = w.drawing_widget->selection().selected_scene_object_keys;
    const std::size_t depth = w.project().undo_stack.size();
    run(d, rng);
    if (w.project().undo_stack.size() == depth)
        w.drawing_widget->selection().selected_scene_object_keys = selection;
}

void run_copy(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    const bool pick_first = w.drawing_widget->selection().selected_scene_object_keys.empty();
    w.menu_cad_edit_copy();
    d.view_site();
    if (pick_first)
        d.click(Qt::LeftButton, d.somewhere(rng));
    const QPoint base = d.somewhere(rng);
    d.click(Qt::LeftButton, base);
    for (int n = below(rng, 4); n > 0; --n) {
        const QPoint target = chance(rng, 10) ? base : d.somewhere(rng);
        d.move(target);
        d.click(Qt::LeftButton, target);
    }
    d.click(Qt::RightButton, d.somewhere(rng));
}

void run_mirror(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    const bool pick_first = w.drawing_widget->selection().selected_scene_object_keys.empty();
    w.menu_cad_edit_mirror();
    d.view_site();
    if (pick_first)
        d.click(Qt::LeftButton, d.somewhere(rng));
    const QPoint a = d.somewhere(rng);
    d.click(Qt::LeftButton, a);
    const QPoint b = chance(rng, 10) ? a : d.somewhere(rng);
    d.move(b);
    d.click(Qt::LeftButton, b);
    if (chance(rng, 10)) {
        d.click(Qt::RightButton, d.somewhere(rng));
        return;
    }
    if (chance(rng, 50))
        d.key(Qt::Key_1, QStringLiteral("1"));
    else
        d.key(Qt::Key_0, QStringLiteral("0"));
    if (w.drawing_widget->tools().is(ToolId::edit_mirror))
        d.click(Qt::RightButton, d.somewhere(rng));
}

void copy_objects(Driver& d, Rng& rng) { keeping_selection_unless_recorded(d, rng, run_copy); }
void mirror_objects(Driver& d, Rng& rng) { keeping_selection_unless_recorded(d, rng, run_mirror); }

} // namespace

std::vector<Action> copy_mirror_actions()
{
    return {
        {"edit_copy", 4, StepKind::command, plain(copy_objects)},
        {"edit_mirror", 4, StepKind::command, plain(mirror_objects)},
    };
}

} // namespace undo_history
