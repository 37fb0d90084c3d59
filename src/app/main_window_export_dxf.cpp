// File > Save DXF: the file and version prompt, the busy progress dialog, the plan
// writer over a snapshot of the model, and the result or error box.
#include "app/contour_settings.h"
#include "export/export_progress_gui.h"
#include "app/errors.h"
#include "app/format_defaults.h"
#include "app/main_window.h"
#include "app/timer_hold.h"
#include "export/dxf_export.h"
#include "export/dxf_snapshot_gui.h"
#include "model/numbers.h"
#include "surface/main_window_surface_host.h"

#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QStatusBar>
#include <QTimer>

#include <memory>

// Throws DataError for a version name that is not recognised, before anything is copied or
// written. Errors of the writer also pass through to the caller, which shows them.
DxfExportReport MainWindow::_export_scene_to_dxf(const QString& filename, const QString& dxf_version,
                                                 QProgressDialog* progress)
{
    const std::optional<dxf::Version> version = dxf::version_from_name(dxf_version.toStdString());
    if (!version)
        throw DataError(QStringLiteral("unknown DXF version: ") + dxf_version);

    // The model is copied before the first stage: the events processed for the
    // progress dialog can run timers, and the file must show one state of the model.
    TimerHold hold_autosave(autosave_timer);
    const DxfExportSnapshot snap = dxf_export_snapshot(surface_host(*this));

    // Stays empty without a dialog. With one, the lambda holds a bare pointer, so the caller must
    // keep the dialog alive until the export returns. Events are processed after each label
    // because the export occupies this thread and the new text would otherwise not be painted.
    std::function<void(const QString&)> on_stage;
    if (progress) {
        on_stage = [progress](const QString& label) {
            progress->setLabelText(label);
            QCoreApplication::processEvents();
        };
    }
    return export_scene_to_dxf(snap, filename, *version, on_stage);
}

void MainWindow::menu_file_save_dxf()
{
    // Declared outside the try block so that the handlers at the end can still close it.
    std::unique_ptr<QProgressDialog> progress;
    try {
        if (!check_project_exists())
            return;
        const QString title = _tr("Сохранить DXF", "Save DXF", "保存 DXF");
        const QString filters = _tr("DXF файлы 2010 (*.dxf);;DXF файлы 2007 (*.dxf);;DXF файлы 2004 (*.dxf);;DXF файлы 2000 (*.dxf)",
                                    "DXF files 2010 (*.dxf);;DXF files 2007 (*.dxf);;DXF files 2004 (*.dxf);;DXF files 2000 (*.dxf)",
                                    "DXF 文件 2010 (*.dxf);;DXF 文件 2007 (*.dxf);;DXF 文件 2004 (*.dxf);;DXF 文件 2000 (*.dxf)");
        // Preset to the first filter, in English "DXF files 2010 (*.dxf)". The prompt gets its
        // address and can write the user's choice back. All four filters share the .dxf extension,
        // so the version can be told only from the filter text, not from the file name.
        QString selected = filters.section(QStringLiteral(";;"), 0, 0);
        const QString proposed = QDir(get_initial_directory()).filePath(project().project_name + QStringLiteral(".dxf"));
        const QString file_path = dialogs().get_save_file_name(this, title, proposed, filters, &selected);
        // An empty path means the prompt was cancelled; nothing has been shown or changed yet.
        if (file_path.isEmpty())
            return;
        const dxf::Version version = dxf_version_from_filter(selected);

        if (statusBar)
            statusBar->showMessage(_tr("Сохранение DXF...", "Saving DXF...", "正在保存 DXF..."));

        // The dialog is a convenience: if it cannot be built, the pointer is reset and the export
        // runs without stage labels.
        try {
            progress = std::make_unique<QProgressDialog>(this);
            progress->setLabelText(_tr("Сохранение DXF...", "Saving DXF...", "正在保存 DXF…"));
            progress->setCancelButton(nullptr);
            // Equal minimum and maximum make Qt show a busy bar, since the export reports stages
            // and no percentage.
            progress->setRange(0, 0);
            progress->setWindowTitle(_tr("Сохранение DXF", "Save DXF", "保存 DXF"));
            // The export processes events while it runs; the modality keeps user input away from
            // the main window during that time.
            progress->setWindowModality(Qt::WindowModal);
            progress->setMinimumDuration(300);
            progress->setMinimumWidth(450);
            progress->setValue(0);
            progress->show();
            QCoreApplication::processEvents();
        } catch (...) {
            progress.reset();
        }

        DxfExportReport report;
        try {
            // The version travels as its name and is parsed back by version_from_name, so the two
            // functions have to agree on the names.
            report = _export_scene_to_dxf(file_path, QString::fromLatin1(dxf::version_name(version)), progress.get());
        } catch (...) {
            close_export_progress(progress);
            throw;
        }
        // On success as on failure, the modal dialog is closed before a message box opens.
        close_export_progress(progress);

        if (statusBar)
            statusBar->showMessage(fmt_braces(_tr("DXF сохранён: {}", "DXF saved: {}", "DXF 已保存：{}"), file_path));
        QString text = fmt_braces(_tr("Файл успешно сохранён:\n{}", "File saved successfully:\n{}", "文件已成功保存：\n{}"),
                                  file_path);
        // Objects that a guarded step could not write are named in the log; the user is
        // told how many there were.
        if (!report.skipped.empty()) {
            // Skipped objects do not make the export fail. With 3 of them the success text gains
            // the line "Objects that could not be exported: 3 (details in the log)."
            text += fmt_braces(_tr("\n\nНе удалось экспортировать объектов: {} (подробности в журнале).",
                                   "\n\nObjects that could not be exported: {} (details in the log).",
                                   "\n\n無法導出的對象：{}（詳見日誌）。"),
                               static_cast<long long>(report.skipped.size()));
        }
        // The export has succeeded by now. Without this inner guard, a failure of the message box
        // would reach the outer handlers and be shown as a failed save.
        try {
            dialogs().information(this, _tr("Сохранение DXF", "Save DXF", "保存 DXF"), text);
        } catch (...) {
        }
    } catch (const std::exception& e) {
        close_export_progress(progress);
        try {
            dialogs().critical(this, _tr("Ошибка", "Error", "錯誤"),
                               fmt_braces(_tr("Не удалось сохранить DXF: {}", "Failed to save DXF: {}", "無法保存 DXF：{}"),
                                          exception_message(e)));
        } catch (...) {
        }
    } catch (...) {
        // Catches what does not derive from std::exception and so carries no text to show.
        // Together with the handler above, it keeps exceptions from leaving the menu action and
        // reaching Qt's event loop.
        close_export_progress(progress);
        try {
            dialogs().critical(this, _tr("Ошибка", "Error", "錯誤"),
                               fmt_braces(_tr("Не удалось сохранить DXF: {}", "Failed to save DXF: {}", "無法保存 DXF：{}"),
                                          QStringLiteral("unknown error")));
        } catch (...) {
        }
    }
}
