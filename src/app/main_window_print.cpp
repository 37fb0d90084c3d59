// File > Print PDF: opens the modeless print settings dialog.
#include "app/errors.h"
#include "app/light_theme.h"
#include "app/main_window.h"
#include "surface/main_window_surface_host.h"
#include "print/pdf_print_settings_dialog.h"

// Opens the print settings dialog without blocking the window, provided the project check passes,
// and shows an exception as an error box.
void MainWindow::menu_file_print_pdf()
{
    try {
        if (!check_project_exists())
            return;
        auto* dlg = new PdfPrintSettingsDialog(&surface_host(*this), this);
        // The method returns while the dialog is still open, so the dialog has to delete itself
        // when it closes.
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        apply_light_theme_to_window(dlg, QStringLiteral("dialog"));
        _pdf_print_settings_dlg = dlg;
        dlg->setModal(false);
        dlg->show();
        dlg->raise();
        dlg->activateWindow();
    } catch (const std::exception& e) {
        dialogs().critical(this, _tr("Ошибка", "Error", "錯誤"), exception_message(e));
    } catch (...) {
        dialogs().critical(this, _tr("Ошибка", "Error", "錯誤"), QStringLiteral("unknown error"));
    }
}
