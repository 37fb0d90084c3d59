// The canvas side of the paint pass, on a canvas over a plain workbench: frames painted
// onto a QImage through the widget, the View switches, the interaction timers and the
// cursor repaint rectangle.
#include "canvas/canvas_caches.h"
#include "canvas/drawing_widget.h"
#include "input/canvas_input_state.h"
#include "canvas/paint_element_hooks.h"
#include "common/plain_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTimer>

#include <memory>

namespace {

struct PaintCanvas : ::testing::Test {
    std::unique_ptr<PlainCanvas> pc;
    DrawingWidget* w = nullptr;
    bool all_switches = true;

    void SetUp() override
    {
        pc = std::make_unique<PlainCanvas>();
        w = &pc->canvas;
        ASSERT_NE(w, nullptr);
        w->resize(800, 600);
        // The View switches as the menus would answer them.
        w->_layer_switch = [this](const QString& name) -> std::optional<bool> {
            if (name == QLatin1String("action_point_name") || name == QLatin1String("action_point_height") ||
                name == QLatin1String("action_point_desc"))
                return false;
            return all_switches;
        };
    }
    QImage frame()
    {
        QImage img(w->width(), w->height(), QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(1, 2, 3));
        QPainter p(&img);
        w->_paint_event_draw(p);
        return img;
    }
};

QColor at(const QImage& img, int x, int y) { return QColor::fromRgba(img.pixel(x, y)); }

TEST_F(PaintCanvas, EmptyProjectPaintsTheThemeBackground)
{
    for (bool dark : {false, true}) {
        pc->bench.dark_theme = dark;
        const QImage img = frame();
        const QColor want = dark ? QColor(30, 30, 30) : QColor(255, 255, 255);
        for (int y = 0; y < img.height(); y += 7)
            for (int x = 0; x < img.width(); x += 7)
                ASSERT_EQ(at(img, x, y), want) << x << "," << y;
        EXPECT_EQ(w->_cached_dark_theme, dark);
    }
}

TEST_F(PaintCanvas, SurveyPointsAndTinThroughTheCanvasMapping)
{
    auto a = make_point("1", 0, 0, 1), b = make_point("2", 0, 100, 2), c = make_point("3", 100, 100, 3);
    pc->project().points = std::vector<PointPtr>{a, b, c};
    pc->project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}};
    w->fit_to_content();
    const QImage img = frame();
    // The point layer sits on top: each point's pixel is black.
    for (const PointPtr& p : pc->project().points) {
        const auto s = w->world_to_screen_coordinates(NorthEast{p->north, p->east});
        ASSERT_TRUE(s);
        EXPECT_EQ(at(img, s->x(), s->y()), QColor(0, 0, 0)) << p->name.toStdString();
    }
    // Mid-way along the bottom edge (north 0) lies a TIN edge.
    const auto mid = w->world_to_screen_coordinates(NorthEast{0, 50});
    ASSERT_TRUE(mid);
    // The edge may fall between two pixel rows (antialiased halves): either row is tinted.
    const QColor e0 = at(img, mid->x(), mid->y()), e1 = at(img, mid->x(), mid->y() - 1);
    EXPECT_TRUE(e0 == QColor(100, 149, 237) || (e0.blue() > e0.red() && e1.blue() > e1.red() &&
                                                 e0 != QColor(255, 255, 255) && e1 != QColor(255, 255, 255)));

    // With the View switches off nothing but the background is left.
    all_switches = false;
    const QImage off = frame();
    EXPECT_EQ(at(off, mid->x(), mid->y()), QColor(255, 255, 255));
}

TEST_F(PaintCanvas, InteractionStartsSimplifiedRenderingAndCacheInvalidationEndsIt)
{
    w->_begin_interaction();
    EXPECT_TRUE(w->_interacting);
    ASSERT_NE(w->_interaction_end_timer, nullptr);
    EXPECT_TRUE(w->_interaction_end_timer->isActive());
    EXPECT_EQ(w->_interaction_end_timer->interval(), 200);
    // Invalidating the caches ends it at once and leaves the end timer running.
    w->paint_pipeline()._edge_index_dirty = false;
    w->_invalidate_layer_caches();
    EXPECT_FALSE(w->_interacting);
    EXPECT_TRUE(w->_interaction_end_timer->isActive());
    EXPECT_TRUE(w->paint_pipeline()._edge_index_dirty);
    w->_begin_interaction();
    w->_end_interaction();
    EXPECT_FALSE(w->_interacting);
    EXPECT_FALSE(w->_interaction_end_timer->isActive());
}

