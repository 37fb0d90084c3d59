// Relief capture through the real canvas events of the main window: the run handler,
// presses and the right-button menu, the status and repeat it leaves, and the painting
// of the stored symbols (not while the view moves, nothing with the Symbols layer off).
#include "app/main_window.h"
#include "canvas/mode_canvas.h"
#include "areas/area_delete_chains_gui.h"
#include "areas/area_tool_states.h"
#include "areas/landslide_canvas_gui.h"
#include "areas/relief_canvas_gui.h"
#include "areas/relief_delete_gui.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "common/canvas_menus.h"
#include "common/isolated_settings.h"
#include "common/project_window.h"
#include "input/mode_services.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>

#include <cmath>

namespace {

constexpr double E0 = 412000.0, N0 = 6172000.0;

struct Window : ProjectWindow {
    IsolatedSettings settings;
    PointPtr u0, u1, l0, l1;
    Window()
    {
        u0 = make_point("1", N0, E0, 100.0);
        u1 = make_point("2", N0, E0 + 10, 100.0);
        l0 = make_point("3", N0 - 4, E0, 99.0);
        l1 = make_point("4", N0 - 4, E0 + 10, 99.0);
        mw.project().points.assign(std::vector<PointPtr>{u0, u1, l0, l1});
        w->update();
    }
    ~Window() { drawing_tools::menu_hook = nullptr; }
    void click(const PointPtr& p) { canvas_press_release(w, Qt::LeftButton, at(p->east, p->north)); }
    QStringList finish() { return canvas_right_menu(w, QString::fromUtf8("Завершить")); }
    QImage image()
    {
        w->refresh_view(true);
        QImage img(w->size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        w->render(&img);
        return img;
    }
};

int count_colour(const QImage& img, const QColor& c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == c;
    return n;
}

QStringList canvas_menu_texts(DrawingWidget* w)
{
    QMenu m;
    w->_fill_context_menu(&m);
    QStringList out;
    for (QAction* a : m.actions())
        out << a->text();
    return out;
}

} // namespace

TEST(ReliefWindow, CliffCaptureKeepsItsStatusAndRepeats)
{
    Window win;
    win.mw.menu_symbols_cliff();
    ASSERT_TRUE(win.w->tools().is(ToolId::cliff));
    EXPECT_EQ(win.status(), QString::fromUtf8("Режим Обрыв: постройте верхнюю бровку. ПКМ — меню."));
    win.click(win.u0);
    win.click(win.u1);
    EXPECT_EQ(win.w->area_tool_states().relief(ReliefKind::cliff).upper_points.size(), 2u);
    EXPECT_EQ(win.finish(), (QStringList{QString::fromUtf8("Отменить"), QString::fromUtf8("Продолжить"),
                                         QString::fromUtf8("Завершить")}));
    EXPECT_EQ(win.w->area_tool_states().relief(ReliefKind::cliff).state, QStringLiteral("lower"));
    win.click(win.l0);
    win.click(win.l1);
    win.finish();
    EXPECT_FALSE(win.w->tools().is(ToolId::cliff));
    ASSERT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    EXPECT_EQ(win.mw.project().cliff_symbols[0].upper, (std::vector<PointPtr>{win.u0, win.u1}));
    EXPECT_EQ(win.mw.project().cliff_symbols[0].strokes.size(), 6u);
    EXPECT_EQ(win.status(), QString::fromUtf8("Выполнено: Создать обрыв"));
    EXPECT_EQ(canvas_menu_texts(win.w),
              (QStringList{QString::fromUtf8("Повторить: Обрыв"), QString::fromUtf8("Отменить: Создать обрыв")}));
    win.mw.language = QStringLiteral("English");
    EXPECT_EQ(canvas_menu_texts(win.w)[1], QStringLiteral("Undo: Create cliff"));
    // Repeat starts the capture again.
    win.mw.invoke_repeat_last_command();
    EXPECT_TRUE(win.w->tools().is(ToolId::cliff));
    EXPECT_TRUE(win.w->area_tool_states().relief(ReliefKind::cliff).upper_points.empty());
}

TEST(ReliefWindow, BandsPaintAtRestOnlyAndNotWithSymbolsOff)
{
    Window win;
    win.mw.show();
    win.mw.menu_symbols_slope_fortified();
    win.click(win.u0);
    win.click(win.u1);
    win.finish();
    win.click(win.l0);
    win.click(win.l1);
    win.finish();
    ASSERT_EQ(win.mw.project().slope_fortified_symbols.size(), 1u);
    win.mw.menu_symbols_cliff();
    win.click(win.l0);
    win.click(win.l1);
    win.finish();
    win.click(win.u0);
    win.click(win.u1);
    win.finish();
    ASSERT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    win.w->fit_to_content();
    const QColor brown(139, 69, 19), black(0, 0, 0);
    const QImage still = win.image();
    EXPECT_GT(count_colour(still, brown), 200);
    EXPECT_GT(count_colour(still, black), 200);
    // While the view moves neither pass runs (rocks alone have the early pass).
    win.w->_begin_interaction();
    QImage moving(win.w->size(), QImage::Format_RGB32);
    moving.fill(Qt::white);
    win.w->render(&moving);
    win.w->_end_interaction();
    EXPECT_EQ(count_colour(moving, brown), 0);
    win.mw.action_symbols->setChecked(false);
    const QImage off = win.image();
    EXPECT_EQ(count_colour(off, brown), 0);
}

namespace {

// Stores a relief symbol of the kind through the window: upper u0-u1, lower l0-l1.
void capture_band(Window& win, void (MainWindow::*menu)())
{
    (win.mw.*menu)();
    win.click(win.u0);
    win.click(win.u1);
    win.finish();
    win.click(win.l0);
    win.click(win.l1);
    win.finish();
}

} // namespace

TEST(ReliefWindow, DeleteModesDeleteOneSymbolAndOnlySlopesRegisterTheRepeat)
{
    Window win;
    capture_band(win, &MainWindow::menu_symbols_cliff);
    capture_band(win, &MainWindow::menu_symbols_slope_unfortified);
    ASSERT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    ASSERT_EQ(win.mw.project().slope_symbols.size(), 1u);
    const QString before = win.mw.last_command_name;
    const QPoint edge = win.at(win.u0->east + 5, win.u0->north);
    start_delete_cliff_mode(mode_canvas(*win.w));
    ASSERT_TRUE(win.w->tools().is(ToolId::cliff_delete));
    canvas_press_release(win.w, Qt::LeftButton, edge);
    EXPECT_TRUE(win.mw.project().cliff_symbols.empty());
    EXPECT_EQ(win.mw.project().slope_symbols.size(), 1u); // one press deletes one record
    EXPECT_FALSE(win.w->tools().is(ToolId::cliff_delete));
    EXPECT_EQ(win.status(), QString::fromUtf8("Выполнено: Удалить обрыв"));
    EXPECT_EQ(win.mw.last_command_name, before);
    EXPECT_TRUE(win.mw.project().structural_lines.empty()); // its own companion went with it

    start_delete_slope_mode(mode_canvas(*win.w));
    // The middle of the band is far from both edges: the slope's band test picks it.
    canvas_press_release(win.w, Qt::LeftButton, win.at(win.u0->east + 5, win.u0->north - 2));
    EXPECT_TRUE(win.mw.project().slope_symbols.empty());
    EXPECT_EQ(win.mw.last_command_name, QString::fromUtf8("Удалить площадной знак"));
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().slope_symbols.size(), 1u);
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    EXPECT_EQ(win.mw.project().structural_lines.size(), 1u);
}

