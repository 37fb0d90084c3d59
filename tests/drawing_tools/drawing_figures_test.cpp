// The widget-free rules of the drawing tools: arc end angles and grip drags, the side
// figures and their step lines, free corner names, pick labels, the text buffer and the
// commands that add the elements.
#include "canvas/element_geometry.h"
#include "input/tools/draw_element_commands.h"
#include "input/tools/drawing_figures.h"
#include "model/element_keys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace eg = element_geometry;
namespace df = drawing_figures;
namespace ek = element_keys;

namespace {

// Holds just the keys that define an arc, with the angles in degrees. There is no points list, so
// a test that needs one adds it.
DataMap arc_data(double cx, double cy, double r, double s, double e)
{
    return DataMap{{ek::center, DataValue::pair(cx, cy)}, {ek::radius, r}, {ek::start_angle, s}, {ek::end_angle, e}};
}

// The angle runs counter-clockwise from east, with y growing north. Comparing ends as points
// rather than as raw angles lets an arc pass whose angles are a whole turn away from those
// expected.
QPointF arc_point(const eg::ArcGeometry& g, double deg)
{
    const double a = deg * M_PI / 180.0;
    return QPointF(g.cx + g.radius * std::cos(a), g.cy + g.radius * std::sin(a));
}

void expect_near(const QPointF& a, const QPointF& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
}

} // namespace

// The raw end angle may be moved by a whole turn so that the span from the start gets the sign of
// the reference sweep. From 170 to -170 with a positive sweep the end becomes -170 + 360 = 190.
// From -90 to 90 with a negative sweep it becomes 90 - 360 = -270.
TEST(ArcEndAngle, FollowsTheDirectionOfTheReferenceSweep)
{
    struct Case { double start, raw, sweep, want; };
    const Case cases[] = {
        {170, -170, 20, 190},    // counter-clockwise: span 20
        {170, -170, -20, -170},  // clockwise the long way: span -340
        {0, 90, 1e-12, 90},      // no reference direction: as given
        {10, 10, 30, 10},        // span 0 counts as counter-clockwise
        {10, 10, -30, -350},
        {-90, 90, -180, -270},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(eg::arc_end_angle_for_sweep(c.start, c.raw, c.sweep), c.want)
            << c.start << " " << c.raw << " " << c.sweep;
}

TEST(ArcGripDrag, CentreStaysOnItsSideAndTheEndsStayPut)
{
    // The arc from 30 to 150 degrees about the origin, drawn by points that the drag drops.
    const double c30 = std::cos(M_PI / 6);
    DataMap d = arc_data(0, 0, 1, 30, 150);
    d.set(ek::points, DataValue(DataList{DataValue::pair(c30, 0.5), DataValue::pair(0, 1), DataValue::pair(-c30, 0.5)}));
    // A cursor 1.5 above the chord mirrors to 1.5 below it, the old centre's side.
    ASSERT_TRUE(eg::apply_arc_grip_drag(d, 0, 0.2, 2.0));
    // The stored points describe the arc before the drag, so they have to go once the centre has
    // moved.
    EXPECT_FALSE(d.contains(ek::points));
    const auto g = eg::arc_geometry_from_data(d);
    ASSERT_TRUE(g);
    // The chord lies at y = 0.5 and its bisector is x = 0, so only the cursor's height counts: 2.0
    // is 1.5 above the chord, and the mirrored centre is at 0.5 - 1.5 = -1.
    expect_near(QPointF(g->cx, g->cy), QPointF(0, -1));
    // Half the chord is cos 30, so the radius is sqrt(0.75 + 2.25) = sqrt(3). Half the span is
    // then asin(0.866 / 1.732) = 30 degrees, which gives the 60 checked next.
    EXPECT_NEAR(g->radius, std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(g->end_deg - g->start_deg, 60.0, 1e-9);
    expect_near(arc_point(*g, g->start_deg), QPointF(c30, 0.5));
    expect_near(arc_point(*g, g->end_deg), QPointF(-c30, 0.5));
}

TEST(ArcGripDrag, EndGripsKeepTheOtherEndAndTheBulge)
{
    DataMap d = arc_data(0, 0, 1, 0, 180);
    ASSERT_TRUE(eg::apply_arc_grip_drag(d, 2, -2, 0));  // the end from (-1, 0) to (-2, 0)
    auto g = eg::arc_geometry_from_data(d);
    ASSERT_TRUE(g);
    expect_near(arc_point(*g, g->start_deg), QPointF(1, 0));
    expect_near(arc_point(*g, g->end_deg), QPointF(-2, 0));
    EXPECT_GT(g->end_deg - g->start_deg, 0.0);
    // A half circle keeps sagitta = half chord: a half circle again.
    EXPECT_NEAR(g->radius, 1.5, 1e-9);

    // This drag starts from the arc left by the one before, whose end is at (-2, 0), not from the
    // first half circle.
    ASSERT_TRUE(eg::apply_arc_grip_drag(d, 1, 0, 0));  // the start onto (0, 0)
    g = eg::arc_geometry_from_data(d);
    expect_near(arc_point(*g, g->start_deg), QPointF(0, 0));
    expect_near(arc_point(*g, g->end_deg), QPointF(-2, 0));
}

TEST(ArcGripDrag, DegenerateStepsLeaveTheDataAsTheyWere)
{
    DataMap d = arc_data(0, 0, 1, 0, 90);
    const DataMap before = d;
    // The quarter arc ends at (0, 1). With the start there too the chord has no length and no
    // circle follows from it, so the drag is refused before anything is written.
    EXPECT_FALSE(eg::apply_arc_grip_drag(d, 1, 0, 1));  // onto the fixed end
    EXPECT_EQ(d, before);
    // Grips are 0 for the centre, 1 for the start and 2 for the end; another index changes
    // nothing.
    EXPECT_FALSE(eg::apply_arc_grip_drag(d, 3, 5, 5));
    // A radius without centre and angles is no arc, so there is nothing to drag.
    DataMap none{{ek::radius, 1.0}};
    EXPECT_FALSE(eg::apply_arc_grip_drag(none, 0, 1, 1));
}

TEST(SideFigure, CornersLieOnTheChosenSide)
{
    // Corner c stands beside the second pick and d beside the first, so a, b, c, d go round the
    // figure without crossing. Going east, left is north.
    const auto left = df::side_figure({0, 0}, {10, 0}, 5, false);
    ASSERT_TRUE(left);
    expect_near(left->c, {10, 5});
    expect_near(left->d, {0, 5});
    const auto right = df::side_figure({0, 0}, {10, 0}, 5, true);
    expect_near(right->c, {10, -5});
    // A side of no length has no direction and so no left or right.
    EXPECT_FALSE(df::side_figure({1, 1}, {1, 1}, 5, true));
    // Screen y grows downward: a pointer below the side (A -> B to the east) is right.
    EXPECT_TRUE(df::pointer_right_of({0, 100}, {100, 100}, {50, 140}));
    EXPECT_FALSE(df::pointer_right_of({0, 100}, {100, 100}, {50, 60}));
    EXPECT_FALSE(df::pointer_right_of({0, 100}, {100, 100}, {70, 100}));  // on the line: left
}

TEST(StairsSteps, WholeStepsAlongTheSide)
{
    EXPECT_EQ(df::stairs_step_count(0.7, 0.1), 7);  // 0.7 / 0.1 is just under 7 in doubles
    EXPECT_EQ(df::stairs_step_count(1.0, 0.3), 3);
    // The allowance for rounding is tiny: half a step still counts as none and is not rounded up.
    EXPECT_EQ(df::stairs_step_count(0.05, 0.1), 0);
    const auto f = df::side_figure({0, 0}, {0.7, 0}, 1, false);
    const auto lines = df::stairs_step_lines(*f, 0.1);
    // Seven steps are bounded by eight lines, as both ends of the side get one.
    ASSERT_EQ(lines.size(), 8u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].first.x(), 0.1 * i, 1e-12);
        EXPECT_NEAR(lines[i].second.y(), 1.0, 1e-12);
    }
    // With no whole step there are no lines, not even the one at the start of the side.
    EXPECT_TRUE(df::stairs_step_lines(*df::side_figure({0, 0}, {0.05, 0}, 1, false), 0.1).empty());
}

