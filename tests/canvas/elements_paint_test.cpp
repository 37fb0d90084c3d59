// The drawing-elements layer painted onto images: pens, dash patterns, each element type,
// texts, coordinate leaders, the masking fills and the pending mark lists.
#include "canvas/element_geometry.h"
#include "canvas/paint_elements.h"
#include "model/element_keys.h"
#include "paint_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace ek = element_keys;
using namespace paint_test;

namespace {

// Colours are stored as such lists, L({255, 0, 0}) being red. So are the two ends of a stationing
// mark, where the other elements take a pair from P.
DataValue L(std::initializer_list<double> v)
{
    DataList out;
    for (double d : v)
        out.emplace_back(d);
    return DataValue(out);
}

// East comes first, then north, the same order px takes, so the same two numbers place an element
// and probe it.
DataValue P(double e, double n) { return DataValue::pair(e, n); }

// The map is taken by value, so a test may go on changing its own DataMap without touching an
// element already made. The pointer is shared: a test that keeps it can alter or recognise the
// element after it has gone into a list.
DrawElementPtr el(const QString& type, DataMap data)
{
    return std::make_shared<DrawElement>(type, std::move(data));
}

// Pixel of a world point under pixel_state.
QPoint px(const SceneState& s, double e, double n)
{
    // North grows upward and image rows downward, hence the flip; the -1 puts north 0 on the last
    // row. At 10 px/m and height 200, (5, 1) gives x = 50 and y = 200 - 1 - 10 = 189. Fractions
    // are cut off: at 5 px/m and height 300, (12.5, 17.5) gives 62 and 211, so such points are
    // probed through a small rectangle.
    return QPoint(static_cast<int>(e * s.scale), static_cast<int>(s.height - 1 - n * s.scale));
}

// A test sets the state, elements, theme and the hooks in ctx, then calls paint(), which starts
// from a fresh background, so nothing of an earlier picture can satisfy a later probe. The lists
// given to ctx are held by address and must outlive the painting.
struct Frame {
    SceneState state = pixel_state(200, 200, 10.0);
    std::vector<DrawElementPtr> elements;
    ElementPaintContext ctx;
    bool dark = false;

    QImage paint()
    {
        QImage img = blank(state.width, state.height, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
        QPainter p(&img);
        // Set at each paint, so the address is that of this Frame's own vector even if the Frame
        // has been copied.
        ctx.elements = &elements;
        render_draw_elements(p, state, dark, ctx);
        return img;
    }
    // Any pixel of the colour in the rectangle.
    static bool any(const QImage& img, const QRect& r, const QColor& c, int tol = 40)
    {
        // QRect's bottom() and right() are the last row and column inside it, hence <=. The bounds
        // are cut to the image, so a rectangle may stick out. One wholly outside gives false
        // without a pixel being read, so an EXPECT_FALSE must look at a place on the image.
        for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
                const QColor q = at(img, x, y);
                // The tolerance holds for each channel by itself: with 40, black matches (40, 40,
                // 40) but not (41, 0, 0). Text is searched with a wide one because blended glyph
                // edges seldom reach the full colour.
                if (std::abs(q.red() - c.red()) <= tol && std::abs(q.green() - c.green()) <= tol &&
                    std::abs(q.blue() - c.blue()) <= tol)
                    return true;
            }
        return false;
    }
};

} // namespace

TEST(ElementPen, WidthFromPaperMillimetresAtTheSurveyScale)
{
    // The width is millimetres x k x scale, k being the metres on the ground for one paper
    // millimetre: 0.5 x 2.0 x 3.0 = 3 px. A width in pixels skips that product but has the same
    // floor, so 0.2 becomes 1. A value that is no number is treated like a missing one.
    struct Case {
        DataMap data;
        double k, scale, width;
    } cases[] = {
        {{{ek::line_width_mm, 0.5}}, 0.5, 3.0, 1.0},   // 0.75 px drawn 1 px
        {{{ek::line_width_mm, 0.5}}, 2.0, 3.0, 3.0},
        {{{ek::line_width_mm, 0.5}, {ek::line_width_px, 4.0}}, 2.0, 3.0, 4.0},  // px wins
        {{{ek::line_width_px, 0.2}}, 1.0, 3.0, 1.0},
        {{{ek::line_width_mm, "thick"}}, 1.0, 3.0, 1.0},
        {{}, 1.0, 3.0, 1.0},
    };
    for (const Case& c : cases) {
        const QPen pen = _line_pen_from_data(c.data, c.k, c.scale, false);
        EXPECT_DOUBLE_EQ(pen.widthF(), c.width);
        // A cosmetic pen keeps its width under whatever transform the painter has, so a width
        // already worked out in pixels is not scaled a second time.
        EXPECT_TRUE(pen.isCosmetic());
        // Flat caps end a dash at its exact length; square or round ones would add half a pen
        // width at both ends and eat into the gaps.
        EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    }
}

