// The import flows of the window: dialogs, boxes, the undoable load, names after the
// existing points, the last command; and View > Refresh's model clean-up.
#include "app/main_window.h"
#include "app/view_refresh.h"
#include "canvas/drawing_widget.h"
#include "common/test_support.h"
#include "surface/surface_test_util.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>

namespace {

// The argument is a bare file name; the import subfolder is added here.
QString fixture(const QString& name)
{
    return QDir(test_support::fixtures_dir()).filePath(QStringLiteral("import/") + name);
}

// A window with a named, empty project and scripted dialogs. The window takes ownership of the
// dialog service, so `s` is a borrowed pointer, good only while the window keeps that service.
// `dir` is declared before `w` and therefore outlives it, which keeps the project folder on disk
// until the window is gone.
struct Session {
    QTemporaryDir dir;
    MainWindow w;
    ScriptedDialogService* s = nullptr;
    Session()
    {
        auto svc = std::make_unique<ScriptedDialogService>();
        s = svc.get();
        w.set_dialogs(std::move(svc));
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
    }
    // Queue the answer before calling the menu method that opens the file dialog. An empty string
    // stands for a cancelled dialog.
    void answer(const QString& file) { s->file_answers.push_back(file); }
    // Names come in list order, so comparisons also check that loaded points are appended after
    // the existing ones.
    QStringList names() const
    {
        QStringList out;
        for (const PointPtr& p : w.project().points)
            out << p->name;
        return out;
    }
};

} // namespace

// Starts with point "A" so that both directions can be checked: the load appends "12" and "P1"
// behind it, and one undo takes away just those two.
TEST(TxtImportFlow, LoadsThroughTheUndoableCommand)
{
    Session t;
    t.w.project().points.push_back(make_point("A", 0, 0, 0));
    t.answer(fixture("mixed.txt"));
    t.w.load_points_from_txt();
    const auto* open = t.s->last("open");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->title, "Выберите файл с точками");
    EXPECT_EQ(t.names(), QStringList({"A", "12", "P1"}));
    ASSERT_EQ(t.s->count("information"), 1);
    EXPECT_EQ(t.s->last("information")->title, "Загрузка завершена");
    EXPECT_EQ(t.s->last("information")->text, "Успешно загружено 2 точек");
    EXPECT_EQ(t.w.last_command_name, "Загрузить из txt");
    EXPECT_TRUE(t.w.nord_label->text().endsWith("5432.123"));
    EXPECT_TRUE(t.w.east_label->text().endsWith("3122.456"));
    EXPECT_TRUE(t.w.save_action->isEnabled());
    // back() on an empty stack is undefined, so this has to be an ASSERT that stops the test, not
    // an EXPECT.
    ASSERT_FALSE(t.w.project().undo_stack.empty());
    EXPECT_EQ(t.w.project().undo_stack.back()->className(), "LoadPointsCommand");
    t.w.undo_last_action();
    EXPECT_EQ(t.names(), QStringList({"A"}));
}

