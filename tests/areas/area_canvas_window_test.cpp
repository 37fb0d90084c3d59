// Vegetation captures and area deletion through the real canvas events of the main
// window: presses, the right-button menu, Esc, the picks' preview, the stop table and the
// combined delete mode.
#include "app/main_window.h"
#include "canvas/mode_canvas.h"
#include "areas/area_capture_canvas_gui.h"
#include "areas/area_delete_chains_gui.h"
#include "areas/area_tool_states.h"
#include "areas/symbol_mode_stops_gui.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/isolated_settings.h"
#include "common/project_window.h"
#include "common/tool_menu.h"
#include "input/cursor_image.h"
#include "input/mode_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QStatusBar>

#include <cmath>

namespace {

// The tests give plan positions as small offsets from this base, so E0 + 5, N0 + 5 is the middle
// of the point square. Mind the argument order: make_point takes north first, while at() and
// to_screen_coords take east first.
constexpr double E0 = 412000.0, N0 = 6172000.0;

// Each test, and each block or loop pass inside one, builds its own Window, so stored areas, picks
// and undo steps do not carry over. The mw, w, at() and status() used here come from the base.
struct Window : ProjectWindow {
    IsolatedSettings settings;
    // Kept beside the project's own list so that the tests can compare a stored contour with the
    // very points that were clicked, not just with equal coordinates.
    PointPtr p1, p2, p3, p4;
    Window()
    {
        // 1 (0, 0), 2 (10, 0), 3 (10, 10) and 4 (0, 10) at seven-digit coordinates.
        p1 = make_point("1", N0, E0, 100.0);
        p2 = make_point("2", N0, E0 + 10, 100.0);
        p3 = make_point("3", N0 + 10, E0 + 10, 100.0);
        p4 = make_point("4", N0 + 10, E0, 100.0);
        mw.project().points.assign(std::vector<PointPtr>{p1, p2, p3, p4});
        // The points were put straight into the project, without a command, so the canvas is asked
        // for a repaint here.
        w->update();
    }
    // The hook does not belong to this window and outlives it. Clearing it here keeps a menu
    // answer left by one test from being called in the next.
    ~Window() { drawing_tools::menu_hook = nullptr; }
    // The unrounded screen position, for the tests that measure a reach in pixels: offsets are
    // added to it before any rounding to a whole pixel.
    QPointF exact(const PointPtr& p) const { return w->_build_scene_state().to_screen_coords(p->east, p->north); }
    void press(const QPoint& pos, Qt::MouseButton b = Qt::LeftButton) { canvas_press_release(w, b, pos); }
    void click(const PointPtr& p) { press(at(p->east, p->north)); }
    // Opens the tool menu with a right press, picks the entry named by item and returns the texts
    // the menu offered. One call can thus check the entries and act on one of them.
    QStringList right_menu(const QString& item = QString())
    {
        return answer_tool_menu([&] { press(QPoint(20, 20), Qt::RightButton); }, item);
    }
    // sendEvent delivers the key to the canvas before it returns, so the state can be checked on
    // the next line, and the event may live on the stack.
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Builds an area from (east, north) offsets, the reverse of make_point's order: {10, 0}
    // becomes north N0, east E0 + 10. The first corner is not repeated at the end, and the corners
    // are new points that the project's point list does not hold. Two corners are accepted as
    // well, which the edge picking test uses.
    AreaSymbolRecord square(std::initializer_list<std::pair<double, double>> corners)
    {
        AreaSymbolRecord r;
        for (const auto& [e, n] : corners)
            r.contour.push_back(make_point("", N0 + n, E0 + e, 100.0));
        return r;
    }
};

// The menu texts are compared literally and in order. The last entry depends on the capture: the
// forest one offers kExit even with three picks, the bush one offers kFinish with four.
const QString kUndo = QString::fromUtf8("Отменить");
const QString kContinue = QString::fromUtf8("Продолжить");
const QString kExit = QString::fromUtf8("Выйти");
const QString kFinish = QString::fromUtf8("Завершить");

// Counts exact matches only. Pixels blended by smoothing at the border of a line are left out, so
// the result is a lower bound of what was painted.
int count_colour(const QImage& img, const QColor& c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == c)
                ++n;
    return n;
}

} // namespace

