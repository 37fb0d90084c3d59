/*
 * Drives save, open, close and the properties dialog through a real MainWindow, with a scripted
 * dialog service giving the answers a user would. A test queues its answers before the operation
 * that asks for them, since the dialogs are answered during the call. Results are read from the
 * window's project, from the recorded message boxes and from the files written to a temporary
 * folder. Several tests build damaged JSON by hand and check what Open keeps, what it drops and
 * what the next Save writes.
 */
#include "project/project_operations.h"

#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "model/json_value.h"
#include "project/project_properties_dialog.h"
#include "surface/main_window_surface_host.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cmath>
#include <set>

using namespace project;

namespace {

// The window owns the service; the returned pointer is a plain view of it, valid until the window
// is destroyed or given another service. Call it before anything that may open a dialog.
ScriptedDialogService* script(MainWindow& w)
{
    auto s = std::make_unique<ScriptedDialogService>();
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}

// Fills the properties dialog and presses OK.
void answer_properties(ScriptedDialogService* s, const QString& name, const QString& folder,
                       const QString& interval = QStringLiteral("0.5"))
{
    // Captured by value, because the answer runs later, inside the operation under test, when the
    // arguments are gone. The cast is unchecked, so the next dialog to open must be the properties
    // dialog. The returned result is whatever validation left, so a refused input does not pass as
    // OK.
    s->dialog_answers.push_back([=](QDialog* d) {
        auto* dlg = static_cast<ProjectPropertiesDialog*>(d);
        dlg->name_input->setText(name);
        dlg->folder_input->setText(folder);
        dlg->height_input->setText(interval);
        dlg->validate_and_accept();
        return dlg->result();
    });
}

// Puts at least one record in the main lists: four points, a contour and a triangle over the first
// three, one contour line, one text element and one grid node. The counts 4 and 1 in the tests
// come from here.
void fill_model(MainWindow& w)
{
    // Only this point carries an annotation, a format and a colour, so the round trip can check
    // optional fields on index 0.
    auto a = make_point("1", 5000.0, 1000.0, 10.0, QStringLiteral("угол дома"));
    auto b = make_point("2", 5000.0, 1020.0, 12.0);
    auto c = make_point("3", 5020.0, 1010.0, 14.0);
    auto d = make_point("4", 5010.0, 1010.0, 11.0);
    a->point_format = QStringLiteral("circle");
    a->point_color = QStringLiteral("#112233");
    d->situational = true;
    w.project().points = std::vector<PointPtr>{a, b, c, d};
    w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{{a, b, c}};
    w.project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}};
    ElevationContour ec;
    ec.elevation = 11.0;
    ec.polylines = {{QPointF(1005, 5000), QPointF(1010, 5010)}};
    w.project().elevation_contours = std::vector<ElevationContour>{ec};
    DataMap text;
    // The position is stored as a pair and not as two loose numbers; the round trip checks that it
    // is still a pair after reading.
    text.set("position", DataValue::pair(1001.0, 5001.0));
    text.set("text", "Отметка");
    text.set("rotation", 15.0);
    w.project().draw_elements.push_back(std::make_shared<DrawElement>("text", text));
    w.project().grid_nodes = std::vector<GridNode>{QPointF(1000, 5000)};
}

} // namespace

