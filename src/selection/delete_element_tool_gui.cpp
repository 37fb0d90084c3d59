// CAD tools > Delete CAD element: the tool that collects whole drawing elements and the
// undoable deletion, which puts each element back at the index it had (its right-button
// menu is the canvas's, input/delete_element_menu_gui.cpp).
#include "selection/delete_tools.h"

#include "app/workbench.h"
#include "canvas/annotation_layout.h"
#include "cogo/annotation_builders.h"
#include "cogo/dimension_records.h"
#include "input/tool_registry.h"
#include "input/tools/draw_element_commands.h"
#include "project/project.h"
#include "selection/scene_key_remap.h"
#include "selection/scene_object_key.h"

#include <QMouseEvent>

#include <algorithm>

namespace {

constexpr Tr3 kPrompt{"Режим удаления элементов: выберите элементы (ЛКМ), ПКМ - меню.",
                      "Delete element mode: select elements (LMB), RMB - menu.",
                      "刪除元素模式：選擇元素（左鍵），右鍵 - 菜單。"};
constexpr Tr3 kPicked{"Выбрано элементов: {count}. ЛКМ - выбрать/снять, ПКМ - меню.",
                      "Elements selected: {count}. LMB - select/deselect, RMB - menu.",
                      "已選擇元素：{count}。左鍵 - 選擇/取消選擇，右鍵 - 菜單。"};
constexpr Tr3 kSelected{"Выбрано элементов: ", "Elements selected: ", "已選擇元素："};
constexpr Tr3 kDeleted{"Удалено элементов: ", "Elements deleted: ", "已刪除元素："};

// Removes its elements from the drawing list by identity and, on undo, inserts each one
// back where it stood (ascending former indices, so every earlier one is in place first).
// No key of a removed element stays in the canvas's keyed state; undo puts that back.
class DeleteDrawElementsCommand : public Command {
public:
    DeleteDrawElementsCommand(Workbench* mw, std::shared_ptr<DrawElementHost> host, std::vector<DrawElementPtr> elements)
        : Command(QStringLiteral("Удалить элементы")), mw_(mw), host_(std::move(host)), elements_(std::move(elements))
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

// The element with the partners a pick takes along: the other text of a coordinate-cross
// label and the other parts of a dimension.
std::vector<DrawElementPtr> pick_group(const Workbench& bench, const DrawElementPtr& hit)
{
    const std::vector<DrawElementPtr>& all = bench.project().draw_elements.vec();
    std::vector<DrawElementPtr> group{hit};
    auto add = [&](const DrawElementPtr& e) {
        if (e && std::find(group.begin(), group.end(), e) == group.end())
            group.push_back(e);
    };
    const double k = annotation_scale_k(bench.project().survey_scale);
    for (const DrawElementPtr& e : annotation_builders::coord_cross_partners_in(hit, all, k))
        add(e);
    for (const DrawElementPtr& e : find_related_dimension_elements(hit.get(), all))
        add(e);
    return group;
}

} // namespace

void DeleteElementTool::start()
{
    begin_tool_mode(view(), ToolId::delete_draw_element, [this] { picks.clear(); }, [this] { status(kPrompt); });
}

void DeleteElementTool::stop()
{
    end_tool_mode(view(), workbench(), [this] {
        view().deactivate_tool(ToolId::delete_draw_element);
        picks.clear();
    });
}

bool DeleteElementTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    pick_at(event.pos());
    return true;
}

void DeleteElementTool::pick_at(const QPoint& screen_pos)
{
    const DrawElementPtr hit = workbench() ? view().draw_element_at(screen_pos) : nullptr;
    if (!hit)
        return;
    const std::vector<DrawElementPtr> group = pick_group(*workbench(), hit);
    const bool any_picked = std::any_of(group.begin(), group.end(), [&](const DrawElementPtr& e) {
        return std::find(picks.begin(), picks.end(), e) != picks.end();
    });
    if (any_picked) {
        // A partly picked group is released as a whole; nothing is added.
        for (const DrawElementPtr& e : group)
            picks.erase(std::remove(picks.begin(), picks.end(), e), picks.end());
    } else {
        picks.insert(picks.end(), group.begin(), group.end());
    }
    view().repaint();
    status(fill_placeholders(tr(kPicked), {{"{count}", QString::number(picks.size())}}));
}

void DeleteElementTool::undo_last_pick()
{
    if (!picks.empty())
        picks.pop_back();
    view().repaint();
    status(tr(kSelected) + QString::number(picks.size()));
}

void DeleteElementTool::delete_picked()
{
    Workbench* mw = workbench();
    if (!mw)
        return;
    std::vector<DrawElementPtr> expanded;
    try {
        expanded = expand_dimension_selection(picks, mw->project().draw_elements.vec());
    } catch (...) {
        expanded = picks;
    }
    // The mode ends first, so that the executor's own message (a failure) is the one
    // left on the status line.
    stop();
    auto command = std::make_unique<DeleteDrawElementsCommand>(mw, view().draw_host(), expanded);
    const std::shared_ptr<int> removed = command->removed_report;
    if (mw->execute_command(std::move(command)))
        status(tr(kDeleted) + QString::number(*removed));
}

void DeleteElementTool::forget(const DrawElement* element)
{
    picks.erase(std::remove_if(picks.begin(), picks.end(), [&](const DrawElementPtr& p) { return p.get() == element; }),
                picks.end());
}
