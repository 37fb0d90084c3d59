/*
 * Builds a modal form for three settings and keeps their values apart from the widgets that show
 * them. set_settings writes a map into both the members and the widgets, the user then edits the
 * widgets alone, and accept_dialog copies them back into the members once the folder has passed
 * its checks. get_settings reads the members, so after a cancel it still gives the values from
 * before the edit. Message boxes and the folder picker go through the DialogService given to the
 * constructor, or through a shared one when there was none.
 */
#include "standalone/gui/dialogs/settings_dialog.h"

#include "app/dialog_service.h"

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

#include <filesystem>
#include <system_error>

namespace standalone {

namespace {

QString t(const char* s) { return QString::fromUtf8(s); }

// The six colours fill the markers in the order of the arg call, %1 for the button up to %6 for
// the field. One call replaces them all in a single pass, which lets %2, %3 and %6 recur through
// the sheet. A new colour needs a new marker and the matching place in that call.
QString theme_sheet(bool dark)
{
    const char* button = dark ? "#404040" : "#E1E1E1";
    const char* text = dark ? "#FFFFFF" : "#000000";
    const char* border = dark ? "#555555" : "#CCCCCC";
    const char* hover = dark ? "#505050" : "#D1D1D1";
    const char* pressed = dark ? "#606060" : "#C1C1C1";
    const char* field = dark ? "#3E3E42" : "#FFFFFF";
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; padding: 6px 12px; "
                          "border-radius: 3px; }\n"
                          "QPushButton:hover { background-color: %4; }\n"
                          "QPushButton:pressed { background-color: %5; }\n"
                          "QLineEdit { background-color: %6; color: %2; border: 1px solid %3; padding: 2px; }\n"
                          "QSpinBox { background-color: %6; color: %2; border: 1px solid %3; padding: 2px; }\n"
                          "QComboBox { background-color: %6; color: %2; border: 1px solid %3; padding: 2px; }\n")
        .arg(QLatin1String(button), QLatin1String(text), QLatin1String(border), QLatin1String(hover),
             QLatin1String(pressed), QLatin1String(field));
}

// Empty on success, else the reason.
QString make_folder(const QString& path)
{
    std::error_code ec;
    // The error_code overload reports a failure instead of throwing, makes missing parent folders
    // too, and takes a folder that already exists as success.
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()), ec);
    if (ec)
        return QString::fromStdString(ec.message());
    // Looked up again through Qt, so that an empty result means the folder can be found under the
    // very path the dialog will store.
    return QFileInfo(path).isDir() ? QString() : t("папка не создана");
}

} // namespace

// The initialisers must fill autosave_path and language before build_layout runs, which copies
// them into the widgets. The dialog does not own `dialogs`, so a given service has to outlive it.
SettingsDialog::SettingsDialog(QWidget* parent, DialogService* dialogs)
    : QDialog(parent), autosave_path(default_autosave_path()), language(t("Русский")), parent_window(parent),
      dialogs_(dialogs)
{
    setWindowTitle(t("Настройки"));
    setModal(true);
    setFixedSize(500, 300);
    build_layout();
    apply_theme();
}

// Takes the first download folder that exists, "Downloads" before "Загрузки", and the home folder
// when there is neither. With only /home/u/Загрузки present the result is
// /home/u/Загрузки/AutoSave. Nothing is created here; accept_dialog does that after asking.
QString SettingsDialog::default_autosave_path()
{
    const QDir home = QDir::home();
    for (const char* name : {"Downloads", "Загрузки"})
        if (QFileInfo(home.filePath(t(name))).isDir())
            return QDir(home.filePath(t(name))).filePath(QStringLiteral("AutoSave"));
    return home.filePath(QStringLiteral("AutoSave"));
}

