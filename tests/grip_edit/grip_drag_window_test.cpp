// Grip drags through the real main window and canvas (offscreen): the press on a grip of
// a selected object, moves with the left button held, the release, the undo entry and
// the status text.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "common/canvas_events.h"
#include "input/mode_services.h"
#include "canvas/element_geometry.h"
#include "model/element_keys.h"
#include "selection/grip_drag_state.h"
#include "selection/scene_object_key.h"
#include "surface/contour_generation.h"
#include "surface/main_window_surface_host.h"
#include "surface/structural_line_tin.h"
#include "surface/structural_lines.h"
#include "selection/select_tool.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QImage>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <set>

namespace ek = element_keys;

namespace {

struct Window {
    QTemporaryDir dir;
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;

    Window()
    {
        mw.set_dialogs(std::make_unique<ScriptedDialogService>());
        mw.project().project_name = QStringLiteral("Участок");
        mw.project().project_folder = dir.path();
        mw.resize(1200, 800);
        w->resize(1000, 700);
        // A 100 m square of survey points fixes the view.
        std::vector<PointPtr> pts;
        int n = 1;
        for (double e : {0.0, 50.0, 100.0})
            for (double no : {0.0, 50.0, 100.0})
                pts.push_back(make_point(QString::number(n++), no, e, 10.0 + e / 100.0));
        mw.project().points.assign(pts);
        w->grab(); // the first paint settles the view
    }
    PointPtr point(const QString& name) const
    {
        for (const PointPtr& p : mw.project().points)
            if (p->name == name)
                return p;
        return nullptr;
    }
    QPoint at(double e, double n) const { return canvas_pos_of(w, e, n); }
    void select(const SceneObjectKey& key)
    {
        w->tools().start(ToolId::edit_select);
        w->selection().selected_scene_object_keys = {key};
        w->scene()._invalidate_selectable_scene_cache();
    }
    void mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButtons held)
    {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Press at `from`, moves through `path` with the button held, release at the last.
    void drag(const QPoint& from, const std::vector<QPoint>& path, bool release = true)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (const QPoint& p : path)
            mouse(QEvent::MouseMove, p, Qt::LeftButton);
        if (release)
            mouse(QEvent::MouseButtonRelease, path.empty() ? from : path.back(), Qt::NoButton);
    }
    void key(int k)
    {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

DataValue pr(double e, double n) { return DataValue::pair(e, n); }

// A 5 x 5 grid of survey points 5 m apart, heights rising by `di` and `dj` per step,
// and its outline counter-clockwise.
struct GridSurvey {
    std::vector<PointPtr> pts, ring;
    GridSurvey(double di, double dj)
    {
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                pts.push_back(make_point(QStringLiteral("r%1_%2").arg(i).arg(j), 5.0 * j, 5.0 * i, 10.0 + di * i + dj * j));
        for (int i = 0; i < 5; ++i)
            ring.push_back(at(i, 0));
        for (int j = 1; j < 5; ++j)
            ring.push_back(at(4, j));
        for (int i = 3; i >= 0; --i)
            ring.push_back(at(i, 4));
        for (int j = 3; j >= 1; --j)
            ring.push_back(at(0, j));
    }
    PointPtr at(int i, int j) const { return pts[static_cast<std::size_t>(i * 5 + j)]; }
};

// The structural line records are these (base and generated points by identity).
void expect_records(MainWindow& mw, const std::vector<StructuralLineEntry>& want)
{
    ASSERT_EQ(mw.project().structural_lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(std::get<StructuralLine>(mw.project().structural_lines[i]).base, std::get<StructuralLine>(want[i]).base) << i;
        EXPECT_EQ(std::get<StructuralLine>(mw.project().structural_lines[i]).generated,
                  std::get<StructuralLine>(want[i]).generated)
            << i;
    }
}

// The structural line pieces that are no TIN edge.
int structural_pieces_off_the_tin(MainWindow& mw)
{
    std::set<std::pair<const Point*, const Point*>> edges;
    for (const TinTriangle& t : mw.project().tin_triangles)
        for (int k = 0; k < 3; ++k)
            edges.insert(std::minmax(t[k].get(), t[(k + 1) % 3].get()));
    int off = 0;
    for (const auto& [a, b] : structural_line_segments(mw.project()))
        off += edges.count(std::minmax(a.get(), b.get())) ? 0 : 1;
    return off;
}

// The first two TIN edges that cross properly (by brute force), or nothing.
QString crossing_edges(const std::vector<TinTriangle>& tin)
{
    auto orient = [](const Point& o, const Point& u, const Point& v) {
        return (u.east - o.east) * (v.north - o.north) - (u.north - o.north) * (v.east - o.east);
    };
    std::vector<std::pair<PointPtr, PointPtr>> edges;
    for (const TinTriangle& t : tin)
        for (int k = 0; k < 3; ++k)
            edges.emplace_back(t[k], t[(k + 1) % 3]);
    for (const auto& [p, q] : edges)
        for (const auto& [u, v] : edges) {
            if (p == u || p == v || q == u || q == v)
                continue;
            const double d1 = orient(*p, *q, *u), d2 = orient(*p, *q, *v);
            const double d3 = orient(*u, *v, *p), d4 = orient(*u, *v, *q);
            if (d1 * d2 < -1e-12 && d3 * d4 < -1e-12)
                return p->name + q->name + QStringLiteral(" x ") + u->name + v->name;
        }
    return QString();
}

} // namespace

TEST(GripDragWindow, PolylineVertexDragIsOneUndoEntry)
{
    Window win;
    auto e = std::make_shared<DrawElement>("polyline", DataMap{{"points", DataList{pr(10, 10), pr(40, 20), pr(70, 10)}}});
    win.mw.project().draw_elements.push_back(e);
    win.select(scene_key("draw", {qint64(e->uid)}));
    const DataMap before = e->data;
    win.drag(win.at(40, 20), {win.at(42, 25), win.at(45, 30)});
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(win.mw.statusBar->currentMessage(), QStringLiteral("Выполнено: Редактирование (выбор объекта)"));
    EXPECT_FALSE(win.w->tools().get<SelectTool>().grip_drag().edit_drag_state);
    EXPECT_FALSE(win.w->scene()._edit_drag_fast_active);
    EXPECT_FALSE(win.w->scene()._edit_drag_background_pixmap);
    const auto moved = element_geometry::xy_of(&e->data.find(ek::points)->as_list()[1]);
    const QPointF expect = *win.w->_screen_to_world_east_north(QPointF(win.at(45, 30)));
    EXPECT_NEAR(moved->x(), expect.x(), 1e-9);
    EXPECT_NEAR(moved->y(), expect.y(), 1e-9);
    const DataMap after = e->data;
    win.mw.undo_last_action();
    EXPECT_EQ(e->data, before);
    win.mw.redo_last_action();
    EXPECT_EQ(e->data, after);
    win.mw.undo_last_action();
    EXPECT_EQ(e->data, before);
    // Press and release on the grip without a move: no entry, but the project is changed.
    win.mw.project().project_dirty = false;
    win.drag(win.at(40, 20), {});
    EXPECT_EQ(win.mw.project().undo_stack.size(), 0u);
    EXPECT_TRUE(win.mw.project().project_dirty);
    EXPECT_EQ(e->data, before);
}

TEST(GripDragWindow, MidDragPaintsThePictureAndTheGrabbedObjectStaysOutOfIt)
{
    Window win;
    auto e = std::make_shared<DrawElement>("line", DataMap{{"p1", pr(10, 10)}, {"p2", pr(90, 90)}});
    win.mw.project().draw_elements.push_back(e);
    win.select(scene_key("draw", {qint64(e->uid)}));
    const QPoint mid = win.at(30, 30);
    const auto ink_near = [&](const QImage& img) {
        int dark = 0;
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (qGray(img.pixel(mid.x() + dx, mid.y() + dy)) < 128)
                    ++dark;
        return dark;
    };
    EXPECT_GT(ink_near(win.w->grab().toImage()), 0);
    win.drag(win.at(10, 10), {win.at(20, 60)}, false);
    ASSERT_TRUE(win.w->tools().get<SelectTool>().grip_drag().edit_drag_state);
    ASSERT_TRUE(win.w->scene()._edit_drag_background_pixmap);
    EXPECT_EQ(win.w->scene()._edit_drag_background_size, win.w->size());
    // The background shows no ink along the line's middle: it was left out.
    EXPECT_EQ(ink_near(win.w->scene()._edit_drag_background_pixmap->toImage()), 0);
    // The fields the capture swapped for its own paint are back.
    EXPECT_EQ(win.w->selection().selected_scene_object_keys.size(), 1u);
    EXPECT_TRUE(win.w->scene()._edit_drag_background_excluded_keys.isEmpty());
    EXPECT_TRUE(win.w->scene()._edit_drag_fast_active);
    win.mouse(QEvent::MouseButtonRelease, win.at(20, 60), Qt::NoButton);
    EXPECT_EQ(win.mw.project().undo_stack.size(), 1u);
}

// A text being dragged is drawn with a frame: its bounding rectangle grown by 3 px on
// every side, in the selection blue.
TEST(GripDragWindow, ADraggedTextIsFramed)
{
    Window win;
    auto e = std::make_shared<DrawElement>(
        ek::type_text, DataMap{{ek::position, pr(40, 40)}, {ek::text, DataValue("ФРЕЙМ 12")}});
    win.mw.project().draw_elements.push_back(e);
    const SceneObjectKey key = scene_key("draw", {qint64(e->uid)});
    win.select(key);
    win.drag(win.at(40, 40), {win.at(45, 45), win.at(50, 50)}, false);
    ASSERT_TRUE(win.w->tools().get<SelectTool>().grip_drag().edit_drag_state);
    const auto live = win.w->scene()._get_live_scene_object_for_key(key, win.w->_build_scene_state());
    ASSERT_TRUE(live);
    ASSERT_EQ(live->shape, QStringLiteral("text"));
    ASSERT_NEAR(live->rotation_deg, 0.0, 1e-9);
    QFont font(live->font_family && !live->font_family->isEmpty() ? *live->font_family : QStringLiteral("Arial Narrow"));
    font.setPixelSize(int(std::nearbyint(std::clamp(live->font_px > 0 ? live->font_px : 12.0, 4.0, 16384.0))));
    font.setItalic(live->italic);
    const QRectF frame = QFontMetricsF(font).boundingRect(live->text).translated(live->anchor).adjusted(-3, -3, 3, 3);
    const QImage img = win.w->grab().toImage();
    const auto blue = [&img](int x, int y) {
        for (int d = -1; d <= 1; ++d) {
            const QColor c = img.pixelColor(x, y + d);
            if (c.blue() > 200 && c.red() < 80 && c.green() > 80 && c.green() < 170)
                return true;
        }
        return false;
    };
    const auto blue_h = [&](double y) { // share of blue along a horizontal side
        int n = 0, all = 0;
        for (int x = int(frame.left()) + 2; x <= int(frame.right()) - 2; ++x, ++all)
            n += blue(x, int(std::lround(y)));
        return all ? double(n) / all : 0.0;
    };
    EXPECT_GT(blue_h(frame.top()), 0.9);
    EXPECT_GT(blue_h(frame.bottom()), 0.9);
    // A row 3 px further out is clear of the frame.
    EXPECT_LT(blue_h(frame.top() - 4), 0.1);
    win.key(Qt::Key_Escape);
}

TEST(GripDragWindow, AreaContourPressKeepsSurveyPointsAndEscapeRestores)
{
    Window win;
    AreaSymbolRecord rec;
    rec.contour = {win.point("1"), win.point("4"), win.point("5"), win.point("2")};
    win.mw.project().grass_areas.assign({rec});
    const SceneObjectKey key = scene_key("grass", {qint64(0), QStringLiteral("contour")});
    win.select(key);
    win.drag(win.at(50, 50), {});
    EXPECT_EQ(win.mw.project().grass_areas[0].contour, rec.contour);
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    // A move, then the drag is cancelled: the contour is as before and nothing is recorded.
    win.select(key);
    win.drag(win.at(50, 50), {win.at(60, 70)}, false);
    EXPECT_NE(win.mw.project().grass_areas[0].contour[2], rec.contour[2]);
    win.key(Qt::Key_Escape);
    EXPECT_FALSE(win.w->tools().is(ToolId::edit_select));
    EXPECT_FALSE(win.w->tools().get<SelectTool>().grip_drag().edit_drag_state);
    win.mouse(QEvent::MouseButtonRelease, win.at(60, 70), Qt::NoButton);
    EXPECT_EQ(win.mw.project().grass_areas[0].contour, rec.contour);
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    EXPECT_EQ(win.point("5")->east, 50.0);
    // A real drag and its undo: the very survey points come back.
    win.select(key);
    win.drag(win.at(50, 50), {win.at(60, 70)});
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(win.point("5")->east, 50.0);
    win.mw.undo_last_action();
    EXPECT_EQ(win.mw.project().grass_areas[0].contour, rec.contour);
}

TEST(GripDragWindow, BoundaryVertexOnlyOntoSurveyPointsWithinSnapRadius)
{
    Window win;
    win.w->project().completed_contours.assign({{win.point("1"), win.point("7"), win.point("9"), win.point("3")}});
    win.select(scene_key("surface_contour", {qint64(0)}));
    const QPoint centre = win.at(50, 50);
    // 30 px from the centre point: nothing to land on, the vertex stays.
    win.drag(win.at(100, 100), {win.at(50, 50) + QPoint(30, 0)}, false);
    EXPECT_EQ(win.w->project().completed_contours[0][2], win.point("9"));
    win.mouse(QEvent::MouseMove, centre + QPoint(8, 5), Qt::LeftButton);
    EXPECT_EQ(win.w->project().completed_contours[0][2], win.point("5"));
    // The neighbour's point (100, 0) is refused.
    win.mouse(QEvent::MouseMove, win.at(100, 0), Qt::LeftButton);
    EXPECT_EQ(win.w->project().completed_contours[0][2], win.point("5"));
    win.mouse(QEvent::MouseButtonRelease, win.at(100, 0), Qt::NoButton);
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    win.mw.undo_last_action();
    EXPECT_EQ(win.w->project().completed_contours[0][2], win.point("9"));
}

TEST(GripDragWindow, ReliefPointNeverLandsOnAnotherSurveyPoint)
{
    Window win;
    win.select(scene_key("point", {QStringLiteral("5")}));
    const QPoint target = win.at(100, 100) + QPoint(-4, 3);
    win.drag(win.at(50, 50), {target});
    const PointPtr p = win.point("5");
    EXPECT_FALSE(p->east == 100.0 && p->north == 100.0);
    const QPointF expect = *win.w->_screen_to_world_east_north(QPointF(target));
    EXPECT_NEAR(p->east, expect.x(), 1e-9);
    // A situational point does snap onto it.
    PointPtr s = win.point("4");
    s->situational = true;
    win.select(scene_key("point", {QStringLiteral("4")}));
    win.drag(win.at(50, 0), {win.at(100, 0) + QPoint(5, -3)});
    EXPECT_EQ(s->east, 100.0);
    EXPECT_EQ(s->north, 0.0);
}

TEST(GripDragWindow, DimensionGripIsOneUndoEntryOverTheWholeGroup)
{
    Window win;
    win.mw.dimension_linear_action->trigger();
    canvas_press_release(win.w, Qt::LeftButton, win.at(0, 0));
    canvas_press_release(win.w, Qt::LeftButton, win.at(50, 0));
    ASSERT_FALSE(win.mw.project().draw_elements.empty());
    const DrawElementPtr parent = win.mw.project().draw_elements[0];
    ASSERT_EQ(parent->element_type, ek::type_aligned_dimension);
    std::vector<DataMap> before;
    for (const DrawElementPtr& e : win.mw.project().draw_elements)
        before.push_back(e->data);
    const std::size_t entries = win.mw.project().undo_stack.size();
    win.select(scene_key("dimension", {qint64(parent->uid)}));
    const auto map = win.w->scene()._get_selectable_scene_object_map();
    const SceneObject* o = map->find(scene_key("dimension", {qint64(parent->uid)}));
    ASSERT_TRUE(o && !o->control_points.empty());
    const QPoint grip = o->control_points.back().toPoint();
    win.drag(grip, {grip + QPoint(0, -30), grip + QPoint(0, -60)});
    ASSERT_EQ(win.mw.project().undo_stack.size(), entries + 1);
    std::vector<DataMap> after;
    for (const DrawElementPtr& e : win.mw.project().draw_elements)
        after.push_back(e->data);
    EXPECT_NE(after, before);
    win.mw.undo_last_action();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(win.mw.project().draw_elements[i]->data, before[i]) << i;
    win.mw.redo_last_action();
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(win.mw.project().draw_elements[i]->data, after[i]) << i;
}

// The first inner contour vertex that is not on the TIN at its level (within 1 mm of
// height), or nothing.
QString contour_vertex_off_level(const MainWindow& mw)
{
    auto height_at = [&](const EastNorth& v) -> std::optional<double> {
        for (const TinTriangle& t : mw.project().tin_triangles) {
            const Point &a = *t[0], &b = *t[1], &c = *t[2];
            const double d = (b.east - a.east) * (c.north - a.north) - (c.east - a.east) * (b.north - a.north);
            if (std::abs(d) < 1e-12)
                continue;
            const double u = ((b.east - v.x()) * (c.north - v.y()) - (c.east - v.x()) * (b.north - v.y())) / d;
            const double w = ((c.east - v.x()) * (a.north - v.y()) - (a.east - v.x()) * (c.north - v.y())) / d;
            if (u >= -1e-9 && w >= -1e-9 && 1 - u - w >= -1e-9)
                return u * a.height + w * b.height + (1 - u - w) * c.height;
        }
        return std::nullopt;
    };
    for (const ElevationContour& c : mw.project().elevation_contours)
        for (const Polyline2D& l : c.polylines)
            for (std::size_t k = 1; k + 1 < l.size(); ++k) {
                const std::optional<double> h = height_at(l[k]);
                if (!h || std::abs(*h - c.elevation) > 1e-3)
                    return QStringLiteral("%1: (%2, %3) at %4").arg(c.elevation).arg(l[k].x()).arg(l[k].y()).arg(h ? *h : -1);
            }
    return QString();
}

std::vector<std::vector<PointPtr>> corners_of(const ModelList<TinTriangle>& tin)
{
    std::vector<std::vector<PointPtr>> out;
    for (const TinTriangle& t : tin)
        out.push_back({t[0], t[1], t[2]});
    return out;
}

// A relief point or a structural line's vertex dragged over the TIN of its boundary: the
// boundary's rebuild is part of the drag's one entry. One undo gives the point back with
// the TIN as it was (no triangle left folded over its neighbours), one redo the rebuilt
// TIN and its contours.
TEST(GripDragWindow, DragOverTinIsOneEntryWithItsRebuild)
{
    struct Case {
        const char* name;
        bool structural;
        QPointF from, to; // the grabbed grip and the release, (east, north)
        // A second line, from (5, 20) to (20, 15), that the dragged one comes to cross.
        bool second_line = false;
    };
    for (const Case& c : {Case{"relief point 6.5 m", false, {10, 10}, {16.5, 10}},
                          Case{"structural-line vertex", true, {15, 15}, {27, 12}},
                          Case{"structural-line vertex across another line", true, {15, 15}, {13, 19}, true}}) {
        SCOPED_TRACE(c.name);
        Window win;
        const GridSurvey grid(0.7, 0.4);
        std::vector<PointPtr> pts = grid.pts;
        if (c.structural) {
            StructuralLine line;
            line.base = {grid.at(1, 1), grid.at(3, 3)};
            for (int k = 1; k < 8; ++k) {
                const double f = k / 8.0;
                line.generated.push_back(make_point(QStringLiteral("SL_1_0_%1").arg(k), 5 + 10 * f, 5 + 10 * f, 14.0));
                pts.push_back(line.generated.back());
            }
            std::vector<StructuralLineEntry> lines{line};
            if (c.second_line)
                lines.push_back(StructuralLine{{grid.at(1, 4), grid.at(4, 3)}, {}});
            win.mw.project().structural_lines.assign(lines);
        }
        win.mw.project().points.assign(pts);
        // The grid in view: the view keeps its ground when the square's points go.
        win.w->fit_to_content();
        win.w->project().completed_contours.assign({grid.ring});
        ASSERT_TRUE(win.mw.menu_surface_build_tin(false, {}, false));
        win.w->grab();
        const auto tin_before = corners_of(win.mw.project().tin_triangles);
        const std::vector<ElevationContour> contours_before = win.mw.project().elevation_contours.vec();
        const PointPtr p = c.structural ? grid.at(3, 3) : grid.at(2, 2);
        const QPointF start(p->east, p->north);
        win.select(c.structural ? scene_key("struct_line", {qint64(0)}) : scene_key("point", {p->name}));
        const std::size_t entries = win.mw.project().undo_stack.size();
        const std::vector<PointPtr> points_before = win.mw.project().points.vec();
        const std::vector<StructuralLineEntry> lines_before = win.mw.project().structural_lines.vec();
        const QPointF mid = (c.from + c.to) / 2;
        win.drag(win.at(c.from.x(), c.from.y()), {win.at(mid.x(), mid.y()), win.at(c.to.x(), c.to.y())});
        if (c.second_line)
            ASSERT_NEAR(p->east, c.to.x(), 0.5);
        else
            ASSERT_GT(p->east, c.to.x() - 0.5);
        ASSERT_EQ(win.mw.project().undo_stack.size(), entries + 1);
        EXPECT_EQ(crossing_edges(win.mw.project().tin_triangles.vec()).toStdString(), "");
        EXPECT_EQ(contour_vertex_off_level(win.mw).toStdString(), "");
        const auto tin_after = corners_of(win.mw.project().tin_triangles);
        const std::vector<ElevationContour> contours_after = win.mw.project().elevation_contours.vec();
        EXPECT_NE(tin_after, tin_before);
        const std::vector<PointPtr> points_after = win.mw.project().points.vec();
        const std::vector<StructuralLineEntry> lines_after = win.mw.project().structural_lines.vec();
        if (c.second_line) {
            // The lines now cross: one point shared by both, every piece a TIN edge.
            EXPECT_EQ(points_after.size(), points_before.size() + 1);
            const auto one = structural_line_chain(std::get<StructuralLine>(lines_after[0]));
            const auto two = structural_line_chain(std::get<StructuralLine>(lines_after[1]));
            ASSERT_EQ(two.size(), 3u);
            EXPECT_NE(std::find(one.begin(), one.end(), two[1]), one.end());
            // Where (5, 5)-(p) meets (5, 20)-(20, 15), by the segments' equations.
            const double ex = p->east - 5, ny = p->north - 5;
            const double s_at = 15.0 / (ny + ex / 3.0);
            EXPECT_NEAR(two[1]->east, 5 + s_at * ex, 1e-9);
            EXPECT_NEAR(two[1]->north, 5 + s_at * ny, 1e-9);
            EXPECT_EQ(structural_pieces_off_the_tin(win.mw), 0);
        }

        win.mw.undo_last_action();
        EXPECT_EQ(win.mw.project().undo_stack.size(), entries);
        EXPECT_EQ(QPointF(p->east, p->north), start);
        EXPECT_EQ(win.mw.project().points.vec(), points_before);
        expect_records(win.mw, lines_before);
        EXPECT_EQ(corners_of(win.mw.project().tin_triangles), tin_before);
        EXPECT_EQ(crossing_edges(win.mw.project().tin_triangles.vec()).toStdString(), "");
        ASSERT_EQ(win.mw.project().elevation_contours.size(), contours_before.size());
        for (std::size_t i = 0; i < contours_before.size(); ++i)
            EXPECT_EQ(win.mw.project().elevation_contours[i].polylines, contours_before[i].polylines);

        win.mw.redo_last_action();
        EXPECT_GT(p->east, c.to.x() - 0.5);
        EXPECT_EQ(corners_of(win.mw.project().tin_triangles), tin_after);
        EXPECT_EQ(win.mw.project().points.vec(), points_after);
        expect_records(win.mw, lines_after);
        if (c.second_line)
            EXPECT_EQ(structural_pieces_off_the_tin(win.mw), 0);
        ASSERT_EQ(win.mw.project().elevation_contours.size(), contours_after.size());
        for (std::size_t i = 0; i < contours_after.size(); ++i)
            EXPECT_EQ(win.mw.project().elevation_contours[i].polylines, contours_after[i].polylines);
    }
}

// The boundaries' metadata is resynced from the boundaries at a release: a drag's undo
// puts back the metadata of the press (a stale creation time and point list included),
// and a press that changes nothing leaves it as it was, without an entry.
TEST(GripDragWindow, BoundaryVertexDragKeepsSurfaceContourMetadataWithItsEntry)
{
    Window win;
    win.w->project().completed_contours.assign({{win.point("1"), win.point("7"), win.point("9"), win.point("3")}});
    const std::vector<SurfaceContourMeta> meta{{{"1", "7", "X", "3"}, "2024-05-01 10:00:00"}};
    win.mw.project().surface_contours = meta;
    win.select(scene_key("surface_contour", {qint64(0)}));
    win.drag(win.at(100, 100), {});
    EXPECT_TRUE(win.mw.project().undo_stack.empty());
    ASSERT_TRUE(win.mw.project().surface_contours);
    EXPECT_EQ(win.mw.project().surface_contours->at(0).points, meta[0].points);

    win.drag(win.at(100, 100), {win.at(75, 75), win.at(50, 50) + QPoint(4, 3)});
    ASSERT_EQ(win.w->project().completed_contours[0][2], win.point("5"));
    ASSERT_EQ(win.mw.project().undo_stack.size(), 1u);
    EXPECT_EQ(win.mw.project().surface_contours->at(0).points, (std::vector<QString>{"1", "7", "5", "3"}));
    win.mw.undo_last_action();
    EXPECT_EQ(win.w->project().completed_contours[0][2], win.point("9"));
    EXPECT_EQ(win.mw.project().surface_contours->at(0).points, meta[0].points);
    EXPECT_EQ(win.mw.project().surface_contours->at(0).creation_time, meta[0].creation_time);
    win.mw.redo_last_action();
    EXPECT_EQ(win.mw.project().surface_contours->at(0).points, (std::vector<QString>{"1", "7", "5", "3"}));
}

// The boundary's build is refused (a triangle kept east of the square crosses the
// rebuilt one): the dragged point is taken out of the TIN and inserted where it stands,
// instead of leaving its old triangles folded over their neighbours.
TEST(GripDragWindow, ReliefPointDragWhoseRebuildIsRefusedKeepsTheTinUnfolded)
{
    Window win;
    auto at = [](const char* name, double e, double n, double h) { return make_point(name, n, e, h); };
    const PointPtr a = at("A", 0, 0, 0), b = at("B", 20, 0, 0), c = at("C", 20, 20, 0), d = at("D", 0, 20, 0);
    const PointPtr p = at("P", 10, 10, 10), e = at("E", 17, 10, 5), x1 = at("X1", 24, 4, 0), x2 = at("X2", 24, 16, 0);
    win.mw.project().points.assign({a, b, c, d, p, e, x1, x2});
    win.w->project().completed_contours.assign({{a, b, c, d}});
    std::vector<TinTriangle> tin;
    for (const auto& [u, v, w] : std::vector<std::array<PointPtr, 3>>{
             {a, b, p}, {b, e, p}, {e, c, p}, {c, d, p}, {d, a, p}, {b, x1, e}, {x1, x2, e}, {x2, c, e}})
        tin.push_back(TinTriangle{{u, v, w}});
    win.mw.project().elevation_contours = generate_elevation_contours(tin, 1.0);
    win.mw.project().tin_triangles = tin;
    win.w->grab();
    const std::size_t entries = win.mw.project().undo_stack.size();
    win.select(scene_key("point", {p->name}));
    win.drag(win.at(10, 10), {win.at(15, 10), win.at(19, 10)});
    ASSERT_GT(p->east, 18.0);
    EXPECT_EQ(crossing_edges(win.mw.project().tin_triangles.vec()).toStdString(), "");
    EXPECT_TRUE(std::any_of(win.mw.project().tin_triangles.begin(), win.mw.project().tin_triangles.end(),
                            [&](const TinTriangle& t) { return t[0] == p || t[1] == p || t[2] == p; }));
    const std::vector<TinTriangle> tin_after = win.mw.project().tin_triangles.vec();
    const std::vector<ElevationContour> contours_after = win.mw.project().elevation_contours.vec();
    const std::size_t made = win.mw.project().undo_stack.size() - entries;
    while (win.mw.project().undo_stack.size() > entries)
        win.mw.undo_last_action();
    EXPECT_EQ(p->east, 10.0);
    ASSERT_EQ(win.mw.project().tin_triangles.size(), tin.size());
    for (std::size_t i = 0; i < tin.size(); ++i)
        EXPECT_EQ(win.mw.project().tin_triangles[i].p, tin[i].p) << i;
    // The redo gives the surface the drag left, the contours to the vertex.
    for (std::size_t k = 0; k < made; ++k)
        win.mw.redo_last_action();
    ASSERT_EQ(win.mw.project().tin_triangles.size(), tin_after.size());
    for (std::size_t i = 0; i < tin_after.size(); ++i)
        EXPECT_EQ(win.mw.project().tin_triangles[i].p, tin_after[i].p) << i;
    ASSERT_EQ(win.mw.project().elevation_contours.size(), contours_after.size());
    for (std::size_t i = 0; i < contours_after.size(); ++i)
        EXPECT_EQ(win.mw.project().elevation_contours[i].polylines, contours_after[i].polylines) << contours_after[i].elevation;
}

// A structural line's vertex dragged: its generated points, TIN vertices along the
// line, swing round with it. The contours over their old triangles must go as those
// triangles stood before the drag, or pieces stay behind at heights the TIN no longer
// has there.
TEST(GripDragWindow, StructuralLineDragRedrawsTheContoursOfItsOldTriangles)
{
    Window win;
    const GridSurvey grid(0.7, 0.4);
    const auto at_ij = [&](int i, int j) { return grid.at(i, j); };
    std::vector<PointPtr> pts = grid.pts;
    StructuralLine line;
    line.base = {at_ij(1, 1), at_ij(3, 3)};
    for (int k = 1; k < 8; ++k) {
        const double f = k / 8.0;
        line.generated.push_back(make_point(QStringLiteral("SL_1_0_%1").arg(k), 5 + 10 * f, 5 + 10 * f, 14.0));
        pts.push_back(line.generated.back());
    }
    win.mw.project().points.assign(pts);
    win.mw.project().structural_lines.assign({StructuralLineEntry(line)});
    win.w->project().completed_contours.assign({grid.ring});
    ASSERT_TRUE(win.mw.menu_surface_build_tin(false, {}, false));
    ASSERT_FALSE(win.mw.project().elevation_contours.empty());
    win.w->grab();
    win.select(scene_key("struct_line", {qint64(0)}));
    win.drag(win.at(15, 15), {win.at(20, 14), win.at(27, 12)});
    ASSERT_GT(at_ij(3, 3)->east, 25.0);
    EXPECT_EQ(crossing_edges(win.mw.project().tin_triangles.vec()).toStdString(), "");
    EXPECT_EQ(contour_vertex_off_level(win.mw).toStdString(), "");
}

TEST(GripDragWindow, StructuralLineVertexUndoPutsTheSharedPointBack)
{
    Window win;
    StructuralLine line;
    line.base = {win.point("1"), win.point("5"), win.point("9")};
    line.generated = {make_point("SL_1_0_1", 25, 25, 10.25), make_point("SL_1_1_1", 75, 75, 10.75)};
    for (const PointPtr& g : line.generated)
        win.mw.project().points.push_back(g);
    win.mw.project().structural_lines.assign({StructuralLineEntry(line)});
    win.w->grab();
    win.select(scene_key("struct_line", {qint64(0)}));
    const PointPtr p = win.point("5");
    win.drag(win.at(50, 50), {win.at(55, 52), win.at(60, 40)});
    ASSERT_GE(win.mw.project().undo_stack.size(), 1u);
    EXPECT_NE(p->east, 50.0);
    // The generated points follow the moved segments at their fractions.
    EXPECT_NEAR(line.generated[0]->east, p->east / 2, 1e-9);
    EXPECT_NEAR(line.generated[0]->north, p->north / 2, 1e-9);
    while (!win.mw.project().undo_stack.empty())
        win.mw.undo_last_action();
    const auto& back = std::get<StructuralLine>(win.mw.project().structural_lines[0]);
    EXPECT_EQ(back.base[1], p);
    EXPECT_EQ(p->east, 50.0);
    EXPECT_EQ(p->north, 50.0);
    EXPECT_EQ(line.generated[0]->east, 25.0);
    EXPECT_EQ(line.generated[1]->north, 75.0);
}

// A point two structural lines share is one point. Dragged as a vertex of one line, the
// other line bends through it (its own points beside it following); a crossing point of
// both stays on the line that was not dragged, and the dragged line is split again where
// it crosses now. Every piece is a TIN edge; undo and redo give both records back.
TEST(GripDragWindow, APointTwoStructuralLinesShareIsOnePoint)
{
    struct Case {
        const char* name;
        // The first line runs from (5, 5) to (15, 10). The second starts on its 3rd
        // generated point, else it runs from (5, 15) to (15, 0) across it.
        bool on_generated;
        QPointF from, to; // the grabbed grip (none: the shared point) and the release, (east, north)
    };
    for (const Case& c : {Case{"a vertex the other line generated", true, {}, {8, 12}},
                          Case{"a crossing of both", false, {15, 10}, {16, 13}}}) {
        SCOPED_TRACE(c.name);
        Window win;
        const GridSurvey grid(0.7, 0.4);
        win.mw.project().points.assign(grid.pts);
        win.mw.project().survey_scale = QStringLiteral("625"); // a step of 1.25 m
        SurfaceHost& host = surface_host(win.mw);
        const double step = structural_line_step(win.mw.project().survey_scale);
        const std::vector<PointPtr> first_base{grid.at(1, 1), grid.at(3, 2)};
        ASSERT_TRUE(win.mw.execute_command(std::make_unique<_CreateSL>(&host, densify_structural_line(first_base, step, 1))));
        const StructuralLine& first_made = std::get<StructuralLine>(win.mw.project().structural_lines[0]);
        const PointPtr g = first_made.generated.at(2);
        const std::vector<PointPtr> second_base =
            c.on_generated ? std::vector<PointPtr>{g, grid.at(1, 4)} : std::vector<PointPtr>{grid.at(1, 3), grid.at(3, 0)};
        ASSERT_TRUE(win.mw.execute_command(std::make_unique<_CreateSL>(&host, densify_structural_line(second_base, step, 2))));
        win.w->fit_to_content();
        win.w->project().completed_contours.assign({grid.ring});
        ASSERT_TRUE(win.mw.menu_surface_build_tin(false, {}, false));
        win.w->grab();
        ASSERT_EQ(structural_pieces_off_the_tin(win.mw), 0);
        const std::vector<StructuralLineEntry> lines_before = win.mw.project().structural_lines.vec();
        const std::vector<PointPtr> points_before = win.mw.project().points.vec();
        std::vector<QPointF> places_before;
        for (const PointPtr& p : points_before)
            places_before.emplace_back(p->east, p->north);
        // The crossing of the two lines (the second line drawn later shares it).
        const auto one = structural_line_chain(std::get<StructuralLine>(lines_before[0]));
        const auto two = structural_line_chain(std::get<StructuralLine>(lines_before[1]));
        PointPtr shared;
        for (const PointPtr& p : two)
            if (std::find(one.begin(), one.end(), p) != one.end())
                shared = p;
        ASSERT_TRUE(shared);
        if (c.on_generated)
            ASSERT_EQ(shared, g);
        else
            ASSERT_NEAR(std::hypot(shared->east - 10.0, shared->north - 7.5), 0.0, 1e-9);
        const QPointF shared_at(shared->east, shared->north);

        win.select(scene_key("struct_line", {qint64(c.on_generated ? 1 : 0)}));
        const std::size_t entries = win.mw.project().undo_stack.size();
        const QPointF from = c.on_generated ? shared_at : c.from;
        const QPointF mid = (from + c.to) / 2;
        win.drag(win.at(from.x(), from.y()), {win.at(mid.x(), mid.y()), win.at(c.to.x(), c.to.y())});
        ASSERT_EQ(win.mw.project().undo_stack.size(), entries + 1);
        const StructuralLine& a = std::get<StructuralLine>(win.mw.project().structural_lines[0]);
        const StructuralLine& b = std::get<StructuralLine>(win.mw.project().structural_lines[1]);
        const auto chain_a = structural_line_chain(a), chain_b = structural_line_chain(b);
        if (c.on_generated) {
            // Moved for both: the first line bends through it.
            ASSERT_NEAR(g->east, c.to.x(), 0.3);
            ASSERT_NEAR(g->north, c.to.y(), 0.3);
            EXPECT_EQ(a.base, (std::vector<PointPtr>{grid.at(1, 1), g, grid.at(3, 2)}));
            EXPECT_NE(std::find(chain_a.begin(), chain_a.end(), g), chain_a.end());
            EXPECT_EQ(chain_a.size(), std::get<StructuralLine>(lines_before[0]).generated.size() + 2);
        } else {
            // The crossing stays on the second line; the first one meets it anew where
            // (5, 5)-(moved end) crosses (5, 15)-(15, 0), by the segments' equations.
            EXPECT_EQ(QPointF(shared->east, shared->north), shared_at);
            EXPECT_NE(std::find(chain_b.begin(), chain_b.end(), shared), chain_b.end());
            EXPECT_EQ(std::find(chain_a.begin(), chain_a.end(), shared), chain_a.end());
            const PointPtr end = grid.at(3, 2);
            const double dx = end->east - 5, dy = end->north - 5; // (5 + dx s, 5 + dy s)
            const double s_at = 10.0 / (1.5 * dx + dy);            // on 1.5 e + n = 22.5
            std::vector<PointPtr> common;
            for (const PointPtr& p : chain_a)
                if (std::find(chain_b.begin(), chain_b.end(), p) != chain_b.end())
                    common.push_back(p);
            ASSERT_EQ(common.size(), 1u);
            EXPECT_NEAR(common[0]->east, 5 + s_at * dx, 1e-9);
            EXPECT_NEAR(common[0]->north, 5 + s_at * dy, 1e-9);
        }
        EXPECT_EQ(structural_pieces_off_the_tin(win.mw), 0);
        EXPECT_EQ(crossing_edges(win.mw.project().tin_triangles.vec()).toStdString(), "");
        EXPECT_EQ(contour_vertex_off_level(win.mw).toStdString(), "");
        const std::vector<StructuralLineEntry> lines_after = win.mw.project().structural_lines.vec();
        const auto tin_after = corners_of(win.mw.project().tin_triangles);

        win.mw.undo_last_action();
        EXPECT_EQ(win.mw.project().points.vec(), points_before);
        for (std::size_t i = 0; i < points_before.size(); ++i)
            EXPECT_EQ(QPointF(points_before[i]->east, points_before[i]->north), places_before[i]) << i;
        expect_records(win.mw, lines_before);
        EXPECT_EQ(structural_pieces_off_the_tin(win.mw), 0);
        win.mw.redo_last_action();
        expect_records(win.mw, lines_after);
        EXPECT_EQ(corners_of(win.mw.project().tin_triangles), tin_after);
        EXPECT_EQ(structural_pieces_off_the_tin(win.mw), 0);
    }
}
