// Point and line signs in a selection through the real window: a window takes them as a
// click does, Delete and Move on a window selection act on them with an exact undo, and a
// click on a sign where its point's name is drawn picks the sign.
#include "app/editing_registry_gui.h"
#include "common/project_window.h"
#include "selection/select_tool.h"
#include "selection/selection.h"
#include "app/starter_services.h"
#include "selection/scene_hit_test.h"
#include "selection/scene_object_key.h"
#include "signs/point_sign_scene.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <functional>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// Survey points 22-24 in a group, 21 and 25 far off; one sign of each sort stands on the
// group (N, E as surveyors give them).
struct SignSite : ProjectWindow {
    SignSite()
    {
        mw.project().points.assign({make_point("21", 6171960, 7399960, 10), make_point("22", 6172010, 7400010, 11),
                                    make_point("23", 6172010, 7400020, 12), make_point("24", 6172020, 7400020, 13),
                                    make_point("25", 6172080, 7400080, 14)});
        w->fit_to_content();
        w->_invalidate_layer_caches(true);
        w->invalidate_snap_index();
    }
    QPointF screen(double e, double n) const { return w->_build_scene_state().to_screen_coords(e, n); }
    void click(QPointF p) { canvas_press_release(w, Qt::LeftButton, p.toPoint()); }
    // The window from (e1, n1) to (e2, n2), through the Select-mode menu operation.
    void window(double e1, double n1, double e2, double n2)
    {
        start_edit_select_mode(*w);
        w->tools().get<SelectTool>().start_window();
        click(screen(e1, n1));
        click(screen(e2, n2));
    }
    const std::vector<SceneObjectKey>& selection() const { return w->selection().selected_scene_object_keys; }
    bool selected(const SceneObjectKey& k) const
    {
        return std::find(selection().begin(), selection().end(), k) != selection().end();
    }
};

struct SignCase {
    const char* name;
    SceneObjectKey key;
    // Adds the sign standing on points 22-24; returns its anchor (first vertex).
    std::function<void(Project&)> add;
    std::function<QPointF(const Project&)> anchor;
};

PointSignPlacement bench_mark(const char* point, double e, double n)
{
    return PointSignPlacement{QStringLiteral("11_bench_mark"), u("11_Реперы"), QString::fromLatin1(point), e, n, 12.0,
                              std::nullopt, 1.0};
}

std::vector<SignCase> sign_cases()
{
    const auto point_sign = [](const char* family, ModelList<PointSignPlacement> Project::*list) {
        return SignCase{family, point_sign_block_key(QString::fromLatin1(family), 0),
                        [list](Project& p) { (p.*list).push_back(bench_mark("23", 7400020, 6172010)); },
                        [list](const Project& p) { return QPointF((p.*list)[0].east, (p.*list)[0].north); }};
    };
    const auto line_sign = [](const char* family, ModelList<LineSignRecord> Project::*list, const char* block) {
        return SignCase{family, scene_key(QString::fromLatin1(family), {qint64(0)}),
                        [list, block](Project& p) {
                            (p.*list).push_back(LineSignRecord{QString(), u(block),
                                                               {{"22", 7400010, 6172010},
                                                                {"23", 7400020, 6172010},
                                                                {"24", 7400020, 6172020}}});
                        },
                        [list](const Project& p) {
                            return QPointF((p.*list)[0].vertices[0].east, (p.*list)[0].vertices[0].north);
                        }};
    };
    return {point_sign("geodetic", &Project::geodetic_symbols), point_sign("networks", &Project::networks_symbols),
            point_sign("trees", &Project::trees_symbols),
            line_sign("lines_networks", &Project::lines_networks_symbols, "водопровод наземный"),
            line_sign("lines_fences", &Project::lines_fences_symbols, "ограды металлические высотой 1м и более")};
}

} // namespace

