// Every JSON reader of the program fed nesting far deeper than any file it writes: the
// settings at start-up, Points > Load GeoJSON, File > Open (of a project or an autosave
// file) and the coordinate-system resource. Each must take its own error path: no
// crash, its own box or its defaults, the open project unchanged.
#include "app/main_window.h"
#include "app/settings_document.h"
#include "canvas/drawing_widget.h"
#include "project/local_crs.h"
#include "project/project_operations.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// `depth` nested arrays (or objects under key "a"), closed or cut off.
QByteArray nest(int depth, bool objects = false, bool closed = true)
{
    QByteArray open = objects ? QByteArray("{\"a\":") : QByteArray("[");
    QByteArray out = open.repeated(depth);
    if (objects)
        out += "0";
    if (closed)
        out += QByteArray(objects ? "}" : "]").repeated(depth);
    return out;
}

void write_all(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

ScriptedDialogService* script(MainWindow& w)
{
    auto s = std::make_unique<ScriptedDialogService>();
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}

// A window with a named project of two points.
struct OpenProject {
    QTemporaryDir dir;
    MainWindow w;
    ScriptedDialogService* s = script(w);
    OpenProject()
    {
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        w.project().points = std::vector<PointPtr>{make_point("1", 10, 20, 30), make_point("2", 11, 21, 31)};
    }
    QString file(const char* name, const QByteArray& bytes) const
    {
        const QString path = QDir(dir.path()).filePath(QString::fromUtf8(name));
        write_all(path, bytes);
        return path;
    }
    bool unchanged() const
    {
        return w.project().project_name == QStringLiteral("Участок") && w.project().points.size() == 2 && w.project().points[0]->name == "1";
    }
};

} // namespace

TEST(DeepNesting, SettingsAtStartUpFallBackToDefaults)
{
    const QByteArray cases[] = {
        nest(100000),
        nest(100000, true),
        "{\"global_settings\": {\"language\": \"English\", \"x\": " + nest(100000) + "}}",
        "{\"application\": " + nest(200000, true, false),
    };
    for (const QByteArray& bytes : cases) {
        QTemporaryDir dir;
        keep_settings_in(dir.path());
        write_all(QDir(dir.path()).filePath(SETTINGS_FILE_NAME), bytes);
        MainWindow w;
        EXPECT_EQ(w.language, QStringLiteral("Русский"));
        EXPECT_EQ(w.autosave_interval, 5);
    }
}

TEST(DeepNesting, GeoJsonImportTakesItsErrorBoxes)
{
    const QByteArray deep = nest(1000000);
    const struct {
        QByteArray bytes;
        const char* box;
        const char* title;
    } cases[] = {
        {deep, "warning", "Некорректный GeoJSON"},
        {"{\"features\": " + deep + "}", "critical", "Ошибка загрузки: a feature is not an object"},
        {"{\"features\": [{\"geometry\": {\"type\": \"MultiPoint\", \"coordinates\": [" + deep + "]}}]}",
         "information", "Точек не найдено"},
        {"{\"features\": [{\"geometry\": {\"type\": \"Point\", \"coordinates\": " + nest(1000000, true) + "}}]}",
         "information", "Точек не найдено"},
        {nest(1000000, false, false), "critical", "Ошибка загрузки: "},
    };
    for (const auto& c : cases) {
        OpenProject t;
        t.s->file_answers.push_back(t.file("deep.geojson", c.bytes));
        t.w.menu_points_load_geojson();
        const auto* box = t.s->last(QString::fromUtf8(c.box));
        ASSERT_NE(box, nullptr) << c.box;
        EXPECT_TRUE(box->text.startsWith(QString::fromUtf8(c.title))) << box->text.toStdString();
        EXPECT_TRUE(t.unchanged());
    }
}