TEST(ElementPen, DashPatternsCountInPenWidthsAndStayAboveZero)
{
    // Qt counts a dash pattern in pen widths, so an entry is metres x scale / width: 1.5 m at 4
    // px/m with a 1 px pen gives 6. For the dotted case the dot is a fifth of dash_length_m, 0.4 m
    // x 10 = 4, while the gap keeps its default of 1 m, which gives 10.
    struct Case {
        DataMap data;
        double k, scale;
        QVector<qreal> want;
    } cases[] = {
        // 1 m dash at 4 px/m with a 2 px pen: 2 pen widths.
        {{{ek::line_style, "dash"}, {ek::line_width_px, 2.0}, {ek::dash_length_m, 1.0}, {ek::gap_length_m, 1.0}},
         1.0, 4.0, {2.0, 2.0}},
        // dash_dot without keys at 1:1000: 1.5 m, 1 m, 0.5 m, 1 m.
        {{{ek::line_style, "dash_dot"}}, 1.0, 4.0, {6.0, 4.0, 2.0, 4.0}},
        // dotted with only dash_length_m 2.0: dots of 0.4 m.
        {{{ek::line_style, "dotted"}, {ek::dash_length_m, 2.0}}, 1.0, 10.0, {4.0, 10.0}},
        // A zero gap would be an invalid Qt pattern: 0.01.
        {{{ek::line_style, "dash"}, {ek::gap_length_m, 0.0}}, 1.0, 10.0, {10.0, 0.01}},
    };
    for (const Case& c : cases) {
        const QPen pen = _line_pen_from_data(c.data, c.k, c.scale, false);
        // ASSERT rather than EXPECT: the loop below indexes the pattern by the wanted size and
        // would read past the end of a shorter one.
        ASSERT_EQ(pen.dashPattern().size(), c.want.size());
        for (int i = 0; i < c.want.size(); ++i) {
            EXPECT_NEAR(pen.dashPattern()[i], c.want[i], 1e-9) << i;
            EXPECT_GT(pen.dashPattern()[i], 0.0);
        }
    }
    // An unknown style name falls back to a solid line instead of failing.
    EXPECT_EQ(_line_pen_from_data({{ek::line_style, "wavy"}}, 1.0, 4.0, false).style(), Qt::SolidLine);
}

TEST(ElementPen, ColourAndDarkTheme)
{
    // A stored colour is kept in the dark theme; only the default changes with it, black on light
    // and white on dark.
    EXPECT_EQ(_line_pen_from_data({{ek::color, L({0, 0, 255})}}, 1, 1, true).color(), QColor(0, 0, 255));
    EXPECT_EQ(_line_pen_from_data({}, 1, 1, true).color(), QColor(255, 255, 255));
    EXPECT_EQ(_line_pen_from_data({}, 1, 1, false).color(), QColor(0, 0, 0));
}

