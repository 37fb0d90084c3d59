// Floor-height, slope-height and water-edge marks: their geometry numbers, the layer's
// colours by state, and the annotation layouts the marks and leaders share.
#include "canvas/annotation_layout.h"
#include "canvas/paint_elements.h"
#include "canvas/paint_marks.h"
#include "model/element_keys.h"
#include "paint_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

namespace ek = element_keys;
using namespace paint_test;

namespace {

DataValue P(double e, double n) { return DataValue::pair(e, n); }

// Maps world metres to image pixels. North is flipped from the bottom row, hence height - 1: in a
// 400 px scene at 20 px per metre, (5, 10.2) gives x = 100 and y = 399 - 204 = 195.
QPoint px(const SceneState& s, double e, double n)
{
    return QPoint(static_cast<int>(std::lround(e * s.scale)), static_cast<int>(std::lround(s.height - 1 - n * s.scale)));
}

// True as soon as one pixel in r has its three channels within tol of c. The window is cut to the
// image first, so one that hangs over the border reads no pixel outside it.
bool any(const QImage& img, const QRect& r, const QColor& c, int tol = 30)
{
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor q = at(img, x, y);
            if (std::abs(q.red() - c.red()) <= tol && std::abs(q.green() - c.green()) <= tol &&
                std::abs(q.blue() - c.blue()) <= tol)
                return true;
        }
    return false;
}

// A floor mark as the floor-height tool makes it at k.
DataMap floor_mark(double e, double n, double k, double rotation, const QString& text)
{
    // Side and height of an equilateral triangle. The mark point lies a third of h above the apex,
    // not at the centroid, so for k = 1 (h = 1.0392) the vertices stand at -0.3464 and 0.6928. The
    // text starts 0.5 k past the right corner, at 1.1 k.
    const double s = 1.2 * k, h = s * std::sqrt(3.0) / 2.0;
    return DataMap{{ek::position, P(e, n)},
                   {ek::triangle_local_vertices, DataValue(DataList{P(0, -h / 3), P(-s / 2, 2 * h / 3), P(s / 2, 2 * h / 3)})},
                   {ek::text, text},
                   {ek::text_local_position, P(s / 2 + 0.5 * k, 0)},
                   {ek::rotation, rotation},
                   {ek::triangle_side, s}};
}

// A scene of 400 by 400 px at 20 px per metre with the inputs of the marks layer. Tests fill the
// lists and ctx and then call paint(). A layer that draws empties the lists, so they must be
// filled again before the next paint().
struct MarkFrame {
    SceneState state = pixel_state(400, 400, 20.0);
    ElementPaintContext ctx;
    std::vector<DrawElementPtr> floor, slope, water;
    bool dark = false;
    QImage paint()
    {
        QImage img = blank(state.width, state.height, dark ? QColor(30, 30, 30) : QColor(255, 255, 255));
        QPainter p(&img);
        draw_elevation_height_marks_layer(p, state, dark, ctx, floor, slope, water);
        return img;
    }
};

} // namespace

TEST(MarkGeometry, FloorTriangleAndTextAnchorAtOneToThousand)
{
    const std::vector<QPointF> tri = floor_mark_default_triangle(1.0);
    ASSERT_EQ(tri.size(), 3u);
    EXPECT_NEAR(tri[0].y(), -0.3464, 1e-4);  // apex below the mark point
    EXPECT_NEAR(tri[1].y(), 0.6928, 1e-4);   // base above it
    EXPECT_NEAR(tri[2].x() - tri[1].x(), 1.2, 1e-12);
    EXPECT_NEAR(floor_mark_default_triangle(0.5)[2].x() - floor_mark_default_triangle(0.5)[1].x(), 0.6, 1e-12);

    // Positive rotation turns the local offset (1.1, 0) clockwise with north up: 90 carries it to
    // (0, -1.1), so north 200 becomes 198.9, and -90 gives 201.1.
    struct Case {
        double rotation;
        QPointF want;
    } cases[] = {{0, {101.1, 200}}, {90, {100, 198.9}}, {-90, {100, 201.1}}, {180, {98.9, 200}}};
    for (const Case& c : cases) {
        const std::optional<QPointF> a = _floor_slope_mark_text_world(floor_mark(100, 200, 1.0, c.rotation, "12.5"));
        ASSERT_TRUE(a);
        EXPECT_NEAR(a->x(), c.want.x(), 1e-9) << c.rotation;
        EXPECT_NEAR(a->y(), c.want.y(), 1e-9) << c.rotation;
    }
    // A dragged text keeps its stored anchor whatever the rotation.
    DataMap d = floor_mark(100, 200, 1.0, 45, "x");
    d.set(ek::text_world_position, P(7, 8));
    EXPECT_EQ(*_floor_slope_mark_text_world(d), QPointF(7, 8));
    // With no stored anchor to use, a missing local text position or a rotation that is not a
    // number gives an empty result.
    EXPECT_FALSE(_floor_slope_mark_text_world({{ek::position, P(1, 1)}}));
    EXPECT_FALSE(_floor_slope_mark_text_world({{ek::position, P(1, 1)}, {ek::text_local_position, P(1, 0)},
                                               {ek::rotation, "ninety"}}));
}

