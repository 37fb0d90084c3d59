// Editing > Copy and Mirror on the canvas. Copy places a copy of the selection at every
// target click, measured from the same base, until the right button; Mirror takes the
// two axis points, then the answer 1 (delete the sources) or 0 (keep them).
#include "app/repeat_tool.h"
#include "edit/edit_runtimes.h"
#include "app/menu_texts.h"
#include "canvas/drawing_widget.h"
#include "app/workbench.h"
#include "transform/transform_tools.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "input/mode_services.h"
#include "selection/delete_scene_objects_gui.h"
#include "selection/edit_modes.h"
#include "app/editing_registry_gui.h"
#include "selection/scene_object.h"
#include "transform/mirror_scene_objects_gui.h"
#include "transform/transform_shared_gui.h"

#include <cmath>

namespace {

const Tr3 COPIED{"Скопировано объектов", "Objects copied", "已複製對象"};
const Tr3 MIRRORED{"Зеркалировано объектов", "Mirrored objects", "已鏡像對象"};
const Tr3 COPY_TITLE{"Копировать", "Copy", "複製"};
const Tr3 MIRROR_TITLE{"Зеркало", "Mirror", "鏡像"};

bool stage_is(const DrawingWidget& w, const char* stage)
{
    return w.edit_runtimes().edit_transform_runtime->edit_move_stage && *w.edit_runtimes().edit_transform_runtime->edit_move_stage == QLatin1String(stage);
}

void set_stage(DrawingWidget& w, const char* stage) { w.edit_runtimes().edit_transform_runtime->edit_move_stage = QString::fromLatin1(stage); }

std::vector<SceneObjectKey> usable(const std::vector<SceneObjectKey>& given)
{
    std::vector<SceneObjectKey> keys;
    for (const SceneObjectKey& k : given)
        if (!k.kind.isEmpty())
            keys.push_back(k);
    return keys;
}

// What the undo of a copy gives back: the selection the mode began with (none when the
// mode's own pick made it).
std::vector<SceneObjectKey> selection_before_mode(const DrawingWidget& w)
{
    return w.edit_runtimes().edit_transform_runtime->_edit_move_picked_selection ? std::vector<SceneObjectKey>() : w.selection().selected_scene_object_keys;
}

// Runs the command; true only when it is the newest undo entry afterwards (a command
// that failed or changed nothing is not).
bool executed(Workbench& mw, CommandPtr cmd)
{
    const Command* raw = cmd.get();
    return mw.execute_command(std::move(cmd)) && !mw.project().undo_stack.empty() && mw.project().undo_stack.back().get() == raw;
}

// The result message (3000 ms) and the command as the one Repeat runs again.
void report(DrawingWidget& w, const Tr3& prefix, int count, const Tr3& title, ToolId again)
{
    Workbench* mw = w.workbench();
    mw->show_status(edit_runtime::tr(w, prefix) + mw->tr(": ", ": ", "：") + QString::number(count), 3000);
    try {
        set_last_tool_command(*mw, edit_runtime::tr(w, title), again, true);
    } catch (...) {
    }
}

} // namespace

bool _confirm_mirror_choice(DrawingWidget& w, bool delete_source)
{
    return w.edit_runtimes().edit_transform_runtime && w.edit_runtimes().edit_transform_runtime->confirm_mirror_choice(delete_source);
}

void EditTransformRuntime::run_copy() { start_copy(widget->selection().selected_scene_object_keys.empty()); }
void EditTransformRuntime::start_copy(bool require_object_pick) { _start(QStringLiteral("copy"), require_object_pick); }
void EditTransformRuntime::run_mirror() { start_mirror(widget->selection().selected_scene_object_keys.empty()); }
void EditTransformRuntime::start_mirror(bool require_object_pick)
{
    _start(QStringLiteral("mirror"), require_object_pick);
}

