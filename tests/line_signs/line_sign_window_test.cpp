// Line signs through the real main window: the Symbols menu, picks on survey points, the
// right-button menu, the create command and its undo, the saved project, picking and the
// painted plan.
#include "app/main_window.h"
#include "canvas/mode_canvas.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/project_window.h"
#include "common/test_support.h"
#include "common/tool_menu.h"
#include "project/project_operations.h"
#include "selection/scene_object_key.h"
#include "signs/line_sign_tool_gui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QImage>
#include <QMenu>
#include <QStatusBar>

#include <set>

namespace {

// Each test drives the window through these helpers: survey points go in by world coordinates, a
// tool starts from its menu action, and picks and the right-button menu arrive as mouse events on
// the canvas.
struct Window : ProjectWindow {
    // The hook is a global that outlives the window, so it is cleared here to keep one test's menu
    // answer out of the next.
    ~Window() { drawing_tools::menu_hook = nullptr; }
    // Tuples hold east before north, while make_point takes north first: {"B", 30, 0} is east 30,
    // north 0. All points get the height 10.
    void points(std::initializer_list<std::tuple<const char*, double, double>> pts)
    {
        std::vector<PointPtr> v;
        for (const auto& [name, e, n] : pts)
            v.push_back(make_point(QString::fromUtf8(name), n, e, 10.0));
        // The points replace the project's list directly, not through a command.
        mw.project().points.assign(v);
        w->update();
    }
    void click(double e, double n) { canvas_press_release(w, Qt::LeftButton, at(e, n)); }
    QStringList right_menu(const QString& item = QString())
    {
        return answer_tool_menu([&] { canvas_press_release(w, Qt::RightButton, QPoint(20, 20)); }, item);
    }
    // A failed ASSERT_TRUE leaves only this helper, so the calling test goes on with no tool
    // started. An id missing from the map makes at() throw.
    void choose(std::map<QString, QAction*>& actions, const char* symbol_id)
    {
        QAction* a = actions.at(QString::fromUtf8(symbol_id));
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
    }
};

// Menu entries are chosen and compared by their text, so these have to equal the captions in the
// Russian interface.
const QString kFinish = QString::fromUtf8("Завершить");
const QString kUndo = QString::fromUtf8("Отменить");

} // namespace

// Runs each pick sequence in a window of its own, finishes it from the right-button menu and
// compares the stored vertex names with the picks after neighbouring repeats are dropped.
TEST(LineSignWindow, PicksAreSurveyPointsNeverTheSameTwiceInARow)
{
    struct Case {
        // Indices into the points A, B and C below. A repeat right after itself is dropped, so 0,
        // 0, 1 gives two vertices, while 0, 1, 0 keeps three because the return to A is not a
        // neighbouring repeat.
        std::vector<int> picks;
        std::size_t vertices;  // 0: nothing created
    } cases[] = {{{0, 0, 1}, 2}, {{0, 1, 0}, 3}, {{0}, 0}, {{0, 1, 2, 0}, 4}};
    for (const Case& c : cases) {
        Window win;
        win.points({{"A", 0, 0}, {"B", 30, 0}, {"C", 30, 30}});
        win.choose(win.mw._lines_fences_menu_actions, "ограды_деревянные");
        ASSERT_TRUE(win.w->tools().is(ToolId::lines_fences_draw));
        const QPointF p[] = {{0, 0}, {30, 0}, {30, 30}};
        for (int i : c.picks)
            win.click(p[i].x(), p[i].y());
        win.click(15, 15);  // no survey point within reach: nothing
        // Finish is offered and ends the tool even after a single pick. Whether a sign is created
        // depends on the number of vertices left.
        EXPECT_EQ(win.right_menu(kFinish), (QStringList{kUndo, QString::fromUtf8("Продолжить"), kFinish}));
        EXPECT_FALSE(win.w->tools().is(ToolId::lines_fences_draw));
        if (c.vertices == 0) {
            EXPECT_TRUE(win.mw.project().lines_fences_symbols.empty());
            continue;
        }
        ASSERT_EQ(win.mw.project().lines_fences_symbols.size(), 1u);
        const LineSignRecord& r = win.mw.project().lines_fences_symbols[0];
        ASSERT_EQ(r.vertices.size(), c.vertices);
        QStringList names;
        for (const LineSignVertex& v : r.vertices)
            names << v.point_name;
        // The expected names are built by comparing each pick with the one just before it: 0, 1,
        // 2, 0 becomes A, B, C, A.
        QStringList want;
        for (std::size_t i = 0; i < c.picks.size(); ++i)
            if (i == 0 || c.picks[i] != c.picks[i - 1])
                want << QString(QChar('A' + c.picks[i]));
        EXPECT_EQ(names, want);
    }
}

