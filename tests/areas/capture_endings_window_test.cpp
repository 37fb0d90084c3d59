// How area and line-sign captures end, through the real window: the menu's Finish stores
// the picked contour as one exact undo step; every ending that stores nothing says so or
// takes its prompt off the status bar, so no click lands under a stale prompt.
#include "app/main_window.h"
#include "canvas/mode_canvas.h"
#include "app/runtime_bootstrap.h"
#include "areas/area_capture_canvas_gui.h"
#include "areas/area_capture_tool.h"
#include "areas/area_menus.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/isolated_settings.h"
#include "common/project_window.h"
#include "common/tool_menu.h"
#include "input/mode_services.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

constexpr double E0 = 7400000.0, N0 = 6172000.0;

QString u(const char* s) { return QString::fromUtf8(s); }

struct Window : ProjectWindow {
    IsolatedSettings settings;
    PointPtr p1, p2, p3, p4, p5;
    Window()
    {
        // A 40 m square and a point on its bottom edge's line, at survey coordinates.
        p1 = make_point("1", N0, E0, 100.0);
        p2 = make_point("2", N0, E0 + 40, 101.0);
        p3 = make_point("3", N0 + 40, E0 + 40, 102.0);
        p4 = make_point("4", N0 + 40, E0, 103.0);
        p5 = make_point("5", N0, E0 + 20, 104.0);
        mw.project().points.assign(std::vector<PointPtr>{p1, p2, p3, p4, p5});
        w->fit_to_content();
        w->update();
    }
    ~Window() { drawing_tools::menu_hook = nullptr; }
    void click(const PointPtr& p) { canvas_press_release(w, Qt::LeftButton, at(p->east, p->north)); }
    QStringList right_menu(const QString& item)
    {
        return answer_tool_menu([&] { canvas_press_release(w, Qt::RightButton, QPoint(20, 20)); }, item);
    }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

const QString kFinish = u("Завершить");
const QString kExit = u("Выйти");

struct FinishCase {
    const char* kind;
    ModelList<AreaSymbolRecord> Project::*list;
    void (MainWindow::*menu)();
};

const FinishCase kFinishKinds[] = {
    {"lawn", &Project::lawn_areas, &MainWindow::menu_symbols_lawn},
    {"bush", &Project::bush_areas, &MainWindow::menu_symbols_bushes},
    {"stone", &Project::stone_areas, &MainWindow::menu_symbols_stones},
    {"gravel", &Project::gravel_areas, &MainWindow::menu_symbols_gravel},
    {"boulder", &Project::boulder_areas, &MainWindow::menu_symbols_boulder},
    {"talus", &Project::talus_areas, &MainWindow::menu_symbols_talus},
};

} // namespace

TEST(CaptureEndings, FinishStoresThePickedContourAsOneExactUndoStep)
{
    for (const FinishCase& c : kFinishKinds) {
        SCOPED_TRACE(c.kind);
        Window win;
        (win.mw.*c.menu)();
        for (const PointPtr& p : {win.p1, win.p2, win.p3, win.p4})
            win.click(p);
        win.right_menu(kFinish);
        const ModelList<AreaSymbolRecord>& list = win.mw.project().*c.list;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].contour, (std::vector<PointPtr>{win.p1, win.p2, win.p3, win.p4}));
        EXPECT_TRUE(win.status().startsWith(u("Выполнено: "))) << win.status().toStdString();
        EXPECT_EQ(win.w->tools().active(), ToolId::none);
        EXPECT_EQ(win.mw.project().undo_stack.size(), 1u);
        // Talus circles generated once, as a closing click makes them: redo brings back the
        // very same circles.
        const std::vector<TalusCircle> circles = list[0].circles;
        EXPECT_EQ(circles.empty(), std::string(c.kind) != "talus");
        win.mw.undo_last_action();
        EXPECT_TRUE(list.empty());
        win.mw.redo_last_action();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].contour, (std::vector<PointPtr>{win.p1, win.p2, win.p3, win.p4}));
        ASSERT_EQ(list[0].circles.size(), circles.size());
        for (std::size_t i = 0; i < circles.size(); ++i)
            EXPECT_TRUE(list[0].circles[i].x == circles[i].x && list[0].circles[i].y == circles[i].y);
    }
}