TEST(ElementLayer, EachGeometryTypeAtItsPixels)
{
    Frame f;
    const DataValue red = L({255, 0, 0});
    f.elements = {
        el(ek::type_line, {{ek::p1, P(1, 1)}, {ek::p2, P(9, 1)}, {ek::color, red}}),
        el(ek::type_polyline, {{ek::points, DataValue(DataList{P(1, 3), P(9, 3), P(9, 5)})}, {ek::color, L({0, 0, 255})}}),
        el(ek::type_circle, {{ek::center, P(15, 15)}, {ek::radius, 2.0}, {ek::color, L({0, 128, 0})}}),
        el(ek::type_arc, {{ek::points, DataValue(DataList{P(12, 5), P(10, 7), P(8, 5)})}, {ek::color, L({255, 0, 255})}}),
        el(ek::type_stationing_mark, {{ek::start, L({1, 10})}, {ek::end, L({9, 10})}}),
    };
    const QImage img = f.paint();
    // Straight lines are probed in mid-segment with exact equality, away from ends and joins. The
    // circle and the arc get a 3 x 3 search instead, since their rims may round to a neighbouring
    // pixel.
    EXPECT_EQ(at(img, px(f.state, 5, 1).x(), px(f.state, 5, 1).y()), rgb(255, 0, 0));
    EXPECT_EQ(at(img, px(f.state, 5, 3).x(), px(f.state, 5, 3).y()), rgb(0, 0, 255));
    // (9, 4) lies on the second segment, from (9, 3) to (9, 5), so this fails if only the first
    // two points are joined.
    EXPECT_EQ(at(img, px(f.state, 9, 4).x(), px(f.state, 9, 4).y()), rgb(0, 0, 255));
    // Circle rim right of the centre, nothing inside.
    EXPECT_TRUE(Frame::any(img, QRect(px(f.state, 17, 15) - QPoint(1, 1), QSize(3, 3)), rgb(0, 128, 0), 10));
    EXPECT_EQ(at(img, px(f.state, 15, 15).x(), px(f.state, 15, 15).y()), rgb(255, 255, 255));
    // The arc's top (centre (10, 5), radius 2) but not its lower half.
    EXPECT_TRUE(Frame::any(img, QRect(px(f.state, 10, 7) - QPoint(1, 1), QSize(3, 3)), rgb(255, 0, 255), 10));
    // The three points are the start, a point passed through and the end. (10, 3) is opposite the
    // middle one, so a full circle or an arc swept the wrong way round would show here.
    EXPECT_FALSE(Frame::any(img, QRect(px(f.state, 10, 3) - QPoint(1, 1), QSize(3, 3)), rgb(255, 0, 255), 10));
    EXPECT_EQ(at(img, px(f.state, 5, 10).x(), px(f.state, 5, 10).y()), rgb(0, 0, 0));
}

TEST(ElementLayer, DarkThemeTurnsBlackWhiteAndPickedTicksRed)
{
    Frame f;
    f.dark = true;
    // The handle is kept because the picked list below must hold this same element, not an equal
    // copy.
    auto tick = el(ek::type_stationing_mark, {{ek::start, L({1, 10})}, {ek::end, L({9, 10})}});
    f.elements = {el(ek::type_line, {{ek::p1, P(1, 1)}, {ek::p2, P(9, 1)}}), tick};
    QImage img = f.paint();
    EXPECT_EQ(at(img, px(f.state, 5, 1).x(), px(f.state, 5, 1).y()), rgb(255, 255, 255));
    EXPECT_EQ(at(img, px(f.state, 5, 10).x(), px(f.state, 5, 10).y()), rgb(255, 255, 255));
    std::vector<DrawElementPtr> picked{tick};
    f.ctx.picked_for_delete = &picked;
    img = f.paint();
    EXPECT_EQ(at(img, px(f.state, 5, 10).x(), px(f.state, 5, 10).y()), rgb(255, 0, 0));
}

TEST(ElementLayer, FilledPolylinesAndUnreadableElementsAreSkippedAlone)
{
    Frame f;
    const DataValue ring = DataValue(DataList{P(2, 2), P(8, 2), P(8, 8), P(2, 8), P(2, 2)});
    f.elements = {
        el(ek::type_line, {{ek::p1, "bad"}, {ek::p2, P(9, 1)}}),
        el(ek::type_circle, {{ek::center, P(15, 15)}, {ek::radius, "r"}}),
        el(ek::type_polyline, {{ek::points, ring}, {ek::filled, true}, {ek::color, L({0, 0, 255})}}),
        el(ek::type_polyline, {{ek::points, DataValue(DataList{P(12, 2), P(18, 2), P(18, 8), P(12, 8), P(12, 2)})},
                               {ek::filled, true},
                               {ek::is_regular_polyline, true}}),
    };
    const QImage img = f.paint();
    // (5, 5) is the middle of the ring, 30 px from its outline, so blue here comes from the fill.
    // It also shows that the two unreadable elements ahead of it did not end the loop.
    EXPECT_EQ(at(img, px(f.state, 5, 5).x(), px(f.state, 5, 5).y()), rgb(0, 0, 255));
    // A plain polyline is never filled.
    EXPECT_EQ(at(img, px(f.state, 15, 5).x(), px(f.state, 15, 5).y()), rgb(255, 255, 255));
    // Only the fill is held back by is_regular_polyline; the outline is still drawn.
    EXPECT_EQ(at(img, px(f.state, 15, 2).x(), px(f.state, 15, 2).y()), rgb(0, 0, 0));
}

