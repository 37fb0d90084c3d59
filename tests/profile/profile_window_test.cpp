// The Profile menu through the real main window and canvas (offscreen, dialogs answered
// by the scripted service): the line pick and PK0, the loaded lines and their undoable
// command, the settings dialog with its start values, warnings, preview windows and DXF
// export (read back with ezdxf).
#include "app/main_window.h"
#include "profile/profile_tool.h"
#include "selection/delete_tools.h"
#include "canvas/drawing_widget.h"
#include "common/test_support.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"
#include "profile/profile_build.h"
#include "profile/profile_preview_gui.h"
#include "profile/profile_settings_dialog.h"
#include "surface/build_tin_command.h"
#include "common/canvas_events.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>

namespace ek = element_keys;

namespace {

// Records the folder proposed by save dialogs too.
class Dialogs : public ScriptedDialogService {
public:
    // Holds the folder and file name proposed in the latest save request, so a test can check the
    // suggestion apart from the path it answers with.
    QString last_save_dir;
    // Notes the proposal first and then lets the base class give the scripted answer, so the queue
    // of answers and the call counts work as for other dialogs.
    QString get_save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                               QString* selected) override
    {
        last_save_dir = dir;
        return ScriptedDialogService::get_save_file_name(parent, caption, dir, filter, selected);
    }
};

// e0 and n0 shift the positions only. Names and heights come from the unshifted grid values, so a
// corner is still called "0_0" and the height still runs from 100 at the west edge. Note that
// make_point takes north before east.
std::vector<PointPtr> grid_points(double e0 = 0, double n0 = 0, int e_max = 300, int n_max = 100)
{
    std::vector<PointPtr> pts;
    for (int n = 0; n <= n_max; n += 10)
        for (int e = 0; e <= e_max; e += 10)
            pts.push_back(make_point(QStringLiteral("%1_%2").arg(e).arg(n), n0 + n, e0 + e, 100.0 + 0.01 * e));
    return pts;
}

// Coordinates are given as east, north, the opposite of make_point's order.
DrawElementPtr line_element(double e1, double n1, double e2, double n2)
{
    return std::make_shared<DrawElement>(
        ek::type_line, DataMap{{ek::p1, DataValue::pair(e1, n1)}, {ek::p2, DataValue::pair(e2, n2)}});
}

// One test's main window with its project folder. Member order matters: w is taken from mw and so
// must follow it, and dir comes first so that the folder is removed only after the window is gone.
struct Window {
    QTemporaryDir dir;
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    // Not owned: the main window owns the service, and this pointer gives the test access to its
    // answers and counts.
    Dialogs* dialogs = nullptr;

    // The survey of the engine's tests: E 0..300 x N 0..100, h = 100 + 0.01 E, its TIN
    // and the line (50, 55) -> (250, 55).
    explicit Window(bool survey = true)
    {
        // The raw pointer has to be taken before the move, after which s is empty.
        auto s = std::make_unique<Dialogs>();
        dialogs = s.get();
        mw.set_dialogs(std::move(s));
        mw.project().project_name = QStringLiteral("Участок");
        mw.project().project_folder = dir.path();
        mw.resize(1200, 800);
        // A fixed canvas size keeps the conversion from ground coordinates to pixels the same for
        // each run.
        w->resize(1000, 700);
        // Without the survey the project has no points, no TIN and no line, which is the start
        // state for the tests of default values.
        if (!survey)
            return;
        mw.project().points.assign(grid_points());
        mw.project().tin_triangles.assign(delaunay_tin_from_points(mw.project().points.vec()));
        mw.project().draw_elements.push_back(line_element(50, 55, 250, 55));
    }
    // The menu hook is global and the previews are top-level windows, so both would outlive this
    // test and disturb the next one. previews() returns its own list, so deleting windows while
    // going through it is fine.
    ~Window()
    {
        drawing_tools::menu_hook = nullptr;
        for (ProfilePreviewWindow* p : previews())
            delete p;
    }
    QPoint at(double e, double n) const { return canvas_pos_of(w, e, n); }
    void press(Qt::MouseButton b, const QPoint& pos) { canvas_press_release(w, b, pos); }
    void click(double e, double n) { press(Qt::LeftButton, at(e, n)); }
    void move(double e, double n) { canvas_move(w, at(e, n)); }
    QString status() const { return mw.statusBar->currentMessage(); }
    // Null when no dialog exists, since the main window's guarded pointer clears itself when the
    // dialog is destroyed.
    ProfileSettingsDialog* dialog() const { return qobject_cast<ProfileSettingsDialog*>(mw._profile_settings_dlg.data()); }
    // Opens the settings directly, without the pick on the canvas, and marks each vertex as
    // original. Without arguments it uses the survey's line with PK0 at its west end.
    ProfileSettingsDialog* open(std::vector<QPointF> line = {{50, 55}, {250, 55}}, QPointF pk0 = {50, 55})
    {
        mw.open_profile_settings_from_canvas(line, std::vector<bool>(line.size(), true), pk0);
        return dialog();
    }
    // Looks through all top-level widgets of the application, so windows that a dialog has lost
    // track of are found too. Closed windows that still wait for deletion are hidden and don't
    // count.
    static std::vector<ProfilePreviewWindow*> previews()
    {
        std::vector<ProfilePreviewWindow*> out;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ProfilePreviewWindow*>(t); p && p->isVisible())
                out.push_back(p);
        return out;
    }
    // The file is closed when f goes out of scope at the return, so the bytes are on disk before a
    // loader opens the path.
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

