// Move, Copy, Rotate and Scale as one tool on a plain workbench and a plain view: the view
// keeps a selection and the active tool id, maps 1 px to 0.1 m, and its survey-point
// snap finds the named points within 15 px. The expected records follow from the picks.
#include "common/mode_tool_view.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"
#include "selection/selection.h"
#include "transform/transform_tools.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace {

namespace ek = element_keys;
// Site coordinates are offsets from this origin. At this size neighbouring doubles lie about 1e-9
// apart, so the 1e-6 tolerance of expect_near leaves room for rounding on the way through screen
// pixels and back.
constexpr double kE = 7400000.0, kN = 6172000.0;

class TransformView : public ModeToolView {
public:
    explicit TransformView(Workbench& bench) : ModeToolView(bench), bench_(bench) {}
    // Scans the project's points afresh on each call and measures in screen pixels, not metres, so
    // the reach on the ground depends on the view's scale.
    std::optional<NearestSurveyPoint> nearest_survey_point(const QPointF& s, std::optional<double> radius,
                                                           const Point*) override
    {
        std::optional<NearestSurveyPoint> best;
        for (const PointPtr& p : bench_.project().points) {
            const std::optional<QPointF> at = world_to_screen(QPointF(p->east, p->north));
            const double d = std::hypot(at->x() - s.x(), at->y() - s.y());
            // Without a radius the view's own snap_radius() applies. The limit itself still counts
            // as a hit, and the strict comparison between candidates lets the earlier point win a
            // tie.
            if (d <= radius.value_or(snap_radius()) && (!best || d < best->distance))
                best = NearestSurveyPoint{p, d};
        }
        return best;
    }

private:
    // Held by reference, so the bench has to outlive the view.
    Workbench& bench_;
};

// The member order matters: the view is built on the bench and the tool on both, and C++
// constructs members in declaration order and destroys them in reverse.
struct Site {
    PlainBench bench;
    TransformView view{bench};
    TransformTool tool{&bench, view};

    Site() { bench.project().points.push_back(make_point("1", kN + 50, kE + 50, 150.0)); }
    static QPointF at(double de, double dn) { return {kE + de, kN + dn}; }
    // Turns ground coordinates into the pixels a mouse event carries. North is negated because
    // screen y grows downwards.
    static QPointF screen(QPointF en) { return {en.x() / PlainToolView::kMetresPerPixel, -en.y() / PlainToolView::kMetresPerPixel}; }
    static QMouseEvent press(QPointF en, Qt::MouseButton b = Qt::LeftButton)
    {
        // The button is passed twice: as the one that caused the event and as the state of the
        // buttons held, which in Qt includes it during a press.
        return QMouseEvent(QEvent::MouseButtonPress, screen(en), b, b, Qt::NoModifier);
    }
    // The project and the caller share the returned element, so end() reads the coordinates that
    // the tool and Undo leave in it.
    DrawElementPtr line(QPointF a, QPointF b)
    {
        auto e = std::make_shared<DrawElement>(ek::type_line,
                                               DataMap{{ek::p1, DataValue::pair(a.x(), a.y())}, {ek::p2, DataValue::pair(b.x(), b.y())}});
        bench.project().draw_elements.push_back(e);
        return e;
    }
    static SceneObjectKey key_of(const DrawElementPtr& e) { return scene_key("draw", {qint64(e->uid)}); }
    // The field must be one that line() wrote, p1 or p2, because the pointer that find returns is
    // used directly.
    static QPointF end(const DrawElementPtr& e, const QString& field)
    {
        const DataValue* v = e->data.find(field);
        return {v->first().to_double(), v->second().to_double()};
    }
    // An idle tool has no stage and gives an empty string here, which equals none of the stage
    // names.
    QString stage() const { return tool.edit_move_stage.value_or(QString()); }
    QString status() const { return bench.status_messages.empty() ? QString() : bench.status_messages.back().text; }
};

void expect_near(QPointF got, QPointF want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-6);
    EXPECT_NEAR(got.y(), want.y(), 1e-6);
}

TEST(TransformTools, MoveOfTheSelectionLandsOnTheSnappedTargetInOneUndoableCommand)
{
    Site s;
    const DrawElementPtr e = s.line(Site::at(0, 0), Site::at(10, 0));
    s.view.sel.selected_scene_object_keys = {Site::key_of(e)};
    s.tool.run_move();
    EXPECT_EQ(s.view.active, ToolId::edit_move);
    EXPECT_EQ(s.stage(), QStringLiteral("base_point"));
    // The survey point is about 71 m away, roughly 707 px, so the base stays exactly where it was
    // picked.
    EXPECT_TRUE(s.tool.press(Site::press(Site::at(0, 0))));
    EXPECT_EQ(s.stage(), QStringLiteral("target_point"));
    // 1 m beside the survey point (10 px): the target snaps onto it.
    const std::size_t history = s.bench.project().undo_stack.size();
    EXPECT_TRUE(s.tool.press(Site::press(Site::at(51, 50))));
    ASSERT_EQ(s.bench.project().undo_stack.size(), history + 1);
    // The displacement is (50, 50), from the base to the survey point, and not the (51, 50) under
    // the cursor. Both ends take it, so the far end goes from (10, 0) to (60, 50).
    expect_near(Site::end(e, ek::p1), Site::at(50, 50));
    expect_near(Site::end(e, ek::p2), Site::at(60, 50));
    EXPECT_EQ(s.view.active, ToolId::none);
    EXPECT_FALSE(s.tool.edit_move_stage);
    EXPECT_TRUE(s.view.sel.empty());
    EXPECT_EQ(s.status(), QStringLiteral("Перемещено объектов: 1"));

    ASSERT_TRUE(s.bench.undo_last());
    expect_near(Site::end(e, ek::p1), Site::at(0, 0));
    expect_near(Site::end(e, ek::p2), Site::at(10, 0));
}

