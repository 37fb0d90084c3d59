// The scene-object paint passes as the real canvas paints them (bring to front over a
// covering fill, masks of hidden objects whatever their override says) and the
// resolution of keys to objects, cached, rebuilt and live.
#include "common/canvas_frame.h"
#include "selection/select_tool.h"
#include "selection/selection.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace {

struct Canvas : CanvasFrame {
    DrawElementPtr line(double e1, double n1, double e2, double n2)
    {
        return add("line", DataMap{{"p1", DataValue::pair(e1, n1)}, {"p2", DataValue::pair(e2, n2)}});
    }
};

SceneObjectKey draw_key(const DrawElementPtr& e) { return scene_key("draw", {static_cast<qint64>(e->uid)}); }

bool dark_at(const QImage& img, const QPoint& p)
{
    const QColor c = img.pixelColor(p);
    return c.red() < 90 && c.green() < 90 && c.blue() < 90;
}

int count_red(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.red() > 150 && c.green() < 100 && c.blue() < 100;
        }
    return n;
}

TEST(ScenePaint, BringToFrontPaintsAboveACoveringFill)
{
    Canvas t;
    const DrawElementPtr l = t.line(1020, 5050, 1080, 5050);
    // A filled square drawn after the line covers it.
    t.add("polyline", DataMap{{"points", DataValue(DataList{DataValue::pair(1040, 5040), DataValue::pair(1060, 5040),
                                                            DataValue::pair(1060, 5060), DataValue::pair(1040, 5060)})},
                              {"filled", true},
                              {"color", DataValue(DataList{0, 160, 0})}});
    const QPoint mid = t.at(1050, 5050);
    const QImage covered = t.frame();
    const QColor fill = covered.pixelColor(mid + QPoint(0, 20));
    EXPECT_EQ(covered.pixelColor(mid), fill);
    t.w->selection().selected_scene_object_keys = {draw_key(l)};
    t.w->tools().get<SelectTool>().move_to_bucket("front");
    t.w->selection().selected_scene_object_keys.clear();
    const QImage front = t.frame();
    EXPECT_NE(front.pixelColor(mid), fill);
    EXPECT_TRUE(dark_at(front, mid) || dark_at(front, mid + QPoint(0, 1)) || dark_at(front, mid - QPoint(0, 1)));
}

TEST(ScenePaint, MaskKeepsTheBackgroundOverAnOverriddenStroke)
{
    Canvas t;
    t.project().structural_lines.assign(std::vector<StructuralLineEntry>{
        StructuralLine{{make_point("", 5050, 1020, 0), make_point("", 5050, 1080, 0)}, {}}});
    const SceneObjectKey key = scene_key("struct_line", {qint64(0)});
    // The override pass paints the structural line red and 6 px wide over its layer.
    t.w->project().scene_object_style_overrides.set(key, DataMap{{"color", DataValue(DataList{255, 0, 0})},
                                                      {"line_width_px", 6.0}});
    const QPoint mid = t.at(1050, 5050);
    const QRect around(mid.x() - 30, mid.y() - 8, 61, 17);
    ASSERT_GT(count_red(t.frame(), around), 60);
    // Hidden, its mask is the background colour and covers the overridden width.
    t.w->project().deleted_scene_object_keys.insert(key);
    t.w->scene()._bump_hidden_scene_keys_revision();
    const QImage hidden = t.frame();
    EXPECT_EQ(count_red(hidden, around), 0);
    for (int dy = -4; dy <= 4; ++dy)
        EXPECT_EQ(hidden.pixelColor(mid + QPoint(0, dy)), QColor(255, 255, 255)) << dy;
    // Hidden area items are removed by Delete, never masked: the pass drops their keys.
    t.w->project().deleted_scene_object_keys.insert(scene_key("forest", {qint64(0), QStringLiteral("tree"), qint64(2)}));
    const qint64 revision = t.w->project()._deleted_scene_keys_revision;
    t.frame();
    EXPECT_EQ(t.w->project().deleted_scene_object_keys.size(), 1);
    EXPECT_EQ(t.w->project()._deleted_scene_keys_revision, revision + 1);
}

