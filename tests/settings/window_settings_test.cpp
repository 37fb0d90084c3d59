// The settings file, File > Settings, Surface > Settings, the status bar, the About boxes,
// format stamping and autosave, driven through a window whose settings folders are
// temporary and whose dialogs are answered by the scripted dialog service.
#include "app/autosave_document.h"
#include "app/contour_settings.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "app/settings_document.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Returns an empty array when the file can't be opened, so a missing file and an empty one look
// alike to the caller.
QByteArray read_all(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Creates the parent folders first, because QFile does not make them, then replaces the whole
// content of an existing file. The fatal assertion needs a void function and leaves this helper
// alone: the calling test runs on after a failed open.
void write_all(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// GoogleTest builds a new fixture for each test, so each one has its own temporary tree. SetUp
// must redirect the settings folders before make_window runs, because the window reads or creates
// its settings file while it is being constructed.
class WindowSettings : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // Not owned: the window holds the service, so this pointer is null before make_window and must
    // not be used after the window is gone.
    ScriptedDialogService* dialogs = nullptr;

    // Builds the path only. The folder does not exist until a window's first start or write_all
    // creates it.
    QString exe_dir() const { return tmp.filePath("exe"); }
    QString exe_file() const { return tmp.filePath("exe/teskar_settings.json"); }

    void SetUp() override
    {
        SettingsLocations l;
        // The order matters: with no settings file in any of these folders, the first start writes
        // to the program's folder, which stands first, and leaves the per-user folder alone.
        l.candidate_folders = QStringList{exe_dir(), tmp.filePath("user/Teskar"), tmp.filePath("cwd")};
        l.per_user_folder = tmp.filePath("user/Teskar");
        settings_locations_override() = l;
    }
    // The override is shared by the whole process. Without the reset, a later test could be
    // pointed at a temporary folder that has already been deleted.
    void TearDown() override { settings_locations_override().reset(); }

    // The scripted service is installed after construction, so it records and answers what the
    // window shows from then on. Tests queue their answers after this call.
    std::unique_ptr<MainWindow> make_window()
    {
        auto w = std::make_unique<MainWindow>();
        auto service = std::make_unique<ScriptedDialogService>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        dialogs = service.get();
        w->set_dialogs(std::move(service));
        return w;
    }
};

} // namespace

TEST_F(WindowSettings, FirstStartCreatesTheFileBesideTheProgram)
{
    auto w = make_window();
    EXPECT_EQ(w->_settings_file_path, exe_file());
    // Compares the whole document byte for byte, so a change of key order or spacing in the
    // written defaults fails here too.
    EXPECT_EQ(read_all(exe_file()), first_start_document(default_settings_values(QDir::homePath())));
    EXPECT_EQ(w->cross_cursor_size, 24);
    EXPECT_EQ(w->autosave_interval, 5);
    EXPECT_EQ(w->autosave_path, default_autosave_folder(QDir::homePath()));
    EXPECT_EQ(w->language, "Русский");
    EXPECT_FALSE(w->is_dark_theme);
    EXPECT_EQ(w->line_type, "solid");
    EXPECT_EQ(w->dim_text_font, "Open Sans");
    EXPECT_FALSE(QFile::exists(tmp.filePath("user/Teskar/teskar_settings.json")));
}

// The file lacks the "_customized" mark, so its language and its interval of 30 give way to
// Russian and 5, while the line type is kept. Saving adds the mark and drops keys the program does
// not know.
TEST_F(WindowSettings, UncustomizedFileLosesLanguageKeepsFormatUntilSaved)
{
    write_all(exe_file(), R"({"global_settings": {"language": "English", "line_type": "dashed",
                              "autosave_interval": 30, "mystery": true}})");
    auto w = make_window();
    EXPECT_EQ(w->language, "Русский");
    EXPECT_EQ(w->line_type, "dashed");
    EXPECT_EQ(w->autosave_interval, 5);
    // A key absent from a readable file gives 50, whereas a first start gives 24. The two sets of
    // defaults are different and must not be merged.
    EXPECT_EQ(w->cross_cursor_size, 50);
    ASSERT_TRUE(w->save_settings());
    const QByteArray saved = read_all(exe_file());
    EXPECT_TRUE(saved.contains("\"_customized\": true"));
    EXPECT_TRUE(saved.contains("\"line_type\": \"dashed\""));
    EXPECT_FALSE(saved.contains("mystery"));
}

