// The menu runner of Editing > Move.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "selection/edit_modes.h"
#include "selection/editing_registry_gui.h"
#include "selection/scene_object.h"

void run_cad_edit_move(MainWindow& w)
{
    if (!w.check_project_exists() || !w.drawing_widget)
        return;
    const auto objects = w.drawing_widget->_build_selectable_scene_objects();
    if (!objects || objects->objects.empty()) {
        w.dialogs().warning(&w, w._tr("Нет объектов", "No objects", "沒有對象"),
                            w._tr("Нет графических объектов для перемещения.", "No graphic objects to move.",
                                  "沒有可移動的圖形對象。"));
        return;
    }
    run_edit_move_command(*w.drawing_widget);
    try {
        w.set_last_command(w._tr("Переместить", "Move", "移動"), [mw = &w] { mw->menu_cad_edit_move(); }, true);
    } catch (...) {
    }
}
