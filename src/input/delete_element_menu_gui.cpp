// The right-button menu of CAD tools > Delete CAD element over its tool
// (selection/delete_tools.h).
#include "app/menu_texts.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tools/drawing_tools_gui.h"
#include "selection/delete_tools.h"

#include <QMenu>

namespace dt = drawing_tools;

namespace {

constexpr Tr3 kUndoPick{"Отменить последний выбор", "Undo last selection", "撤銷上次選擇"};
constexpr Tr3 kContinue{"Продолжить выбор", "Continue selection", "繼續選擇"};
constexpr Tr3 kDelete{"Удалить выбранные элементы", "Delete selected elements", "刪除所選元素"};
constexpr Tr3 kExit{"Выйти из режима", "Exit mode", "退出模式"};

} // namespace

void show_delete_draw_element_context_menu(DrawingWidget& w, const QPoint& pos)
{
    // The menu actions keep this raw pointer, so the tool must stay in place for as long as an
    // item can be chosen.
    DeleteElementTool* tool = &canvas_tools(w).get<DeleteElementTool>();
    // Read once, when the menu is built. Undo and delete work on the picks, so both items receive
    // it.
    const bool any = !tool->picks.empty();
    QMenu* menu = dt::new_menu(w);
    dt::add_item(menu, w, kUndoPick, [tool] { tool->undo_last_pick(); }, any);
    // An empty action: choosing this item changes nothing, and the picks stay as they are.
    dt::add_item(menu, w, kContinue, [] {});
    menu->addSeparator();
    dt::add_item(menu, w, kDelete, [tool] { tool->delete_picked(); }, any);
    menu->addSeparator();
    dt::add_item(menu, w, kExit, [tool] { tool->stop(); });
    dt::popup(menu, w, pos);
}