TEST(TransformTools, RotateAndScaleKeepTheSelectionAndGoBackToTheirBasePoint)
{
    struct Case {
        ToolId id;
        QPointF target;       // the second pick, from the base at the line's start
        QPointF far_end;      // where the line's other end goes
    };
    // The turn is measured from east: a target due north of the base gives 90° whatever its
    // distance, taking (10, 0) to (0, 10). For Scale the first cursor distance, 25 m, becomes the
    // reference, so k = 25 / 25 = 1.
    const Case cases[] = {
        {ToolId::edit_rotate, Site::at(0, 30), Site::at(0, 10)},   // 90° counter-clockwise
        {ToolId::edit_scale, Site::at(25, 0), Site::at(10, 0)},    // k = 1 at the first move
    };
    for (const Case& c : cases) {
        Site s;
        const DrawElementPtr e = s.line(Site::at(0, 0), Site::at(10, 0));
        s.view.sel.selected_scene_object_keys = {Site::key_of(e)};
        c.id == ToolId::edit_rotate ? s.tool.run_rotate() : s.tool.run_scale();
        EXPECT_TRUE(s.tool.press(Site::press(Site::at(0, 0))));
        // The preview has to come before the press, since Scale takes its reference distance from
        // the first cursor move after the base pick.
        s.tool.update_preview(Site::screen(c.target));
        const std::size_t history = s.bench.project().undo_stack.size();
        EXPECT_TRUE(s.tool.press(Site::press(c.target)));
        // Scale's k is 1 until the cursor moves again: nothing to record.
        EXPECT_EQ(s.bench.project().undo_stack.size(), history + (c.id == ToolId::edit_rotate ? 1u : 0u));
        expect_near(Site::end(e, ek::p1), Site::at(0, 0));
        expect_near(Site::end(e, ek::p2), c.far_end);
        // Unlike Move, which ends after one run, these two stay active with the same objects,
        // ready for another base point.
        EXPECT_EQ(s.view.active, c.id);
        EXPECT_EQ(s.stage(), QStringLiteral("base_point"));
        EXPECT_EQ(s.view.sel.selected_scene_object_keys, std::vector<SceneObjectKey>{Site::key_of(e)});
    }
}

TEST(TransformTools, ScaleFollowsTheCursorFromItsFirstDistance)
{
    Site s;
    const DrawElementPtr e = s.line(Site::at(0, 0), Site::at(10, 0));
    s.view.sel.selected_scene_object_keys = {Site::key_of(e)};
    s.tool.run_scale();
    EXPECT_TRUE(s.tool.press(Site::press(Site::at(0, 0))));
    s.tool.update_preview(Site::screen(Site::at(4, 0))); // the reference distance
    s.tool.update_preview(Site::screen(Site::at(10, 0)));
    // k is the present distance over the reference one: 10 / 4 = 2.5. The press at the same place
    // then applies it.
    EXPECT_NEAR(*s.tool.edit_scale_factor_live, 2.5, 1e-9);
    EXPECT_TRUE(s.tool.press(Site::press(Site::at(10, 0))));
    // The far end started 10 m from the base, so it lands at 10 * 2.5 = 25 m, not under the cursor
    // at 10 m.
    expect_near(Site::end(e, ek::p2), Site::at(25, 0));
    EXPECT_EQ(s.stage(), QStringLiteral("base_point"));
    EXPECT_EQ(s.status(), QStringLiteral("Масштабировано объектов: 1, k = 2.5"));
}

TEST(TransformTools, WithoutASelectionTheToolPicksAndTheRightButtonEndsIt)
{
    Site s;
    s.line(Site::at(0, 0), Site::at(10, 0));
    // With nothing selected the tool starts one stage earlier, asking for objects before a base
    // point.
    s.tool.run_copy();
    EXPECT_EQ(s.view.active, ToolId::edit_copy);
    EXPECT_EQ(s.stage(), QStringLiteral("select_objects"));
    // The plain view has nothing under any press.
    EXPECT_TRUE(s.tool.press(Site::press(Site::at(5, 0))));
    // A miss still returns true from press, and the tool keeps waiting for an object.
    EXPECT_EQ(s.stage(), QStringLiteral("select_objects"));
    EXPECT_EQ(s.status(), QStringLiteral("Объект не найден. Укажите объект для копирования или ПКМ для выхода."));

    // The right button: Move keeps the selection, the other transforms drop it.
    const std::vector<SceneObjectKey> kept{scene_key("draw", {qint64(7)})};
    for (const ToolId id : {ToolId::edit_move, ToolId::edit_copy}) {
        // Set before each start, so that the tool begins with a selection and the check below
        // shows whether the right button kept it.
        s.view.sel.selected_scene_object_keys = kept;
        id == ToolId::edit_move ? s.tool.run_move() : s.tool.run_copy();
        EXPECT_EQ(s.view.active, id);
        EXPECT_TRUE(s.tool.press(Site::press(Site::at(5, 0), Qt::RightButton)));
        EXPECT_EQ(s.view.active, ToolId::none);
        EXPECT_FALSE(s.tool.edit_move_stage);
        EXPECT_EQ(s.view.sel.selected_scene_object_keys.empty(), id != ToolId::edit_move);
    }
}

} // namespace
