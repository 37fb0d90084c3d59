// Editing > Edit text: a drawing text or a point's name, height or description selected,
// typed into (letters, digits, commas, a control character, deletions), then committed
// with Enter or the right button, or discarded with Esc.
#include "history_harness.h"
#include "edit/edit_tools.h"

#include "canvas/drawing_widget.h"
#include "edit/edit_text_gui.h"
#include "selection/scene_object_key.h"

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

std::vector<SceneObjectKey> editable_keys(Driver& d)
{
    MainWindow& w = d.window();
    std::vector<SceneObjectKey> keys;
    for (const DrawElementPtr& e : w.project().draw_elements)
        if (e && e->element_type == QLatin1String("text"))
            keys.push_back(scene_key("draw", {qint64(e->uid)}));
    for (std::size_t i = 0; i < w.project().points.size() && i < 8; ++i)
        for (const char* part : {"name", "height", "desc"})
            keys.push_back(scene_key("point_label", {w.project().points[i]->name, QString::fromLatin1(part)}));
    return keys;
}

void edit_text(Driver& d, Rng& rng)
{
    const std::vector<SceneObjectKey> keys = editable_keys(d);
    DrawingWidget* canvas = d.window().drawing_widget;
    // The selection is canvas state without history: the step leaves it as it found it.
    const std::vector<SceneObjectKey> selection = canvas->selection().selected_scene_object_keys;
    const std::size_t depth = d.window().project().undo_stack.size();
    canvas->selection().selected_scene_object_keys.clear();
    if (!keys.empty() && chance(rng, 85))
        canvas->selection().selected_scene_object_keys = {keys[std::size_t(below(rng, int(keys.size())))]};
    d.window().menu_cad_edit_text();
    // The mode has read the selection; a commit's TIN upkeep records the selection of its
    // moment and its undo puts that back, so the step's own pick must not be in it.
    canvas->selection().selected_scene_object_keys = selection;
    static const QString typed = QStringLiteral("7,5-ab P\x03");
    for (int k = below(rng, 6); k > 0; --k) {
        switch (below(rng, 4)) {
        case 0: d.key(Qt::Key_Backspace); break;
        case 1: d.key(Qt::Key_Delete); break;
        default: {
            const QChar c = typed[below(rng, int(typed.size()))];
            d.key(Qt::Key_A, QString(c));
        }
        }
    }
    switch (below(rng, 3)) {
    case 0: d.key(Qt::Key_Return); break;
    case 1: d.key(Qt::Key_Escape); break;
    default: d.click(Qt::RightButton, d.somewhere(rng));
    }
    canvas->tools().get<EditTextTool>().stop_text(false);
    // A committed edit's upkeep drops the keys of the contour pieces it patched, and its
    // redo drops them again: the selection it leaves is the history's own.
    if (d.window().project().undo_stack.size() == depth)
        canvas->selection().selected_scene_object_keys = selection;
}

} // namespace

std::vector<Action> edit_text_actions()
{
    return {{"edit_text", 2, StepKind::command, plain(edit_text)}};
}

} // namespace undo_history