// Follows one sign from the menu through picks, menu Undo and Finish to the stored record, then
// through saving, undo, redo and Repeat. The steps build on each other, so their order matters.
TEST(LineSignWindow, WaterPipelineIsStoredUndoneAndSaved)
{
    Window win;
    win.points({{"1", 0, 0}, {"2", 200, 0}});
    win.choose(win.mw._lines_networks_menu_actions, "водопровод_наземный");
    const QString first = QString::fromUtf8("Укажите начальную точку (ЛКМ). ПКМ — меню.");
    EXPECT_EQ(win.status(), first);
    win.click(0, 0);
    // The prompt still asks for the start point after the first pick and changes only after the
    // second.
    EXPECT_EQ(win.status(), first);
    win.click(200, 0);
    EXPECT_EQ(win.status(), QString::fromUtf8("Укажите следующую точку (ЛКМ). ПКМ — меню."));
    // The menu's Undo drops the last pick without changing the prompt.
    win.right_menu(kUndo);
    // One pick is left after the Undo, so the next click at 200 brings the sign back to two
    // vertices, not three.
    EXPECT_EQ(line_sign_tool(mode_canvas(*win.w), LineFamily::networks).picks().size(), 1u);
    win.click(200, 0);
    win.right_menu(kFinish);
    ASSERT_EQ(win.mw.project().lines_networks_symbols.size(), 1u);
    EXPECT_EQ(win.status(), QString::fromUtf8("Выполнено: Создать Водопровод наземный"));
    ASSERT_FALSE(win.mw.project().undo_stack.empty());
    // The undo entry carries the same command name that the status line shows after its prefix.
    EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QString::fromUtf8("Создать Водопровод наземный"));

    // The sign keeps its own copy: moving survey point 2 leaves it.
    win.mw.project().points[1]->east = 250.0;
    EXPECT_DOUBLE_EQ(win.mw.project().lines_networks_symbols[0].vertices[1].east, 200.0);

    ASSERT_TRUE(project::save_project(win.mw).written);
    QString out, err;
    // Python's own JSON parser reads the saved file, so the check does not lean on the program's
    // loader. The %g format prints 200.0 as 200.
    const QString script = QStringLiteral(
        "import json,sys\n"
        "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
        "r=d['graphics']['lines_networks_symbols']\n"
        "print(len(r)); print(r[0]['symbol_id']); print(r[0]['block_name'])\n"
        "print(' '.join('%s:%g,%g'%(v['point_name'],v['east'],v['north']) for v in r[0]['vertices']))\n");
    ASSERT_EQ(test_support::run_python({QStringLiteral("-c"), script, project::project_file_path(win.mw.project())}, &out, &err), 0)
        << err.toStdString();
    // Survey point 2 stood at 250 when the project was saved, so the 200 here shows that the file
    // holds the sign's own coordinates.
    EXPECT_EQ(out.trimmed().split(QLatin1Char('\n')),
              (QStringList{QStringLiteral("1"), QString::fromUtf8("водопровод_наземный"),
                           QString::fromUtf8("водопровод наземный"), QStringLiteral("1:0,0 2:200,0")}));

    // The survey point was moved by direct assignment, which left no undo entry, so the last
    // action is still the sign's creation.
    win.mw.undo_last_action();
    EXPECT_TRUE(win.mw.project().lines_networks_symbols.empty());
    win.mw.redo_last_action();
    ASSERT_EQ(win.mw.project().lines_networks_symbols.size(), 1u);

    // The repeat starts the same sign again.
    win.mw.invoke_repeat_last_command();
    EXPECT_TRUE(win.w->tools().is(ToolId::lines_networks_draw));
    EXPECT_EQ(line_sign_tool(mode_canvas(*win.w), LineFamily::networks).symbol_id(), QString::fromUtf8("водопровод_наземный"));
}

