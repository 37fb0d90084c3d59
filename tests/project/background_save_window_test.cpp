// File > Save of a large project: the window is back once the document is laid out, the
// rest of its write and the commit (sync and rename) end on their own thread, and the
// outcome reaches the user.
#include "project/project_operations.h"

#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "common/file_size_limit.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

using namespace project;

namespace {

ScriptedDialogService* script(MainWindow& w)
{
    auto s = std::make_unique<ScriptedDialogService>();
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}

// A named survey whose file is well above the size whose commit goes to the background:
// a 160 x 160 grid with its TIN (every vertex a full record), a boundary, a contour, a
// text and grid nodes.
void fill_large_model(MainWindow& w, const QString& folder)
{
    constexpr int kSide = 160;
    std::vector<PointPtr> pts;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            pts.push_back(make_point(QString::number(r * kSide + c + 1), 6172000.0 + 2.0 * r, 7400000.0 + 2.0 * c,
                                     150.0 + 0.01 * (r + c)));
    std::vector<TinTriangle> tris;
    auto at = [&](int r, int c) { return pts[static_cast<std::size_t>(r * kSide + c)]; };
    for (int r = 0; r + 1 < kSide; ++r)
        for (int c = 0; c + 1 < kSide; ++c) {
            tris.push_back(TinTriangle{{at(r, c), at(r, c + 1), at(r + 1, c + 1)}});
            tris.push_back(TinTriangle{{at(r, c), at(r + 1, c + 1), at(r + 1, c)}});
        }
    w.drawing_widget->project().completed_contours =
        std::vector<std::vector<PointPtr>>{{at(0, 0), at(0, kSide - 1), at(kSide - 1, kSide - 1)}};
    w.project().points = std::move(pts);
    w.project().tin_triangles = std::move(tris);
    ElevationContour ec;
    ec.elevation = 151.0;
    ec.polylines = {{QPointF(7400010, 6172010), QPointF(7400020, 6172030)}};
    w.project().elevation_contours = std::vector<ElevationContour>{ec};
    DataMap text;
    text.set("position", DataValue::pair(7400001.0, 6172001.0));
    text.set("text", "Отметка");
    w.project().draw_elements.push_back(std::make_shared<DrawElement>("text", text));
    w.project().grid_nodes = std::vector<GridNode>{QPointF(7400000, 6172000)};
    w.project().project_name = QStringLiteral("Участок");
    w.project().project_folder = folder;
}

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the writer gives for the window's model, with the file's own creation time.
QByteArray expected_document(const MainWindow& w, const QByteArray& file)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("\"created_date\": \"([^\"]*)\"")).match(QString::fromUtf8(file.left(4096)));
    return write_project_document(collect_project_model(w), WriteForm::Save, m.captured(1));
}

// Files the save left beside the project file (none but it once a commit has ended).
QStringList others(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("Участок.json"));
    return names;
}

struct LargeSite {
    QTemporaryDir dir;
    MainWindow w;
    ScriptedDialogService* s = script(w);
    QString folder = dir.filePath(QStringLiteral("site"));
    QString path = QDir(folder).filePath(QStringLiteral("Участок.json"));
    LargeSite()
    {
        QDir().mkpath(folder);
        fill_large_model(w, folder);
    }
};

} // namespace

TEST(BackgroundSave, MenuSaveReturnsBeforeTheCommitAndWritesTheSameFile)
{
    LargeSite site;
    site.w.save_action->trigger();
    // Back in the window: the document is laid out, its write and commit not yet ended.
    EXPECT_EQ(site.s->count("information"), 0);
    EXPECT_FALSE(QFile::exists(site.path));
    EXPECT_FALSE(site.w.project().project_dirty);

    finish_pending_save(site.w);
    ASSERT_EQ(site.s->count("information"), 1);
    EXPECT_EQ(site.s->last("information")->title, QStringLiteral("Сохранение завершено"));
    EXPECT_TRUE(site.s->last("information")->text.contains(site.path));
    EXPECT_TRUE(others(site.folder).isEmpty());
    const QByteArray file = read_all(site.path);
    ASSERT_GE(file.size(), 32 << 20); // large enough for the background commit
    EXPECT_TRUE(file == expected_document(site.w, file));

    // The own file is taken: the next save writes it again without the overwrite question.
    finish_pending_save(site.w); // nothing left to wait for
    EXPECT_EQ(site.s->count("information"), 1);
    site.w.save_action->trigger();
    QApplication::processEvents(); // the commit starts
    finish_pending_save(site.w);
    EXPECT_EQ(site.s->count("question"), 0);
    EXPECT_EQ(site.s->count("information"), 2);
    EXPECT_EQ(site.s->count("critical"), 0);
}