TEST_F(WindowSettings, BrokenFileKeepsDefaultsAndIsReplacedOnSave)
{
    write_all(exe_file(), "{ not json");
    auto w = make_window();
    EXPECT_EQ(w->cross_cursor_size, 24);
    EXPECT_EQ(w->language, "Русский");
    // Must be checked before the save: loading a file that can't be parsed leaves its bytes on
    // disk, and save_settings is what replaces them.
    EXPECT_EQ(read_all(exe_file()), QByteArray("{ not json"));
    w->text_size_mm = 3.0;
    ASSERT_TRUE(w->save_settings());
    // Parsing the saved file again shows that the broken text gave way to a readable document that
    // carries the changed text size.
    SettingsValues back = default_settings_values(QDir::homePath());
    SettingsReadOutcome o;
    EXPECT_NO_THROW(read_settings_document(read_all(exe_file()), back, QString(), o));
    EXPECT_DOUBLE_EQ(back.text_size_mm, 3.0);
}

TEST_F(WindowSettings, OpenSettingsStoresValuesRestartsTimerAndSaves)
{
    auto w = make_window();
    const QString folder = tmp.filePath("my autosave");
    // The folder exists beforehand, so accepting the dialog raises no question about creating it
    // and no box answer has to be queued.
    QDir().mkpath(folder);
    // The queued function stands in for the user while open_settings shows the dialog. It captures
    // by reference, so the locals it uses must live until that call returns.
    dialogs->dialog_answers.push_back([&](QDialog* widget) {
        auto* d = static_cast<SettingsDialog*>(widget);
        EXPECT_EQ(d->interval_spin->value(), 5);
        EXPECT_EQ(d->language_combo->currentText(), "Русский");
        // The surrounding spaces are expected to be trimmed, since the stored path is compared
        // with the bare folder name.
        d->path_edit->setText("  " + folder + "  ");
        // The spin box stops at 60, so 90 becomes 60 minutes and the timer runs at 60 * 60 * 1000
        // = 3,600,000 ms.
        d->interval_spin->setValue(90);
        d->language_combo->setCurrentText("English");
        d->accept_dialog();
        return d->result();
    });
    w->open_settings();
    EXPECT_EQ(w->autosave_path, folder);
    EXPECT_EQ(w->autosave_interval, 60);
    EXPECT_EQ(w->language, "English");
    ASSERT_TRUE(w->autosave_timer);
    EXPECT_TRUE(w->autosave_timer->isActive());
    EXPECT_EQ(w->autosave_timer->interval(), 60 * 60 * 1000);
    ASSERT_TRUE(dialogs->last("information"));
    // The window started in Russian. An English message shows that the new language is in force
    // before the confirmation appears.
    EXPECT_EQ(dialogs->last("information")->title, "Settings");
    EXPECT_EQ(dialogs->last("information")->text, "Settings saved");
    const QByteArray saved = read_all(exe_file());
    EXPECT_TRUE(saved.contains("\"autosave_interval\": 60"));
    EXPECT_TRUE(saved.contains("\"language\": \"English\""));
}

TEST_F(WindowSettings, CancelledSettingsChangeNothing)
{
    auto w = make_window();
    // Taken after the window has created the file, so the last check compares two real documents
    // and would notice any rewrite on cancel.
    const QByteArray before = read_all(exe_file());
    dialogs->dialog_answers.push_back([](QDialog* widget) {
        auto* d = static_cast<SettingsDialog*>(widget);
        d->interval_spin->setValue(33);
        d->reject();
        return d->result();
    });
    w->open_settings();
    EXPECT_EQ(w->autosave_interval, 5);
    // The dialog itself is the single recorded call: a cancel is followed by neither a
    // confirmation nor a warning.
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "dialog");
    EXPECT_EQ(dialogs->calls[0].title, "Настройки");
    EXPECT_EQ(read_all(exe_file()), before);
}