TEST(MarkGeometry, WaterEdgeLayoutAtOneToThousand)
{
    const DataValue pos = P(100, 50);
    const auto l = _compute_water_edge_layout(&pos, QStringLiteral("123.45"), QStringLiteral("01.02.2025"), 1.0,
                                              {0.78, 0.22});
    ASSERT_TRUE(l);
    EXPECT_NEAR(l->text_height, 1.8, 1e-12);
    // Widths are estimated at 0.6 of the text height per character: 6 x 1.08 = 6.48 and 10 x 1.08
    // = 10.8. The wider text sets the line length.
    EXPECT_NEAR(l->top_text_width, 6.48, 1e-9);
    EXPECT_NEAR(l->bottom_text_width, 10.8, 1e-9);
    // The line starts 1.0 m beyond the circle of radius 0.6 and runs for 10.8 m.
    EXPECT_NEAR(l->line_start.x(), 101.6, 1e-9);
    EXPECT_NEAR(l->line_end.x(), 112.4, 1e-9);
    // The shorter text is centred on the line: (10.8 - 6.48) / 2 = 2.16.
    EXPECT_NEAR(l->top_text_pos.x() - l->line_start.x(), 2.16, 1e-9);
    EXPECT_NEAR(l->bottom_text_pos.x(), l->line_start.x(), 1e-9);
    // Both texts keep 0.5 m from the line. The top one is lifted by a further 0.22 of the text
    // height and the bottom one lowered by 0.78, so the order of the pair matters.
    EXPECT_NEAR(l->top_text_pos.y(), 50 + 0.5 + 1.8 * 0.22, 1e-9);
    EXPECT_NEAR(l->bottom_text_pos.y(), 50 - 0.5 - 1.8 * 0.78, 1e-9);
    // One character each: max(0.72, 1.08).
    const auto one = _compute_water_edge_layout(&pos, "1", "2", 1.0, {0.78, 0.22});
    EXPECT_NEAR(one->line_length, 1.08, 1e-9);
    // A circle scaled by 2 moves the line and texts; a stored line start moves only it.
    DataMap d{{ek::position, P(100, 50)}, {ek::top_text, "1"}, {ek::bottom_text, "2"},
              {ek::water_edge_circle_radius_m, 1.2}};
    EXPECT_NEAR(_get_water_edge_layout_from_data(d, 1.0, {0.78, 0.22})->line_start.x(), 102.2, 1e-9);
    d.set(ek::line_start_world_pos, P(0, 0));
    const auto moved = _get_water_edge_layout_from_data(d, 1.0, {0.78, 0.22});
    EXPECT_EQ(moved->line_start, QPointF(0, 0));
    // The end still follows from the circle, not from the stored start: 102.2 + 1.08 = 103.28.
    EXPECT_NEAR(moved->line_end.x(), 102.2 + 1.08, 1e-9);
    EXPECT_FALSE(_get_water_edge_layout_from_data({{ek::top_text, "1"}}, 1.0));
    EXPECT_EQ(water_edge_scale_k(QStringLiteral("-5")), 1.0);
}

