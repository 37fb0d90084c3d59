// Select and its grip drag as tools on a plain workbench and a plain view: the view's
// scene is a hand-made list of objects at survey coordinates (1 px is 0.1 m), its hit
// test the nearest grip within 18 px, its grips those of the selected objects within
// 12 px. The expected positions follow from the mapping and the moves.
#include "common/plain_bench.h"
#include "model/element_keys.h"
#include "canvas/element_geometry.h"
#include "selection/control_handle.h"
#include "selection/grip_drag_state.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "selection/select_tool.h"
#include "selection/selection.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// East and north of the site's corner. Expected positions are written as offsets from it, in
// metres.
constexpr double kE = 7400000.0, kN = 6172000.0;

// Stands in for the canvas. The tests fill `objects` and `sel` directly, and the overrides either
// answer from them or note that they were called, so the tool's requests can be checked in order
// without any painting.
class SceneView : public PlainToolView {
public:
    explicit SceneView(Workbench& bench) : PlainToolView(bench) {}
    Selection sel;
    // Nothing in the view rebuilds these when a record changes, so during a drag the grips stay
    // where they were at the press.
    std::vector<std::shared_ptr<SceneObject>> objects;
    // True from the start, so a test can click at once without entering the mode first.
    bool select_running = true;
    int selection_changes = 0;

    bool active_tool_is(ToolId id) const override { return select_running && id == ToolId::edit_select; }
    // The mode frame's calls, in order.
    std::vector<QString> calls;
    // Starting any other tool also ends Select here, as one flag stands for the running tool.
    void activate_tool(ToolId id) override
    {
        calls.push_back(QStringLiteral("activate %1").arg(int(id)));
        select_running = id == ToolId::edit_select;
    }
    void deactivate_tool(ToolId id) override
    {
        calls.push_back(QStringLiteral("deactivate %1").arg(int(id)));
        if (id == ToolId::edit_select)
            select_running = false;
    }
    void start_window_pick() override { calls.push_back(QStringLiteral("lay window")); }
    void end_window_pick() override { calls.push_back(QStringLiteral("lift window")); }
    void invalidate_selectable_objects() override { calls.push_back(QStringLiteral("drop selectable")); }
    void invalidate_scene_order() override { calls.push_back(QStringLiteral("scene order")); }
    void update_cursor() override { calls.push_back(QStringLiteral("cursor")); }
    Selection* selection() override { return &sel; }
    // Counted apart from `calls`, so the tests that compare the whole call list need not know when
    // the selection was reported.
    void selection_changed() override { ++selection_changes; }
    // `best_d` shrinks with each nearer grip, which leaves the nearest one; at equal distance the
    // later object wins. Nothing within 18 px gives null.
    std::shared_ptr<const SceneObject> hit_test(const QPointF& p) override
    {
        std::shared_ptr<const SceneObject> best;
        double best_d = 18.0;
        for (const auto& o : objects)
            for (const QPointF& g : o->control_points)
                if (const double d = std::hypot(g.x() - p.x(), g.y() - p.y()); d <= best_d) {
                    best_d = d;
                    best = o;
                }
        return best;
    }
    // The reach is shorter than that of hit_test on purpose for the tests: a press 15 px from a
    // grip finds the object but no grip, so it is a click on the object and not the start of a
    // drag.
    std::optional<ControlHandle> grip_at(const QPointF& p) override
    {
        std::optional<ControlHandle> best;
        double best_d = 12.0;
        for (const auto& o : objects) {
            const auto& keys = sel.selected_scene_object_keys;
            // An object that is not selected shows no grips, so a press on its vertex can only
            // select it.
            if (std::find(keys.begin(), keys.end(), o->key) == keys.end())
                continue;
            for (std::size_t i = 0; i < o->control_points.size(); ++i)
                if (const double d = std::hypot(o->control_points[i].x() - p.x(), o->control_points[i].y() - p.y());
                    d <= best_d) {
                    best_d = d;
                    best = ControlHandle{o, static_cast<int>(i), o->control_points[i]};
                }
        }
        return best;
    }
    // An object counts only if all its grips are inside. One without grips would count for any
    // window, since all_of is true for an empty range.
    std::vector<SceneObjectKey> keys_inside(const QRect& r) override
    {
        std::vector<SceneObjectKey> out;
        for (const auto& o : objects)
            if (std::all_of(o->control_points.begin(), o->control_points.end(),
                            [&](const QPointF& g) { return QRectF(r).contains(g); }))
                out.push_back(o->key);
        return out;
    }
};