TEST_F(WindowSettings, FailedSaveWarnsInsteadOfReportingSuccess)
{
    auto w = make_window();
    // A regular file where a folder is needed makes the write fail without relying on access
    // rights. Both the file in use and the per-user folder are put below it, so neither place can
    // take the settings.
    const QString blocker = tmp.filePath("blocker");
    write_all(blocker, "a file");
    // Works on a copy of the current override, which keeps the candidate folders as SetUp chose
    // them.
    SettingsLocations l = *settings_locations_override();
    l.per_user_folder = blocker + "/Teskar";
    settings_locations_override() = l;
    w->_settings_file_path = blocker + "/teskar_settings.json";
    QString error;
    EXPECT_FALSE(w->save_settings(&error));
    EXPECT_FALSE(error.isEmpty());

    dialogs->dialog_answers.push_back([&](QDialog* widget) {
        auto* d = static_cast<SettingsDialog*>(widget);
        // An existing folder passes the dialog's own check, so the warning that follows can come
        // from the failed save alone.
        d->path_edit->setText(tmp.path());
        d->accept_dialog();
        return d->result();
    });
    w->open_settings();
    EXPECT_EQ(dialogs->count("information"), 0);
    ASSERT_EQ(dialogs->count("warning"), 1);
    EXPECT_EQ(dialogs->last("warning")->title, "Предупреждение");
    EXPECT_TRUE(dialogs->last("warning")->text.startsWith("Не удалось сохранить настройки:"));
}

// The blocks share one window and one dialog service, whose records add up through the test. A
// check in a later block therefore has to read the last call or compare with a count taken
// beforehand.
TEST_F(WindowSettings, SettingsDialogFolderChecks)
{
    auto w = make_window();
    {
        SettingsDialog d(w.get());
        // Blanks count as no folder. The dialog is driven without being executed, so a refusal
        // shows as a result that is not Accepted.
        d.path_edit->setText("   ");
        d.accept_dialog();
        EXPECT_NE(d.result(), QDialog::Accepted);
        ASSERT_EQ(dialogs->count("warning"), 1);
        EXPECT_EQ(dialogs->last("warning")->title, "Предупреждение");
        EXPECT_EQ(dialogs->last("warning")->text, "Выберите папку для автосохранения");
    }
    // None of the three levels exists. The block that answers No must come first, because the
    // block that answers Yes creates the whole chain.
    const QString missing = tmp.filePath("a/b/c");
    {
        // No keeps the folder in force and takes the other values.
        SettingsDialog d(w.get());
        const QString in_force = tmp.filePath("in force");
        // set_settings decides which folder is in force. This one isn't on disk either, yet it is
        // what get_settings returns after the No, next to the new interval and language.
        d.set_settings(DataMap{{"autosave_path", in_force}, {"autosave_interval", 5}, {"language", "Русский"}});
        d.path_edit->setText(missing);
        d.interval_spin->setValue(17);
        d.language_combo->setCurrentText("English");
        // Box answers must be queued before accept_dialog, which asks its question within the
        // call.
        dialogs->box_answers.push_back(QMessageBox::No);
        d.accept_dialog();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(QDir(missing).exists());
        EXPECT_EQ(d.get_settings().value("autosave_path", DataValue()).as_text(), in_force);
        EXPECT_EQ(d.get_settings().value("autosave_interval", DataValue()).to_double(), 17);
        EXPECT_EQ(d.get_settings().value("language", DataValue()).as_text(), "English");
        ASSERT_TRUE(dialogs->last("question"));
        EXPECT_EQ(dialogs->last("question")->title, "Создать папку?");
        EXPECT_EQ(dialogs->last("question")->text,
                  "Папка '" + missing + "' не существует.\nСоздать новую папку?");
    }
    {
        SettingsDialog d(w.get());
        d.path_edit->setText(missing);
        dialogs->box_answers.push_back(QMessageBox::Yes);
        d.accept_dialog();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_TRUE(QDir(missing).exists());
        EXPECT_EQ(d.get_settings().value("autosave_path", DataValue()).as_text(), missing);
    }
    {
        const QString blocker = tmp.filePath("blocker");
        write_all(blocker, "x");
        SettingsDialog d(w.get());
        // The parent is a regular file, so the folder can't be made even after a Yes. The error
        // box appears and the dialog stays unaccepted.
        d.path_edit->setText(blocker + "/sub");
        dialogs->box_answers.push_back(QMessageBox::Yes);
        d.accept_dialog();
        EXPECT_NE(d.result(), QDialog::Accepted);
        ASSERT_TRUE(dialogs->last("critical"));
        EXPECT_EQ(dialogs->last("critical")->title, "Ошибка");
        EXPECT_TRUE(dialogs->last("critical")->text.startsWith("Не удалось создать папку:\n"));
    }
    {
        // An existing file is said to be one, in the window's language, without the
        // question whether to create it.
        const QString file = tmp.filePath("autosave.txt");
        write_all(file, "x");
        w->language = QStringLiteral("English");
        SettingsDialog d(w.get());
        d.path_edit->setText(file);
        // Earlier blocks have already asked questions, so what counts is that the number does not
        // grow.
        const int questions = dialogs->count("question");
        d.accept_dialog();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(dialogs->count("question"), questions);
        ASSERT_TRUE(dialogs->last("warning"));
        EXPECT_EQ(dialogs->last("warning")->title, "Warning");
        EXPECT_EQ(dialogs->last("warning")->text, "'" + file + "' is a file, not a folder.\nSelect autosave folder");
        w->language = QStringLiteral("Русский");
    }
}

