// A save stopped midway names its reason and keeps the old file; a camera value that is
// not a finite number in a project file gives way to its default.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "project/project_operations.h"
#include "common/file_size_limit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

namespace {

// An unreadable file gives an empty array, the same as an empty file, so a caller comparing two
// reads must first make sure that one of them holds data.
QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Saves 5000 points freely, then adds one and saves again under a 64 KiB limit. The second save
// cannot fit, so the write itself has to fail, not the opening.
TEST(SaveFailure, FileSizeLimitIsNamedAndTheOldFileStays)
{
    QTemporaryDir dir;
    MainWindow w;
    auto scripted = std::make_unique<ScriptedDialogService>();
    ScriptedDialogService* s = scripted.get();
    w.set_dialogs(std::move(scripted));
    w.project().project_name = QStringLiteral("Карьер");
    w.project().project_folder = dir.path();
    std::vector<PointPtr> pts;
    for (int i = 0; i < 5000; ++i)
        pts.push_back(make_point(QString::number(i), 5000.0 + i, 7000.0 + i, 100.0));
    w.project().points = pts;
    ASSERT_TRUE(project::save_project(w).written);
    const QString path = project::project_file_path(w.project());
    const QByteArray old = read_all(path);
    // Guards the whole test: a file this size is well past the 65536 bytes allowed later, and a
    // failed read would be empty and make the last comparison pass for nothing.
    ASSERT_GT(old.size(), 200000);

    w.project().points.push_back(make_point("new", 1, 2, 3));
    project::SaveOutcome out;
    {
        // The inner block ends the limit object's life before the checks run; `out` is declared
        // outside so that its result outlives the block.
        FileSizeLimit limit(64 * 1024);
        out = project::save_project(w);
    }
    EXPECT_FALSE(out.written);
    // strerror answers in the encoding of the locale, hence fromLocal8Bit on the expected side.
    EXPECT_EQ(out.error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    ASSERT_NE(s->last("critical"), nullptr);
    EXPECT_EQ(s->last("critical")->text, "Не удалось сохранить проект:\n" + out.error);
    EXPECT_FALSE(s->last("critical")->text.contains("Unknown error"));
    EXPECT_EQ(read_all(path), old);
    // A partly written temporary file left beside the project would make this list longer than one
    // name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QFileInfo(path).fileName()}));
}

// Rows mix bad and finite values to show that each field falls back alone: in the first, a NaN
// zoom becomes 1.0 while the offsets 12.5 and -3 are kept.
TEST(ProjectCamera, NonFiniteValuesGiveTheirDefaults)
{
    const struct {
        const char* viewport;
        double zoom, x, y;
    } cases[] = {
        {"{\"zoom_factor\": NaN, \"offset_x\": 12.5, \"offset_y\": -3}", 1.0, 12.5, -3.0},
        {"{\"zoom_factor\": 2, \"offset_x\": Infinity, \"offset_y\": -Infinity}", 2.0, 0.0, 0.0},
        {"{\"zoom_factor\": -Infinity, \"offset_x\": NaN, \"offset_y\": 7}", 1.0, 0.0, 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewport);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath("camera.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("{\"project_info\": {\"name\": \"Камера\"}, \"graphics\": {\"points\": "
                           "[{\"name\": \"1\", \"north\": 10, \"east\": 20, \"height\": 1}]}, "
                           "\"view_settings\": {\"viewport\": ") +
                c.viewport + "}}");
        // Closing flushes QFile's buffer, so the open below reads the complete text.
        f.close();
        MainWindow w;
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        ASSERT_TRUE(project::open_project_file(w, path));
        EXPECT_EQ(w.drawing_widget->zoom_factor, c.zoom);
        EXPECT_EQ(w.drawing_widget->offset_x, c.x);
        EXPECT_EQ(w.drawing_widget->offset_y, c.y);
    }
}
