// CAD tools > Delete CAD element: the canvas mode that collects whole drawing elements
// (the left press lives in the canvas input), its right-button menu and the undoable
// deletion, which puts each element back at the index it had.
#include "app/starter_services.h"
#include "app/workbench.h"
#include "canvas/mode_canvas.h"
#include "cogo/dimension_records.h"
#include "edit/edit_targets_gui.h"
#include "input/mode_services.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project.h"
#include "selection/canvas_scene.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_object_key.h"

#include <QMenu>

#include <algorithm>

namespace dt = drawing_tools;

namespace {

constexpr Tr3 kPrompt{"Режим удаления элементов: выберите элементы (ЛКМ), ПКМ - меню.",
                      "Delete element mode: select elements (LMB), RMB - menu.",
                      "刪除元素模式：選擇元素（左鍵），右鍵 - 菜單。"};
constexpr Tr3 kSelected{"Выбрано элементов: ", "Elements selected: ", "已選擇元素："};
constexpr Tr3 kDeleted{"Удалено элементов: ", "Elements deleted: ", "已刪除元素："};
constexpr Tr3 kUndoPick{"Отменить последний выбор", "Undo last selection", "撤銷上次選擇"};
constexpr Tr3 kContinue{"Продолжить выбор", "Continue selection", "繼續選擇"};
constexpr Tr3 kDelete{"Удалить выбранные элементы", "Delete selected elements", "刪除所選元素"};
constexpr Tr3 kExit{"Выйти из режима", "Exit mode", "退出模式"};

// Removes its elements from the drawing list by identity and, on undo, inserts each one
// back where it stood (ascending former indices, so every earlier one is in place first).
// No key of a removed element stays in the canvas's keyed state; undo puts that back.
class DeleteDrawElementsCommand : public Command {
public:
    DeleteDrawElementsCommand(Workbench* mw, std::vector<DrawElementPtr> elements)
        : Command(QStringLiteral("Удалить элементы")), mw_(mw), host_(dt::workbench_draw_host(mw)),
          elements_(std::move(elements))
    {
    }
    void execute() override
    {
        ModelList<DrawElementPtr>& list = host_->draw_elements();
        removed_.clear();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (std::find(elements_.begin(), elements_.end(), list[i]) != elements_.end())
                removed_.push_back({i, list[i]});
        *removed_report = static_cast<int>(removed_.size());
        if (removed_.empty()) {
            applied_nothing = true;
            return;
        }
        for (auto it = removed_.rbegin(); it != removed_.rend(); ++it)
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(it->first));
        for (const auto& r : removed_)
            host_->forget_delete_pick(r.second.get());
        drop_keys_of_removed();
        host_->set_project_dirty();
        host_->repaint();
    }
    void undo() override
    {
        ModelList<DrawElementPtr>& list = host_->draw_elements();
        for (const auto& [index, element] : removed_) {
            if (std::find(list.begin(), list.end(), element) != list.end())
                continue;
            const std::size_t at = std::min(index, list.size());
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), element);
        }
        keyed_.restore(mw_->scene_keyed_state());
        host_->set_project_dirty();
        host_->repaint();
    }
    QString className() const override { return QStringLiteral("_DeleteDrawElementsCommand"); }

    // The elements removed at the last execution, shared with the caller (the executor
    // drops a command that removed nothing).
    std::shared_ptr<int> removed_report = std::make_shared<int>(0);

private:
    void drop_keys_of_removed()
    {
        QSet<qint64> ids;
        for (const auto& r : removed_)
            ids.insert(static_cast<qint64>(r.second->uid));
        const SceneKeyedRefs refs = mw_->scene_keyed_state();
        keyed_.capture_once(refs);
        drop_scene_keys_where(
            refs, [&](const SceneObjectKey& k) { return k.kind == QLatin1String("draw") && ids.contains(key_int(k, 0).value_or(-1)); },
            true);
    }

    Workbench* mw_;
    SceneKeyedUndo keyed_;
    std::shared_ptr<DrawElementHost> host_;
    std::vector<DrawElementPtr> elements_;
    std::vector<std::pair<std::size_t, DrawElementPtr>> removed_;
};

void clear_picks(ModeCanvas& w) { w.scene().selected_draw_elements_for_delete.clear(); }

void delete_picked(ModeCanvas& w)
{
    Workbench* mw = w.workbench();
    if (!mw)
        return;
    std::vector<DrawElementPtr> expanded;
    try {
        expanded = expand_dimension_selection(w.scene().selected_draw_elements_for_delete, w.project().draw_elements.vec());
    } catch (...) {
        expanded = w.scene().selected_draw_elements_for_delete;
    }
    // The mode ends first, so that the executor's own message (a failure) is the one
    // left on the status line.
    stop_delete_draw_element_mode(w.canvas());
    auto command = std::make_unique<DeleteDrawElementsCommand>(mw, expanded);
    const std::shared_ptr<int> removed = command->removed_report;
    if (mw->execute_command(std::move(command)))
        dt::status(w.canvas(), dt::tr(w.canvas(), kDeleted) + QString::number(*removed));
}

void undo_last_pick(ModeCanvas& w)
{
    auto& picks = w.scene().selected_draw_elements_for_delete;
    if (!picks.empty())
        picks.pop_back();
    w.update();
    dt::status(w.canvas(), dt::tr(w.canvas(), kSelected) + QString::number(picks.size()));
}

} // namespace

void start_delete_draw_element_mode(DrawingWidget& w_canvas)
{
    ModeCanvas& w = mode_canvas(w_canvas);
    dt::start_tool(w.canvas(), ToolId::delete_draw_element, [&] { clear_picks(w); }, kPrompt);
}

void stop_delete_draw_element_mode(DrawingWidget& w_canvas)
{
    ModeCanvas& w = mode_canvas(w_canvas);
    dt::stop_tool(w.canvas(), ToolId::delete_draw_element, [&] { clear_picks(w); });
}

void show_delete_draw_element_context_menu(DrawingWidget& w_canvas, const QPoint& pos)
{
    ModeCanvas& w = mode_canvas(w_canvas);
    const bool any = !w.scene().selected_draw_elements_for_delete.empty();
    QMenu* menu = dt::new_menu(w.canvas());
    dt::add_item(menu, w.canvas(), kUndoPick, [&w] { undo_last_pick(w); }, any);
    dt::add_item(menu, w.canvas(), kContinue, [] {});
    menu->addSeparator();
    dt::add_item(menu, w.canvas(), kDelete, [&w] { delete_picked(w); }, any);
    menu->addSeparator();
    dt::add_item(menu, w.canvas(), kExit, [&w] { stop_delete_draw_element_mode(w.canvas()); });
    dt::popup(menu, w.canvas(), pos);
}