// processEvents alone doesn't carry out deleteLater for objects posted at this loop level. The
// deferred deletes are therefore sent explicitly, and then whatever follows from them is
// processed.
void flush_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

} // namespace

TEST(ProfileWindow, PickTheLineThenTheNearerEndOpensTheSettings)
{
    Window t;
    t.mw.menu_profile_select_line_in_model();
    ASSERT_TRUE(t.w->tools().is(ToolId::profile));
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_stage, QStringLiteral("select_line"));
    EXPECT_EQ(t.status(), QStringLiteral("Профиль: выберите линию/полилинию (ЛКМ), затем ПК0 (клик по линии). ПКМ — выход."));
    // Two metres off the line is still within the pick distance at this zoom.
    t.move(150, 57); // the hover highlights the line under the cursor
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_polyline_points.size(), 2u);
    t.click(150, 55);
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_stage, QStringLiteral("select_start"));
    EXPECT_EQ(t.status(), QStringLiteral("Линия выбрана. Выберите начальную точку профиля (ПК0) кликом по линии."));
    t.click(200, 60); // nearer (250, 55): PK0 is that end, not the projection of the press
    EXPECT_FALSE(t.w->tools().is(ToolId::profile));
    ProfileSettingsDialog* d = t.dialog();
    ASSERT_NE(d, nullptr);
    // The press at (200, 60) is about 50 m from the east end and 150 m from the west end.
    EXPECT_EQ(d->selection().start_click_world, QPointF(250, 55));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Настройки профиля"));
    EXPECT_FALSE(d->isModal());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->name_edit->text(), QStringLiteral("Продольный профиль"));
    EXPECT_EQ(d->h_scale_spin->value(), 1000);
    EXPECT_EQ(d->v_scale_spin->value(), 200);
    // The grid's heights run from 100 at E 0 to 103 at E 300, and these become the proposed
    // levels.
    EXPECT_EQ(d->bottom_spin->text(), QStringLiteral("100.000"));
    EXPECT_EQ(d->top_spin->text(), QStringLiteral("103.000"));
    EXPECT_EQ(d->step_spin->value(), 20);
    EXPECT_EQ(d->preview_button->text(), QStringLiteral("Окно просмотра"));
    EXPECT_EQ(d->export_button->text(), QStringLiteral("Экспорт в DXF"));
    EXPECT_EQ(d->exit_button->text(), QStringLiteral("Выход"));
    // Repeat starts the pick again.
    t.mw.invoke_repeat_last_command();
    // Repeat runs the menu command and not the last stage, so the tool is back at choosing a line
    // although the settings are open.
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_stage, QStringLiteral("select_line"));
}