bool EditTransformRuntime::_press_left_mirror(const QPointF& pos)
{
    DrawingWidget& w = *widget;
    const bool first = stage_is(w, "mirror_axis_p1");
    if (!w.tools().is(ToolId::edit_mirror) || !(first || stage_is(w, "mirror_axis_p2")))
        return w.tools().is(ToolId::edit_mirror) && stage_is(w, "mirror_confirm"); // the answer stage takes no press
    const std::optional<QPointF> p = world_point_from_click(pos);
    if (!p)
        return true;
    if (first)
        w.edit_runtimes().edit_transform_runtime->edit_move_base_world = *p;
    w.edit_runtimes().edit_transform_runtime->edit_move_current_world = *p;
    set_stage(w, first ? "mirror_axis_p2" : "mirror_confirm");
    show_status();
    w.update();
    return true;
}

bool EditTransformRuntime::copy_keys(const std::vector<SceneObjectKey>& given, QPointF delta)
{
    DrawingWidget& w = *widget;
    const std::vector<SceneObjectKey> keys = usable(given);
    Workbench* mw = w.workbench();
    if (keys.empty() || !mw || (std::abs(delta.x()) <= 1e-12 && std::abs(delta.y()) <= 1e-12))
        return false;
    auto cmd = std::make_unique<CopySceneObjectsCommand>(w.workbench(), keys, delta);
    cmd->restores_selection = selection_before_mode(w);
    const std::shared_ptr<int> count = cmd->moved_report;
    if (!executed(*mw, std::move(cmd)))
        return false;
    // The sources stay selected, so that the next click copies them again.
    w.scene()._invalidate_selectable_scene_cache();
    w.update();
    report(w, COPIED, *count, COPY_TITLE, ToolId::edit_copy);
    return true;
}

void EditTransformRuntime::_commit_copy(QPointF target)
{
    DrawingWidget& w = *widget;
    if (!w.edit_runtimes().edit_transform_runtime->edit_move_base_world)
        return;
    w.edit_runtimes().edit_transform_runtime->edit_move_current_world = target;
    show_measure_status();
    w.update();
    // After the measure status, which would clear the result message.
    copy_keys(w.selection().selected_scene_object_keys, target - *w.edit_runtimes().edit_transform_runtime->edit_move_base_world);
}

bool EditTransformRuntime::mirror_keys(const std::vector<SceneObjectKey>& given, QPointF axis_p1, QPointF axis_p2,
                                       bool delete_source)
{
    DrawingWidget& w = *widget;
    const std::vector<SceneObjectKey> keys = usable(given);
    Workbench* mw = w.workbench();
    if (keys.empty() || !mw)
        return false;
    auto cmd = std::make_unique<MirrorCopySceneObjectsCommand>(w.workbench(), keys, axis_p1, axis_p2);
    cmd->restores_selection = selection_before_mode(w);
    const std::shared_ptr<int> count = cmd->moved_report;
    const std::shared_ptr<std::vector<SceneObjectKey>> mirrored = cmd->copied_report;
    if (!executed(*mw, std::move(cmd)))
        return false;
    // The selection goes first, so that the deletion's undo does not bring it back: that
    // is the mirror's undo's part. Only the sources that have a mirror image go, so a
    // selected dimension stays.
    w.selection().selected_scene_object_keys.clear();
    if (delete_source && !mirrored->empty())
        mw->execute_command(std::make_unique<DeleteSceneObjectsCommand>(w.workbench(), *mirrored));
    w.scene()._invalidate_selectable_scene_cache();
    w.update();
    report(w, MIRRORED, *count, MIRROR_TITLE, ToolId::edit_mirror);
    return true;
}

bool EditTransformRuntime::confirm_mirror_choice(bool delete_source)
{
    DrawingWidget& w = *widget;
    if (!w.tools().is(ToolId::edit_mirror) || !stage_is(w, "mirror_confirm"))
        return false;
    if (!w.edit_runtimes().edit_transform_runtime->edit_move_base_world || !w.edit_runtimes().edit_transform_runtime->edit_move_current_world || w.selection().selected_scene_object_keys.empty())
        return false;
    const std::vector<SceneObjectKey> keys = w.selection().selected_scene_object_keys;
    const QPointF a = *w.edit_runtimes().edit_transform_runtime->edit_move_base_world, b = *w.edit_runtimes().edit_transform_runtime->edit_move_current_world;
    // The mode ends first, so that the result message is not cleared with the strip.
    stop_mirror();
    mirror_keys(keys, a, b, delete_source);
    return true;
}