TEST(DrawingPicks, LabelsCoincidenceAndFreeNames)
{
    EXPECT_EQ(df::pick_label(DrawingPick(QPointF(512.3, 2041.0071))), QStringLiteral("512.300, 2041.007"));
    EXPECT_EQ(df::pick_label(DrawingPick(make_point(QStringLiteral(" 17 "), 1, 2, 3))), QStringLiteral("17"));
    // A name of blanks counts as no name and the label falls back to east, north. make_point takes
    // north first, so 1, 2 is shown as 2, 1.
    EXPECT_EQ(df::pick_label(DrawingPick(make_point(QStringLiteral("  "), 1, 2, 3))), QStringLiteral("2.000, 1.000"));
    // The offsets of 0.4 and 0.9 micrometres still coincide; 2 micrometres in one coordinate is
    // enough to part the picks.
    EXPECT_TRUE(df::picks_coincide({100.0000004, 200.0}, {100.0, 200.0000009}));
    EXPECT_FALSE(df::picks_coincide({100.0, 200.0}, {100.000002, 200.0}));
    // The lookup here is case-sensitive, so "p2" does not block P2, the first gap after P1.
    const QStringList taken{"P1", "P3", "p2"};
    EXPECT_EQ(df::next_free_point_name([&](const QString& n) { return taken.contains(n); }), QStringLiteral("P2"));
}