TEST(ProfileWindow, PressesThatTakeNoLine)
{
    Window t;
    // A circle nearer to the press than the line: the stage stays.
    t.mw.project().draw_elements.push_back(std::make_shared<DrawElement>(
        ek::type_circle, DataMap{{ek::center, DataValue::pair(150, 75)}, {ek::radius, DataValue(10.0)}}));
    t.mw.menu_profile_select_line_in_model();
    // The circle's lowest point is at N 65, so this press is 1 m from the circle and 9 m from the
    // line. The nearest element wins, and since it is no line, nothing is picked.
    t.click(150, 64);
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_stage, QStringLiteral("select_line"));
    // The nearest element here is the circle's top at N 85, 10 m away, which is outside the pick
    // distance.
    t.click(150, 95); // empty canvas
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_stage, QStringLiteral("select_line"));
    // The loaded-line stage without survey points: presses are ignored, nothing is handed over.
    Window bare(false);
    // The tool is started directly because the menu path would need a file. The bare window has no
    // survey points, so a pixel can't be turned into a ground position.
    bare.w->tools().get<ProfileTool>().start_with_polyline({{0, 0}, {10, 0}}, {true, true});
    bare.press(Qt::LeftButton, QPoint(100, 100));
    EXPECT_EQ(bare.w->tools().get<ProfileTool>().profile_stage, QStringLiteral("select_start"));
    EXPECT_EQ(bare.dialog(), nullptr);
    // The context menu's one entry leaves the mode.
    drawing_tools::menu_hook = [](QMenu* m) {
        ASSERT_EQ(m->actions().size(), 1);
        EXPECT_EQ(m->actions()[0]->text(), QStringLiteral("Выйти из режима"));
        m->actions()[0]->trigger();
    };
    // The first window is still in its line pick, since neither press above changed the stage.
    t.press(Qt::RightButton, t.at(10, 10));
    EXPECT_FALSE(t.w->tools().is(ToolId::profile));
    EXPECT_TRUE(t.status().isEmpty());
}

TEST(ProfileWindow, WithoutLinesTheMenuSaysSo)
{
    Window t;
    // Points and TIN stay, so the message depends on the missing lines alone.
    t.mw.project().draw_elements.clear();
    t.mw.menu_profile_select_line_in_model();
    EXPECT_FALSE(t.w->tools().is(ToolId::profile));
    ASSERT_EQ(t.dialogs->count("information"), 1);
    EXPECT_EQ(t.dialogs->last("information")->title, QStringLiteral("Профиль"));
    EXPECT_TRUE(t.dialogs->last("information")->text.startsWith(QStringLiteral("В модели нет линий/полилиний.\n")));
}

TEST(ProfileWindow, StartValuesOfTheFields)
{
    // The project's scale is free text. A fraction is cut off, so 500.7 gives 500; outer blanks
    // are ignored; text that is no finite number gives 1000; and the result is held within 1 to
    // 1000000.
    struct Case {
        const char* scale;
        int expected;
    };
    for (const Case& c : {Case{"500", 500}, Case{"500.7", 500}, Case{"abc", 1000}, Case{"0", 1}, Case{"5e7", 1000000},
                          Case{"inf", 1000}, Case{" 2000 ", 2000}})
        EXPECT_EQ(initial_horizontal_scale(QString::fromUtf8(c.scale)), c.expected) << c.scale;
    // Without points the levels are 0 and 10. A set that contains a NaN height gives the same
    // pair, so NaN never reaches the spin boxes.
    EXPECT_EQ(initial_levels({}), std::make_pair(0.0, 10.0));
    EXPECT_EQ(initial_levels({make_point("a", 0, 0, 5), make_point("b", 0, 0, NAN)}), std::make_pair(0.0, 10.0));
    // Both kinds of slash are replaced, as they would otherwise be read as folders. A blank name
    // falls back to a plain file name, while the sheet's title falls back to the Russian default.
    EXPECT_EQ(suggested_profile_file_name(QStringLiteral("A/B\\C")), QStringLiteral("A_B_C.dxf"));
    EXPECT_EQ(suggested_profile_file_name(QStringLiteral("   ")), QStringLiteral("profile.dxf"));
    EXPECT_EQ(profile_sheet_name(QStringLiteral(" ")), QStringLiteral("Продольный профиль"));

    Window t(false);
    // The same text as in the table above, now followed through the project into the dialog's
    // field.
    t.mw.project().survey_scale = QStringLiteral("500.7");
    ProfileSettingsDialog* d = t.open();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->h_scale_spin->value(), 500);
    EXPECT_EQ(d->bottom_spin->value(), 0.0);
    EXPECT_EQ(d->top_spin->value(), 10.0);
    // The texts follow the interface language; the sheet's default name stays Russian.
    t.mw.language = QStringLiteral("中國人");
    d = t.open();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("縱斷面設置"));
    EXPECT_EQ(d->export_button->text(), QStringLiteral("導出 DXF"));
    EXPECT_EQ(d->name_edit->text(), QStringLiteral("Продольный профиль"));
}

