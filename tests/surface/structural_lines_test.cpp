// Structural lines: densification, line numbers, the pick rule and the create and
// delete commands on a plain host.
#include "surface/structural_lines.h"
#include "surface/surface_host.h"
#include "surface/surface_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

using surface_test::pt;

namespace {

// Names in list order, so a comparison with the result checks the order and the count of the
// points as well as their names.
std::vector<QString> names_of(const std::vector<PointPtr>& pts)
{
    std::vector<QString> out;
    for (const PointPtr& p : pts)
        out.push_back(p->name);
    return out;
}

// Key of the structural line at index i of the host's list, or of one part of it when a part is
// given. The index is the first item, so keys go stale when an earlier line is deleted and have to
// be renumbered.
SceneObjectKey line_key(qint64 i, const QString& part = QString())
{
    SceneObjectKey k{QStringLiteral("struct_line"), {i}};
    if (!part.isEmpty())
        k.items.push_back(part);
    return k;
}

// Creates a line over the picks through the host's executor, as Finish does.
StructuralLine create_line(PlainSurfaceHost& h, const std::vector<PointPtr>& base)
{
    // The number is taken from the lists as they stand before the command runs, since the new
    // points' names are built from it. The returned record shares its points with the one given to
    // the command, which lets tests compare them by pointer.
    const int n = next_structural_line_number(h.structural_lines_.vec(), h.points_.vec());
    StructuralLine rec = densify_structural_line(base, structural_line_step(h.survey_scale_), n);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value and does not compile in
    // a function that returns one.
    EXPECT_TRUE(h.execute_command(std::make_unique<_CreateSL>(&h, rec)));
    return rec;
}

} // namespace

// The step is the scale divided by 500, so 1500 gives 3.0, with blanks around the number ignored.
// Text that is no finite number falls back to 2.0, while zero and negative scales are raised to
// the smallest step, 0.1.
TEST(StructuralLines, StepFromTheSurveyScale)
{
    const std::pair<const char*, double> cases[] = {
        {"1000", 2.0}, {"500", 1.0}, {"2000", 4.0}, {"abc", 2.0}, {"", 2.0}, {"nan", 2.0},
        {"inf", 2.0},  {"50", 0.1},  {"0", 0.1},    {"-5", 0.1}, {" 1500 ", 3.0},
    };
    for (const auto& [text, step] : cases)
        EXPECT_DOUBLE_EQ(structural_line_step(QString::fromUtf8(text)), step) << text;
}

TEST(StructuralLines, DensifiesEveryStepStrictlyBeforeTheSegmentEnd)
{
    const PointPtr a = pt("A", 0, 0, 10), b = pt("B", 5, 0, 20), c = pt("C", 5, 4, 0);
    const StructuralLine rec = densify_structural_line({a, b, c}, 2.0, 1);
    // Names read SL_line_segment_point: segments count from 0, points from 1 again in each
    // segment.
    ASSERT_EQ(names_of(rec.generated), (std::vector<QString>{"SL_1_0_1", "SL_1_0_2", "SL_1_1_1"}));
    EXPECT_DOUBLE_EQ(rec.generated[0]->east, 2.0);
    // Heights are interpolated linearly along the segment: 2 m of 5 m from 10 to 20 gives 14, and
    // 4 m gives 18.
    EXPECT_DOUBLE_EQ(rec.generated[0]->height, 14.0);
    EXPECT_DOUBLE_EQ(rec.generated[1]->east, 4.0);
    EXPECT_DOUBLE_EQ(rec.generated[1]->height, 18.0);
    // The 4 m segment at 2 m: one point, the step reaching its end is dropped.
    EXPECT_DOUBLE_EQ(rec.generated[2]->north, 2.0);
    // Halfway down from 20 at B to 0 at C.
    EXPECT_DOUBLE_EQ(rec.generated[2]->height, 10.0);
    EXPECT_EQ(rec.base, (std::vector<PointPtr>{a, b, c}));
    for (const PointPtr& g : rec.generated) {
        EXPECT_FALSE(g->situational.has_value());
        EXPECT_FALSE(g->point_format.has_value());
    }
}

