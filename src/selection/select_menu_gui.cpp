// The Select-mode menu of the canvas: window pick, clearing, the draw-order buckets and
// the properties dialog over the selection.
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "selection/canvas_selection.h"
#include "selection/edit_select_properties.h"

#include <QMenu>

namespace {

namespace sel_text {
const Tr3 menu_window{"Выбрать рамкой", "Select by window", "框選"};
const Tr3 menu_clear{"Отменить выбор", "Clear selection", "取消選擇"};
const Tr3 menu_front{"На самый верх", "Bring to front", "移到最上層"};
const Tr3 menu_back{"На самый низ", "Send to back", "移到最下層"};
const Tr3 menu_properties{"Свойства", "Properties", "屬性"};
} // namespace sel_text

} // namespace

void show_edit_select_context_menu(DrawingWidget& w, const QPoint& pos)
{
    if (!w.workbench())
        return;
    using drawing_tools::add_item;
    QMenu* menu = drawing_tools::new_menu(w);
    DrawingWidget* cw = &w;
    add_item(menu, w, sel_text::menu_window, [cw] { start_select_window(*cw); }, true);
    add_item(menu, w, sel_text::menu_clear, [cw] { stop_edit_select_mode(*cw); }, true);
    menu->addSeparator();
    add_item(menu, w, sel_text::menu_front,
             [cw] { _move_selected_scene_objects_to_bucket(*cw, QStringLiteral("above_points")); }, true);
    add_item(menu, w, sel_text::menu_back,
             [cw] { _move_selected_scene_objects_to_bucket(*cw, QStringLiteral("below_contours")); }, true);
    menu->addSeparator();
    // Always enabled: with nothing selected the command itself says how to select.
    add_item(menu, w, sel_text::menu_properties, [cw] { show_edit_select_properties(*cw); }, true);
    drawing_tools::popup(menu, w, pos);
}