// A first start in an empty home: the default autosave folder does not exist yet. OK in
// File > Settings takes the new language without asking about the untouched default, and
// a folder the user refuses to create leaves the folder in force but takes the rest.
TEST_F(WindowSettings, FirstStartSettingsApplyInAnEmptyHome)
{
    QTemporaryDir home;
    const QByteArray old_home = qgetenv("HOME");
    // Must precede make_window: on Unix QDir::homePath() reads HOME, and the default autosave
    // folder is derived from it.
    qputenv("HOME", QFile::encodeName(home.path()));
    QDir(home.path()).mkdir("Downloads");
    const QString default_folder = home.filePath("Downloads/AutoSave");
    auto w = make_window();
    ASSERT_EQ(w->autosave_path, default_folder);
    ASSERT_FALSE(QFileInfo::exists(default_folder));

    // The rows run in order on one window, each starting from the settings the previous row left.
    // In the second, No keeps the default folder but takes Chinese and 9 minutes. In the third,
    // the typed path equals the folder in force once trimmed and cleaned, so nothing is asked
    // although that folder is still missing.
    struct Case {
        const char* typed;    // empty: the folder shown is left as it is
        QMessageBox::StandardButton answer;
        const char* language;
        int interval;
        bool asks;
    } cases[] = {{"", QMessageBox::NoButton, "English", 7, false},
                 {"elsewhere/AutoSave", QMessageBox::No, "中國人", 9, true},
                 {"  Downloads/AutoSave/  ", QMessageBox::NoButton, "Русский", 11, false}};
    for (const Case& c : cases) {
        const int questions = dialogs->count("question");
        // Puts the temporary home in front of the name but keeps the blanks and the trailing
        // slash: "  Downloads/AutoSave/  " becomes "  <home>/Downloads/AutoSave/  ", which the
        // dialog has to normalize itself.
        const QString typed = QString::fromUtf8(c.typed).replace("Downloads", home.filePath("Downloads"))
                                  .replace("elsewhere", home.filePath("elsewhere"));
        // Rows that expect no question queue no answer; a leftover one would be taken by the next
        // row that asks.
        if (c.answer != QMessageBox::NoButton)
            dialogs->box_answers.push_back(c.answer);
        dialogs->dialog_answers.push_back([&](QDialog* widget) {
            auto* d = static_cast<SettingsDialog*>(widget);
            if (!typed.isEmpty())
                d->path_edit->setText(typed);
            d->language_combo->setCurrentText(QString::fromUtf8(c.language));
            d->interval_spin->setValue(c.interval);
            d->accept_dialog();
            return d->result();
        });
        w->open_settings();
        EXPECT_EQ(dialogs->count("question") - questions, c.asks ? 1 : 0) << c.language;
        EXPECT_EQ(w->language, QString::fromUtf8(c.language));
        EXPECT_EQ(w->autosave_interval, c.interval);
        // Cleaned before comparing, because the stored path may still carry the trailing slash
        // typed in the third row.
        EXPECT_EQ(QDir::cleanPath(w->autosave_path), default_folder) << c.language;
        EXPECT_EQ(dialogs->last("information")->text,
                  w->_tr("Настройки сохранены", "Settings saved", "設置已保存"));
    }
    EXPECT_FALSE(QFileInfo::exists(home.filePath("elsewhere")));
    // The default folder is made by the first autosave that needs it.
    w->project().project_name = "Карьер";
    // The project has a folder of its own, yet the file is looked for in the autosave folder.
    w->project().project_folder = home.filePath("project");
    w->perform_autosave();
    EXPECT_TRUE(QFileInfo::exists(QDir(default_folder).filePath(autosave_file_name("Карьер"))));
    // The environment belongs to the process, so the old home is put back for the tests that
    // follow.
    qputenv("HOME", old_home);
}

