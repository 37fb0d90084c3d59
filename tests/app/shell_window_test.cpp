/*
 * Checks the window shell around the drawing: titles, the exit question, closing and worker
 * threads, language choice, status coordinates, resource folder, dialog theme, fonts and program
 * start. Most window tests install a ScriptedDialogService, which answers from queues and records
 * the calls, so no real dialog blocks the run. Answers therefore have to be queued before the
 * action that asks for them. The start-up test is different: it runs the built program as a
 * separate process from its own folder.
 */
#include "app/debug_log.h"
#include "common/isolated_settings.h"
#include "app/language.h"
#include "app/light_theme.h"
#include "app/main_window.h"
#include "app/settings_document.h"
#include "app/runtime_bootstrap.h"
#include "app/teskar_application.h"
#include "app/text_font.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QLabel>
#include <QThread>
#include <QToolBar>

#include "canvas/drawing_widget.h"
#include <QProcess>
#include <QTimer>

#include <stdexcept>

#include <unistd.h>

namespace {

// A hard link to the built program (a copy where links fail) with links to the
// resource entries beside it.
bool place_program(const QString& built, const QString& exe)
{
    // link() returns 0 on success, so the copy is tried only after linking has failed, for
    // instance across file systems.
    if (::link(QFile::encodeName(built).constData(), QFile::encodeName(exe).constData()) != 0 &&
        !QFile::copy(built, exe))
        return false;
    const QDir from = QFileInfo(built).absoluteDir();
    const QDir to = QFileInfo(exe).absoluteDir();
    // Entries that do not exist beside the built program are skipped. The result depends only on
    // the program itself being placed.
    for (const char* entry : {"icons", "banner.png", "converter"})
        if (from.exists(QString::fromUtf8(entry)))
            QFile::link(from.filePath(QString::fromUtf8(entry)), to.filePath(QString::fromUtf8(entry)));
    return true;
}

ScriptedDialogService* script(MainWindow& w)
{
    // The raw pointer is taken before ownership moves to the window. It stays usable as long as
    // the window keeps this service, so callers must not use it after the window is gone.
    auto s = std::make_unique<ScriptedDialogService>();
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}

// Throws from its event handler, the way a failing slot or paint would.
class ThrowingObject : public QObject {
public:
    bool event(QEvent* e) override
    {
        // Other event types go on to QObject::event, which lets a test send one event that fails
        // and another that passes to the same object.
        if (e->type() == QEvent::User)
            throw std::runtime_error("boom in handler");
        return QObject::event(e);
    }
};

} // namespace

TEST(ShellWindow, TitleAfterConstructionAndForANamedProject)
{
    IsolatedSettings isolated_settings;
    MainWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Teskar - Gradivo v.2.02"));
    EXPECT_EQ(MainWindow::instance(), &w);
    EXPECT_EQ(w.centralWidget(), reinterpret_cast<QWidget*>(w.drawing_widget));
    ASSERT_NE(w.toolbar, nullptr);
    EXPECT_EQ(w.toolbar->objectName(), QStringLiteral("toolbar_block_file"));
    // A null icon is tolerated only when icons/logo.svg is not found from the current directory,
    // so the check also holds when run without resources.
    EXPECT_FALSE(w.windowIcon().isNull() && QFile::exists(QStringLiteral("icons/logo.svg")));

    w.project().project_name = QStringLiteral("Участок 5");
    w.update_window_title();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Teskar - Gradivo v.2.02")); // no folder yet
    w.project().project_folder = QStringLiteral("/tmp/x");
    w.language = QStringLiteral("English");
    w.update_window_title();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Teskar - Gradivo v.2.02 - Участок 5"));
    // This name gets no suffix even though a folder is set: the title treats it as a project that
    // has not been named yet.
    w.project().project_name = QStringLiteral("Новый проект");
    w.update_window_title();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Teskar - Gradivo v.2.02"));
}

