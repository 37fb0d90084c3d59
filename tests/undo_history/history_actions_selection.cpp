// Select mode on the canvas: clicks that enter Select mode or toggle objects, a window
// over part of the site, and Bring to front / Send to back from the Select-mode menu.
// None of it records history or marks the project changed: a selection changes like a
// refused command's, and the buckets like an edit outside the history; they are what
// later deletions must renumber and their undo put back.
#include "history_harness.h"

#include "canvas/drawing_widget.h"
#include "common/canvas_menus.h"

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

void pick_objects(Driver& d, Rng& rng)
{
    for (int k = 1 + below(rng, 3); k > 0; --k)
        d.click(Qt::LeftButton, d.somewhere(rng));
}

void select_by_window(Driver& d, Rng& rng)
{
    DrawingWidget* w = d.window().drawing_widget;
    if (!w->tools().is(ToolId::edit_select))
        pick_objects(d, rng);
    if (!w->tools().is(ToolId::edit_select))
        return;
    canvas_right_menu(w, QString::fromUtf8("Выбрать рамкой"), d.somewhere(rng));
    d.click(Qt::LeftButton, d.somewhere(rng));
    d.click(Qt::LeftButton, d.somewhere(rng));
}

void order_selection(Driver& d, Rng& rng)
{
    pick_objects(d, rng);
    if (!d.window().drawing_widget->tools().is(ToolId::edit_select))
        return;
    const char* item = chance(rng, 50) ? "На самый верх" : "На самый низ";
    canvas_right_menu(d.window().drawing_widget, QString::fromUtf8(item), d.somewhere(rng));
}

} // namespace

std::vector<Action> selection_actions()
{
    return {
        {"select_by_clicks", 2, StepKind::command, plain(pick_objects)},
        {"select_by_window", 2, StepKind::command, plain(select_by_window)},
        {"order_selection", 3, StepKind::outside, plain(order_selection)},
    };
}

} // namespace undo_history