TEST_F(WindowSettings, SettingsDialogFillingAndLanguages)
{
    auto w = make_window();
    {
        SettingsDialog d(w.get());
        EXPECT_EQ(d.windowTitle(), "Настройки");
        EXPECT_EQ(d.size(), QSize(600, 200));
        // A dialog that has not been filled shows 10 minutes, not the window's 5. The window's
        // values get in through set_settings, which has to be called before the dialog is shown.
        EXPECT_EQ(d.get_settings().value("autosave_interval", DataValue()).as_int(), 10);
        // Shows the fallbacks together: 90 is cut to 60, an unknown language selects the first
        // entry, and the missing path becomes "AutoSave".
        d.set_settings(DataMap{{"autosave_interval", DataValue(90)}, {"language", DataValue("Klingon")}});
        EXPECT_EQ(d.interval_spin->value(), 60);
        EXPECT_EQ(d.language_combo->currentIndex(), 0);
        EXPECT_EQ(d.path_edit->text(), "AutoSave");
        d.set_settings(DataMap{{"language", DataValue("中國人")}});
        EXPECT_EQ(d.language_combo->currentText(), "中國人");
    }
    struct Case {
        const char* language;
        const char* title;
        const char* ok;
    } cases[] = {{"English", "Settings", "OK"}, {"Английский", "Settings", "OK"}, {"中國人", "設置", "確定"},
                 {"Китайский", "設置", "確定"}, {"Русский", "Настройки", "OK"},  {"eng", "Настройки", "OK"}};
    // Both the language's own name and its Russian name are recognized. Anything else, such as
    // "eng", falls back to Russian. The dialog is rebuilt in each round because the title is
    // checked right after construction.
    for (const Case& c : cases) {
        w->language = QString::fromUtf8(c.language);
        SettingsDialog d(w.get());
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.title)) << c.language;
    }
    w->language = "Русский";
    SettingsDialog d(w.get());
    d.path_edit->setText("/start");
    // An empty answer stands for a cancelled folder choice, which must leave the typed path as it
    // was.
    dialogs->file_answers.push_back(QString());
    d.browse_folder();
    EXPECT_EQ(d.path_edit->text(), "/start");
    EXPECT_EQ(dialogs->last("directory")->title, "Выберите папку для автосохранения");
    dialogs->file_answers.push_back("/chosen");
    d.browse_folder();
    EXPECT_EQ(d.path_edit->text(), "/chosen");
}

TEST_F(WindowSettings, SurfaceSettingsDialogAndIterationClamp)
{
    auto w = make_window();
    // The dialog is given the address of this map, so the map is declared first and outlives it.
    // The stored 9 is shown as 6, the upper limit.
    DataMap nine{{"chaikin_iterations", DataValue(9)}};
    SurfaceSettingsDialog d(w.get(), &nine);
    EXPECT_EQ(d.windowTitle(), "Настройка сглаживания горизонталей");
    EXPECT_EQ(d.iterations_spin->value(), 6);
    d.iterations_spin->setValue(4);
    EXPECT_EQ(contour_chaikin_iterations(d.get_settings()), 4);
    EXPECT_EQ(d.help_button->size(), QSize(24, 24));
    d.show_help();
    ASSERT_TRUE(dialogs->last("information"));
    EXPECT_EQ(dialogs->last("information")->title, "Итерации Chaikin");
    EXPECT_TRUE(dialogs->last("information")->text.startsWith("Сколько раз сглаживать линии горизонталей.\n\n• 1 — "));

    DataMap empty;
    SurfaceSettingsDialog d2(w.get(), &empty);
    EXPECT_EQ(d2.iterations_spin->value(), 2);

    // Numbers are cut to a whole number and limited to 1 to 6: 3.7 gives 3, 0 and -3 give 1, 9
    // gives 6. A text such as "4" is not converted; like an empty value it gives the default of 2.
    struct Case {
        DataValue value;
        int expected;
    } cases[] = {{DataValue(6), 6}, {DataValue(9), 6}, {DataValue(0), 1}, {DataValue(-3), 1},
                 {DataValue(3.7), 3}, {DataValue("4"), 2}, {DataValue(), 2}};
    for (const Case& c : cases) {
        DataMap m{{"chaikin_iterations", c.value}};
        EXPECT_EQ(contour_chaikin_iterations(&m), c.expected);
    }
    // A null map, a map without the key and the default settings agree on 2, so callers need not
    // check before asking.
    EXPECT_EQ(contour_chaikin_iterations(nullptr), 2);
    DataMap other{{"x", DataValue(5)}};
    EXPECT_EQ(contour_chaikin_iterations(&other), 2);
    EXPECT_EQ(contour_chaikin_iterations(default_contour_display_settings()), 2);
}