TEST(AreaCaptureWindow, ForestThroughCanvasPressesIsOneUndoStepOfTheSamePoints)
{
    Window win;
    start_forest_contour_mode(mode_canvas(*win.w));
    ASSERT_TRUE(win.w->tools().is(ToolId::forest_contour));
    // Three clicks only collect picks. Nothing reaches the project until the contour is closed,
    // which the next two checks hold fast.
    for (const PointPtr& p : {win.p1, win.p2, win.p3})
        win.click(p);
    EXPECT_TRUE(win.mw.project().forest_areas.empty());
    EXPECT_EQ(win.w->area_tool_states().capture(QStringLiteral("forest")).selected_points.size(), 3u);
    // With three picks made, a click on the first one closes the contour instead of adding a
    // fourth pick. The stored contour therefore has three vertices, with p1 not repeated.
    win.click(win.p1);
    EXPECT_FALSE(win.w->tools().is(ToolId::forest_contour));
    EXPECT_TRUE(win.w->area_tool_states().capture(QStringLiteral("forest")).selected_points.empty());
    ASSERT_EQ(win.mw.project().forest_areas.size(), 1u);
    EXPECT_EQ(win.mw.project().forest_areas[0].contour, (std::vector<PointPtr>{win.p1, win.p2, win.p3}));
    EXPECT_EQ(win.status(), QString::fromUtf8("Выполнено: Лес высокоствольный"));
    EXPECT_EQ(win.mw.last_command_name, QString::fromUtf8("Лес высокоствольный"));
    // The stored name alone would not make the command repeatable; there must also be a callable
    // function behind it.
    EXPECT_TRUE(static_cast<bool>(win.mw.last_command_function));
    win.mw.undo_last_action();
    EXPECT_TRUE(win.mw.project().forest_areas.empty());
    EXPECT_EQ(win.status(), QString::fromUtf8("Отменено: Лес высокоствольный"));
    win.mw.redo_last_action();
    ASSERT_EQ(win.mw.project().forest_areas.size(), 1u);
    // Redo must bring back an area that still refers to the project's own point p3, not to a copy
    // of it.
    EXPECT_EQ(win.mw.project().forest_areas[0].contour[2], win.p3);
}

TEST(AreaCaptureWindow, ReachOfAPressIsFifteenPixels)
{
    Window win;
    // The plan sits on whole pixels here, so the offsets below are the distances.
    const QPointF s = win.exact(win.p2);
    // If the point fell between pixels, rounding would shift the distances by a fraction of a
    // pixel and the check at the exact limit would mean nothing. Hence an assert that ends the
    // test.
    ASSERT_DOUBLE_EQ(s.x(), std::round(s.x()));
    ASSERT_DOUBLE_EQ(s.y(), std::round(s.y()));
    const QPoint at = s.toPoint();
    start_grass_contour_mode(mode_canvas(*win.w));
    // 16 px straight down and 16 px straight left both miss, one pixel beyond the reach.
    win.press(at + QPoint(0, 16));
    win.press(at + QPoint(-16, 0));
    EXPECT_TRUE(win.w->area_tool_states().capture(QStringLiteral("grass")).selected_points.empty());
    // The offset (9, 12) lies at sqrt(81 + 144) = 15 px, exactly on the limit, and still picks the
    // point: the reach is inclusive and measured as a straight distance, not per axis.
    win.press(at + QPoint(9, 12));
    ASSERT_EQ(win.w->area_tool_states().capture(QStringLiteral("grass")).selected_points.size(), 1u);
    EXPECT_EQ(area_capture_tool(mode_canvas(*win.w), "grass")->picks()[0], win.p2);
    EXPECT_TRUE(win.w->tools().is(ToolId::grass_contour));
}

