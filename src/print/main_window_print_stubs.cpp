// Handlers of the print menu items until the print subsystem exists: each checks for an
// open project and says in the status bar that the item is not available yet.
#include "app/main_window.h"
#include "app/menu_texts.h"

void MainWindow::menu_file_print_pdf()
{
    if (!check_project_exists())
        return;
    const MenuText* t = find_menu_text(QStringLiteral("print_pdf_action"));
    show_not_available_status(t ? tr3(language, t->text) : QString());
}
