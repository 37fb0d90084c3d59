// Menu items whose feature is not built yet say so and do nothing else: no status of
// the mode, no "mode activated", no repeatable last command, no forced start in the log.
#include "app/main_window.h"
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

namespace {

struct Window {
    QTemporaryDir dir;
    MainWindow w;
    QStringList messages;
    Window()
    {
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        w.project().points.push_back(make_point("1", 1, 2, 3));
        QObject::connect(w.statusBar, &QStatusBar::messageChanged, [this](const QString& m) {
            if (!m.isEmpty())
                messages << m;
        });
        w.set_last_command(QStringLiteral("Загрузить из txt"), std::function<void()>([] {}));
    }
};

// The debug trace on, written into the test's folder (it goes to the working directory).
struct TraceInto {
    QString previous = QDir::currentPath();
    explicit TraceInto(const QString& folder)
    {
        qputenv("TSK_DEBUG_IO", "1");
        QDir::setCurrent(folder);
    }
    ~TraceInto()
    {
        qunsetenv("TSK_DEBUG_IO");
        QDir::setCurrent(previous);
    }
};

} // namespace

TEST(StandinItems, ModeStartersSayNotAvailableOnly)
{
    if (!is_standin_start(start_create_point_mode))
        GTEST_SKIP() << "the point mode is built";
    Window t;
    t.w.menu_points_create_new();
    ASSERT_EQ(t.messages.size(), 1);
    EXPECT_EQ(t.messages[0], QString::fromUtf8("Создать новую точку: функция пока недоступна"));
    EXPECT_EQ(t.w.last_command_name, QString::fromUtf8("Загрузить из txt"));
}

TEST(StandinItems, EditEdgeActivatesAndForcesNothing)
{
    if (!is_standin_start(start_edit_edge_mode))
        GTEST_SKIP() << "the edge mode is built";
    Window t;
    {
        TraceInto trace(t.dir.path());
        t.w.on_edit_edge_action_triggered();
    }
    ASSERT_FALSE(t.messages.isEmpty());
    for (const QString& m : t.messages) {
        EXPECT_FALSE(m.startsWith(QString::fromUtf8("Режим"))) << m.toStdString();
        EXPECT_TRUE(m.endsWith(QString::fromUtf8(": функция пока недоступна"))) << m.toStdString();
    }
    EXPECT_EQ(t.w.last_command_name, QString::fromUtf8("Загрузить из txt"));
    QFile log(QDir(t.dir.path()).filePath("edgeflip_debug.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray trace = log.readAll();
    EXPECT_TRUE(trace.contains("BEGIN"));
    EXPECT_FALSE(trace.contains("forced"));
}