TEST(DeepNesting, ProjectOpenRefusesOrSkipsTheDeepPart)
{
    const QByteArray deep = nest(1000000);
    auto project = [](const QByteArray& graphics) {
        return "{\"project_info\": {\"name\": \"Глубина\"}, \"graphics\": {\"points\": "
               "[{\"name\": \"7\", \"north\": 1, \"east\": 2, \"height\": 3}]" +
               graphics + "}}";
    };
    const struct {
        const char* file;
        QByteArray bytes;
        bool opens;
    } cases[] = {
        {"top.json", deep, false},
        {"cut.json", nest(1000000, true, false), false},
        {"inside.json", project(", \"lines\": " + deep), true},
        // A TIN record that is a deep list instead of a triangle is skipped alone.
        {"autosave.js$", project(", \"tin_triangles\": [" + deep + "]"), true},
        // A drawing element or a style override nested too deep is a bad record of its
        // own list: the element is skipped, the override map left empty.
        {"element.json", project(", \"draw_elements\": [{\"type\": \"text\", \"data\": " + nest(100000, true) +
                                 "}, {\"type\": \"text\", \"data\": {\"text\": \"ok\"}}]"),
         true},
        {"override.json", project(", \"scene_object_style_overrides\": [{\"key\": [\"point\", 0], \"style\": " +
                                  nest(100000, true) + "}]"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        OpenProject t;
        const bool opened = project::open_project_file(t.w, t.file(c.file, c.bytes));
        EXPECT_EQ(opened, c.opens);
        if (!c.opens) {
            ASSERT_NE(t.s->last("critical"), nullptr);
            EXPECT_EQ(t.s->last("critical")->title, QStringLiteral("Ошибка загрузки"));
            EXPECT_TRUE(t.unchanged());
            continue;
        }
        EXPECT_EQ(t.w.project().project_name, QStringLiteral("Глубина"));
        ASSERT_EQ(t.w.project().points.size(), 1u);
        if (QByteArray(c.file) == "element.json") {
            ASSERT_EQ(t.w.project().draw_elements.size(), 1u);
            EXPECT_EQ(t.w.project().draw_elements[0]->data.find("text")->as_text(), "ok");
        }
    }
}

TEST(DeepNesting, CoordinateSystemResourceGivesNothing)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("msk_prj.json");
    write_all(path, nest(1000000));
    EXPECT_TRUE(project::load_local_coordinate_systems(path).empty());
    // A system whose record is too deep to be one is offered without its PRJ text.
    write_all(path, "{\"local_coordinate_systems\": {\"МСК-1\": " + nest(1000000, true) + "}}");
    const auto systems = project::load_local_coordinate_systems(path);
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems[0].first, QStringLiteral("МСК-1"));
    EXPECT_TRUE(systems[0].second.isEmpty());
}

// The same inside the large arrays that Open reads in parallel runs: a deep value in
// one point or triangle record of a file in the writer's layout.
TEST(DeepNesting, ProjectOpenInParallelRuns)
{
    const std::size_t saved = project::parallel_array_threshold_bytes;
    project::parallel_array_threshold_bytes = 1024;
    for (const char* key : {"\"annotation\": \"p500\"", "\"north\": 5500"}) {
        SCOPED_TRACE(key);
        OpenProject t;
        project::ProjectModel m;
        for (int i = 0; i < 1000; ++i)
            m.points.push_back(make_point(QString::number(i), 5000 + i, 7000 + i, 100, QStringLiteral("p%1").arg(i)));
        for (int i = 0; i + 2 < 1000; i += 3)
            m.tin_triangles.push_back(TinTriangle{{m.points[i], m.points[i + 1], m.points[i + 2]}});
        QByteArray text = project::write_project_document(m, project::WriteForm::Save, QStringLiteral("t"));
        const QByteArray k(key);
        const int at = text.indexOf(k);
        ASSERT_GT(at, 0);
        text.replace(at, k.size(), k.left(k.indexOf(':') + 2) + nest(1000000));
        const bool opened = project::open_project_file(t.w, t.file("runs.json", text));
        if (opened) {
            EXPECT_EQ(t.w.project().points.size(), 1000u);
        } else {
            ASSERT_NE(t.s->last("critical"), nullptr);
            EXPECT_TRUE(t.unchanged());
        }
    }
    project::parallel_array_threshold_bytes = saved;
}