// Finish with too few points, or with points that enclose nothing, leaves and says why;
// a closing click on such picks is refused with a word and taken as a pick.
TEST(CaptureEndings, FinishWithNothingToStoreSaysSo)
{
    struct Case {
        std::vector<int> picks;
        const char* message;
    } cases[] = {
        {{1, 2}, "Контур не сохранён: нужно не менее трёх точек."},
        {{}, "Контур не сохранён: нужно не менее трёх точек."},
        {{1, 5, 2}, "Контур не сохранён: он не охватывает площади (точки на одной линии)."},
    };
    for (const Case& c : cases) {
        Window win;
        const PointPtr pts[] = {nullptr, win.p1, win.p2, win.p3, win.p4, win.p5};
        win.mw.menu_symbols_stones();
        for (int i : c.picks)
            win.click(pts[i]);
        win.right_menu(kFinish);
        EXPECT_TRUE(win.mw.project().stone_areas.empty());
        EXPECT_FALSE(win.w->tools().is(ToolId::stone_contour));
        EXPECT_EQ(win.status(), u(c.message));
        EXPECT_TRUE(win.mw.project().undo_stack.empty());
    }
    Window win;
    win.mw.menu_symbols_lawn();
    for (const PointPtr& p : {win.p1, win.p5, win.p2, win.p1})
        win.click(p);
    EXPECT_TRUE(win.mw.project().lawn_areas.empty());
    EXPECT_EQ(win.status(), u("Контур не замкнут: он не охватывает площади. Укажите точку вне линии."));
    EXPECT_EQ(area_capture_tool(mode_canvas(*win.w), "lawn")->picks().size(), 4u);
}

TEST(CaptureEndings, ExitEscAndTheDeleteModesRightButtonTakeTheirPromptAway)
{
    {
        Window win;
        win.mw.menu_symbols_garden();
        ASSERT_FALSE(win.status().isEmpty());
        win.click(win.p1);
        win.right_menu(kExit);
        EXPECT_FALSE(win.w->tools().is(ToolId::garden_contour));
        EXPECT_EQ(win.status(), QString());
    }
    {
        Window win;
        win.mw.menu_symbols_forest();
        ASSERT_FALSE(win.status().isEmpty());
        win.click(win.p1);
        win.key(Qt::Key_Escape);
        EXPECT_FALSE(win.w->tools().is(ToolId::forest_contour));
        EXPECT_EQ(win.status(), QString());
    }
    {
        Window win;
        AreaSymbolRecord r;
        r.contour = {win.p1, win.p2, win.p3};
        win.mw.project().forest_areas.push_back(r);
        win.mw.menu_symbols_delete_symbol();
        ASSERT_TRUE(win.w->tools().is(ToolId::lawn_delete));
        ASSERT_EQ(win.status(), delete_area_symbol_prompt(*win.w->workbench()));
        canvas_press_release(win.w, Qt::RightButton, QPoint(20, 20));
        EXPECT_FALSE(win.w->tools().is(ToolId::lawn_delete));
        EXPECT_EQ(win.status(), QString());
    }
}

TEST(CaptureEndings, LineSignFinishWithOnePickSaysNothingWasStored)
{
    Window win;
    win.mw._lines_networks_menu_actions.at(u("водопровод_наземный"))->trigger();
    ASSERT_TRUE(win.w->tools().is(ToolId::lines_networks_draw));
    win.click(win.p1);
    win.right_menu(kFinish);
    EXPECT_FALSE(win.w->tools().is(ToolId::lines_networks_draw));
    EXPECT_TRUE(win.mw.project().lines_networks_symbols.empty());
    EXPECT_EQ(win.status(), u("Линейный знак не сохранён: нужно не менее двух точек."));
}

