// The marks of a large selection (point circles and grips) are stamped from small
// images: they must land where the painter draws them, in the same colour and shape,
// and in the same order over each other. And the keys that clicks and windows select
// stay those the canvas has always selected.
#include "canvas/drawing_widget.h"
#include "selection/select_tool.h"
#include "selection/selection.h"
#include "common/canvas_events.h"
#include "common/plain_canvas.h"
#include "input/mode_services.h"
#include "app/starter_services.h"
#include "selection/scene_object_key.h"
#include "selection/selection_mark_records.h"
#include "selection/selection_marks.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>
#include <map>

namespace {

const QColor kBlue(0, 120, 255);

// A background with every colour channel moving, so that a wrong blend shows.
QImage background(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    return img;
}

struct Mark {
    bool grip;
    QPointF at;
    double radius;
};

QImage painted(const std::vector<Mark>& marks, int w, int h)
{
    QImage img = background(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const Mark& m : marks) {
        if (m.grip) {
            p.setPen(QPen(kBlue, 1.0));
            p.setBrush(kBlue);
            p.drawRect(QRectF(m.at.x() - 3.5, m.at.y() - 3.5, 7.0, 7.0));
        } else {
            QPen pen(kBlue, 2.0);
            pen.setCosmetic(true);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(m.at, m.radius, m.radius);
        }
    }
    return img;
}

QImage stamped(const std::vector<Mark>& marks, int w, int h)
{
    QImage overlay(w, h, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(Qt::transparent);
    {
        SelectionMarkStamper s(overlay, kBlue, true);
        for (const Mark& m : marks) {
            if (m.grip)
                s.grip(m.at);
            else
                s.circle(m.at, m.radius);
        }
    }
    QImage img = background(w, h);
    QPainter p(&img);
    p.drawImage(QPointF(0, 0), overlay);
    return img;
}

struct Difference {
    int max = 0;          // largest channel difference
    int over_small = 0;   // pixels differing by more than blending rounds
    int changed = 0;      // pixels of the first image that differ from the bare background
};

Difference compare(const QImage& a, const QImage& b, const QImage& bare)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int m = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            d.max = std::max(d.max, m);
            d.over_small += m > 6;
            d.changed += p != bare.pixel(x, y);
        }
    return d;
}

// Marks at survey-like screen spots: fractions everywhere, two on one spot, some cut by
// the image's edges, and a dense block where hundreds lie over each other.
std::vector<Mark> marks_of(const char* what)
{
    std::vector<Mark> m;
    const std::string w = what;
    if (w == "circles") {
        for (int i = 0; i < 40; ++i)
            m.push_back({false, QPointF(6.13 + i * 4.37, 9.71 + (i % 7) * 3.29), i % 3 == 0 ? 4.0 : 5.5});
        m.push_back({false, QPointF(60.5, 30.5), 4.0});
        m.push_back({false, QPointF(60.5, 30.5), 4.0});
        m.push_back({false, QPointF(-1.7, 40.2), 12.0});
        m.push_back({false, QPointF(179.4, 59.96), 24.0});
    } else if (w == "grips") {
        for (int i = 0; i < 400; ++i)
            m.push_back({true, QPointF(20.0 + (i % 25) * 2.93 + 0.031 * i, 12.0 + (i / 25) * 2.61), 0.0});
        m.push_back({true, QPointF(0.2, 0.9), 0.0});
        m.push_back({true, QPointF(179.99, 79.5), 0.0});
    } else if (w == "thousands across bands") {
        // Enough marks to be laid in bands of rows on the workers, many across a band's edge.
        for (int i = 0; i < 2600; ++i) {
            const QPointF at(3.3 + (i * 37 % 173) + 0.017 * (i % 59), 2.1 + (i * 13 % 76) + 0.029 * (i % 31));
            m.push_back({i % 5 == 0, at, 3.0 + (i % 3)});
        }
    } else {
        // Circles then grips, as a selection of points and their labels draws them.
        for (int i = 0; i < 120; ++i)
            m.push_back({false, QPointF(11.25 + (i % 15) * 10.6, 8.5 + (i / 15) * 8.8), 4.0});
        for (int i = 0; i < 120; ++i) {
            m.push_back({true, QPointF(11.25 + (i % 15) * 10.6, 8.5 + (i / 15) * 8.8), 0.0});
            m.push_back({true, QPointF(15.75 + (i % 15) * 10.6, 5.0 + (i / 15) * 8.8), 0.0});
        }
    }
    return m;
}