TEST(ProfileWindow, WarningsOfTheBuild)
{
    // The first line lies wholly east of the TIN, which ends at E 300, so PK0 has no surface under
    // it. The second has a single vertex and so no direction or length.
    Window t;
    struct Case {
        std::vector<QPointF> line;
        QPointF pk0;
        const char* title;
        const char* text;
    };
    const Case cases[] = {
        {{{400, 55}, {500, 55}}, {400, 55}, "Профиль",
         "Начальная точка вне поверхности.\nВыберите ПК0 на пересечении линии и границы поверхности."},
        {{{50, 55}}, {50, 55}, "Ошибка", "Линия профиля некорректна."},
    };
    for (const Case& c : cases) {
        ProfileSettingsDialog* d = t.open(c.line, c.pk0);
        ASSERT_NE(d, nullptr);
        d->on_preview();
        ASSERT_NE(t.dialogs->last("warning"), nullptr) << c.text;
        EXPECT_EQ(t.dialogs->last("warning")->title, QString::fromUtf8(c.title));
        EXPECT_EQ(t.dialogs->last("warning")->text, QString::fromUtf8(c.text));
        // A failed build must stop before a window is made, so no empty preview may appear.
        EXPECT_TRUE(Window::previews().empty());
    }
    // Without a TIN.
    t.mw.project().tin_triangles.clear();
    // The missing TIN is reported before a file name is asked for, which the count of save dialogs
    // confirms.
    t.open()->on_export();
    EXPECT_EQ(t.dialogs->last("warning")->title, QStringLiteral("Нет TIN"));
    EXPECT_EQ(t.dialogs->count("save"), 0);
}

