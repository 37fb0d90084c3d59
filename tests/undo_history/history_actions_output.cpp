// Outputs that only read the project: DXF export, the PDF print and autosave. They may
// write files, but never the project, the history or the dirty flag.
#include "history_harness.h"

#include "app/dialog_service.h"
#include "print/pdf_print_settings_dialog.h"

#include <QPointer>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

void save_dxf(Driver& d, Rng&)
{
    d.dialogs().file_answers.push_back(d.new_file_path(QStringLiteral("dxf")));
    d.window().menu_file_save_dxf();
}

void print_pdf(Driver& d, Rng&)
{
    MainWindow& w = d.window();
    w.menu_file_print_pdf();
    QPointer<PdfPrintSettingsDialog> dlg = w.findChild<PdfPrintSettingsDialog*>();
    if (!dlg)
        return;
    d.dialogs().file_answers.push_back(d.new_file_path(QStringLiteral("pdf")));
    dlg->_on_create_pdf();
    d.settle();
    if (dlg)
        dlg->_on_exit();
}

void autosave(Driver& d, Rng&)
{
    d.window().autosave_path = d.new_file_path(QStringLiteral("autosave.json"));
    d.window().perform_autosave();
}


} // namespace

std::vector<Action> output_actions()
{
    return {
        {"save_dxf", 1, StepKind::readonly, plain(save_dxf)},
        {"print_pdf", 1, StepKind::readonly, plain(print_pdf)},
        {"autosave", 1, StepKind::readonly, plain(autosave)},
    };
}

} // namespace undo_history