// Undo of a creation must recognise the record it made by its content, not merely by its place in
// the list. If the record there differs, it stays and the status line reports the failed undo.
TEST(LineSignWindow, UndoTakesOnlyItsOwnRecord)
{
    Window win;
    win.points({{"1", 0, 0}, {"2", 20, 0}});
    win.choose(win.mw._lines_railways_menu_actions, "железные_дороги");
    win.click(0, 0);
    win.click(20, 0);
    win.right_menu(kFinish);
    ASSERT_EQ(win.mw.project().lines_railways_symbols.size(), 1u);
    // Another edit replaced the record at that place.
    LineSignRecord other = win.mw.project().lines_railways_symbols[0];
    // A north of 5 instead of 0 in one vertex is enough to make this a different record at the
    // same index.
    other.vertices[1].north = 5.0;
    win.mw.project().lines_railways_symbols.assign({other});
    win.mw.undo_last_action();
    ASSERT_EQ(win.mw.project().lines_railways_symbols.size(), 1u);
    EXPECT_DOUBLE_EQ(win.mw.project().lines_railways_symbols[0].vertices[1].north, 5.0);
    EXPECT_TRUE(win.status().startsWith(QString::fromUtf8("Ошибка отмены: Создать Железные дороги")))
        << win.status().toStdString();
}

// Starting a tool of another family ends the current one and discards its unfinished picks without
// creating a sign.
TEST(LineSignWindow, AnotherModeDropsThePicks)
{
    Window win;
    win.points({{"1", 0, 0}, {"2", 20, 0}});
    win.choose(win.mw._lines_networks_menu_actions, "газопровод_наземный");
    win.click(0, 0);
    win.choose(win.mw._lines_fences_menu_actions, "ограды_деревянные");
    EXPECT_FALSE(win.w->tools().is(ToolId::lines_networks_draw));
    EXPECT_TRUE(win.w->tools().is(ToolId::lines_fences_draw));
    // This asks the networks tool itself, which is no longer active, so picks left behind in it
    // would show.
    EXPECT_TRUE(line_sign_tool(mode_canvas(*win.w), LineFamily::networks).picks().empty());
    EXPECT_TRUE(win.mw.project().lines_networks_symbols.empty());
}

