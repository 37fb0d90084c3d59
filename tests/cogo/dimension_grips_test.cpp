// Grip editing and the creation command of dimension groups on a plain element list.
#include "cogo/dimension_commands.h"
#include "cogo/dimension_geometry.h"
#include "cogo/dimension_grips.h"
#include "model/element_keys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ek = element_keys;

namespace {

// Exercises dimension groups without a window: creating one by command, finding its members, and
// moving its grips. The host supplies the element list that the command fills, and a helper wraps
// host and command so that a test starts with a finished group. Grip drags work directly on the
// parent and the element list: they change the parent's values and re-sync the lines and text from
// them. A captured edit state holds parent and children together, which lets the tests compare,
// refuse and reverse a drag as a whole.
class ListHost : public DrawElementHost {
public:
    ModelList<DrawElementPtr> list;
    std::vector<const DrawElement*> forgotten;
    ModelList<DrawElementPtr>& draw_elements() override { return list; }
    void set_project_dirty() override {}
    void repaint() override {}
    // Records each element the command asks to forget, so that a test can count the notifications
    // made by undo.
    void forget_delete_pick(const DrawElement* e) override { forgotten.push_back(e); }
};

QPointF xy(const DataMap& d, const QString& key)
{
    return *dim_point_at(d, key);
}

// Accessors depend on the order the command inserts: parent first, then the lines, then the text
// last. They hold only while nothing else stands in front of the group or follows it. The host is
// shared because the command is given it too.
struct Group {
    std::shared_ptr<ListHost> host = std::make_shared<ListHost>();
    std::unique_ptr<CreateDimensionCommand> command;
    DrawElement& parent() const { return *host->list[0]; }
    const std::vector<DrawElementPtr>& elements() const { return host->list.vec(); }
    // Line i stands at list index 1 + i, since the parent takes index 0; the numbers match those
    // of the builder's lines.
    DataMap& line(int i) const { return host->list[1 + i]->data; }
    DataMap& text() const { return host->list.back()->data; }
};

// The two points must differ, because the builder's result is dereferenced without a check.
Group aligned(const DimensionFormatSettings& f = {}, QPointF p1 = {0, 0}, QPointF p2 = {10, 0})
{
    Group g;
    g.command = make_create_aligned_dimension_command(
        g.host, *make_aligned_dimension_geometry(p1, p2, f, dimension_text_format(f, 1.0), 1.0));
    g.command->execute();
    return g;
}

// The third point lies 20 from the vertex, so the group starts with radius 20 and 30 lines.
Group angular()
{
    Group g;
    const DimensionFormatSettings f;
    g.command = make_create_angular_dimension_command(
        g.host, *make_angular_dimension_geometry({{0, 0}, {10, 0}}, {{0, 0}, {0, 10}}, {12, 16}, f,
                                                 dimension_text_format(f, 1.0), 1.0));
    g.command->execute();
    return g;
}

} // namespace

TEST(DimensionCommand, UndoRemovesTheGroupAndRedoRestoresTheSameObjects)
{
    Group g = aligned();
    // One parent, seven lines and one text make nine.
    ASSERT_EQ(g.host->list.size(), 9u);
    EXPECT_EQ(g.host->list[0]->element_type, ek::type_aligned_dimension);
    EXPECT_EQ(g.host->list.back()->element_type, ek::type_dimension_text);
    const std::vector<DrawElementPtr> first = g.host->list.vec();
    const QString id = g.parent().data.find(ek::dim_id)->as_text();
    for (std::size_t i = 1; i < first.size(); ++i)
        EXPECT_EQ(first[i]->data.find(ek::dim_parent_id)->as_text(), id);
    // Another element stays through undo and redo.
    auto other = std::make_shared<DrawElement>(ek::type_line, DataMap{});
    // Appended after the group, so undo has to remove exactly its own members and not simply clear
    // the list or cut its tail.
    g.host->list.push_back(other);
    g.command->undo();
    ASSERT_EQ(g.host->list.size(), 1u);
    EXPECT_EQ(g.host->list[0], other);
    // Every removed member is reported to the host, the parent and the text included.
    EXPECT_EQ(g.host->forgotten.size(), 9u);
    g.command->execute();
    ASSERT_EQ(g.host->list.size(), 10u);
    // The group returns behind the other element, hence the shift by one, with the same objects in
    // their former order.
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(g.host->list[1 + i], first[i]) << i;
    EXPECT_EQ(g.command->name(), QStringLiteral("Создать размер"));
}

