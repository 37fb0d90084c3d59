// The canvas over a plain workbench paints a survey site pixel for pixel as the window's
// canvas paints the same project: fitted, zoomed and panned, in both themes, with the
// point heights switched on (a situational point shows the TIN's height).
#include "app/main_window.h"
#include "common/frame_compare.h"
#include "common/plain_canvas.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>

#include <functional>

namespace {

DataValue en(double e, double n) { return DataValue::pair(e, n); }

// A site of six- and seven-digit coordinates: a TIN over points with a duplicate and a
// collinear row, heights on a contour level, a situational point, contours (one thick), a
// structural line, a wall line sign, drawing elements; with `stray`, a point at (0, 0) too.
void fill_site(Project& p, bool stray)
{
    const double n0 = 5432100.0, e0 = 412300.0;
    std::vector<PointPtr> pts{
        make_point("1", n0, e0, 150.0),
        make_point("2", n0, e0 + 40.0, 151.0),
        make_point("3", n0, e0 + 80.0, 152.5),  // 1, 2, 3 collinear
        make_point("4", n0 + 60.0, e0 + 10.0, 153.0),
        make_point("5", n0 + 65.0, e0 + 75.0, 150.0),
        make_point("5", n0 + 65.0, e0 + 75.0, 150.0),  // duplicate
        make_point("6", n0 + 30.0, e0 + 40.0, 151.75),
    };
    PointPtr sit = make_point("S1", n0 + 20.0, e0 + 30.0, 0.0, QStringLiteral("ogr"));
    sit->situational = true;
    pts.push_back(sit);
    if (stray)
        pts.push_back(make_point("0", 0.0, 0.0, 0.0));
    p.points.assign(pts);
    p.tin_triangles.assign(std::vector<TinTriangle>{TinTriangle{{pts[0], pts[1], pts[6]}},
                                                     TinTriangle{{pts[1], pts[2], pts[6]}},
                                                     TinTriangle{{pts[0], pts[6], pts[3]}},
                                                     TinTriangle{{pts[6], pts[2], pts[4]}},
                                                     TinTriangle{{pts[3], pts[6], pts[4]}}});
    p.elevation_contours.assign(std::vector<ElevationContour>{
        ElevationContour{151.0, {{{e0 + 5, n0 + 10}, {e0 + 40, n0 + 1}, {e0 + 70, n0 + 20}}}, false},
        ElevationContour{152.0, {{{e0 + 10, n0 + 40}, {e0 + 45, n0 + 35}, {e0 + 78, n0 + 10}}}, true}});
    p.structural_lines.assign(std::vector<StructuralLineEntry>{
        StructuralLine{{make_point("", n0 + 5, e0 + 15, 150.5), make_point("", n0 + 50, e0 + 20, 152.9)}, {}}});
    p.draw_elements.push_back(std::make_shared<DrawElement>(
        "line", DataMap{{"p1", en(e0 + 2, n0 + 70)}, {"p2", en(e0 + 60, n0 + 72)}}));
    p.draw_elements.push_back(std::make_shared<DrawElement>(
        "text", DataMap{{"position", en(e0 + 20, n0 + 55)}, {"text", DataValue("Ж 12")}}));
    p.draw_elements.push_back(std::make_shared<DrawElement>(
        "circle", DataMap{{"center", en(e0 + 60, n0 + 45)}, {"radius", DataValue(4.0)}}));
    p.lines_walls_symbols.push_back(
        LineSignRecord{{}, {}, {{"w1", e0 + 5, n0 + 62}, {"w2", e0 + 30, n0 + 66}, {"w3", e0 + 52, n0 + 61}}});
    p.contour_height = QStringLiteral("1");
    p.survey_scale = QStringLiteral("500");
}

QImage frame_of(DrawingWidget& w)
{
    QImage img(w.width(), w.height(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    w._paint_event_draw(p);
    return img;
}

struct Case {
    const char* name;
    bool stray;
    bool dark;
    bool heights;
    std::function<void(DrawingWidget&)> view;
    int min_ink = 1000;  // pixels off the background
};

TEST(PlainCanvasFrame, EqualsTheWindowCanvasFrameOfTheSameProject)
{
    const Case cases[] = {
        {"fitted", false, false, false, [](DrawingWidget&) {}},
        {"fitted with heights, dark", false, true, true, [](DrawingWidget&) {}},
        {"zoomed in and panned", false, false, true,
         [](DrawingWidget& w) {
             w.zoom_at_point(1, QPointF(400, 300));
             w.zoom_at_point(1, QPointF(350, 280));
             w.offset_x += 37;
             w.offset_y -= 21;
         }},
        // The site and the stray point are two specks at either end of the fitted view.
        {"stray point at (0, 0)", true, false, false, [](DrawingWidget& w) { w.offset_x -= 12; }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow mw;
        DrawingWidget& wc = *mw.drawing_widget;
        wc.resize(800, 600);
        fill_site(mw.project(), c.stray);
        mw.is_dark_theme = c.dark;
        mw.action_point_height->setChecked(c.heights);
        wc.fit_to_content();
        c.view(wc);

        PlainCanvas pc;
        fill_site(pc.project(), c.stray);
        pc.bench.dark_theme = c.dark;
        if (c.heights)
            pc.bench.switches_on.insert(QStringLiteral("action_point_height"));
        pc.canvas.fit_to_content();
        c.view(pc.canvas);

        ASSERT_EQ(pc.canvas.zoom_factor, wc.zoom_factor);
        ASSERT_EQ(pc.canvas.offset_x, wc.offset_x);
        ASSERT_EQ(pc.canvas.offset_y, wc.offset_y);
        const QImage window_frame = frame_of(wc);
        const QImage plain_frame = frame_of(pc.canvas);
        // The frame shows the site at all, and the same pixels.
        QImage background(window_frame.size(), window_frame.format());
        background.fill(window_frame.pixel(0, 0));
        EXPECT_GT(differing_pixels(window_frame, background), c.min_ink);
        EXPECT_EQ(differing_pixels(plain_frame, window_frame), 0);
    }
}

} // namespace