TEST(ElementLayer, TextsAndSelection)
{
    Frame f;
    f.state = pixel_state(300, 200, 10.0);
    // No height is stored, so the text takes the default of 2.0 m. W has no descender, which keeps
    // the area under the baseline empty for the second probe.
    auto text = el(ek::type_text, {{ek::position, P(2, 10)}, {ek::text, "WWWW"}});
    f.elements = {text};
    QImage img = f.paint();
    // The glyphs stand above the anchor's baseline (2.0 m = 20 px high) to its right.
    const QPoint a = px(f.state, 2, 10);
    EXPECT_TRUE(Frame::any(img, QRect(a.x(), a.y() - 18, 40, 18), rgb(0, 0, 0), 60));
    EXPECT_FALSE(Frame::any(img, QRect(a.x(), a.y() + 6, 40, 20), rgb(0, 0, 0), 60));
    // Selection is asked for by key, and the hook compares with the key of this one element. It
    // replaces the text's own colour with the selection blue.
    f.ctx.is_selected = [&](const SceneObjectKey& k) { return k == draw_key(*text); };
    img = f.paint();
    EXPECT_TRUE(Frame::any(img, QRect(a.x(), a.y() - 18, 40, 18), rgb(0, 120, 255), 30));
    // Rotation 90 reads downward: the glyphs run down from the anchor, their tops to the
    // right of it, nothing above it.
    f.ctx.is_selected = nullptr;
    // Changes the element already in f.elements, as both pointers share it, so the next paint sees
    // the rotation without rebuilding the list.
    text->data.set(ek::rotation, 90.0);
    img = f.paint();
    EXPECT_TRUE(Frame::any(img, QRect(a.x() + 1, a.y() + 2, 18, 40), rgb(0, 0, 0), 60));
    // The rectangle begins left of the image and is cut to it. It ends 3 px above the anchor's
    // row, leaving room for blended edges.
    EXPECT_FALSE(Frame::any(img, QRect(a.x() - 40, a.y() - 40, 80, 38), rgb(0, 0, 0), 60));
}

TEST(ElementLayer, TextPixelSizesAndItalicDefaults)
{
    // Height in metres x scale, held between 4 and 64: 2.0 x 0.5 = 1 is raised to 4, and 2.0 x 100
    // = 200 is cut to 64.
    EXPECT_EQ(text_pixel_size(2.0, 0.5), 4);
    EXPECT_EQ(text_pixel_size(2.0, 100.0), 64);
    EXPECT_EQ(text_pixel_size(2.0, 5.25), 10);  // 10.5 rounds to even
    // The flag is the italic setting for a style map without one, so plain texts can lean by
    // default while dimension texts stand upright. Bold is off unless the map asks for it.
    const QFont text = text_font_from_style({}, QStringLiteral("Arial Narrow"), true, 12);
    EXPECT_TRUE(text.italic());
    EXPECT_FALSE(text.bold());
    const QFont dim = text_font_from_style({{ek::font_bold, true}}, QStringLiteral("Arial Narrow"), false, 12);
    EXPECT_FALSE(dim.italic());
    EXPECT_TRUE(dim.bold());
}

TEST(ElementLayer, CoordinateLeaderLineUnderlineAndTexts)
{
    Frame f;
    f.state = pixel_state(300, 300, 5.0);
    DataMap d{{ek::point, P(5, 5)}, {ek::text_position, P(20, 30)}, {ek::north_text, "X= 5.00"},
              {ek::east_text, "Y= 5.00"}};
    f.elements = {el(ek::type_coord_leader, d)};
    QImage img = f.paint();
    // Leader midway between the point and the text position.
    EXPECT_TRUE(Frame::any(img, QRect(px(f.state, 12.5, 17.5) - QPoint(1, 1), QSize(3, 3)), rgb(0, 0, 0), 10));
    // Underline east of the text position: 7 chars x 1.2 + 0.5 = 8.9 m long.
    EXPECT_TRUE(Frame::any(img, QRect(px(f.state, 27, 30) - QPoint(0, 1), QSize(1, 3)), rgb(0, 0, 0), 10));
    // With an empty east text the leader stays, the underline goes.
    d.set(ek::east_text, " ");
    // The element is made anew because the first one has its own copy of the map. The east text is
    // a single space, so blank counts as empty.
    f.elements = {el(ek::type_coord_leader, d)};
    img = f.paint();
    EXPECT_TRUE(Frame::any(img, QRect(px(f.state, 12.5, 17.5) - QPoint(1, 1), QSize(3, 3)), rgb(0, 0, 0), 10));
    EXPECT_FALSE(Frame::any(img, QRect(px(f.state, 27, 30) - QPoint(0, 1), QSize(1, 3)), rgb(0, 0, 0), 10));
}

