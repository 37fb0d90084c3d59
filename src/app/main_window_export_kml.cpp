// File > Export KML: the save prompt, the busy progress dialog and the result or error
// box around the widget-free export.
#include "app/errors.h"
#include "export/export_progress_gui.h"
#include "app/main_window.h"
#include "app/timer_hold.h"
#include "export/dxf_snapshot_gui.h"
#include "export/kml_export.h"
#include "model/numbers.h"
#include "surface/main_window_surface_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStatusBar>

#include <memory>

namespace {

// Returns null if the dialog cannot be built; run_kml_export then works without labels. The caller
// owns the dialog and closes it.
std::unique_ptr<QProgressDialog> open_kml_progress(MainWindow& mw)
{
    std::unique_ptr<QProgressDialog> dlg;
    try {
        dlg = std::make_unique<QProgressDialog>(&mw);
        dlg->setLabelText(mw._tr("Экспорт KML...", "Exporting KML...", "正在導出 KML…"));
        // There is no cancel button, as the export is given only a label callback and no way to be
        // told to stop.
        dlg->setCancelButton(nullptr);
        dlg->setRange(0, 0);
        dlg->setWindowTitle(mw._tr("Экспорт KML", "Export KML", "導出 KML"));
        dlg->setWindowModality(Qt::WindowModal);
        dlg->setMinimumDuration(300);
        dlg->setMinimumWidth(450);
        dlg->setValue(0);
        dlg->show();
        // Lets the dialog appear before the export occupies this thread.
        QCoreApplication::processEvents();
    } catch (...) {
        dlg.reset();
    }
    return dlg;
}


// The chosen path with ".kml" appended unless it already ends so (any case); empty when
// the prompt was cancelled.
QString ask_kml_path(MainWindow& mw)
{
    // The project folder is proposed only if it is set and still exists as a directory; otherwise
    // the prompt starts in the window's initial directory.
    const QString start = !mw.project().project_folder.isEmpty() && QFileInfo(mw.project().project_folder).isDir()
                              ? mw.project().project_folder
                              : mw.get_initial_directory();
    QString path = mw.dialogs().get_save_file_name(
        &mw, mw._tr("Экспорт KML", "Export KML", "導出 KML"), QDir(start).filePath(mw.project().project_name + ".kml"),
        mw._tr("KML файлы (*.kml);;Все файлы (*.*)", "KML files (*.kml);;All files (*.*)",
               "KML 文件 (*.kml);;所有文件 (*.*)"),
        nullptr);
    // "plan" becomes "plan.kml" and "plan.txt" becomes "plan.txt.kml", while "plan.KML" is kept.
    // The empty path of a cancelled prompt must stay empty, because the caller recognises the
    // cancellation by it.
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".kml"), Qt::CaseInsensitive))
        path += QStringLiteral(".kml");
    return path;
}

// Copies the model into a snapshot and writes the KML from that copy. The dialog is only borrowed
// and may be null; errors pass to the caller.
void run_kml_export(MainWindow& mw, const QString& path, std::unique_ptr<QProgressDialog>& progress)
{
    // One state of the model: the events processed for the dialog may run timers.
    TimerHold hold_autosave(mw.autosave_timer);
    const DxfExportSnapshot snap = dxf_export_snapshot(surface_host(mw));
    KmlProgress on_label;
    if (progress) {
        QProgressDialog* dlg = progress.get();
        // Holds a bare pointer, which is valid because the caller's unique_ptr keeps the dialog
        // until this function has returned.
        on_label = [dlg](const QString& label) {
            dlg->setLabelText(label);
            QCoreApplication::processEvents();
        };
    }
    _export_scene_to_kml(snap, path, mw.project().msk_prj, mw.project().project_name, mw.language, on_label);
}

} // namespace

// Runs the prompt, the progress dialog, the export and the result box in turn. Each failure ends
// in one of the two handlers below, so no exception leaves the menu action.
void MainWindow::menu_file_export_kml()
{
    std::unique_ptr<QProgressDialog> progress;
    try {
        if (!check_project_exists())
            return;
        const QString path = ask_kml_path(*this);
        if (path.isEmpty())
            return;
        if (statusBar)
            statusBar->showMessage(_tr("Экспорт KML...", "Exporting KML...", "正在導出 KML..."));
        progress = open_kml_progress(*this);
        // The progress dialog is closed first and the error then passed on, so that the error box
        // does not open while the modal dialog is still up.
        try {
            run_kml_export(*this, path, progress);
        } catch (...) {
            close_export_progress(progress);
            throw;
        }
        close_export_progress(progress);
        if (statusBar)
            statusBar->showMessage(_tr("KML сохранён: ", "KML saved: ", "KML 已保存：") + path);
        // A failing message box is swallowed here; otherwise the outer handlers would report a
        // finished export as failed.
        try {
            dialogs().information(this, _tr("Экспорт KML", "Export KML", "導出 KML"),
                                  fmt_braces(_tr("Файл успешно сохранён:\n{}", "File saved successfully:\n{}",
                                                 "文件已成功保存：\n{}"),
                                             path));
        } catch (...) {
        }
    } catch (const std::exception& e) {
        // An exception can also come from the steps outside the inner try block, such as the
        // prompt, so the dialog is closed here too.
        close_export_progress(progress);
        try {
            dialogs().critical(this, _tr("Ошибка", "Error", "錯誤"),
                               fmt_braces(_tr("Не удалось экспортировать KML: {}", "Failed to export KML: {}",
                                              "無法導出 KML：{}"),
                                          exception_message(e)));
        } catch (...) {
        }
    } catch (...) {
        // For exceptions not derived from std::exception, which offer no message; a fixed text is
        // shown instead.
        close_export_progress(progress);
        try {
            dialogs().critical(this, _tr("Ошибка", "Error", "錯誤"),
                               fmt_braces(_tr("Не удалось экспортировать KML: {}", "Failed to export KML: {}",
                                              "無法導出 KML：{}"),
                                          QStringLiteral("unknown error")));
        } catch (...) {
        }
    }
}
