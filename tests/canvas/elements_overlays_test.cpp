// Interaction overlays and tool previews: what each draws, their gates on the canvas and
// the drawing elements and marks inside whole canvas frames.
#include "input/tools/line_tool.h"
#include "surface/surface_tools.h"
#include "areas/area_tool_states.h"
#include "canvas/drawing_widget.h"
#include "canvas/paint_element_hooks.h"
#include "canvas/paint_overlays.h"
#include "canvas/paint_previews.h"
#include "common/plain_canvas.h"
#include "input/canvas_input_state.h"
#include "model/element_keys.h"
#include "paint_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <set>

namespace ek = element_keys;
using namespace paint_test;

namespace {

DataValue P(double e, double n) { return DataValue::pair(e, n); }

// World metres to pixels with north flipped from the bottom row. In a 200 px scene at 10 px per
// metre, (2, 7) gives x = 20 and y = 199 - 70 = 129.
QPoint px(const SceneState& s, double e, double n)
{
    return QPoint(static_cast<int>(std::lround(e * s.scale)), static_cast<int>(std::lround(s.height - 1 - n * s.scale)));
}

// Compares red, green and blue one by one and ignores alpha. The limit is inclusive, so tol 0 asks
// for the exact colour.
bool near(const QColor& q, const QColor& c, int tol)
{
    return std::abs(q.red() - c.red()) <= tol && std::abs(q.green() - c.green()) <= tol &&
           std::abs(q.blue() - c.blue()) <= tol;
}

// Counts the pixels of r that are near c, after cutting r to the image. Zero therefore also
// results when the window lies wholly outside, so a test for absence needs a window that is on the
// canvas.
int count(const QImage& img, const QRect& r, const QColor& c, int tol = 30)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x)
            if (near(at(img, x, y), c, tol))
                ++n;
    return n;
}

// Colour the tests below expect for circles, arcs, stair steps and the coordinate leader while
// they are being drawn.
const QColor kOrange(255, 165, 0);

// Paints one set of tool inputs on a new canvas, so a test can change a field of the same input
// and call again without traces of the earlier picture.
QImage previews(const SceneState& s, const ToolPreviewInput& in)
{
    QImage img = blank(s.width, s.height);
    QPainter p(&img);
    draw_tool_previews(p, s, in);
    return img;
}

} // namespace

TEST(Overlays, StructuralLineRingsAndSegments)
{
    const SceneState s = pixel_state(200, 200, 10.0);
    // make_point takes north before east, the reverse of px() and P(). The second point below, (5,
    // 15), therefore lies 10 m east of this one, and the middle of the segment is px(10, 5).
    std::vector<PointPtr> pts{make_point("1", 5, 5, 0)};
    QImage img = blank(200, 200);
    {
        QPainter p(&img);
        draw_struct_line_overlay(p, s, false, pts);
    }
    EXPECT_GT(count(img, QRect(0, 0, 200, 200), rgb(255, 0, 0), 10), 0);
    // Magenta is the segment's colour, so it must be absent while a single point has just its red
    // ring.
    EXPECT_EQ(count(img, QRect(0, 0, 200, 200), rgb(255, 0, 255), 10), 0);
    pts.push_back(make_point("2", 5, 15, 0));
    img = blank(200, 200);
    {
        QPainter p(&img);
        draw_struct_line_overlay(p, s, false, pts);
    }
    const QPoint mid = px(s, 10, 5);
    EXPECT_TRUE(near(at(img, mid.x(), mid.y()), rgb(255, 0, 255), 10));
}