// Three failing loads share one session, so the recorded calls add up from step to step. Each step
// therefore looks at its own kind of box: none after a cancel, a warning for a file without
// points, a critical box for a file that cannot be read.
TEST(TxtImportFlow, CancelEmptyAndUnreadable)
{
    Session t;
    t.answer(QString());
    t.w.load_points_from_txt();
    EXPECT_EQ(t.s->calls.size(), 1u); // the dialog only

    QFile empty(t.dir.filePath("empty.txt"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // The file opens and reads normally, but neither the comment nor the line of three fields
    // gives a point. That leads to the warning and not to the read error.
    empty.write("# only a comment\n1 2 3\n");
    empty.close();
    t.answer(empty.fileName());
    t.w.load_points_from_txt();
    ASSERT_EQ(t.s->count("warning"), 1);
    EXPECT_EQ(t.s->last("warning")->title, "Предупреждение");
    EXPECT_EQ(t.s->last("warning")->text, "Не удалось загрузить точки из файла");

    // This file is never created, so reading it fails outright.
    t.answer(t.dir.filePath("missing.txt"));
    t.w.load_points_from_txt();
    ASSERT_EQ(t.s->count("critical"), 1);
    EXPECT_EQ(t.s->last("critical")->title, "Ошибка");
    EXPECT_TRUE(t.s->last("critical")->text.startsWith("Не удалось прочитать файл:\n"));
    // Checked once at the end for all three attempts: none of them may leave points, an undo step
    // or a repeatable command behind.
    EXPECT_TRUE(t.w.project().points.empty());
    EXPECT_TRUE(t.w.project().undo_stack.empty());
    EXPECT_TRUE(t.w.last_command_name.isEmpty());
}

// New names continue from the largest wholly numeric name: with "3", "10" and "P5" present that is
// 10, so the four points become 11 to 14. Numbering by the count of points would start at 4, and
// the second import would then reach "10" again.
TEST(DxfImportFlow, NamesFollowTheLargestNumberSoImportsNeverRepeatANames)
{
    Session t;
    for (const char* n : {"3", "10", "P5"})
        t.w.project().points.push_back(make_point(n, 0, 0, 1));
    t.answer(fixture("face3d_z0.dxf"));
    t.w.menu_points_load_dxf();
    EXPECT_EQ(t.s->last("open")->title, "Выберите DXF файл с точками");
    EXPECT_EQ(t.names(), QStringList({"3", "10", "P5", "11", "12", "13", "14"}));
    EXPECT_EQ(t.s->last("information")->text, "Успешно загружено 4 точек из DXF файла");
    EXPECT_EQ(t.w.last_command_name, "Загрузить из dxf");
    // The same file again continues the numbering.
    t.answer(fixture("face3d_z0.dxf"));
    t.w.menu_points_load_dxf();
    // Skips the three original points and the four of the first import, leaving the second
    // import's names.
    EXPECT_EQ(t.names().mid(7), QStringList({"15", "16", "17", "18"}));
    // removeDuplicates returns how many entries it dropped, so 0 means that all names differ. It
    // works on the temporary list from names(), not on the project.
    EXPECT_EQ(t.names().removeDuplicates(), 0);
}

// A fresh session for each file keeps the box counts at one and the project empty, so one file's
// result cannot hide the other's.
TEST(DxfImportFlow, FlatOrDamagedFileWarnsAndLoadsNothing)
{
    for (const char* file : {"lwpolyline_flat.dxf", "truncated.dxf"}) {
        SCOPED_TRACE(file);
        Session t;
        t.answer(fixture(file));
        t.w.menu_points_load_dxf();
        ASSERT_EQ(t.s->count("warning"), 1);
        EXPECT_EQ(t.s->last("warning")->text,
                  "Не удалось загрузить точки из DXF файла или файл не содержит точек с координатой Z");
        EXPECT_EQ(t.s->count("information"), 0);
        EXPECT_TRUE(t.w.project().points.empty());
        EXPECT_TRUE(t.w.project().undo_stack.empty());
    }
}

// The ten existing points are named 1 to 10, so the three loaded ones must continue as 11 to 13,
// and undo must bring the count from 13 back to 10.
TEST(GeoJsonImportFlow, MultiPointWithoutHeightsIsUndoable)
{
    Session t;
    for (int i = 1; i <= 10; ++i)
        t.w.project().points.push_back(make_point(QString::number(i), i, i, i));
    t.answer(fixture("multipoint_noz.geojson"));
    t.w.menu_points_load_geojson();
    EXPECT_EQ(t.s->last("open")->title, "Загрузить из GeoJSON");
    ASSERT_EQ(t.w.project().points.size(), 13u);
    EXPECT_EQ(t.names().mid(10), QStringList({"11", "12", "13"}));
    // A missing height is stored as 0.0, which looks like a real height of zero; the situational
    // flag below is what tells the two apart.
    EXPECT_EQ(t.w.project().points[12]->height, 0.0);
    EXPECT_TRUE(t.w.project().points[12]->situational.value_or(false)); // as the box says: situational only
    ASSERT_EQ(t.s->count("warning"), 1);
    EXPECT_EQ(t.s->last("warning")->title, "Загрузить из GeoJSON");
    EXPECT_EQ(t.s->last("warning")->text,
              "Загружено точек: 3\n\nВнимание: В загруженном массиве GeoJSON отсутствуют высоты (Z-координаты).\n\n"
              "Вы можете создать только ситуационные объекты (Точки, Условные знаки).\n\n"
              "Для построения TIN и горизонталей загрузите массив с координатами XYZ.");
    EXPECT_TRUE(t.w.project().project_dirty);
    t.w.undo_last_action();
    EXPECT_EQ(t.w.project().points.size(), 10u);
}

// Each row names the box expected for one file and the number of points that must arrive. A file
// with a bad feature partway has 0 points: features read before the error are not kept, so the
// load is all or nothing. Only the start of the text is compared, which leaves the error detail
// after the prefix free.
TEST(GeoJsonImportFlow, BoxesTable)
{
    struct Case {
        const char* file;
        const char* kind;
        const char* text_start;
        int points;
    };
    const Case cases[] = {
        {"mixed.geojson", "information", "Загружено точек: 4\nТочек с высотами: 2", 4},
        {"linestring.geojson", "information", "Точек не найдено", 0},
        {"toplevel_array.geojson", "warning", "Некорректный GeoJSON", 0},
        {"null_features.geojson", "warning", "Некорректный GeoJSON", 0},
        {"invalid_json.geojson", "critical", "Ошибка загрузки: ", 0},
        {"bad_feature_partway.geojson", "critical", "Ошибка загрузки: ", 0},
        {"bad_multipoint.geojson", "critical", "Ошибка загрузки: ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Session t;
        t.answer(fixture(c.file));
        t.w.menu_points_load_geojson();
        ASSERT_EQ(t.s->count(QString::fromUtf8(c.kind)), 1);
        EXPECT_EQ(t.s->last(QString::fromUtf8(c.kind))->title, "Загрузить из GeoJSON");
        EXPECT_TRUE(t.s->last(QString::fromUtf8(c.kind))->text.startsWith(QString::fromUtf8(c.text_start)))
            << t.s->last(QString::fromUtf8(c.kind))->text.toStdString();
        EXPECT_EQ(static_cast<int>(t.w.project().points.size()), c.points);
        // A successful load is one undo step however many points it brings; a load that brings
        // none must not push an empty step.
        EXPECT_EQ(t.w.project().undo_stack.size(), c.points ? 1u : 0u);
        // GeoJSON is not repeatable.
        EXPECT_TRUE(t.w.last_command_name.isEmpty());
    }
    // The same flow with the language switched checks that both title and text follow the window's
    // language.
    Session english;
    english.w.language = QStringLiteral("English");
    english.answer(fixture("linestring.geojson"));
    english.w.menu_points_load_geojson();
    EXPECT_EQ(english.s->last("information")->title, "Load from GeoJSON");
    EXPECT_EQ(english.s->last("information")->text, "No points found");
}

// ---- View > Refresh ---------------------------------------------------------------------------

namespace {

// Every triangle gets three points of its own, and none are added to the project's point list. The
// triangles coincide, which does not matter here because the tests only count them.
void add_tin(MainWindow& w, int triangles)
{
    for (int i = 0; i < triangles; ++i) {
        auto a = make_point("a", 0, 0, 1), b = make_point("b", 1, 0, 1), c = make_point("c", 0, 1, 1);
        w.project().tin_triangles.push_back(TinTriangle{{a, b, c}});
    }
}

} // namespace

// Triangles go when there is no boundary, and contours go when no triangles exist or the triangles
// are being cleared. So {0, 5, 2} clears both and reports 5 removed, {1, 5, 2} keeps everything,
// and {2, 0, 2} drops the contours even though boundaries exist.
TEST(ViewRefresh, PlanTable)
{
    struct Case {
        std::size_t boundaries, triangles, contours;
        bool clear_tin, clear_contours;
        int removed;
    };
    const Case cases[] = {
        {0, 0, 0, false, false, 0}, {0, 0, 3, false, true, 0}, {0, 5, 0, true, false, 5},
        {0, 5, 2, true, true, 5},   {1, 5, 2, false, false, 0}, {2, 0, 2, false, true, 0},
    };
    for (const Case& c : cases) {
        const ReliefReconcilePlan p = plan_relief_reconcile(c.boundaries, c.triangles, c.contours);
        EXPECT_EQ(p.clear_tin, c.clear_tin);
        EXPECT_EQ(p.clear_contours, c.clear_contours);
        EXPECT_EQ(p.removed_triangles, c.removed);
    }
}

TEST(ViewRefresh, TinWithoutBoundaryIsClearedAsOneUndoableStep)
{
    Session t;
    add_tin(t.w, 3);
    t.w.project().elevation_contours.push_back(ElevationContour{});
    // The address is taken before the refresh to check that the list is emptied in place; code
    // holding a pointer to it would otherwise be left with a stale one.
    const auto* tin_list = &t.w.project().tin_triangles;
    run_refresh_scene(t.w);
    EXPECT_TRUE(t.w.project().tin_triangles.empty());
    EXPECT_EQ(&t.w.project().tin_triangles, tin_list);
    EXPECT_TRUE(t.w.project().elevation_contours.empty());
    EXPECT_TRUE(t.w.project().project_dirty);
    EXPECT_EQ(t.w.statusBar->currentMessage(), "Вид обновлён, артефакты TIN очищены: 3");
    // Triangles and contours are cleared together in a single step, so the one undo below must
    // bring back both the 3 triangles and the contour.
    ASSERT_EQ(t.w.project().undo_stack.size(), 1u);
    t.w.undo_last_action();
    EXPECT_EQ(t.w.project().tin_triangles.size(), 3u);
    EXPECT_EQ(t.w.project().elevation_contours.size(), 1u);
}

// The status counts removed triangles only, so clearing a contour that had no TIN still reports 0.
// The second session is the opposite case: nothing needs cleaning, so there is no undo step, no
// dirty mark and the plain message.
TEST(ViewRefresh, ContoursWithoutTinAndUntouchedModel)
{
    Session t;
    t.w.project().elevation_contours.push_back(ElevationContour{});
    run_refresh_scene(t.w);
    EXPECT_TRUE(t.w.project().elevation_contours.empty());
    EXPECT_EQ(t.w.statusBar->currentMessage(), "Вид обновлён, артефакты TIN очищены: 0");

    Session kept;
    kept.w.language = QStringLiteral("English");
    add_tin(kept.w, 2);
    // Even a contour without points counts as a boundary, because the decision rests on the number
    // of contours. That is enough to keep both triangles.
    kept.w.drawing_widget->project().completed_contours.push_back(std::vector<PointPtr>{});
    run_refresh_scene(kept.w);
    EXPECT_EQ(kept.w.project().tin_triangles.size(), 2u);
    EXPECT_TRUE(kept.w.project().undo_stack.empty());
    EXPECT_FALSE(kept.w.project().project_dirty);
    EXPECT_EQ(kept.w.statusBar->currentMessage(), "View refreshed");
}

// Sets by hand the two flags that a pan or a drag could leave on, then expects a refresh to reset
// them. With an empty model the refresh must add neither an undo step nor a last command.
TEST(ViewRefresh, EndsSimplifiedRendering)
{
    Session t;
    t.w.drawing_widget->_interacting = true;
    t.w.drawing_widget->scene()._edit_drag_fast_active = true;
    run_refresh_scene(t.w);
    EXPECT_FALSE(t.w.drawing_widget->_interacting);
    EXPECT_FALSE(t.w.drawing_widget->scene()._edit_drag_fast_active);
    EXPECT_TRUE(t.w.project().undo_stack.empty());
    EXPECT_TRUE(t.w.last_command_name.isEmpty());
}

// Positions without a height stay out of the surface: a 2D MultiPoint inside and
// outside a survey, then an automatic boundary and Build TIN, gives a TIN of the survey
// points alone and no contour level below the survey's lowest height.
TEST(GeoJsonImportFlow, PointsWithoutHeightsStayOutOfTheTin)
{
    Session t;
    t.w.resize(1200, 800);
    t.w.drawing_widget->resize(1100, 700);
    ASSERT_TRUE(t.w._apply_point_load(surface_test::grid_9x5()));
    const std::size_t survey = t.w.project().points.size();
    // Starts above any real height so that the first point replaces it. It has to be worked out
    // before the import, since points without heights are stored with 0.0 and would pull the
    // minimum down.
    double lowest = 1e300;
    for (const PointPtr& p : t.w.project().points)
        lowest = std::min(lowest, p->height);
    QFile f(t.dir.filePath("plan.geojson"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"type": "FeatureCollection", "features": [{"type": "Feature", "properties": {},
        "geometry": {"type": "MultiPoint", "coordinates": [[1071.25, 5061.5], [1300.0, 5210.0], [1020.0, 5030.0]]}}]})");
    f.close();
    t.answer(f.fileName());
    t.w.menu_points_load_geojson();
    // All three positions must really be in the project; otherwise the checks below would hold
    // without testing anything.
    ASSERT_EQ(t.w.project().points.size(), survey + 3);
    // The boundary has to exist before the TIN is built, and it is made with the heightless points
    // already loaded, so they have the chance to slip into either step.
    t.w.menu_surface_create_contour_auto();
    ASSERT_EQ(t.w.drawing_widget->project().completed_contours.size(), 1u);
    ASSERT_TRUE(t.w.menu_surface_build_tin());
    // An empty TIN would let the loop below pass without looking at a single vertex; the contour
    // check further down is guarded the same way.
    ASSERT_FALSE(t.w.project().tin_triangles.empty());
    for (const TinTriangle& tri : t.w.project().tin_triangles)
        for (const PointPtr& v : tri.p)
            EXPECT_FALSE(v->situational.value_or(false)) << v->name.toStdString();
    ASSERT_FALSE(t.w.project().elevation_contours.empty());
    // A vertex taken in with its stored height of 0.0 would stretch the surface down and could add
    // levels under the survey's lowest point.
    for (const ElevationContour& c : t.w.project().elevation_contours)
        EXPECT_GE(c.elevation, lowest);
}