// The members are built in the order they are declared: the view needs the bench, `view` refers to
// what `owned` holds, and the tool takes both. Moving one up would hand out something not yet
// built.
struct Site {
    PlainBench bench;
    std::unique_ptr<SceneView> owned = std::make_unique<SceneView>(bench);
    SceneView& view = *owned;
    SelectTool tool{&bench, view};
    DrawElementPtr line;

    Site()
    {
        // This point gets no scene object, so the line is the only thing a click or a window can
        // find.
        bench.project().points.push_back(make_point("1", kN, kE, 150.0));
        // An L of two 10 m sides. At 0.1 m to the pixel, the second grip is 100 px right of the
        // first and the third 100 px above the second, far enough apart for no grip to be mistaken
        // for another.
        line = std::make_shared<DrawElement>(
            "polyline", DataMap{{"points", DataList{DataValue::pair(kE, kN), DataValue::pair(kE + 10.0, kN),
                                                     DataValue::pair(kE + 10.0, kN + 10.0)}}});
        bench.project().draw_elements.push_back(line);
        // The scene object is made once from the record's vertices, with the grips in the same
        // order, so grip i belongs to vertex i.
        auto o = std::make_shared<SceneObject>();
        o->key = scene_key("draw", {qint64(line->uid)});
        o->shape = QStringLiteral("polyline");
        for (const QPointF& en : vertices())
            o->control_points.push_back(*view.world_to_screen(en));
        o->points = o->control_points;
        view.objects.push_back(o);
    }
    // Read afresh from the record at each call, so it shows what a drag has written, while grip()
    // keeps giving the place on screen from before.
    std::vector<QPointF> vertices() const
    {
        std::vector<QPointF> out;
        for (const DataValue* v : element_geometry::items_of(line->data.find(element_keys::points)))
            out.push_back(*element_geometry::xy_of(v));
        return out;
    }
    QPoint grip(int i) const { return view.objects[0]->control_points[static_cast<std::size_t>(i)].toPoint(); }
    const SceneObjectKey& key() const { return view.objects[0]->key; }
    // The event goes straight to the tool. `held` is the state of the buttons after the event, so
    // a release of the only button has to pass NoButton.
    void mouse(QEvent::Type type, const QPoint& pos, Qt::MouseButtons held = Qt::LeftButton)
    {
        const QMouseEvent e(type, QPointF(pos), Qt::LeftButton, held, Qt::NoModifier);
        if (type == QEvent::MouseButtonPress)
            tool.press(e);
        else if (type == QEvent::MouseMove)
            tool.move(e);
        else
            tool.release(e);
    }
    // Empty both when no message was ever sent and when the last one was an empty text.
    QString status() const { return bench.status_messages.empty() ? QString() : bench.status_messages.back().text; }
};

} // namespace

TEST(SelectTool, ClicksAddAndDropTheObjectAndAClickOnNothingEmptiesTheSelection)
{
    Site s;
    s.tool.start();
    EXPECT_TRUE(s.view.sel.empty());
    // A click 5 px beside the middle vertex takes the line; the count keeps the mode's keys.
    s.mouse(QEvent::MouseButtonPress, s.grip(1) + QPoint(5, 0));
    // The press was within a grip's 12 px, but the line was not selected yet, so grip_at had
    // nothing to offer and the press selected the line.
    ASSERT_EQ(s.view.sel.selected_scene_object_keys, std::vector<SceneObjectKey>{s.key()});
    EXPECT_EQ(s.status(), QStringLiteral("Выбрано: 1 — ЛКМ: добавить/снять, ПКМ: меню, Esc: сброс"));
    // A click 15 px from a grip (on the object, off its grips) drops it, the next takes it
    // again, and a click on nothing (42 px off) empties the selection.
    s.mouse(QEvent::MouseButtonPress, s.grip(0) + QPoint(0, 15));
    // 15 px lies between the 12 px of grip_at and the 18 px of hit_test, so this press toggles the
    // line. The next one is at the same place and brings it back, with no release in between.
    EXPECT_TRUE(s.view.sel.empty());
    s.mouse(QEvent::MouseButtonPress, s.grip(0) + QPoint(0, 15));
    EXPECT_EQ(s.view.sel.size(), 1u);
    s.mouse(QEvent::MouseButtonPress, s.grip(0) + QPoint(-30, 30));
    EXPECT_TRUE(s.view.sel.empty());
    EXPECT_EQ(s.status(), QStringLiteral("Выбрано: 0 — ЛКМ: добавить/снять, ПКМ: меню, Esc: сброс"));
    // Outside Select an empty selection shows nothing.
    s.view.select_running = false;
    // The last message was the count of 0, so the status can only be empty now if the call
    // replaced it.
    s.tool.show_count();
    EXPECT_EQ(s.status(), QString());
}