TEST(Overlays, RectangleDeleteFollowsTheGroundAndMarksHeldPoints)
{
    const SceneState s = pixel_state(200, 200, 10.0);
    RectDeleteOverlay r;
    r.start = QPoint(0, 0);  // stale widget corners lose to the world corners
    r.end = QPoint(5, 5);
    // The world corners land on pixels (20, 179) and (120, 79), far from the 5 px square given by
    // the widget corners. The outline probe below thus shows which pair was used.
    r.world_start = QPointF(2, 2);
    r.world_end = QPointF(12, 12);
    std::vector<PointPtr> held{make_point("p", 7, 7, 0)};
    r.points = &held;
    QImage img = blank(200, 200, QColor(0, 0, 0));
    {
        QPainter p(&img);
        draw_rect_delete_overlay(p, s, false, r);
    }
    const QPoint corner = px(s, 2, 7);
    EXPECT_TRUE(near(at(img, corner.x(), corner.y()), rgb(0, 200, 0), 10));  // light-theme outline
    // This spot is 2 m from the nearest side and over 4 m from the held point, so neither the
    // outline nor the ring can supply the red.
    const QPoint inside = px(s, 4, 10);
    EXPECT_GT(at(img, inside.x(), inside.y()).red(), 0);  // translucent fill over black
    const QPoint centre = px(s, 7, 7);
    EXPECT_EQ(at(img, centre.x() + 8, centre.y()).green(), 0);  // red ring over the yellow rim
    EXPECT_GT(at(img, centre.x() + 8, centre.y()).red(), 200);
    EXPECT_GT(at(img, centre.x(), centre.y()).green(), 100);  // yellow disc inside
}

TEST(Overlays, EdgeFlipPreviewWithoutOppositeVerticesShowsOnlyTheEdge)
{
    const SceneState s = pixel_state(200, 200, 10.0);
    // The opposite vertices stay unset at first. The edge is drawn in orange without them, but the
    // magenta line that would replace it needs both.
    EdgeFlipEnds ends;
    ends.p1 = QPointF(2, 2);
    ends.p2 = QPointF(18, 2);
    QImage img = blank(200, 200);
    {
        QPainter p(&img);
        draw_edge_flip_preview(p, s, ends);
    }
    EXPECT_GT(count(img, QRect(0, 0, 200, 200), rgb(255, 140, 0), 10), 0);
    EXPECT_EQ(count(img, QRect(0, 0, 200, 200), rgb(255, 0, 255), 10), 0);
    // The new edge would run from (10, 0) to (10, 18) and cross the present one at (10, 2).
    ends.opp1 = QPointF(10, 0);
    ends.opp2 = QPointF(10, 18);
    img = blank(200, 200);
    {
        QPainter p(&img);
        draw_edge_flip_preview(p, s, ends);
    }
    EXPECT_GT(count(img, QRect(0, 0, 200, 200), rgb(255, 0, 255), 10), 0);
}

TEST(Overlays, DeleteHighlightTableOfElementsWithoutATrace)
{
    const SceneState s = pixel_state(200, 200, 10.0);
    // What the highlight can trace depends on the type as well as on the data. A water edge keeps
    // its circle without texts, a slope mark without text leaves nothing, and a dimension text is
    // not traced even when it has text.
    struct Case {
        const char* what;
        QString type;
        DataMap data;
        bool traced;
    } cases[] = {
        {"line", ek::type_line, {{ek::p1, P(1, 1)}, {ek::p2, P(9, 1)}}, true},
        {"one-point polyline", ek::type_polyline, {{ek::points, DataValue(DataList{P(1, 1)})}}, false},
        {"circle of radius 0", ek::type_circle, {{ek::center, P(5, 5)}, {ek::radius, 0.0}}, false},
        {"empty text", ek::type_text, {{ek::position, P(5, 5)}, {ek::text, ""}}, false},
        {"text", ek::type_text, {{ek::position, P(5, 5)}, {ek::text, "abc"}}, true},
        {"slope mark without text", ek::type_slope_height_mark, {{ek::position, P(5, 5)}}, false},
        {"water edge without texts", ek::type_water_edge_mark, {{ek::position, P(5, 5)}}, true},
        {"dimension text", ek::type_dimension_text, {{ek::position, P(5, 5)}, {ek::text, "1.0"}}, false},
    };
    for (const Case& c : cases) {
        QImage img = blank(200, 200);
        // Declared outside the inner block so that the result survives while the painter is closed
        // before the pixels are counted.
        bool traced;
        {
            QPainter p(&img);
            traced = draw_delete_highlight_element(p, s, 1.0, DrawElement(c.type, c.data));
        }
        // The return value and the picture are checked against the same column: a true result with
        // no red on the canvas, or red with a false result, fails the row.
        EXPECT_EQ(traced, c.traced) << c.what;
        EXPECT_EQ(count(img, QRect(0, 0, 200, 200), rgb(255, 0, 0), 60) > 0, c.traced) << c.what;
    }
}

