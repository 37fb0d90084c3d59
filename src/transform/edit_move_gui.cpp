// The menu runner of Editing > Move.
#include "app/menu_starters.h"
#include "app/menu_texts.h"
#include "selection/edit_modes.h"
#include "selection/editing_registry_gui.h"
#include "transform/transform_shared_gui.h"

// Passes run_edit_move_command to the shared transform menu runner, together with the
// three-language texts for a drawing with nothing to move, the title and the menu starter.
void run_cad_edit_move(MainWindow& w)
{
    static const Tr3 title{"Переместить", "Move", "移動"};
    run_transform_menu(w, "Нет графических объектов для перемещения.", "No graphic objects to move.",
                       "沒有可移動的圖形對象。", run_edit_move_command, title, &MenuStarters::menu_cad_edit_move);
}
