// The view is held on the ground while the survey's extent changes: a point created or
// imported beyond it, or one taken away at its edge and brought back by Undo, leaves
// the scale and the world point under the widget's centre as they were, so every point
// stays on its pixel and the next pick lands where the surveyor aims.
#include "app/point_commands.h"
#include "common/project_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

const double kE = 7400012.345, kN = 6172023.456;

struct ViewSite : ProjectWindow {
    PointPtr sw = make_point("1", kN, kE, 100.0), ne = make_point("2", kN + 40, kE + 60, 101.0),
             mid = make_point("3", kN + 20, kE + 30, 102.0);
    ViewSite()
    {
        mw.project().points.assign({sw, ne, mid});
        w->fit_to_content();
        // Zoomed in and panned, as a surveyor works.
        w->zoom_factor = 1.7;
        w->offset_x -= 120.0;
        w->offset_y += 45.0;
    }
    // The world point under the widget's centre and the metres per pixel.
    std::pair<QPointF, double> view() const
    {
        const SceneState s = w->_build_scene_state();
        const QPointF c(s.width / 2.0, s.height / 2.0);
        const double east = s.min_east + (c.x() - s.padding - s.offset_x) / s.scale;
        const double north = s.min_north + (s.height - c.y() - s.padding - s.offset_y) / s.scale;
        return {QPointF(east, north), 1.0 / s.scale};
    }
    QPointF pixel_of(const PointPtr& p) const { return w->_build_scene_state().to_screen_coords(p->east, p->north); }
};

} // namespace

TEST(ViewExtent, ThePlanStaysPutWhenTheSurveyGrows)
{
    struct Case {
        const char* what;
        std::function<void(ViewSite&)> change;
    };
    const Case cases[] = {
        {"Create new point beyond the extent",
         [](ViewSite& s) {
             ASSERT_TRUE(s.mw.execute_command(
                 std::make_unique<CreatePointCommand>(&s.mw, make_point("4", kN + 55, kE + 90, 99.0))));
         }},
        {"a COGO point beyond the extent",
         [](ViewSite& s) {
             ASSERT_TRUE(s.mw.execute_command(
                 std::make_unique<CreatePointCommand>(&s.mw, make_point("5", kN - 12, kE - 7, 0.0), true)));
         }},
        {"import of points beyond the extent",
         [](ViewSite& s) {
             ASSERT_TRUE(s.mw._apply_point_load({make_point("6", kN - 30, kE + 10, 98.5),
                                                 make_point("7", kN + 10, kE + 140, 98.7)}));
         }},
        {"deletion of an edge point, then its undo",
         [](ViewSite& s) {
             ASSERT_TRUE(s.mw.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.mw, std::vector<PointPtr>{s.ne})));
             s.view(); // the extent shrinks
             s.mw.undo_last_action();
             ASSERT_EQ(s.mw.project().points.size(), 3u);
         }},
        {"undo of a created point",
         [](ViewSite& s) {
             ASSERT_TRUE(s.mw.execute_command(
                 std::make_unique<CreatePointCommand>(&s.mw, make_point("4", kN + 55, kE + 90, 99.0))));
             s.view();
             s.mw.undo_last_action();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewSite site;
        const auto [centre, m_per_px] = site.view();
        const QPointF mid_px = site.pixel_of(site.mid), sw_px = site.pixel_of(site.sw);
        c.change(site);
        const auto [centre_after, m_per_px_after] = site.view();
        EXPECT_NEAR(m_per_px_after, m_per_px, 1e-12 * m_per_px) << "the scale stays";
        EXPECT_NEAR(centre_after.x(), centre.x(), 1e-6);
        EXPECT_NEAR(centre_after.y(), centre.y(), 1e-6);
        const QPointF mid_now = site.pixel_of(site.mid), sw_now = site.pixel_of(site.sw);
        EXPECT_NEAR(mid_now.x(), mid_px.x(), 1e-6);
        EXPECT_NEAR(mid_now.y(), mid_px.y(), 1e-6);
        EXPECT_NEAR(sw_now.x(), sw_px.x(), 1e-6);
        EXPECT_NEAR(sw_now.y(), sw_px.y(), 1e-6);
        // A pick at the point's pixel finds the point's ground again.
        const std::optional<NorthEast> picked = site.w->screen_to_world_coordinates(mid_now);
        ASSERT_TRUE(picked);
        EXPECT_NEAR(picked->north, site.mid->north, 1e-6);
        EXPECT_NEAR(picked->east, site.mid->east, 1e-6);
    }
}

// Fit after the growth shows the whole new extent; the points of another survey (a new
// project's import far away) are shown by the mapping, not kept off screen.
TEST(ViewExtent, FitAndAnotherSurveyStillFollowTheExtent)
{
    ViewSite site;
    ASSERT_TRUE(site.mw.execute_command(
        std::make_unique<CreatePointCommand>(&site.mw, make_point("4", kN + 55, kE + 90, 99.0))));
    site.w->fit_to_content();
    EXPECT_EQ(site.w->zoom_factor, 1.0);

    ViewSite other;
    const double zoom = other.w->zoom_factor, ox = other.w->offset_x, oy = other.w->offset_y;
    other.mw.project().points.assign({make_point("a", 100, 200, 0), make_point("b", 140, 260, 0)});
    other.view();
    EXPECT_EQ(other.w->zoom_factor, zoom);
    EXPECT_EQ(other.w->offset_x, ox);
    EXPECT_EQ(other.w->offset_y, oy);
}
