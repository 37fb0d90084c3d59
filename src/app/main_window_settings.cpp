/*
 * Loads, saves and edits the window's settings, and applies its current drawing format to points
 * and drawing elements. A SettingsValues object carries the data between window and file: loading
 * assigns defaults first and then the values read over them, while saving collects the fields
 * again and adds the toolbar layout. The settings dialog changes the autosave path, interval and
 * language, then goes through the same save. Loading and saving share _settings_file_path, which
 * keeps the resolved path for later calls.
 */
#include "app/main_window.h"
#include "chrome/chrome_gui.h"
#include "chrome/toolbar_texts.h"
#include <QLabel>

#include "app/errors.h"
#include "app/format_defaults.h"
#include "app/light_theme.h"
#include "app/settings_dialog.h"
#include "app/settings_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iostream>

namespace {

void print_line(const QString& text)
{
    // The temporary byte array lives until the end of the full statement, so the pointer from
    // constData() stays valid while it is printed.
    std::cout << text.toUtf8().constData() << std::endl;
}

SettingsValues values_of(const MainWindow& w)
{
    SettingsValues v;
    // Copies just the DrawingFormatValues base part, so a field added to that base travels along
    // by itself. A field added to SettingsValues needs its own line both here and in assign.
    static_cast<DrawingFormatValues&>(v) = w;
    v.dark_theme = w.is_dark_theme;
    v.autosave_path = w.autosave_path;
    v.autosave_interval = w.autosave_interval;
    v.language = w.language;
    return v;
}

void assign(MainWindow& w, const SettingsValues& v)
{
    static_cast<DrawingFormatValues&>(w) = v;
    w.is_dark_theme = v.dark_theme;
    w.autosave_path = v.autosave_path;
    w.autosave_interval = v.autosave_interval;
    w.language = v.language;
}

// The window's toolbar and dock layout as Base64 text; empty when there is none.
QString toolbar_state_text(const MainWindow& w)
{
    // The 0 is the layout version; restoreState must be given the same number or Qt rejects the
    // state.
    const QByteArray state = w.saveState(0);
    if (state.isEmpty())
        return QString();
    return QString::fromLatin1(state.toBase64());
}

} // namespace

QString MainWindow::_get_settings_file_path()
{
    // A path that is already set wins, so the locations are searched only while it is empty.
    if (!_settings_file_path.isEmpty())
        return _settings_file_path;
    return find_settings_file_path(settings_locations());
}

QString MainWindow::_ensure_settings_file_exists(const QString& settings_file)
{
    // Passes the window's values at the time of the call: the defaults during load_settings, the
    // live settings during save_settings.
    return ensure_settings_file_exists(settings_file, values_of(*this), settings_locations());
}

void MainWindow::load_settings()
{
    project().reset_header_values(QStringLiteral("Новый проект"));

    const QString default_autosave = default_autosave_folder(QDir::homePath());
    // Defaults go in before the steps that can throw, so the early return below still leaves
    // usable settings.
    assign(*this, default_settings_values(QDir::homePath()));
    // This 24 lasts only if resolving the path fails; otherwise the size in outcome replaces it,
    // even when no file was read.
    cross_cursor_size = 24;

    try {
        _settings_file_path = _ensure_settings_file_exists(_get_settings_file_path());
    } catch (const std::exception& e) {
        print_line(QStringLiteral("Error loading settings: ") + exception_message(e));
        return;
    }

    SettingsValues values = values_of(*this);
    SettingsReadOutcome outcome;
    try {
        // A path that is not a regular file raises no error here, and the defaults stay in force.
        if (QFileInfo(_settings_file_path).isFile()) {
            QFile file(_settings_file_path);
            if (!file.open(QIODevice::ReadOnly))
                throw FileError(QStringLiteral("%1: %2").arg(_settings_file_path, file.errorString()));
            read_settings_document(file.readAll(), values, default_autosave, outcome);
        }
    } catch (const std::exception& e) {
        print_line(QStringLiteral("Error loading settings: ") + exception_message(e));
    }
    // Values read before a failure keep what was read.
    assign(*this, values);
    cross_cursor_size = outcome.cross_cursor_size;
    // An empty layout must not wipe out one that is already pending.
    if (!outcome.pending_toolbar_state.isEmpty())
        _pending_toolbar_state = outcome.pending_toolbar_state;
}

// Returns false on a standard exception and puts the message in error if the caller gave a
// pointer; on success error is left untouched.
bool MainWindow::save_settings(QString* error)
{
    try {
        _settings_file_path = _ensure_settings_file_exists(_get_settings_file_path());
        const QString toolbar_state = toolbar_state_text(*this);
        if (!toolbar_state.isEmpty())
            _pending_toolbar_state = toolbar_state;
        write_file_atomically(_settings_file_path, settings_document(values_of(*this), toolbar_state));
        return true;
    } catch (const std::exception& e) {
        const QString message = exception_message(e);
        print_line(QStringLiteral("Error saving settings: ") + message);
        if (error)
            *error = message;
        return false;
    }
}

void MainWindow::open_settings()
{
    try {
        SettingsDialog dialog(this);
        apply_light_theme_to_window(&dialog);
        DataMap current;
        current.set("autosave_path", autosave_path);
        current.set("autosave_interval", autosave_interval);
        current.set("language", language);
        dialog.set_settings(current);
        const int result = dialogs().exec_dialog(&dialog);
        if (result != QDialog::Accepted)
            return;
        const DataMap chosen = dialog.get_settings();
        // Each value falls back to the current field if the dialog returns no such key.
        autosave_path = chosen.value("autosave_path", autosave_path).as_text();
        // The cast drops any fraction, so 5.9 becomes 5.
        autosave_interval = static_cast<int>(chosen.value("autosave_interval", autosave_interval).to_double());
        language = chosen.value("language", language).as_text();
        // Runs before the save, so the new interval applies even if the file cannot be written.
        setup_autosave_timer(autosave_interval);
        QString error;
        if (save_settings(&error)) {
            dialogs().information(this, _tr("Настройки", "Settings", "設置"),
                                  _tr("Настройки сохранены", "Settings saved", "設置已保存"));
        } else {
            // The values are in force for this run, but the file keeps its old content.
            dialogs().warning(this, _tr("Предупреждение", "Warning", "警告"),
                              _tr("Не удалось сохранить настройки:", "Failed to save settings:", "無法保存設置：") +
                                  QLatin1Char('\n') + error);
        }
        // Everything on screen takes the language chosen here, as with the language button.
        try {
            // An exception here is swallowed so that the language code label below is still
            // updated.
            update_ui_language();
        } catch (...) {
        }
        if (QLabel* code = chrome_state(*this).lang_code_label)
            code->setText(language_code(language));
    } catch (const std::exception& e) {
        print_line(QStringLiteral("Settings dialog failed: ") + exception_message(e));
    } catch (...) {
    }
}

void MainWindow::apply_current_point_format_to_point(Point* point)
{
    if (point)
        apply_point_style(*point, *this);
}

void MainWindow::apply_current_line_format_to_draw_element(DrawElement* element)
{
    // Unlike points, elements also take the project's survey scale, read afresh on each call.
    if (element)
        apply_line_style(*element, *this, project().survey_scale);
}

void MainWindow::apply_current_text_format_to_draw_element(DrawElement* element)
{
    if (element)
        apply_text_style(*element, *this, project().survey_scale);
}

DataMap MainWindow::_current_text_format_data() const
{
    return text_style_data(*this, project().survey_scale);
}