TEST(SceneLookup, CachedRebuiltAndLive)
{
    Canvas t;
    const DrawElementPtr l = t.line(1020, 5050, 1080, 5050);
    // A hidden drawing key is not in the cached list but resolves by rebuilding.
    t.w->project().deleted_scene_object_keys.insert(draw_key(l));
    t.w->scene()._bump_hidden_scene_keys_revision();
    EXPECT_EQ(t.w->scene()._get_selectable_scene_object_map()->find(draw_key(l)), nullptr);
    const auto hidden = t.w->scene()._get_scene_object_by_key(draw_key(l));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->shape, QStringLiteral("line"));
    EXPECT_EQ(t.w->scene()._get_scene_object_by_key(scene_key("draw", {qint64(987654)})), nullptr);

    // A contour: the key lookup follows the smoothed path, the live one the stored vertices.
    t.project().elevation_contours.assign(std::vector<ElevationContour>{
        ElevationContour{10.0, {{{1010, 5010}, {1030, 5040}, {1050, 5010}, {1070, 5040}}}, false}});
    const SceneObjectKey c = scene_key("contour", {qint64(0), qint64(0)});
    const auto smooth = t.w->scene()._get_scene_object_by_key(c);
    const auto live = t.w->scene()._get_live_scene_object_for_key(c);
    ASSERT_TRUE(smooth && live);
    EXPECT_GT(smooth->points.size(), 4u);
    ASSERT_EQ(live->points.size(), 4u);
    EXPECT_EQ(live->points[1], t.w->_build_scene_state().to_screen_coords(1030, 5040));
    EXPECT_EQ(live->control_points.size(), 4u);
    EXPECT_EQ(t.w->scene()._get_live_scene_object_for_key(scene_key("contour", {qint64(0), qint64(1)})), nullptr);

    // The live lookup of a point follows where it is now.
    t.project().points[0]->east += 10;
    const auto p = t.w->scene()._get_live_scene_object_for_key(scene_key("point", {QStringLiteral("1")}));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->center, t.w->_build_scene_state().to_screen_coords(1010, 5000));
    t.off.insert("action_points");
    EXPECT_EQ(t.w->scene()._get_scene_object_by_key(scene_key("point", {QStringLiteral("1")})), nullptr);
    EXPECT_EQ(t.w->scene()._get_live_scene_object_for_key(scene_key("point", {QStringLiteral("1")})), nullptr);
}

TEST(SceneLookup, AreaKeysReachTheRecordOfTheirCacheEntry)
{
    Canvas t;
    const auto ring = [](double e) {
        return std::vector<PointPtr>{make_point("", 5010, e, 0), make_point("", 5010, e + 20, 0),
                                     make_point("", 5030, e + 20, 0), make_point("", 5030, e, 0)};
    };
    AreaSymbolRecord short_one, second;
    short_one.contour = {make_point("", 5000, 1000, 0), make_point("", 5000, 1005, 0)};
    second.contour = ring(1050);
    t.project().forest_areas.assign(std::vector<AreaSymbolRecord>{short_one, second});
    // Entry 0 of the cache is the second record (the first has too few vertices).
    const auto fill = t.w->scene()._get_live_scene_object_for_key(scene_key("forest", {qint64(0), QStringLiteral("fill")}));
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->shape, QStringLiteral("polygon"));
    ASSERT_EQ(fill->control_points.size(), 4u);
    EXPECT_EQ(fill->control_points[0], t.w->_build_scene_state().to_screen_coords(1050, 5010));
    // The cached fill object has its one centroid grip.
    const auto cached = t.w->scene()._get_scene_object_by_key(scene_key("forest", {qint64(0), QStringLiteral("fill")}));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->control_points.size(), 1u);
    // Relief fills have no live object.
    ReliefSymbolRecord cliff;
    cliff.upper = {make_point("", 5050, 1000, 0), make_point("", 5050, 1020, 0)};
    cliff.lower = {make_point("", 5045, 1000, 0), make_point("", 5045, 1020, 0)};
    t.project().cliff_symbols.assign(std::vector<ReliefSymbolRecord>{cliff});
    EXPECT_EQ(t.w->scene()._get_live_scene_object_for_key(scene_key("cliff_symbol", {qint64(0), QStringLiteral("fill")})),
              nullptr);
    const auto lower = t.w->scene()._get_live_scene_object_for_key(scene_key("cliff_symbol", {qint64(0), QStringLiteral("lower")}));
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->points.size(), 2u);
    EXPECT_TRUE(lower->dash_pattern.has_value());
}

} // namespace
