// Editing > Rotate and Editing > Scale on the canvas: a few objects selected (survey
// points and their labels, contours, drawing elements, structural lines) or one picked
// first, then a base and a target clicked somewhere (snapping where they fall); Scale
// now and then takes a typed k with Return, good or bad. Both modes are left by the
// right button.
#include "history_harness.h"

#include "canvas/drawing_widget.h"
#include "selection/scene_object_key.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

// Now and then a point label, else what Move takes.
std::optional<SceneObjectKey> some_key(MainWindow& w, Rng& rng)
{
    if (!w.project().points.empty() && chance(rng, 20))
        return scene_key("point_label", {w.project().points[rng() % w.project().points.size()]->name, QStringLiteral("name")});
    return movable_key(w, rng);
}

// A typed k in the strip's field and Return: mostly a usable one, now and then 0, a
// negative one or no number at all.
void type_k(MainWindow& w, Rng& rng)
{
    QLineEdit* field = w._edit_command_strip
                           ? w._edit_command_strip->findChild<QLineEdit*>(QStringLiteral("edit_scale_k"))
                           : nullptr;
    if (!field)
        return;
    static const char* const texts[] = {"2", "0,5", "1.25", "3", "0", "-1", "k"};
    field->setText(QString::fromLatin1(texts[below(rng, 7)]));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
}

// Set directly, as the Move actions do: the selection is canvas state outside the history.
void select_for_transform(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    std::vector<SceneObjectKey> keys;
    for (int n = 1 + below(rng, 3); n > 0; --n)
        if (const std::optional<SceneObjectKey> key = some_key(w, rng))
            keys.push_back(*key);
    w.drawing_widget->selection().selected_scene_object_keys = keys;
}

// Rotate and Scale keep the selection, and their undo and redo put it back: the
// selection they ran on (a pick of the mode's own is not there before it). The right
// button that ends the mode drops it outside the history, so the step ends with the
// selection as the mode held it; a step that recorded nothing gives back the one before.
void transform(Driver& d, Rng& rng, void (MainWindow::*menu)(), bool scale)
{
    MainWindow& w = d.window();
    DrawingWidget& canvas = *w.drawing_widget;
    const std::vector<SceneObjectKey> before = canvas.selection().selected_scene_object_keys;
    const std::size_t depth = w.project().undo_stack.size();
    (w.*menu)();
    d.view_site();
    if (before.empty())
        d.click(Qt::LeftButton, d.somewhere(rng));
    for (int round = 1 + below(rng, 2); round > 0; --round) {
        d.click(Qt::LeftButton, d.somewhere(rng));
        const QPoint target = d.somewhere(rng);
        d.move(target);
        if (scale && chance(rng, 40))
            type_k(w, rng);
        else
            d.click(Qt::LeftButton, target);
    }
    const std::vector<SceneObjectKey> held = canvas.selection().selected_scene_object_keys;
    d.click(Qt::RightButton, d.somewhere(rng));
    canvas.selection().selected_scene_object_keys = w.project().undo_stack.size() == depth ? before : held;
}

void rotate_objects(Driver& d, Rng& rng) { transform(d, rng, &MainWindow::menu_cad_edit_rotate, false); }
void scale_objects(Driver& d, Rng& rng) { transform(d, rng, &MainWindow::menu_cad_edit_scale, true); }

} // namespace

std::vector<Action> rotate_scale_actions()
{
    return {
        {"select_for_transform", 2, StepKind::outside, plain(select_for_transform)},
        {"edit_rotate", 4, StepKind::command, plain(rotate_objects)},
        {"edit_scale", 4, StepKind::command, plain(scale_objects)},
    };
}

} // namespace undo_history