TEST(LineSignWindow, MenusInEnglishAllEnabled)
{
    Window win;
    // Assigning the language does not retitle the menus by itself; update_ui_language applies it.
    win.mw.language = QStringLiteral("English");
    win.mw.update_ui_language();
    EXPECT_EQ(win.mw._symbols_heading_linear->text(), QStringLiteral("Linear symbols"));
    EXPECT_EQ(win.mw.lines_networks_menu->title(), QStringLiteral("Utility networks"));
    EXPECT_EQ(win.mw.lines_fences_menu->title(), QStringLiteral("Fences"));
    EXPECT_EQ(win.mw.lines_vegetation_menu->title(), QStringLiteral("Vegetation plantation strips"));
    // The positions used below (5 in the fences, 0 and 12 in the networks) depend on the order of
    // entries, so a new entry can shift them as well as change these counts.
    EXPECT_EQ(win.mw.lines_networks_menu->actions().size(), 14);
    EXPECT_EQ(win.mw.lines_fences_menu->actions().size(), 12);
    EXPECT_EQ(win.mw.lines_vegetation_menu->actions().size(), 3);
    EXPECT_EQ(win.mw.lines_fences_menu->actions()[5]->text(), QStringLiteral("Wooden fences"));
    for (QMenu* m : {win.mw.lines_networks_menu, win.mw.lines_fences_menu, win.mw.lines_vegetation_menu})
        for (QAction* a : m->actions()) {
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
            EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        }
    // The pictures show the signs: a blue pipeline and a red cable differ.
    const QImage water = win.mw.lines_networks_menu->actions()[0]->icon().pixmap(18, 18).toImage();
    const QImage cable = win.mw.lines_networks_menu->actions()[12]->icon().pixmap(18, 18).toImage();
    EXPECT_NE(water, cable);
    EXPECT_EQ(water.size(), QSize(18, 18));
    int blue = 0;  // the 1.5 px line on white: pure blue hue, mostly covered
    for (int x = 0; x < water.width(); ++x)
        for (int y = 0; y < water.height(); ++y) {
            const QRgb c = water.pixel(x, y);
            // Blue blended over white keeps blue at 255 and leaves red and green equal: three
            // quarters covered gives about (64, 64, 255). Requiring red below 128 counts only
            // pixels more than half covered.
            blue += qBlue(c) == 255 && qRed(c) == qGreen(c) && qRed(c) < 128 ? 1 : 0;
        }
    EXPECT_GE(blue, 8) << "the pipeline's blue";
    // Walls and railways follow the vegetation submenu in the Symbols menu itself.
    const QList<QAction*> top = win.mw.symbols_menu->actions();
    const int veg = top.indexOf(win.mw.lines_vegetation_menu->menuAction());
    // A missing submenu gives -1, and the checks below would then silently look at the first two
    // entries.
    ASSERT_GE(veg, 0);
    EXPECT_EQ(top[veg + 1]->text(), QStringLiteral("Retaining walls (stone, concrete, reinforced concrete)"));
    EXPECT_EQ(top[veg + 2]->text(), QStringLiteral("Railways"));
    EXPECT_TRUE(top[veg + 1]->isEnabled());
    EXPECT_TRUE(top[veg + 2]->isEnabled());
}

// Draws a three-vertex sign, then checks its scene object and grips, its colour on the rendered
// plan and its highlight once selected.
TEST(LineSignWindow, StoredSignIsPaintedPickableAndHasVertexGrips)
{
    Window win;
    win.points({{"1", 0, 0}, {"2", 100, 0}, {"3", 100, 60}});
    win.choose(win.mw._lines_networks_menu_actions, "водопровод_наземный");
    win.click(0, 0);
    win.click(100, 0);
    win.click(100, 60);
    win.right_menu(kFinish);
    ASSERT_EQ(win.mw.project().lines_networks_symbols.size(), 1u);
    // The key is the family's name with the record's index in its list, here the first.
    const SceneObjectKey key = scene_key("lines_networks", {qint64(0)});
    const auto o = win.w->scene()._get_scene_object_by_key(key);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->control_points.size(), 3u);
    // The indices are optional, so their presence is checked before they are dereferenced.
    ASSERT_TRUE(o->control_point_indices);
    EXPECT_EQ(*o->control_point_indices, (std::vector<int>{0, 1, 2}));

    // The plan shows the pipeline in its blue along the surveyed line.
    auto blue_pixels_near = [&](double e, double n) {
        // Each call renders the widget anew, so the count reflects the state at that moment.
        QImage img(win.w->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        win.w->render(&img);
        const QPoint c = win.at(e, n);
        int count = 0;
        // A square of 7 by 7 pixels around the point allows for rounding to whole pixels and for
        // the thickness of the line.
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy) {
                const QColor px = img.pixelColor(c + QPoint(dx, dy));
                count += px.blue() > 200 && px.red() < 80 && px.green() < 80;
            }
        return count;
    };
    EXPECT_GT(blue_pixels_near(40, 0), 0);
    EXPECT_GT(blue_pixels_near(100, 30), 0);
    // This point lies 30 units from the first leg and 50 from the second, so blue here would mean
    // that the counter reacts to something other than the sign.
    EXPECT_EQ(blue_pixels_near(50, 30), 0);

    // Selected, it is drawn again in the selection blue (a line between pixel rows blends
    // into them, so a shade near that blue counts).
    auto selection_pixels_near = [&](double e, double n) {
        QImage img(win.w->size(), QImage::Format_ARGB32);
        img.fill(Qt::white);
        win.w->render(&img);
        const QPoint c = win.at(e, n);
        int count = 0;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
            {
                const QColor px = img.pixelColor(c + QPoint(dx, dy));
                // Accepts green from 100 to 140, while the pipeline's own blue is counted above
                // only with green below 80, so no pixel can pass both tests.
                count += px.red() < 30 && std::abs(px.green() - 120) <= 20 && px.blue() > 230;
            }
        return count;
    };
    // None before the selection, so the pixels found afterwards come from the highlight.
    EXPECT_EQ(selection_pixels_near(40, 0), 0);
    win.w->selection().selected_scene_object_keys = {key};
    win.w->update();
    EXPECT_GT(selection_pixels_near(40, 0), 0);
}

