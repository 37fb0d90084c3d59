// Handlers of the export menu items until the export subsystem exists: each checks for an
// open project and says in the status bar that the item is not available yet.
#include "app/main_window.h"
#include "app/menu_texts.h"

void MainWindow::menu_file_save_dxf()
{
    if (!check_project_exists())
        return;
    const MenuText* t = find_menu_text(QStringLiteral("save_dxf_action"));
    show_not_available_status(t ? tr3(language, t->text) : QString());
}

void MainWindow::menu_file_export_kml()
{
    if (!check_project_exists())
        return;
    const MenuText* t = find_menu_text(QStringLiteral("export_kml_action"));
    show_not_available_status(t ? tr3(language, t->text) : QString());
}