TEST(ElementLayer, DimensionTextKeepsItsStoredColourInTheDarkTheme)
{
    Frame f;
    f.dark = true;
    f.state = pixel_state(300, 200, 10.0);
    f.elements = {el(ek::type_dimension_text,
                     {{ek::position, P(10, 10)}, {ek::text, "12.50"}, {ek::color, L({255, 0, 0})}, {ek::rotation, 0.0}})};
    const QImage img = f.paint();
    const QPoint a = px(f.state, 10, 10);
    // The rectangle reaches to both sides of the position, so the check does not depend on how the
    // text is aligned to it.
    EXPECT_TRUE(Frame::any(img, QRect(a.x() - 40, a.y() - 15, 80, 30), rgb(255, 0, 0), 60));
    // White is the dark theme's default colour; finding none on the whole image shows that the
    // stored red was not replaced.
    EXPECT_FALSE(Frame::any(img, QRect(0, 0, 300, 200), rgb(255, 255, 255), 20));
}

TEST(ElementLayer, MarksGoToThePendingListsAndDimensionParentsDrawNothing)
{
    Frame f;
    std::vector<DrawElementPtr> floor, slope, water;
    f.ctx.pending_floor = &floor;
    f.ctx.pending_slope = &slope;
    f.ctx.pending_water = &water;
    auto hidden = el(ek::type_floor_height_mark, {});
    hidden->draw = false;
    // Type names are matched without regard to case, as the mixed-case floor mark shows. Two floor
    // marks go in but one is expected, since the other has draw switched off.
    f.elements = {el(QStringLiteral("Floor_Height_Mark"), {}), hidden, el(ek::type_slope_height_mark, {}),
                  el(QStringLiteral("water_level_mark"), {}), el(ek::type_aligned_dimension, {{ek::p1, P(1, 1)}})};
    const QImage img = f.paint();
    EXPECT_EQ(floor.size(), 1u);
    EXPECT_EQ(slope.size(), 1u);
    EXPECT_EQ(water.size(), 1u);
    // The layer only collects the marks, and the aligned dimension is a parent whose parts are
    // elements of their own, so the picture stays blank.
    EXPECT_FALSE(Frame::any(img, QRect(0, 0, 200, 200), rgb(0, 0, 0), 100));
    // Left out of a grip-drag background: not collected.
    floor.clear();
    f.ctx.skip_main_draw = [](const DrawElement&) { return true; };
    f.paint();
    EXPECT_TRUE(floor.empty());
}

TEST(MaskingFills, ClosedRectanglesStairsAndPolygonsMaskBelow)
{
    // The shapes differ in one trait each. A ring of five points masks when its last point equals
    // its first; open5 ends at (2, 3) instead of (2, 2). A closed triangle has four points and
    // needs is_polygon. The hatching key marks stairs by being present, even with an empty list.
    const DataValue five = DataValue(DataList{P(2, 2), P(8, 2), P(8, 8), P(2, 8), P(2, 2)});
    const DataValue open5 = DataValue(DataList{P(2, 2), P(8, 2), P(8, 8), P(2, 8), P(2, 3)});
    const DataValue four = DataValue(DataList{P(2, 2), P(8, 2), P(5, 8), P(2, 2)});
    struct Case {
        const char* what;
        DataMap data;
        bool masks;
    } cases[] = {
        {"rectangle", {{ek::points, five}}, true},
        {"open ring", {{ek::points, open5}}, false},
        {"plain closed polyline", {{ek::points, five}, {ek::is_regular_polyline, true}, {ek::filled, true}}, false},
        {"stairs with no treads", {{ek::points, five}, {ek::hatching, DataValue(DataList{})}}, true},
        {"polygon of three", {{ek::points, four}, {ek::is_polygon, true}}, true},
        {"four points, no flag", {{ek::points, four}}, false},
    };
    for (const Case& c : cases) {
        SceneState s = pixel_state(100, 100, 10.0);
        QImage img = blank(100, 100, QColor(200, 0, 0));
        QPainter p(&img);
        std::vector<DrawElementPtr> elements{el(ek::type_polyline, c.data)};
        ElementPaintContext ctx;
        ctx.elements = &elements;
        draw_rectangle_stairs_fills(p, s, false, ctx);
        p.end();
        // (4, 3) lies inside all the shapes, the triangle too: at north 3 it spans east 2.5 to
        // 7.5. The mask is 254, not 255, so the comparison has to be exact.
        const bool masked = at(img, px(s, 4, 3).x(), px(s, 4, 3).y()) == rgb(254, 254, 254);
        EXPECT_EQ(masked, c.masks) << c.what;
        // This pixel is outside every shape, which end at pixel column 80, so the mask must not
        // spill over the image.
        EXPECT_EQ(at(img, 95, 5), rgb(200, 0, 0)) << c.what;
    }
}