TEST(Overlays, TrimBoundaryClosedOrOpenAndSplitRings)
{
    const SceneState s = pixel_state(200, 200, 10.0);
    // Three vertices give two sides when open. The third side exists only when the chain is
    // closed, so a single probe on it decides both cases.
    const std::vector<QPointF> chain{{2, 2}, {18, 2}, {18, 18}};
    const QPoint closing = px(s, 10, 10);  // on the closing edge (18, 18) - (2, 2)
    for (bool closed : {false, true}) {
        QImage img = blank(200, 200);
        {
            QPainter p(&img);
            draw_trim_boundary_chain(p, s, chain, closed);
        }
        // The comparison yields a bool, which is then matched with closed itself: paint is
        // required when true and forbidden when false.
        EXPECT_EQ(count(img, QRect(closing - QPoint(1, 1), QSize(3, 3)), rgb(0, 120, 255), 20) > 0, closed);
    }
    QImage img = blank(200, 200);
    {
        QPainter p(&img);
        // Without either of the two optional points nothing is ringed, although the chain itself
        // has two vertices. The same image can therefore serve for the next drawing.
        draw_split_overlay(p, s, std::nullopt, std::nullopt, {{1, 1}, {5, 5}});
    }
    EXPECT_EQ(count(img, QRect(0, 0, 200, 200), rgb(255, 80, 0), 40), 0);
    {
        QPainter p(&img);
        draw_split_overlay(p, s, QPointF(5, 5), QPointF(15, 5), {{5, 5}, {15, 5}});
    }
    EXPECT_GT(count(img, QRect(0, 0, 200, 200), rgb(255, 80, 0), 40), 0);
    // The window spans 40 px along the stretch between the two points, halfway from (5, 5) to (15,
    // 5), and looks for the red line that joins them.
    EXPECT_GT(count(img, QRect(px(s, 10, 5) - QPoint(20, 2), QSize(40, 5)), rgb(255, 0, 0), 40), 0);
}

TEST(ToolPreviews, RubberBandsEndOnTheSnapAndClosedPolylinesHaveNone)
{
    const SceneState s = pixel_state(200, 200, 10.0);
    const std::vector<DrawingPick> one{QPointF(2, 10)};
    ToolPreviewInput in;
    in.has_survey_points = true;
    in.line_mode = true;
    in.line_points = &one;
    // The mouse is put 8 m north of the snap, so the two possible bands separate: from (2, 10) the
    // one to the snap passes (10, 10) and the one to the mouse passes (10, 14).
    in.mouse_position = px(s, 18, 18);
    in.snap_screen = QPointF(px(s, 18, 10));
    in.snap_world = QPointF(18, 10);
    QImage img = previews(s, in);
    const QPoint to_snap = px(s, 10, 10), to_mouse = px(s, 10, 14);
    EXPECT_EQ(at(img, to_snap.x(), to_snap.y()), rgb(0, 0, 0));
    EXPECT_EQ(at(img, to_mouse.x(), to_mouse.y()), rgb(255, 255, 255));
    // The pick that is already placed carries a green marker.
    EXPECT_GT(count(img, QRect(px(s, 2, 10) - QPoint(7, 7), QSize(15, 15)), rgb(0, 255, 0), 10), 0);

    // Polyline closed on its first vertex: its segments, no band.
    const std::vector<DrawingPick> ring{QPointF(2, 2), QPointF(8, 2), QPointF(8, 8), QPointF(2, 2)};
    ToolPreviewInput pl;
    pl.has_survey_points = true;
    pl.polyline_mode = true;
    pl.polyline_points = &ring;
    pl.polyline_closed = true;
    pl.mouse_position = px(s, 18, 18);
    img = previews(s, pl);
    // (13, 13) is outside the ring but on the way from its last vertex (2, 2) to the mouse at (18,
    // 18), so a band would show here.
    EXPECT_EQ(at(img, px(s, 13, 13).x(), px(s, 13, 13).y()), rgb(255, 255, 255));
    // Saving the picture for a look by eye is optional and does not affect the checks. This test
    // writes to a fixed path, while the whole-frame test further down uses the variable's value as
    // the path.
    if (qEnvironmentVariableIsSet("TESKAR_ELEMENTS_PNG"))
        img.save(QStringLiteral("/tmp/elements_polyline.png"));
    EXPECT_GT(count(img, QRect(px(s, 5, 5) - QPoint(1, 1), QSize(3, 3)), rgb(0, 0, 0), 10), 0);
    pl.polyline_closed = false;
    // The points are unchanged and just the flag is cleared. The band returns and passes (10, 10),
    // which shows that closing is read from the flag and not from the repeated vertex.
    img = previews(s, pl);
    EXPECT_EQ(at(img, px(s, 10, 10).x(), px(s, 10, 10).y()), rgb(0, 0, 0));

    // Polygon with two vertices: bands to the last and from the first vertex.
    const std::vector<DrawingPick> two{QPointF(2, 2), QPointF(18, 2)};
    ToolPreviewInput pg;
    pg.has_survey_points = true;
    pg.polygon_mode = true;
    pg.polygon_points = &two;
    pg.mouse_position = px(s, 10, 18);
    img = previews(s, pg);
    // Middle of the band from the last vertex: (18, 2) to (10, 18) gives (14, 10). The next probe
    // is the middle of the one from the first vertex, (6, 10).
    EXPECT_EQ(at(img, px(s, 14, 10).x(), px(s, 14, 10).y()), rgb(0, 0, 0));
    EXPECT_EQ(at(img, px(s, 6, 10).x(), px(s, 6, 10).y()), rgb(0, 0, 0));
    // Nothing at all without survey points.
    pg.has_survey_points = false;
    img = previews(s, pg);
    EXPECT_EQ(count(img, QRect(0, 0, 200, 200), rgb(0, 0, 0), 100), 0);
}

