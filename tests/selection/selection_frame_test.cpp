// Clicks and windows on a canvas that keeps its layer images and selectable list between
// steps give the same selection and the same frame (layers, outlines, grips) as a fresh
// canvas that is given the same view and selection and draws once with nothing cached.
// The canvases are real ones over a plain workbench, at the window's canvas size.
#include "canvas/drawing_widget.h"
#include "selection/select_tool.h"
#include "selection/selection.h"
#include "common/canvas_events.h"
#include "common/plain_canvas.h"
#include "app/point_commands.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "model/surface_records.h"
#include "app/starter_services.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

namespace {

// A small survey at survey coordinates: a 9 x 7 grid of named points 4 m apart with a
// few off the grid, two of them on the same spot, its TIN, two contour levels (one
// of two joined polylines) and drawn lines. Made once: every window of a test shows the
// same objects, so the drawn lines keep their serials in the keys.
struct SiteData {
    std::vector<PointPtr> points;
    std::vector<TinTriangle> tin;
    std::vector<ElevationContour> contours;
    std::vector<DrawElementPtr> lines;
};

SiteData make_site()
{
    std::vector<PointPtr> pts;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 9; ++c)
            pts.push_back(make_point(QString::number(100 + r * 9 + c), 6100000.0 + r * 4.0,
                                     2400000.0 + c * 4.0 + (r % 2) * 0.7, 120.0 + 0.5 * r + 0.25 * c,
                                     c == 4 ? QStringLiteral("опора") : QString()));
    pts.push_back(make_point(QStringLiteral("ПК1"), 6100010.0, 2400010.0, 121.0));
    pts.push_back(make_point(QStringLiteral("ПК1а"), 6100010.0, 2400010.0, 121.0));
    pts.push_back(make_point(QStringLiteral("К-7"), 6100014.3, 2400025.1, 122.5));
    std::vector<TinTriangle> tris;
    for (int r = 0; r + 1 < 7; ++r)
        for (int c = 0; c + 1 < 9; ++c) {
            const auto& a = pts[r * 9 + c];
            const auto& b = pts[r * 9 + c + 1];
            const auto& d = pts[(r + 1) * 9 + c];
            const auto& e = pts[(r + 1) * 9 + c + 1];
            tris.push_back(TinTriangle{{a, b, e}});
            tris.push_back(TinTriangle{{a, e, d}});
        }
    ElevationContour low;
    low.elevation = 121.0;
    low.polylines = {{QPointF(2400002.0, 6100003.0), QPointF(2400012.0, 6100006.0), QPointF(2400020.0, 6100004.0)},
                     {QPointF(2400020.0, 6100004.0), QPointF(2400030.0, 6100002.0)}};
    ElevationContour high;
    high.elevation = 122.0;
    high.thick = true;
    high.polylines = {{QPointF(2400003.0, 6100017.0), QPointF(2400016.0, 6100019.0), QPointF(2400031.0, 6100016.5)}};
    std::vector<DrawElementPtr> lines;
    for (int i = 0; i < 3; ++i)
        lines.push_back(std::make_shared<DrawElement>(
            "line", DataMap{{"p1", DataValue::pair(2400005.0 + 9 * i, 6100009.0)},
                            {"p2", DataValue::pair(2400008.0 + 9 * i, 6100011.5)}}));
    return SiteData{std::move(pts), std::move(tris), {low, high}, std::move(lines)};
}

const SiteData& site_data()
{
    static const SiteData data = make_site();
    return data;
}

