// Connect, Split and Smooth polyline as tools on a plain workbench and a plain view: the
// view keeps a selection and the active tool id, its line pick is the nearest vertex of a
// hand-made list of objects at survey coordinates (1 px is 0.1 m). The expected records
// follow from the picked positions.
#include "common/mode_tool_view.h"
#include "edit/boundary_edit_tool.h"
#include "edit/edit_tools.h"
#include "model/element_keys.h"
#include "canvas/element_geometry.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "selection/selection.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace ek = element_keys;
using Path = std::vector<QPointF>;

// Large survey-like offsets make the tests run at magnitudes where rounding shows, unlike
// coordinates near zero.
constexpr double kE = 7400000.0, kN = 6172000.0;

// Stands in for the canvas. It counts refresh requests, so a test can check that an edit asked for
// a redraw.
class PickView : public ModeToolView {
public:
    using ModeToolView::ModeToolView;
    int refreshes = 0;
    void refresh_after_edit() override { ++refreshes; }
};

// The object with a vertex within 10 px of the press.
class PickLines : public LineEditView {
public:
    explicit PickLines(Workbench& bench) : bench_(bench) {}
    std::vector<std::shared_ptr<SceneObject>> objects;
    std::shared_ptr<const SceneObject> nearest_line_object(const QPointF& s) override
    {
        // The first object in insertion order with a vertex in reach wins, even if a later one is
        // closer. At a vertex shared by two lines, the line added first is returned. The limit of
        // 10 px is 1 m here, and a press on the middle of a long segment finds nothing.
        for (const auto& o : objects)
            for (const QPointF& g : o->control_points)
                if (std::hypot(g.x() - s.x(), g.y() - s.y()) <= 10.0)
                    return o;
        return nullptr;
    }
    // No object here is a boundary, so the tools work on drawing elements only.
    std::optional<BoundarySpec> boundary_of(const SceneObject&) override { return std::nullopt; }
    std::optional<QPointF> press_world(const QPointF& s) override { return PlainToolView::world_at(bench_, s); }

private:
    Workbench& bench_;
};

// The order of the members matters: view and lines are constructed with a reference to bench, so
// bench has to be declared before them.
struct Site {
    PlainBench bench;
    PickView view{bench};
    PickLines lines{bench};