TEST(ProfileWindow, PreviewAndExportOfALineLeavingTheSurface)
{
    // The export is checked by reading it back in Python, so a missing module fails the test at
    // the start instead of giving a confusing result later.
    ASSERT_TRUE(test_support::python_has_module("ezdxf"));
    Window t;
    // PK0 is on the surface and the line leaves it after 50 m at E 300. This is a success with a
    // note in the status line, not a warning.
    ProfileSettingsDialog* d = t.open({{250, 55}, {400, 55}}, {250, 55});
    // The slash tests two rules at once: it must be replaced in the proposed file name but stay as
    // typed in the sheet's title.
    d->name_edit->setText(QStringLiteral("Трасса/1"));
    d->on_preview();
    EXPECT_EQ(t.status(), QStringLiteral("Профиль построен до выхода линии за границу поверхности."));
    ASSERT_EQ(Window::previews().size(), 1u);
    EXPECT_EQ(Window::previews()[0]->windowTitle(), QStringLiteral("Просмотр профиля"));
    // Previews delete themselves on closing, which is why the dialog has to notice when one of
    // them disappears.
    EXPECT_TRUE(Window::previews()[0]->testAttribute(Qt::WA_DeleteOnClose));

    const QString path = t.dir.filePath(QStringLiteral("профиль.dxf"));
    // The answer must be queued before the export, which asks for the path while it runs.
    t.dialogs->file_answers.push_back(path);
    d->on_export();
    EXPECT_EQ(t.dialogs->last_save_dir, t.mw.get_initial_directory() + QStringLiteral("/Трасса_1.dxf"));
    ASSERT_NE(t.dialogs->last("information"), nullptr);
    EXPECT_EQ(t.dialogs->last("information")->title, QStringLiteral("Готово"));
    EXPECT_EQ(t.dialogs->last("information")->text, QStringLiteral("DXF сохранён: ") + path);
    // ezdxf reports its strict check, the version and the entities; AC1024 is the version mark of
    // the DXF R2010 format.
    const QJsonObject r = test_support::check_dxf_with_ezdxf(path);
    EXPECT_TRUE(r.value("strict_ok").toBool());
    EXPECT_EQ(r.value("version").toString(), QStringLiteral("AC1024"));
    // Only the texts are collected. They show both how far the profile got and which title was
    // written.
    QStringList texts;
    for (const QJsonValue& e : r.value("entities").toArray())
        if (e.toObject().value("type").toString() == QLatin1String("TEXT"))
            texts << e.toObject().value("text").toString();
    // The walk ends where the line leaves the TIN at E 300: 50 m, no ПК1.
    EXPECT_TRUE(texts.contains(QStringLiteral("ПК0")));
    EXPECT_FALSE(texts.contains(QStringLiteral("ПК1")));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& s) { return s.contains("Трасса/1"); }));

    // A path that can't be written.
    t.dialogs->file_answers.push_back(t.dir.filePath(QStringLiteral("missing/folder/x.dxf")));
    // The folder doesn't exist, so opening the file fails. The error must reach the user as a
    // message and not escape from the export.
    d->on_export();
    EXPECT_TRUE(t.dialogs->last("critical")->text.startsWith(QStringLiteral("Не удалось экспортировать DXF: ")));
}

TEST(ProfileWindow, CachedSheetFollowsTheModelRevision)
{
    Window t;
    // The triangles put in by the fixture have no undo step. They are removed and built again
    // through the menu command, so that undo can take them away later.
    t.mw.project().tin_triangles.clear();
    // The survey's outline as its one boundary.
    std::vector<PointPtr> outline;
    // The outer loop goes over the names, which puts the corners in order around the survey.
    // Looping over the points first would give a crossed outline.
    for (const char* name : {"0_0", "300_0", "300_100", "0_100"})
        for (const PointPtr& p : t.mw.project().points)
            if (p->name == QLatin1String(name))
                outline.push_back(p);
    t.w->project().completed_contours.push_back(outline);
    // Checked with ASSERT because the rest of the test needs this command on the undo stack.
    ASSERT_TRUE(t.mw.menu_surface_build_tin(false, {}, false));
    ASSERT_FALSE(t.mw.project().tin_triangles.empty());
    ProfileSettingsDialog* d = t.open();
    d->on_preview();
    ASSERT_TRUE(d->_cached_drawing.has_value());
    d->on_preview(); // unchanged: the cached sheet
    // The sheet is reused but the window isn't: each preview request opens a new one.
    EXPECT_EQ(Window::previews().size(), 2u);
    t.mw.undo_last_action(); // the TIN goes
    ASSERT_TRUE(t.mw.project().tin_triangles.empty());
    // The dialog still holds a sheet made from the removed TIN. Export must see that the model has
    // changed and give the warning instead of writing that old sheet.
    d->on_export();
    ASSERT_NE(t.dialogs->last("warning"), nullptr);
    EXPECT_EQ(t.dialogs->last("warning")->title, QStringLiteral("Нет TIN"));
    EXPECT_EQ(t.dialogs->count("save"), 0);
    // A field edit drops the sheet too.
    t.mw.redo_last_action();
    d->on_preview();
    ASSERT_TRUE(d->_cached_drawing.has_value());
    // The value must differ from the current 20, because a spin box signals only a real change.
    d->step_spin->setValue(25);
    EXPECT_FALSE(d->_cached_drawing.has_value());
}