// With reed and boulder figure files that cannot be used the areas are stored and shown
// by their outlines; the status bar says which figure was not found.
TEST(CaptureEndings, MissingPatternFigureIsNamedAfterTheStore)
{
    QTemporaryDir program;
    QDir(program.path()).mkpath(u("условные_знаки"));
    for (const auto& [name, text] : {std::pair<const char*, const char*>{"камыш.json", "not json"},
                                     std::pair<const char*, const char*>{"валун.json", "{}"}}) {
        QFile f(QDir(program.path()).filePath(u("условные_знаки/") + u(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    keep_program_folder_in(program.path());
    for (const auto& [kind, file] : {std::pair<const char*, const char*>{"reed", "камыш.json"},
                                     std::pair<const char*, const char*>{"boulder", "валун.json"}}) {
        Window win;
        ASSERT_TRUE(start_area_contour_mode(mode_canvas(*win.w), kind));
        for (const PointPtr& p : {win.p1, win.p2, win.p3, win.p4, win.p1})
            win.click(p);
        EXPECT_EQ(win.mw.project().undo_stack.size(), 1u) << kind;
        EXPECT_TRUE(win.status().startsWith(u("Выполнено: "))) << win.status().toStdString();
        EXPECT_TRUE(win.status().contains(u("Узор не нарисован: файл фигуры «%1» не найден или не читается").arg(u(file))))
            << win.status().toStdString();
    }
    keep_program_folder_in(QString());
}

// An area stored whose pattern the builders refuse shows its outline only, and the status
// bar says why after the store: a 6 km square passes the node cap of every kind here
// (grass 6 x 12 m: 1001 x 502 nodes; bush 10 m: 601 x 602; gravel 5 m; talus at least
// 1.3 m), and at 1:50 no pattern is laid out at all. A 60 m square at 1:1000 says nothing.
TEST(CaptureEndings, OutlineOnlyAreasSayWhyAfterTheStore)
{
    struct Case {
        const char* kind;
        double side; // m
        const char* scale;
        const char* note; // empty: no note
    } cases[] = {
        {"grass", 6000, "1000", "Узор не нарисован: площадь слишком велика для узора в этом масштабе (более 200000 узлов сетки); показан только контур."},
        {"bush", 6000, "1000", "Узор не нарисован: площадь слишком велика для узора в этом масштабе (более 200000 узлов сетки); показан только контур."},
        {"gravel", 6000, "1000", "Узор не нарисован: площадь слишком велика для узора в этом масштабе (более 200000 узлов сетки); показан только контур."},
        {"talus", 6000, "1000", "Узор не нарисован: площадь слишком велика для узора в этом масштабе (более 200000 узлов сетки); показан только контур."},
        {"lawn", 60, "50", "Узор не нарисован: масштаб съёмки крупнее 1:100, узор был бы слишком частым; показан только контур."},
        {"lawn", 60, "1000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + c.scale);
        Window win;
        const std::vector<PointPtr> square = {make_point("a", N0, E0, 0), make_point("b", N0, E0 + c.side, 0),
                                              make_point("c", N0 + c.side, E0 + c.side, 0),
                                              make_point("d", N0 + c.side, E0, 0)};
        win.mw.project().points.assign(square);
        win.mw.project().survey_scale = QString::fromLatin1(c.scale);
        win.w->fit_to_content();
        ASSERT_TRUE(start_area_contour_mode(mode_canvas(*win.w), c.kind));
        for (const PointPtr& p : {square[0], square[1], square[2], square[3], square[0]})
            win.click(p);
        const auto areas = win.mw.project().area_lists();
        std::size_t stored = 0;
        for (const ModelList<AreaSymbolRecord>* list : areas)
            stored += list->size();
        ASSERT_EQ(stored, 1u);
        EXPECT_TRUE(win.status().startsWith(u("Выполнено: "))) << win.status().toStdString();
        if (*c.note)
            EXPECT_TRUE(win.status().endsWith(u(" ") + u(c.note))) << win.status().toStdString();
        else
            EXPECT_FALSE(win.status().contains(u("Узор не нарисован"))) << win.status().toStdString();
        if (std::string(c.kind) == "talus")
            EXPECT_TRUE(win.mw.project().talus_areas[0].circles.empty());
    }
}

// Survey points collinear in their decimal coordinates need not be in binary: twice their
// area comes out near 1e-8 m². Such a closing is refused as one of no area; a landslide
// on them is stored, and the status bar says that only its line is drawn.
TEST(CaptureEndings, AContourOfRoundingAreaIsTakenAsOneOfNoArea)
{
    Window win;
    const PointPtr a = make_point("a", N0 + 0.1, E0 + 0.3, 0), b = make_point("b", N0 + 20.9, E0 + 10.7, 0),
                   c = make_point("c", N0 + 39.7, E0 + 20.1, 0);
    const double twice = (b->east - a->east) * (c->north - a->north) - (c->east - a->east) * (b->north - a->north);
    ASSERT_NE(twice, 0.0);
    ASSERT_LT(std::abs(twice), 1e-6);
    win.mw.project().points.assign({a, b, c, win.p3});
    win.w->fit_to_content();
    win.mw.menu_symbols_lawn();
    for (const PointPtr& p : {a, b, c, a})
        win.click(p);
    ASSERT_TRUE(win.mw.project().lawn_areas.empty());
    EXPECT_EQ(win.status(), u("Контур не замкнут: он не охватывает площади. Укажите точку вне линии."));
    win.right_menu(kFinish);
    EXPECT_TRUE(win.mw.project().lawn_areas.empty());
    EXPECT_EQ(win.status(), u("Контур не сохранён: он не охватывает площади (точки на одной линии)."));

    win.mw.menu_symbols_landslide();
    for (const PointPtr& p : {a, b, c, a})
        win.click(p);
    ASSERT_EQ(win.mw.project().landslide_areas.size(), 1u);
    EXPECT_TRUE(win.status().startsWith(u("Выполнено: "))) << win.status().toStdString();
    EXPECT_TRUE(win.status().endsWith(u(" Оползень сохранён, но его контур не охватывает площади (точки на одной "
                                        "линии): фон и горизонтали внутри не нарисованы, показана только линия.")))
        << win.status().toStdString();
    // A landslide that encloses an area says nothing more.
    win.mw.undo_last_action();
    win.mw.menu_symbols_landslide();
    for (const PointPtr& p : {a, b, win.p3, a})
        win.click(p);
    ASSERT_EQ(win.mw.project().landslide_areas.size(), 1u);
    EXPECT_FALSE(win.status().contains(u("Оползень сохранён"))) << win.status().toStdString();
}