TEST(AreaCaptureWindow, ExitEscapeAndDegenerateContoursStoreNothing)
{
    {
        Window win;
        start_forest_contour_mode(mode_canvas(*win.w));
        win.click(win.p1);
        win.click(win.p2);
        win.click(win.p3);
        // Undo drops the last of the three picks and the capture goes on with two; it does not
        // touch the project's undo stack, as no area has been stored yet.
        EXPECT_EQ(win.right_menu(kUndo), (QStringList{kUndo, kContinue, kExit}));
        EXPECT_EQ(win.w->area_tool_states().capture(QStringLiteral("forest")).selected_points.size(), 2u);
        EXPECT_EQ(win.right_menu(kExit), (QStringList{kUndo, kContinue, kExit}));
        EXPECT_FALSE(win.w->tools().is(ToolId::forest_contour));
        EXPECT_TRUE(win.mw.project().forest_areas.empty());
    }
    for (const char* kind : {"forest", "forest_regrowth", "windfall"}) {
        Window win;
        ASSERT_TRUE(start_area_contour_mode(mode_canvas(*win.w), kind));
        win.click(win.p1);
        win.click(win.p2);
        win.click(win.p3);
        win.key(Qt::Key_Escape);
        // Escape throws the picks away, but the survey points they referred to stay in the
        // project.
        EXPECT_FALSE(win.mw.project().points.empty());
        EXPECT_EQ(area_capture_tool(mode_canvas(*win.w), kind)->active(), false) << kind;
        win.click(win.p1);  // the capture has ended: nothing closes
        EXPECT_TRUE(win.mw.project().forest_areas.empty() && win.mw.project().forest_regrowth_areas.empty() &&
                    win.mw.project().windfall_areas.empty())
            << kind;
    }
    {
        // Bush: Finish stores the picked contour, as a click on its first point would.
        Window win;
        start_bush_contour_mode(mode_canvas(*win.w));
        for (const PointPtr& p : {win.p1, win.p2, win.p3, win.p4})
            win.click(p);
        EXPECT_EQ(win.right_menu(kFinish), (QStringList{kUndo, kContinue, kFinish}));
        EXPECT_FALSE(win.w->tools().is(ToolId::bush_contour));
        ASSERT_EQ(win.mw.project().bush_areas.size(), 1u);
        EXPECT_EQ(win.mw.project().bush_areas[0].contour, (std::vector<PointPtr>{win.p1, win.p2, win.p3, win.p4}));
    }
    {
        // A, B, A then A: three picks but only two points, nothing enclosed.
        Window win;
        start_lawn_contour_mode(mode_canvas(*win.w));
        // The third click lands on the first pick, but with two picks there is nothing to close,
        // so p1 is added again. The fourth finds three picks and could close, yet they name only
        // two different points: nothing is stored, the capture stays on and the picks remain
        // three.
        for (const PointPtr& p : {win.p1, win.p2, win.p1, win.p1})
            win.click(p);
        EXPECT_TRUE(win.mw.project().lawn_areas.empty());
        EXPECT_TRUE(win.w->tools().is(ToolId::lawn_contour));
        EXPECT_EQ(win.w->area_tool_states().capture(QStringLiteral("lawn")).selected_points.size(), 3u);
    }
}

TEST(AreaCaptureWindow, BlockFamilyStoresItsPendingSymbolThroughItsPressHandler)
{
    Window win;
    // No pending symbol: nothing starts, the running capture goes on.
    start_grass_contour_mode(mode_canvas(*win.w));
    // The refusal must come before the running capture is stopped; otherwise a start that leads
    // nowhere would cost the user the grass picks.
    start_forest_dxf_contour_mode(mode_canvas(*win.w));
    EXPECT_FALSE(win.w->tools().is(ToolId::forest_dxf_contour));
    EXPECT_TRUE(win.w->tools().is(ToolId::grass_contour));

    // The symbol is chosen before the mode starts. The start takes it over as the active symbol,
    // which stays set while picking and is cleared once the area is stored.
    win.w->area_tool_states().capture(QStringLiteral("forest_dxf")).pending_symbol_id = QStringLiteral("forest_crooked");
    start_forest_dxf_contour_mode(mode_canvas(*win.w));
    EXPECT_FALSE(win.w->tools().is(ToolId::grass_contour));
    ASSERT_TRUE(win.w->tools().is(ToolId::forest_dxf_contour));
    EXPECT_EQ(win.w->area_tool_states().capture(QStringLiteral("forest_dxf")).active_symbol_id, QStringLiteral("forest_crooked"));
    // Five clicks give four vertices, since the last one, on p1, only closes the contour.
    for (const PointPtr& p : {win.p1, win.p2, win.p3, win.p4, win.p1})
        win.click(p);
    ASSERT_EQ(win.mw.project().forest_dxf_areas.size(), 1u);
    const AreaSymbolRecord& r = win.mw.project().forest_dxf_areas[0];
    // The symbol id decides both the block name kept in the record and the name of the undo step,
    // so the two are checked against the one id.
    EXPECT_EQ(r.block_name, QString::fromUtf8("370_Криволесье"));
    EXPECT_EQ(r.symbol_id, QStringLiteral("forest_crooked"));
    EXPECT_EQ(r.contour.size(), 4u);
    ASSERT_FALSE(win.mw.project().undo_stack.empty());
    EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QString::fromUtf8("Криволесье"));
    EXPECT_FALSE(win.w->tools().is(ToolId::forest_dxf_contour));
    EXPECT_FALSE(win.w->area_tool_states().capture(QStringLiteral("forest_dxf")).active_symbol_id.has_value());
}