TEST(SelectTool, TheWindowTakesWhatLiesWhollyInsideAndTheStopEmptiesTheSelection)
{
    Site s;
    s.tool.start_window();
    EXPECT_EQ(s.status(), QStringLiteral("Выбрать рамкой: укажите первый угол"));
    // A window over two of the three vertices takes nothing; over all three, the line.
    s.tool.take_window(QRect(s.grip(0) - QPoint(5, 5), s.grip(1) + QPoint(5, 5)));
    EXPECT_TRUE(s.view.sel.empty());
    // Screen y grows downwards and the third vertex is the northernmost, so it gives the top of
    // the window and the first vertex gives the bottom.
    s.tool.take_window(QRect(QPoint(s.grip(0).x() - 5, s.grip(2).y() - 5), QPoint(s.grip(2).x() + 5, s.grip(0).y() + 5)));
    EXPECT_EQ(s.view.sel.selected_scene_object_keys, std::vector<SceneObjectKey>{s.key()});
    s.tool.stop();
    EXPECT_TRUE(s.view.sel.empty());
}

TEST(SelectTool, AGripDragMovesTheVertexAndLeavesOneUndoStep)
{
    Site s;
    // Selected beforehand, because only then does the press below find a grip and begin a drag.
    s.view.sel.selected_scene_object_keys = {s.key()};
    const std::vector<QPointF> before = s.vertices();
    // Press on the middle grip, two moves, release: 20 px right and 30 px up is 2 m east
    // and 3 m north of where the press was.
    s.mouse(QEvent::MouseButtonPress, s.grip(1));
    ASSERT_TRUE(s.tool.grip_drag().in_progress());
    s.mouse(QEvent::MouseMove, s.grip(1) + QPoint(10, -10));
    // The shift is measured from the press, not added up over the moves: the sum of both would be
    // 30 px and 40 px, or 3 m and 4 m, while the vertex must end 2 m east and 3 m north.
    s.mouse(QEvent::MouseMove, s.grip(1) + QPoint(20, -30));
    s.mouse(QEvent::MouseButtonRelease, s.grip(1) + QPoint(20, -30), Qt::NoButton);
    EXPECT_FALSE(s.tool.grip_drag().in_progress());
    const std::vector<QPointF> moved{before[0], before[1] + QPointF(2.0, 3.0), before[2]};
    EXPECT_EQ(s.vertices(), moved);
    // Two moves and a release still make one step, so a single undo takes back the whole drag.
    ASSERT_EQ(s.bench.project().undo_stack.size(), 1u);
    EXPECT_EQ(s.bench.project().undo_stack.back()->name(), QStringLiteral("Редактирование (Выбор)"));
    // The selection stays; undo and redo swap the vertex.
    EXPECT_EQ(s.view.sel.size(), 1u);
    ASSERT_TRUE(s.bench.undo_last());
    EXPECT_EQ(s.vertices(), before);
    ASSERT_TRUE(s.bench.redo_last());
    EXPECT_EQ(s.vertices(), moved);
}

TEST(SelectTool, TheStopDuringADragPutsTheRecordBackUnrecorded)
{
    Site s;
    s.view.sel.selected_scene_object_keys = {s.key()};
    const std::vector<QPointF> before = s.vertices();
    s.mouse(QEvent::MouseButtonPress, s.grip(2));
    s.mouse(QEvent::MouseMove, s.grip(2) + QPoint(40, 0));
    // The record follows the pointer while the button is down: 40 px to the right has already put
    // the vertex 4 m east. That is why a stop has something to put back.
    EXPECT_NE(s.vertices(), before);
    s.tool.stop();
    EXPECT_FALSE(s.tool.grip_drag().in_progress());
    EXPECT_EQ(s.vertices(), before);
    // An undo step here would offer to take back a change that no longer exists.
    EXPECT_TRUE(s.bench.project().undo_stack.empty());
    EXPECT_TRUE(s.view.sel.empty());
}