TEST(TextBuffer, KeysOfTheEditingStage)
{
    struct Case { QString text; int caret; int key; QString key_text; QString want; int want_caret; df::TextKey r; };
    // The caret is an index into the whole text and a line break counts as one character, so the
    // second line of "a\nbc" starts at 2. Home and End stay within the caret's line. A key that
    // has no effect at the edge of the text is still consumed, while Tab is passed on although it
    // carries text.
    const Case cases[] = {
        {"ab", 1, Qt::Key_Return, "\r", "a\nb", 2, df::TextKey::consumed},
        {"a\nbc", 4, Qt::Key_Home, "", "a\nbc", 2, df::TextKey::consumed},
        {"ab\nc", 0, Qt::Key_End, "", "ab\nc", 2, df::TextKey::consumed},
        {"ab", 0, Qt::Key_Home, "", "ab", 0, df::TextKey::consumed},
        {"ab", 2, Qt::Key_Delete, "", "ab", 2, df::TextKey::consumed},
        {"ab", 0, Qt::Key_Backspace, "", "ab", 0, df::TextKey::consumed},
        {"ab", 1, Qt::Key_Insert, "", "a", 1, df::TextKey::consumed},
        {"ab", 9, Qt::Key_Backspace, "", "a", 1, df::TextKey::consumed},  // caret clamped first
        {"a", 1, Qt::Key_Space, " ", "a ", 2, df::TextKey::consumed},
        {"a", 1, Qt::Key_Tab, "\t", "a", 1, df::TextKey::pass},
        {"a", 1, Qt::Key_Shift, "", "a", 1, df::TextKey::pass},
        {"a", 0, Qt::Key_Escape, "\x1b", "a", 0, df::TextKey::stop},
        {"", 0, 0, "測", "測", 1, df::TextKey::consumed},
    };
    for (const Case& c : cases) {
        df::TextBuffer b{c.text, c.caret};
        EXPECT_EQ(df::apply_text_key(b, c.key, c.key_text), c.r) << c.text.toStdString() << " " << c.key;
        EXPECT_EQ(b.text, c.want) << c.key;
        EXPECT_EQ(b.caret, c.want_caret) << c.key;
    }
}

TEST(TextBuffer, CaretFromAPress)
{
    // With 10 px a character the middles lie at 5, 15 and 25, and the caret goes before the first
    // character whose middle is not left of the press.
    const auto advance = [](const QString&, int chars) { return 10.0 * chars; };
    const QString t = QStringLiteral("abc\nde");
    EXPECT_EQ(df::caret_index_at(t, 5, 0, 20, advance), 0);    // at the middle of "a": before it
    EXPECT_EQ(df::caret_index_at(t, 5.1, 0, 20, advance), 1);
    EXPECT_EQ(df::caret_index_at(t, 26, 5, 20, advance), 3);   // right of the last middle: line end
    // The second line starts at index 4. 12 is past the middle of "d" (5) but not that of "e"
    // (15), hence 5.
    EXPECT_EQ(df::caret_index_at(t, 12, 25, 20, advance), 5);  // second line
    EXPECT_EQ(df::caret_index_at(t, 99, 500, 20, advance), 6); // below the last line: on it
    EXPECT_EQ(df::caret_index_at(t, -5, -5, 20, advance), 0);
}

namespace {

// Stands in for the canvas side of the command: a real element list, with counters for the calls
// made to it.
struct FakeHost : DrawElementHost {
    ModelList<DrawElementPtr> list;
    int dirty = 0, repaints = 0;
    std::vector<const DrawElement*> forgotten;
    ModelList<DrawElementPtr>& draw_elements() override { return list; }
    void set_project_dirty() override { ++dirty; }
    void repaint() override { ++repaints; }
    void forget_delete_pick(const DrawElement* e) override { forgotten.push_back(e); }
};

} // namespace

TEST(CreateDrawElementCommand, UndoRemovesItsOwnObjectAndRedoAppendsItAgain)
{
    auto host = std::make_shared<FakeHost>();
    auto mine = std::make_shared<DrawElement>(QStringLiteral("line"), DataMap{});
    auto twin = std::make_shared<DrawElement>(QStringLiteral("line"), DataMap{});  // equal data, another object
    CreateDrawElementCommand cmd(QStringLiteral("Создать отрезок"), QStringLiteral("_CreateDrawingLine"), host, mine, true);
    EXPECT_EQ(cmd.name(), QStringLiteral("Создать отрезок"));
    EXPECT_EQ(cmd.className(), QStringLiteral("_CreateDrawingLine"));
    host->list.push_back(twin);
    cmd.execute();
    host->list.push_back(twin);
    // The list is now twin, mine, twin. Removing the last entry, or the first one with equal data,
    // would take a twin; undo has to find its own object by identity.
    cmd.undo();
    ASSERT_EQ(host->list.size(), 2u);
    EXPECT_EQ(host->list[0], twin);
    EXPECT_EQ(host->list[1], twin);
    cmd.undo();  // no longer there: nothing removed
    EXPECT_EQ(host->list.size(), 2u);
    const auto uid = mine->uid;
    cmd.execute();
    EXPECT_EQ(host->list.back(), mine);
    EXPECT_EQ(host->list.back()->uid, uid);
    // The two undos each report the element, even the second, which found nothing to remove. In
    // the same way all four calls mark the project dirty and repaint.
    EXPECT_EQ(host->forgotten.size(), 2u);
    EXPECT_EQ(host->dirty, 4);
    EXPECT_EQ(host->repaints, 4);
}