TEST(ToolPreviews, ThreePointCircleAndArcNeedNonCollinearPicks)
{
    const SceneState s = pixel_state(200, 200, 10.0);
    const std::vector<DrawingPick> two{QPointF(5, 10), QPointF(15, 10)};
    for (bool arc : {false, true}) {
        // The same picks go to the circle tool and then to the arc tool. The conditional
        // expressions below choose which mode and list to fill.
        ToolPreviewInput in;
        in.has_survey_points = true;
        (arc ? in.arc_3points_mode : in.circle_3points_mode) = true;
        (arc ? in.arc_3points : in.circle_3points) = &two;
        in.mouse_position = px(s, 19, 10);
        in.snap_world = QPointF(19, 10);  // on the line through the picks
        in.snap_screen = QPointF(px(s, 19, 10));
        // Three points on one line define no circle, so the preview must leave out the curve and
        // draw no orange at all.
        EXPECT_EQ(count(previews(s, in), QRect(0, 0, 200, 200), kOrange, 30), 0) << arc;
        // With the snap gone the mouse supplies the third point. (10, 15) is off the line, and the
        // circle through the three has its centre at (10, 10) and a radius of 5.
        in.snap_world.reset();
        in.snap_screen.reset();
        in.mouse_position = px(s, 10, 15);
        EXPECT_GT(count(previews(s, in), QRect(0, 0, 200, 200), kOrange, 30), 0) << arc;
    }
    // Arc from (5, 10) through (15, 10) to (10, 15): counter-clockwise from the west point
    // under the centre (10, 10) to the north point; the north-west quarter stays empty.
    ToolPreviewInput in;
    in.has_survey_points = true;
    in.arc_3points_mode = true;
    in.arc_3points = &two;
    in.snap_world = QPointF(10, 15);
    in.snap_screen = QPointF(px(s, 10, 15));
    const QImage img = previews(s, in);
    // South point of the circle, which the long way round from west to east has to pass.
    EXPECT_GT(count(img, QRect(px(s, 10, 5) - QPoint(3, 3), QSize(7, 7)), kOrange, 30), 0);
    // The diagonal points lie 5 x cos 45 = 3.54 m from the centre on either axis. This one is on
    // the last stretch from east to north, and the next check covers the gap between north and
    // west.
    EXPECT_GT(count(img, QRect(px(s, 13.54, 13.54) - QPoint(3, 3), QSize(7, 7)), kOrange, 30), 0);
    EXPECT_EQ(count(img, QRect(px(s, 6.46, 13.54) - QPoint(3, 3), QSize(7, 7)), kOrange, 30), 0);
}