TEST(AreaCaptureWindow, PicksArePaintedWhileTheCaptureRuns)
{
    Window win;
    const QColor green(0, 200, 0);
    start_forest_contour_mode(mode_canvas(*win.w));
    win.click(win.p1);
    win.click(win.p3);
    // grab() paints the canvas at once, so no event loop has to run between the click and the
    // count.
    const int shown = count_colour(win.w->grab().toImage(), green);
    EXPECT_GT(shown, 100);  // the edge 1-3 and two rings
    win.key(Qt::Key_Escape);
    // Zero also shows that nothing else on the canvas uses this exact green, so the count above
    // came from the preview alone.
    EXPECT_EQ(count_colour(win.w->grab().toImage(), green), 0);
}

TEST(AreaCaptureWindow, StopTableEndsEveryCaptureThatIsOn)
{
    Window win;
    // The size and three positions pin the table's order. Adding, removing or moving an entry
    // makes these checks fail and has to be followed here.
    ASSERT_EQ(SYMBOL_MODE_STOPS().size(), 48u);
    EXPECT_STREQ(SYMBOL_MODE_STOPS().front().flag_name, "forest_contour_mode");
    EXPECT_STREQ(SYMBOL_MODE_STOPS()[22].flag_name, "landslide_contour_mode");
    EXPECT_STREQ(SYMBOL_MODE_STOPS().back().flag_name, "lawn_delete_mode");
    deactivate_symbol_modes(mode_canvas(*win.w));  // nothing on: nothing happens
    start_reed_contour_mode(mode_canvas(*win.w));
    win.click(win.p1);
    deactivate_symbol_modes(mode_canvas(*win.w));
    EXPECT_FALSE(win.w->tools().is(ToolId::reed_contour));
    EXPECT_TRUE(area_capture_tool(mode_canvas(*win.w), "reed")->picks().empty());
    // The tool is switched on directly, so it has no picks and none of its start's other effects.
    // The stop table must cope with that state too.
    win.w->tools().start(ToolId::bog_contour);  // a mode on without its start, as a stand-in capture leaves it
    deactivate_symbol_modes(mode_canvas(*win.w));
    EXPECT_FALSE(win.w->tools().is(ToolId::bog_contour));
}

