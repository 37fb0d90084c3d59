// Select mode through the real main window and canvas (offscreen): click picks, toggle,
// clear and Esc, window selection, the Select-mode menu, the draw-order buckets and what
// the canvas paints for a selection.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "selection/select_tool.h"
#include "selection/selection.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/element_keys.h"
#include "selection/canvas_scene.h"
#include "app/starter_services.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object_key.h"
#include "common/canvas_menus.h"
#include "common/project_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

const char* const kCount1 = "Выбрано: 1 — ЛКМ: добавить/снять, ПКМ: меню, Esc: сброс";

struct Window : ProjectWindow {
    Window()
    {
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        mw.project().points.assign(std::vector<PointPtr>{make_point("1", 5000, 1000, 10.0), make_point("2", 5080, 1100, 11.0)});
        w->fit_to_content();
    }
    double px() const { return w->_build_scene_state().scale; }  // pixels per metre
    // The world point `dx`, `dy` pixels from a screen position (y down).
    QPointF world(const QPoint& p, double dx, double dy) const
    {
        const auto ne = w->screen_to_world_coordinates(QPointF(p.x() + dx, p.y() + dy));
        return QPointF(ne->east, ne->north);
    }
    void click(const QPoint& p, Qt::MouseButton b = Qt::LeftButton) { canvas_press_release(w, b, p); }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    DrawElementPtr add_line(QPointF a, QPointF b)
    {
        auto e = std::make_shared<DrawElement>(
            "line", DataMap{{"p1", DataValue::pair(a.x(), a.y())}, {"p2", DataValue::pair(b.x(), b.y())}});
        mw.project().draw_elements.push_back(e);
        return e;
    }
    // Right press in Select mode; triggers the item of that text, returns the item texts.
    QStringList menu(const QString& item = QString()) { return canvas_right_menu(w, item, QPoint(5, 5)); }
    QImage frame()
    {
        QImage img(w->width(), w->height(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        w->_paint_event_draw(p);
        return img;
    }
};

std::string keys_text(const std::vector<SceneObjectKey>& keys)
{
    std::string s;
    for (const SceneObjectKey& k : keys)
        s += scene_key_debug_text(k).toStdString() + " ";
    return s;
}
#define EXPECT_KEYS(actual, ...) \
    EXPECT_EQ(keys_text(actual), keys_text(std::vector<SceneObjectKey>{__VA_ARGS__}))

SceneObjectKey point_key(const char* name) { return scene_key("point", {QString::fromLatin1(name)}); }
SceneObjectKey draw_key(const DrawElementPtr& e) { return scene_key("draw", {static_cast<qint64>(e->uid)}); }

int count_colour(const QImage& img, const QRect& r, const QColor& c, int tol = 12)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) <= tol && std::abs(p.green() - c.green()) <= tol &&
                std::abs(p.blue() - c.blue()) <= tol)
                ++n;
        }
    return n;
}

TEST(SelectMode, ClickTogglesClearsAndEscLeaves)
{
    Window t;
    t.click(t.at(1000, 5000));
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_select));
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"));
    EXPECT_EQ(t.status(), QString::fromUtf8(kCount1));
    t.click(t.at(1100, 5080));
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"), point_key("2"));
    // On a selected point's grip a press starts a grip drag; beside the grip, within the
    // pick radius, it toggles.
    t.click(t.at(1000, 5000) + QPoint(-15, 0));
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("2"));
    // A click on nothing clears and Select mode stays on.
    t.click(t.at(1050, 4980));
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_select));
    EXPECT_EQ(t.status(), QString::fromUtf8("Выбрано: 0 — ЛКМ: добавить/снять, ПКМ: меню, Esc: сброс"));
    t.click(t.at(1100, 5080));
    t.key(Qt::Key_Escape);
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_select));
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    EXPECT_EQ(t.status(), QString());
    // A click on nothing while no mode is active starts nothing.
    t.click(t.at(1050, 4980));
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_select));
}