void SettingsDialog::build_layout()
{
    const QFont font(QStringLiteral("Arial"), 9);
    auto label = [&](const char* text) {
        auto* l = new QLabel(t(text), this);
        l->setFont(font);
        return l;
    };
    auto* grid = new QGridLayout;
    path_input = new QLineEdit(autosave_path, this);
    path_button = new QPushButton(t("Обзор..."), this);
    interval_input = new QSpinBox(this);
    interval_input->setRange(1, 60);
    interval_input->setValue(autosave_interval);
    language_combo = new QComboBox(this);
    // These texts are also the stored values: the combo finds its item by text, so a renamed item
    // no longer matches a language saved earlier.
    language_combo->addItems({t("Русский"), QStringLiteral("English"), t("中國人")});
    language_combo->setCurrentText(language);
    grid->addWidget(label("Путь к папке автосохранения:"), 0, 0);
    grid->addWidget(path_input, 0, 1);
    grid->addWidget(path_button, 0, 2);
    grid->addWidget(label("Частота автосохранения, мин:"), 1, 0);
    grid->addWidget(interval_input, 1, 1, 1, 2);
    grid->addWidget(label("Язык/Language/语言:"), 2, 0);
    grid->addWidget(language_combo, 2, 1, 1, 2);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    ok_button = new QPushButton(QStringLiteral("OK"), this);
    cancel_button = new QPushButton(t("Отмена"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    for (QWidget* w : std::initializer_list<QWidget*>{path_input, path_button, interval_input, language_combo,
                                                      ok_button, cancel_button})
        w->setFont(font);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(line);
    layout->addLayout(buttons);

    connect(path_button, &QPushButton::clicked, this, &SettingsDialog::browse_folder);
    // OK runs the folder checks first and closes the dialog from there, while Cancel rejects at
    // once and leaves the members alone.
    connect(ok_button, &QPushButton::clicked, this, &SettingsDialog::accept_dialog);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

DialogService& SettingsDialog::dialogs()
{
    static DialogService real;
    return dialogs_ ? *dialogs_ : real;
}

void SettingsDialog::set_settings(const QVariantMap& values)
{
    if (values.contains(QStringLiteral("autosave_path"))) {
        autosave_path = values.value(QStringLiteral("autosave_path")).toString();
        path_input->setText(autosave_path);
    }
    if (values.contains(QStringLiteral("autosave_interval"))) {
        // The member keeps the value as given: 90 shows as 60, get_settings still returns 90, and
        // accepting the dialog stores 60.
        autosave_interval = values.value(QStringLiteral("autosave_interval")).toInt();
        interval_input->setValue(autosave_interval); // shown clamped to 1 to 60
    }
    if (values.contains(QStringLiteral("language"))) {
        language = values.value(QStringLiteral("language")).toString();
        language_combo->setCurrentText(language); // an unknown text keeps the current item
    }
}

QVariantMap SettingsDialog::get_settings() const
{
    return {{QStringLiteral("autosave_path"), autosave_path},
            {QStringLiteral("autosave_interval"), autosave_interval},
            {QStringLiteral("language"), language}};
}

void SettingsDialog::browse_folder()
{
    // The picker starts at the text in the field. A cancelled one returns an empty path and the
    // field stays; a chosen folder reaches autosave_path only through accept_dialog.
    const QString folder = dialogs().get_existing_directory(this, t("Выберите папку для автосохранения"), path_input->text());
    if (!folder.isEmpty())
        path_input->setText(folder);
}

// Each early return leaves the dialog open for another try. The members are written after the last
// check, so a refused or failed folder never shows up in get_settings.
void SettingsDialog::accept_dialog()
{
    const QString path = path_input->text().trimmed();
    const QFileInfo info(path);
    // A file is no folder to save into.
    if (path.isEmpty() || (info.exists() && !info.isDir())) {
        dialogs().warning(this, t("Предупреждение"), t("Выберите папку для автосохранения"));
        return;
    }
    if (!info.exists()) {
        const auto answer = dialogs().question(this, t("Создать папку?"),
                                               t("Папка '%1' не существует.\nСоздать новую папку?").arg(path),
                                               QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
        const QString error = make_folder(path);
        if (!error.isEmpty()) {
            dialogs().critical(this, t("Ошибка"), t("Не удалось создать папку:\n") + error);
            return;
        }
    }
    autosave_path = path;
    autosave_interval = interval_input->value();
    language = language_combo->currentText();
    accept();
}

// Without a parent, or with a parent that has no "is_dark_theme" property, the dialog sets no
// sheet of its own and keeps the inherited look.
void SettingsDialog::apply_theme()
{
    if (!parent_window)
        return;
    const QVariant flag = parent_window->property("is_dark_theme");
    if (!flag.isValid())
        return;
    if (flag.toBool())
        set_dark_theme();
    else
        set_light_theme();
}

void SettingsDialog::set_dark_theme() { setStyleSheet(theme_sheet(true)); }

void SettingsDialog::set_light_theme() { setStyleSheet(theme_sheet(false)); }

} // namespace standalone