TEST_F(WindowSettings, StatusBarLabels)
{
    auto w = make_window();
    ASSERT_TRUE(w->nord_label && w->east_label && w->project_label && w->permanent_label);
    EXPECT_EQ(w->nord_label->width(), 140);
    EXPECT_TRUE(w->nord_label->styleSheet().contains("font-family: 'Consolas', 'Courier New', monospace"));
    EXPECT_TRUE(w->nord_label->styleSheet().contains("color: #000000;"));
    // Measured with the label's own font, so the check holds for whatever font the machine has.
    // The label must fit a coordinate of seven digits and three decimals, and equal minimum and
    // maximum widths keep the bar from shifting as numbers change.
    const int sample = QFontMetrics(w->east_label->font()).horizontalAdvance("Восток: 9999999.999");
    EXPECT_GE(w->east_label->minimumWidth(), sample);
    EXPECT_EQ(w->east_label->minimumWidth(), w->east_label->maximumWidth());
    // Masked, because the alignment value also holds vertical flags.
    EXPECT_EQ(w->project_label->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_FALSE(w->permanent_label->text().isEmpty());
    // A temporary message leaves the permanent label shown.
    w->show();
    // Widgets report themselves visible only once their window is shown, hence the show() before
    // this. QStatusBar hides ordinary widgets during a temporary message but keeps permanent ones,
    // which tells apart how the two labels were added.
    w->statusBar->showMessage("Сообщение");
    EXPECT_TRUE(w->permanent_label->isVisible());
    EXPECT_FALSE(w->project_label->isVisible());
    w->statusBar->clearMessage();
    EXPECT_TRUE(w->project_label->isVisible());
}

TEST_F(WindowSettings, AboutBoxesInEveryLanguage)
{
    auto w = make_window();
    struct Case {
        const char* language;
        const char* help_title;
        const char* version_line;
        const char* date_line;
        const char* description_title;
        // Holds the bold heading with the first words after its line break. The text is rich text,
        // so an ampersand is expected as &amp;.
        const char* heading;
    } cases[] = {
        {"Русский", "Справка", "Топографический редактор - версия 2.04", "Дата: 26.05.2026", "Описание",
         "<b>Меню ‘Поверхность’:</b><br>контур вручную/авто"},
        {"English", "Help", "Topographic editor - version 2.04", "Date: 26.05.2026", "Description",
         "<b>Save &amp; Export:</b><br>project (JSON)"},
        {"中國人", "幫助", "地形編輯器 - 版本 2.04", "日期：26.05.2026", "說明", "<b>「符號」：</b><br>森林"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        w->language = QString::fromUtf8(c.language);
        w->show_about_help();
        // The checks on this record are finished before the next box adds another call, and last()
        // is asked again after it.
        const auto* help = dialogs->last("information");
        ASSERT_TRUE(help);
        EXPECT_TRUE(help->has_parent);
        EXPECT_EQ(help->title, QString::fromUtf8(c.help_title));
        EXPECT_TRUE(help->text.contains(QString::fromUtf8(c.version_line)));
        EXPECT_TRUE(help->text.contains(QString::fromUtf8(c.date_line)));
        EXPECT_TRUE(help->text.contains("Teskar - Gradivo"));
        EXPECT_TRUE(help->text.contains("#2e7d32"));
        EXPECT_TRUE(help->text.contains("font-size: 10pt"));

        w->show_about_description();
        const auto* desc = dialogs->last("information");
        ASSERT_TRUE(desc);
        EXPECT_EQ(desc->title, QString::fromUtf8(c.description_title));
        EXPECT_TRUE(desc->text.startsWith("<b>Teskar</b>"));
        EXPECT_TRUE(desc->text.contains(QString::fromUtf8(c.heading))) << desc->text.toStdString();
        // One bold title and ten bold headings, the same number in each language, so a section
        // left out of one translation is noticed.
        EXPECT_EQ(desc->text.count("<b>"), 11);
    }
}

TEST_F(WindowSettings, FormatStampingFollowsTheSurveyScale)
{
    auto w = make_window();
    w->text_size_mm = 2.0;
    w->line_type = "dashed";
    // Paper millimetres times the scale, in metres: text of 2 mm at 1:500 is 2 * 500 / 1000 = 1 m,
    // and a 5 mm dash is 2.5 m. A scale of "0" gives 2 m and 5 m, the same as 1:1000.
    for (const auto& [scale, height, dash] : {std::tuple{"500", 1.0, 2.5}, std::tuple{"2000", 4.0, 10.0},
                                              std::tuple{"0", 2.0, 5.0}}) {
        w->project().survey_scale = scale;
        DrawElement text("text", DataMap{{"text", DataValue("A")}});
        w->apply_current_text_format_to_draw_element(&text);
        EXPECT_DOUBLE_EQ(text.data.find("height")->to_double(), height) << scale;
        EXPECT_DOUBLE_EQ(w->_current_text_format_data().find("font_size_m")->to_double(), height);
        DrawElement line("polyline", DataMap{});
        w->apply_current_line_format_to_draw_element(&line);
        EXPECT_DOUBLE_EQ(line.data.find("dash_length_m")->to_double(), dash) << scale;
    }
    // Below the smallest size: the point is stamped with 0.1 mm, not 0.05.
    w->point_size_mm = 0.05;
    Point p("1", 0, 0, 0);
    w->apply_current_point_format_to_point(&p);
    EXPECT_DOUBLE_EQ(*p.point_size_mm, 0.1);
    // Null must be accepted by all three functions; getting to the end of the test without a crash
    // is the check.
    w->apply_current_point_format_to_point(nullptr);
    w->apply_current_line_format_to_draw_element(nullptr);
    w->apply_current_text_format_to_draw_element(nullptr);
}

TEST_F(WindowSettings, AutosaveOnlyForNamedProjects)
{
    auto w = make_window();
    // The folder is not created here, so its absence later proves that nothing was written.
    w->autosave_path = tmp.filePath("Downloads/AutoSave");
    ASSERT_TRUE(w->autosave_timer);
    EXPECT_TRUE(w->autosave_timer->isActive());
    EXPECT_EQ(w->autosave_timer->interval(), 5 * 60 * 1000);
    // The argument is in minutes. One minute gives 60,000 ms, and the zero passed next leaves the
    // timer at that same interval, not at a zero one that would fire without pause.
    w->setup_autosave_timer(1);
    EXPECT_EQ(w->autosave_timer->interval(), 60 * 1000);
    w->setup_autosave_timer(0);
    EXPECT_EQ(w->autosave_timer->interval(), 60 * 1000);

    // This name counts as unnamed: the autosave writes nothing and does not even create its
    // folder.
    w->project().project_name = "Новый проект";
    w->perform_autosave();
    EXPECT_FALSE(QDir(w->autosave_path).exists());

    w->project().project_name = "Участок 5";
    w->project().project_folder.clear();
    w->project().points.push_back(make_point("1", 10.0, 20.0, 30.0, "Кирпич"));
    // Fires the timer's signal by hand. The direct connection runs the autosave before the call
    // returns, so the test needs no event loop and no waiting, and it also proves that the timer
    // is connected to the autosave.
    ASSERT_TRUE(QMetaObject::invokeMethod(w->autosave_timer, "timeout", Qt::DirectConnection));
    // The file is named after the project with the extension "js$". The cleared project folder is
    // stored as an empty text and does not prevent the autosave.
    const QByteArray doc = read_all(QDir(w->autosave_path).filePath("Участок 5.js$"));
    EXPECT_TRUE(doc.contains("\"annotation\": \"Кирпич\""));
    EXPECT_TRUE(doc.contains("\"folder\": \"\""));

    // A failure is reported on the standard output only and the timer goes on.
    const QString blocker = tmp.filePath("blocker");
    write_all(blocker, "x");
    w->autosave_path = blocker + "/sub";
    // Capturing starts right before the failing call and ends right after it, so the output holds
    // nothing from earlier steps and the message must stand at its very start.
    testing::internal::CaptureStdout();
    w->perform_autosave();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Autosave failed: ", 0), 0u) << out;
    // Covers the whole test: neither the successful autosave nor the failed one may open a dialog.
    EXPECT_EQ(dialogs->calls.size(), 0u);
    EXPECT_TRUE(w->autosave_timer->isActive());
}