TEST(SelectMode, WindowOfTenPixelsSelectsNineDoesNot)
{
    Window t;
    t.click(t.at(1100, 5080));  // Select mode with point 2
    const QPoint p = t.at(1000, 5000);
    EXPECT_EQ(t.menu(QString::fromUtf8("Выбрать рамкой")).size(), 5);
    EXPECT_EQ(t.status(), QString::fromUtf8("Выбрать рамкой: укажите первый угол"));
    t.click(p + QPoint(-4, -20));
    EXPECT_EQ(t.status(), QString::fromUtf8("Выберите второй угол прямоугольника"));
    t.click(p + QPoint(5, 20));  // 9 px apart in x, 40 in y: ten pixels each way counted
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"));
    EXPECT_EQ(t.status(), QString::fromUtf8(kCount1));
    EXPECT_FALSE(t.w->zoom_window.zoom_window_mode);
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_select));
    // Eight pixels around point 2 leave the selection, and the window still ends.
    const QPoint q = t.at(1100, 5080);
    t.menu(QString::fromUtf8("Выбрать рамкой"));
    t.click(q + QPoint(4, 20));
    t.click(q + QPoint(-4, -20));
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"));
    EXPECT_FALSE(t.w->zoom_window.zoom_window_mode);
    EXPECT_EQ(t.status(), QString::fromUtf8(kCount1));
    // Esc ends a window pick only; Select mode and its selection stay.
    t.menu(QString::fromUtf8("Выбрать рамкой"));
    t.click(q);
    t.key(Qt::Key_Escape);
    EXPECT_FALSE(t.w->zoom_window.zoom_window_mode);
    EXPECT_TRUE(t.w->tools().is(ToolId::edit_select));
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"));
}

TEST(SelectMode, WindowTakesWholeObjectsOnly)
{
    Window t;
    const QPoint c = t.at(1050, 5040);
    const DrawElementPtr inside = t.add_line(t.world(c, -30, -10), t.world(c, 30, 10));
    t.add_line(t.world(c, -30, 20), t.world(c, 300, 20));  // leaves the window
    start_edit_select_mode(*t.w);
    t.w->tools().get<SelectTool>().start_window();
    // Drawn from bottom right to top left; the first line's box touches the border.
    t.click(c + QPoint(30, 15));
    t.click(c + QPoint(-31, -10));
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, draw_key(inside));
}

// A window from the middle of a long name to past the height takes the height part by
// its own box, though the label's anchor lies outside the window.
TEST(SelectMode, WindowTakesEachLabelPartByItsOwnBox)
{
    Window t;
    const QString name = QStringLiteral("ОПОРА_ЛЭП_1234567");
    t.mw.project().points.assign(std::vector<PointPtr>{make_point(name, 5040, 1050, 123.45), make_point("1", 5000, 1000, 10.0),
                                             make_point("2", 5080, 1100, 11.0)});
    t.mw.project().points[0]->annotation = QStringLiteral("");
    t.w->fit_to_content();
    const SceneObjectKey name_key = scene_key("point_label", {name, QStringLiteral("name")});
    const SceneObjectKey height_key = scene_key("point_label", {name, QStringLiteral("height")});
    const auto box = [&t](const SceneObjectKey& k) {
        const auto o = t.w->scene()._get_scene_object_by_key(k);
        EXPECT_TRUE(o) << scene_key_debug_text(k).toStdString();
        return o ? _scene_object_screen_bounds(*o) : std::nullopt;
    };
    const std::optional<ScreenBox> nb = box(name_key), hb = box(height_key);
    ASSERT_TRUE(nb && hb);
    ASSERT_GT(nb->x2 - nb->x1, 40.0); // a long name
    start_edit_select_mode(*t.w);
    t.w->tools().get<SelectTool>().start_window();
    const double y1 = std::min(nb->y1, hb->y1) - 3, y2 = std::max(nb->y2, hb->y2) + 3;
    t.click(QPoint(int((nb->x1 + nb->x2) / 2), int(y1)));
    t.click(QPoint(int(hb->x2) + 4, int(y2) + 1));
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, height_key);
}

