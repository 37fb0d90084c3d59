// The frame after a local contour edit, drawn from the patched contour paths with only
// the boxes of the contour image that the replaced lines reach drawn again, against the
// frame of the same project drawn from nothing, pixel for pixel: an edit of an index
// contour (the canvas draws no index labels), an edit at the view's edge, an edit then a zoom, the dark theme, and undo and
// redo of each.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/canvas_caches.h"
#include "canvas/drawing_widget.h"
#include "canvas/paint_pipeline.h"
#include "common/frame_compare.h"
#include "surface/contour_generation.h"
#include "surface/tin_triangulation.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// A jittered survey of 40 x 40 points at seven-digit coordinates over two hills and a
// hollow, 0.25 m contours (every fifth an index contour): over a hundred lines, closed
// loops among them; heights exactly on a level along every ninth row, a stray point
// twice at one place.
struct Site {
    QTemporaryDir dir;
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    std::vector<PointPtr> pts;

    explicit Site(bool dark = false)
    {
        mw.set_dialogs(std::make_unique<ScriptedDialogService>());
        mw.is_dark_theme = dark;
        mw.resize(1300, 900);
        mw.show();
        w->resize(1200, 800);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        const int side = 40;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                const double e = 2412345.0 + c * 2.5 + 0.37 * ((r * 7 + c * 3) % 5) / 5.0;
                const double n = 6123456.0 + r * 2.5 + 0.29 * ((r * 3 + c * 11) % 7) / 7.0;
                const double x = c / 39.0, y = r / 39.0;
                double h = 100.0 + 6.0 * std::exp(-((x - 0.3) * (x - 0.3) + (y - 0.35) * (y - 0.35)) * 18.0) +
                           4.0 * std::exp(-((x - 0.72) * (x - 0.72) + (y - 0.65) * (y - 0.65)) * 25.0) -
                           3.0 * std::exp(-((x - 0.7) * (x - 0.7) + (y - 0.2) * (y - 0.2)) * 30.0) + 0.8 * x;
                if (r % 9 == 0)
                    h = std::round(h * 4.0) / 4.0;
                pts.push_back(make_point(QStringLiteral("%1").arg(r * side + c + 1), n, e, h));
            }
        pts.push_back(make_point(QStringLiteral("twin"), pts[300]->north, pts[300]->east, pts[300]->height));
        std::vector<TinTriangle> tris = delaunay_tin(pts);
        mw.project().survey_scale = QStringLiteral("500");
        mw.project().contour_height = QStringLiteral("0.25");
        mw.project().thick_contour_step = QStringLiteral("1.25");
        std::vector<ElevationContour> contours = generate_elevation_contours(tris, 0.25);
        apply_index_rule(contours, 1.25);
        mw.project().elevation_contours = std::move(contours);
        mw.project().tin_triangles = std::move(tris);
        mw.project().points = pts;
        mw.project().project_name = QStringLiteral("Участок");
        mw.project().project_folder = dir.path();
        w->fit_to_content();
        frame();
    }

    QImage frame() { return canvas_frame(*w); }
    QImage fresh_frame() { return fresh_canvas_frame(*w); }
    std::size_t box_redraws() { return w->paint_pipeline().contour_box_redraws; }
    std::size_t contour_lines() const
    {
        std::size_t n = 0;
        for (const ElevationContour& c : mw.project().elevation_contours)
            n += c.polylines.size();
        return n;
    }
    std::vector<std::vector<Polyline2D>> index_lines() const
    {
        std::vector<std::vector<Polyline2D>> out;
        for (const ElevationContour& c : mw.project().elevation_contours)
            if (c.thick)
                out.push_back(c.polylines);
        return out;
    }
    // The relief point nearest to the middle vertex of the first line of an index level.
    PointPtr point_on_index_contour() const
    {
        for (const ElevationContour& c : mw.project().elevation_contours) {
            if (!c.thick || c.polylines.empty() || c.polylines[0].size() < 3)
                continue;
            const QPointF m = c.polylines[0][c.polylines[0].size() / 2];
            PointPtr best;
            double d = std::numeric_limits<double>::infinity();
            for (const PointPtr& p : pts) {
                const double dd = std::hypot(p->east - m.x(), p->north - m.y());
                if (dd < d) {
                    d = dd;
                    best = p;
                }
            }
            return best;
        }
        return nullptr;
    }
};

// The command, its undo and its redo each show, drawn by redrawing contour boxes, and
// equal the frame drawn from nothing.
void expect_steps_repaint(Site& s, const std::function<bool()>& command, const char* what)
{
    const QImage before = s.frame();
    const std::size_t redraws = s.box_redraws();
    ASSERT_TRUE(command()) << what;
    const QImage after = s.frame();
    EXPECT_GT(s.box_redraws(), redraws) << what << ": the contour image patched";
    EXPECT_GT(differing_pixels(before, after), 0) << what << ": the command shows";
    EXPECT_EQ(differing_pixels(after, s.fresh_frame()), 0) << what;
    s.mw.undo_last_action();
    const QImage undone = s.frame();
    EXPECT_EQ(differing_pixels(undone, s.fresh_frame()), 0) << what << " undone";
    EXPECT_EQ(differing_pixels(undone, before), 0) << what << " undone";
    s.mw.redo_last_action();
    // Drawn before the fresh frame drops the caches (arguments have no set order).
    const QImage redone = s.frame();
    EXPECT_EQ(differing_pixels(redone, s.fresh_frame()), 0) << what << " redone";
    EXPECT_EQ(differing_pixels(redone, after), 0) << what << " redone";
}

