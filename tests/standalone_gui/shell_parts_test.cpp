// The standalone shell's splash screen, coordinate bar and settings dialog: texts,
// colours, timers, the folder test and the theme from the parent's flag.
#include "app/dialog_service.h"
#include "app/runtime_bootstrap.h"
#include "standalone/gui/coordinate_bar.h"
#include "standalone/gui/dialogs/settings_dialog.h"
#include "standalone/gui/splash_screen.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

using namespace standalone;

namespace {

// Decodes the literal as UTF-8, so Cyrillic text and emoji compare equal to what the widgets show;
// a Latin-1 conversion would turn each byte into its own character.
QString u(const char* s) { return QString::fromUtf8(s); }

// The variation selector U+FE0F is invisible in an editor, so the expected texts add it by name.
// It follows ℹ and ⚠ here, while ✅ and ❌ are expected without it.
const QString kVs = QString(QChar(0xFE0F));

// Runs a local event loop instead of sleeping, because Qt timers fire only while events are
// processed; a plain sleep would leave the timers under test pending.
void wait_ms(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The file name is fixed, so a second call with the same folder overwrites the first banner. The
// size is the caller's choice because one test derives the scaled pixmap from it.
QString write_banner(const QString& folder, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(30, 60, 90));
    const QString path = QDir(folder).filePath(QStringLiteral("banner.png"));
    img.save(path);
    return path;
}

} // namespace

TEST(SplashScreen, MessagesCarryTheirPrefixAndColour)
{
    QTemporaryDir dir;
    SplashScreen s(write_banner(dir.path(), 400, 100), 0);
    s.show_progress(u("Загрузка"), 40);
    EXPECT_EQ(s.shown_text(), u("ℹ") + kVs + u(" Загрузка (40%)"));
    // A percentage of zero drops the suffix altogether, unlike in the coordinate bar, which shows
    // "(0%)".
    s.show_progress(u("Загрузка"), 0);
    EXPECT_EQ(s.shown_text(), u("ℹ") + kVs + u(" Загрузка"));
    EXPECT_EQ(s.shown_color(), QColor(QStringLiteral("#FFFFFF")));
    // Each row pairs a message type with its prefix and colour. The type "other" stands for an
    // unknown one, which gets no prefix and the default white.
    struct Case {
        const char* type;
        QString text;
        const char* color;
    };
    for (const Case& c : {Case{"success", u("✅ Готово"), "#48CC00"}, Case{"warning", u("⚠") + kVs + u(" Готово"), "#666666"},
                          Case{"error", u("❌ Готово"), "#000000"}, Case{"other", u("Готово"), "#FFFFFF"}}) {
        s.show_message(u("Готово"), QString::fromLatin1(c.type));
        EXPECT_EQ(s.shown_text(), c.text) << c.type;
        EXPECT_EQ(s.shown_color(), QColor(QString::fromLatin1(c.color))) << c.type;
        EXPECT_EQ(s.message(), c.text);
    }
}

