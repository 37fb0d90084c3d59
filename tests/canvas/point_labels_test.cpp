// Point labels: their font (family, italics, size), the heights they show, and that the
// canvas never shows the text of an earlier model state.
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "canvas/paint_pipeline.h"
#include "canvas/point_label_font.h"
#include "canvas/point_label_render.h"
#include "canvas/paint_test_support.h"
#include "common/plain_canvas.h"
#include "selection/canvas_scene.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>

using namespace paint_test;

namespace {

// A point at (1, 1) on a 20 px/m view: labels of 1.6 m (1:1000) are 32 px high.
struct LabelScene {
    SceneState state = pixel_state(480, 120, 20.0);
    PaintHooks hooks;

    QImage draw(const PointsPayload& pts, PointLayerOptions opt = {}) const
    {
        QImage img = blank(state.width, state.height);
        opt.direct_target = &img;
        QPainter p(&img);
        render_points(p, state, false, 1000.0, pts, opt, hooks);
        return img;
    }
};

// Sum of channel differences right of the point dot.
long long ink_difference(const QImage& a, const QImage& b)
{
    long long d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 30; x < a.width(); ++x) {
            const QColor p = at(a, x, y), q = at(b, x, y);
            d += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    return d;
}

QImage reference_text(const LabelScene& s, const QFont& font, const QString& text)
{
    QImage img = blank(s.state.width, s.state.height);
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(font);
    p.setPen(QColor(0, 0, 0));
    // Baseline start of the first part: 0.6 h east, 0.3 h north of the point, whole pixels.
    const QPointF sp = s.state.to_screen_coords(1.0, 1.0);
    p.drawText(QPointF(static_cast<int>(sp.x() + 0.6 * 32), static_cast<int>(sp.y() - 0.3 * 32)), text);
    return img;
}

int count_dark(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += at(img, x, y).lightness() < 128;
    return n;
}

} // namespace

// The heights of plain labels are written without the library's conversion: every text
// is the one std::to_chars gives with two decimals (the exact binary value rounded, an
// exact half to the even neighbour, the sign of every negative kept).
TEST(PointLabels, HeightTextsAreWhatToCharsWritesWithTwoDecimals)
{
    auto library = [](double v) {
        char buf[400];
        const auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 2);
        return std::string(buf, res.ptr);
    };
    std::vector<double> values = {0.0, -0.0, 0.001, -0.001, 0.004999, 0.005, -0.005, 0.015, 1.005, 2.675, 1.115,
                                  12.345, 99.995, 99.994999, 100.0, 999.995, 1e9 + 0.125, 123456789.125,
                                  4.4999999e13, -4.4999999e13, 4.0e13 + 0.375, 1.0 / 3.0, -2.0 / 3.0,
                                  std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min()};
    // Exact halves between cents (odd eighths): the even cent is taken.
    for (int k = -41; k <= 41; k += 2)
        values.push_back(k / 8.0);
    for (double base : {6172000.0, 1e6 + 0.5, 3.0, 131.25})
        for (int k = -41; k <= 41; k += 2)
            values.push_back(base + k / 8.0);
    // Heights given with three decimals, most of them just beside a half cent, and the
    // doubles next to each side of such a value.
    std::mt19937_64 rng(86);
    std::uniform_int_distribution<long long> mm(-2000000, 9000000);
    for (int i = 0; i < 200000; ++i) {
        const double v = static_cast<double>(mm(rng)) / 1000.0;
        values.push_back(v);
        values.push_back(std::nextafter(v, 1e300));
        values.push_back(std::nextafter(v, -1e300));
    }
    // Any magnitude up to the limit, from the bits.
    std::uniform_real_distribution<double> exponent(-30.0, std::log2(4.4e13));
    std::uniform_real_distribution<double> unit(0.5, 1.0);
    for (int i = 0; i < 200000; ++i)
        values.push_back((i % 2 ? -1.0 : 1.0) * unit(rng) * std::exp2(exponent(rng)));
    for (const double v : values) {
        char buf[32];
        const int n = two_decimals_text(v, buf);
        ASSERT_GT(n, 0) << v;
        ASSERT_EQ(std::string(buf, static_cast<std::size_t>(n)), library(v)) << std::hexfloat << v;
    }
    // Past the limit, and what is not a number, are left to the library.
    for (const double v : {4.5e13, -4.5e13, 1e300, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        char buf[32];
        EXPECT_EQ(two_decimals_text(v, buf), -1) << v;
    }
}