TEST(DimensionGroupHelpers, RelatedParentAndExpansion)
{
    Group g = aligned();
    const auto& list = g.elements();
    const auto related = find_related_dimension_elements(list[3].get(), list);
    // The element asked about is left out of its own relatives, so 9 - 1 = 8 remain, the parent
    // first.
    EXPECT_EQ(related.size(), 8u);
    EXPECT_EQ(related[0], list[0]);
    const auto expanded = expand_dimension_selection({list[3], list[5]}, list);
    // Both inputs belong to one group and each member appears once. The given elements keep their
    // place at the front and the missing ones are appended, starting with the parent.
    ASSERT_EQ(expanded.size(), 9u);
    EXPECT_EQ(expanded[0], list[3]);
    EXPECT_EQ(expanded[1], list[0]);
    EXPECT_TRUE(expand_dimension_selection({}, list).empty());
    const DrawElement plain(ek::type_line, DataMap{});
    EXPECT_TRUE(find_related_dimension_elements(&plain, list).empty());
    // A selection holds only the parent's key, yet a child has to count as selected through its
    // group.
    EXPECT_TRUE(is_dimension_group_selected(*list[4], list, {dimension_scene_key(*list[0])}));
    EXPECT_FALSE(is_dimension_group_selected(plain, list, {dimension_scene_key(*list[0])}));
    const DimensionIndex index(list);
    ASSERT_TRUE(index.find(dimension_group_id(list[0].get())));
    // The index lists children apart from the parent: seven lines and the text.
    EXPECT_EQ(index.find(dimension_group_id(list[0].get()))->children.size(), 8u);
}

TEST(DimensionGrips, AlignedGripsAndDrags)
{
    Group g = aligned();
    const auto grips = build_dimension_grips_world(g.parent().data);
    ASSERT_EQ(grips.size(), 5u);
    // The order defines the grip numbers: 0 is the text, 1 and 2 are the starts of the extension
    // lines, 3 and 4 their outer ends.
    const QPointF expected[5] = {{5, 10.5}, {0, 0.5}, {10, 0.5}, {0, 11.5}, {10, 11.5}};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(std::hypot(grips[i].x() - expected[i].x(), grips[i].y() - expected[i].y()), 0.0, 1e-9) << i;

    // Grip 3 onto the measured line: offset 0, the dimension line through the points.
    ASSERT_TRUE(drag_dimension_grip(g.parent(), g.elements(), 3, 0.0, -2.0));
    EXPECT_DOUBLE_EQ(g.parent().data.find(QStringLiteral("offset_world"))->to_double(), 0.0);
    EXPECT_EQ(xy(g.line(0), ek::p1), QPointF(0, 0));
    EXPECT_EQ(xy(g.line(0), ek::p2), QPointF(10, 0));

    // Grip 1 onto p2 is refused and changes nothing.
    const DimensionEditState before = capture_dimension_edit_state(g.parent(), g.elements());
    // Both measured points would coincide and leave nothing to measure, so the drag reports
    // failure before touching any member.
    EXPECT_FALSE(drag_dimension_grip(g.parent(), g.elements(), 1, 10.0, 0.0));
    EXPECT_TRUE(dimension_edit_states_equal(before, capture_dimension_edit_state(g.parent(), g.elements())));
    // An aligned dimension has grips 0 to 4, so number 7 is refused.
    EXPECT_FALSE(drag_dimension_grip(g.parent(), g.elements(), 7, 1.0, 1.0));

    // Grip 2 moves the measured point; the value follows.
    ASSERT_TRUE(drag_dimension_grip(g.parent(), g.elements(), 2, 20.0, 0.0));
    EXPECT_EQ(g.text().find(ek::text)->as_text(), QStringLiteral("20.00"));
    EXPECT_DOUBLE_EQ(g.parent().data.find(QStringLiteral("measurement"))->to_double(), 20.0);
    EXPECT_FALSE(dimension_edit_states_equal(before, capture_dimension_edit_state(g.parent(), g.elements())));

    // Undo of the drag restores parent and children exactly.
    apply_dimension_edit_state(g.parent(), g.elements(), before);
    // The state was captured after the first drag, so this returns to offset 0 and length 10, not
    // to the group as created.
    EXPECT_TRUE(dimension_edit_states_equal(before, capture_dimension_edit_state(g.parent(), g.elements())));
    EXPECT_EQ(g.text().find(ek::text)->as_text(), QStringLiteral("10.00"));
}