struct Site : PlainCanvas {
    DrawingWidget* w = &canvas;
    Site()
    {
        w->resize(1000, 700);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        const SiteData& d = site_data();
        project().points.assign(d.points);
        project().tin_triangles.assign(d.tin);
        project().elevation_contours.assign(d.contours);
        project().draw_elements.assign(d.lines);
        w->fit_to_content();
    }
    QPoint at(double e, double n) const { return canvas_pos_of(w, e, n); }
    void click(const QPoint& p) { canvas_press_release(w, Qt::LeftButton, p); }
    QImage frame()
    {
        QImage img(w->width(), w->height(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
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

// One user step on the kept canvas; the fresh canvas repeats the same step from a
// fresh start with the view and selection of the kept one before the step.
struct Step {
    const char* what;
    std::function<void(Site&)> act;
};

// Screen spot of a world point on a site.
QPoint at(Site& s, double e, double n) { return s.at(e, n); }

const std::vector<Step>& steps()
{
    static const std::vector<Step> table = {
        {"click a point", [](Site& s) { s.click(at(s, 2400008.7, 6100004.0)); }},
        {"click a second point", [](Site& s) { s.click(at(s, 2400024.0, 6100016.0)); }},
        {"click a label part", [](Site& s) { s.click(at(s, 2400016.0, 6100008.0) + QPoint(18, -6)); }},
        {"click a contour", [](Site& s) { s.click(at(s, 2400012.0, 6100006.0)); }},
        {"click a drawn line", [](Site& s) { s.click(at(s, 2400015.5, 6100010.25)); }},
        {"click the same contour again", [](Site& s) { s.click(at(s, 2400012.0, 6100006.0)); }},
        {"click the stacked points", [](Site& s) { s.click(at(s, 2400010.0, 6100010.0)); }},
        {"clear", [](Site& s) { _clear_edit_selection(*s.w); }},
        {"window over the left half",
         [](Site& s) {
             s.w->tools().get<SelectTool>().start_window();
             s.click(at(s, 2399999.0, 6100026.0));
             s.click(at(s, 2400018.0, 6099998.0));
         }},
        {"pan, then click a contour",
         [](Site& s) {
             s.w->_pan_by(31, -17);
             s.click(at(s, 2400016.0, 6100019.0));
         }},
        {"window over everything",
         [](Site& s) {
             s.w->tools().get<SelectTool>().start_window();
             s.click(QPoint(1, 1));
             s.click(QPoint(s.w->width() - 2, s.w->height() - 2));
         }},
        // Off the line's grips: a press on a grip of a selection starts a drag.
        {"click to drop one", [](Site& s) { s.click(at(s, 2400014.75, 6100009.625)); }},
        {"zoom in, then window the middle",
         [](Site& s) {
             s.w->zoom_at_point(1, QPointF(300, 200));
             s.w->tools().get<SelectTool>().start_window();
             s.click(QPoint(s.w->width() / 4, s.w->height() / 4));
             s.click(QPoint(s.w->width() * 3 / 4, s.w->height() * 3 / 4));
         }},
    };
    return table;
}

TEST(SelectionFrames, KeptCachesGiveTheFreshSelectionAndFrame)
{
    Site kept;
    start_edit_select_mode(*kept.w);
    kept.frame();  // layer images and the selectable list of the first view
    for (const Step& step : steps()) {
        SCOPED_TRACE(step.what);
        Site fresh;
        fresh.w->zoom_factor = kept.w->zoom_factor;
        fresh.w->offset_x = kept.w->offset_x;
        fresh.w->offset_y = kept.w->offset_y;
        start_edit_select_mode(*fresh.w);
        fresh.w->selection().selected_scene_object_keys = kept.w->selection().selected_scene_object_keys;
        step.act(kept);
        step.act(fresh);
        // The view has settled (a pan or zoom draws moved images until then).
        kept.w->_end_interaction();
        fresh.w->_end_interaction();
        EXPECT_EQ(keys_text(kept.w->selection().selected_scene_object_keys), keys_text(fresh.w->selection().selected_scene_object_keys));
        const QImage a = kept.frame(), b = fresh.frame();
        EXPECT_TRUE(a == b);
        // The table's picks land on objects: each step leaves something selected
        // except the clear.
        if (std::string(step.what) != "clear")
            EXPECT_FALSE(kept.w->selection().selected_scene_object_keys.empty());
    }
}

// The selection colour reaches the layer images: a selected contour and a selected
// label are drawn blue in the kept frame, and both go back to their own colour when
// the selection is cleared, the images being reused otherwise.
TEST(SelectionFrames, SelectionColourComesAndGoes)
{
    Site t;
    start_edit_select_mode(*t.w);
    const QImage none = t.frame();
    const auto blue = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.blue() > 200 && c.red() < 60 && c.green() > 90 && c.green() < 150;
            }
        return n;
    };
    const int base = blue(none);
    t.w->selection().selected_scene_object_keys = {scene_key("contour", {qint64(1), qint64(0)})};
    t.w->update();
    const int contour = blue(t.frame());
    EXPECT_GT(contour, base + 20);
    t.w->selection().selected_scene_object_keys = {scene_key("point_label", {QStringLiteral("К-7"), QStringLiteral("name")})};
    const int label = blue(t.frame());
    EXPECT_GT(label, base + 5);
    EXPECT_NE(label, contour);
    t.w->selection().selected_scene_object_keys.clear();
    EXPECT_TRUE(t.frame() == none);
}

// A drawn line keeps the survey layer images; the line itself, its undo and redo, and a
// point command after it still reach the frame at once.
TEST(SelectionFrames, HistoryStepsShowAtOnce)
{
    Site kept;
    kept.frame();
    const PointPtr extra = make_point(QStringLiteral("Н1"), 6100012.5, 2400018.5, 121.7);
    const std::vector<std::pair<const char*, std::function<void(Site&)>>> table = {
        {"draw a line",
         [](Site& s) {
             auto e = std::make_shared<DrawElement>(
                 "line", DataMap{{"p1", DataValue::pair(2400001.0, 6100001.0)},
                                 {"p2", DataValue::pair(2400030.0, 6100023.0)}});
             ASSERT_TRUE(drawing_tools::run_create_command(*s.w, e, "Создать отрезок", "CreateLine", false));
         }},
        {"undo the line", [](Site& s) { s.bench.undo_last_action(); }},
        {"redo the line", [](Site& s) { s.bench.redo_last_action(); }},
        {"add a point",
         [&extra](Site& s) { ASSERT_TRUE(s.bench.execute_command(std::make_unique<CreatePointCommand>(&s.bench, extra))); }},
        {"undo the point", [](Site& s) { s.bench.undo_last_action(); }},
        // An edit in place: the lists keep their generation and size.
        {"edit a height",
         [](Site& s) {
             ASSERT_TRUE(s.bench.execute_command(std::make_unique<EditPointHeightCommand>(s.bench.project().points[10], 131.25)));
         }},
        {"undo the height", [](Site& s) { s.bench.undo_last_action(); }},
        {"undo the line again", [](Site& s) { s.bench.undo_last_action(); }},
    };
    for (const auto& [what, act] : table) {
        SCOPED_TRACE(what);
        act(kept);
        Site fresh;
        fresh.bench.project().points.assign(kept.bench.project().points.vec());
        fresh.bench.project().draw_elements.assign(kept.bench.project().draw_elements.vec());
        EXPECT_TRUE(kept.frame() == fresh.frame());
    }
    EXPECT_EQ(kept.bench.project().draw_elements.size(), site_data().lines.size());
    EXPECT_EQ(kept.bench.project().points[10]->height, site_data().points[10]->height);
}

} // namespace