// The take measures plain labels without laying out their objects: over hostile names,
// descriptions and heights (lines, carriage returns, surrogate pairs, "-0.00", a height
// of 311 digits, stacked points), with a part deleted and with switches off, every
// window takes the keys that the laid-out objects' boxes give, in the same order.
TEST(SelectMode, WindowTakesPlainLabelsAsTheirLaidOutObjects)
{
    Window t;
    const QString names[] = {QStringLiteral("1"), QStringLiteral("ОПОРА_ЛЭП_1234567"), QString::fromUtf8("𝔸7"),
                             QStringLiteral("К-7"), QStringLiteral("a\nbb"), QStringLiteral("WWWWWW"),
                             QStringLiteral("ПК1+20.5")};
    const QString notes[] = {QString(), QStringLiteral("двор\nугол дома"), QStringLiteral("x\r\ny"), QString(),
                             QString::fromUtf8("𝔸𝔹"), QStringLiteral("колодец")};
    const double heights[] = {152.37, -0.004, 1e308, 0.0, -12.5, 1e-9, 99.995};
    std::vector<PointPtr> pts;
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 17; ++c) {
            const int i = r * 17 + c;
            const QString name = names[i % 7] + QString::number(i);
            // Every 11th point stacked on the one before it.
            const int at = i % 11 == 10 ? i - 1 : i;
            pts.push_back(make_point(name, 6172000.0 + 4.1 * (at / 17) + 0.37 * (at % 3),
                                     7400000.0 + 5.3 * (at % 17) + 0.21 * (at % 5), heights[i % 7]));
            pts.back()->annotation = notes[i % 6];
        }
    t.mw.project().points.assign(pts);
    t.w->fit_to_content();
    const int wd = t.w->width(), ht = t.w->height();
    const QRect windows[] = {QRect(QPoint(wd / 4, ht / 4), QPoint(wd * 3 / 4, ht * 3 / 4)),
                             QRect(QPoint(10, 10), QPoint(wd - 10, ht - 10)),
                             QRect(QPoint(wd / 3 + 7, 0), QPoint(wd / 3 + 61, ht)),
                             QRect(QPoint(0, ht / 2 - 9), QPoint(wd, ht / 2 + 13))};
    struct Case {
        const char* what;
        std::function<void()> set;
    };
    const Case cases[] = {
        {"every part shown", [] {}},
        {"a name and a description deleted",
         [&] {
             t.mw.project().deleted_scene_object_keys.insert(
                 scene_key("point_label", {pts[20]->name, QStringLiteral("name")}));
             t.mw.project().deleted_scene_object_keys.insert(scene_key("point_label", {pts[31]->name}));
         }},
        {"heights off",
         [&] {
             t.w->_layer_switch = [](const QString& a) -> std::optional<bool> {
                 return a != QLatin1String("action_point_height");
             };
         }},
        {"names and descriptions off",
         [&] {
             t.w->_layer_switch = [](const QString& a) -> std::optional<bool> {
                 return a != QLatin1String("action_point_name") && a != QLatin1String("action_point_desc");
             };
         }},
        {"zoomed in", [&] { t.w->zoom_at_point(4, QPointF(wd / 2.0, ht / 2.0)); }},
    };
    std::size_t labels = 0;
    for (const Case& c : cases) {
        c.set();
        for (const QRect& r : windows) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(r.left()) + "," + std::to_string(r.top()));
            window_take_measures_plain_labels() = false;
            const std::vector<SceneObjectKey> laid_out = t.w->scene()._scene_object_keys_inside_screen_rect(r);
            window_take_measures_plain_labels() = true;
            const std::vector<SceneObjectKey> measured = t.w->scene()._scene_object_keys_inside_screen_rect(r);
            EXPECT_EQ(keys_text(measured), keys_text(laid_out));
            for (const SceneObjectKey& k : measured)
                labels += k.kind == QLatin1String("point_label");
        }
    }
    EXPECT_GT(labels, 400u);  // the measured path did take labels
}