TEST(ToolPreviews, RectangleSideAndStairSteps)
{
    const QPointF a(0, 0), b(10, 0);
    // The cursor is in screen pixels and the wanted direction in world axes. A cursor above the
    // side, y = -5, therefore asks for north, (0, 1). One exactly on the side's line, (20, 0),
    // falls back to north here as well.
    struct Case {
        QPointF cursor;
        QPointF want;
    } cases[] = {{{5, -5}, {0, 1}}, {{5, 5}, {0, -1}}, {{20, 0}, {0, 1}}};  // screen y down
    for (const Case& c : cases) {
        // Screen = world with y flipped.
        const auto d = rectangle_offset_direction(a, b, QPointF(0, 0), QPointF(10, 0), c.cursor);
        ASSERT_TRUE(d);
        EXPECT_NEAR(d->x(), c.want.x(), 1e-12);
        EXPECT_NEAR(d->y(), c.want.y(), 1e-12);
    }
    // A side of zero length has no normal, so the result is empty.
    EXPECT_FALSE(rectangle_offset_direction(a, a, QPointF(), QPointF(), QPointF(1, 1)));

    // Stairs 1.0 m long with steps of 0.3 m: four step lines.
    const SceneState s = pixel_state(300, 300, 100.0);
    const std::vector<DrawingPick> side{QPointF(1, 1), QPointF(2, 1)};
    ToolPreviewInput in;
    in.has_survey_points = true;
    in.stairs_mode = true;
    in.stairs_points = &side;
    in.stairs_width = 0.5;
    in.stairs_step_width = 0.3;
    in.stairs_state = QStringLiteral("selecting_side");
    // The cursor is north of the side, so the stairs 0.5 m wide reach from 1.0 to 1.5 m north.
    in.mouse_position = px(s, 1.5, 1.4);
    const QImage img = previews(s, in);
    // Collects the x of orange pixels between 1.05 and 1.45 m north, short of both long sides so
    // that those do not fill the gaps. The set keeps the columns sorted and without duplicates,
    // which the run count below relies on.
    std::set<int> columns;
    for (int y = px(s, 0, 1.45).y(); y <= px(s, 0, 1.05).y(); ++y)
        for (int x = 80; x < 230; ++x)
            if (near(at(img, x, y), kOrange, 60))
                columns.insert(x);
    // Counts groups of adjacent columns, since one step line may colour more than one. Columns
    // 130, 131 and 160 would make two runs; starting from -10 lets the first column open a run.
    int runs = 0, last = -10;
    for (int x : columns) {
        if (x > last + 1)
            ++runs;
        last = x;
    }
    EXPECT_EQ(runs, 4);
    in.stairs_step_width = 1.5;  // longer than the side: outline only
    const QImage none = previews(s, in);
    EXPECT_EQ(count(none, QRect(px(s, 1.5, 1.25) - QPoint(5, 5), QSize(10, 10)), kOrange, 60), 0);
}

TEST(ToolPreviews, CoordinateCrossNodeAndLeaderAndStationingRing)
{
    const SceneState s = pixel_state(300, 300, 10.0);
    // The tool input points to an optional list, so the nodes have to stay alive in this variable
    // for as long as in is used.
    const std::optional<std::vector<GridNode>> nodes = std::vector<GridNode>{{10, 10}, {20, 10}};
    ToolPreviewInput in;
    in.has_survey_points = true;
    in.coord_cross_mode = true;
    in.grid_nodes = &nodes;
    in.mouse_position = px(s, 12, 10);  // 20 px from the first node
    QImage img = previews(s, in);
    EXPECT_GT(count(img, QRect(px(s, 10, 10) - QPoint(9, 9), QSize(19, 19)), rgb(0, 255, 0), 10), 0);
    in.mouse_position = px(s, 15, 20);  // beyond 30 px of both
    img = previews(s, in);
    EXPECT_EQ(count(img, QRect(0, 0, 300, 300), rgb(0, 255, 0), 10), 0);
    // Equal distances: the first node.
    const std::vector<GridNode> pair{{14, 10}, {10, 10}};
    // Both nodes are 20 px from the cursor, and the one listed first wins although it is not the
    // smaller in east.
    EXPECT_EQ(nearest_grid_node(s, pair, s.to_screen_coords(12, 10)), std::optional<QPointF>(QPointF(14, 10)));
    // 2 m east and 4 m north of the nodes' midpoint line make 4.47 m, or 45 px, which is over the
    // 30 px limit.
    EXPECT_FALSE(nearest_grid_node(s, pair, s.to_screen_coords(12, 14)));

    ToolPreviewInput leader;
    leader.has_survey_points = true;
    leader.coord_leader_mode = true;
    leader.coord_leader_point = QPointF(5, 5);
    leader.coord_leader_text_position = QPointF(10, 20);
    img = previews(s, leader);
    // Halfway between the point (5, 5) and the text position (10, 20).
    EXPECT_TRUE(near(at(img, px(s, 7.5, 12.5).x(), px(s, 7.5, 12.5).y()), kOrange, 30));

    const std::vector<QPointF> line{{2, 2}, {20, 2}};
    ToolPreviewInput st;
    st.has_survey_points = true;
    st.stationing_stage = QStringLiteral("select_start");
    st.stationing_polyline_points = &line;
    st.mouse_position = px(s, 11, 2);  // equally far from both ends: the first
    img = previews(s, st);
    EXPECT_GT(count(img, QRect(px(s, 2, 2) - QPoint(7, 7), QSize(15, 15)), rgb(255, 0, 0), 10), 0);
    EXPECT_EQ(count(img, QRect(px(s, 20, 2) - QPoint(7, 7), QSize(15, 15)), rgb(255, 0, 0), 10), 0);
}