// Segments that yield no points still use up their index: the only point lies on the 4 m segment
// from B to C, the third one, hence the 2 in SL_7_2_1.
TEST(StructuralLines, RepeatedPickAndShortSegmentGiveNoPoints)
{
    const PointPtr a = pt("A", 0, 0, 1), b = pt("B", 1.5, 0, 2), c = pt("C", 5.5, 0, 3);
    const StructuralLine rec = densify_structural_line({a, a, b, c}, 2.0, 7);
    // Segment 0 has length zero, segment 1 is shorter than the step.
    EXPECT_EQ(names_of(rec.generated), (std::vector<QString>{"SL_7_2_1"}));
    // The repeated pick stays in the base; only the generated points leave it out.
    EXPECT_EQ(rec.base.size(), 4u);
}

// The number starts at the count of entries plus one and has to move on while points of that
// number exist. Otherwise a line created after a deletion would share point names with one that is
// still there.
TEST(StructuralLines, LineNumberCountsCliffsAndNeverReusesAName)
{
    PlainSurfaceHost h;
    const PointPtr a = pt("A", 0, 0, 1), b = pt("B", 10, 0, 2), c = pt("C", 0, 10, 3), d = pt("D", 10, 10, 4);
    h.points_ = std::vector<PointPtr>{a, b, c, d};
    h.structural_lines_.push_back(densify_structural_line({a, b}, 2.0, 1));
    h.structural_lines_.push_back(CliffStructuralLine{});
    // None of the generated points are in the host's list here, so 3 comes from the two entries
    // alone, the cliff being one of them.
    EXPECT_EQ(next_structural_line_number(h.structural_lines_.vec(), h.points_.vec()), 3);

    PlainSurfaceHost g;
    g.points_ = std::vector<PointPtr>{a, b, c, d};
    const StructuralLine l1 = create_line(g, {a, b});
    const StructuralLine l2 = create_line(g, {c, d});
    EXPECT_EQ(l2.generated.front()->name, QStringLiteral("SL_2_0_1"));
    ASSERT_TRUE(g.execute_command(std::make_unique<DeleteStructuralLineCommand>(&g, 0)));
    const StructuralLine l3 = create_line(g, {a, d});
    EXPECT_EQ(l3.generated.front()->name, QStringLiteral("SL_3_0_1"));
    ASSERT_TRUE(g.execute_command(std::make_unique<DeleteStructuralLineCommand>(&g, 1)));
    // Every point of line 2 stays.
    for (const PointPtr& p : l2.generated)
        EXPECT_NE(std::find(g.points_.begin(), g.points_.end(), p), g.points_.end()) << p->name.toStdString();
    EXPECT_EQ(g.points_.size(), 4u + l2.generated.size());
}

// The result is an index into the mixed list of lines and cliffs: the cliff at 0 is never picked
// but keeps its place, so the two lines answer as 1 and 2.
TEST(StructuralLines, PickWithinTenPixelsEarlierLineOnATie)
{
    std::vector<StructuralLineEntry> lines;
    lines.push_back(CliffStructuralLine{});
    lines.push_back(StructuralLine{{pt("a", 0, 0), pt("b", 100, 0)}, {}});
    lines.push_back(StructuralLine{{pt("c", 0, 20), pt("d", 100, 20)}, {}});
    // One metre maps to one pixel, so the distances below can be read straight from the
    // coordinates.
    const auto plain = [](const Point& p) { return QPointF(p.east, p.north); };
    const std::pair<QPointF, std::optional<int>> cases[] = {
        {{50, 10}, 1},   // equal distance: the earlier line
        {{50, -10}, 1},  // exactly 10 px
        {{50, -10.5}, {}},
        {{50, 30}, 2},
        {{110, 0}, 1},   // beyond the end: distance to the end point
        {{110.5, 0}, {}},
    };
    for (const auto& [pos, expected] : cases)
        EXPECT_EQ(nearest_structural_line(lines, plain, pos), expected) << pos.x() << "," << pos.y();
    // A list holding nothing but cliffs gives no pick, even though it is not empty.
    EXPECT_EQ(nearest_structural_line({CliffStructuralLine{}}, plain, {0, 0}), std::nullopt);
}