TEST(SignsInSelection, WindowTakesSignsAndDeleteAndMoveActOnThem)
{
    for (const SignCase& c : sign_cases()) {
        SCOPED_TRACE(c.name);
        SignSite s;
        c.add(s.mw.project());
        s.w->scene()._invalidate_selectable_scene_cache();
        s.window(7400002, 6172002, 7400028, 6172028);
        EXPECT_TRUE(s.selected(c.key));
        EXPECT_TRUE(s.selected(scene_key("point", {QStringLiteral("23")})));
        EXPECT_FALSE(s.selected(scene_key("point", {QStringLiteral("21")})));

        // Delete: points and sign go in one command, and come back by its undo.
        const QPointF before = c.anchor(s.mw.project());
        s.mw.menu_cad_edit_delete();
        EXPECT_EQ(s.mw.project().points.size(), 2u);
        EXPECT_FALSE(s.w->scene()._get_scene_object_by_key(c.key));
        ASSERT_EQ(s.mw.project().undo_stack.size(), 1u);
        s.mw.undo_last_action();
        EXPECT_EQ(s.mw.project().points.size(), 5u);
        ASSERT_TRUE(s.w->scene()._get_scene_object_by_key(c.key));
        EXPECT_EQ(c.anchor(s.mw.project()), before);

        // Move from point 22 to point 25: 70 m east and 70 m north.
        s.window(7400002, 6172002, 7400028, 6172028);
        ASSERT_TRUE(s.selected(c.key));
        run_cad_edit_move(s.mw);
        s.click(s.screen(7400010, 6172010));
        s.click(s.screen(7400080, 6172080));
        EXPECT_EQ(c.anchor(s.mw.project()) - before, QPointF(70, 70));
        s.mw.undo_last_action();
        EXPECT_EQ(c.anchor(s.mw.project()), before);
        s.mw.redo_last_action();
        EXPECT_EQ(c.anchor(s.mw.project()) - before, QPointF(70, 70));
    }
}

// The sign is drawn over its point's name: a click inside both picks the sign; outside
// the sign the name is still picked.
TEST(SignsInSelection, SignWinsOverTheLabelUnderIt)
{
    SignSite s;
    s.mw.project().geodetic_symbols.push_back(bench_mark("23", 7400020, 6172010));
    s.w->scene()._invalidate_selectable_scene_cache();
    const SceneObjectKey sign = point_sign_block_key(QStringLiteral("geodetic"), 0);
    const auto so = s.w->scene()._get_scene_object_by_key(sign);
    const auto label = s.w->scene()._get_scene_object_by_key(
        scene_key("point_label", {QStringLiteral("23"), QStringLiteral("name")}));
    ASSERT_TRUE(so && label);
    const std::optional<ScreenBox> sb = _scene_object_screen_bounds(*so), lb = _scene_object_screen_bounds(*label);
    ASSERT_TRUE(sb && lb);
    // A pixel inside the sign and inside the name's pick box (both at distance 0).
    std::optional<QPointF> both;
    for (double x = sb->x1; x <= sb->x2 && !both; x += 0.5)
        for (double y = sb->y1; y <= sb->y2 && !both; y += 0.5)
            if (_scene_object_distance_px(*so, {x, y}) == 0.0 && _scene_object_distance_px(*label, {x, y}) == 0.0)
                both = QPointF(x, y);
    ASSERT_TRUE(both);
    const auto hit = s.w->scene()._find_nearest_scene_object(*both);
    ASSERT_TRUE(hit);
    EXPECT_EQ(scene_key_debug_text(hit->key), scene_key_debug_text(sign));
    // Away from the sign the name is picked.
    const QPointF end(lb->x2 - 1, lb->y2 - 2);
    ASSERT_GT(_scene_object_distance_px(*so, end), 0.0);
    const auto name_only = s.w->scene()._find_nearest_scene_object(end);
    ASSERT_TRUE(name_only);
    EXPECT_EQ(scene_key_debug_text(name_only->key), scene_key_debug_text(label->key));
    // The survey point keeps the pick at its own centre.
    const auto at_point = s.w->scene()._find_nearest_scene_object(s.screen(7400020, 6172010));
    ASSERT_TRUE(at_point);
    EXPECT_EQ(at_point->key.kind, QStringLiteral("point"));
}