TEST(ReliefWindow, DeleteByIndexRegistersTheRepeatAndIgnoresNoIndex)
{
    Window win;
    capture_band(win, &MainWindow::menu_symbols_cliff);
    capture_band(win, &MainWindow::menu_symbols_rock);
    ASSERT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    ASSERT_EQ(win.mw.project().rock_symbols.size(), 1u);
    const QString before = win.mw.last_command_name;
    EXPECT_FALSE(_delete_cliff_at_index(mode_canvas(*win.w), std::nullopt));
    EXPECT_FALSE(_delete_rock_at_index(mode_canvas(*win.w), 5)); // refused by the command: no repeat
    EXPECT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    EXPECT_EQ(win.mw.project().rock_symbols.size(), 1u);
    EXPECT_EQ(win.mw.last_command_name, before);

    EXPECT_TRUE(_delete_rock_at_index(mode_canvas(*win.w), 0));
    EXPECT_TRUE(win.mw.project().rock_symbols.empty());
    EXPECT_EQ(win.mw.last_command_name, QString::fromUtf8("Удалить площадной знак"));
    // The repeat is the Symbols menu's delete entry, which starts the lawn delete mode.
    win.mw.invoke_repeat_last_command();
    EXPECT_TRUE(win.w->tools().is(ToolId::lawn_delete));
    stop_delete_lawn_mode(mode_canvas(*win.w));
    win.mw.last_command_name.clear();
    EXPECT_TRUE(_delete_cliff_at_index(mode_canvas(*win.w), 0));
    EXPECT_TRUE(win.mw.project().cliff_symbols.empty());
    EXPECT_EQ(win.mw.last_command_name, QString::fromUtf8("Удалить площадной знак"));
    EXPECT_EQ(win.status(), QString::fromUtf8("Выполнено: Удалить обрыв"));
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().rock_symbols.size(), 1u);
}