// A full round trip: the unnamed project is named through the dialog, written, and read by a
// second window that shares nothing with the first but the file.
TEST(ProjectWindow, SaveThenOpenGivesTheSameModel)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_model(w);
    answer_properties(s, QStringLiteral("Съёмка участка"), dir.path());
    // The project has no name yet, so saving goes through the properties dialog, which takes the
    // answer queued above.
    const SaveOutcome out = save_project(w);
    ASSERT_TRUE(out.written) << out.error.toStdString();
    EXPECT_FALSE(w.project().project_dirty);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("Съёмка участка.json"));
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(s->last("information")->title, QStringLiteral("Сохранение завершено"));

    // Read it back into a second window.
    MainWindow o;
    script(o);
    ASSERT_TRUE(open_project_file(o, path));
    EXPECT_EQ(o.project().project_name, QStringLiteral("Съёмка участка"));
    ASSERT_EQ(o.project().points.size(), 4u);
    EXPECT_EQ(o.project().points[0]->annotation, QStringLiteral("угол дома"));
    EXPECT_EQ(o.project().points[0]->point_color.value_or(""), QStringLiteral("#112233"));
    EXPECT_TRUE(o.project().points[3]->situational.value_or(false));
    ASSERT_EQ(o.drawing_widget->project().completed_contours.size(), 1u);
    // Compares addresses: after Open the contour must refer to the very point objects in the list.
    // Equal copies would look right here, but an edit of a point would no longer reach the
    // contour.
    EXPECT_EQ(o.drawing_widget->project().completed_contours[0][1].get(), o.project().points[1].get());
    ASSERT_EQ(o.project().tin_triangles.size(), 1u);
    EXPECT_EQ(o.project().tin_triangles[0][2].get(), o.project().points[2].get());
    ASSERT_EQ(o.project().elevation_contours.size(), 1u);
    EXPECT_EQ(o.project().elevation_contours[0].polylines[0][1], QPointF(1010, 5010));
    ASSERT_EQ(o.project().draw_elements.size(), 1u);
    EXPECT_EQ(o.project().draw_elements[0]->data.find("text")->as_text(), QStringLiteral("Отметка"));
    EXPECT_TRUE(o.project().draw_elements[0]->data.find("position")->is_pair());
    ASSERT_TRUE(o.project().grid_nodes.has_value());
    EXPECT_EQ(o.project().grid_nodes->size(), 1u);
    EXPECT_FALSE(o.project().project_dirty);

    // Saving the opened project back writes its own file without the overwrite question.
    auto* so = static_cast<ScriptedDialogService*>(&o.dialogs());
    // The count is taken before the save, so that an overwrite question asked by it would show as
    // a difference.
    const int questions = so->count("question");
    EXPECT_TRUE(save_project(o).written);
    EXPECT_EQ(so->count("question"), questions);
}

// Open must read the whole file before it changes anything, so a file that is no JSON costs the
// user an error box and nothing else.
TEST(ProjectWindow, DamagedFileLeavesTheOpenProjectUntouched)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_model(w);
    const auto gen = w.project().points.generation();
    const QString bad = dir.filePath("bad.json");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Cut short: no JSON (damaged records alone are skipped, and the file opens).
    f.write("{\"graphics\": {\"points\": [{\"name\": \"1\", \"north\": 5}, 7]");
    f.close();
    EXPECT_FALSE(open_project_file(w, bad));
    EXPECT_EQ(s->last("critical")->title, QStringLiteral("Ошибка загрузки"));
    EXPECT_EQ(w.project().points.size(), 4u);
    // An unchanged generation shows that the list was not even emptied and refilled with the same
    // points.
    EXPECT_EQ(w.project().points.generation(), gen);
    EXPECT_EQ(w.project().tin_triangles.size(), 1u);
    EXPECT_EQ(w.drawing_widget->project().completed_contours.size(), 1u);
}

// A project name with parent steps in it becomes a file name inside the chosen folder, never a
// path leading out of it.
TEST(ProjectWindow, UnsafeProjectNameSavesInsideTheChosenFolder)
{
    QTemporaryDir dir;
    // This folder does not exist yet, so saving first asks whether to create it; the Yes queued
    // below answers that question.
    const QString folder = QDir(dir.path()).filePath("sub");
    MainWindow w;
    auto* s = script(w);
    fill_model(w);
    answer_properties(s, QStringLiteral("../../x"), folder);
    s->box_answers.push_back(QMessageBox::Yes); // create the folder
    ASSERT_TRUE(save_project(w).written);
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // Exactly one file, and without ".." in its name; the exact replacement name is left open
    // here.
    ASSERT_EQ(files.size(), 1);
    EXPECT_FALSE(files[0].contains(".."));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).filePath("../x.json")));
}

