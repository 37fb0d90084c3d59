// Handler of the KML export item until the KML export exists: it checks for an open
// project and says in the status bar that the item is not available yet.
#include "app/main_window.h"
#include "app/menu_texts.h"

void MainWindow::menu_file_export_kml()
{
    if (!check_project_exists())
        return;
    const MenuText* t = find_menu_text(QStringLiteral("export_kml_action"));
    show_not_available_status(t ? tr3(language, t->text) : QString());
}