TEST(ProfileWindow, ExitClosesEveryPreviewAndTheDialogGoes)
{
    Window t;
    // A guarded pointer, since the dialog is expected to be destroyed during this test and a plain
    // pointer would then dangle.
    QPointer<ProfileSettingsDialog> d = t.open();
    d->on_preview();
    d->on_preview();
    // The list runs from the oldest preview to the newest, so open[1] is the latest one.
    std::vector<ProfilePreviewWindow*> open = d->preview_windows();
    ASSERT_EQ(open.size(), 2u);
    open[0]->close(); // the older one
    // Closing only schedules the deletion, so the deletes have to be flushed before the remaining
    // windows are counted.
    flush_deletes();
    ASSERT_EQ(d->preview_windows().size(), 1u);
    // Closing the older preview must not clear the pointer to the latest one.
    EXPECT_EQ(d->_preview_win.data(), open[1]);
    // From here on the pointers in open must not be followed, since the exit destroys the
    // remaining window. The checks use fresh lists and guarded pointers instead.
    d->exit_button->click();
    flush_deletes();
    EXPECT_TRUE(Window::previews().empty());
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(t.mw._profile_settings_dlg.data(), nullptr);
}

TEST(ProfileWindow, OneDialogAtATime)
{
    Window t;
    QPointer<ProfileSettingsDialog> first = t.open();
    QPointer<ProfileSettingsDialog> second = t.open({{250, 55}, {50, 55}}, {250, 55});
    // There is no flush before this check: the earlier dialog must already be gone when the second
    // open returns, not at some later event.
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    const auto revision = t.mw.project().model_revision;
    // A new project takes the dialog down as well, because its line belongs to the old model. This
    // deletion may be deferred, hence the flush.
    t.mw.new_project();
    flush_deletes();
    EXPECT_TRUE(second.isNull());
    // The revision keeps growing across projects instead of starting over, so a number noted for
    // the old model can't match the new one.
    EXPECT_GT(t.mw.project().model_revision, revision);
}

TEST(ProfileWindow, LoadedTxtLineIsOneUndoableElement)
{
    Window t;
    // The first row has decimal commas with blanks between the columns, the second has commas
    // between the columns and decimal points. Both carry a name and then north before east; the
    // extra height in the first is not used, and the row with # is skipped.
    t.dialogs->file_answers.push_back(t.write("line.txt", "P1 60,5 55,0 101,3\nP2,70.5,250\n# end\n"));
    t.mw.menu_profile_load_line_from_txt();
    // The survey's own line and the loaded one.
    ASSERT_EQ(t.mw.project().draw_elements.size(), 2u);
    const DrawElementPtr e = t.mw.project().draw_elements.back();
    EXPECT_EQ(e->element_type, ek::type_polyline);
    EXPECT_EQ(e->layer, QStringLiteral("Draw"));
    EXPECT_EQ(e->data.find(QStringLiteral("source"))->as_text(), QStringLiteral("TXT"));
    const DataList& flags = e->data.find(ek::original_flags)->as_list();
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_TRUE(flags[0].truthy() && flags[1].truthy());
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_stage, QStringLiteral("select_start"));
    // The columns are exchanged on the way in: north 60.5, east 55 in the file becomes the point
    // (55, 60.5).
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_polyline_points, (std::vector<QPointF>{{55, 60.5}, {250, 70.5}}));
    EXPECT_EQ(t.status(), QStringLiteral("Линия загружена. Выберите начальную точку профиля (ПК0) кликом по линии."));
    EXPECT_EQ(t.mw.project().undo_stack.back()->name(), QStringLiteral("Загрузить линию профиля"));

    // The element is put into the delete tool's picks by hand, to prove that undo also removes it
    // from there. Otherwise that tool would keep a pick that is no longer in the model.
    t.w->tools().get<DeleteElementTool>().picks.push_back(e);
    t.mw.undo_last_action();
    EXPECT_EQ(t.mw.project().draw_elements.size(), 1u);
    EXPECT_TRUE(t.w->tools().get<DeleteElementTool>().picks.empty());
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_polyline_points.size(), 2u); // the mode keeps its copy
    t.mw.redo_last_action();
    ASSERT_EQ(t.mw.project().draw_elements.size(), 2u);
    // Redo must bring back the same object and not a copy, so that other holders of the pointer
    // still refer to the element in the model.
    EXPECT_EQ(t.mw.project().draw_elements.back().get(), e.get()); // the same object

    // PK0 on the loaded line hands it over with its flags; repeat asks for a file again.
    t.click(240, 70);
    ASSERT_NE(t.dialog(), nullptr);
    // The press at (240, 70) is about 10 m from the last vertex, which becomes PK0 with its exact
    // coordinates.
    EXPECT_EQ(t.dialog()->selection().start_click_world, QPointF(250, 70.5));
    const int opens = t.dialogs->count("open");
    t.mw.invoke_repeat_last_command();
    // No answer is checked, only that repeat opened one more file dialog, as this mode was entered
    // by loading a file and not by a pick.
    EXPECT_EQ(t.dialogs->count("open"), opens + 1);
}