TEST(SelectTool, TheModeStartsOverAnEmptySelectionAndItsEndLiftsTheWindowAndPutsADragBack)
{
    Site s;
    // The selection left from before the mode shows that entering clears it, not merely that it
    // starts empty.
    s.view.select_running = false;
    s.view.sel.selected_scene_object_keys = {s.key()};
    s.tool.enter();
    // The view notes tools by the number of their id, so the expected text is built from the same
    // number.
    const QString select = QString::number(int(ToolId::edit_select));
    EXPECT_EQ(s.view.calls, (std::vector<QString>{"activate " + select, QStringLiteral("cursor")}));
    EXPECT_TRUE(s.view.sel.empty());
    EXPECT_EQ(s.status(), QStringLiteral("Выбрано: 0 — ЛКМ: добавить/снять, ПКМ: меню, Esc: сброс"));

    // The mode ends during a drag with a window pick laid.
    s.view.sel.selected_scene_object_keys = {s.key()};
    const std::vector<QPointF> before = s.vertices();
    s.mouse(QEvent::MouseButtonPress, s.grip(0));
    s.mouse(QEvent::MouseMove, s.grip(0) + QPoint(0, 50));
    // Makes sure the record has really changed, or the check that it is put back would prove
    // nothing.
    ASSERT_NE(s.vertices(), before);
    s.tool.start_window();
    // Forgets the calls made so far, so the list below holds those of leave() alone.
    s.view.calls.clear();
    s.tool.leave();
    // The whole list is compared, so the order counts and so does any extra call: the window pick
    // is lifted before the tool is deactivated, and the cursor comes last.
    EXPECT_EQ(s.view.calls, (std::vector<QString>{QStringLiteral("lift window"), "deactivate " + select,
                                                  QStringLiteral("drop selectable"), QStringLiteral("cursor")}));
    EXPECT_FALSE(s.view.select_running);
    EXPECT_FALSE(s.tool.grip_drag().in_progress());
    EXPECT_EQ(s.vertices(), before);
    EXPECT_TRUE(s.bench.project().undo_stack.empty());
    EXPECT_TRUE(s.view.sel.empty());
    EXPECT_EQ(s.status(), QString());
}

TEST(SelectTool, TheDrawOrderMoveSetsEachSelectedKeyOnceAndIsNoCommand)
{
    // None of these keys has an object in the view, as the move works on the keys alone.
    const SceneObjectKey a = scene_key("draw", {qint64(1)}), b = scene_key("point", {QStringLiteral("7")}),
                         c = scene_key("contour", {qint64(0), qint64(2)});
    struct Case {
        const char* requested;
        const char* stored;  // empty: nothing changes
    };
    // The short words are other names for the stored buckets, which are accepted under their own
    // names too. An unknown or empty word must leave everything as it was.
    const Case cases[] = {{"front", "above_points"},
                          {"above_points", "above_points"},
                          {"back", "below_contours"},
                          {"below_contours", "below_contours"},
                          {"sideways", ""},
                          {"", ""}};
    for (const Case& k : cases) {
        // A new site for each row, so counters, messages and the undo stack start from nothing.
        Site s;
        // `a` already has a bucket; `b` is selected twice.
        auto& z = s.bench.project().scene_object_z_orders;
        // In the two rows that store below_contours, `a` already has the requested bucket and is
        // still counted as moved.
        z = {{a, QStringLiteral("below_contours")}};
        s.view.sel.selected_scene_object_keys = {b, a, c, b};
        // Cleared just before the call, so a set flag afterwards could only come from the move.
        s.bench.project().project_dirty = false;
        s.tool.move_to_bucket(QString::fromLatin1(k.requested));
        const QString stored = QString::fromLatin1(k.stored);
        if (stored.isEmpty()) {
            EXPECT_EQ(z, (std::vector<std::pair<SceneObjectKey, QString>>{{a, QStringLiteral("below_contours")}}))
                << k.requested;
            EXPECT_EQ(s.view.selection_changes, 0) << k.requested;
            EXPECT_EQ(s.status(), QString()) << k.requested;
            continue;
        }
        // In place for the key that had a bucket, appended in selection order for the others.
        EXPECT_EQ(z, (std::vector<std::pair<SceneObjectKey, QString>>{{a, stored}, {b, stored}, {c, stored}}))
            << k.requested;
        // Four keys are selected but `b` is there twice, so three are moved. Only the start of the
        // text is compared because the time at its end differs from run to run.
        EXPECT_TRUE(s.status().startsWith(QStringLiteral("Z-перенос '%1': выбрано=4, перенесено=3, время=").arg(stored)))
            << s.status().toStdString();
        // The view drops what the buckets order, the selection is kept, and nothing is recorded.
        EXPECT_EQ(s.view.calls, (std::vector<QString>{QStringLiteral("scene order"), QStringLiteral("drop selectable")}))
            << k.requested;
        EXPECT_EQ(s.view.selection_changes, 1) << k.requested;
        // The double `b` is skipped while moving but not taken out of the selection, which keeps
        // its four entries.
        EXPECT_EQ(s.view.sel.size(), 4u) << k.requested;
        EXPECT_TRUE(s.bench.project().undo_stack.empty()) << k.requested;
        EXPECT_FALSE(s.bench.project().project_dirty) << k.requested;
    }
}