// A brand colour file of the program's folder that lacks "Зеленый": success messages
// are white; one that is broken gives the fallback colours.
TEST(SplashScreen, BrandColoursComeFromTheColourFile)
{
    QTemporaryDir dir;
    const QString banner = write_banner(dir.path(), 200, 50);
    const QString before = program_folder();
    keep_program_folder_in(dir.path());
    // The program folder is shared by the whole process, so it must be put back even when an
    // ASSERT returns early; the destructor does that. Being declared after the temporary folder,
    // it also runs before that folder is deleted.
    struct Restore {
        QString folder;
        ~Restore() { keep_program_folder_in(folder); }
    } restore{before};
    QDir(dir.path()).mkpath(QStringLiteral("resources/colors"));
    QFile f(dir.filePath(QStringLiteral("resources/colors/brand_colors.json")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(u("{\"brandColors\": [{\"name\": \"Серый\", \"hex\": \"#123456\"}]}").toUtf8());
    // Closing writes out the buffered bytes; a splash built earlier could find the file still
    // empty.
    f.close();
    {
        SplashScreen s(banner, 0);
        s.show_message(u("Готово"), QStringLiteral("success"));
        EXPECT_EQ(s.shown_color(), QColor(QStringLiteral("#FFFFFF")));
        s.show_message(u("Осторожно"), QStringLiteral("warning"));
        // The grey from the file replaces the built-in #666666, for warnings here and for the
        // bar's label below.
        EXPECT_EQ(s.shown_color(), QColor(QStringLiteral("#123456")));
        CoordinateBar bar;
        EXPECT_TRUE(bar.message_label->styleSheet().contains(QStringLiteral("#123456")));
    }
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("{\"brandColors\": [{\"name\": \"x\"}]}");
    f.close();
    // An entry without "hex" spoils the file as a whole, so success returns to the built-in green
    // instead of the white used for a merely absent colour. The new splash must see the rewritten
    // file, so colours kept from the first read would fail here.
    SplashScreen broken(banner, 0);
    broken.show_message(u("Готово"), QStringLiteral("success"));
    EXPECT_EQ(broken.shown_color(), QColor(QStringLiteral("#48CC00")));
}

TEST(SplashScreen, TheBannerTakesHalfTheScreenWidthAndAMissingOneABrandPicture)
{
    QTemporaryDir dir;
    // The expected size comes from the actual screen, so the test holds at any resolution. On a
    // screen 1920 wide, half is 960 and the height is 250 * 960 / 1000 = 240.
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    SplashScreen s(write_banner(dir.path(), 1000, 250), 0);
    EXPECT_EQ(s.pixmap().width(), half);
    EXPECT_EQ(s.pixmap().height(), 250 * half / 1000);
    SplashScreen missing(dir.filePath(QStringLiteral("none.png")), 0);
    EXPECT_EQ(missing.pixmap().size(), QSize(400, 300));
    EXPECT_EQ(missing.pixmap().toImage().pixelColor(200, 150), QColor(QStringLiteral("#48CC00")));
    // This file exists but cannot be decoded, so a check for existence alone would not be enough
    // to reach the substitute picture.
    QFile bad(dir.filePath(QStringLiteral("bad.png")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    SplashScreen unreadable(bad.fileName(), 0);
    EXPECT_EQ(unreadable.pixmap().size(), QSize(400, 300));
}

TEST(SplashScreen, ClosesByItsTimerByCodeOrNeverWithoutADuration)
{
    QTemporaryDir dir;
    const QString banner = write_banner(dir.path(), 200, 50);
    SplashScreen timed(banner, 60);
    timed.show();
    SplashScreen untimed(banner, 0);
    untimed.show();
    SplashScreen moved(banner, 60);
    moved.show();
    // Replaces the 60 ms delay given at construction. If the old timer were left running, it would
    // close this splash during the 250 ms wait below.
    moved.close_after_delay(5000);
    wait_ms(250);
    EXPECT_FALSE(timed.isVisible());
    EXPECT_TRUE(untimed.isVisible());
    EXPECT_TRUE(moved.isVisible()); // only the last delay counts
    // Closes at once although most of the 5000 ms delay is still to run.
    moved.close_immediately();
    EXPECT_FALSE(moved.isVisible());
}

TEST(SplashScreen, TheStartupMessageComesAtOnceAndTheSequenceEverySecondHalf)
{
    QTemporaryDir dir;
    // The caller owns the returned splash, hence the unique_ptr.
    std::unique_ptr<SplashScreen> s(show_splash_screen(write_banner(dir.path(), 200, 50), 0));
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->shown_text(), u("ℹ") + kVs + u(" Запуск Teskar..."));
    wait_ms(700);
    EXPECT_EQ(s->shown_text(), u("ℹ") + kVs + u(" Инициализация ядра..."));
    // An entry without a type is shown as an information message, which is why "Один" is expected
    // with the ℹ prefix.
    std::unique_ptr<SplashScreen> own(
        show_splash_screen(write_banner(dir.path(), 200, 50), 0, {{u("Один")}, {u("Два"), QStringLiteral("error")}}));
    EXPECT_EQ(own->shown_text(), u("ℹ") + kVs + u(" Запуск Teskar..."));
    // The first entry needs the event loop to run before it replaces the startup text, so that
    // text can still be checked above. The second entry is due between this check and the one
    // about 650 ms after the start.
    wait_ms(50);
    EXPECT_EQ(own->shown_text(), u("ℹ") + kVs + u(" Один"));
    wait_ms(600);
    EXPECT_EQ(own->shown_text(), u("❌ Два"));
}

TEST(SplashScreen, TheBlockingVariantWaitsForTheCloseWithoutSpinning)
{
    QTemporaryDir dir;
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(show_splash_screen_legacy(write_banner(dir.path(), 200, 50), 300));
    // The call returns only after the splash has closed, so the elapsed time covers its 300 ms.
    // One millisecond is allowed for timer rounding, and the upper bound is wide enough for a slow
    // machine.
    EXPECT_GE(t.elapsed(), 299);
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(SplashScreen, TheDemonstrationEndsWhenTheSplashHasClosed)
{
    QTemporaryDir home;
    QProcess p;
    // The child gets a temporary home, so it leaves the user's files alone, and the offscreen
    // platform, so it needs no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    QElapsedTimer t;
    t.start();
    p.start(QDir(QStringLiteral(TESKAR_BINARY_DIR)).filePath(QStringLiteral("splash_demo")), {});
    // Also returns false when the program could not be started, so a missing binary stops the test
    // here, before the exit code is read.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_GE(t.elapsed(), 3999);
}

TEST(CoordinateBar, StartsReadyAndFormatsCoordinatesAndStatistics)
{
    CoordinateBar bar;
    EXPECT_EQ(bar.message_label->text(), u("Готов к работе"));
    EXPECT_EQ(bar.coordinates_label->text(), QStringLiteral("N: -, E: -"));
    EXPECT_EQ(bar.stats_label->text(), u("Новый проект"));
    EXPECT_TRUE(bar.message_label->styleSheet().contains(QStringLiteral("#666666")));
    // East is passed first but north is printed first, so 7.126 appears as "N: 7.13" and 12.5 as
    // "E: 12.50".
    bar.update_coordinates(12.5, 7.126);
    EXPECT_EQ(bar.coordinates_label->text(), QStringLiteral("N: 7.13, E: 12.50"));
    EXPECT_TRUE(bar.coordinates_label->styleSheet().contains(QStringLiteral("background-color: #E7E4E3")));
    bar.update_coordinates(6171234.125, 412345.005);
    // rounded as the binary values are: 6171234.125 is a tie (to even), 412345.005 lies
    // just above its half
    EXPECT_EQ(bar.coordinates_label->text(), QStringLiteral("N: 412345.01, E: 6171234.12"));
    bar.clear_coordinates();
    EXPECT_EQ(bar.coordinates_label->text(), QStringLiteral("N: -, E: -"));
    EXPECT_TRUE(bar.coordinates_label->styleSheet().isEmpty());
    // Zero points alone make the project empty; the second count of 3 is not shown.
    bar.update_project_stats(0, 3, u("Участок"));
    EXPECT_EQ(bar.stats_label->text(), u("Участок: пустой"));
    bar.update_project_stats(12, 0, u("Участок"));
    EXPECT_EQ(bar.stats_label->text(), u("Участок: 12т, 0п"));
    bar.update_project_stats();
    EXPECT_EQ(bar.stats_label->text(), u("Новый проект"));
    bar.show_progress(u("Загрузка"), 0);
    EXPECT_EQ(bar.message_label->text(), u("Загрузка (0%)"));
    bar.set_busy_state(u("Сохранение"));
    EXPECT_EQ(bar.message_label->text(), u("🔄 Сохранение..."));
    // Coordinates are set again only to prove that the ready state clears them as well as the
    // message.
    bar.update_coordinates(1, 2);
    bar.set_ready_state();
    EXPECT_EQ(bar.message_label->text(), u("✅ Готов к работе"));
    EXPECT_EQ(bar.coordinates_label->text(), QStringLiteral("N: -, E: -"));
}

TEST(CoordinateBar, TemporaryMessagesFallBackUnlessANewOneCame)
{
    CoordinateBar bar;
    bar.show_temporary_message(u("Сохранено"), QStringLiteral("success"), 60);
    EXPECT_EQ(bar.message_label->text(), u("Сохранено"));
    wait_ms(200);
    EXPECT_EQ(bar.message_label->text(), u("Готов к работе"));
    bar.set_error_state(u("Сбой"));
    EXPECT_EQ(bar.message_label->text(), u("❌ Сбой"));
    // The error state is itself a temporary message, with a delay of five seconds.
    EXPECT_TRUE(bar.message_timer->isActive());
    EXPECT_EQ(bar.message_timer->interval(), 5000);
    // A message without a duration must stop the pending timer; otherwise the ready text would
    // overwrite it when the five seconds are up.
    bar.show_message(u("Постоянно"));
    EXPECT_FALSE(bar.message_timer->isActive());
    EXPECT_EQ(create_branded_status_bar()->stats_label->text(), u("Новый проект"));
}

namespace {

// The service is declared first because the dialog receives its address, and members are built in
// order and destroyed in reverse. It records each call and replies from queued answers, so no
// modal box blocks the test.
struct Dialog {
    ScriptedDialogService dialogs;
    SettingsDialog d{nullptr, &dialogs};
};

} // namespace

TEST(SettingsDialog, DefaultsAndWhatSetSettingsShows)
{
    QDir home = QDir::home();
    // The order of the two folders matters: with only "Загрузки" present the default lies there,
    // and once "Downloads" exists it takes precedence. The home folder must therefore have no
    // "Downloads" when the test starts.
    ASSERT_TRUE(home.mkpath(u("Загрузки")));
    EXPECT_EQ(SettingsDialog::default_autosave_path(), home.filePath(u("Загрузки/AutoSave")));
    ASSERT_TRUE(home.mkpath(u("Downloads")));
    Dialog t;
    EXPECT_EQ(t.d.windowTitle(), u("Настройки"));
    EXPECT_EQ(t.d.size(), QSize(500, 300));
    EXPECT_EQ(t.d.path_input->text(), home.filePath(u("Downloads/AutoSave")));
    EXPECT_EQ(t.d.interval_input->value(), 5);
    EXPECT_EQ(t.d.language_combo->currentText(), u("Русский"));
    // An interval of 99 is cut to 60, an unknown language leaves the current choice, and a key the
    // dialog does not know is dropped.
    t.d.set_settings({{QStringLiteral("autosave_interval"), 99}, {QStringLiteral("language"), u("Deutsch")},
                      {QStringLiteral("cursor_size"), 15}});
    EXPECT_EQ(t.d.interval_input->value(), 60);
    EXPECT_EQ(t.d.language_combo->currentText(), u("Русский"));
    EXPECT_FALSE(t.d.get_settings().contains(QStringLiteral("cursor_size")));
}

TEST(SettingsDialog, OkStoresTheTrimmedFolderAndTheClampedInterval)
{
    Dialog t;
    const QString folder = QDir::home().filePath(QStringLiteral("saves"));
    QDir().mkpath(folder);
    t.d.set_settings({{QStringLiteral("autosave_path"), QStringLiteral("  ") + folder + QStringLiteral(" ")},
                      {QStringLiteral("autosave_interval"), 99}, {QStringLiteral("language"), QStringLiteral("English")}});
    t.d.accept_dialog();
    EXPECT_EQ(t.d.result(), QDialog::Accepted);
    // The trimmed folder exists, so no question is asked; untrimmed, the path would name a
    // different, missing folder.
    EXPECT_TRUE(t.dialogs.calls.empty());
    const QVariantMap v = t.d.get_settings();
    EXPECT_EQ(v.value(QStringLiteral("autosave_path")).toString(), folder);
    EXPECT_EQ(v.value(QStringLiteral("autosave_interval")).toInt(), 60);
    EXPECT_EQ(v.value(QStringLiteral("language")).toString(), QStringLiteral("English"));
}

TEST(SettingsDialog, EmptyPathsAndFilesAreRefusedAndTheDialogStays)
{
    const QString file = QDir::home().filePath(QStringLiteral("notes.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Blanks trim to an empty path, and the second path exists but is a file. Both must give the
    // warning, not the offer to create a folder.
    for (const QString& path : {QStringLiteral("   "), file}) {
        Dialog t;
        // The refused text stays in the input field, so this snapshot shows that the stored
        // settings are separate from it and unchanged.
        const QVariantMap before = t.d.get_settings();
        t.d.path_input->setText(path);
        t.d.accept_dialog();
        ASSERT_EQ(t.dialogs.calls.size(), 1u);
        EXPECT_EQ(t.dialogs.calls[0].kind, QStringLiteral("warning"));
        EXPECT_EQ(t.dialogs.calls[0].title, u("Предупреждение"));
        EXPECT_EQ(t.dialogs.calls[0].text, u("Выберите папку для автосохранения"));
        EXPECT_NE(t.d.result(), QDialog::Accepted);
        EXPECT_EQ(t.d.get_settings(), before);
    }
}

TEST(SettingsDialog, AMissingFolderIsCreatedOnYesOnly)
{
    // Several levels are missing, so creating only the last one would fail.
    const QString folder = QDir::home().filePath(QStringLiteral("a/b/AutoSave"));
    {
        Dialog t;
        t.d.path_input->setText(folder);
        // The answer must be queued before accept_dialog, which asks its question during the call.
        t.dialogs.box_answers.push_back(QMessageBox::No);
        t.d.accept_dialog();
        ASSERT_EQ(t.dialogs.calls.size(), 1u);
        EXPECT_EQ(t.dialogs.calls[0].title, u("Создать папку?"));
        EXPECT_EQ(t.dialogs.calls[0].text, u("Папка '%1' не существует.\nСоздать новую папку?").arg(folder));
        EXPECT_FALSE(QFileInfo(folder).exists());
        EXPECT_NE(t.d.result(), QDialog::Accepted);
    }
    Dialog t;
    t.d.path_input->setText(folder);
    t.dialogs.box_answers.push_back(QMessageBox::Yes);
    t.d.accept_dialog();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(t.d.result(), QDialog::Accepted);
    EXPECT_EQ(t.d.get_settings().value(QStringLiteral("autosave_path")).toString(), folder);
    // Below a file no folder can be made.
    const QString file = QDir::home().filePath(QStringLiteral("plain"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Dialog bad;
    // A regular file as the parent makes creation fail whatever the user's rights are, which a
    // write-protected folder would not do for an administrator.
    bad.d.path_input->setText(file + QStringLiteral("/sub"));
    bad.dialogs.box_answers.push_back(QMessageBox::Yes);
    bad.d.accept_dialog();
    ASSERT_EQ(bad.dialogs.calls.size(), 2u);
    EXPECT_EQ(bad.dialogs.calls[1].kind, QStringLiteral("critical"));
    EXPECT_EQ(bad.dialogs.calls[1].title, u("Ошибка"));
    EXPECT_TRUE(bad.dialogs.calls[1].text.startsWith(u("Не удалось создать папку:\n")));
    // Longer than the heading, so some reason must follow it.
    EXPECT_GT(bad.dialogs.calls[1].text.size(), u("Не удалось создать папку:\n").size());
    EXPECT_NE(bad.d.result(), QDialog::Accepted);
}

TEST(SettingsDialog, BrowseReplacesThePathUnlessCancelled)
{
    Dialog t;
    const QString before = t.d.path_input->text();
    // An empty string is what a cancelled folder dialog returns.
    t.dialogs.file_answers.push_back(QString());
    t.d.browse_folder();
    EXPECT_EQ(t.d.path_input->text(), before);
    t.dialogs.file_answers.push_back(QStringLiteral("/srv/saves"));
    t.d.browse_folder();
    EXPECT_EQ(t.d.path_input->text(), QStringLiteral("/srv/saves"));
    EXPECT_EQ(t.dialogs.last(QStringLiteral("directory"))->title, u("Выберите папку для автосохранения"));
    // Browsing fills only the input field; the stored path changes when the dialog is accepted.
    EXPECT_NE(t.d.get_settings().value(QStringLiteral("autosave_path")).toString(), QStringLiteral("/srv/saves"));
}

TEST(SettingsDialog, TheThemeFollowsTheParentsFlag)
{
    // A parent without the property differs from one set to false: false selects the light theme,
    // while no property or no parent leaves the style sheet empty.
    QWidget dark, light, plain;
    dark.setProperty("is_dark_theme", true);
    light.setProperty("is_dark_theme", false);
    EXPECT_TRUE(SettingsDialog(&dark).styleSheet().contains(QStringLiteral("#404040")));
    EXPECT_TRUE(SettingsDialog(&light).styleSheet().contains(QStringLiteral("#E1E1E1")));
    EXPECT_TRUE(SettingsDialog(&plain).styleSheet().isEmpty());
    EXPECT_TRUE(SettingsDialog().styleSheet().isEmpty());
}
