// The shared test entry gives every test an empty home, working directory and settings
// folder of its own: a window built in one test writes its settings file, its "Project"
// start folder and its autosave there, and the next test starts empty again.
#include "app/main_window.h"
#include "app/runtime_bootstrap.h"
#include "app/settings_document.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace {

QStringList files_below(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// What the first test saw, for the second one.
QString g_first_home;

// Paths that need not exist yet compare as written, made absolute.
QString plain_path(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
}

bool is_below(const QString& path, const QString& folder)
{
    const QString f = plain_path(folder);
    const QString p = plain_path(path);
    return !path.isEmpty() && (p == f || p.startsWith(f + QLatin1Char('/')));
}

} // namespace

TEST(TestFolders, AWindowWritesOnlyIntoTheTestsOwnFolders)
{
    const QString home = QDir::homePath();
    const QString binary_dir = QCoreApplication::applicationDirPath();
    const QStringList beside_binary = files_below(binary_dir);
    EXPECT_TRUE(files_below(home).isEmpty());
    EXPECT_TRUE(files_below(QDir::currentPath()).isEmpty());
    EXPECT_FALSE(is_below(home, binary_dir));
    EXPECT_FALSE(is_below(QDir::currentPath(), binary_dir));
    for (const auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation,
                                QStandardPaths::GenericCacheLocation})
        EXPECT_TRUE(is_below(QStandardPaths::writableLocation(location), home)) << location;
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("APPDATA"));
    g_first_home = home;
    {
        MainWindow w;
        w.project().project_name = QStringLiteral("Карьер");
        w.perform_autosave();
        ASSERT_TRUE(w.save_settings());
        EXPECT_FALSE(is_below(w._settings_file_path, binary_dir)) << w._settings_file_path.toStdString();
        EXPECT_FALSE(is_below(w.get_initial_directory(), binary_dir));
        EXPECT_TRUE(QFileInfo::exists(w._settings_file_path));
        EXPECT_TRUE(QDir(w.autosave_path).exists());
        EXPECT_TRUE(is_below(w.autosave_path, home));
    }
    EXPECT_EQ(files_below(binary_dir), beside_binary);
}

// Runs after the one above when both run in one process, and alone under ctest: either
// way it starts in folders nobody has written to.
TEST(TestFolders, TheNextTestStartsEmpty)
{
    EXPECT_NE(QDir::homePath(), g_first_home);
    EXPECT_TRUE(files_below(QDir::homePath()).isEmpty());
    EXPECT_TRUE(files_below(QDir::currentPath()).isEmpty());
    const QString settings_file = find_settings_file_path(settings_locations());
    EXPECT_FALSE(QFileInfo::exists(settings_file)) << settings_file.toStdString();
    EXPECT_FALSE(is_below(settings_file, QCoreApplication::applicationDirPath()));
    EXPECT_FALSE(is_below(program_folder(), QCoreApplication::applicationDirPath()));
}