bool delete_point(Site& s, const PointPtr& p)
{
    return s.mw.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.mw, std::vector<PointPtr>{p}));
}

} // namespace

TEST(ContourPatchFrame, TheSiteHasListPartsToComposite)
{
    Site s;
    // Over 60 lines the image is drawn in list parts on several workers.
    EXPECT_GT(s.contour_lines(), 60u);
}

TEST(ContourPatchFrame, EditOfAnIndexContour)
{
    Site s;
    const PointPtr p = s.point_on_index_contour();
    ASSERT_TRUE(p);
    const std::vector<std::vector<Polyline2D>> index_before = s.index_lines();
    expect_steps_repaint(s, [&] { return delete_point(s, p); }, "delete under an index contour");
    s.mw.redo_last_action();
    EXPECT_NE(s.index_lines(), index_before) << "the index contour changed";
    s.mw.undo_last_action();
}

TEST(ContourPatchFrame, EditAtTheViewsEdge)
{
    Site s;
    s.w->zoom_at_point(1, QPointF(600, 400));
    s.w->zoom_at_point(1, QPointF(600, 400));
    s.w->_end_interaction();
    // Relief points moved onto the left and the top edge of the view, half of their
    // contours out of it.
    for (const std::size_t at : {std::size_t(820), std::size_t(460)}) {
        const PointPtr p = s.pts[at];
        const auto screen = [&] { return s.w->_build_scene_state().to_screen_point(*p); };
        const QPointF q0 = screen();
        const bool left = at == 820;
        const double miss = left ? 1.0 - q0.x() : 1.0 - q0.y();
        double& offset = left ? s.w->offset_x : s.w->offset_y;
        offset += miss;
        if (std::abs((left ? screen().x() : screen().y()) - 1.0) > 0.5)
            offset -= 2 * miss;  // the offset runs the other way
        const QPointF q = screen();
        ASSERT_NEAR(left ? q.x() : q.y(), 1.0, 0.5) << "point on the edge";
        s.frame();
        expect_steps_repaint(s, [&] { return delete_point(s, p); }, "delete at the edge");
    }
}

TEST(ContourPatchFrame, EditThenZoom)
{
    Site s;
    const PointPtr p = s.pts[820];
    ASSERT_TRUE(delete_point(s, p));
    s.frame();
    s.w->zoom_at_point(1, QPointF(500, 300));
    s.w->_end_interaction();
    const QImage zoomed = s.frame();
    EXPECT_EQ(differing_pixels(zoomed, s.fresh_frame()), 0) << "zoomed in";
    const PointPtr q = s.pts[1001];
    expect_steps_repaint(s, [&] { return delete_point(s, q); }, "delete after a zoom");
    s.w->zoom_at_point(-1, QPointF(500, 300));
    s.w->_end_interaction();
    const QImage out = s.frame();
    EXPECT_EQ(differing_pixels(out, s.fresh_frame()), 0) << "zoomed out";
    s.mw.undo_last_action();
    const QImage undone = s.frame();
    EXPECT_EQ(differing_pixels(undone, s.fresh_frame()), 0) << "undone after a zoom";
}

TEST(ContourPatchFrame, DarkTheme)
{
    Site s(true);
    for (std::size_t at : {std::size_t(455), std::size_t(1288)})
        expect_steps_repaint(s, [&] { return delete_point(s, s.pts[at]); }, "delete, dark theme");
}

TEST(ContourPatchFrame, SeveralEditsBeforeAFrame)
{
    Site s;
    const QImage before = s.frame();
    // The paths are asked for between the edits (as the landslide painter does), so each
    // edit patches them on from the last while the image waits.
    ASSERT_TRUE(delete_point(s, s.pts[500]));
    canvas_contour_paths(*s.w);
    ASSERT_TRUE(delete_point(s, s.pts[1100]));
    canvas_contour_paths(*s.w);
    ASSERT_TRUE(delete_point(s, s.pts[505]));
    const std::size_t redraws = s.box_redraws();
    const QImage three = s.frame();
    EXPECT_EQ(differing_pixels(three, s.fresh_frame()), 0) << "three edits";
    EXPECT_GT(s.box_redraws(), redraws);
    s.mw.undo_last_action();
    s.mw.undo_last_action();
    s.mw.undo_last_action();
    EXPECT_EQ(differing_pixels(s.frame(), before), 0) << "all undone";
}

TEST(ContourPatchFrame, WholeRedrawWhenTheBoxesAreOff)
{
    Site s;
    s.w->paint_pipeline().redraw_changed_contours = false;
    const std::size_t redraws = s.box_redraws();
    ASSERT_TRUE(delete_point(s, s.pts[620]));
    const QImage after = s.frame();
    EXPECT_EQ(differing_pixels(after, s.fresh_frame()), 0);
    EXPECT_EQ(s.box_redraws(), redraws);
}