TEST(DimensionGrips, TextDragKeepsTheCreationArrowWidth)
{
    DimensionFormatSettings f;
    f.dim_arrow_size_mm = 0.5;
    Group g = aligned(f);
    // At this arrow size the wing already stands on its minimum half width of 0.4, a value that a
    // re-sync could easily lose.
    const QPointF wing_before = xy(g.line(3), ek::p1);
    ASSERT_TRUE(drag_dimension_grip(g.parent(), g.elements(), 0, 3.0, 15.0));
    EXPECT_TRUE(g.parent().data.find(QStringLiteral("text_pinned"))->as_bool());
    // The text takes the pointer position exactly, without the 0.5 gap used for automatic
    // placement.
    EXPECT_EQ(xy(g.text(), ek::position), QPointF(3, 15));
    const QPointF wing = xy(g.line(3), ek::p1);
    EXPECT_NEAR(wing.y() - 10.0, 0.4, 1e-12);
    // Moving only the text must leave the arrow where it was, even though the drag re-syncs all
    // members.
    EXPECT_NEAR(std::hypot(wing.x() - wing_before.x(), wing.y() - wing_before.y()), 0.0, 1e-12);
    // A later offset drag keeps the pinned text where it was dropped.
    ASSERT_TRUE(drag_dimension_grip(g.parent(), g.elements(), 4, 10.0, 30.0));
    EXPECT_EQ(xy(g.text(), ek::position), QPointF(3, 15));
}

TEST(DimensionGrips, AngularGripsAndRadiusDrag)
{
    Group g = angular();
    const auto grips = build_dimension_grips_world(g.parent().data);
    ASSERT_EQ(grips.size(), 3u);
    // Grip 1 is the arc end on the first line and grip 2 the one on the second; grip 0 is the
    // text.
    EXPECT_NEAR(grips[1].x(), 20.0, 1e-9);
    EXPECT_NEAR(grips[2].y(), 20.0, 1e-9);
    // Behind the vertex the radius falls back to the start gap.
    ASSERT_TRUE(drag_dimension_grip(g.parent(), g.elements(), 1, -5.0, 0.0));
    EXPECT_DOUBLE_EQ(g.parent().data.find(QStringLiteral("offset_world"))->to_double(), 10.0);
    // The offset is stored twice, in world units and in millimetres; at factor 1 both numbers
    // agree and have to change together.
    EXPECT_NEAR(g.parent().data.find(QStringLiteral("offset_mm"))->to_double(), 10.0, 1e-9);
    EXPECT_NEAR(xy(g.line(2), ek::p1).x(), 10.0, 1e-9);
    ASSERT_TRUE(drag_dimension_grip(g.parent(), g.elements(), 2, 3.0, 30.0));
    // The radius is the pointer's projection on the second line's direction. For (3, 30) that is
    // 30, whereas the plain distance would be about 30.15.
    EXPECT_NEAR(g.parent().data.find(QStringLiteral("offset_world"))->to_double(), 30.0, 1e-9);
    EXPECT_NEAR(g.parent().data.find(QStringLiteral("offset_mm"))->to_double(), 30.0, 1e-9);
    EXPECT_EQ(g.text().find(ek::text)->as_text(), QStringLiteral("90.00°"));
    // The text stays 0.5 outside the arc on the 45 degree bisector: 30 + 0.5 = 30.5, divided by
    // sqrt(2) for each coordinate.
    const double d = 30.5 / std::sqrt(2.0);
    EXPECT_NEAR(xy(g.text(), ek::position).x(), d, 1e-9);
    // A line count that does not fit refuses the re-sync and leaves the children.
    DataList ids = g.parent().data.find(QStringLiteral("line_ids"))->as_list();
    // Five ids stand against the 30 lines an angular dimension with arrows needs, so ids and
    // geometry can no longer be paired.
    ids.resize(5);
    g.parent().data.set(QStringLiteral("line_ids"), ids);
    const QPointF chord = xy(g.line(2), ek::p1);
    EXPECT_FALSE(drag_dimension_grip(g.parent(), g.elements(), 1, 40.0, 0.0));
    EXPECT_EQ(xy(g.line(2), ek::p1), chord);
}