TEST(StructuralLines, CreateAppendsUndoRemovesRedoAppendsAgain)
{
    PlainSurfaceHost h;
    const PointPtr a = pt("A", 0, 0, 10), b = pt("B", 5, 0, 20);
    h.points_ = std::vector<PointPtr>{a, b};
    const StructuralLine rec = create_line(h, {a, b});
    EXPECT_EQ(names_of(h.points_.vec()), (std::vector<QString>{"A", "B", "SL_1_0_1", "SL_1_0_2"}));
    ASSERT_EQ(h.structural_lines_.size(), 1u);
    EXPECT_EQ(h.undo_stack.back()->name(), QStringLiteral("Создать структурную линию"));
    ASSERT_TRUE(h.undo_last());
    EXPECT_EQ(names_of(h.points_.vec()), (std::vector<QString>{"A", "B"}));
    EXPECT_TRUE(h.structural_lines_.empty());
    ASSERT_TRUE(h.redo_last());
    EXPECT_EQ(h.points_.size(), 4u);
    // Pointer comparison: redo must not build new points, or other holders of the old ones would
    // refer to points outside the list.
    EXPECT_EQ(h.points_[2], rec.generated[0]); // the same objects come back
    EXPECT_EQ(h.structural_lines_.size(), 1u);
}

TEST(StructuralLines, DeleteRenumbersKeysAndUndoPutsEverythingBack)
{
    PlainSurfaceHost h;
    std::vector<PointPtr> base;
    for (int i = 0; i < 6; ++i)
        base.push_back(pt(std::to_string(i).c_str(), i * 10.0, (i % 2) * 10.0, i));
    h.points_ = base;
    for (int i = 0; i < 3; ++i)
        create_line(h, {base[2 * i], base[2 * i + 1]});
    // A point added after the lines: undo must put the removed ones back in between.
    h.points_.push_back(pt("late", 99, 99));
    const std::vector<PointPtr> before = h.points_.vec();
    const auto lines_before = h.structural_lines_.vec();
    // Its first item equals the deleted index, but its kind differs, so it must be neither dropped
    // nor renumbered.
    const SceneObjectKey other{QStringLiteral("contour"), {qint64(1), qint64(0)}};
    h.scene_object_z_orders_ = {{line_key(0), "above_points"}, {line_key(1), "above_points"},
                                {line_key(2, "part"), "below_contours"}, {other, "above_points"}};
    DataMap red;
    red.set(QStringLiteral("color"), DataValue(QStringLiteral("#ff0000")));
    h.scene_object_style_overrides_.assign({{line_key(2), red}, {other, red}});
    const auto z_before = h.scene_object_z_orders_;
    const auto o_before = h.scene_object_style_overrides_.entries();

    ASSERT_TRUE(h.execute_command(std::make_unique<DeleteStructuralLineCommand>(&h, 1)));
    EXPECT_EQ(h.structural_lines_.size(), 2u);
    const std::size_t removed = std::get<StructuralLine>(lines_before[1]).generated.size();
    EXPECT_EQ(h.points_.size(), before.size() - removed);
    // The key with a part moves from 2 to 1 and keeps both its part and its value; the deleted
    // line's own entry is gone.
    const decltype(z_before) z_expected{{line_key(0), "above_points"}, {line_key(1, "part"), "below_contours"},
                                        {other, "above_points"}};
    EXPECT_EQ(h.scene_object_z_orders_, z_expected);
    ASSERT_EQ(h.scene_object_style_overrides_.size(), 2u);
    // The renumbered override keeps its position ahead of the contour's.
    EXPECT_EQ(h.scene_object_style_overrides_.entries()[0].first, line_key(1));
    EXPECT_EQ(h.scene_object_style_overrides_.entries()[1].first, other);

    ASSERT_TRUE(h.undo_last());
    // Compares order too: the removed points must return to their old places before those of the
    // third line and "late", not at the end.
    EXPECT_EQ(h.points_.vec(), before);
    EXPECT_EQ(h.scene_object_z_orders_, z_before);
    EXPECT_EQ(h.scene_object_style_overrides_.entries(), o_before);
    ASSERT_EQ(h.structural_lines_.size(), 3u);
    // The generated lists hold pointers, so this shows that each line is back at its own index
    // with the very same points.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::get<StructuralLine>(h.structural_lines_[i]).generated,
                  std::get<StructuralLine>(lines_before[i]).generated);
    ASSERT_TRUE(h.redo_last());
    EXPECT_EQ(h.scene_object_z_orders_, z_expected);
    EXPECT_EQ(h.points_.size(), before.size() - removed);
}