TEST(AreaDeleteWindow, OneClickOfTheCombinedModeDeletesTheFirstAreaOfItsChain)
{
    Window win;
    // A windfall area inside a lawn area, both under the click.
    win.mw.project().lawn_areas.push_back(win.square({{-20, -20}, {30, -20}, {30, 30}, {-20, 30}}));
    // The click at (5, 5) is inside both areas. The lawn mode's chain begins with windfall, so the
    // windfall area goes first although the mode is named after lawn.
    win.mw.project().windfall_areas.push_back(win.square({{1, 1}, {9, 1}, {9, 9}, {1, 9}}));
    start_delete_lawn_mode(mode_canvas(*win.w));
    ASSERT_TRUE(win.w->tools().is(ToolId::lawn_delete));
    win.press(win.at(E0 + 5, N0 + 5));
    EXPECT_TRUE(win.mw.project().windfall_areas.empty());
    EXPECT_EQ(win.mw.project().lawn_areas.size(), 1u);
    EXPECT_FALSE(win.w->tools().is(ToolId::lawn_delete));
    EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QString::fromUtf8("Удалить площадной знак"));
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().windfall_areas.size(), 1u);

    // Over no area the mode stays on; a right press leaves it.
    start_delete_lawn_mode(mode_canvas(*win.w));
    // The lawn area reaches only from -20 to 30 on both axes, so (200, 200) hits nothing.
    win.press(win.at(E0 + 200, N0 + 200));
    EXPECT_TRUE(win.w->tools().is(ToolId::lawn_delete));
    EXPECT_EQ(win.mw.project().windfall_areas.size(), 1u);
    win.press(QPoint(5, 5), Qt::RightButton);
    EXPECT_FALSE(win.w->tools().is(ToolId::lawn_delete));
}