TEST(PointLabelFont, DefaultsAndOverrides)
{
    install_label_font_substitutions();
    struct Case {
        DataMap style;
        double h, ppm;
        QString family;
        int px;
        bool bold, italic, underline;
    } cases[] = {
        {{}, 1.6, 10.0, "Arial Narrow", 16, false, true, false},
        {{}, 1.6, 0.01, "Arial Narrow", 4, false, true, false},    // clamped below
        {{}, 1.6, 1e4, "Arial Narrow", 64, false, true, false},    // and above
        {{}, 2.5, 1.0, "Arial Narrow", 2, false, true, false},     // 2.5 rounds to 2, then 4
        {{{"font_family", "DejaVu Serif"}, {"font_size_m", 3.0}, {"font_bold", true}, {"font_italic", false},
          {"font_underline", true}},
         1.6, 5.0, "DejaVu Serif", 15, true, false, true},
        {{{"font_size_m", "2.0"}, {"font_italic", 0}}, 1.6, 10.0, "Arial Narrow", 20, false, false, false},
        {{{"font_size_m", "abc"}, {"font_family", ""}}, 1.6, 10.0, "Arial Narrow", 16, false, true, false},
    };
    for (const Case& c : cases) {
        const QFont f = _point_label_font_from_merged_style(c.style, c.h, c.ppm);
        EXPECT_EQ(f.family(), c.family);
        EXPECT_EQ(f.pixelSize(), std::max(4, c.px));
        EXPECT_EQ(f.bold(), c.bold);
        EXPECT_EQ(f.italic(), c.italic);
        EXPECT_EQ(f.underline(), c.underline);
    }
    // On this system "Arial Narrow" is drawn with Liberation Sans Narrow, italic.
    const QFontInfo info(_point_label_font_from_merged_style({}, 1.6, 10.0));
    EXPECT_EQ(info.family(), QStringLiteral("Liberation Sans Narrow"));
    EXPECT_TRUE(info.italic());
}

// Width of the ink right of the dot, and how far the ink of its upper half lies right of
// the ink of its lower half (a slant: italics).
struct Ink {
    int width = 0;
    double slant = 0.0;
};

Ink ink_of(const QImage& img)
{
    int x0 = img.width(), x1 = -1, y0 = img.height(), y1 = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 30; x < img.width(); ++x)
            if (at(img, x, y).lightness() < 128) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    Ink ink;
    if (x1 < 0)
        return ink;
    ink.width = x1 - x0 + 1;
    auto centre = [&](int from, int to) {
        double sum = 0, n = 0;
        for (int y = from; y < to; ++y)
            for (int x = x0; x <= x1; ++x)
                if (at(img, x, y).lightness() < 128)
                    sum += x, n += 1;
        return n > 0 ? sum / n : 0.0;
    };
    const int mid = (y0 + y1 + 1) / 2;
    ink.slant = centre(y0, mid) - centre(mid, y1 + 1);
    return ink;
}

TEST(PointLabelFont, LabelsAreDrawnInNarrowItalics)
{
    install_label_font_substitutions();
    LabelScene s;
    const QString text = QStringLiteral("HHHHHHHH");
    const PointsPayload pts = build_points_payload({make_point(text, 1.0, 1.0, 0.0)});
    PointLayerOptions opt;
    opt.show_height = false;
    const Ink ours = ink_of(s.draw(pts, opt));
    auto font = [](const char* family, bool italic) {
        QFont f(QString::fromLatin1(family));
        f.setPixelSize(32);
        f.setItalic(italic);
        return f;
    };
    const Ink narrow_italic = ink_of(reference_text(s, font("Liberation Sans Narrow", true), text));
    const Ink narrow_upright = ink_of(reference_text(s, font("Liberation Sans Narrow", false), text));
    const Ink wide = ink_of(reference_text(s, font("DejaVu Sans", false), text));
    EXPECT_NEAR(ours.width, narrow_italic.width, 3);
    EXPECT_GT(wide.width, ours.width + 20);
    EXPECT_GT(ours.slant, 1.0) << narrow_italic.slant;
    EXPECT_NEAR(ours.slant, narrow_italic.slant, 1.0);
    EXPECT_LT(std::abs(narrow_upright.slant), 0.5);
    // The layout names the same font.
    const auto segs = layout_point_label_segments_plain(*pts.entries[0].point, QPointF(0, 0), s.state, 1.6, true,
                                                        true, true);
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(segs[0].font_family, QStringLiteral("Arial Narrow"));
    EXPECT_TRUE(segs[0].italic);
    EXPECT_EQ(segs[0].font_px, 32.0);
}

