// Capturing relief symbols on survey points through the capture tool, with a plain
// workbench and a canvas of 1 px = 0.1 m at seven-digit coordinates; the create and
// delete commands with their companion structural line and positional keys.
#include "areas/relief_capture_tool.h"
#include "areas/relief_commands.h"
#include "project/project_document.h"
#include "selection/scene_object_key.h"
#include "surface/surface_host.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

#include <cmath>

namespace {

// Test points are given as small offsets from this origin, which keeps expected values readable
// while the code under test works on full-size coordinates.
constexpr double E0 = 412000.0, N0 = 6172000.0;

class TenthMetreCanvas : public WorkbenchCanvas {
public:
    // Ten pixels to the metre with the north axis flipped, because screen y grows downward: a
    // point 10 m east and 4 m south of the origin lands at (100, 40).
    std::optional<QPointF> world_to_screen(const NorthEast& w) const override
    {
        return QPointF((w.east - E0) * 10.0, (N0 - w.north) * 10.0);
    }
};

// Yields no world position for a click, so the captures below can only succeed by finding the
// survey points through the host's canvas.
class NoView : public CanvasToolView {
public:
    std::optional<QPointF> pick_world(const QPoint&) override { return std::nullopt; }
    std::shared_ptr<DrawElementHost> draw_host() override { return nullptr; }
};

struct Host : PlainSurfaceHost {
    TenthMetreCanvas screen;
    std::vector<SceneObjectKey> selection;
    QStringList boxes;
    // The base keeps a pointer to this object's own member, so a Host has to stay where it was
    // built; a copy would still point at the first one's canvas.
    Host() { canvas_ = &screen; }
    SceneKeyedRefs scene_keyed_state() override
    {
        // Hands out pointers into the project itself, so commands that renumber or restore keys
        // act on the same containers the tests inspect.
        return {&selection, &project_.scene_object_z_orders, &project_.deleted_scene_object_keys,
                &project_.scene_object_style_overrides, nullptr, {}};
    }
    // Keeps the title alone and returns at once, so tests can count the boxes without a dialog
    // blocking them.
    void show_information(const QString& title, const QString&) override { boxes << title; }
};

// Returns the very pointer stored in the project. Tests compare records with it by identity, which
// tells a shared survey point from an equal copy.
PointPtr add_point(Host& h, const char* name, double e, double n)
{
    auto p = std::make_shared<Point>();
    p->name = QString::fromLatin1(name);
    p->east = E0 + e;
    p->north = N0 + n;
    h.project_.points.push_back(p);
    return p;
}

// Must mirror TenthMetreCanvas::world_to_screen, or clicks would miss their points. Mouse
// positions are whole pixels, so coordinates are rounded to 0.1 m; whole-metre points are hit
// exactly.
QPoint at(const PointPtr& p)
{
    return QPoint(int(std::lround((p->east - E0) * 10.0)), int(std::lround((N0 - p->north) * 10.0)));
}

// Sends a press alone, with no move or release, as a pick is made on the press.
void click(ReliefCaptureTool& t, const PointPtr& p)
{
    const QMouseEvent e(QEvent::MouseButtonPress, QPointF(at(p)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    t.press(e);
}

// Picks the upper edge, Finish, the lower edge, Finish.
void capture(ReliefCaptureTool& t, const std::vector<PointPtr>& upper, const std::vector<PointPtr>& lower)
{
    // Needs begin() called first and at least two points for each edge. With fewer, finish() stays
    // on the current edge, and later clicks would go to the wrong one.
    for (const PointPtr& p : upper)
        click(t, p);
    // The first finish only switches to the lower edge; the second one below stores the record and
    // ends the tool.
    t.finish();
    for (const PointPtr& p : lower)
        click(t, p);
    t.finish();
}

// Owns the host and view that the tool refers to, so it has to be declared before the tool and
// outlive it.
struct Fixture {
    Host h;
    NoView view;
    ReliefCaptureTool tool(ReliefKind kind)
    {
        // Returned as a temporary, so the tool is built directly in the caller's variable and is
        // never copied.
        return ReliefCaptureTool(&h, view, kind);
    }
};

// Strokes relative to the plan origin, rounded to the millimetre.
std::vector<std::array<double, 4>> local_strokes(const ReliefSymbolRecord& r)
{
    std::vector<std::array<double, 4>> out;
    // Differences of seven-digit coordinates carry a tiny binary error; rounding to 0.001 m
    // removes it, so that strokes can be compared with plain literals by ==.
    auto mm = [](double v) { return std::nearbyint(v * 1000.0) / 1000.0; };
    for (const ReliefStroke& s : r.strokes)
        out.push_back({mm(s.e1 - E0), mm(s.n1 - N0), mm(s.e2 - E0), mm(s.n2 - N0)});
    return out;
}

} // namespace

// The edges lie 4 m apart, so each stroke end shows the share of the gap its kind covers: cliff
// 0.75 (3.0 m), rock 0.15 (0.6 m), and the slopes 0.9 and 0.2 by turns (3.6 m and 0.8 m).
TEST(ReliefCapture, TenMetreBandGivesTheHachuresOfEachKind)
{
    struct Case {
        ReliefKind kind;
        std::vector<double> ends; // north of each stroke end, east 0, 2, ..., 10
    };
    const std::vector<Case> cases = {
        {ReliefKind::cliff, {-3.0, -3.0, -3.0, -3.0, -3.0, -3.0}},
        {ReliefKind::rock, {-0.6, -0.6, -0.6, -0.6, -0.6, -0.6}},
        {ReliefKind::slope, {-3.6, -0.8, -3.6, -0.8, -3.6, -0.8}},
        {ReliefKind::slope_fortified, {-3.6, -0.8, -3.6, -0.8, -3.6, -0.8}},
    };
    for (const Case& c : cases) {
        Host h;
        NoView view;
        const PointPtr u0 = add_point(h, "u0", 0, 0), u1 = add_point(h, "u1", 10, 0);
        const PointPtr l0 = add_point(h, "l0", 0, -4), l1 = add_point(h, "l1", 10, -4);
        ReliefCaptureTool t(&h, view, c.kind);
        t.begin();
        capture(t, {u0, u1}, {l0, l1});
        EXPECT_FALSE(t.active());
        ModelList<ReliefSymbolRecord>& list = relief_list(h.project_, c.kind);
        ASSERT_EQ(list.size(), 1u);
        // Vectors of pointers are compared, so the record must hold the picked survey points
        // themselves, not copies of them.
        EXPECT_EQ(list[0].upper, (std::vector<PointPtr>{u0, u1}));
        EXPECT_EQ(list[0].lower, (std::vector<PointPtr>{l0, l1}));
        std::vector<std::array<double, 4>> want;
        // Samples every 2 m along 10 m, both ends included, make six strokes.
        for (int i = 0; i < 6; ++i)
            want.push_back({2.0 * i, 0.0, 2.0 * i, c.ends[i]});
        EXPECT_EQ(local_strokes(list[0]), want) << relief_kind_row(c.kind).key_prefix;
        if (c.kind == ReliefKind::slope_fortified) {
            // Dots belong to the short strokes, samples 1, 3 and 5, hence east 2, 6 and 10. Each
            // sits 0.5 m past its stroke's end: 0.8 + 0.5 = 1.3 m below the upper edge.
            ASSERT_EQ(list[0].circles.size(), 3u);
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(list[0].circles[j].e - E0, 2.0 + 4.0 * j, 1e-9);
                EXPECT_NEAR(list[0].circles[j].n - N0, -1.3, 1e-9);
                EXPECT_DOUBLE_EQ(list[0].circles[j].r, 0.1);
            }
        } else {
            EXPECT_TRUE(list[0].circles.empty());
        }
        // The whole capture, both edges with what is generated from them, has to undo as one step.
        EXPECT_EQ(h.project_.undo_stack.size(), 1u);
    }
}

TEST(ReliefCapture, SamplesFollowThePathAndTargetsSpreadOverTheLowerEdge)
{
    {
        // 9 m edges: samples at 0, 2, 4, 6, 8, targets at 0, 2.25, 4.5, 6.75, 9.
        Fixture f;
        const PointPtr u0 = add_point(f.h, "u0", 0, 0), u1 = add_point(f.h, "u1", 9, 0);
        const PointPtr l0 = add_point(f.h, "l0", 0, -4), l1 = add_point(f.h, "l1", 9, -4);
        ReliefCaptureTool t = f.tool(ReliefKind::cliff);
        t.begin();
        capture(t, {u0, u1}, {l0, l1});
        ASSERT_EQ(f.h.project_.cliff_symbols.size(), 1u);
        const auto s = local_strokes(f.h.project_.cliff_symbols[0]);
        ASSERT_EQ(s.size(), 5u);
        const double targets[] = {0, 2.25, 4.5, 6.75, 9};
        for (int i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(s[i][0], 2.0 * i);
            // A cliff stroke goes 0.75 of the way to its target: sample 1 starts at 2 and aims at
            // 2.25, so it ends at 2.1875. The tolerance covers the millimetre rounding in
            // local_strokes.
            EXPECT_NEAR(s[i][2], 2.0 * i + 0.75 * (targets[i] - 2.0 * i), 1e-3);
        }
    }
    {
        // A bent upper edge carries the distance over the corner.
        Fixture f;
        const PointPtr a = add_point(f.h, "a", 0, 0), b = add_point(f.h, "b", 3, 0), c = add_point(f.h, "c", 3, 3);
        const PointPtr l0 = add_point(f.h, "l0", -5, -5), l1 = add_point(f.h, "l1", 8, -5);
        ReliefCaptureTool t = f.tool(ReliefKind::rock);
        t.begin();
        capture(t, {a, b, c}, {l0, l1});
        ASSERT_EQ(f.h.project_.rock_symbols.size(), 1u);
        const auto s = local_strokes(f.h.project_.rock_symbols[0]);
        ASSERT_EQ(s.size(), 4u);
        // The path is 3 + 3 = 6 m long, sampled at 0, 2, 4 and 6 m. The sample at 4 m lies 1 m
        // past the corner, at (3, 1); restarting the spacing at the corner would put it elsewhere.
        const double want[4][2] = {{0, 0}, {2, 0}, {3, 1}, {3, 3}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(s[i][0], want[i][0]);
            EXPECT_DOUBLE_EQ(s[i][1], want[i][1]);
        }
    }
}

TEST(ReliefCapture, HalfScaleHalvesSpacingAndDotsButNotTheGroundThresholds)
{
    Fixture f;
    // Set before the capture, because strokes and dots are generated when the lower edge is
    // finished. 1:500 gives a factor of 0.5 against the default used in the other tests.
    f.h.project_.survey_scale = QStringLiteral("500");
    const PointPtr u0 = add_point(f.h, "u0", 0, 0), u1 = add_point(f.h, "u1", 10, 0);
    const PointPtr l0 = add_point(f.h, "l0", 0, -4), l1 = add_point(f.h, "l1", 10, -4);
    ReliefCaptureTool t = f.tool(ReliefKind::slope_fortified);
    t.begin();
    capture(t, {u0, u1}, {l0, l1});
    ASSERT_EQ(f.h.project_.slope_fortified_symbols.size(), 1u);
    const ReliefSymbolRecord& r = f.h.project_.slope_fortified_symbols[0];
    // Spacing drops from 2 m to 1 m, so 10 m hold 11 samples. The short ones are the odd samples 1
    // to 9, which gives five dots, at half the radius.
    EXPECT_EQ(r.strokes.size(), 11u);
    ASSERT_EQ(r.circles.size(), 5u);
    for (int j = 0; j < 5; ++j) {
        EXPECT_NEAR(r.circles[j].e - E0, 1.0 + 2.0 * j, 1e-9);
        EXPECT_NEAR(r.circles[j].n - N0, -1.3, 1e-9); // 0.8 stroke + the 0.5 m offset
        EXPECT_DOUBLE_EQ(r.circles[j].r, 0.05);
    }
}

// The kinds differ on purpose when the same point is picked twice running, so a shared pick
// routine must keep this distinction.
TEST(ReliefCapture, RepeatedPickKeptByCliffSkippedBySlope)
{
    for (ReliefKind kind : {ReliefKind::cliff, ReliefKind::rock, ReliefKind::slope, ReliefKind::slope_fortified}) {
        Fixture f;
        const PointPtr a = add_point(f.h, "a", 0, 0), b = add_point(f.h, "b", 10, 0);
        ReliefCaptureTool t = f.tool(kind);
        t.begin();
        click(t, a);
        click(t, a);
        click(t, b);
        const bool keeps = kind == ReliefKind::cliff || kind == ReliefKind::rock;
        EXPECT_EQ(t.upper(), keeps ? (std::vector<PointPtr>{a, a, b}) : (std::vector<PointPtr>{a, b}));
    }
}

TEST(ReliefCapture, FinishNeedsTwoPointsAndUndoStaysOnTheCurrentEdge)
{
    Fixture f;
    const PointPtr a = add_point(f.h, "a", 0, 0), b = add_point(f.h, "b", 10, 0), c = add_point(f.h, "c", 0, -4);
    ReliefCaptureTool t = f.tool(ReliefKind::cliff);
    t.begin();
    EXPECT_EQ(f.h.status_text(), QString::fromUtf8("Режим Обрыв: постройте верхнюю бровку. ПКМ — меню."));
    click(t, a);
    // One point is no edge: finish neither moves on to the lower edge nor shows a box.
    t.finish();
    EXPECT_FALSE(t.on_lower());
    EXPECT_TRUE(f.h.boxes.isEmpty());
    click(t, b);
    t.finish();
    ASSERT_TRUE(t.on_lower());
    // The box appears once, on the step to the lower edge; the refused finish above must not have
    // added another.
    EXPECT_EQ(f.h.boxes, QStringList{QString::fromUtf8("Обрыв")});
    EXPECT_EQ(f.h.status_text(), QString::fromUtf8("Постройте нижнюю бровку. ПКМ — меню."));
    click(t, c);
    // Removes c, the only lower pick, so the next call meets an empty edge.
    t.undo_pick();
    t.undo_pick(); // the lower edge is empty: the upper one stays as it is
    EXPECT_TRUE(t.lower().empty());
    EXPECT_EQ(t.upper().size(), 2u);
    // Finishing with an empty lower edge stores nothing and keeps the tool running, so the user
    // can go on picking.
    t.finish();
    EXPECT_TRUE(t.active());
    EXPECT_TRUE(f.h.project_.cliff_symbols.empty());
}

TEST(ReliefCapture, SlopesShowNoBoxOnTheUpperFinish)
{
    Fixture f;
    const PointPtr a = add_point(f.h, "a", 0, 0), b = add_point(f.h, "b", 10, 0);
    ReliefCaptureTool t = f.tool(ReliefKind::slope);
    t.begin();
    click(t, a);
    click(t, b);
    // Same step to the lower edge as for a cliff, but announced without a message box.
    t.finish();
    EXPECT_TRUE(t.on_lower());
    EXPECT_TRUE(f.h.boxes.isEmpty());
}

TEST(ReliefCapture, ZeroGapMakesNoStrokeButKeepsTheAlternation)
{
    // The lower edge starts where the upper one does: sample 0 has no gap.
    Fixture f;
    const PointPtr u0 = add_point(f.h, "u0", 0, 0), u1 = add_point(f.h, "u1", 10, 0);
    const PointPtr l1 = add_point(f.h, "l1", 10, -10);
    ReliefCaptureTool t = f.tool(ReliefKind::slope_fortified);
    t.begin();
    // The first survey point serves both edges. Targets divide the lower edge into five equal
    // parts, so sample 1 at (2, 0) aims at (2, -2), a gap of 2 m straight south.
    capture(t, {u0, u1}, {u0, l1});
    ASSERT_EQ(f.h.project_.slope_fortified_symbols.size(), 1u);
    const ReliefSymbolRecord& r = f.h.project_.slope_fortified_symbols[0];
    // Six samples less the one without a gap.
    ASSERT_EQ(r.strokes.size(), 5u);
    // The first stroke made is sample 1's: short (0.2 of a gap over 2 m), with its dot.
    const double dx = r.strokes[0].e2 - r.strokes[0].e1, dy = r.strokes[0].n2 - r.strokes[0].n1;
    EXPECT_NEAR(r.strokes[0].e1 - E0, 2.0, 1e-9);
    // Expected length is 0.2 x 2 = 0.4 m. If the alternation counted strokes made instead of
    // samples, this first stroke would be a long one of 0.9 x 2 = 1.8 m.
    EXPECT_NEAR(std::hypot(dx, dy), 0.2 * std::hypot(0.0, 2.0), 1e-9);
    EXPECT_EQ(r.circles.size(), 3u);
}

// Creating a cliff also adds a structural line tied to it, its companion. Undo, redo and delete
// must each find the companion of the right cliff.
TEST(ReliefCommands, CliffCreateUndoRedoLeavesExactlyItsOwnCompanion)
{
    Host h;
    const PointPtr a = add_point(h, "a", 0, 0), b = add_point(h, "b", 10, 0);
    const PointPtr c = add_point(h, "c", 0, -4), d = add_point(h, "d", 10, -4);
    ReliefSymbolRecord r;
    r.upper = {a, b};
    r.lower = {c, d};
    ASSERT_TRUE(h.execute_command(std::make_unique<ReliefCreateCommand>(h, ReliefKind::cliff, r)));
    ReliefSymbolRecord other;
    // The same four points with the edges swapped, so the two companions can be told apart only by
    // which edge is the upper one.
    other.upper = {c, d};
    other.lower = {a, b};
    ASSERT_TRUE(h.execute_command(std::make_unique<ReliefCreateCommand>(h, ReliefKind::cliff, other)));
    auto companions_of = [&](const ReliefSymbolRecord& x) {
        int n = 0;
        for (const StructuralLineEntry& e : h.project_.structural_lines)
            n += is_cliff_companion_of(e, x) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(companions_of(r), 1);
    EXPECT_EQ(companions_of(other), 1);
    h.undo_last();
    EXPECT_EQ(companions_of(other), 0);
    h.redo_last();
    EXPECT_EQ(companions_of(other), 1);
    // The total catches a stray line that neither count above would see.
    EXPECT_EQ(h.project_.structural_lines.size(), 2u);
    // Deleting cliff 1 takes its own companion, not cliff 0's (which sits first).
    ASSERT_TRUE(h.execute_command(std::make_unique<ReliefDeleteCommand>(h, ReliefKind::cliff, 1)));
    EXPECT_EQ(companions_of(r), 1);
    EXPECT_EQ(companions_of(other), 0);
    // Undoing a deletion has to bring back the cliff and its companion together.
    h.undo_last();
    EXPECT_EQ(companions_of(other), 1);
    EXPECT_EQ(h.project_.cliff_symbols.size(), 2u);
}

TEST(ReliefCommands, DeleteRenumbersTheKindsKeysAndUndoRestoresThem)
{
    Host h;
    // Builds a record straight from new points; pushing it without a command means no undo entries
    // and no companions get in the way.
    auto rec = [&](double x) {
        ReliefSymbolRecord r;
        r.upper = {add_point(h, "", x, 0), add_point(h, "", x + 5, 0)};
        r.lower = {add_point(h, "", x, -2), add_point(h, "", x + 5, -2)};
        return r;
    };
    for (int i = 0; i < 3; ++i) {
        h.project_.slope_symbols.push_back(rec(10.0 * i));
        h.project_.cliff_symbols.push_back(rec(10.0 * i));
    }
    auto& ov = h.project_.scene_object_style_overrides;
    auto key = [](const char* kind, std::vector<SceneObjectKey::Item> items) { return scene_key(kind, std::move(items)); };
    const DataMap red{{"color", DataValue(QStringLiteral("#ff0000"))}};
    const DataMap blue{{"color", DataValue(QStringLiteral("#0000ff"))}};
    // Keys carry the symbol's list index, so deleting slope 1 must leave index 0 alone, drop the
    // keys of index 1 and turn index 2 into 1. The cliff key with index 2 checks that other kinds
    // are not renumbered.
    ov.set(key("slope_symbol", {qint64(0), "upper"}), red);
    ov.set(key("slope_symbol", {qint64(1), "stroke", qint64(3)}), blue);
    ov.set(key("slope_symbol", {qint64(2), "lower"}), red);
    ov.set(key("cliff_symbol", {qint64(2), "upper"}), blue);
    // A copy taken before the deletion, since the command changes the live map.
    const std::vector<SceneStyleOverrideMap::Entry> before = ov.entries();
    ASSERT_TRUE(h.execute_command(std::make_unique<ReliefDeleteCommand>(h, ReliefKind::slope, 1)));
    EXPECT_EQ(h.project_.slope_symbols.size(), 2u);
    EXPECT_EQ(ov.size(), 3u);
    EXPECT_TRUE(ov.contains(key("slope_symbol", {qint64(0), "upper"})));
    EXPECT_TRUE(ov.contains(key("slope_symbol", {qint64(1), "lower"})));
    EXPECT_TRUE(ov.contains(key("cliff_symbol", {qint64(2), "upper"})));
    EXPECT_FALSE(ov.contains(key("slope_symbol", {qint64(1), "stroke", qint64(3)})));
    h.undo_last();
    ASSERT_EQ(ov.size(), 4u);
    // Compares keys and styles but not their order in the map.
    for (const auto& [k, style] : before) {
        ASSERT_TRUE(ov.contains(k));
        EXPECT_EQ(*ov.find(k), style);
    }
    // An index outside the list changes nothing and is not recorded.
    EXPECT_FALSE(h.execute_command(std::make_unique<ReliefDeleteCommand>(h, ReliefKind::slope, 7)));
    EXPECT_EQ(h.project_.slope_symbols.size(), 3u);
}

TEST(ReliefCommands, CreateUndoRefusesWhenItsRecordIsNoLongerAtItsPlace)
{
    Host h;
    ReliefSymbolRecord r;
    r.upper = {add_point(h, "a", 0, 0), add_point(h, "b", 1, 0)};
    r.lower = {add_point(h, "c", 0, -1), add_point(h, "d", 1, -1)};
    ReliefCreateCommand cmd(h, ReliefKind::rock, r);
    // Run directly rather than through the host, so nothing stands between the test and the
    // exception thrown by undo().
    cmd.execute();
    h.project_.rock_symbols.clear();
    ReliefSymbolRecord stranger = r;
    stranger.upper = {r.lower[0], r.lower[1]};
    // The stranger takes the same index in a list of the same length, so only comparing the record
    // itself can reveal the swap.
    h.project_.rock_symbols.push_back(stranger);
    EXPECT_THROW(cmd.undo(), std::runtime_error);
    // The refusal must come before any change: the stranger is still there, untouched.
    ASSERT_EQ(h.project_.rock_symbols.size(), 1u);
    EXPECT_EQ(h.project_.rock_symbols[0].upper, stranger.upper);
}

// Companions live only in memory. Leaving one out of the file shifts the lines after it, so their
// keys must shift too, while reopened cliffs have to find their survey points again.
TEST(ReliefCommands, SavedProjectHasNoCompanionAndReopensOnItsSurveyPoints)
{
    Host h;
    const PointPtr a = add_point(h, "a", 0, 0), b = add_point(h, "b", 10, 0);
    const PointPtr c = add_point(h, "c", 0, -4), d = add_point(h, "d", 10, -4);
    // A structural line before the cliff keeps its place.
    StructuralLine line;
    line.base = {a, d};
    // Takes index 0, which puts the cliff's companion at index 1 and the later line at index 2.
    h.project_.structural_lines.push_back(line);
    NoView view;
    ReliefCaptureTool t(&h, view, ReliefKind::cliff);
    t.begin();
    capture(t, {a, b}, {c, d});
    ASSERT_EQ(h.project_.cliff_symbols.size(), 1u);
    ASSERT_EQ(h.project_.structural_lines.size(), 2u);
    // A line after the companion, with a hidden key and an override of its own.
    StructuralLine later;
    later.base = {b, c};
    h.project_.structural_lines.push_back(later);
    h.project_.deleted_scene_object_keys.insert(scene_key("struct_line", {qint64(2)}));
    h.project_.scene_object_style_overrides.set(scene_key("struct_line", {qint64(2)}),
                                                DataMap{{"color", DataValue(QStringLiteral("#00ff00"))}});
    // A detached vertex 2 mm off its survey point stays detached.
    h.project_.cliff_symbols[0].lower[1] = std::make_shared<Point>(*d);
    h.project_.cliff_symbols[0].lower[1]->east += 0.002;

    const QByteArray text = project::write_project_document(h.project_.to_model(false), project::WriteForm::Save,
                                                            QStringLiteral("2026-12-27 12:00:00"));
    project::ReadResult back = project::read_project_document(text, QString());
    // Three lines in memory, two in the file: the companion is gone and both plain lines remain.
    ASSERT_EQ(back.model.structural_lines.size(), 2u);
    for (const StructuralLineEntry& e : back.model.structural_lines) {
        ASSERT_TRUE(std::holds_alternative<StructuralLine>(e));
        EXPECT_EQ(std::get<StructuralLine>(e).base.size(), 2u);
    }
    // The later line's keys follow it to its place in the file.
    ASSERT_EQ(back.model.style_overrides.size(), 1u);
    // Index 2 has become 1, because the companion before the line was not written. A key left at 2
    // would point past the end of the list.
    EXPECT_EQ(back.model.style_overrides[0].key, (DataList{DataValue("struct_line"), DataValue(1)}));
    ASSERT_EQ(back.model.hidden_keys.size(), 1u);
    EXPECT_EQ(back.model.hidden_keys[0].key, (DataList{DataValue("struct_line"), DataValue(1)}));
    const ReliefSymbolRecord& r = back.model.relief[0].at(0);
    const auto& pts = back.model.points;
    // Looks among the reopened points, as reading creates new objects and the pointers from before
    // the save no longer apply.
    auto named = [&](const char* n) {
        for (const PointPtr& p : pts)
            if (p->name == QLatin1String(n))
                return p;
        return PointPtr();
    };
    // Identity again: an equal copy would fail here, and would not follow its survey point when
    // that is moved.
    EXPECT_EQ(r.upper[0], named("a"));
    EXPECT_EQ(r.upper[1], named("b"));
    EXPECT_EQ(r.lower[0], named("c"));
    EXPECT_NE(r.lower[1], named("d"));
    // The 2 mm offset has to survive the round trip, neither snapped to the point nor rounded
    // away.
    EXPECT_NEAR(r.lower[1]->east - E0, 10.002, 1e-9);
}