// A refused command must leave no trace: lines, points, drawing orders and the dirty flag are
// checked after each try, so one failing index cannot hide behind another.
TEST(StructuralLines, DeleteOutsideTheListOrOfACliffAppliesNothing)
{
    PlainSurfaceHost h;
    h.points_ = std::vector<PointPtr>{pt("A", 0, 0), pt("B", 9, 0)};
    create_line(h, {h.points_[0], h.points_[1]});
    h.structural_lines_.push_back(CliffStructuralLine{});
    h.scene_object_z_orders_ = {{line_key(0), "above_points"}};
    // Cleared after the setup, so that a set flag in the loop can only come from a refused
    // deletion.
    h.project_dirty = false;
    // The list has two entries: -1, 2 and 5 lie outside it, and 1 is the cliff.
    for (int index : {-1, 2, 5, 1}) {
        EXPECT_FALSE(h.execute_command(std::make_unique<DeleteStructuralLineCommand>(&h, index))) << index;
        EXPECT_EQ(h.structural_lines_.size(), 2u);
        // The two picks and the four points at 2, 4, 6 and 8 m of the 9 m line.
        EXPECT_EQ(h.points_.size(), 2u + 4u);
        EXPECT_EQ(h.scene_object_z_orders_.size(), 1u);
        EXPECT_FALSE(h.project_dirty);
    }
}

// The measured points a line runs over, at survey coordinates: those within the step of
// a segment and strictly between its ends join the base in their order along it; one
// beside the line's end joins nothing but keeps generated points a step away; points
// farther off, situational points and other lines' generated points change nothing.
TEST(StructuralLines, MeasuredPointsNearTheLineJoinItsBase)
{
    const double e0 = 7400012.345, n0 = 6172023.456;
    const auto at = [&](const char* name, double de, double dn, double h) {
        return pt(name, e0 + de, n0 + dn, h);
    };
    const PointPtr a = at("A", 0, 0, 100), b = at("B", 30, 0, 103);
    // The points are listed out of their order along the line, q1 at 18 m before q2 at 7 m, so the
    // base can only come out right if it is sorted by position.
    const PointPtr q1 = at("q1", 18, -1.2, 99.5), q2 = at("q2", 7, 0.4, 101.0), beyond = at("q3", 31.5, 0.5, 90.0),
                   off = at("q4", 12, 2.5, 80.0);
    const PointPtr mark = at("K", 22, 0.1, 70.0);
    mark->situational = true;
    PlainSurfaceHost h;
    h.points_ = std::vector<PointPtr>{a, b, q1, q2, beyond, off, mark};
    // Runs 1 m beside A-B, so its generated points are within the 2 m step and would join the base
    // if they counted as measured.
    const StructuralLine other = densify_structural_line({at("C", 0, 1, 0), at("D", 30, 1, 0)}, 2.0, 1);
    h.structural_lines_.push_back(other);
    for (const PointPtr& g : other.generated)
        h.points_.push_back(g);

    const std::vector<PointPtr> measured =
        measured_points_for_structural_line(h.points_.vec(), h.structural_lines_.vec());
    // This selection goes by the kind of point only: q3 and q4 are still in it, and distance is
    // judged when the line is densified.
    EXPECT_EQ(measured, (std::vector<PointPtr>{a, b, q1, q2, beyond, off}));
    const StructuralLine rec = densify_structural_line_over({a, b}, measured, 2.0, 2);
    EXPECT_EQ(rec.base, (std::vector<PointPtr>{a, q2, q1, b}));
    const std::vector<PointPtr> near{q1, q2, beyond};
    // Plain stepping would break this: A to q2 is about 7.01 m, so a point at 6 m would be only
    // 1.01 m from q2. The small allowance covers rounding at coordinates in the millions.
    for (const PointPtr& g : rec.generated)
        for (const PointPtr& q : near)
            EXPECT_GE(std::hypot(g->east - q->east, g->north - q->north), 2.0 - 1e-9)
                << g->name.toStdString() << " near " << q->name.toStdString();
    // Heights run between the vertices the points lie between: q2 (7 m) to q1 (18 m).
    for (const PointPtr& g : rec.generated)
        if (g->name.startsWith(QStringLiteral("SL_2_1_"))) {
            // Segment 1 of the extended base runs from q2 to q1, and f is the share of it covered:
            // at f = 0.5 the height is 100.25, whatever the heights of A and B.
            const double f = std::hypot(g->east - q2->east, g->north - q2->north) /
                             std::hypot(q1->east - q2->east, q1->north - q2->north);
            EXPECT_NEAR(g->height, 101.0 + f * (99.5 - 101.0), 1e-9) << g->name.toStdString();
        }
    // Without measured points the line is densified as before.
    const StructuralLine plain = densify_structural_line_over({a, b}, {}, 2.0, 2);
    EXPECT_EQ(names_of(plain.generated), names_of(densify_structural_line({a, b}, 2.0, 2).generated));
}