// Closing a named project saves it first. If that save is refused, the close must ask again and,
// on No, leave the project and the foreign file as they are.
TEST(ProjectWindow, DeclinedOverwriteCancelsClose)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_model(w);
    // Name and folder are set directly, without a save or an open, so the plan.json on disk is not
    // yet this project's own file and the overwrite question comes up.
    w.project().project_name = QStringLiteral("plan");
    w.project().project_folder = dir.path();
    QFile other(dir.filePath("plan.json"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("{}");
    other.close();
    // Answers are taken in the order they are queued, so these two lines must follow the order of
    // the questions.
    s->box_answers.push_back(QMessageBox::No); // do not overwrite somebody else's file
    s->box_answers.push_back(QMessageBox::No); // do not close without saving
    EXPECT_FALSE(close_project(w));
    EXPECT_EQ(w.project().points.size(), 4u);
    EXPECT_EQ(w.project().project_name, QStringLiteral("plan"));
    QFile check(dir.filePath("plan.json"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The foreign file still has its two bytes: it was not truncated before the question was
    // asked.
    EXPECT_EQ(check.readAll(), QByteArray("{}"));
}

// An unnamed project closes without a save, and the window is left with empty lists, an empty undo
// stack and the placeholder name.
TEST(ProjectWindow, CloseEmptiesTheModelAndHistory)
{
    MainWindow w;
    script(w);
    fill_model(w);
    EXPECT_TRUE(close_project(w)); // unnamed: nothing saved
    EXPECT_TRUE(w.project().points.empty());
    EXPECT_TRUE(w.project().tin_triangles.empty());
    EXPECT_TRUE(w.drawing_widget->project().completed_contours.empty());
    EXPECT_TRUE(w.project().draw_elements.empty());
    EXPECT_TRUE(w.project().undo_stack.empty());
    EXPECT_EQ(w.project().project_name, QStringLiteral("Новый проект"));
}

// A project counts as open once it has both a real name and a folder; without them the check warns
// and returns false.
TEST(ProjectWindow, CheckProjectExistsWarnsWithoutANamedProject)
{
    MainWindow w;
    auto* s = script(w);
    EXPECT_FALSE(w.check_project_exists());
    ASSERT_EQ(s->count("warning"), 1);
    EXPECT_EQ(s->last("warning")->title, QStringLiteral("Проект не открыт"));
    w.project().project_name = QStringLiteral("New project"); // only the Russian placeholder counts as no name
    w.project().project_folder = QStringLiteral("/tmp");
    EXPECT_TRUE(w.check_project_exists());
}

TEST(ProjectWindow, PropertiesDialogValidation)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    // The dialog is used directly and never shown, so validate_and_accept stands in for pressing
    // OK and result() tells whether it was accepted.
    ProjectPropertiesDialog dlg(&surface_host(w));
    dlg.name_input->setText("   ");
    dlg.validate_and_accept();
    EXPECT_EQ(s->last("warning")->text, QStringLiteral("Введите имя проекта"));
    dlg.name_input->setText("p");
    dlg.folder_input->setText(dir.path());
    // A decimal comma is refused, not converted: "0,5" is no number here and the dialog stays
    // open.
    dlg.height_input->setText("0,5");
    dlg.validate_and_accept();
    EXPECT_EQ(s->last("warning")->text, QStringLiteral("Высота сечения должна быть числом"));
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    // Spaces around the number and an exponent are allowed. The value is trimmed but otherwise
    // kept as typed, so "5e-1" comes back and not "0.5".
    dlg.height_input->setText(" 5e-1 ");
    dlg.apply_msk_state("Моя система", "PRJ-TEXT");
    dlg.validate_and_accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const auto r = dlg.get_project_properties();
    EXPECT_EQ(r.value("contour_height"), QStringLiteral("5e-1"));
    EXPECT_EQ(r.value("msk_name"), QStringLiteral("Моя система"));
    EXPECT_EQ(r.value("msk_prj"), QStringLiteral("PRJ-TEXT"));
}

// Goes through the menu actions instead of the functions, which checks that the actions are
// connected to save, close and open.
TEST(ProjectWindow, FileMenuReachesSaveAndOpen)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_model(w);
    answer_properties(s, QStringLiteral("menu"), dir.path());
    ASSERT_NE(w.save_action, nullptr);
    w.save_action->trigger();
    const QString path = QDir(dir.path()).filePath("menu.json");
    ASSERT_TRUE(QFileInfo::exists(path));

    w.close_action->trigger(); // saves its own file again, then empties the model
    EXPECT_TRUE(w.project().points.empty());
    // The open action asks for a file name, so the path has to be queued before the trigger.
    s->file_answers.push_back(path);
    w.open_action->trigger();
    EXPECT_EQ(w.project().points.size(), 4u);
    EXPECT_EQ(w.project().project_name, QStringLiteral("menu"));
    EXPECT_TRUE(w.save_action->isEnabled());
}

// Saving can borrow the project's lists instead of copying them. Both ways must give the same
// document, for Save as well as for Save As.
TEST(ProjectWindow, LentListsWriteTheSameDocumentAsCopies)
{
    MainWindow w;
    script(w);
    fill_model(w);
    const ProjectModel copied = collect_project_model(w);
    const ProjectModel lent = collect_project_model(w, true);
    EXPECT_TRUE(lent.points.empty()); // nothing copied
    // The lent model points at the project's own vector, so it must not outlive the project, and a
    // change of the points would show through it.
    EXPECT_EQ(&lent.point_list(), &w.project().points.vec());
    for (WriteForm form : {WriteForm::Save, WriteForm::SaveAs})
        EXPECT_EQ(write_project_document(lent, form, "t"), write_project_document(copied, form, "t"));
}

// A new interval rebuilds the contours from the triangles, and the interval and the contours come
// back together with one undo.
TEST(ProjectWindow, NewContourIntervalRegeneratesTheContoursAsOneUndoableStep)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    std::vector<PointPtr> pts;
    // A 5 by 5 grid on an inclined plane, row by row: point (i, j) has index j * 5 + i and height
    // 0.3 * i + 0.2 * j, so the heights run from 0 to 1.2 + 0.8 = 2.0.
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
            pts.push_back(make_point(QStringLiteral("%1_%2").arg(i).arg(j), 5000 + 10 * j, 1000 + 10 * i, 0.3 * i + 0.2 * j));
    w.project().points = pts;
    std::vector<TinTriangle> tin;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            // The four corners of a cell: a and b on row j, c and d on the next. For i = 1, j = 2
            // the indices are 11, 12, 16 and 17. The diagonal a-d splits the cell into two
            // triangles.
            const auto& a = pts[static_cast<std::size_t>(j * 5 + i)];
            const auto& b = pts[static_cast<std::size_t>(j * 5 + i + 1)];
            const auto& c = pts[static_cast<std::size_t>(j * 5 + i + 5)];
            const auto& d = pts[static_cast<std::size_t>(j * 5 + i + 6)];
            tin.push_back(TinTriangle{{a, b, d}});
            tin.push_back(TinTriangle{{a, d, c}});
        }
    w.project().tin_triangles = tin;
    // A contour that the surface would not give, so the checks can tell rebuilt contours from kept
    // ones, and undo must bring back exactly this one.
    ElevationContour stale;
    stale.elevation = 0.25;
    stale.polylines = {{QPointF(1000, 5000), QPointF(1001, 5001)}};
    w.project().elevation_contours = std::vector<ElevationContour>{stale};
    w.project().contour_height = QStringLiteral("0.25");
    // Cleared so that the flag checked below can only come from the properties change.
    w.project().project_dirty = false;

    answer_properties(s, QStringLiteral("Откос"), dir.path(), QStringLiteral("0.5"));
    project_properties(w);
    EXPECT_EQ(w.project().contour_height, QStringLiteral("0.5"));
    EXPECT_TRUE(w.project().project_dirty);
    ASSERT_EQ(w.project().undo_stack.size(), 1u);
    std::set<double> levels;
    for (const ElevationContour& c : w.project().elevation_contours.vec()) {
        levels.insert(c.elevation);
        // The lowest and highest level touch one corner only.
        EXPECT_EQ(c.polylines.empty(), c.elevation == 0.0 || c.elevation == 2.0) << c.elevation;
    }
    // Heights from 0 to 2.0 at a step of 0.5 give five levels, both ends included; the old level
    // 0.25 must be gone.
    EXPECT_EQ(levels, (std::set<double>{0.0, 0.5, 1.0, 1.5, 2.0}));

    w.undo_last_action();
    EXPECT_EQ(w.project().contour_height, QStringLiteral("0.25"));
    ASSERT_EQ(w.project().elevation_contours.size(), 1u);
    EXPECT_EQ(w.project().elevation_contours[0].polylines, stale.polylines);

    // The same numbers again change nothing.
    answer_properties(s, QStringLiteral("Откос"), dir.path(), QStringLiteral("0.25"));
    // Emptied first, so that a command pushed by the second run would be the only one there.
    w.project().undo_stack.clear();
    project_properties(w);
    EXPECT_TRUE(w.project().undo_stack.empty());
}