TEST(MaskingFills, DarkThemeAndFilledRectangleOverItsMask)
{
    // The dark mask equals the dark background that Frame paints, so a masked area looks like
    // empty canvas.
    EXPECT_EQ(_get_fill_color(false), rgb(254, 254, 254));
    EXPECT_EQ(_get_fill_color(true), rgb(30, 30, 30));
    SceneState s = pixel_state(100, 100, 10.0);
    QImage img = blank(100, 100, QColor(200, 0, 0));
    QPainter p(&img);
    std::vector<DrawElementPtr> elements{
        el(ek::type_polyline, {{ek::points, DataValue(DataList{P(2, 2), P(8, 2), P(8, 8), P(2, 8), P(2, 2)})},
                               {ek::filled, true},
                               {ek::color, L({0, 0, 255})}})};
    ElementPaintContext ctx;
    ctx.elements = &elements;
    // The masks go down before the elements. In the other order the mask would cover the blue fill
    // that the last check looks for.
    draw_rectangle_stairs_fills(p, s, true, ctx);
    EXPECT_EQ(at(img, px(s, 5, 5).x(), px(s, 5, 5).y()), rgb(30, 30, 30));
    render_draw_elements(p, s, true, ctx);
    p.end();
    EXPECT_EQ(at(img, px(s, 5, 5).x(), px(s, 5, 5).y()), rgb(0, 0, 255));
}

TEST(ArcGeometry, ThreePointCasesAndSampling)
{
    using namespace element_geometry;
    struct Case {
        QPointF a, b, c;
        bool ok;
        double start, end;
    } cases[] = {
        {{1, 0}, {0, 1}, {-1, 0}, true, 0, 180},
        {{-1, 0}, {0, 1}, {1, 0}, true, 180, 0},
        {{1, 0}, {0, -1}, {0, 1}, true, 0, -270},
        {{0, 0}, {1, 1}, {2, 2}, false, 0, 0},
    };
    for (const Case& c : cases) {
        // The end angle is given relative to the start, so its sign carries the direction. From 0
        // through -90 to the point at 90 degrees the sweep runs clockwise, which gives -270 and
        // not 90. Points on one line have no circle and yield no value.
        const auto g = compute_arc_geometry(c.a, c.b, c.c);
        ASSERT_EQ(g.has_value(), c.ok);
        if (!g)
            continue;
        EXPECT_NEAR(g->start_deg, c.start, 1e-9);
        EXPECT_NEAR(g->end_deg, c.end, 1e-9);
        EXPECT_NEAR(g->radius, 1.0, 1e-12);
    }
    // Both ends are included, so the count is one more than the steps. Short arcs keep at least 8
    // steps, giving 9 points for 3 and for 12.9 degrees; a full turn has 72 steps of 5 degrees,
    // giving 73.
    EXPECT_EQ(build_arc_points(0, 0, 1, 0, 3).size(), 9u);
    EXPECT_EQ(build_arc_points(0, 0, 1, 0, 12.9).size(), 9u);
    EXPECT_EQ(build_arc_points(0, 0, 1, 0, 360).size(), 73u);
    // Angles are wrapped into one turn from 0: -90 + 360 = 270 and 725 - 720 = 5.
    EXPECT_DOUBLE_EQ(normalize_angle_deg(-90), 270);
    EXPECT_DOUBLE_EQ(normalize_angle_deg(725), 5);
    // Stored points win over the stored centre and angles.
    const DataMap d{{ek::points, DataValue(DataList{P(1, 0), P(0, 1), P(-1, 0)})},
                    {ek::center, P(50, 50)},
                    {ek::radius, 3.0},
                    {ek::start_angle, 0.0},
                    {ek::end_angle, 90.0}};
    EXPECT_NEAR(arc_geometry_from_data(d)->cx, 0.0, 1e-12);
    const DataMap stored{{ek::center, P(50, 50)}, {ek::radius, 3.0}, {ek::start_angle, 0.0}, {ek::end_angle, 90.0}};
    EXPECT_DOUBLE_EQ(arc_geometry_from_data(stored)->cx, 50.0);
    // Without three points, the centre and radius are not enough: the angles are needed as well.
    EXPECT_FALSE(arc_geometry_from_data({{ek::center, P(1, 1)}, {ek::radius, 1.0}}).has_value());
}

