// Select on the canvas: the tool switch, cursor and repaint around the Select tool
// (selection/select_tool.h) and its grip drag, and its menu: window pick, clearing, the
// draw-order buckets and the properties dialog over the selection.
#include "input/tool_registry.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "app/starter_services.h"
#include "selection/properties_tool.h"
#include "selection/select_tool.h"

#include <QMenu>

namespace {

namespace sel_text {
const Tr3 menu_window{"Выбрать рамкой", "Select by window", "框選"};
const Tr3 menu_clear{"Отменить выбор", "Clear selection", "取消選擇"};
const Tr3 menu_front{"На самый верх", "Bring to front", "移到最上層"};
const Tr3 menu_back{"На самый низ", "Send to back", "移到最下層"};
const Tr3 menu_properties{"Свойства", "Properties", "屬性"};
} // namespace sel_text

SelectTool& select_tool(DrawingWidget& w) { return canvas_tools(w).get<SelectTool>(); }

} // namespace

void start_edit_select_mode(DrawingWidget& w) { select_tool(w).enter(); }

void stop_edit_select_mode(DrawingWidget& w) { select_tool(w).leave(); }

// The idle row's left press lands here. A hit turns select mode on with that one object selected;
// a miss returns false and leaves mode and selection alone.
bool _select_scene_object_at(DrawingWidget& w, const QPoint& pos)
{
    SelectTool& tool = select_tool(w);
    // Looked up before the mode is entered, so that a press on empty canvas does not switch tools.
    const std::optional<SceneObjectKey> key = tool.key_at(pos);
    if (!key)
        return false;
    // Entering comes first and the selection second, so the picked object is set in the mode that
    // is already running.
    start_edit_select_mode(w);
    tool.select_only(*key);
    return true;
}

bool _toggle_selected_scene_object(DrawingWidget& w, const QPoint& pos) { return select_tool(w).toggle_at(pos); }

void _clear_edit_selection(DrawingWidget& w) { select_tool(w).clear(); }

void _show_edit_selection_status_message(DrawingWidget& w) { select_tool(w).show_count(); }

// The zoom window calls this on its second corner in select mode, and only for a rectangle at
// least 10 by 10 pixels: 12 by 8 selects nothing.
void _select_scene_objects_inside_screen_rect(DrawingWidget& w, const QRect& rect) { select_tool(w).take_window(rect); }

// A drag opens here, moves with _update_edit_drag and ends with either _finish_edit_drag or
// _cancel_edit_drag. They all work on the select tool's one grip drag.
bool _begin_edit_drag(DrawingWidget& w, const QPoint& pos) { return select_tool(w).grip_drag().begin(pos); }

void _update_edit_drag(DrawingWidget& w, const QPoint& pos) { select_tool(w).grip_drag().step(pos); }

void _finish_edit_drag(DrawingWidget& w) { select_tool(w).grip_drag().finish(); }

void _cancel_edit_drag(DrawingWidget& w) { select_tool(w).grip_drag().cancel(); }

void show_edit_select_properties(DrawingWidget& w) { canvas_tools(w).get<PropertiesTool>().open(); }

// Goes to the registry directly because select_tool() takes a widget that is not const.
bool _edit_drag_in_progress(const DrawingWidget& w) { return canvas_tools(w).get<SelectTool>().grip_drag().in_progress(); }

void show_edit_select_context_menu(DrawingWidget& w, const QPoint& pos)
{
    // Checked before the menu is made, so without a workbench no menu is created and left unshown.
    if (!canvas_tools(w).workbench())
        return;
    using drawing_tools::add_item;
    QMenu* menu = drawing_tools::new_menu(w);
    // The actions run when an item is chosen and hold these pointers, so the widget and the tool
    // must outlive the menu.
    DrawingWidget* cw = &w;
    SelectTool* tool = &select_tool(w);
    add_item(menu, w, sel_text::menu_window, [tool] { tool->start_window(); }, true);
    // Leaves select mode altogether, unlike _clear_edit_selection, which calls the tool's clear().
    add_item(menu, w, sel_text::menu_clear, [cw] { stop_edit_select_mode(*cw); }, true);
    menu->addSeparator();
    // The bucket is passed as plain text, so a misspelt name here would not be caught by the
    // compiler.
    add_item(menu, w, sel_text::menu_front, [tool] { tool->move_to_bucket(QStringLiteral("above_points")); }, true);
    add_item(menu, w, sel_text::menu_back, [tool] { tool->move_to_bucket(QStringLiteral("below_contours")); }, true);
    menu->addSeparator();
    // Always enabled: with nothing selected the command itself says how to select.
    add_item(menu, w, sel_text::menu_properties, [cw] { show_edit_select_properties(*cw); }, true);
    drawing_tools::popup(menu, w, pos);
}
