// Editing > Delete on the canvas: a selection goes at once, else each press deletes the
// object under it until the right button; every deletion is one undoable command over
// the objects' keys (selection/delete_scene_objects_gui.h).
#include "selection/delete_tools.h"

#include "app/menu_starters.h"
#include "app/workbench.h"
#include "selection/delete_scene_objects_gui.h"
#include "selection/scene_object.h"
#include "selection/select_tool.h"
#include "selection/selection.h"

#include <QMouseEvent>

namespace {

constexpr Tr3 kPrompt{"Удалить: укажите объект ЛКМ. ПКМ — завершить команду.",
                      "Delete: pick an object with LMB. RMB finishes the command.", "刪除：左鍵選擇對象。右鍵結束命令。"};
constexpr Tr3 kNotFound{"Объект не найден. Укажите объект для удаления или ПКМ для выхода.",
                        "Object not found. Pick an object to delete or RMB to exit.",
                        "未找到對象。請選擇要刪除的對象或右鍵退出。"};
constexpr Tr3 kDeleted{"Удалено объектов: ", "Objects deleted: ", "已刪除對象："};

} // namespace

void DeleteObjectTool::start()
{
    begin_tool_mode(view(), ToolId::edit_delete, [this] { view().invalidate_selectable_objects(); },
                    [this] { status(kPrompt); });
}

void DeleteObjectTool::stop()
{
    end_tool_mode(view(), workbench(), [this] { view().deactivate_tool(ToolId::edit_delete); });
}

void DeleteObjectTool::run()
{
    if (!selected_keys().empty()) {
        const std::vector<SceneObjectKey> keys = selected_keys();
        delete_keys(keys);
        return;
    }
    start();
}

bool DeleteObjectTool::press(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton)
        return false;
    const std::shared_ptr<const SceneObject> hit = view().hit_test(QPointF(event.pos()));
    if (hit)
        delete_keys({hit->key});
    else
        status(tr(kNotFound), 3000);
    return true;
}

bool DeleteObjectTool::delete_keys(const std::vector<SceneObjectKey>& keys)
{
    Workbench* mw = workbench();
    const std::vector<SceneObjectKey> usable = normalise_scene_keys(keys);
    if (usable.empty() || !mw)
        return false;
    auto command = std::make_unique<DeleteSceneObjectsCommand>(mw, usable);
    const std::shared_ptr<int> removed = command->removed_report;
    if (!mw->execute_command(std::move(command))) {
        // A failure is reported by the executor and keeps the selection; a deletion that
        // found nothing to remove says so.
        if (*removed == 0)
            status(tr(kDeleted) + QStringLiteral("0"), 3000);
        return false;
    }
    selected_keys().clear();
    view().invalidate_selectable_objects();
    show_selection_count(view(), mw);
    status(tr(kDeleted) + QString::number(*removed), 3000);
    try {
        mw->set_last_command(mw->tr("Удалить", "Delete", "刪除"), &MenuStarters::menu_cad_edit_delete, true);
    } catch (...) {
    }
    return true;
}