    Site() { bench.project().points.push_back(make_point("1", kN, kE, 150.0)); }
    // Divides by the scale and flips y, because northing grows upwards and screen y downwards. An
    // offset of (10, 5) m moves the point 100 px right and 50 px up.
    static QPointF screen(QPointF en) { return {en.x() / PlainToolView::kMetresPerPixel, -en.y() / PlainToolView::kMetresPerPixel}; }
    static QPointF at(double de, double dn) { return {kE + de, kN + dn}; }
    // A polyline drawing element and its pickable object.
    DrawElementPtr polyline(const Path& path)
    {
        // The path is stored twice: in world coordinates in the element, which the tools edit, and
        // in screen coordinates in the pickable object. The object is not rebuilt after an edit,
        // so later presses still hit the original vertices.
        DataList pts;
        for (const QPointF& p : path)
            pts.push_back(DataValue::pair(p.x(), p.y()));
        auto e = std::make_shared<DrawElement>(ek::type_polyline, DataMap{{ek::points, pts}});
        bench.project().draw_elements.push_back(e);
        auto o = std::make_shared<SceneObject>();
        // The key carries the element's uid, which links a picked object to its record.
        o->key = scene_key("draw", {qint64(e->uid)});
        o->shape = QStringLiteral("polyline");
        for (const QPointF& p : path)
            o->control_points.push_back(screen(p));
        o->points = o->control_points;
        lines.objects.push_back(o);
        return e;
    }
    static SceneObjectKey key_of(const DrawElementPtr& e) { return scene_key("draw", {qint64(e->uid)}); }
    // Expects well-formed coordinate pairs, as each one is dereferenced without a check.
    static Path path_of(const DrawElementPtr& e)
    {
        Path out;
        for (const DataValue* v : element_geometry::items_of(e->data.find(ek::points)))
            out.push_back(*element_geometry::xy_of(v));
        return out;
    }
    static QMouseEvent press(QPointF en)
    {
        return QMouseEvent(QEvent::MouseButtonPress, screen(en), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    }
    // The latest message, or an empty string if none was posted.
    QString status() const { return bench.status_messages.empty() ? QString() : bench.status_messages.back().text; }
};

TEST(LinePickTools, ConnectJoinsTwoPicksAtTheirSharedEndAndUndoPutsBothBack)
{
    Site s;
    const Path first{Site::at(0, 0), Site::at(10, 0)};
    const DrawElementPtr a = s.polyline(first);
    const DrawElementPtr b = s.polyline({Site::at(10, 0), Site::at(10, 10)});
    const DrawElementPtr c = s.polyline({Site::at(30, 0), Site::at(40, 0)});
    ConnectTool tool(&s.bench, s.view, s.lines);

    // A refusal ends the mode with the selection it found.
    const std::vector<SceneObjectKey> found{Site::key_of(c)};
    // Line c is selected beforehand to show that starting Connect sets the selection aside and
    // does not take c as the first pick.
    s.view.sel.selected_scene_object_keys = found;
    tool.start();
    EXPECT_EQ(s.view.active, ToolId::edit_connect);
    EXPECT_TRUE(s.view.sel.empty());
    EXPECT_TRUE(tool.press(Site::press(Site::at(0, 0))));
    EXPECT_EQ(*tool.edit_connect_stage, QStringLiteral("second"));
    EXPECT_EQ(s.view.sel.selected_scene_object_keys, std::vector<SceneObjectKey>{Site::key_of(a)});
    // (40, 0) is an end of c, which shares no end with a, so the join is refused and the earlier
    // selection comes back.
    EXPECT_TRUE(tool.press(Site::press(Site::at(40, 0))));
    EXPECT_EQ(s.status(), QStringLiteral("Линии не имеют общего конца или не поддерживаются."));
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_FALSE(tool.edit_connect_stage);
    EXPECT_EQ(s.view.sel.selected_scene_object_keys, found);
    ASSERT_EQ(s.bench.project().draw_elements.size(), 3u);

    // The first pick fixes the direction; the second record goes.
    s.view.sel.selected_scene_object_keys.clear();
    tool.start();
    EXPECT_TRUE(tool.press(Site::press(Site::at(0, 0))));
    // Counted before the second press, so the check covers just the entry that the join adds.
    const std::size_t history = s.bench.project().undo_stack.size();
    // (10, 10) belongs to b alone. A press on the shared vertex (10, 0) would find a again,
    // because a was added first.
    EXPECT_TRUE(tool.press(Site::press(Site::at(10, 10))));
    ASSERT_EQ(s.bench.project().undo_stack.size(), history + 1);
    EXPECT_EQ(s.bench.project().undo_stack.back()->className(), QStringLiteral("ConnectLineCommand"));
    ASSERT_EQ(s.bench.project().draw_elements.size(), 2u);
    // The joined path stays in a's record, and the shared vertex (10, 0) appears once.
    EXPECT_EQ(Site::path_of(a), (Path{Site::at(0, 0), Site::at(10, 0), Site::at(10, 10)}));
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_TRUE(s.view.sel.empty());
    EXPECT_GE(s.view.refreshes, 1);

    ASSERT_TRUE(s.bench.undo_last());
    ASSERT_EQ(s.bench.project().draw_elements.size(), 3u);
    EXPECT_EQ(Site::path_of(a), first);
    // The same object has to return to its old place in the list, not a copy at the end.
    EXPECT_EQ(s.bench.project().draw_elements[1], b);
}

TEST(LinePickTools, SplitOfTheSelectedLineTakesThePartBetweenTheTwoPoints)
{
    Site s;
    const DrawElementPtr line = s.polyline({Site::at(0, 0), Site::at(100, 0)});
    SplitTool tool(&s.bench, s.view, s.lines);
    s.view.sel.selected_scene_object_keys = {Site::key_of(line)};
    tool.start();
    EXPECT_EQ(s.view.active, ToolId::edit_split);
    ASSERT_TRUE(tool.edit_split_stage);
    EXPECT_EQ(*tool.edit_split_stage, QStringLiteral("point1")); // the selected line is the target
    // Off the line the pick lands on its nearest point.
    EXPECT_TRUE(tool.press(Site::press(Site::at(20, 3))));
    EXPECT_EQ(*tool.edit_split_stage, QStringLiteral("point2"));
    // The pick 3 m off the line is projected onto it. QPointF compares with a relative tolerance,
    // which at these magnitudes absorbs rounding of a few micrometres.
    EXPECT_EQ(*tool.edit_split_first_point, Site::at(20, 0));
    const std::size_t history = s.bench.project().undo_stack.size();
    // Projected to (60, 0). Both presses are far more than 10 px from any vertex, so they must be
    // resolved against the chosen line and not through a new line pick.
    EXPECT_TRUE(tool.press(Site::press(Site::at(60, -2))));
    ASSERT_EQ(s.bench.project().undo_stack.size(), history + 1);
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_FALSE(tool.edit_split_stage);

    std::vector<Path> parts;
    for (const DrawElementPtr& e : s.bench.project().draw_elements.vec())
        parts.push_back(Site::path_of(e));
    // The order of the resulting records is not part of the check, so the parts are sorted by the
    // easting of their first vertex.
    std::sort(parts.begin(), parts.end(), [](const Path& l, const Path& r) { return l.front().x() < r.front().x(); });
    // The stretch from 20 to 60 is removed and the two outer parts remain.
    EXPECT_EQ(parts, (std::vector<Path>{{Site::at(0, 0), Site::at(20, 0)}, {Site::at(60, 0), Site::at(100, 0)}}));

    ASSERT_TRUE(s.bench.undo_last());
    ASSERT_EQ(s.bench.project().draw_elements.size(), 1u);
    EXPECT_EQ(Site::path_of(line), (Path{Site::at(0, 0), Site::at(100, 0)}));
}

TEST(LinePickTools, SmoothOfOneSelectedPolylinePassesThroughItsVerticesWithoutAMode)
{
    Site s;
    const Path corners{Site::at(0, 0), Site::at(10, 10), Site::at(20, 0)};
    const DrawElementPtr e = s.polyline(corners);
    SmoothPolylineTool tool(&s.bench, s.view, s.lines);
    s.view.sel.selected_scene_object_keys = {Site::key_of(e)};
    // A suitable selection is smoothed at once, so no tool becomes active and no press is needed.
    tool.start();
    EXPECT_EQ(s.view.active, ToolId::none);
    const Path smooth = Site::path_of(e);
    ASSERT_GT(smooth.size(), corners.size());
    // The curve must pass through the original corners, not merely near them: each needs a vertex
    // within 1e-6 m. The failure text prints offsets from the base to stay readable.
    for (const QPointF& c : corners)
        EXPECT_TRUE(std::any_of(smooth.begin(), smooth.end(), [&](const QPointF& p) {
            return std::hypot(p.x() - c.x(), p.y() - c.y()) < 1e-6;
        })) << c.x() - kE << " " << c.y() - kN;
    EXPECT_TRUE(s.view.sel.empty());
    ASSERT_TRUE(s.bench.undo_last());
    EXPECT_EQ(Site::path_of(e), corners);
    // Undo brings back the selection as well as the path.
    EXPECT_EQ(s.view.sel.selected_scene_object_keys, std::vector<SceneObjectKey>{Site::key_of(e)});

    // Nothing pickable under a press: the mode says so and stays.
    s.view.sel.selected_scene_object_keys.clear();
    tool.start();
    EXPECT_EQ(s.view.active, ToolId::edit_smooth_polyline);
    // (50, 50) is hundreds of pixels from the nearest vertex, so the pick returns null.
    EXPECT_TRUE(tool.press(Site::press(Site::at(50, 50))));
    EXPECT_EQ(s.status(), QStringLiteral("Подходящий объект не найден (нужно не менее 3 опорных точек)."));
    EXPECT_EQ(s.view.active, ToolId::edit_smooth_polyline);
    // A missed pick leaves the mode running, so it has to be ended explicitly.
    tool.stop();
    EXPECT_EQ(s.view.active, ToolId::none);
}

} // namespace
