// A damaged or odd project file costs only what is damaged and says what. Each row
// damages one entry of a rich project (written by damaged_projects.py), opens it as a
// new user would, checks that the load box names what was skipped, saves again and
// compares the saved file with the undamaged one list by list with Python's json (the
// script knows what each row may cost).
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/test_support.h"
#include "project/project_document.h"
#include "project/project_operations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString script() { return test_support::scripts_dir() + QStringLiteral("/hostile/damaged_projects.py"); }

QString run(const QStringList& args)
{
    QString out, err;
    const int rc = test_support::run_python(QStringList{script()} + args, &out, &err);
    return rc == 0 ? QString() : QStringLiteral("exit %1: %2%3").arg(rc).arg(out, err);
}

ScriptedDialogService* scripted(MainWindow& w)
{
    auto s = std::make_unique<ScriptedDialogService>();
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}

// The rich project as the program saves it: the undamaged original of every row.
QString original(const QTemporaryDir& dir)
{
    QDir(dir.path()).mkpath(QStringLiteral("base"));
    const QString path = dir.filePath(QStringLiteral("base/Участок.json"));
    EXPECT_EQ(run({"rich", path}).toStdString(), "");
    MainWindow w;
    scripted(w);
    EXPECT_TRUE(project::open_project_file(w, path));
    EXPECT_EQ(w.project().points.size(), 96u);
    EXPECT_EQ(w.project().tin_triangles.size(), 64u);
    EXPECT_EQ(w.project().elevation_contours.size(), 33u);
    EXPECT_EQ(w.project().draw_elements.size(), 6u);
    EXPECT_TRUE(project::save_project(w).written);
    return path;
}

} // namespace

