/*
 * Builds the autosave and language dialog and carries its values in a DataMap. The constructor
 * gives settings_ and the widgets the same defaults, set_settings lays the caller's values over
 * both, and accept_dialog writes the widgets back into settings_ once the folder has passed its
 * checks. Until then get_settings returns what was given, so Cancel changes nothing. Messages go
 * through the DialogService found from the parent widget, and most texts follow the parent
 * window's language.
 */
#include "app/settings_dialog.h"

#include "app/dialog_layout_gui.h"

#include "app/dialog_service.h"
#include "app/language.h"
#include "app/main_window.h"
#include "app/settings_document.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

SettingsDialog::SettingsDialog(QWidget* parent) : QDialog(parent)
{
    // The widgets below start with the same three values, so get_settings has every key even if
    // set_settings was never called or gave only some of them.
    settings_.set("autosave_path", QStringLiteral("AutoSave"));
    settings_.set("autosave_interval", 10);
    settings_.set("language", QStringLiteral("Русский"));

    setWindowTitle(text("Настройки", "Settings", "設置"));
    setModal(true);
    setFixedSize(600, 200);
    const QFont font(QStringLiteral("Arial"), 9);

    const FormLayout form = make_form_layout(this);
    QVBoxLayout* layout = form.column;
    QGridLayout* grid = form.grid;

    auto* path_label = new QLabel(text("Путь к папке автосохранения:", "Autosave folder:", "自動保存資料夾:"), this);
    path_edit = new QLineEdit(QStringLiteral("AutoSave"), this);
    path_edit->setMinimumHeight(24);
    browse_button = new QPushButton(text("Обзор...", "Browse...", "瀏覽..."), this);
    browse_button->setMinimumHeight(20);
    grid->addWidget(path_label, 0, 0);
    grid->addWidget(path_edit, 0, 1);
    grid->addWidget(browse_button, 0, 2);

    auto* interval_label =
        new QLabel(text("Частота автосохранения, мин:", "Autosave interval, min:", "自動保存間隔 (分鐘):"), this);
    interval_spin = new QSpinBox(this);
    // set_settings clamps to the same two limits, so a change here has to be made there too.
    interval_spin->setRange(1, 60);
    interval_spin->setValue(10);
    interval_spin->setMinimumHeight(24);
    grid->addWidget(interval_label, 1, 0);
    grid->addWidget(interval_spin, 1, 1, 1, 2);

    auto* language_label = new QLabel(text("Язык:", "Language:", "語言:"), this);
    language_combo = new QComboBox(this);
    language_combo->addItems({QStringLiteral("Русский"), QStringLiteral("English"), QStringLiteral("中國人")});
    language_combo->setMinimumHeight(24);
    grid->addWidget(language_label, 2, 0);
    grid->addWidget(language_combo, 2, 1, 1, 2);
    layout->addLayout(grid);

    const OkCancelButtons buttons =
        add_rule_and_ok_cancel(this, layout, text("OK", "OK", "確定"), text("Отмена", "Cancel", "取消"));
    ok_button = buttons.ok;
    cancel_button = buttons.cancel;

    for (QWidget* w : std::initializer_list<QWidget*>{path_label, path_edit, browse_button, interval_label,
                                                       interval_spin, language_label, language_combo, ok_button,
                                                       cancel_button})
        w->setFont(font);

    // The slots catch everything because Qt does not support an exception that leaves a slot and
    // passes through its event loop.
    connect(browse_button, &QPushButton::clicked, this, [this] {
        try {
            browse_folder();
        } catch (...) {
        }
    });
    connect(ok_button, &QPushButton::clicked, this, [this] {
        try {
            accept_dialog();
        } catch (...) {
        }
    });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// Without a parent, or with one that is not a MainWindow, the cast gives null and an empty
// language is passed on, which leaves the choice of text to choose_dialog_text.
QString SettingsDialog::text(const char* ru, const char* en, const char* zh) const
{
    // The parent window's language setting.
    const auto* window = qobject_cast<const MainWindow*>(parentWidget());
    return choose_dialog_text(window ? window->language : QString(), ru, en, zh);
}

DialogService& SettingsDialog::dialogs() const
{
    return dialogs_of_parent(parentWidget());
}

// The map keeps each value as given while the widget shows what it can. An interval of 90 stays 90
// in settings_ and shows as 60, so get_settings returns 90 until OK stores the 60.
void SettingsDialog::set_settings(const DataMap& settings)
{
    if (const DataValue* v = settings.find("autosave_path")) {
        settings_.set("autosave_path", *v);
        path_edit->setText(v->is_text() ? v->as_text() : QString());
    }
    // The value is clamped as a double before the cast, because a number beyond the range of int,
    // such as 1e12, has no defined conversion. The cast cuts fractions, so 7.9 shows as 7.
    if (const DataValue* v = settings.find("autosave_interval")) {
        settings_.set("autosave_interval", *v);
        // QSpinBox shows a value outside its range at the nearer end.
        if (v->is_number())
            interval_spin->setValue(static_cast<int>(std::clamp(v->to_double(), 1.0, 60.0)));
    }
    if (const DataValue* v = settings.find("language")) {
        settings_.set("language", *v);
        // A value that is no text or is not in the list selects the first entry, Russian; OK then
        // stores that entry in place of the value given.
        const int i = v->is_text() ? language_combo->findText(v->as_text()) : -1;
        language_combo->setCurrentIndex(i >= 0 ? i : 0);
    }
}

DataMap SettingsDialog::get_settings() const
{
    return settings_;
}

namespace {

// The default autosave folder is made by the first autosave that needs it, so an
// untouched default is no reason to ask.
bool is_default_autosave_folder(const QString& folder)
{
    // cleanPath evens out spellings such as a doubled or trailing slash. It works on the text
    // alone, so a relative path or a link to the same folder does not count as the default.
    return QDir::cleanPath(folder) == QDir::cleanPath(default_autosave_folder(QDir::homePath()));
}

} // namespace

// Each early return leaves the dialog open and settings_ untouched. The three values are stored
// together at the end, after every question about the folder is settled.
void SettingsDialog::accept_dialog()
{
    const QString folder = path_edit->text().trimmed();
    if (folder.isEmpty()) {
        dialogs().warning(this, text("Предупреждение", "Warning", "警告"),
                          text("Выберите папку для автосохранения", "Select autosave folder", "選擇自動保存資料夾"));
        return;
    }
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        // A file is no folder to create: say so, and let the user choose again.
        dialogs().warning(this, text("Предупреждение", "Warning", "警告"),
                          text("'%1' — это файл, а не папка.\nВыберите папку для автосохранения",
                               "'%1' is a file, not a folder.\nSelect autosave folder",
                               "'%1' 是文件，不是資料夾。\n選擇自動保存資料夾")
                              .arg(folder));
        return;
    }
    QString chosen_folder = folder;
    if (!QDir(folder).exists() && !is_default_autosave_folder(folder)) {
        const QString question = text("Папка '%1' не существует.\nСоздать новую папку?",
                                      "Folder '%1' does not exist.\nCreate a new folder?",
                                      "資料夾 '%1' 不存在。\n是否創建新資料夾？")
                                     .arg(folder);
        const auto answer = dialogs().question(this, text("Создать папку?", "Create folder?", "創建資料夾？"),
                                               question, QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            // No keeps the folder in force; the interval and the language still apply.
            const DataValue* in_force = settings_.find("autosave_path");
            // If there is no usable folder in force, the typed one is stored after all, although
            // it does not exist.
            if (in_force && in_force->is_text() && !in_force->as_text().trimmed().isEmpty())
                chosen_folder = in_force->as_text();
        } else if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            // Reached when the folder could not be made, or when the path is still no folder
            // afterwards. The typed path stays in the edit for another try.
            dialogs().critical(this, text("Ошибка", "Error", "錯誤"),
                               text("Не удалось создать папку:", "Failed to create folder:", "無法創建資料夾：") +
                                   QLatin1Char('\n') + folder);
            return;
        }
    }
    settings_.set("autosave_path", chosen_folder);
    settings_.set("autosave_interval", interval_spin->value());
    // The stored language is the visible text of the entry, and set_settings finds it again by
    // that exact text, so respelling an entry would lose the match with stored values.
    settings_.set("language", language_combo->currentText());
    accept();
}

// Only fills the edit. The folder is checked and stored by accept_dialog, and an empty result
// leaves the typed text alone.
void SettingsDialog::browse_folder()
{
    // The chooser's title stays Russian in every language.
    const QString chosen = dialogs().get_existing_directory(
        this, QStringLiteral("Выберите папку для автосохранения"), path_edit->text());
    if (!chosen.isEmpty())
        path_edit->setText(chosen);
}