TEST(MarkGeometry, CoordinateLeaderAnchorsAndUnderline)
{
    const DataMap d{{ek::point, P(0, 0)}, {ek::text_position, P(10, 20)}, {ek::north_text, "X= 123456.78"},
                    {ek::east_text, "Y= 1234.5"}};
    const auto [s, e] = _coord_leader_underline_world_endpoints(d, 1.0);
    ASSERT_TRUE(s && e);
    // The longer text sets the underline: 12 characters to the north against 9 for the east, at
    // 0.6 of the 2.0 m text height, plus 0.5 m.
    EXPECT_NEAR(e->x() - s->x(), 0.6 * 2.0 * 12 + 0.5, 1e-9);  // 14.9 m
    // The offsets from the text position grow with k: 0.5 k right and up for the north text, 0.5 k
    // right and 2.5 k down for the east text.
    EXPECT_EQ(*_coord_leader_north_text_world(d, 2.0), QPointF(11, 21));
    EXPECT_EQ(*_coord_leader_east_text_world(d, 2.0), QPointF(11, 15));
    DataMap stored = d;
    stored.set(ek::north_text_pos, P(1, 2));
    stored.set(ek::leader_end_pos, P(3, 4));
    EXPECT_EQ(*_coord_leader_north_text_world(stored, 1.0), QPointF(1, 2));
    EXPECT_EQ(*_coord_leader_east_text_world(stored, 1.0), QPointF(10.5, 17.5));
    EXPECT_EQ(*_coord_leader_leader_end_world(stored), QPointF(3, 4));
    const auto none = _coord_leader_underline_world_endpoints({{ek::point, P(0, 0)}}, 1.0);
    EXPECT_FALSE(none.first || none.second);
}

TEST(MarkGeometry, DimensionTextScreenRotation)
{
    // The sign flips because y points down on the screen, then turns of 180 degrees bring the
    // angle into -90..90: 120 gives -120, and adding 180 gives 60. Both limits can come out: 270
    // gives 90 and 450 gives -90.
    const std::pair<double, double> cases[] = {{0, 0}, {30, -30}, {120, 60}, {-120, -60}, {270, 90}, {180, 0}, {450, -90}};
    for (const auto& [plane, screen] : cases)
        EXPECT_NEAR(dimension_text_screen_rotation_deg(plane), screen, 1e-9) << plane;
}

TEST(MarkLayer, FloorMarkTriangleAndTextThenTheListsAreEmptied)
{
    MarkFrame f;
    auto mark = std::make_shared<DrawElement>(ek::type_floor_height_mark, floor_mark(5, 10, 1.0, 0, "12.50"));
    f.floor = {mark};
    QImage img = f.paint();
    EXPECT_TRUE(f.floor.empty());
    // Inside the triangle: 0.2 m above the mark point; above the base: blank.
    const QPoint in = px(f.state, 5, 10.2);
    EXPECT_EQ(at(img, in.x(), in.y()), rgb(0, 0, 0));
    const QPoint above = px(f.state, 5, 10.9);
    EXPECT_EQ(at(img, above.x(), above.y()), rgb(255, 255, 255));
    // Text glyphs above the baseline starting 1.1 m right of the point.
    const QPoint t = px(f.state, 6.1, 10);
    EXPECT_TRUE(any(img, QRect(t.x(), t.y() - 30, 60, 30), rgb(0, 0, 0), 80));
    // This strip covers x = 116 to 119, between the triangle's corner at 112 and the text anchor
    // at 122, so paint here would mean a misplaced text.
    EXPECT_FALSE(any(img, QRect(t.x() - 6, t.y() - 30, 4, 30), rgb(0, 0, 0), 80));

    // Picked for deletion: red triangle and red text.
    std::vector<DrawElementPtr> picked{mark};
    f.ctx.picked_for_delete = &picked;
    // The first paint emptied the list, so the mark has to go in again.
    f.floor = {mark};
    img = f.paint();
    EXPECT_EQ(at(img, in.x(), in.y()), rgb(255, 0, 0));
    EXPECT_TRUE(any(img, QRect(t.x(), t.y() - 30, 60, 30), rgb(255, 0, 0), 60));
    EXPECT_FALSE(any(img, QRect(0, 0, 400, 400), rgb(0, 0, 0), 60));

    // Rotation 90 (cursor below): the apex points west.
    f.ctx.picked_for_delete = nullptr;
    f.floor = {std::make_shared<DrawElement>(ek::type_floor_height_mark, floor_mark(5, 10, 1.0, 90, "1"))};
    img = f.paint();
    // Both probes stand 0.45 m from the mark point. The apex reaches 0.35 m and the base 0.69 m,
    // so the east one is inside and the west one outside; a reversed or unturned triangle would
    // fail.
    const QPoint west = px(f.state, 4.55, 10);  // beyond the apex (0.35 m west)
    const QPoint east = px(f.state, 5.45, 10);
    EXPECT_EQ(at(img, east.x(), east.y()), rgb(0, 0, 0));
    EXPECT_EQ(at(img, west.x(), west.y()), rgb(255, 255, 255));
}

