// Editing > Copy and Mirror on the canvas. Copy places a copy of the selection at every
// target click, measured from the same base, until the right button; Mirror takes the
// two axis points, then the answer 1 (delete the sources) or 0 (keep them).
#include "app/repeat_tool.h"
#include "app/menu_texts.h"
#include "app/workbench.h"
#include "transform/transform_tools.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "input/mode_services.h"
#include "selection/delete_scene_objects_gui.h"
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

bool stage_is(const TransformTool& w, const char* stage)
{
    return w.edit_move_stage && *w.edit_move_stage == QLatin1String(stage);
}

void set_stage(TransformTool& w, const char* stage) { w.edit_move_stage = QString::fromLatin1(stage); }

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
std::vector<SceneObjectKey> selection_before_mode(const TransformTool& w)
{
    return w._edit_move_picked_selection ? std::vector<SceneObjectKey>() : w.selected_keys();
}

// Runs the command; true only when it is the newest undo entry afterwards (a command
// that failed or changed nothing is not).
bool executed(Workbench& mw, CommandPtr cmd)
{
    const Command* raw = cmd.get();
    return mw.execute_command(std::move(cmd)) && !mw.project().undo_stack.empty() && mw.project().undo_stack.back().get() == raw;
}

// The result message (3000 ms) and the command as the one Repeat runs again.
void report(TransformTool& w, const Tr3& prefix, int count, const Tr3& title, ToolId again)
{
    Workbench* mw = w.workbench();
    mw->show_status(edit_runtime::tr(w, prefix) + mw->tr(": ", ": ", "：") + QString::number(count), 3000);
    try {
        set_last_tool_command(*mw, edit_runtime::tr(w, title), again, true);
    } catch (...) {
    }
}

} // namespace

void TransformTool::run_copy() { start_copy(selected_keys().empty()); }
void TransformTool::start_copy(bool require_object_pick) { _start(QStringLiteral("copy"), require_object_pick); }
void TransformTool::run_mirror() { start_mirror(selected_keys().empty()); }
void TransformTool::start_mirror(bool require_object_pick)
{
    _start(QStringLiteral("mirror"), require_object_pick);
}

bool TransformTool::_press_left_mirror(const QPointF& pos)
{
    const bool first = stage_is(*this, "mirror_axis_p1");
    if (!view().active_tool_is(ToolId::edit_mirror) || !(first || stage_is(*this, "mirror_axis_p2")))
        return view().active_tool_is(ToolId::edit_mirror) && stage_is(*this, "mirror_confirm"); // the answer stage takes no press
    const std::optional<QPointF> p = world_point_from_click(pos);
    if (!p)
        return true;
    if (first)
        edit_move_base_world = *p;
    edit_move_current_world = *p;
    set_stage(*this, first ? "mirror_axis_p2" : "mirror_confirm");
    show_status();
    view().repaint();
    return true;
}

bool TransformTool::copy_keys(const std::vector<SceneObjectKey>& given, QPointF delta)
{
    const std::vector<SceneObjectKey> keys = usable(given);
    Workbench* mw = workbench();
    if (keys.empty() || !mw || (std::abs(delta.x()) <= 1e-12 && std::abs(delta.y()) <= 1e-12))
        return false;
    auto cmd = std::make_unique<CopySceneObjectsCommand>(workbench(), keys, delta);
    cmd->restores_selection = selection_before_mode(*this);
    const std::shared_ptr<int> count = cmd->moved_report;
    if (!executed(*mw, std::move(cmd)))
        return false;
    // The sources stay selected, so that the next click copies them again.
    view().invalidate_selectable_objects();
    view().repaint();
    report(*this, COPIED, *count, COPY_TITLE, ToolId::edit_copy);
    return true;
}

void TransformTool::_commit_copy(QPointF target)
{
    if (!edit_move_base_world)
        return;
    edit_move_current_world = target;
    show_measure_status();
    view().repaint();
    // After the measure status, which would clear the result message.
    copy_keys(selected_keys(), target - *edit_move_base_world);
}

bool TransformTool::mirror_keys(const std::vector<SceneObjectKey>& given, QPointF axis_p1, QPointF axis_p2,
                                       bool delete_source)
{
    const std::vector<SceneObjectKey> keys = usable(given);
    Workbench* mw = workbench();
    if (keys.empty() || !mw)
        return false;
    auto cmd = std::make_unique<MirrorCopySceneObjectsCommand>(workbench(), keys, axis_p1, axis_p2);
    cmd->restores_selection = selection_before_mode(*this);
    const std::shared_ptr<int> count = cmd->moved_report;
    const std::shared_ptr<std::vector<SceneObjectKey>> mirrored = cmd->copied_report;
    if (!executed(*mw, std::move(cmd)))
        return false;
    // The selection goes first, so that the deletion's undo does not bring it back: that
    // is the mirror's undo's part. Only the sources that have a mirror image go, so a
    // selected dimension stays.
    selected_keys().clear();
    if (delete_source && !mirrored->empty())
        mw->execute_command(std::make_unique<DeleteSceneObjectsCommand>(workbench(), *mirrored));
    view().invalidate_selectable_objects();
    view().repaint();
    report(*this, MIRRORED, *count, MIRROR_TITLE, ToolId::edit_mirror);
    return true;
}

bool TransformTool::confirm_mirror_choice(bool delete_source)
{
    if (!view().active_tool_is(ToolId::edit_mirror) || !stage_is(*this, "mirror_confirm"))
        return false;
    if (!edit_move_base_world || !edit_move_current_world || selected_keys().empty())
        return false;
    const std::vector<SceneObjectKey> keys = selected_keys();
    const QPointF a = *edit_move_base_world, b = *edit_move_current_world;
    // The mode ends first, so that the result message is not cleared with the strip.
    stop_mirror();
    mirror_keys(keys, a, b, delete_source);
    return true;
}
