// Handlers of the profile menu items until the profile subsystem exists: each checks for an
// open project and says in the status bar that the item is not available yet.
#include "app/main_window.h"
#include "app/menu_texts.h"

void MainWindow::menu_profile_select_line_in_model()
{
    if (!check_project_exists())
        return;
    const MenuText* t = find_menu_text(QStringLiteral("profile_select_model_action"));
    show_not_available_status(t ? tr3(language, t->text) : QString());
}

void MainWindow::menu_profile_load_line_from_dxf()
{
    if (!check_project_exists())
        return;
    const MenuText* t = find_menu_text(QStringLiteral("profile_load_dxf_line_action"));
    show_not_available_status(t ? tr3(language, t->text) : QString());
}

void MainWindow::menu_profile_load_line_from_txt()
{
    if (!check_project_exists())
        return;
    const MenuText* t = find_menu_text(QStringLiteral("profile_load_txt_line_action"));
    show_not_available_status(t ? tr3(language, t->text) : QString());
}