TEST(AreaDeleteWindow, ChainsOrderKindsAndSkipWhatTheyCannotDelete)
{
    // Reed comes before garden in the special group.
    std::vector<QString> chain = area_delete_chain("grass_delete_mode");
    // The order matters, not just the members: the first kind in the list with an area under the
    // click is the one that loses it.
    EXPECT_EQ(chain, (std::vector<QString>{"windfall", "clearcut", "aquatic_dxf", "garden_dxf", "herb_dxf", "bush_dxf",
                                           "forest_dxf", "forest_regrowth", "grass", "tall_grass", "reed"}));
    chain = area_delete_chain("lawn_delete_mode");
    EXPECT_EQ(chain.size(), 27u);
    EXPECT_EQ(chain.front(), "windfall");
    EXPECT_EQ(chain.back(), "bog");
    // An unknown mode name gives an empty chain rather than an error.
    EXPECT_TRUE(area_delete_chain("no_such_mode").empty());

    Window win;
    win.mw.project().garden_areas.push_back(win.square({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    win.mw.project().reed_areas.push_back(win.square({{2, 2}, {8, 2}, {8, 8}, {2, 8}}));
    win.mw.project().herb_dxf_areas.push_back(win.square({{100, 0}, {110, 0}}));  // two vertices: by edge only
    int stops = 0;
    const QPoint inside = win.at(E0 + 5, N0 + 5);
    // Stops are counted through a plain function and a static counter.
    static int* counter = nullptr;
    // Set anew on each run, because the static pointer outlives the local counter it points to.
    counter = &stops;
    // A static local can be used without a capture, which lets this lambda serve as a plain
    // function.
    const DeleteModeStop stop = [](ModeCanvas&) { ++*counter; };
    // Garden was stored first and is larger, but both contain the point and reed stands earlier in
    // the chain, so reed is deleted. The chain then stops after one area and calls stop once.
    EXPECT_TRUE(run_area_delete_chain(mode_canvas(*win.w), "stone_delete_mode", inside, stop));
    EXPECT_TRUE(win.mw.project().reed_areas.empty());
    EXPECT_EQ(win.mw.project().garden_areas.size(), 1u);
    EXPECT_EQ(stops, 1);

    // A 2-vertex herb area is found 8 px off its edge, not inside; its delete becomes the
    // repeatable last command.
    const QPointF edge = win.exact(win.mw.project().herb_dxf_areas[0].contour[0]);
    // The offset of 40 px moves along the edge, away from its end vertex, so only the distance
    // across the edge counts: 9 px misses and 8 px hits. The delete below uses -8, the same reach
    // on the other side.
    EXPECT_FALSE(pick_area_of_kind_at(mode_canvas(*win.w), "herb_dxf", (edge + QPointF(40, 9)).toPoint()));
    // The result is an index, so a hit on the first area is 0 and must stay distinct from no hit
    // at all.
    EXPECT_EQ(pick_area_of_kind_at(mode_canvas(*win.w), "herb_dxf", (edge + QPointF(40, 8)).toPoint()), std::size_t{0});
    EXPECT_TRUE(run_area_delete_chain(mode_canvas(*win.w), "bush_delete_mode", (edge + QPointF(40, -8)).toPoint(), stop));
    EXPECT_TRUE(win.mw.project().herb_dxf_areas.empty());
    EXPECT_EQ(win.mw.last_command_name, QString::fromUtf8("Удалить площадной знак"));
    // Overwrites the remembered command, so that the name checked after the undo can only have
    // been set by the undo itself.
    win.mw.set_last_command(QStringLiteral("other"), std::function<void()>([] {}));
    win.mw.undo_last_action();  // the undo registers the delete again
    EXPECT_EQ(win.mw.project().herb_dxf_areas.size(), 1u);
    EXPECT_EQ(win.mw.last_command_name, QString::fromUtf8("Удалить площадной знак"));
    win.mw.set_last_command(QStringLiteral("other"), std::function<void()>([] {}));
    ASSERT_TRUE(delete_area_of_kind(mode_canvas(*win.w), "garden", 0));  // a built-in kind registers nothing
    EXPECT_EQ(win.mw.last_command_name, QStringLiteral("other"));
    ASSERT_TRUE(delete_area_of_kind(mode_canvas(*win.w), "herb_dxf", 0));

    // An index outside the list deletes nothing.
    const std::size_t steps = win.mw.project().undo_stack.size();
    // Both lists were emptied just above, so index 0 already equals the length of the garden list.
    EXPECT_FALSE(delete_area_of_kind(mode_canvas(*win.w), "garden", 0)); // equal to the length
    EXPECT_FALSE(delete_area_of_kind(mode_canvas(*win.w), "herb_dxf", 1));
    EXPECT_FALSE(delete_area_of_kind(mode_canvas(*win.w), "garden", -1));
    EXPECT_FALSE(delete_area_of_kind(mode_canvas(*win.w), "landslide", 0));
    // A refused delete must not leave an undo step that would undo nothing.
    EXPECT_EQ(win.mw.project().undo_stack.size(), steps);
}

TEST(AreaCaptureWindow, CursorsAndDoubleClicks)
{
    Window win;
    // Images of different formats compare as unequal even when they look the same, so the cursor
    // is brought to one fixed format first.
    auto image = [&] { return win.w->cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    start_forest_contour_mode(mode_canvas(*win.w));
    EXPECT_EQ(win.w->cursor().shape(), Qt::BlankCursor);
    // The start leaves a blank cursor; the pointer image is checked only after a mouse move over
    // the canvas has set it. Tall grass below shows its plain cross without a move.
    canvas_move(win.w, QPoint(100, 100));
    EXPECT_EQ(image(), build_cursor_image(true));
    start_tall_grass_contour_mode(mode_canvas(*win.w));
    EXPECT_EQ(image(), build_cursor_image(false));

    // A double click is two presses: on a new point it adds the point once; on the first
    // point of three it closes with its first press.
    start_forest_contour_mode(mode_canvas(*win.w));
    // Follows the order in which Qt reports a double click: press, release, then a double-click
    // event in place of the second press, then a release. A handler for plain presses alone would
    // miss the second one.
    auto double_click = [&](const PointPtr& p) {
        const QPoint pos = win.at(p->east, p->north);
        win.press(pos);
        QMouseEvent d(QEvent::MouseButtonDblClick, pos, win.w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(win.w, &d);
        QMouseEvent r(QEvent::MouseButtonRelease, pos, win.w->mapToGlobal(pos), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(win.w, &r);
    };
    double_click(win.p1);
    double_click(win.p2);
    win.click(win.p3);
    // Five presses leave three picks, because a press on the point picked last adds nothing. Only
    // an immediate repeat is dropped: the lawn case above, p1, p2, p1, keeps the second p1.
    EXPECT_EQ(win.w->area_tool_states().capture(QStringLiteral("forest")).selected_points.size(), 3u);
    // The first press closes the contour and ends the capture, so the second finds no capture
    // running and must not start or store another area.
    double_click(win.p1);
    ASSERT_EQ(win.mw.project().forest_areas.size(), 1u);
    EXPECT_EQ(win.mw.project().forest_areas[0].contour, (std::vector<PointPtr>{win.p1, win.p2, win.p3}));
    EXPECT_FALSE(win.w->tools().is(ToolId::forest_contour));
}

TEST(AreaDeleteWindow, EachDeleteModeRunsItsOwnChainAndPointer)
{
    Window win;
    auto image = [&] { return win.w->cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    // Forest and reed overlap: the forest delete mode tries forest before reed.
    win.mw.project().forest_areas.push_back(win.square({{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    win.mw.project().reed_areas.push_back(win.square({{2, 2}, {8, 2}, {8, 8}, {2, 8}}));
    start_delete_forest_mode(mode_canvas(*win.w));
    EXPECT_EQ(win.w->cursor().shape(), Qt::BlankCursor);
    // The point is inside both areas. The same click in the stone mode's chain would try reed
    // before garden; here the forest mode's own order decides.
    win.press(win.at(E0 + 5, N0 + 5));
    EXPECT_TRUE(win.mw.project().forest_areas.empty());
    EXPECT_EQ(win.mw.project().reed_areas.size(), 1u);
    EXPECT_FALSE(win.w->tools().is(ToolId::forest_delete));
    EXPECT_EQ(image(), build_cursor_image(false));  // the plain cross once the mode ends

    // Grass's chain does not reach stone: the click deletes nothing and the mode stays.
    win.mw.project().stone_areas.push_back(win.square({{20, 0}, {30, 0}, {30, 10}, {20, 10}}));
    start_delete_grass_mode(mode_canvas(*win.w));
    win.press(win.at(E0 + 25, N0 + 5));
    EXPECT_EQ(win.mw.project().stone_areas.size(), 1u);
    EXPECT_TRUE(win.w->tools().is(ToolId::grass_delete));
    // Another mode's start ends it.
    start_delete_gravel_mode(mode_canvas(*win.w));
    EXPECT_FALSE(win.w->tools().is(ToolId::grass_delete));
    EXPECT_EQ(image(), build_cursor_image(true));  // gravel shows the cross with arrow at once
    win.press(win.at(E0 + 25, N0 + 5));
    // The same click that grass delete ignored removes the stone area now, so it was the chain and
    // not the position that made the difference.
    EXPECT_TRUE(win.mw.project().stone_areas.empty());
    EXPECT_FALSE(win.w->tools().is(ToolId::gravel_delete));

    // The stop table ends a capture and a delete mode that are both on.
    start_delete_talus_mode(mode_canvas(*win.w));
    // Switched on directly because a mode's own start ends the one that is running, as gravel did
    // to grass above, and the two would not be on together.
    win.w->tools().start(ToolId::reed_contour);
    deactivate_symbol_modes(mode_canvas(*win.w));
    EXPECT_FALSE(win.w->tools().is(ToolId::talus_delete));
    EXPECT_FALSE(win.w->tools().is(ToolId::reed_contour));
}

TEST(AreaCaptureWindow, StoredKindsNameTheirUndoStepAndRepeat)
{
    // The undo name and the repeat name are separate texts: they differ for grass and tall grass
    // and agree for reed and bush. A check of the latter two alone would not notice if one were
    // used for the other.
    struct Case {
        const char* kind;
        const char* undo_name;
        const char* repeat_name;
    } cases[] = {
        {"grass", "Трава", "Растительность травяная луговая разнотравье"},
        {"tall_grass", "Высокотравье", "Растительность высокотравная высотой 1 м и более"},
        {"reed", "Заросли камыша, тростника", "Заросли камыша, тростника"},
        {"bush", "Заросли кустарника", "Заросли кустарника"},
    };
    for (const Case& c : cases) {
        Window win;
        ASSERT_TRUE(start_area_contour_mode(mode_canvas(*win.w), c.kind));
        for (const PointPtr& p : {win.p1, win.p2, win.p3, win.p1})
            win.click(p);
        // An assert, since back() on an empty stack is undefined.
        ASSERT_FALSE(win.mw.project().undo_stack.empty()) << c.kind;
        EXPECT_EQ(win.mw.project().undo_stack.back()->name(), QString::fromUtf8(c.undo_name));
        EXPECT_EQ(win.mw.last_command_name, QString::fromUtf8(c.repeat_name));
    }
}