TEST(ReliefWindow, WithoutSurveyPointsCliffsAndSlopesArePickedInTheViewOfTheirOwnEdges)
{
    Window win;
    // A slope whose lower edge lies 40 m below: with it the extent of all edges would be
    // 40 m tall, while the cliffs alone span 4 m.
    const PointPtr f0 = make_point("5", N0 - 40, E0, 95.0), f1 = make_point("6", N0 - 40, E0 + 10, 95.0);
    win.mw.project().points.assign(std::vector<PointPtr>{win.u0, win.u1, win.l0, win.l1, f0, f1});
    capture_band(win, &MainWindow::menu_symbols_cliff);
    capture_band(win, &MainWindow::menu_symbols_rock);
    win.mw.menu_symbols_slope_unfortified();
    win.click(win.u0);
    win.click(win.u1);
    win.finish();
    win.click(f0);
    win.click(f1);
    win.finish();
    ASSERT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    ASSERT_EQ(win.mw.project().rock_symbols.size(), 1u);
    ASSERT_EQ(win.mw.project().slope_symbols.size(), 1u);
    win.mw.project().points.assign(std::vector<PointPtr>{});
    ASSERT_EQ(win.w->zoom_factor, 1.0);
    ASSERT_EQ(win.w->offset_x, 0.0);
    ASSERT_EQ(win.w->offset_y, 0.0);
    // Cliffs: 10 m x 4 m in 1000 x 700 less 50 px padding, 90 px per metre; the upper edge
    // runs along y = 700 - 50 - 4 * 90 = 290. Slopes: 10 m x 40 m, 15 px per metre.
    start_delete_rock_mode(mode_canvas(*win.w));
    canvas_press_release(win.w, Qt::LeftButton, QPoint(500, 290));
    EXPECT_EQ(win.mw.project().rock_symbols.size(), 1u); // a rock is never picked without survey points
    EXPECT_TRUE(win.w->tools().is(ToolId::rock_delete));

    start_delete_cliff_mode(mode_canvas(*win.w));
    canvas_press_release(win.w, Qt::LeftButton, QPoint(500, 321)); // 31 px below the upper edge
    EXPECT_EQ(win.mw.project().cliff_symbols.size(), 1u);
    EXPECT_TRUE(win.w->tools().is(ToolId::cliff_delete));
    canvas_press_release(win.w, Qt::LeftButton, QPoint(500, 320));
    EXPECT_TRUE(win.mw.project().cliff_symbols.empty());
    EXPECT_FALSE(win.w->tools().is(ToolId::cliff_delete));

    start_delete_slope_mode(mode_canvas(*win.w));
    // 500 px right of the slope's band (x 50..200, y 50..650) and far from its edges.
    canvas_press_release(win.w, Qt::LeftButton, QPoint(700, 350));
    EXPECT_EQ(win.mw.project().slope_symbols.size(), 1u);
    canvas_press_release(win.w, Qt::LeftButton, QPoint(125, 350));
    EXPECT_TRUE(win.mw.project().slope_symbols.empty());
    EXPECT_EQ(win.mw.project().rock_symbols.size(), 1u);
}

TEST(ReliefWindow, LandslideNeedsThreePicksAndIsPickedInsideOnly)
{
    Window win;
    win.mw.menu_symbols_landslide();
    ASSERT_TRUE(win.w->tools().is(ToolId::landslide_contour));
    win.click(win.u0);
    win.click(win.u1);
    win.finish();
    EXPECT_FALSE(win.w->tools().is(ToolId::landslide_contour));
    EXPECT_TRUE(win.mw.project().landslide_areas.empty());
    win.mw.menu_symbols_landslide();
    win.click(win.u0);
    win.click(win.u1);
    win.click(win.l1);
    win.finish();
    ASSERT_EQ(win.mw.project().landslide_areas.size(), 1u);
    EXPECT_EQ(win.status(), QString::fromUtf8("Выполнено: Оползень"));
    EXPECT_EQ(win.mw.last_command_name, QString::fromUtf8("Оползень"));
    // Inside the triangle u0, u1, l1 it is picked; 2 px beyond its upper side it is not.
    const QPointF inside = win.w->_build_scene_state().to_screen_coords(win.u0->east + 7, win.u0->north - 1);
    EXPECT_EQ(pick_landslide_at(mode_canvas(*win.w), inside.toPoint()), std::optional<std::size_t>(0));
    const QPointF above = win.w->_build_scene_state().to_screen_coords(win.u0->east + 5, win.u0->north);
    EXPECT_EQ(pick_landslide_at(mode_canvas(*win.w), QPoint(int(std::lround(above.x())), int(std::floor(above.y())) - 2)),
              std::nullopt);
    // The combined delete mode reaches it.
    start_delete_lawn_mode(mode_canvas(*win.w));
    canvas_press_release(win.w, Qt::LeftButton, inside.toPoint());
    EXPECT_TRUE(win.mw.project().landslide_areas.empty());
    EXPECT_EQ(win.mw.last_command_name, QString::fromUtf8("Удалить площадной знак"));
}
