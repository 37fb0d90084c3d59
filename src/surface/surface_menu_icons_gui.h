#pragma once
// The icons of the Surface menu's ten items, from the program's icon folder.
#include <QString>

#include <utility>
#include <vector>

class MainWindow;

// (menu field, icon name) in menu order; the file is icons/<name>.svg.
const std::vector<std::pair<const char*, const char*>>& surface_menu_icon_table();
// Gives each Surface item its icon; an item whose file is missing keeps none.
void apply_surface_menu_icons(MainWindow& window);