TEST(SelectionMarks, StampsDrawWhatThePainterDraws)
{
    const int w = 180, h = 80;
    const QImage bare = background(w, h);
    for (const char* what : {"circles", "grips", "points with labels", "thousands across bands"}) {
        SCOPED_TRACE(what);
        const std::vector<Mark> marks = marks_of(what);
        const QImage a = painted(marks, w, h), b = stamped(marks, w, h);
        const Difference d = compare(a, b, bare);
        // The stamps stand within a sixteenth of a pixel of the painter's spot: edge
        // pixels may differ by a few levels, nothing more, and nowhere much.
        EXPECT_LE(d.max, 12);
        EXPECT_LE(d.over_small, d.changed / 40);
        EXPECT_GT(d.changed, 200);
        // A stamp a pixel off shows at once.
        std::vector<Mark> shifted = marks;
        for (Mark& m : shifted)
            m.at += QPointF(1.0, 0.0);
        EXPECT_GT(compare(stamped(shifted, w, h), a, bare).max, 100);
    }
}

// Many marks crowded into a few rows, as a window over the middle of a dense survey makes
// them, are laid in bands of rows by stamp count, each stamp only over the columns no later
// opaque pixel covers: the same pixels as laying them a few at a time in one band, and as
// laying each alone, whole.
TEST(SelectionMarks, BandsLayWhatOneBandLays)
{
    const int w = 240, h = 160;
    std::vector<Mark> marks;
    for (int i = 0; i < 9000; ++i) {
        const QPointF at(-3.0 + (i * 37 % 247) + 0.013 * (i % 61), 52.0 + (i * 11 % 23) + 0.037 * (i % 29));
        marks.push_back({i % 7 != 0, at, 3.0 + (i % 4) * 2.5});
    }
    marks.push_back({false, QPointF(120.4, 62.2), 24.0});
    marks.push_back({true, QPointF(120.4, 159.6), 0.0});
    auto lay = [&](std::size_t per_flush) {
        QImage img = background(w, h);
        SelectionMarkStamper s(img, kBlue, true);
        for (std::size_t i = 0; i < marks.size(); ++i) {
            if (marks[i].grip)
                s.grip(marks[i].at);
            else
                s.circle(marks[i].at, marks[i].radius);
            if ((i + 1) % per_flush == 0)
                s.flush();
        }
        s.flush();
        return img;
    };
    const QImage at_once = lay(marks.size()), few_at_a_time = lay(1000), one_by_one = lay(1);
    EXPECT_TRUE(at_once == one_by_one);
    EXPECT_TRUE(few_at_a_time == one_by_one);
    EXPECT_FALSE(at_once == background(w, h));
}