TEST(MarkLayer, SlopeMarkDiscAtOneToFiveHundredAndDarkTheme)
{
    MarkFrame f;
    f.ctx.survey_scale = 500.0;
    f.dark = true;
    DataMap d{{ek::position, P(5, 5)}, {ek::circle_radius, 0.2}, {ek::text, "2.1"},
              {ek::text_local_position, P(0.45, 0)}, {ek::rotation, 0.0}};
    f.slope = {std::make_shared<DrawElement>(ek::type_slope_height_mark, d)};
    const QImage img = f.paint();
    const QPoint c = px(f.state, 5, 5);
    EXPECT_EQ(at(img, c.x(), c.y()), rgb(255, 255, 255));
    // 7 px falls between the disc's edge at 4 px and the text anchor at 0.45 m = 9 px, so the bare
    // canvas shows.
    EXPECT_EQ(at(img, c.x() + 7, c.y()), rgb(30, 30, 30));  // radius 4 px
    // Without a stored radius the disc is 0.4 k = 0.2 m as well.
    d.remove(ek::circle_radius);
    f.slope = {std::make_shared<DrawElement>(ek::type_slope_height_mark, d)};
    const QImage img2 = f.paint();
    EXPECT_EQ(at(img2, c.x() + 3, c.y()), rgb(255, 255, 255));
    EXPECT_EQ(at(img2, c.x() + 7, c.y()), rgb(30, 30, 30));
}

TEST(MarkLayer, WaterEdgeColoursBySelection)
{
    MarkFrame f;
    auto mark = std::make_shared<DrawElement>(
        ek::type_water_edge_mark, DataMap{{ek::position, P(5, 10)}, {ek::top_text, "123.4"}, {ek::bottom_text, "2025"}});
    const QPoint rim = px(f.state, 5.6, 10);    // circle radius 0.6 m
    // The top text's 5 characters of 1.08 m make the line end at 12.0 m, so the probe at 8.0 is on
    // it.
    const QPoint line = px(f.state, 8.0, 10);   // line from 6.6 m east
    struct Case {
        const char* what;
        bool circle, line;
        QColor rim, line_colour;
    } cases[] = {
        {"plain", false, false, rgb(0, 128, 0), rgb(0, 0, 0)},
        {"circle selected", true, false, rgb(255, 0, 0), rgb(0, 0, 0)},
        {"line selected", false, true, rgb(0, 128, 0), rgb(0, 120, 255)},
        {"both", true, true, rgb(255, 0, 0), rgb(255, 0, 0)},
    };
    // The two parts are not coloured independently: a selected line is blue by itself but red when
    // the circle is selected with it.
    for (const Case& c : cases) {
        f.ctx.is_selected = [&](const SceneObjectKey& k) {
            return (c.circle && k == draw_part_key(*mark, ek::part_circle)) ||
                   (c.line && k == draw_part_key(*mark, ek::part_line));
        };
        f.water = {mark};
        const QImage img = f.paint();
        EXPECT_TRUE(any(img, QRect(rim - QPoint(1, 1), QSize(3, 3)), c.rim, 10)) << c.what;
        EXPECT_EQ(at(img, line.x(), line.y()), c.line_colour) << c.what;
        // The circle is filled with the masking colour.
        const QPoint centre = px(f.state, 5, 10);
        // The canvas is 255 and the fill 254, so an exact comparison is needed to tell a filled
        // circle from an empty one.
        EXPECT_EQ(at(img, centre.x(), centre.y()), rgb(254, 254, 254)) << c.what;
    }
    // Picked: pink fill inside a red rim.
    std::vector<DrawElementPtr> picked{mark};
    // The last case left both parts selected, which paints the line red too. Clearing the callback
    // makes the red below come from the pick alone.
    f.ctx.is_selected = nullptr;
    f.ctx.picked_for_delete = &picked;
    f.water = {mark};
    const QImage img = f.paint();
    const QPoint centre = px(f.state, 5, 10);
    EXPECT_EQ(at(img, centre.x(), centre.y()), rgb(255, 200, 200));
    EXPECT_EQ(at(img, line.x(), line.y()), rgb(255, 0, 0));
}