// The path goes into a translated message. If the path were filled in before another placeholder,
// its own %1 or %2 would be taken for a place to fill and the user would see a wrong name.
TEST(ProjectWindow, PercentPlacesInThePathAreShownAsTyped)
{
    QTemporaryDir dir;
    {
        MainWindow w;
        auto* s = script(w);
        fill_model(w);
        answer_properties(s, QStringLiteral("odd%1name%2"), dir.path());
        ASSERT_TRUE(save_project(w).written);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("odd%1name%2.json"));
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(s->last("information")->text, "Проект успешно сохранен:\n" + path);
    }
    {
        MainWindow w;
        auto* s = script(w);
        w.language = QStringLiteral("English");
        fill_model(w);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("%2 copy %1{}.json"));
        s->file_answers.push_back(path);
        save_project_as(w);
        EXPECT_TRUE(QFileInfo::exists(path));
        ASSERT_NE(s->last("information"), nullptr);
        EXPECT_EQ(s->last("information")->text, "Project saved as:\n" + path);
    }
}

namespace {

// The file is closed when f goes out of scope, so its contents are on disk by the time the caller
// uses the path.
QString write_file(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

// A survey-like project with one damaged entry in each of four lists: a text among
// the style overrides, a drawing element whose data is a text, a grid node with an
// east that is no number, and a forest record with a bad vertex before a good one.
QByteArray project_with_four_damaged_entries()
{
    QJsonArray points, overrides, elements;
    for (int i = 0; i < 12; ++i)
        points.append(QJsonObject{{"name", QStringLiteral("P%1").arg(i)}, {"east", 412000.0 + 7.25 * i},
                                  {"north", 6172000.0 + 3.5 * (i % 4)}, {"height", 100.0 + 0.5 * i}});
    for (int i = 0; i < 9; ++i)
        overrides.append(QJsonObject{{"key", QJsonArray{"point", QStringLiteral("P%1").arg(i)}},
                                     {"style", QJsonObject{{"color", "#12ab34"}}}});
    // Placed between good entries, so a reader that stopped at the first bad one would lose those
    // after it. The list now has ten entries, nine of them good.
    overrides.insert(4, QStringLiteral("not an entry"));
    // Element 60 of 173 has a text as its data, which leaves 172 good ones on both sides of the
    // damage.
    for (int i = 0; i < 173; ++i) {
        const double e = 412000.0 + i, n = 6172010.0;
        elements.append(QJsonObject{{"element_type", "line"},
                                    {"data", i == 60 ? QJsonValue("broken")
                                                     : QJsonValue(QJsonObject{{"start", QJsonArray{e, n}},
                                                                              {"end", QJsonArray{e + 0.5, n + 2.0}}})}});
    }
    const QJsonArray contour{QJsonObject{{"east", 412001.0}, {"north", 6172001.0}},
                             QJsonObject{{"east", 412011.0}, {"north", 6172001.0}},
                             QJsonObject{{"east", 412006.0}, {"north", 6172009.0}}};
    // The east is a text. This record stands first in forest_areas, so the good one after it shows
    // that reading goes on.
    const QJsonArray bad_contour{QJsonObject{{"east", "bad"}, {"north", 6172001.0}}};
    const QJsonObject graphics{
        {"points", points},
        {"forest_areas", QJsonArray{QJsonObject{{"contour", bad_contour}}, QJsonObject{{"contour", contour}}}},
        {"draw_elements", elements},
        {"scene_object_style_overrides", overrides},
        {"grid_nodes", QJsonArray{QJsonObject{{"east", 412000.0}, {"north", 6172000.0}},
                                  QJsonObject{{"east", "x"}, {"north", 6172100.0}},
                                  QJsonObject{{"east", 412100.0}, {"north", 6172100.0}}}}};
    return QJsonDocument(QJsonObject{{"project_info", QJsonObject{{"name", "Участок"}}}, {"graphics", graphics}})
        .toJson();
}

} // namespace

// Each damaged entry costs only itself: the box names the four skipped, list by list,
// and the next Save keeps every good entry (counted by a plain JSON parser).
TEST(ProjectWindow, DamagedEntriesAreSkippedAloneAndNamedInTheLoadBox)
{
    QTemporaryDir dir;
    const QString path = write_file(dir, "Участок.json", project_with_four_damaged_entries());
    MainWindow w;
    auto* s = script(w);
    ASSERT_TRUE(open_project_file(w, path));
    // Skipped entries turn the usual information box into a warning, although the open itself
    // succeeds.
    ASSERT_EQ(s->count("information"), 0);
    const auto* box = s->last("warning");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title, QStringLiteral("Загрузка завершена"));
    for (const char* line : {"scene_object_style_overrides: 1", "draw_elements: 1", "grid_nodes: 1", "forest_areas: 1",
                             "Пропущено повреждённых записей: 4"})
        EXPECT_TRUE(box->text.contains(QString::fromUtf8(line))) << line << "\n" << box->text.toStdString();