namespace {

// Fixture for whole frames of a real canvas widget. pc owns the canvas and w points into it, so w
// is valid only while pc lives. Tests fill the project, tools or hooks, call frame(), and look up
// pixels with screen().
struct Canvas : ::testing::Test {
    std::unique_ptr<PlainCanvas> pc;
    DrawingWidget* w = nullptr;
    bool draw_on = true;
    void SetUp() override
    {
        pc = std::make_unique<PlainCanvas>();
        w = &pc->canvas;
        w->resize(400, 300);
        // Just the drawing and points layers can be on; any other name answers false, which keeps
        // other layers out of the frame. The lambda reads draw_on at each call, so a test can flip
        // it between frames.
        w->_layer_switch = [this](const QString& name) -> std::optional<bool> {
            if (name == QLatin1String("action_draw"))
                return draw_on;
            return name == QLatin1String("action_points");
        };
        pc->project().points = std::vector<PointPtr>{make_point("1", 0, 0, 0), make_point("2", 100, 100, 0)};
    }
    QImage frame()
    {
        // Nothing fills the image here. The white that tests read as background has to come from
        // the paint call itself.
        QImage img(w->width(), w->height(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        w->_paint_event_draw(p);
        return img;
    }
    QPoint screen(double e, double n)
    {
        // Asks the widget for its view at the time of the call, so the tests need not know the
        // scale or offset of the frame.
        return w->_build_scene_state().to_screen_coords(e, n).toPoint();
    }
};

} // namespace

TEST_F(Canvas, ElementsAndMarksInAWholeFrameFollowTheDrawSwitch)
{
    pc->project().draw_elements = std::vector<DrawElementPtr>{
        std::make_shared<DrawElement>(ek::type_line,
                                      DataMap{{ek::p1, P(10, 50)}, {ek::p2, P(90, 50)},
                                              {ek::color, DataValue(DataList{DataValue(0), DataValue(0), DataValue(255)})}}),
        std::make_shared<DrawElement>(ek::type_slope_height_mark,
                                      DataMap{{ek::position, P(50, 80)}, {ek::circle_radius, 2.0}, {ek::text, "h"},
                                              {ek::text_local_position, P(2.5, 0)}})};
    QImage img = frame();
    const QPoint on = screen(30, 50);
    // The wide tolerance accepts a thin line blended with the white canvas, and the 3 x 3 window
    // absorbs rounding of the position.
    EXPECT_GT(count(img, QRect(on - QPoint(1, 1), QSize(3, 3)), rgb(0, 0, 255), 140), 0);
    const QPoint dot = screen(50, 80);
    EXPECT_TRUE(near(at(img, dot.x(), dot.y()), rgb(0, 0, 0), 30));
    // The slope marks wait in a list on the hooks until their layer paints them. An empty list
    // after the frame shows that they were taken and will not be painted twice.
    EXPECT_TRUE(w->element_hooks().pending_slope_height_marks.empty());
    draw_on = false;
    img = frame();
    EXPECT_EQ(count(img, QRect(on - QPoint(1, 1), QSize(3, 3)), rgb(0, 0, 255), 140), 0);
    EXPECT_TRUE(near(at(img, dot.x(), dot.y()), rgb(255, 255, 255), 10));
}

TEST_F(Canvas, OverlayGatesAndTableOrder)
{
    std::vector<QString> calls;
    for (const char* kind : {"forest", "bog", "landslide"})
        w->element_hooks().area_contour_previews[QString::fromLatin1(kind)] = [&calls, kind](QPainter&) {
            // The call is recorded before the forest painter throws, so its name is expected in
            // the list although its drawing fails.
            calls.push_back(QString::fromLatin1(kind));
            if (QLatin1String(kind) == QLatin1String("forest"))
                throw std::runtime_error("a failing painter is skipped alone");
        };
    // One capture runs at a time; each draws its preview while it has picks.
    w->area_tool_states().capture(QStringLiteral("landslide")).selected_points = {QPointF(1, 1)};
    w->area_tool_states().capture(QStringLiteral("forest")).selected_points = {QPointF(1, 1)};
    // The tools run one after another with a frame for each, so the expected order is that of the
    // starts. Landslide being reached shows that the failure in the forest frame did no lasting
    // harm.
    for (ToolId t : {ToolId::forest_contour, ToolId::landslide_contour, ToolId::bog_contour /* no picks: not drawn */}) {
        w->tools().start(t);
        frame();
    }
    EXPECT_EQ(calls, (std::vector<QString>{"forest", "landslide"}));

    // Point-delete picks only while the mode is on.
    w->tools().get<DeletePointTool>().selected_points_for_delete = {pc->project().points[0]};
    // The pick is already stored when the mode is stopped. It must stay invisible now and appear
    // once the mode starts again, without being picked anew.
    w->tools().stop(ToolId::delete_point);
    QImage img = frame();
    const QPoint p0 = screen(0, 0);
    EXPECT_EQ(count(img, QRect(p0 - QPoint(8, 8), QSize(17, 17)), rgb(255, 0, 0), 10), 0);
    w->tools().start(ToolId::delete_point);
    img = frame();
    EXPECT_GT(count(img, QRect(p0 - QPoint(8, 8), QSize(17, 17)), rgb(255, 0, 0), 10), 0);
}

TEST_F(Canvas, EveryElementTypeInOneFrame)
{
    // Builds the number lists used as colours below.
    auto list = [](std::initializer_list<double> v) {
        DataList out;
        for (double d : v)
            out.emplace_back(d);
        return DataValue(out);
    };
    // Equilateral triangle of side 1.2 for the floor mark, with its apex a third of the height
    // below the mark point.
    const double s = 1.2, h = s * std::sqrt(3.0) / 2.0;
    // The first element is a closed polyline with hatching, where each entry is a segment of two
    // points. Its treads stand at 15 and 25 m east, which leaves 35 m free for the probe of the
    // mask.
    pc->project().draw_elements = std::vector<DrawElementPtr>{
        std::make_shared<DrawElement>(ek::type_polyline,
                                      DataMap{{ek::points, DataValue(DataList{P(5, 5), P(45, 5), P(45, 30), P(5, 30), P(5, 5)})},
                                              {ek::hatching, DataValue(DataList{DataValue(DataList{P(15, 5), P(15, 30)}),
                                                                                DataValue(DataList{P(25, 5), P(25, 30)})})}}),
        std::make_shared<DrawElement>(ek::type_line, DataMap{{ek::p1, P(5, 40)}, {ek::p2, P(45, 40)},
                                                             {ek::line_style, "dash_dot"}, {ek::line_width_mm, 0.5},
                                                             {ek::color, list({200, 0, 0})}}),
        std::make_shared<DrawElement>(ek::type_circle, DataMap{{ek::center, P(70, 20)}, {ek::radius, 10.0},
                                                               {ek::filled, true}, {ek::color, list({0, 150, 0})}}),
        std::make_shared<DrawElement>(ek::type_arc, DataMap{{ek::points, DataValue(DataList{P(60, 40), P(70, 50), P(80, 40)})},
                                                            {ek::line_style, "dash"}}),
        std::make_shared<DrawElement>(ek::type_text, DataMap{{ek::position, P(5, 60)}, {ek::text, "Text\nrow 2"},
                                                             {ek::font_size_m, 4.0}}),
        std::make_shared<DrawElement>(ek::type_dimension_text,
                                      DataMap{{ek::position, P(25, 45)}, {ek::text, "40.00"}, {ek::rotation, 0.0},
                                              {ek::font_size_m, 3.0}, {ek::color, list({0, 0, 200})}}),
        std::make_shared<DrawElement>(ek::type_coord_leader,
                                      DataMap{{ek::point, P(60, 70)}, {ek::text_position, P(70, 85)},
                                              {ek::north_text, "X= 70.00"}, {ek::east_text, "Y= 60.00"}}),
        std::make_shared<DrawElement>(ek::type_stationing_text, DataMap{{ek::position, P(5, 90)}, {ek::text, "ПК 1"},
                                                                        {ek::rotation, -30.0}, {ek::font_size, 3.0}}),
        std::make_shared<DrawElement>(ek::type_stationing_mark, DataMap{{ek::start, P(20, 85)}, {ek::end, P(20, 95)}}),
        std::make_shared<DrawElement>(
            ek::type_floor_height_mark,
            DataMap{{ek::position, P(85, 60)},
                    {ek::triangle_local_vertices, DataValue(DataList{P(0, -h / 3), P(-s / 2, 2 * h / 3), P(s / 2, 2 * h / 3)})},
                    {ek::text, "152.30"}, {ek::text_local_position, P(s / 2 + 0.5, 0)}, {ek::rotation, 0.0}}),
        std::make_shared<DrawElement>(ek::type_water_edge_mark,
                                      DataMap{{ek::position, P(50, 95)}, {ek::top_text, "148.2"}, {ek::bottom_text, "12.05.2025"}}),
    };
    w->tools().start(ToolId::drawing_line);
    // One pick and a cursor position put an unfinished line into the frame together with the
    // finished elements.
    w->tools().get<LineTool>().drawing_line_points = {QPointF(90, 5)};
    w->_input().mouse_position = screen(95, 30);
    const QImage img = frame();
    if (qEnvironmentVariableIsSet("TESKAR_ELEMENTS_PNG"))
        img.save(qEnvironmentVariable("TESKAR_ELEMENTS_PNG"));
    // The stairs mask is below, its treads and the filled circle above.
    const QPoint tread = screen(15, 17);
    EXPECT_GT(count(img, QRect(tread - QPoint(1, 1), QSize(3, 3)), rgb(0, 0, 0), 140), 0);
    const QPoint masked = screen(35, 17);
    // Tolerance 0 is needed because the mask's 254 differs from a white canvas by just one step.
    EXPECT_TRUE(near(at(img, masked.x(), masked.y()), rgb(254, 254, 254), 0));
    const QPoint disc = screen(70, 20);
    EXPECT_TRUE(near(at(img, disc.x(), disc.y()), rgb(0, 150, 0), 10));
}

TEST_F(Canvas, AFailingOverlayOfAnotherSubsystemLeavesTheMarksOnTop)
{
    // Two hooks that throw stand for other parts of the program. The frame has to contain both
    // errors, go on to the marks and not report an early end.
    w->element_hooks().draw_cogo_modes = [](QPainter&, bool) { throw std::runtime_error("cogo"); };
    w->paint_hooks().draw_selected_scene_objects_overlay = [](QPainter&, const SceneState&) {
        throw std::runtime_error("selection");
    };
    // A selected key gives the selection overlay something to handle in this frame.
    w->selection().selected_scene_object_keys = {SceneObjectKey{QStringLiteral("draw"), {qint64(1)}}};
    pc->project().draw_elements = std::vector<DrawElementPtr>{std::make_shared<DrawElement>(
        ek::type_slope_height_mark, DataMap{{ek::position, P(50, 80)}, {ek::circle_radius, 2.0}})};
    const QImage img = frame();
    const QPoint dot = screen(50, 80);
    // The mark has no text, yet its disc is painted, so the probe depends on nothing but the disc.
    EXPECT_TRUE(near(at(img, dot.x(), dot.y()), rgb(0, 0, 0), 30));
    EXPECT_FALSE(w->_last_paint_report.frame_ended_early);
}
