/*
 * Turns left presses into edits of the selected key list and keeps the status count in step with
 * it. A press is offered to the grip drag first, then to the toggle, and a press that hits no
 * keyed object empties the list. The list belongs to the view's selection, which may be null, so
 * it is tested before use. Click edits report selection_changed() to the view, while start and
 * stop empty the list without that call.
 */
#include "selection/select_tool.h"

#include "selection/scene_object.h"
#include "selection/selection.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

namespace sel_text {
// Each translation must keep {n}, the mark show_selection_count replaces with the number.
const Tr3 count_in_mode{"Выбрано: {n} — ЛКМ: добавить/снять, ПКМ: меню, Esc: сброс",
                        "Selected: {n} — LMB: add/remove, RMB: menu, Esc: clear",
                        "已選：{n} — 左鍵：添加/移除，右鍵：菜單，Esc：清除"};
const Tr3 count{"Выбрано: {n}", "Selected: {n}", "已選：{n}"};
} // namespace sel_text

} // namespace

void SelectTool::start()
{
    if (Selection* s = selection())
        s->selected_scene_object_keys.clear();
    show_count();
}

void SelectTool::stop()
{
    if (Selection* s = selection())
        s->selected_scene_object_keys.clear();
    grip_drag_.cancel();
}

void SelectTool::enter()
{
    begin_tool_mode(view(), ToolId::edit_select, [this] { start(); }, [] {});
}

void SelectTool::leave()
{
    end_tool_mode(view(), workbench(), [this] {
        view().end_window_pick();
        view().deactivate_tool(ToolId::edit_select);
        // A drag in progress gives its record back as it was at the press, unrecorded.
        stop();
        view().invalidate_selectable_objects();
    });
}

bool SelectTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    if (grip_drag_.press(event))
        return true;
    // toggle_at has already told the view, so only the count is left to show; clear does both
    // itself.
    if (toggle_at(event.pos()))
        show_count();
    else
        clear();
    return true;
}

std::optional<SceneObjectKey> SelectTool::key_at(const QPoint& pos)
{
    const std::shared_ptr<const SceneObject> hit = view().hit_test(QPointF(pos));
    if (!hit || hit->key.kind.isEmpty())
        return std::nullopt;
    return hit->key;
}

void SelectTool::select_only(const SceneObjectKey& key)
{
    if (Selection* s = selection())
        s->selected_scene_object_keys = {key};
    view().selection_changed();
    show_count();
}

bool SelectTool::toggle_at(const QPoint& pos)
{
    Selection* s = selection();
    // Without a selection this counts as a miss.
    const std::optional<SceneObjectKey> key = s ? key_at(pos) : std::nullopt;
    if (!key)
        return false;
    auto& keys = s->selected_scene_object_keys;
    // An end short of keys.end() means the key was present, and every copy goes: toggling A turns
    // {A, B, A} into {B}, toggling it again gives {B, A}.
    const auto end = std::remove(keys.begin(), keys.end(), *key);
    if (end != keys.end())
        keys.erase(end, keys.end());
    else
        keys.push_back(*key);
    view().selection_changed();
    return true;
}

void SelectTool::clear()
{
    view().cancel_zoom_window();
    if (Selection* s = selection())
        s->selected_scene_object_keys.clear();
    view().selection_changed();
    show_count();
}

void SelectTool::show_count() const { show_selection_count(view(), workbench()); }

void show_selection_count(CanvasToolView& view, Workbench* workbench)
{
    if (!workbench)
        return;
    const Selection* selection = view.selection();
    const std::size_t n = selection ? selection->size() : 0;
    const bool running = view.active_tool_is(ToolId::edit_select);
    // The empty text wipes an earlier count; while Select runs, zero is still shown with the key
    // hints.
    if (!running && n == 0) {
        workbench->show_status(QString());
        return;
    }
    const Tr3& text = running ? sel_text::count_in_mode : sel_text::count;
    workbench->show_status(fill_placeholders(
        workbench->tr(QString::fromUtf8(text.ru), QString::fromUtf8(text.en), QString::fromUtf8(text.zh)),
        {{"{n}", QString::number(n)}}));
}