TEST(DamagedProjectTable, EachDamageCostsOnlyItselfAndIsNamed)
{
    ASSERT_TRUE(test_support::python_has_module("json"));
    QTemporaryDir dir;
    const QString base = original(dir);
    struct Row {
        const char* name;
        std::vector<const char*> box; // lines of the load box; none: the plain success box
    };
    const Row rows[] = {
        {"folder_empty", {}},
        {"point_not_object", {"points: 1 (повреждённые записи № 6)"}},
        {"tin_not_object", {"tin_triangles: 1 (повреждённые записи № 4)"}},
        {"boundary_not_object", {"contours: 1 (повреждённые записи № 1)"}},
        {"contour_level_not_object", {"contour_lines: 1 (повреждённые записи № 3)"}},
        {"structural_line_not_object", {"structural_lines: 1 (повреждённые записи № 1)"}},
        {"point_north_text", {"points: 1 (повреждённые записи № 21)", "Точек восстановлено по вершинам TIN: 1"}},
        {"elements_object", {"draw_elements: список не прочитан"}},
        {"overrides_object", {"scene_object_style_overrides: список не прочитан"}},
        {"forest_object", {"forest_areas: список не прочитан"}},
        {"sign_not_object", {"geodetic_symbols: 1 (повреждённые записи № 2)"}},
        {"point_without_coordinates", {"points: 1 (неполные записи № 10)"}},
        {"sign_without_block", {"geodetic_symbols: 1 (неполные записи № 3)"}},
        {"area_of_two_vertices", {"forest_areas: 1 (неполные записи № 2)"}},
        {"element_coordinate_text", {}},
        {"point_out_of_range",
         {"points: 1 (координаты вне допустимого диапазона № 31)", "Точек восстановлено по вершинам TIN: 1"}},
        {"situational_out_of_range", {"points: 1 (координаты вне допустимого диапазона № 96)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDir(dir.path()).mkpath(row.name);
        const QString damaged = dir.filePath(QStringLiteral("%1/Участок.json").arg(row.name));
        ASSERT_EQ(run({"damage", row.name, base, damaged}).toStdString(), "");
        const QString kept = dir.filePath(QStringLiteral("%1/as_damaged.json").arg(row.name));
        ASSERT_TRUE(QFile::copy(damaged, kept));

        MainWindow w;
        auto* s = scripted(w);
        ASSERT_TRUE(project::open_project_file(w, damaged));
        if (row.box.empty()) {
            ASSERT_NE(s->last("information"), nullptr);
            EXPECT_TRUE(s->last("information")->text.startsWith(QStringLiteral("Проект успешно загружен")));
        } else {
            const auto* box = s->last("warning");
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text.startsWith(QStringLiteral("Проект загружен с пропусками"))) << box->text.toStdString();
            for (const char* line : row.box)
                EXPECT_TRUE(box->text.contains(QString::fromUtf8(line))) << line << "\n" << box->text.toStdString();
        }
        // The project lives where its file is, whatever folder its header gave.
        EXPECT_EQ(QDir(w.project().project_folder).absolutePath(), QFileInfo(damaged).absolutePath());
        EXPECT_TRUE(w.check_project_exists());
        ASSERT_TRUE(project::save_project(w).written);
        EXPECT_EQ(run({"compare", row.name, base, damaged}).toStdString(), "");
    }
}

// The damaged-file corpus: the rich project cut at every fiftieth of its length, with
// each list and each first record given every other JSON type, and with keys doubled.
// The reader either refuses the file or reads it; what it reads saves and reads again.
TEST(DamagedProjectTable, CorpusNeverCrashes)
{
    QTemporaryDir dir;
    const QString base = original(dir);
    QFile f(base);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    std::vector<QByteArray> corpus;
    for (int k = 1; k < 50; ++k)
        corpus.push_back(text.left(text.size() * k / 50));
    const char* swaps[] = {"5", "\"x\"", "{}", "null", "true", "[5]", "{\"x\": [1]}", "-1e300", "NaN"};
    const char* keys[] = {"points", "contours", "tin_triangles", "contour_lines", "structural_lines",
                          "geodetic_symbols", "grid_nodes", "draw_elements", "scene_object_style_overrides",
                          "forest_areas", "project_info", "graphics", "view_settings"};
    for (const char* key : keys) {
        const QByteArray at = QByteArray("\"") + key + "\": ";
        const int i = text.indexOf(at);
        ASSERT_GE(i, 0) << key;
        const int v = i + at.size();
        for (const char* swap : swaps) {
            // The whole value: its text runs to the first closing bracket at its indent.
            const int line = text.lastIndexOf('\n', i);
            const QByteArray indent = text.mid(line + 1, i - line - 1);
            const char close = text[v] == '[' ? ']' : '}';
            const int end = text.indexOf("\n" + indent + close, v);
            if (text[v] == '[' || text[v] == '{') {
                ASSERT_GE(end, 0) << key;
                corpus.push_back(text.left(v) + swap + text.mid(end + 1 + indent.size() + 1));
            }
            // The first record, or the first member, in place of its own text.
            corpus.push_back(text.left(v + 1) + swap + "," + text.mid(v + 1));
        }
        // A key given twice: the second, of another type, wins or is refused.
        corpus.push_back(text.left(v) + "7, " + at + text.mid(v));
    }
    for (const char* member : {"\"north\": ", "\"east\": ", "\"height\": ", "\"name\": ", "\"point_a\": ",
                               "\"polylines\": ", "\"data\": ", "\"contour\": "}) {
        const int i = text.indexOf(member);
        ASSERT_GE(i, 0) << member;
        const int v = i + static_cast<int>(std::strlen(member));
        for (const char* swap : swaps)
            corpus.push_back(text.left(v) + swap + ", \"was\": " + text.mid(v));
        corpus.push_back(text.left(v) + "\"dup\", " + member + text.mid(v));
    }
    int read = 0, refused = 0;
    for (const QByteArray& c : corpus) {
        try {
            const project::ReadResult r = project::read_project_document(c, dir.path());
            const QByteArray saved = project::write_project_document(r.model, project::WriteForm::Save, "t");
            const project::ReadResult again = project::read_project_document(saved, dir.path());
            EXPECT_TRUE(again.model.load_report.skipped.empty()) << c.left(200).toStdString();
            ++read;
        } catch (const project::ProjectReadError&) {
            ++refused;
        }
    }
    EXPECT_EQ(read + refused, static_cast<int>(corpus.size()));
    EXPECT_GT(read, 100);
}

// An unreadable list is written back as read until the project holds records of that
// list; then Save asks before it replaces it, and No writes nothing.
TEST(DamagedProjectTable, AnUnreadableListIsReplacedOnlyAfterAQuestion)
{
    QTemporaryDir dir;
    const QString base = original(dir);
    QDir(dir.path()).mkpath("elements_object");
    const QString damaged = dir.filePath(QStringLiteral("elements_object/Участок.json"));
    ASSERT_EQ(run({"damage", "elements_object", base, damaged}).toStdString(), "");
    MainWindow w;
    auto* s = scripted(w);
    ASSERT_TRUE(project::open_project_file(w, damaged));
    DataMap d{{"p1", DataValue::pair(7400000.0, 6172000.0)}, {"p2", DataValue::pair(7400005.0, 6172005.0)}};
    w.project().draw_elements.push_back(std::make_shared<DrawElement>("line", d));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    s->box_answers.push_back(QMessageBox::No);
    EXPECT_FALSE(project::save_project(w).written);
    ASSERT_NE(s->last("question"), nullptr);
    EXPECT_EQ(s->last("question")->title, QStringLiteral("Нечитаемые списки"));
    EXPECT_TRUE(s->last("question")->text.contains(QStringLiteral("draw_elements")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    f.close();

    s->box_answers.push_back(QMessageBox::Yes);
    ASSERT_TRUE(project::save_project(w).written);
    const project::ReadResult r = project::read_project_file(damaged);
    EXPECT_EQ(r.model.draw_elements.size(), 1u);
    EXPECT_TRUE(r.model.load_report.empty());
}