TEST(SelectMode, PicksFollowBucketsAndCircleInteriors)
{
    Window t;
    const QPoint c = t.at(1050, 5040);
    t.mw.project().elevation_contours.assign(std::vector<ElevationContour>{
        ElevationContour{10.0, {{t.world(c, -60, 10), t.world(c, 60, 10)}}, false}});
    const DrawElementPtr line = t.add_line(t.world(c, -60, -17), t.world(c, 60, -17));
    const SceneObjectKey contour = scene_key("contour", {qint64(0), qint64(0)});
    // Without buckets the nearer contour wins.
    start_edit_select_mode(*t.w);
    t.click(c);
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, contour);
    // Sent to back through the menu, it loses to the line at 17 px.
    t.menu(QString::fromUtf8("На самый низ"));
    t.click(c);  // adds the line
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, contour, draw_key(line));
    t.w->selection().selected_scene_object_keys.clear();
    t.click(c);
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, draw_key(line));
    // A line brought to front at 17 px wins over a point at 0 px.
    const QPoint p = t.at(1000, 5000);
    const DrawElementPtr front = t.add_line(t.world(p, -40, 17), t.world(p, 40, 17));
    t.w->selection().selected_scene_object_keys = {draw_key(front)};
    t.menu(QString::fromUtf8("На самый верх"));
    t.w->selection().selected_scene_object_keys.clear();
    t.click(p);
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, draw_key(front));
    // An unfilled circle of 100 px clicked at its centre (35 px from it) is missed.
    const QPoint q = t.at(1070, 5010);
    const QPointF centre = t.world(q, 0, 0);
    t.mw.project().draw_elements.push_back(std::make_shared<DrawElement>(
        "circle", DataMap{{"center", DataValue::pair(centre.x(), centre.y())}, {"radius", 100.0 / t.px()}}));
    t.w->selection().selected_scene_object_keys.clear();
    EXPECT_EQ(t.w->scene()._find_nearest_scene_object(QPointF(q)), nullptr);
    EXPECT_NE(t.w->scene()._find_nearest_scene_object(QPointF(q) + QPointF(95, 0)), nullptr);
}

TEST(SelectMode, BringToFrontReportsAndIsNoCommand)
{
    Window t;
    const QPoint c = t.at(1050, 5040);
    t.add_line(t.world(c, -20, 0), t.world(c, 20, 0));
    t.click(t.at(1000, 5000));
    t.click(t.at(1100, 5080));
    t.click(c);
    ASSERT_EQ(t.w->selection().selected_scene_object_keys.size(), 3u);  // two points and the line
    const auto undo = t.mw.project().undo_stack.size();
    t.mw.project().project_dirty = false;
    t.menu(QString::fromUtf8("На самый верх"));
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8(
                                       "^Z-перенос 'above_points': выбрано=3, перенесено=3, время=\\d+\\.\\d мс$"))
                    .match(t.status())
                    .hasMatch())
        << t.status().toStdString();
    EXPECT_EQ(t.mw.project().undo_stack.size(), undo);
    EXPECT_FALSE(t.mw.project().project_dirty);
    EXPECT_EQ(t.w->project().scene_object_z_orders.size(), 3u);
    // A repeated key counts twice in the selection and once in the move.
    t.w->selection().selected_scene_object_keys.push_back(point_key("1"));
    t.w->tools().get<SelectTool>().move_to_bucket("back");
    EXPECT_TRUE(t.status().startsWith(QString::fromUtf8("Z-перенос 'below_contours': выбрано=4, перенесено=3")));
    EXPECT_EQ(t.w->project().scene_object_z_orders.size(), 3u);
    t.w->tools().get<SelectTool>().move_to_bucket("sideways");
    EXPECT_EQ(t.w->project().scene_object_z_orders.front().second, QStringLiteral("below_contours"));
    // A new project keeps neither the selection nor the buckets.
    t.mw.new_project();
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    EXPECT_TRUE(t.w->project().scene_object_z_orders.empty());
}