TEST(ElementLayer, DimensionTextSelectionFrameAndGripDrag)
{
    Frame f;
    f.state = pixel_state(300, 200, 10.0);
    // The text finds its parent by matching dim_parent_id with dim_id, so the parent has to be in
    // the list although it draws nothing itself.
    auto parent = el(ek::type_aligned_dimension, {{ek::dim_id, "d1"}});
    auto text = el(ek::type_dimension_text, {{ek::position, P(15, 10)}, {ek::text, "8.00"}, {ek::dim_parent_id, "d1"}});
    f.elements = {parent, text};
    // Group selected: the text turns blue and gets its frame 3 px outside the block.
    f.ctx.is_dimension_group_selected = [&](const DrawElement& e) { return &e == text.get(); };
    QImage img = f.paint();
    // Exact equality leaves out blended glyph edges, so the count rests on solid pixels, such as
    // those of the frame.
    const int blue = [&] {
        int n = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                if (at(img, x, y) == rgb(0, 120, 255))
                    ++n;
        return n;
    }();
    EXPECT_GT(blue, 60);
    // While its own text grip is dragged, the drag draws it: nothing here.
    f.ctx.dimension_text_dragged = [&](const DrawElement& p) { return &p == parent.get(); };
    img = f.paint();
    EXPECT_FALSE(Frame::any(img, QRect(0, 0, 300, 200), rgb(0, 120, 255), 60));
    EXPECT_FALSE(Frame::any(img, QRect(0, 0, 300, 200), rgb(0, 0, 0), 100));
}

TEST(ElementLayer, LeaderTextOverrideColourWinsOverTheSelectionColour)
{
    Frame f;
    f.state = pixel_state(300, 300, 5.0);
    auto leader = el(ek::type_coord_leader, {{ek::point, P(5, 5)}, {ek::text_position, P(20, 30)},
                                             {ek::north_text, "X= 5.00"}, {ek::east_text, "Y= 5.00"}});
    f.elements = {leader};
    // Each part of a leader has its own key, so the north text can be selected or recoloured
    // without the line or the east text.
    const SceneObjectKey north = draw_part_key(*leader, ek::part_north_text);
    f.ctx.is_selected = [&](const SceneObjectKey& k) { return k == north; };
    QImage img = f.paint();
    // The north text starts 0.5 m east and 0.5 m north of the stored text position (20, 30).
    const QPoint a = px(f.state, 20.5, 30.5);  // north text anchor
    EXPECT_TRUE(Frame::any(img, QRect(a.x(), a.y() - 12, 50, 12), rgb(0, 120, 255), 40));
    // The selection hook stays set, so both colours compete for the same text and the override
    // must come last.
    f.ctx.apply_pen_override = [&](QPen& pen, const SceneObjectKey& k, double) {
        if (k == north)
            pen.setColor(QColor(255, 0, 255));
    };
    img = f.paint();
    EXPECT_FALSE(Frame::any(img, QRect(a.x(), a.y() - 12, 50, 12), rgb(0, 120, 255), 40));
    EXPECT_TRUE(Frame::any(img, QRect(a.x(), a.y() - 12, 50, 12), rgb(255, 0, 255), 60));
    // A selected leader line is left to the selection overlay.
    f.ctx.is_selected = [&](const SceneObjectKey& k) { return k == draw_part_key(*leader, ek::part_leader); };
    // Taken away so that this picture depends on the selection alone.
    f.ctx.apply_pen_override = nullptr;
    img = f.paint();
    EXPECT_FALSE(Frame::any(img, QRect(px(f.state, 12.5, 17.5) - QPoint(1, 1), QSize(3, 3)), rgb(0, 0, 0), 10));
}