TEST_F(PaintCanvas, DuringAPanLabelsAndContoursDisappear)
{
    std::vector<PointPtr> pts;
    for (int i = 0; i < 3000; ++i)
        pts.push_back(make_point(QString::number(i), (i / 60) * 2.0, (i % 60) * 2.0, 100.0 + i * 0.001));
    pc->project().points = pts;
    ElevationContour lv;
    lv.elevation = 101;
    lv.thick = true;
    lv.polylines = {{{10, 10}, {100, 10}, {100, 90}}};
    pc->project().elevation_contours = std::vector<ElevationContour>{lv};
    w->fit_to_content();
    auto has = [](const QImage& img, const QColor& c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (at(img, x, y) == c)
                    return true;
        return false;
    };
    EXPECT_TRUE(has(frame(), QColor(120, 72, 0)));
    w->_begin_interaction();
    const QImage moving = frame();
    EXPECT_FALSE(has(moving, QColor(120, 72, 0)));
    // Every second point: point 1 (east 2, north 0) is not drawn, point 0 is.
    const auto p0 = w->world_to_screen_coordinates(NorthEast{0, 0});
    const auto p1 = w->world_to_screen_coordinates(NorthEast{0, 2});
    ASSERT_TRUE(p0 && p1);
    EXPECT_EQ(at(moving, p0->x(), p0->y()), QColor(0, 0, 0));
    EXPECT_NE(at(moving, p1->x(), p1->y()), QColor(0, 0, 0));
    w->_end_interaction();
    const QImage still = frame();
    EXPECT_EQ(at(still, p1->x(), p1->y()), QColor(0, 0, 0));
}

TEST_F(PaintCanvas, CursorAreaRepaintRectangle)
{
    w->_input().cross_cursor_size = 24;  // margin 30
    w->_update_cursor_area(QPoint(100, 100), QPoint(110, 105));
    ASSERT_TRUE(w->_input().last_cursor_rect);
    EXPECT_EQ(*w->_input().last_cursor_rect, QRect(70, 70, 70, 65));
    // A jump wider than 240 px: only the square around the new position.
    w->_update_cursor_area(QPoint(0, 0), QPoint(500, 400));
    EXPECT_EQ(*w->_input().last_cursor_rect, QRect(380, 280, 240, 240));
    // 240 - 2 * 30 = 180 px apart still fits in one union.
    w->_update_cursor_area(QPoint(0, 0), QPoint(180, 0));
    EXPECT_EQ(*w->_input().last_cursor_rect, QRect(-30, -30, 240, 60));
    w->_update_cursor_area(QPoint(0, 0), QPoint(181, 0));
    EXPECT_EQ(*w->_input().last_cursor_rect, QRect(61, -120, 240, 240));
}

TEST_F(PaintCanvas, FastPathTimerUsesAtLeastFiftyMilliseconds)
{
    ASSERT_NE(w->_fast_path_timer, nullptr);
    w->_enter_fast_path(20);
    EXPECT_TRUE(w->_fast_path_override);
    EXPECT_EQ(w->_fast_path_timer->interval(), 50);
    w->_enter_fast_path(800);
    EXPECT_EQ(w->_fast_path_timer->interval(), 800);
    w->_clear_fast_path_override();
    EXPECT_FALSE(w->_fast_path_override);
}