TEST(PointLabels, ManySizesAndStylesInOnePass)
{
    // Label overrides give each point its own size: the faces of the pass grow while
    // earlier ones are still in use by the pending glyph run and the glyph masks.
    LabelScene s;
    s.state = pixel_state(600, 600, 10.0);
    std::vector<PointPtr> list;
    for (int i = 0; i < 120; ++i)
        list.push_back(make_point(QString::number(i), 2.0 + (i % 12) * 5.0, 1.0 + (i / 12) * 5.0, i));
    const PointsPayload pts = build_points_payload(list);
    s.hooks.layout_point_label_segments_screen = [](const Point& p, QPointF sp, const SceneState&, double, double,
                                                    PointLabelSwitches) {
        PointLabelSegment seg;
        seg.key.kind = QStringLiteral("point_label");
        seg.key.items = {p.name, QStringLiteral("name")};
        seg.text = p.name + QStringLiteral("Wg");
        seg.anchor = sp + QPointF(3, -2);
        const int i = p.name.toInt();
        seg.font_px = 4 + i % 61;
        seg.italic = i % 2 == 0;
        seg.bold = i % 3 == 0;
        seg.underline = i % 7 == 0;  // these go through glyph runs, the rest are blended
        return std::optional<std::vector<PointLabelSegment>>(std::vector<PointLabelSegment>{seg});
    };
    const QImage together = s.draw(pts);
    // The same labels drawn one point per pass, each pass with a single face.
    QImage apart = blank(600, 600);
    for (const PointPtr& p : list) {
        PointLayerOptions opt;
        opt.direct_target = &apart;
        const PointsPayload one = build_points_payload({p});
        QPainter painter(&apart);
        render_points(painter, s.state, false, 1000.0, one, opt, s.hooks);
    }
    int differing = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            differing += together.pixel(x, y) != apart.pixel(x, y);
    // Labels overlap, so the order of blends may differ by rounding where two texts meet.
    EXPECT_LT(differing, 600);
    EXPECT_GT(count_dark(together), 2000);
}

TEST(PointLabels, SituationalPointsShowTheirDisplayHeight)
{
    LabelScene s;
    auto stored = make_point("S", 1.0, 1.0, 0.0);
    mark_point_situational(stored);
    auto twenty = make_point("S", 1.0, 1.0, 20.0);
    PointLayerOptions opt;
    opt.show_name = false;
    const QImage plain_zero = s.draw(build_points_payload({stored}), opt);
    const QImage plain_twenty = s.draw(build_points_payload({twenty}), opt);
    ASSERT_NE(plain_zero, plain_twenty);
    // The pipeline asks the hook for situational points over a TIN and labels "20.00".
    ModelList<PointPtr> points;
    points.assign({stored});
    ModelList<TinTriangle> tin;
    tin.assign({TinTriangle{{make_point("a", 0, 0, 20), make_point("b", 0, 10, 20), make_point("c", 10, 0, 20)}}});
    PaintFrameInputs in;
    in.state = s.state;
    in.state.points = &points.vec();
    in.points = &points;
    in.tin_triangles = &tin;
    in.switches.tin_surface = in.switches.point_name = in.switches.point_desc = false;
    PaintPipeline pipe;
    pipe.hooks.point_display_height = [](const Point& p) { return p.situational.value_or(false) ? 20.0 : p.height; };
    auto frame = [&] {
        QImage img = blank(s.state.width, s.state.height);
        QPainter p(&img);
        pipe.paint(p, in);
        return img;
    };
    EXPECT_LT(ink_difference(frame(), plain_twenty), ink_difference(frame(), plain_zero) / 10);
    // Without a TIN the stored height shows.
    tin.clear();
    EXPECT_LT(ink_difference(frame(), plain_zero), ink_difference(frame(), plain_twenty) / 10);
}