    // Saves over the file just opened, so reading the same path again shows what survived the
    // whole trip.
    ASSERT_TRUE(save_project(w).written);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject g = QJsonDocument::fromJson(f.readAll()).object()["graphics"].toObject();
    EXPECT_EQ(g["scene_object_style_overrides"].toArray().size(), 9);
    // 173 elements less the one broken, as the grid keeps 2 of 3 nodes and the forest list 1 of 2
    // records.
    EXPECT_EQ(g["draw_elements"].toArray().size(), 172);
    EXPECT_EQ(g["grid_nodes"].toArray().size(), 2);
    ASSERT_EQ(g["forest_areas"].toArray().size(), 1);
    EXPECT_EQ(g["forest_areas"].toArray()[0].toObject()["contour"].toArray().size(), 3);
    EXPECT_EQ(g["points"].toArray().size(), 12);
}

// File > Open of a truncated file reads it before anything closes: the named project
// stays open with its points, its unsaved edit and its history.
TEST(ProjectWindow, OpenOfATruncatedFileKeepsTheOpenProject)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_model(w);
    answer_properties(s, QStringLiteral("Съёмка"), dir.path());
    ASSERT_TRUE(save_project(w).written);
    // An edit after the save: it makes the project dirty and puts a command on the undo stack, the
    // two things a hasty close would lose.
    ASSERT_TRUE(w.execute_command(std::make_unique<CreatePointCommand>(&w, make_point("5", 5030.0, 1030.0, 15.0))));
    const std::size_t depth = w.project().undo_stack.size(), points = w.project().points.size();
    ASSERT_GE(depth, 1u);
    const QString title = w.windowTitle();
    const int questions = s->count("question");

    // Half of the bytes ends in the middle of the document, so it cannot be parsed at all, unlike
    // the whole text, which opens with four entries skipped.
    const QByteArray whole = project_with_four_damaged_entries();
    s->file_answers.push_back(write_file(dir, "cut.json", whole.left(whole.size() / 2)));
    open_project(w);
    ASSERT_NE(s->last("critical"), nullptr);
    EXPECT_EQ(s->last("critical")->title, QStringLiteral("Ошибка загрузки"));
    EXPECT_EQ(s->count("question"), questions); // no close, no save question
    EXPECT_EQ(w.project().project_name, QStringLiteral("Съёмка"));
    EXPECT_EQ(w.windowTitle(), title);
    EXPECT_EQ(w.project().points.size(), points);
    EXPECT_EQ(w.project().undo_stack.size(), depth);
    EXPECT_TRUE(w.project().project_dirty);

    // A good file then replaces it, after the close saved the open project.
    s->file_answers.push_back(write_file(dir, "good.json", whole));
    open_project(w);
    // The name now comes from the file's project_info, and the 12 points and empty undo stack show
    // that nothing of the earlier project was carried over.
    EXPECT_EQ(w.project().project_name, QStringLiteral("Участок"));
    EXPECT_EQ(w.project().points.size(), 12u);
    EXPECT_TRUE(w.project().undo_stack.empty());
}