TEST(BackgroundSave, ProjectOperationsWaitForTheCommit)
{
    LargeSite site;
    site.w.save_action->trigger();
    // Close saves the project again, so its own commit must have ended first.
    site.w.close_action->trigger();
    EXPECT_EQ(site.s->count("information"), 2);
    EXPECT_EQ(site.s->count("critical"), 0);
    EXPECT_TRUE(site.w.project().points.empty());
    EXPECT_TRUE(others(site.folder).isEmpty());
    EXPECT_GE(read_all(site.path).size(), 32 << 20);
}

TEST(BackgroundSave, FailedCommitLeavesTheProjectUnsavedAndExitAsks)
{
    LargeSite site;
    ASSERT_TRUE(save_project(site.w).written); // the file as first saved, committed at once
    const QByteArray first = read_all(site.path);
    site.w.project().points[0]->height = 99.0;
    site.w.project().project_dirty = true;
    site.w.save_action->trigger();
    // The folder goes away before the commit can give the written document its name.
    const QString moved = site.dir.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(site.folder, moved));

    site.s->box_answers.push_back(QMessageBox::Ok);     // the error box
    site.s->box_answers.push_back(QMessageBox::Cancel); // "Save changes?" at the exit
    EXPECT_FALSE(site.w._confirm_exit());
    ASSERT_EQ(site.s->count("critical"), 1);
    EXPECT_EQ(site.s->last("critical")->title, QStringLiteral("Ошибка сохранения"));
    EXPECT_EQ(site.s->count("information"), 1); // the first save's box only
    EXPECT_TRUE(site.w.project().project_dirty);
    EXPECT_EQ(site.s->last("question")->title, QStringLiteral("Сохранить изменения?"));
    EXPECT_FALSE(QFile::exists(site.path));
    EXPECT_TRUE(read_all(QDir(moved).filePath(QStringLiteral("Участок.json"))) == first);
}

TEST(BackgroundSave, RefusedWriteNamesItsReasonAndKeepsTheOldFile)
{
    LargeSite site;
    ASSERT_TRUE(save_project(site.w).written);
    const QByteArray first = read_all(site.path);
    ASSERT_GE(first.size(), 32 << 20);
    site.w.project().points[0]->height = 99.0;
    site.w.project().project_dirty = true;
    site.s->box_answers.push_back(QMessageBox::Ok); // the error box
    {
        // The disk takes half of the new file: the write fails after File > Save has
        // returned, or before, whichever the layout and the device make of it.
        const FileSizeLimit limit(static_cast<rlim_t>(first.size() / 2));
        site.w.save_action->trigger();
        finish_pending_save(site.w);
    }
    ASSERT_EQ(site.s->count("critical"), 1);
    EXPECT_EQ(site.s->last("critical")->title, QStringLiteral("Ошибка сохранения"));
    EXPECT_EQ(site.s->last("critical")->text,
              QStringLiteral("Не удалось сохранить проект:\n") + QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(site.s->count("information"), 1); // the first save's box only
    EXPECT_TRUE(site.w.project().project_dirty);
    EXPECT_TRUE(read_all(site.path) == first);
    EXPECT_TRUE(others(site.folder).isEmpty());

    // With room again the next save writes the edited project.
    site.w.save_action->trigger();
    finish_pending_save(site.w);
    EXPECT_EQ(site.s->count("critical"), 1);
    EXPECT_EQ(site.s->count("information"), 2);
    EXPECT_FALSE(site.w.project().project_dirty);
    const QByteArray second = read_all(site.path);
    EXPECT_TRUE(second == expected_document(site.w, second));
}