TEST_F(PaintCanvas, PendingHeightMarksAreSortedByType)
{
    auto el = [](const char* type, bool draw = true) {
        auto e = std::make_shared<DrawElement>(QString::fromLatin1(type), DataMap());
        e->draw = draw;
        return e;
    };
    // The marks layer paints and empties the lists at the end of the frame: look at them
    // before it runs.
    w->paint_hooks().draw_elevation_height_marks_layer = [](QPainter&, const SceneState&, bool) {};
    pc->project().draw_elements = std::vector<DrawElementPtr>{el("Floor_Height_Mark"), el("slope_mark"), el("water_level_mark"),
                                                    el("floor_mark", false), el("line"), el("water_edge")};
    pc->project().points = std::vector<PointPtr>{make_point("1", 0, 0, 0)};
    frame();
    EXPECT_EQ(w->element_hooks().pending_floor_height_marks.size(), 1u);
    EXPECT_EQ(w->element_hooks().pending_slope_height_marks.size(), 1u);
    EXPECT_EQ(w->element_hooks().pending_water_edge_marks.size(), 2u);
    // The draw switch off leaves the lists as they were.
    pc->project().draw_elements = std::vector<DrawElementPtr>{};
    frame();
    EXPECT_EQ(w->element_hooks().pending_water_edge_marks.size(), 2u);
}

TEST_F(PaintCanvas, ContourPathsAndEdgeCandidatesThroughTheCanvas)
{
    ElevationContour lv;
    lv.elevation = 10;
    lv.polylines = {{{0, 0}, {10, 0}, {10, 10}}, {{5, 5}}};
    pc->project().elevation_contours = std::vector<ElevationContour>{lv};
    pc->bench.contour_settings.set(QStringLiteral("chaikin_iterations"), DataValue(1));
    const auto& paths = canvas_contour_paths(*w);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].smoothed.size(), 6u);
    pc->bench.contour_settings.set(QStringLiteral("chaikin_iterations"), DataValue(9));  // clamped to 6
    EXPECT_EQ(canvas_contour_paths(*w)[0].smoothed.size(), 3u << 6);

    auto a = make_point("1", 0, 0, 0), b = make_point("2", 0, 10, 0), c = make_point("3", 10, 10, 0),
         d = make_point("4", 10, 0, 0);
    pc->project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}, TinTriangle{{a, c, d}}};
    EXPECT_EQ(canvas_edge_grid_candidates(*w, 5, 5, 1).size(), 1u);
    // A new TIN is seen only after the index is marked dirty (cache invalidation).
    pc->project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}};
    EXPECT_EQ(canvas_edge_grid_candidates(*w, 5, 5, 1).size(), 1u);
    w->_invalidate_layer_caches();
    EXPECT_TRUE(canvas_edge_grid_candidates(*w, 5, 5, 1).empty());
}

} // namespace

namespace {

TEST_F(PaintCanvas, CachePayloadsOfTheMainWindowLists)
{
    auto a = make_point("1", 0, 0, 0), b = make_point("2", 0, 10, 0), c = make_point("3", 10, 10, 0);
    pc->project().points = std::vector<PointPtr>{a, b, c};
    pc->project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}};
    pc->project().grid_nodes = std::vector<GridNode>{GridNode(5, 5)};
    pc->project().survey_scale = QStringLiteral("2000");
    StructuralLine line;
    line.base = {a, b};
    pc->project().structural_lines = std::vector<StructuralLineEntry>{line};
    ASSERT_TRUE(w->_get_points_bounds());
    EXPECT_EQ(canvas_points_cache(*w).entries.size(), 3u);
    EXPECT_EQ(canvas_tin_edges(*w).size(), 3u);
    EXPECT_EQ(canvas_structural_cache(*w).bases.size(), 1u);
    ASSERT_EQ(canvas_grid_cache(*w).size(), 1u);
    EXPECT_DOUBLE_EQ(canvas_grid_cache(*w)[0].half, 6.0);
    // An empty point list drops the payload and the survey-point bounds.
    pc->project().points.clear();
    EXPECT_TRUE(canvas_points_cache(*w).entries.empty());
    EXPECT_FALSE(w->_points_bounds_cache);
    EXPECT_FALSE(w->_skip_symbol_area_main_draw(QStringLiteral("forest"), 0));
    w->paint_hooks().is_edit_drag_background_symbol_excluded = [](const QString& k, int i) {
        return k == QLatin1String("forest") && i == 2;
    };
    EXPECT_TRUE(w->_skip_symbol_area_main_draw(QStringLiteral("forest"), 2));
    EXPECT_FALSE(w->_skip_symbol_area_main_draw(QStringLiteral("forest"), 1));
}

} // namespace