TEST(ShellWindow, UncaughtErrorInAnEventHandlerShowsTheBoxAndGoesOn)
{
    IsolatedSettings isolated_settings;
    QTemporaryDir tmp;
    const QString old = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    // Must be on before the error happens, because the log read at the end is written only while
    // the switch is on.
    qputenv("TSK_DEBUG_IO", "1");
    {
        // The inner scope destroys the window before the log is read and the old working directory
        // is restored.
        MainWindow w;
        ScriptedDialogService* s = script(w);
        ThrowingObject obj;
        QEvent ev(QEvent::User);
        // What TeskarApplication::notify does for every event.
        const bool handled = run_guarded([&] { return qApp->notify(&obj, &ev); });
        // false tells that the handler threw. The exception stops inside run_guarded and turns
        // into a message box and a log entry.
        EXPECT_FALSE(handled);
        ASSERT_EQ(s->count(QStringLiteral("critical")), 1);
        EXPECT_EQ(s->last()->title, QStringLiteral("Ошибка"));
        EXPECT_EQ(s->last()->text, QStringLiteral("Необработанная ошибка: boom in handler"));
        EXPECT_FALSE(s->last()->has_parent);
        // The next event is delivered normally.
        QEvent other(static_cast<QEvent::Type>(QEvent::User + 1));
        EXPECT_NO_THROW(run_guarded([&] { return qApp->notify(&obj, &other); }));
        // Still 1, so the second event raised no further box.
        EXPECT_EQ(s->count(QStringLiteral("critical")), 1);
    }
    QFile log(QDir(tmp.path()).filePath(QStringLiteral("edgeflip_debug.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The entry starts with a line break and names the exception type, while the box shows just
    // the message.
    EXPECT_EQ(QString::fromUtf8(log.readAll()), QStringLiteral("\n[UNCAUGHT] std::runtime_error: boom in handler\n"));
    qunsetenv("TSK_DEBUG_IO");
    QDir::setCurrent(old);
}

// The question appears when the project has unsaved changes, a folder, and a name that is neither
// empty nor "Новый проект". Points make no difference: the first two cases differ only in them and
// both ask.
TEST(ShellWindow, ExitQuestionRules)
{
    IsolatedSettings isolated_settings;
    struct Case {
        const char* name;
        const char* folder;
        bool dirty;
        bool with_points;
        bool asked;
    };
    const std::vector<Case> cases = {
        {"Участок", "/tmp", true, true, true},
        {"Участок", "/tmp", true, false, true}, // unsaved work without points is asked about too
        {"Участок", "/tmp", false, true, false},
        {"Новый проект", "/tmp", true, true, false},
        {"Участок", "", true, true, false},
        {"", "/tmp", true, true, false},
    };
    for (const auto& c : cases) {
        MainWindow w;
        ScriptedDialogService* s = script(w);
        w.project().project_name = QString::fromUtf8(c.name);
        w.project().project_folder = QString::fromUtf8(c.folder);
        w.project().project_dirty = c.dirty;
        if (c.with_points)
            w.project().points.push_back(make_point("1", 0, 0, 0));
        // "No" lets the exit go on, so _confirm_exit() returns true in every case, asked or not.
        // The recorded number of questions is what tells the cases apart.
        s->box_answers.push_back(QMessageBox::No);
        EXPECT_TRUE(w._confirm_exit()) << c.name << "/" << c.folder;
        EXPECT_EQ(s->count(QStringLiteral("question")), c.asked ? 1 : 0) << c.name << "/" << c.folder;
    }
}

TEST(ShellWindow, ExitQuestionTextsAndAnswers)
{
    IsolatedSettings isolated_settings;
    QTemporaryDir folder;
    MainWindow w;
    ScriptedDialogService* s = script(w);
    w.project().project_name = QStringLiteral("Карьер");
    w.project().project_folder = folder.path();
    w.project().project_dirty = true;
    w.language = QStringLiteral("English");

    // Cancel makes _confirm_exit() return false, which callers take as "stay open".
    s->box_answers.push_back(QMessageBox::Cancel);
    EXPECT_FALSE(w._confirm_exit());
    const auto* q = s->last(QStringLiteral("question"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->title, QStringLiteral("Save changes?"));
    EXPECT_EQ(q->text, QStringLiteral("Save changes to project 'Карьер' before exit?"));
    EXPECT_EQ(q->default_button, QMessageBox::Yes);
    EXPECT_EQ(q->buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_TRUE(q->has_parent);

    // The language is read when the question is made, so one window can be checked in all three.
    // The project name is inserted as it stands and is not translated.
    w.language = QStringLiteral("Русский");
    s->box_answers.push_back(QMessageBox::No);
    EXPECT_TRUE(w._confirm_exit());
    EXPECT_EQ(s->last()->title, QStringLiteral("Сохранить изменения?"));
    EXPECT_EQ(s->last()->text, QStringLiteral("Сохранить изменения в проекте 'Карьер' перед выходом?"));
    w.language = QStringLiteral("中國人");
    s->box_answers.push_back(QMessageBox::No);
    w._confirm_exit();
    EXPECT_EQ(s->last()->title, QStringLiteral("保存更改？"));
    EXPECT_EQ(s->last()->text, QStringLiteral("在退出前保存項目 'Карьер' 的更改？"));
    w.language = QStringLiteral("Русский");

    // Cancel on closing the window keeps it open.
    s->box_answers.push_back(QMessageBox::Cancel);
    // A new QCloseEvent starts out accepted, so a false isAccepted() shows that closeEvent really
    // refused it.
    QCloseEvent ev;
    w.closeEvent(&ev);
    EXPECT_FALSE(ev.isAccepted());
    s->box_answers.push_back(QMessageBox::No);
    QCloseEvent ev2;
    w.closeEvent(&ev2);
    EXPECT_TRUE(ev2.isAccepted());
}

TEST(ShellWindow, ExitAfterYesOnlyWhenTheProjectWasSaved)
{
    IsolatedSettings isolated_settings;
    QTemporaryDir folder;
    MainWindow w;
    ScriptedDialogService* s = script(w);
    w.project().project_name = QStringLiteral("Карьер");
    w.project().project_folder = folder.path();
    w.project().project_dirty = true;
    w.project().points.push_back(make_point("1", 10, 20, 30));

    // An older file of that name and the overwrite question declined: nothing is saved,
    // so the exit is called off and the changes stay in the window.
    QFile old(QDir(folder.path()).filePath(QStringLiteral("Карьер.json")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{}");
    old.close();
    // Answers are used in order: the first goes to the exit question, the second to the overwrite
    // question. Assigning the list also drops anything left from before.
    s->box_answers = {QMessageBox::Yes, QMessageBox::No};
    EXPECT_FALSE(w._confirm_exit());
    EXPECT_TRUE(w.project().project_dirty);

    // Saved: the exit goes on.
    s->box_answers = {QMessageBox::Yes, QMessageBox::Yes};
    EXPECT_TRUE(w._confirm_exit());
    EXPECT_FALSE(w.project().project_dirty);
}

TEST(ShellWindow, ClosingStopsWorkerThreads)
{
    IsolatedSettings isolated_settings;
    MainWindow w;
    script(w);
    auto* t = new QThread(w.drawing_widget); // workers are children of the canvas
    // A plain QThread runs its event loop until it is told to quit, so it would still be running
    // if closing the window did not stop it. Destroying a running QThread is a fatal error in Qt,
    // hence the need to stop it before the canvas deletes it.
    t->start();
    ASSERT_TRUE(t->isRunning());
    QCloseEvent ev;
    w.closeEvent(&ev);
    EXPECT_TRUE(ev.isAccepted());
    EXPECT_FALSE(t->isRunning());
    EXPECT_TRUE(w._worker_threads_stopped);
}

TEST(ShellWindow, LanguageRule)
{
    IsolatedSettings isolated_settings;
    // Surrounding spaces are ignored, and English and Chinese are recognized by several spellings,
    // including Russian words for them. Empty and unknown values such as "Deutsch" give Russian,
    // and so does a text that names both Russian and English.
    struct Case { const char* setting; UiLanguage lang; };
    const std::vector<Case> cases = {
        {"Русский", UiLanguage::Russian},   {"", UiLanguage::Russian},          {"  English ", UiLanguage::English},
        {"английский", UiLanguage::English}, {"ENG", UiLanguage::English},      {"Китайский", UiLanguage::Chinese},
        {"中國人", UiLanguage::Chinese},     {"中文", UiLanguage::Chinese},     {"Русский/English", UiLanguage::Russian},
        {"Deutsch", UiLanguage::Russian},    {"Russian", UiLanguage::Russian},  {"русский", UiLanguage::Russian},
    };
    for (const auto& c : cases)
        EXPECT_EQ(language_of(QString::fromUtf8(c.setting)), c.lang) << c.setting;

    MainWindow w;
    w.language = QStringLiteral("English");
    // The arguments are in the order Russian, English, Chinese.
    EXPECT_EQ(w._tr("да", "yes", "是"), QStringLiteral("yes"));
    w.language = QStringLiteral("中國人");
    EXPECT_EQ(w._tr("да", "yes", "是"), QStringLiteral("是"));

    // command titles: exact match only
    EXPECT_EQ(localize_command_name(QStringLiteral("Изменить ребро"), QStringLiteral("English")), QStringLiteral("Edit edge"));
    EXPECT_EQ(localize_command_name(QStringLiteral("Создать откос укрепленный"), QStringLiteral("中國人")),
              QStringLiteral("創建加固坡面"));
    // Russian goes through the catalog as well, so the title shown can differ from the name the
    // command carries.
    EXPECT_EQ(localize_command_name(QStringLiteral("Редактирование (Выбор)"), QStringLiteral("Русский")),
              QStringLiteral("Редактирование (выбор объекта)"));
    // The lower-case first letter misses the catalog entry, and a name without an entry comes back
    // unchanged.
    EXPECT_EQ(localize_command_name(QStringLiteral("изменить ребро"), QStringLiteral("English")),
              QStringLiteral("изменить ребро"));
    EXPECT_EQ(localize_command_name(QStringLiteral("Изменить высоту"), QStringLiteral("English")),
              QStringLiteral("Edit height"));
    // Names with a number or a name in them keep it; a sign keeps its catalog title.
    EXPECT_EQ(localize_command_name(QStringLiteral("Создать точку 17"), QStringLiteral("English")),
              QStringLiteral("Create point 17"));
    EXPECT_EQ(localize_command_name(QStringLiteral("Загрузить 1200 точек"), QStringLiteral("中國人")),
              QStringLiteral("載入 1200 個點"));
    EXPECT_EQ(localize_command_name(QStringLiteral("Удалить 3 контур(ов)"), QStringLiteral("English")),
              QStringLiteral("Delete 3 boundaries"));
    // The verb is translated, while the sign's own title stays as written.
    EXPECT_EQ(localize_command_name(QStringLiteral("Установить Колодец"), QStringLiteral("English")),
              QStringLiteral("Place Колодец"));
    EXPECT_EQ(localize_command_name(QStringLiteral("Отрезок"), QStringLiteral("English")), QStringLiteral("Отрезок"));
    EXPECT_EQ(localize_command_name(QString(), QStringLiteral("English")), QString());
}

TEST(ShellWindow, StatusCoordinatesAndInitialDirectory)
{
    IsolatedSettings isolated_settings;
    MainWindow w;
    QLabel nord, east;
    // The window holds plain pointers to these local labels. They are declared after it and so
    // destroyed before it, which is why the pointers are cleared once the labels are no longer
    // needed.
    w.nord_label = &nord;
    w.east_label = &east;
    // Without arguments both coordinates are shown as zero.
    w.update_statusbar_coords();
    EXPECT_EQ(nord.text(), QStringLiteral("Север: 0.000"));
    EXPECT_EQ(east.text(), QStringLiteral("Восток: 0.000"));
    w.language = QStringLiteral("English");
    // Both values are shown with three decimals: 6543210.12345 becomes 6543210.123 and 400100.5
    // becomes 400100.500.
    w.update_statusbar_coords(6543210.12345, 400100.5);
    EXPECT_EQ(nord.text(), QStringLiteral("North: 6543210.123"));
    EXPECT_EQ(east.text(), QStringLiteral("East: 400100.500"));
    EXPECT_GT(east.width(), 10);
    w.nord_label = nullptr;
    w.east_label = nullptr;

    QTemporaryDir tmp;
    w.project().project_folder = tmp.path();
    EXPECT_EQ(w.get_initial_directory(), tmp.path());
    // A project folder that no longer exists is not returned. The fallback ends in /Project and
    // exists by the time the call returns.
    w.project().project_folder = tmp.path() + QStringLiteral("/gone");
    const QString fallback = w.get_initial_directory();
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("/Project")));
    EXPECT_TRUE(QDir(fallback).exists());
}

TEST(ShellBootstrap, ResourceFolderChoice)
{
    IsolatedSettings isolated_settings;
    const QString old = QDir::currentPath();
    QTemporaryDir a, b;
    QDir(b.path()).mkdir(QStringLiteral("icons"));
    // The first candidate has no icons folder, so the second one is chosen. The call also changes
    // the working directory of the whole process to it, and the test has to undo that.
    auto chosen = ensure_working_directory_for_resources({a.path(), b.path()});
    ASSERT_TRUE(chosen.has_value());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(*chosen).canonicalPath(), QDir(b.path()).canonicalPath());
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(b.path()).canonicalPath());

    QDir::setCurrent(old);
    // Neither an existing folder without icons nor an empty path qualifies, so there is no result.
    EXPECT_FALSE(ensure_working_directory_for_resources({a.path(), QString()}).has_value());
    EXPECT_EQ(QDir::currentPath(), old); // no candidate: the working directory stays
    QDir::setCurrent(old);
}

TEST(ShellTheme, LightPaletteAndFilter)
{
    IsolatedSettings isolated_settings;
    const QPalette p = get_light_palette();
    EXPECT_EQ(p.color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_EQ(p.color(QPalette::Highlight), QColor(0, 120, 215));
    EXPECT_EQ(p.color(QPalette::AlternateBase), QColor(245, 245, 245));

    MainWindow w;
    ASSERT_NE(w._dialog_theme_filter, nullptr);
    auto* filter = static_cast<_DialogThemeEventFilter*>(w._dialog_theme_filter);
    // The filter is called directly with a Show event, so no dialog has to appear on screen.
    QEvent show(QEvent::Show);

    w.is_dark_theme = true;
    QMessageBox box;
    // false lets the event travel on to the dialog: the filter changes the looks without
    // swallowing the event.
    EXPECT_FALSE(filter->eventFilter(&box, &show));
    // While the window is in its dark theme, dialogs still get the light palette and the dialog
    // style sheet.
    EXPECT_EQ(box.styleSheet(), QString::fromUtf8(STYLESHEET_DIALOG));
    EXPECT_EQ(box.palette().color(QPalette::Window), QColor(240, 240, 240));

    QDialog skipped;
    // A dialog can opt out through this property and then keeps its own look.
    skipped.setProperty("skip_dialog_theme_filter", true);
    filter->eventFilter(&skipped, &show);
    EXPECT_TRUE(skipped.styleSheet().isEmpty());

    // A plain widget is not a dialog, so the filter leaves its style sheet empty.
    QWidget plain;
    filter->eventFilter(&plain, &show);
    EXPECT_TRUE(plain.styleSheet().isEmpty());

    w.is_dark_theme = false;
    QDialog light;
    // The flag is set first, so that its absence afterwards proves the filter removed it. With the
    // light theme the help button goes, but no style sheet is applied.
    light.setWindowFlags(light.windowFlags() | Qt::WindowContextHelpButtonHint);
    filter->eventFilter(&light, &show);
    EXPECT_TRUE(light.styleSheet().isEmpty());
    EXPECT_FALSE(light.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST(ShellFonts, NormalizeTextFont)
{
    IsolatedSettings isolated_settings;
    // Blank input falls back to Open Sans. An unknown name is only trimmed, and a known one gets
    // its usual capitals whatever case it was typed in.
    EXPECT_EQ(normalize_text_font(QStringLiteral("   ")), QStringLiteral("Open Sans"));
    EXPECT_EQ(normalize_text_font(QStringLiteral(" No Such Font 123 ")), QStringLiteral("No Such Font 123"));
    EXPECT_EQ(normalize_text_font(QStringLiteral(" times new roman ")), QStringLiteral("Times New Roman"));
    EXPECT_EQ(normalize_text_font(QStringLiteral("COURIER NEW")), QStringLiteral("Courier New"));
}

TEST(ShellDialogs, ScriptedServiceAnswersInOrderAndRecords)
{
    IsolatedSettings isolated_settings;
    ScriptedDialogService s;
    QWidget parent;
    // One queued answer serves the first question, and the calls after it have to find their
    // result without the queue.
    s.box_answers = {QMessageBox::No};
    EXPECT_EQ(s.question(&parent, QStringLiteral("T"), QStringLiteral("?"), QMessageBox::Yes | QMessageBox::No,
                         QMessageBox::Yes),
              QMessageBox::No);
    // no queued answer: the default button, else Cancel / No, else Ok
    EXPECT_EQ(s.question(nullptr, "T", "?", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes), QMessageBox::Yes);
    // There is no default button here, so Cancel is picked although No is offered too.
    EXPECT_EQ(s.question(nullptr, "T", "?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                         QMessageBox::NoButton),
              QMessageBox::Cancel);
    // Neither a default nor Cancel or No is available, so the result is Ok.
    EXPECT_EQ(s.warning(nullptr, "W", "w", QMessageBox::Ok, QMessageBox::NoButton), QMessageBox::Ok);
    // Counts by kind: three questions, with the warning left out.
    EXPECT_EQ(s.count(QStringLiteral("question")), 3);
    EXPECT_TRUE(s.calls.front().has_parent);

    s.file_answers = {QStringLiteral("/tmp/a.txt")};
    EXPECT_EQ(s.get_open_file_name(nullptr, "Open", "/tmp", "*.txt", nullptr), QStringLiteral("/tmp/a.txt"));
    // The only queued file name was used by the open call, so the save call returns an empty
    // string, which stands for a cancelled dialog.
    EXPECT_TRUE(s.get_save_file_name(nullptr, "Save", "/tmp", "*.txt", nullptr).isEmpty()); // cancelled

    bool ok = true;
    s.text_answers = {QStringLiteral("12.5")};
    EXPECT_EQ(s.get_text(nullptr, "H", "height", QString(), &ok, QLineEdit::Normal), QStringLiteral("12.5"));
    EXPECT_TRUE(ok);
    // No item is queued, so ok turns from true to false, as it would if the user cancelled.
    s.get_item(nullptr, "I", "item", {"a", "b"}, 0, false, &ok);
    EXPECT_FALSE(ok);

    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Настройки"));
    // With nothing queued the dialog is rejected.
    EXPECT_EQ(s.exec_dialog(&dlg), QDialog::Rejected);
    // A dialog answer is a function: it receives the dialog, may fill it in, and its return value
    // becomes the result of exec_dialog.
    s.dialog_answers.push_back([](QDialog* d) {
        d->setObjectName(QStringLiteral("filled"));
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(s.exec_dialog(&dlg), QDialog::Accepted);
    EXPECT_EQ(dlg.objectName(), QStringLiteral("filled"));
    EXPECT_EQ(s.last(QStringLiteral("dialog"))->title, QStringLiteral("Настройки"));
}

TEST(ShellWindow, CoordinatesStayWhileAnEditTransformRuns)
{
    IsolatedSettings isolated_settings;
    MainWindow w;
    QLabel nord, east;
    w.nord_label = &nord;
    w.east_label = &east;
    w.update_statusbar_coords(1.0, 2.0);
    // While this tool is active the coordinate update is ignored, so the label keeps 1.000 instead
    // of 5.000.
    w.drawing_widget->tools().start(ToolId::edit_rotate);
    w.update_statusbar_coords(5.0, 6.0);
    EXPECT_EQ(nord.text(), QStringLiteral("Север: 1.000"));
    w.drawing_widget->tools().stop(ToolId::edit_rotate);
    // After the tool stops, the same call takes effect. The skipped values were not kept for
    // later; they have to be sent again.
    w.update_statusbar_coords(5.0, 6.0);
    EXPECT_EQ(nord.text(), QStringLiteral("Север: 5.000"));
    w.nord_label = nullptr;
    w.east_label = nullptr;
}

TEST(ShellWindow, EdgePickThreadOutsideTheTreeIsStoppedToo)
{
    IsolatedSettings isolated_settings;
    MainWindow w;
    script(w);
    QThread loose; // not a child of the window
    loose.start();
    // The thread has no parent in the window, so a search through child objects would miss it. It
    // is reached through this pointer.
    w.drawing_widget->_edge_pick.thread = &loose;
    w._stop_worker_threads();
    EXPECT_FALSE(loose.isRunning());
    // loose is destroyed before the window, so the pointer is cleared to keep the window from
    // using a dead thread later.
    w.drawing_widget->_edge_pick.thread = nullptr;
}

TEST(ShellStartup, ProgramStartsAndKeepsRunning)
{
    IsolatedSettings isolated_settings;
    const QString built = QStringLiteral(TESKAR_BINARY_DIR) + QStringLiteral("/teskar");
    // A missing program skips the test instead of failing it, so the other tests can run without
    // building it.
    if (!QFile::exists(built))
        GTEST_SKIP() << "teskar is not built";
    // The program writes its settings and its "Project" folder beside itself: it runs
    // from a folder of this test's own, its resources linked in.
    QTemporaryDir run_dir;
    const QString exe = run_dir.filePath(QStringLiteral("teskar"));
    ASSERT_TRUE(place_program(built, exe));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the program start on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(exe, {});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Still up after the splash time: no start-up failure (which exits with code 1).
    EXPECT_FALSE(p.waitForFinished(3500)) << "exit code " << p.exitCode() << ": "
                                          << p.readAllStandardError().toStdString();
    // Asks the program to end, and kills it if it has not done so within 5 seconds. It should be
    // gone before run_dir is removed at the end of the test.
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

TEST(ShellWindow, ExitCancelLeavesTheSettingsFileAlone)
{
    IsolatedSettings isolated_settings;
    MainWindow w;
    ScriptedDialogService* s = script(w);
    ASSERT_FALSE(w._settings_file_path.isEmpty());
    // Opens the file anew at each call, so it sees what the last exit wrote. A file that cannot be
    // opened reads as empty.
    auto read = [&] {
        QFile f(w._settings_file_path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    QTemporaryDir folder;
    w.project().project_name = QStringLiteral("Карьер");
    w.project().project_folder = folder.path();
    w.project().project_dirty = true;
    // A font name that would hardly be in the file otherwise, so finding it there shows that the
    // settings were written during this test.
    w.text_font = QStringLiteral("Marker Font For Exit Test");

    s->box_answers.push_back(QMessageBox::Cancel);
    // Cancel has to stop the exit before any of its steps: the settings are not written and the
    // worker threads go on.
    w.exit_application();
    EXPECT_FALSE(read().contains(QStringLiteral("Marker Font For Exit Test")));
    EXPECT_FALSE(w._worker_threads_stopped);

    s->box_answers.push_back(QMessageBox::No);
    // "No" declines saving the project only. The settings are still written and the threads are
    // stopped.
    w.exit_application();
    EXPECT_TRUE(read().contains(QStringLiteral("Marker Font For Exit Test")));
    EXPECT_TRUE(w._worker_threads_stopped);
}