// A damaged camera in the file: the zoom is kept within the canvas's bounds, and a
// camera that would put the drawing off the widget (or is no camera) gives way to the
// fitted view; a sound one comes back as saved.
TEST(ProjectWindow, RestoredCameraStaysWithinTheCanvasBounds)
{
    struct Case {
        double zoom, x, y;
        bool kept; // the offsets as saved (else the drawing is fitted)
    };
    // An extreme positive zoom is limited and its offsets stay; a negative zoom or an offset of
    // 1e308 makes the whole camera unusable. The last case is an ordinary camera.
    const Case cases[] = {
        {1e308, 0, 0, true}, {1e-300, 0, 0, true}, {-1, 0, 0, false}, {1, 1e308, 0, false},
        {1, 0, -1e308, false}, {2.5, 12, -30, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        SCOPED_TRACE(c.x);
        SCOPED_TRACE(c.y);
        QJsonArray points;
        // Six points in two rows of three, 80 wide and 25 high, so a fitted view has a real extent
        // in both directions.
        for (int i = 0; i < 6; ++i)
            points.append(QJsonObject{{"name", QString::number(i + 1)}, {"east", 412000.0 + 40.0 * (i % 3)},
                                      {"north", 6172000.0 + 25.0 * (i / 3)}, {"height", 101.0 + i}});
        const QJsonObject view{{"viewport", QJsonObject{{"zoom_factor", c.zoom}, {"offset_x", c.x}, {"offset_y", c.y}}}};
        const QString path = write_file(
            dir, "cam.json",
            QJsonDocument(QJsonObject{{"project_info", QJsonObject{{"name", "Участок"}}},
                                      {"graphics", QJsonObject{{"points", points}}},
                                      {"view_settings", view}})
                .toJson());
        MainWindow w;
        script(w);
        // Fixed sizes make the widget 900 by 600, the rectangle the fitted points are checked
        // against below.
        w.resize(1000, 700);
        w.drawing_widget->resize(900, 600);
        ASSERT_TRUE(open_project_file(w, path));
        const DrawingWidget& d = *w.drawing_widget;
        const SceneState s = d._build_scene_state();
        ASSERT_TRUE(s.valid);
        EXPECT_TRUE(std::isfinite(d.zoom_factor) && d.zoom_factor > 0.0);
        // The scale on screen must lie between 1e-6 and 1e4; the factors next to the limits allow
        // for rounding when it is worked out from the zoom.
        EXPECT_GE(s.scale, 1e-6 * 0.999999);
        EXPECT_LE(s.scale, 1e4 * 1.000001);
        if (c.kept) {
            EXPECT_EQ(d.offset_x, c.x);
            EXPECT_EQ(d.offset_y, c.y);
        } else {
            // Fitted: every point on the widget.
            for (const PointPtr& p : w.project().points) {
                const QPointF at = s.to_screen_point(*p);
                EXPECT_TRUE(QRectF(0, 0, 900, 600).contains(at)) << at.x() << " " << at.y();
            }
        }
        // The exact zoom is compared for the ordinary camera alone, since the extreme ones are
        // changed by the limits.
        if (c.zoom == 2.5)
            EXPECT_EQ(d.zoom_factor, 2.5);
    }
}

// Positional keys that name nothing in the file's model (a negative position, a piece
// past its list) are dropped on Open, so Save does not write them again; keys of
// existing records keep their styles and hiding.
TEST(ProjectWindow, OutOfRangePositionalKeysAreDroppedOnOpen)
{
    QTemporaryDir dir;
    QJsonArray points, vertices;
    for (int i = 0; i < 4; ++i) {
        const QJsonObject p{{"name", QString::number(i + 1)}, {"east", 412000.0 + (i % 2) * 30.0},
                            {"north", 6172000.0 + (i / 2) * 20.0}, {"height", 101.0 + i}};
        points.append(p);
        // The first three points make the single contour of the file, so contour 0 exists with
        // three vertices, while contour 3 and piece 1000000 do not.
        if (i < 3)
            vertices.append(p);
    }
    const QJsonObject style{{"color", "#ff0000"}};
    QJsonArray overrides;
    // Three of the eight keys name something: surface contour 0, piece 0 of contour 0 and point
    // "2". The others have a negative position, a position past the end, or refer to a structural
    // line although the file has none.
    for (const QJsonArray& key : {QJsonArray{"surface_contour", -5}, QJsonArray{"contour", 0, 1000000},
                                  QJsonArray{"surface_contour", 0}, QJsonArray{"contour", 0, 0},
                                  QJsonArray{"surface_contour", 1}, QJsonArray{"contour", 3, 0},
                                  QJsonArray{"struct_line", 0}, QJsonArray{"point", "2"}})
        overrides.append(QJsonObject{{"key", key}, {"style", style}});
    // Hidden keys go through the same rule: piece 7 lies past the three-sided contour, piece 0
    // does not.
    const QJsonArray hidden{QJsonObject{{"key", QJsonArray{"contour", 0, 7}}},
                            QJsonObject{{"key", QJsonArray{"contour", 0, 0}}}};
    const QJsonObject graphics{
        {"points", points},
        {"contours", QJsonArray{QJsonObject{{"points", vertices}}}},
        {"contour_lines", QJsonArray{QJsonObject{{"elevation", 102.0},
                                                 {"polylines", QJsonArray{QJsonArray{QJsonArray{412005.0, 6172001.0},
                                                                                     QJsonArray{412010.0, 6172012.0}}}},
                                                 {"thick", false}}}},
        {"scene_object_style_overrides", overrides},
        {"hidden_scene_object_keys", hidden}};
    const QString path = write_file(
        dir, "Участок.json",
        QJsonDocument(QJsonObject{{"project_info", QJsonObject{{"name", "Участок"}}}, {"graphics", graphics}}).toJson());
    MainWindow w;
    script(w);
    ASSERT_TRUE(open_project_file(w, path));
    ASSERT_TRUE(save_project(w).written);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject g = QJsonDocument::fromJson(f.readAll()).object()["graphics"].toObject();
    QStringList kept;
    // Each key is turned into compact JSON text, so keys of different length and type can be
    // compared as strings, in file order.
    for (const QJsonValue& e : g["scene_object_style_overrides"].toArray())
        kept << QString::fromUtf8(QJsonDocument(e.toObject()["key"].toArray()).toJson(QJsonDocument::Compact));
    EXPECT_EQ(kept, QStringList({R"(["surface_contour",0])", R"(["contour",0,0])", R"(["point","2"])"}));
    QStringList still_hidden;
    for (const QJsonValue& e : g["hidden_scene_object_keys"].toArray())
        still_hidden << QString::fromUtf8(QJsonDocument(e.toObject()["key"].toArray()).toJson(QJsonDocument::Compact));
    EXPECT_EQ(still_hidden, QStringList({R"(["contour",0,0])"}));
}
