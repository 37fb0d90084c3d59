// Editing > Offset on the canvas: a few objects selected as Move picks them (drawing
// elements, contours, structural lines, a survey point that is not offsettable) or one
// line picked, then the cursor moved about and a few confirmations by click, Enter or a
// distance typed into the d field (now and then with Return there, a zero distance or a
// text that is not a number); the mode ends by Esc or the right button.
#include "history_harness.h"
#include "transform/transform_tools.h"

#include "canvas/drawing_widget.h"
#include "selection/scene_object_key.h"

#include <QLineEdit>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

void type_distance(Driver& d, Rng& rng)
{
    QLineEdit* field = d.window()._edit_offset_dist_edit;
    if (!field || !field->isVisibleTo(&d.window()))
        return;
    static const char* const texts[] = {"1,5", "0.25", "3", "0", "abc", "-2", " 0.7 "};
    field->setText(QString::fromLatin1(texts[below(rng, int(std::size(texts)))]));
    if (chance(rng, 50))
        emit field->returnPressed();
    emit field->editingFinished();
}

void offset(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    DrawingWidget& canvas = *w.drawing_widget;
    // The selection is canvas state without history: the step leaves it as it found it.
    const std::vector<SceneObjectKey> selection = canvas.selection().selected_scene_object_keys;
    std::vector<SceneObjectKey> keys;
    if (chance(rng, 70))
        for (int n = 1 + below(rng, 3); n > 0; --n)
            if (const std::optional<SceneObjectKey> key = movable_key(w, rng))
                keys.push_back(*key);
    canvas.selection().selected_scene_object_keys = keys;
    w.menu_cad_edit_offset();
    d.view_site();
    if (canvas.tools().get<OffsetTool>().edit_offset_stage == QStringLiteral("pick_object"))
        d.click(Qt::LeftButton, d.somewhere(rng));
    for (int k = 1 + below(rng, 3); k > 0 && canvas.tools().is(ToolId::edit_offset); --k) {
        d.move(d.somewhere(rng));
        switch (below(rng, 4)) {
        case 0: d.key(Qt::Key_Return); break;
        case 1: type_distance(d, rng); break;
        default: d.click(Qt::LeftButton, d.somewhere(rng));
        }
    }
    if (chance(rng, 50))
        d.key(Qt::Key_Escape);
    else
        d.click(Qt::RightButton, d.somewhere(rng));
    canvas.selection().selected_scene_object_keys = selection;
}

} // namespace

std::vector<Action> edit_offset_actions() { return {{"edit_offset", 3, StepKind::command, plain(offset)}}; }

} // namespace undo_history
