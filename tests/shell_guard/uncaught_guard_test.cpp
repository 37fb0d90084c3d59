// The application object's last guard in a running event loop. This binary has its own
// entry so that the application object is the program's TeskarApplication.
#include "app/main_window.h"
#include "app/settings_document.h"
#include "app/teskar_application.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>

namespace {
TeskarApplication* g_app = nullptr;
}

TEST(UncaughtGuard, ErrorsEscapingTimersAndEventsAreReportedAndTheLoopGoesOn)
{
    QTemporaryDir settings_dir;
    const auto previous = settings_locations_override();
    SettingsLocations l;
    l.candidate_folders << settings_dir.path();
    l.per_user_folder = settings_dir.path();
    settings_locations_override() = l;

    MainWindow w;
    auto scripted = std::make_unique<ScriptedDialogService>();
    ScriptedDialogService* s = scripted.get();
    w.set_dialogs(std::move(scripted));

    int later = 0;
    QTimer::singleShot(10, [] { throw std::runtime_error("timer boom"); });
    QTimer::singleShot(20, &w, [] { throw 42; });
    QTimer::singleShot(40, [&] { ++later; });
    QTimer::singleShot(80, [] { QCoreApplication::quit(); });
    const int code = g_app->exec();

    EXPECT_EQ(code, 0);
    EXPECT_EQ(later, 1);
    ASSERT_EQ(s->count(QStringLiteral("critical")), 2);
    EXPECT_EQ(s->calls[0].title, QStringLiteral("Ошибка"));
    EXPECT_EQ(s->calls[0].text, QStringLiteral("Необработанная ошибка: timer boom"));
    EXPECT_FALSE(s->calls[0].has_parent);
    EXPECT_EQ(s->calls[1].text, QStringLiteral("Необработанная ошибка: unknown error"));
    settings_locations_override() = previous;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The folders of the shared test entry: a home, working directory and settings
    // folder of the run's own, fresh for each test.
    test_support::TestFolders folders;
    QCoreApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
    TeskarApplication app(argc, argv);
    g_app = &app;
    ::testing::InitGoogleTest(&argc, argv);
    test_support::install_test_folders(folders);
    return RUN_ALL_TESTS();
}