TEST(SelectMode, MenuItemsAndClearSelectionLeavesTheMode)
{
    Window t;
    t.click(t.at(1000, 5000));
    const QStringList items = t.menu(QString::fromUtf8("Отменить выбор"));
    EXPECT_EQ(items, (QStringList{QString::fromUtf8("Выбрать рамкой"), QString::fromUtf8("Отменить выбор"),
                                  QString::fromUtf8("На самый верх"), QString::fromUtf8("На самый низ"),
                                  QString::fromUtf8("Свойства")}));
    EXPECT_FALSE(t.w->tools().is(ToolId::edit_select));
    EXPECT_TRUE(t.w->selection().selected_scene_object_keys.empty());
    EXPECT_EQ(t.status(), QString());
}

TEST(SelectMode, SelectionIsPaintedBlueWithGrips)
{
    Window t;
    const QPoint c = t.at(1050, 5040);
    const DrawElementPtr line = t.add_line(t.world(c, -40, 0), t.world(c, 40, 0));
    const QColor blue(0, 120, 255);
    const QRect grip(c.x() + 40 - 3, c.y() - 3, 7, 7);
    EXPECT_EQ(count_colour(t.frame(), grip, blue), 0);
    t.click(c);
    ASSERT_EQ(t.w->selection().selected_scene_object_keys, std::vector<SceneObjectKey>{draw_key(line)});
    const QImage img = t.frame();
    EXPECT_GE(count_colour(img, grip, blue), 36);  // the 7 x 7 square, edges anti-aliased
    EXPECT_GE(count_colour(img, QRect(c.x() - 10, c.y() - 1, 20, 3), blue), 15);
    // A selected survey point is drawn in the selection colour by the point layer, whose
    // image is made on worker threads; clearing the selection takes the colour away.
    const QPoint p = t.at(1100, 5080);
    t.click(p);
    EXPECT_GE(count_colour(t.frame(), QRect(p.x() - 6, p.y() - 6, 13, 13), blue), 20);
    t.key(Qt::Key_Escape);
    EXPECT_EQ(count_colour(t.frame(), QRect(p.x() - 6, p.y() - 6, 13, 13), blue), 0);
}

} // namespace

// Found by the undo-history run: undoing a drawing's creation left the selection naming
// an element that no longer existed. An undo now takes away the keys of the records it
// removes, and the redo of that entry gives the selection back unless it changed since.
TEST(SelectMode, UndoTakesKeysOfRemovedRecordsOutOfTheSelectionAndRedoGivesThemBack)
{
    Window t;
    t.mw.menu_cad_drawing_line();
    t.click(t.at(1020, 5020));
    t.click(t.at(1060, 5060));
    ASSERT_EQ(t.mw.project().draw_elements.size(), 1u);
    const DrawElementPtr line = t.mw.project().draw_elements[0];
    t.w->_deactivate_all_modes();
    t.click(t.at(1000, 5000)); // point 1, entering Select mode
    t.click(t.at(1040, 5040)); // the line's middle
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"), draw_key(line));

    t.mw.undo_last_action();
    ASSERT_TRUE(t.mw.project().draw_elements.empty());
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"));
    t.mw.redo_last_action();
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"), draw_key(line));

    // A selection changed between the undo and the redo is left as the user made it.
    t.mw.undo_last_action();
    t.click(t.at(1100, 5080));
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"), point_key("2"));
    t.mw.redo_last_action();
    EXPECT_KEYS(t.w->selection().selected_scene_object_keys, point_key("1"), point_key("2"));
}
