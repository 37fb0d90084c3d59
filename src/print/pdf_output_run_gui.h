#pragma once
// The PDF output run shared by the print settings dialog and the print preview: file
// prompt, busy progress dialog, the tiled export over a snapshot of the model (the
// autosave held meanwhile), and the result or error box. The window that runs it
// parents every box and dialog.
#include "print/print_tiling.h"

#include <QString>

#include <functional>
#include <optional>
#include <set>

class Project;
class QWidget;
struct PdfPrintSnapshot;
class Workbench;

// What the print reads of the project, copied.
PdfPrintSnapshot pdf_print_snapshot(Workbench& bench);

// "<project name>.pdf", "project.pdf" for an empty name.
QString _default_pdf_name(const Project& project);
// The chosen path, nullopt when the prompt is cancelled.
std::optional<QString> _ask_save_path(Workbench& bench, QWidget* runner);

// Runs the whole output. settings is asked for after the file has been chosen. Never
// throws.
void run_pdf_output(Workbench& bench, QWidget* runner, const std::function<PdfPrintSettings()>& settings,
                    const std::optional<std::set<int>>& selected_sheets, bool center, bool fit_to_sheet);