// Drags the middle vertex of a selected sign with real mouse events and checks where it lands,
// that the whole drag is one undo entry and that undo restores the old place.
TEST(LineSignWindow, VertexGripDragMovesTheSignAsOneUndoStep)
{
    Window win;
    win.points({{"1", 0, 0}, {"2", 40, 20}, {"3", 80, 0}});
    LineSignRecord r;
    r.symbol_id = QString::fromUtf8("ограды_деревянные");
    r.block_name = QString::fromUtf8("ограды деревянные");
    r.vertices = {{QStringLiteral("1"), 0, 0}, {QStringLiteral("2"), 40, 20}, {QStringLiteral("3"), 80, 0}};
    // The record goes straight into the project without a command, so the undo stack stays empty
    // until the drag.
    win.mw.project().lines_fences_symbols.push_back(r);
    win.w->tools().start(ToolId::edit_select);
    win.w->selection().selected_scene_object_keys = {scene_key("lines_fences", {qint64(0)})};
    // The record was added behind the canvas's back, so the cache of selectable objects is dropped
    // before the press looks for a grip.
    win.w->scene()._invalidate_selectable_scene_cache();
    // Follows Qt's rule for mouse events: a move names no button of its own, and the held buttons
    // are those down after the event, so a release passes none.
    auto mouse = [&](QEvent::Type type, const QPoint& pos, Qt::MouseButtons held) {
        QMouseEvent e(type, pos, win.w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(win.w, &e);
    };
    // Away from the survey points, so the drop is free.
    mouse(QEvent::MouseButtonPress, win.at(40, 20), Qt::LeftButton);
    mouse(QEvent::MouseMove, win.at(45, 25), Qt::LeftButton);
    // A second move before the release shows that intermediate positions add no undo entries of
    // their own.
    mouse(QEvent::MouseMove, win.at(50, 32), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, win.at(50, 32), Qt::NoButton);
    // The drop point is a whole pixel, so its world position may differ slightly from (50, 32).
    // Mapping that pixel back gives the value the vertex must match.
    const QPointF want = *win.w->_screen_to_world_east_north(QPointF(win.at(50, 32)));
    const LineSignVertex& v = win.mw.project().lines_fences_symbols[0].vertices[1];
    EXPECT_NEAR(v.east, want.x(), 1e-9);
    EXPECT_NEAR(v.north, want.y(), 1e-9);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    win.mw.undo_last_action();
    EXPECT_DOUBLE_EQ(win.mw.project().lines_fences_symbols[0].vertices[1].east, 40.0);
    EXPECT_DOUBLE_EQ(win.mw.project().lines_fences_symbols[0].vertices[1].north, 20.0);
}