TEST(ProfileWindow, TxtLineWrittenEastFirstIsExchanged)
{
    Window t(false);
    // East and north ranges are far apart, so only one reading of a pair can fall inside the
    // survey.
    t.mw.project().points.assign(grid_points(1000, 5000, 100, 100)); // E 1000..1100, N 5000..5100
    // Read as north, east, the first row is N 1050, E 5050 and lies outside. Exchanged it is E
    // 1050, N 5050 and lies inside, so the exchange is made and reported in the status line
    // without a dialog.
    t.dialogs->file_answers.push_back(t.write("east_first.txt", "1050 5050\n1080 5070\n"));
    t.mw.menu_profile_load_line_from_txt();
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_polyline_points, (std::vector<QPointF>{{1050, 5050}, {1080, 5070}}));
    EXPECT_TRUE(t.status().startsWith(
        QStringLiteral("Внимание: TXT интерпретирован как [Восток, Север] для совпадения с областью проекта.")))
        << t.status().toStdString();
    EXPECT_EQ(t.dialogs->count("warning"), 0);

    // Outside both ways: the warning; only the Russian text has the hint.
    t.dialogs->file_answers.push_back(t.write("far.txt", "90000 90000\n90010 90000\n"));
    t.mw.menu_profile_load_line_from_txt();
    ASSERT_EQ(t.dialogs->count("warning"), 1);
    EXPECT_TRUE(t.dialogs->last("warning")->text.endsWith(
        QStringLiteral("\n\nПодсказка: откройте проектные точки и сравните диапазоны координат.")));
    t.mw.language = QStringLiteral("English");
    // The same file is loaded again, so only the language differs between the two warnings.
    t.dialogs->file_answers.push_back(t.dir.filePath("far.txt"));
    t.mw.menu_profile_load_line_from_txt();
    EXPECT_EQ(t.dialogs->last("warning")->text,
              QStringLiteral("TXT line loaded, but its coordinates do not fall within the current project area.\n"
                             "Check coordinate system and column order (North/East)."));
}

TEST(ProfileWindow, DxfLineAndTheFileErrors)
{
    ASSERT_TRUE(test_support::python_has_module("ezdxf"));
    Window t;
    QString err;
    // The script writes the DXF inputs into the test's folder. Its error output is kept so that a
    // failure here can be understood.
    ASSERT_EQ(test_support::run_python(
                  {QDir(test_support::scripts_dir()).filePath("profile/make_profile_line_dxf.py"), t.dir.path()}, nullptr,
                  &err),
              0)
        << err.toStdString();
    t.dialogs->file_answers.push_back(t.dir.filePath("arc_only.dxf"));
    t.mw.menu_profile_load_line_from_dxf();
    const DrawElementPtr e = t.mw.project().draw_elements.back();
    EXPECT_EQ(e->data.find(QStringLiteral("source"))->as_text(), QStringLiteral("DXF"));
    // The file's only shape is an arc, turned into a polyline. Its ends count as original vertices
    // and the point between them doesn't.
    EXPECT_EQ(t.w->tools().get<ProfileTool>().profile_original_flags, (std::vector<bool>{true, false, true}));

    // The value for group code 10 must be a number, so "xx" makes the reading itself fail. That is
    // a critical error, unlike the readable file without a line below, which gives only a warning.
    t.dialogs->file_answers.push_back(t.write("broken.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nxx\n"));
    t.mw.menu_profile_load_line_from_dxf();
    ASSERT_NE(t.dialogs->last("critical"), nullptr);
    EXPECT_EQ(t.dialogs->last("critical")->title, QStringLiteral("Ошибка"));
    EXPECT_TRUE(t.dialogs->last("critical")->text.startsWith(QStringLiteral("Не удалось загрузить линию из DXF: ")));

    // The count is taken after the earlier loads, so the checks that follow show that a file
    // without a line and a cancelled dialog add no element.
    const std::size_t count = t.mw.project().draw_elements.size();
    t.dialogs->file_answers.push_back(t.dir.filePath("no_line.dxf"));
    t.mw.menu_profile_load_line_from_dxf();
    EXPECT_EQ(t.dialogs->last("warning")->text, QStringLiteral("DXF не содержит подходящей линии/полилинии/дуги."));
    EXPECT_EQ(t.mw.project().draw_elements.size(), count);

    t.dialogs->file_answers.push_back(QString()); // cancelled
    t.mw.menu_profile_load_line_from_dxf();
    EXPECT_EQ(t.mw.project().draw_elements.size(), count);
}