TEST(PointLabels, TheCanvasAsksTheWorkbenchForDisplayHeights)
{
    PlainCanvas pc;
    auto a = make_point("a", 0, 0, 20), b = make_point("b", 0, 10, 20), c = make_point("c", 10, 0, 20);
    auto s = mark_point_situational(make_point("S", 2, 2, 0.0));
    pc.project().points = std::vector<PointPtr>{a, b, c, s};
    pc.project().tin_triangles = std::vector<TinTriangle>{TinTriangle{{a, b, c}}};
    const PaintHooks& hooks = pc.canvas.paint_hooks();
    ASSERT_TRUE(static_cast<bool>(hooks.point_display_height));
    EXPECT_DOUBLE_EQ(hooks.point_display_height(*s), 20.0);
    EXPECT_DOUBLE_EQ(hooks.point_display_height(*a), 20.0);
}

TEST(PointLabels, AHeightEditShowsAtTheNextPlainRepaint)
{
    PlainCanvas pc;
    DrawingWidget* w = &pc.canvas;
    w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
    auto p = make_point("P", 0, 0, 10.0);
    pc.project().points = std::vector<PointPtr>{p, make_point("Q", 20, 30, 11.0)};
    w->fit_to_content();
    auto frame = [&] {
        QImage img(w->width(), w->height(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&img);
        w->_paint_event_draw(painter);
        return img;
    };
    const QImage before = frame();
    ASSERT_EQ(frame(), before);  // unchanged model: the same frame from the layer images
    ASSERT_TRUE(pc.bench.execute_command(std::make_unique<EditPointHeightCommand>(p, 99.75)));
    const QImage edited = frame();
    EXPECT_NE(edited, before);
    pc.bench.undo_last_action();
    EXPECT_EQ(frame(), before);
    pc.bench.redo_last_action();
    EXPECT_EQ(frame(), edited);
}

// The point layer skips its per-part queries while the canvas says nothing of the layer
// is selected, hidden, restyled or left out of a drag. In each state the frame drawn so
// is the frame of the per-part queries, and the canvas says so only where it holds.
TEST(PointLabels, PlainLayerAnswerMatchesThePerPartQueriesInEveryState)
{
    struct Case {
        const char* name;
        bool plain;
        std::function<void(DrawingWidget&)> set;
    };
    const QString p = QStringLiteral("P"), q = QStringLiteral("Q");
    const Case cases[] = {
        {"nothing", true, [](DrawingWidget&) {}},
        {"a selected point", true,
         [&](DrawingWidget& w) { w.selection().selected_scene_object_keys = {scene_key("point", {p})}; }},
        {"a selected label part", false,
         [&](DrawingWidget& w) {
             w.selection().selected_scene_object_keys = {scene_key("point_label", {p, QStringLiteral("height")})};
         }},
        {"a selected whole label", false,
         [&](DrawingWidget& w) { w.selection().selected_scene_object_keys = {scene_key("point_label", {q})}; }},
        {"a hidden label", false,
         [&](DrawingWidget& w) {
             w.project().deleted_scene_object_keys.insert(scene_key("point_label", {q}));
             w.scene()._bump_hidden_scene_keys_revision();
         }},
        {"a restyled label part", false,
         [&](DrawingWidget& w) {
             w.project().scene_object_style_overrides.set(scene_key("point_label", {p, QStringLiteral("name")}),
                                                          {{"font_size_m", 3.0}});
         }},
        {"a point left out of a drag", false,
         [&](DrawingWidget& w) { w.scene()._edit_drag_background_excluded_keys.insert(scene_key("point", {p})); }},
    };
    QImage untouched;
    for (const Case& c : cases) {
        PlainCanvas pc;
        DrawingWidget& w = pc.canvas;
        w.resize(400, 300);
        w._layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        pc.project().points = std::vector<PointPtr>{make_point(p, 0, 0, 10.0, QStringLiteral("угол")),
                                                    make_point(q, 20, 30, 11.25)};
        w.fit_to_content();
        c.set(w);
        auto frame = [&] {
            w._invalidate_layer_caches();
            QImage img(w.width(), w.height(), QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&img);
            w._paint_event_draw(painter);
            return img;
        };
        const QImage answered = frame();  // the index is brought up to date by the frame
        PaintHooks& hooks = w.paint_hooks();
        ASSERT_TRUE(static_cast<bool>(hooks.point_layer_looks_plain));
        EXPECT_EQ(hooks.point_layer_looks_plain(), c.plain) << c.name;
        hooks.point_layer_looks_plain = nullptr;
        const QImage per_part = frame();
        EXPECT_TRUE(answered == per_part) << c.name;
        if (untouched.isNull())
            untouched = per_part;
        else if (!c.plain)
            EXPECT_FALSE(per_part == untouched) << c.name << ": the state shows";
    }
}