TEST(MarkLayer, UnreadableMarkIsSkippedAndSwitchOffKeepsTheLists)
{
    MarkFrame f;
    auto bad = std::make_shared<DrawElement>(ek::type_floor_height_mark, DataMap{{ek::position, "here"}});
    auto good = std::make_shared<DrawElement>(ek::type_floor_height_mark, floor_mark(5, 10, 1.0, 0, ""));
    // The unreadable mark stands first, so an error that ended the layer would lose the good one
    // as well.
    f.floor = {bad, good};
    QImage img = f.paint();
    const QPoint in = px(f.state, 5, 10.2);
    EXPECT_EQ(at(img, in.x(), in.y()), rgb(0, 0, 0));
    f.ctx.draw_switch = false;
    f.floor = {good};
    img = f.paint();
    EXPECT_EQ(f.floor.size(), 1u);
    EXPECT_EQ(at(img, in.x(), in.y()), rgb(255, 255, 255));
}

TEST(MarkPreviews, FloorPreviewMatchesTheFinishedMarkAndTextPreviewCaret)
{
    MarkFrame f;
    MarkPreviewInput in;
    in.mode = true;
    in.position = QPointF(5, 10);
    in.content = QStringLiteral("7.5");
    in.rotation = 90;
    in.k = 1.0;
    in.mouse_position = px(f.state, 5, 2);
    QImage prev = blank(400, 400);
    {
        QPainter p(&prev);
        // A pen left on the painter must not reach the preview: the probe below expects black, not
        // this green.
        p.setPen(QPen(QColor(0, 200, 0)));
        draw_interactive_floor_height_preview(p, f.state, false, in);
    }
    f.floor = {std::make_shared<DrawElement>(ek::type_floor_height_mark, floor_mark(5, 10, 1.0, 90, "7.5"))};
    const QImage mark = f.paint();
    const QPoint east = px(f.state, 5.45, 10);
    EXPECT_EQ(at(prev, east.x(), east.y()), rgb(0, 0, 0));
    EXPECT_EQ(at(mark, east.x(), east.y()), rgb(0, 0, 0));
    in.content.reset();
    QImage none = blank(400, 400);
    {
        QPainter p(&none);
        draw_interactive_floor_height_preview(p, f.state, false, in);
    }
    EXPECT_FALSE(any(none, QRect(0, 0, 400, 400), rgb(0, 0, 0), 60));

    // Text preview: "ab\ncd" with the caret after "c" in the dark theme: light text (the
    // default black would not read on the dark canvas), white caret.
    TextPreviewInput t;
    t.mode = true;
    t.position = QPointF(2, 15);
    t.content = QStringLiteral("ab\ncd");
    t.stage = QStringLiteral("editing");
    // The line break counts as a character: a, b, break and c make 4.
    t.cursor_index = 4;
    t.cursor_visible = true;
    t.style = DataMap{{ek::font_size_m, 1.0}};
    QImage timg = blank(400, 400, QColor(30, 30, 30));
    {
        QPainter p(&timg);
        draw_interactive_text_preview(p, f.state, true, t);
    }
    EXPECT_TRUE(any(timg, QRect(0, 0, 400, 400), rgb(255, 255, 255), 10));
    // The tolerance has to stay below the canvas's grey of 30, or the background itself would
    // count as black.
    EXPECT_FALSE(any(timg, QRect(0, 0, 400, 400), rgb(0, 0, 0), 20));
    // The white caret stands on the second row (one line spacing below the anchor): the
    // pixels it adds all lie there.
    t.cursor_visible = false;
    // The same preview without the caret, so that the difference between the images is the caret
    // and not the light text.
    QImage no_caret = blank(400, 400, QColor(30, 30, 30));
    {
        QPainter p(&no_caret);
        draw_interactive_text_preview(p, f.state, true, t);
    }
    const QPoint a = px(f.state, 2, 15);
    int first_row = 0, second_row = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            if (timg.pixel(x, y) != no_caret.pixel(x, y)) {
                // contains() adds 0 or 1. The anchor is at y = 99, so the windows cover rows 83 to
                // 96 and 105 to 134. They do not overlap, and a caret on the wrong row is counted
                // in the first.
                first_row += QRect(a.x(), a.y() - 16, 40, 14).contains(x, y);
                second_row += QRect(a.x(), a.y() + 6, 40, 30).contains(x, y);
            }
    EXPECT_EQ(first_row, 0);
    EXPECT_GT(second_row, 0);
}