// In every language the labels stand whole in one column and the fields and buttons start
// on one line right of the widest label.
TEST(ProfileWindow, LabelsAndFieldsLineUpInEachLanguage)
{
    for (const char* language : {"Русский", "English", "中國人"}) {
        SCOPED_TRACE(language);
        Window t(false);
        t.mw.language = QString::fromUtf8(language);
        ProfileSettingsDialog* d = t.open();
        ASSERT_NE(d, nullptr);
        // Widgets have their final positions only after the dialog is shown and its events are
        // processed, so measuring earlier would give meaningless rectangles.
        d->show();
        QApplication::processEvents();
        // Fields and labels may have different parents, so all rectangles are brought into the
        // dialog's coordinates before they are compared.
        auto in_dialog = [d](const QWidget* w) { return QRect(w->mapTo(d, QPoint(0, 0)), w->size()); };
        // A field's label is the one left of it nearest to its middle.
        auto label_of = [&](const QWidget* f) {
            const QLabel* best = nullptr;
            for (const QLabel* l : d->findChildren<QLabel*>())
                if (l->isVisible() && in_dialog(l).left() < in_dialog(f).left() &&
                    (!best || std::abs(in_dialog(l).center().y() - in_dialog(f).center().y()) <
                                  std::abs(in_dialog(best).center().y() - in_dialog(f).center().y())))
                    best = l;
            return best;
        };
        const QWidget* fields[] = {d->name_edit, d->h_scale_spin, d->v_scale_spin, d->bottom_spin, d->top_spin, d->step_spin};
        const int left = in_dialog(fields[0]).left();
        int widest = 0;
        for (const QWidget* f : fields) {
            const QLabel* label = label_of(f);
            ASSERT_NE(label, nullptr);
            const QRect l = in_dialog(label), r = in_dialog(f);
            // The size hint is the width the text needs; a label narrower than that would be cut
            // off. The widest one decides where the fields must start.
            widest = std::max(widest, label->sizeHint().width());
            EXPECT_GE(l.width(), label->sizeHint().width()) << label->text().toStdString();
            EXPECT_GE(l.width(), 220);
            EXPECT_LE(l.right() + 8, r.left()) << label->text().toStdString();
            EXPECT_EQ(r.left(), left) << label->text().toStdString();
            EXPECT_LE(r.right(), d->width() - 12);
            // The middles may differ by less than half the field's height, which allows for
            // rounding but not for a label that has slipped to the next row.
            EXPECT_LT(std::abs(l.center().y() - r.center().y()), r.height() / 2) << label->text().toStdString();
        }
        // The column is made of a 12 px margin, the labels at no less than 220 px and a gap of 8
        // px, so the fields start at 240 or further right. The longest translation may push them
        // on.
        EXPECT_GE(left, 12 + std::max(widest, 220) + 8);
        EXPECT_EQ(in_dialog(d->preview_button).left(), left);
        EXPECT_GT(in_dialog(d->preview_button).top(), in_dialog(d->step_spin).bottom());
        d->close();
    }
}