// A survey of named points at seven-digit coordinates with a few off the grid, two of
// them on the same spot.
struct Survey : PlainCanvas {
    DrawingWidget* w = &canvas;
    double spacing;
    Survey(int columns, int rows, double spacing_m = 20.0) : spacing(spacing_m)
    {
        w->resize(1000, 700);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        std::vector<PointPtr> pts;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                pts.push_back(make_point(QString::number(1000 + r * columns + c), north(r), east(c, r),
                                         120.0 + 0.25 * r + 0.125 * c));
        pts.push_back(make_point(QStringLiteral("ПК1"), north(1.5), east(2.5, 0), 121.0));
        pts.push_back(make_point(QStringLiteral("ПК1а"), north(1.5), east(2.5, 0), 121.0));
        pts.push_back(make_point(QStringLiteral("К-7"), north(3.43), east(4.37, 0), 122.5));
        project().points.assign(pts);
        w->fit_to_content();
        start_edit_select_mode(*w);
    }
    double east(double c, int r) const { return 2400000.0 + c * spacing + (r % 2) * 0.18 * spacing; }
    double north(double r) const { return 6100000.0 + r * spacing; }
    QPoint at(double e, double n) const { return canvas_pos_of(w, e, n); }
    QPoint grid(double c, double r) const { return at(east(c, int(r)), north(r)); }
    QImage frame()
    {
        QImage img(w->width(), w->height(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        w->_paint_event_draw(p);
        return img;
    }
    void click(const QPoint& p) { canvas_press_release(w, Qt::LeftButton, p); }
    void window(const QPoint& a, const QPoint& b)
    {
        w->tools().get<SelectTool>().start_window();
        click(a);
        click(b);
    }
};

std::string keys_text(const std::vector<SceneObjectKey>& keys)
{
    std::string s;
    for (const SceneObjectKey& k : keys)
        s += scene_key_debug_text(k).toStdString() + " ";
    return s;
}

struct StampsFrom {
    std::size_t old = selection_stamps_from();
    explicit StampsFrom(std::size_t n) { selection_stamps_from() = n; }
    ~StampsFrom() { selection_stamps_from() = old; }
};

// The whole window: a window selection of every point and label draws the same marks
// whether they are stamped or drawn one by one.
TEST(SelectionMarks, WindowSelectionFrameMatchesThePainter)
{
    Survey s(24, 18);
    // Drawn lines among the points: their outlines are drawn by the painter between the
    // stamped circles.
    std::vector<DrawElementPtr> lines;
    for (int i = 0; i < 6; ++i)
        lines.push_back(std::make_shared<DrawElement>(
            "line", DataMap{{"p1", DataValue::pair(s.east(1.3 + 3 * i, 0), s.north(2.2 + i))},
                            {"p2", DataValue::pair(s.east(2.6 + 3 * i, 0), s.north(9.7 + i))}}));
    s.project().draw_elements.assign(lines);
    const QImage none = s.frame();
    s.window(QPoint(2, 2), QPoint(s.w->width() - 3, s.w->height() - 3));
    ASSERT_GT(s.w->selection().selected_scene_object_keys.size(), 400u);
    const std::string selected = keys_text(s.w->selection().selected_scene_object_keys);
    EXPECT_NE(selected.find("\"draw\""), std::string::npos);
    QImage by_stamps, by_painter;
    {
        StampsFrom always(0);
        by_stamps = s.frame();
    }
    {
        StampsFrom never(std::numeric_limits<std::size_t>::max());
        by_painter = s.frame();
    }
    const Difference d = compare(by_stamps, by_painter, none);
    EXPECT_LE(d.max, 12);
    EXPECT_LE(d.over_small, d.changed / 40);
    EXPECT_GT(d.changed, 2000);
    // A small selection keeps the painter's own drawing, pixel for pixel.
    _clear_edit_selection(*s.w);
    s.click(s.at(2400007.5, 6100004.5));
    ASSERT_FALSE(s.w->selection().selected_scene_object_keys.empty());
    EXPECT_LT(s.w->selection().selected_scene_object_keys.size(), 10u);
    QImage small_default = s.frame(), small_painter;
    {
        StampsFrom never(std::numeric_limits<std::size_t>::max());
        small_painter = s.frame();
    }
    EXPECT_TRUE(small_default == small_painter);
}

// A change of the label selection redraws only the rows of the labels selected before or
// after it: every frame of a run of clicks and windows equals the frame drawn whole.
TEST(SelectionMarks, LabelRowRedrawsMatchAWholeRedraw)
{
    Survey s(40, 30);
    PaintPipeline& pp = s.w->paint_pipeline();
    const auto middle = [](Survey& v) {
        v.window(QPoint(v.w->width() / 3, v.w->height() / 3), QPoint(v.w->width() / 2, v.w->height() / 2));
    };
    const std::vector<std::pair<const char*, std::function<void(Survey&)>>> steps = {
        {"click a label", [](Survey& v) { v.click(v.grid(3, 1)); }},
        {"click another label", [](Survey& v) { v.click(v.grid(30, 22)); }},
        {"click beside a point", [](Survey& v) { v.click(v.at(v.east(4.37, 0), v.north(3.43)) + QPoint(14, -5)); }},
        {"window over the middle", middle},
        {"click beside everything", [](Survey& v) { v.click(QPoint(3, 3)); }},
        {"window over everything",
         [](Survey& v) { v.window(QPoint(1, 1), QPoint(v.w->width() - 2, v.w->height() - 2)); }},
        {"cleared", [](Survey& v) { _clear_edit_selection(*v.w); }},
    };
    s.frame();
    for (const auto& [what, act] : steps) {
        SCOPED_TRACE(what);
        const std::size_t before = pp.label_row_redraws;
        act(s);
        const QImage by_rows = s.frame();
        EXPECT_EQ(pp.label_row_redraws, before + 1);
        pp.redraw_changed_label_rows = false;
        pp.invalidate_layer_caches();
        const QImage whole = s.frame();
        EXPECT_TRUE(by_rows == whole);
        // Drawn whole again with the rows noted, for the next step's redraw.
        pp.redraw_changed_label_rows = true;
        pp.invalidate_layer_caches();
        s.frame();
    }
}

// A window take knows where its labels draw: a change between such selections (or to
// none) redraws only the boxes of the labels before and after, and every frame equals the
// frame drawn whole; a click, a window over most of the view, or labels moved since the
// take fall back to the rows.
TEST(SelectionMarks, WindowLabelBoxRedrawsMatchAWholeRedraw)
{
    Survey s(40, 30);
    PaintPipeline& pp = s.w->paint_pipeline();
    const int wd = s.w->width(), ht = s.w->height();
    const auto window = [](int x1, int y1, int x2, int y2) {
        return [=](Survey& v) { v.window(QPoint(x1, y1), QPoint(x2, y2)); };
    };
    // A selected point taken far off: its label no longer lies where the take drew it.
    const auto move_a_selected_point = [](Survey& v) {
        std::vector<PointPtr> pts = v.project().points.vec();
        for (const SceneObjectKey& k : v.w->selection().selected_scene_object_keys)
            if (k.kind == QLatin1String("point_label"))
                for (PointPtr& p : pts)
                    if (p->name == std::get<QString>(k.items[0])) {
                        auto moved = std::make_shared<Point>(*p);
                        moved->east -= 9 * v.spacing;
                        moved->north += 7 * v.spacing;
                        p = moved;
                        v.project().points.assign(pts);
                        return;
                    }
    };
    struct Step {
        const char* what;
        std::function<void(Survey&)> act;
        bool by_boxes;
    };
    const std::vector<Step> steps = {
        {"window over the middle", window(wd / 4, ht / 4, wd * 3 / 4, ht * 3 / 4), true},
        {"cleared", [](Survey& v) { _clear_edit_selection(*v.w); }, true},
        {"window over the lower left", window(5, ht / 2, wd / 3, ht - 5), true},
        {"window beside it, overlapping", window(wd / 4, ht / 3, wd / 2, ht - 40), true},
        {"window apart from it", window(wd * 2 / 3, 10, wd - 10, ht / 3), true},
        {"click a label", [](Survey& v) { v.click(v.grid(3, 1)); }, false},
        {"window after the click", window(wd / 3, ht / 3, wd / 2, ht / 2), false},
        {"window after a window", window(wd / 2, ht / 2, wd * 3 / 4, ht - 20), true},
        {"window over most of the view", window(3, 3, wd - 3, ht - 3), false},
        {"window in the middle again", window(wd / 3, ht / 3, wd * 2 / 3, ht * 2 / 3), false},
        {"a selected point moved", move_a_selected_point, false},
        {"cleared after the move", [](Survey& v) { _clear_edit_selection(*v.w); }, false},
    };
    // The same steps on a twin canvas drawn whole every time (the survey's own caches are
    // left alone: a rebuilt point payload forgets the take's box).
    Survey twin(40, 30);
    PaintPipeline& whole_pp = twin.w->paint_pipeline();
    whole_pp.redraw_changed_label_rows = false;
    // Close enough that the labels reach past the selection marks drawn over them.
    for (Survey* v : {&s, &twin}) {
        v->w->zoom_at_point(3, QPointF(wd / 2.0, ht / 2.0));
        v->w->_end_interaction();
    }
    s.frame();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const std::size_t boxes = pp.label_box_redraws;
        step.act(s);
        step.act(twin);
        const QImage redrawn = s.frame();
        EXPECT_EQ(pp.label_box_redraws, boxes + (step.by_boxes ? 1 : 0));
        whole_pp.invalidate_layer_caches();
        ASSERT_EQ(keys_text(twin.w->selection().selected_scene_object_keys),
                  keys_text(s.w->selection().selected_scene_object_keys));
        EXPECT_TRUE(redrawn == twin.frame());
    }
}

// The point layer is drawn in bands of rows, one per worker, and a change of the label
// selection redraws bands of the changed rows alone: any bands draw the same pixels, with
// a window's labels in the selection colour.
TEST(SelectionMarks, PointLayerBandsDrawTheSamePixels)
{
    Survey s(40, 30);
    s.window(QPoint(s.w->width() / 4, s.w->height() / 4), QPoint(s.w->width() * 3 / 4, s.w->height() * 3 / 4));
    PaintPipeline& pp = s.w->paint_pipeline();
    const auto drawn_in = [&](int bands) {
        pp.band_count = bands;
        pp.invalidate_layer_caches();
        return s.frame();
    };
    const QImage one = drawn_in(1);
    for (int bands : {2, 3, 7, 16})
        EXPECT_TRUE(drawn_in(bands) == one) << bands << " bands";
    pp.band_count = 0;
}

// The keys selected by clicks and windows on three surveys, as the canvas has always
// chosen them: the count, the first keys and a digest of all of them in order (the
// largest survey is taken in runs on the workers).
TEST(SelectionMarks, ClicksAndWindowsSelectTheKnownKeys)
{
    struct Case {
        int columns, rows;
        const char* what;
        std::function<void(Survey&)> act;
        std::size_t count;
        const char* first_keys;
    };
    // The MD5 of every selected key's text, in order.
    const std::map<std::string, std::string> digests = {
        {"click a point", "61638aa238a928b2629c82c43be2fb18"},
        {"click the stacked points", "550eac77737a7443e20c073f8f2aeb62"},
        {"click beside a point", "b019fb33b3759969f2aab89d1ab8a5e9"},
        {"window over the lower left", "e48d51a5e19477628d2595917d2ebccd"},
        {"window over the middle", "f07bbcd96803055f2512044cc599cfa0"},
        {"window over the middle of a dense survey", "071525e8fd7a7c48b151e8f54fc2b6f7"},
        {"window over the middle of a survey taken in runs", "c8585918c75afc2749b234c0f94c632f"},
        {"window on the dense survey in close view", "446c9497af97a85a41f71110241b9052"},
    };
    const auto middle = [](Survey& s) {
        s.window(QPoint(s.w->width() / 4, s.w->height() / 4), QPoint(s.w->width() * 3 / 4, s.w->height() * 3 / 4));
    };
    const std::vector<Case> cases = {
        {9, 7, "click a point", [](Survey& s) { s.click(s.grid(3, 1)); }, 1, R"(["point_label", "1012", "name"] )"},
        {9, 7, "click the stacked points", [](Survey& s) { s.click(s.at(s.east(2.5, 0), s.north(1.5))); }, 1,
         R"(["point_label", "ПК1", "name"] )"},
        {9, 7, "click beside a point",
         [](Survey& s) { s.click(s.at(s.east(4.37, 0), s.north(3.43)) + QPoint(14, -5)); }, 1,
         R"(["point_label", "К-7", "name"] )"},
        {9, 7, "window over the lower left", [](Survey& s) { s.window(s.grid(-0.5, 2.5), s.grid(3.5, -0.5)); }, 39,
         R"(["point", "1000"] ["point_label", "1000", "name"] ["point_label", "1000", "height"] )"
         R"(["point", "1001"] ["point_label", "1001", "name"] ["point_label", "1001", "height"] )"},
        {9, 7, "window over the middle", middle, 53,
         R"(["point", "1020"] ["point_label", "1020", "name"] ["point_label", "1020", "height"] )"
         R"(["point", "1021"] ["point_label", "1021", "name"] ["point_label", "1021", "height"] )"},
        {40, 30, "window over the middle of a dense survey", middle, 1144,
         R"(["point_label", "1287", "height"] ["point", "1288"] ["point_label", "1288", "name"] )"
         R"(["point_label", "1288", "height"] ["point", "1289"] ["point_label", "1289", "name"] )"},
        {150, 140, "window over the middle of a survey taken in runs", middle, 27506,
         R"(["point_label", "5365", "height"] ["point_label", "5366", "height"] ["point_label", "5367", "name"] )"
         R"(["point_label", "5367", "height"] ["point_label", "5368", "name"] ["point_label", "5368", "height"] )"},
        {40, 30, "window on the dense survey in close view",
         [](Survey& s) {
             s.w->zoom_at_point(3, QPointF(s.w->width() / 2.0, s.w->height() / 2.0));
             s.w->_end_interaction();
             s.window(QPoint(40, 40), QPoint(s.w->width() - 40, s.w->height() - 40));
         },
         1770,
         R"(["point", "1205"] ["point_label", "1205", "name"] ["point_label", "1205", "height"] )"
         R"(["point", "1206"] ["point_label", "1206", "name"] ["point_label", "1206", "height"] )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Survey s(c.columns, c.rows);
        c.act(s);
        const std::vector<SceneObjectKey>& keys = s.w->selection().selected_scene_object_keys;
        std::vector<SceneObjectKey> first(keys.begin(), keys.begin() + std::min<std::size_t>(keys.size(), 6));
        EXPECT_EQ(keys.size(), c.count);
        EXPECT_EQ(keys_text(first), c.first_keys);
        const QByteArray all = QByteArray::fromStdString(keys_text(keys));
        EXPECT_EQ(QCryptographicHash::hash(all, QCryptographicHash::Md5).toHex().toStdString(), digests.at(c.what));
    }
}

// A window over a survey taken in runs on the workers, with drawn lines among its points:
// the points' and labels' keys come first, as without the lines, then the lines' own keys
// in drawing order, each line's whole once (the layers' order, whatever the runs' joins).
TEST(SelectionMarks, WindowTakenInRunsKeepsTheLayersOrder)
{
    const auto middle = [](Survey& s) {
        s.window(QPoint(s.w->width() / 4, s.w->height() / 4), QPoint(s.w->width() * 3 / 4, s.w->height() * 3 / 4));
    };
    Survey plain(150, 140), lined(150, 140);
    middle(plain);
    const std::vector<SceneObjectKey>& without = plain.w->selection().selected_scene_object_keys;
    ASSERT_GT(without.size(), 20000u);
    std::vector<DrawElementPtr> lines;
    for (int i = 0; i < 5; ++i)
        lines.push_back(std::make_shared<DrawElement>(
            "line", DataMap{{"p1", DataValue::pair(lined.east(70.3 + i, 0), lined.north(60.2 + 3 * i))},
                            {"p2", DataValue::pair(lined.east(72.6 + i, 0), lined.north(61.7 + 3 * i))}}));
    lined.project().draw_elements.assign(lines);
    middle(lined);
    const std::vector<SceneObjectKey>& with = lined.w->selection().selected_scene_object_keys;
    ASSERT_EQ(with.size(), without.size() + lines.size());
    EXPECT_EQ(keys_text(std::vector<SceneObjectKey>(with.begin(), with.begin() + std::ptrdiff_t(without.size()))),
              keys_text(without));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(with[without.size() + i], scene_key("draw", {qint64(lines[i]->uid)})) << i;
}

} // namespace

// The marks of a large selection are read from the records the selections before it
// made of the same view's objects: every frame of a run of windows, pans and zoom steps
// is, byte for byte, the frame whose marks are read from the objects.
TEST(SelectionMarks, RecordedMarksDrawWhatTheObjectsGive)
{
    Survey s(30, 20);
    // A polyline's grips outnumber a record's; a line's fit it.
    const auto pr = [&](double c, double r) { return DataValue::pair(s.east(c, 0), s.north(r)); };
    s.project().draw_elements.assign(std::vector<DrawElementPtr>{
        std::make_shared<DrawElement>("polyline", DataMap{{"points", DataList{pr(1.3, 2.2), pr(4.6, 5.1), pr(2.2, 8.7),
                                                                              pr(7.9, 9.4), pr(9.1, 3.3)}}}),
        std::make_shared<DrawElement>("line", DataMap{{"p1", pr(12.2, 1.7)}, {"p2", pr(15.8, 11.4)}})});
    const int wd = s.w->width(), ht = s.w->height();
    const auto everything = [wd, ht](Survey& v) { v.window(QPoint(2, 2), QPoint(wd - 3, ht - 3)); };
    const std::vector<std::pair<const char*, std::function<void(Survey&)>>> steps = {
        {"window over the left half", [wd, ht](Survey& v) { v.window(QPoint(2, 2), QPoint(wd / 2, ht - 3)); }},
        {"window over everything, half of it recorded", everything},
        {"window over the lower right", [wd, ht](Survey& v) { v.window(QPoint(wd / 3, ht / 3), QPoint(wd - 3, ht - 3)); }},
        {"panned by whole pixels, then a window", [&](Survey& v) { v.w->_pan_by(37, -23); everything(v); }},
        {"panned by parts of a pixel, then a window", [&](Survey& v) { v.w->_pan_by(-11.25, 6.5); everything(v); }},
        {"zoomed in, then a window", [&](Survey& v) { v.w->zoom_at_point(1, QPointF(420, 300)); everything(v); }},
        {"zoomed out, then the same window again", [&](Survey& v) { v.w->zoom_at_point(-1, QPointF(420, 300)); everything(v); everything(v); }},
    };
    s.frame();
    for (const auto& [what, act] : steps) {
        SCOPED_TRACE(what);
        act(s);
        ASSERT_GT(s.w->selection().selected_scene_object_keys.size(), 400u);
        const QImage recorded = s.frame();
        s.w->scene()._selection_layer.drop();
        selection_marks_recorded() = false;
        const QImage from_objects = s.frame();
        selection_marks_recorded() = true;
        EXPECT_TRUE(recorded == from_objects);
        // Made anew from the objects, the records of this view for the next step.
        s.w->scene()._selection_layer.drop();
        EXPECT_TRUE(s.frame() == from_objects);
    }
}
