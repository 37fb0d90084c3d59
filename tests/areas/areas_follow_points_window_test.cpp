// Areas and relief signs follow the survey points they stand on, through the real window:
// after Open their vertices are the project's points again, and a Move of a vertex point
// (or a drag of its grip) moves the outline and makes its fill, talus circles or hachures again in the same undo
// step, equal to what a fresh capture on the new outline gives. The lower edge of a relief
// sign is paired by its facing end, whichever way it was walked.
#include "app/main_window.h"
#include "areas/area_fill_hooks.h"
#include "areas/project_area_fills.h"
#include "areas/relief_capture_tool.h"
#include "canvas/drawing_widget.h"
#include "common/project_window.h"
#include "project/project_operations.h"
#include "selection/scene_object_key.h"
#include "input/tool_switch.h"
#include "surface/main_window_surface_host.h"
#include "transform/move_scene_objects_gui.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <cmath>

namespace {

constexpr double E0 = 7400000.0, N0 = 6172000.0;

// A 60 m square of survey points with a slope between its west and east sides: the
// forest, the talus and the gravel stand on the square, the slope's upper edge on the
// east side, its lower edge on the west side.
struct Site : ProjectWindow {
    Site()
    {
        mw.project().points.assign({make_point("1", N0, E0, 100), make_point("2", N0, E0 + 60, 101),
                                    make_point("3", N0 + 60, E0 + 60, 102), make_point("4", N0 + 60, E0, 103)});
        const auto& p = mw.project().points;
        AreaSymbolRecord square;
        square.contour = {p[0], p[1], p[2], p[3]};
        mw.project().forest_areas.push_back(square);
        AreaSymbolRecord talus = square;
        talus.circles = generate_talus_circles_of(talus.contour, 1.0);
        mw.project().talus_areas.push_back(talus);
        mw.project().gravel_areas.push_back(square);
        ReliefSymbolRecord slope;
        slope.upper = {p[1], p[2]};
        slope.lower = {p[0], p[3]};
        generate_relief_hachures(ReliefKind::slope, slope, 1.0);
        mw.project().slope_symbols.push_back(slope);
        w->fit_to_content();
    }
};

// The records of a reopened copy of the site's project file.
struct Reopened {
    MainWindow o;
    explicit Reopened(Site& s)
    {
        o.set_dialogs(std::make_unique<ScriptedDialogService>());
        EXPECT_TRUE(project::save_project(s.mw).written);
        EXPECT_TRUE(project::open_project_file(o, QDir(s.dir.path()).filePath(QStringLiteral("Участок.json"))));
    }
    Project& pj() { return o.project(); }
    PointPtr point(const char* name)
    {
        for (const PointPtr& p : pj().points)
            if (p->name == QLatin1String(name))
                return p;
        return nullptr;
    }
    bool move(const char* name, QPointF by)
    {
        auto cmd = std::make_unique<MoveSceneObjectsCommand>(
            &surface_host(o), std::vector<SceneObjectKey>{scene_key("point", {QString::fromLatin1(name)})}, by);
        return surface_host(o).execute_command(std::move(cmd));
    }
    // The point selected in Select and dragged by its grip, the button released at the
    // screen position of its place plus `by`; true when the drag left one undo entry.
    bool grip_drag(const char* name, QPointF by)
    {
        DrawingWidget* w = o.drawing_widget;
        o.resize(1200, 800);
        w->resize(1000, 700);
        w->fit_to_content();
        w->grab();
        const PointPtr p = point(name);
        w->tools().start(ToolId::edit_select);
        w->selection().selected_scene_object_keys = {scene_key("point", {QString::fromLatin1(name)})};
        w->scene()._invalidate_selectable_scene_cache();
        const QPoint from = canvas_pos_of(w, p->east, p->north);
        const QPoint to = canvas_pos_of(w, p->east + by.x(), p->north + by.y());
        const std::size_t entries = pj().undo_stack.size();
        const auto send = [w](QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        return pj().undo_stack.size() == entries + 1;
    }
};

std::vector<QPointF> plan(const std::vector<PointPtr>& pts)
{
    std::vector<QPointF> out;
    for (const PointPtr& p : pts)
        out.emplace_back(p->east, p->north);
    return out;
}

// The relief strokes a fresh capture on these edges gives.
std::vector<ReliefStroke> fresh_strokes(const std::vector<PointPtr>& upper, const std::vector<PointPtr>& lower)
{
    ReliefSymbolRecord r;
    for (const PointPtr& p : upper)
        r.upper.push_back(std::make_shared<Point>(*p));
    for (const PointPtr& p : lower)
        r.lower.push_back(std::make_shared<Point>(*p));
    generate_relief_hachures(ReliefKind::slope, r, 1.0);
    return r.strokes;
}

bool same(const std::vector<ReliefStroke>& a, const std::vector<ReliefStroke>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].e1 != b[i].e1 || a[i].n1 != b[i].n1 || a[i].e2 != b[i].e2 || a[i].n2 != b[i].n2)
            return false;
    return true;
}

bool same(const std::vector<TalusCircle>& a, const std::vector<TalusCircle>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].radius != b[i].radius)
            return false;
    return true;
}

// Everything a fill entry draws inside its outline.
std::size_t elements(const AreaFillEntry& e)
{
    const AreaFillGeometry& f = e.fill;
    return e.placements.size() + f.trees.size() + f.lines.size() + f.strokes.size() + f.circles.size() +
           f.polygons.size() + f.triangles.size();
}

} // namespace

TEST(AreasFollowPoints, AfterOpenTheVerticesAreTheSurveyPoints)
{
    Site s;
    Reopened r(s);
    const PointPtr p2 = r.point("2");
    ASSERT_TRUE(p2);
    for (const ModelList<AreaSymbolRecord>* list : {&r.pj().forest_areas, &r.pj().talus_areas, &r.pj().gravel_areas}) {
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0].contour[1], p2);
    }
    ASSERT_EQ(r.pj().slope_symbols.size(), 1u);
    EXPECT_EQ(r.pj().slope_symbols[0].upper[0], p2);
}

// A vertex moved 25 m east after Open, by Move and by a drag of its grip: every outline
// on it moves, and what is generated from it is what a fresh capture of the new outline
// gives; the undo gives back exactly what was there, the redo the regenerated state.
TEST(AreasFollowPoints, MovedVertexRegeneratesFillsCirclesAndHachuresInOneUndoStep)
{
    struct Way {
        const char* name;
        bool (Reopened::*move)(const char*, QPointF);
        double tolerance; // m: a grip drag lands on a whole pixel
    };
    for (const Way& way : {Way{"Move", &Reopened::move, 0.0}, Way{"grip drag", &Reopened::grip_drag, 0.5}}) {
        SCOPED_TRACE(way.name);
        Site s;
        Reopened r(s);
        Project& pj = r.pj();
        const std::vector<TalusCircle> circles_before = pj.talus_areas[0].circles;
        const std::vector<ReliefStroke> strokes_before = pj.slope_symbols[0].strokes;
        const std::size_t trees_before = elements(project_area_fills(pj, QStringLiteral("forest"))->areas.at(0));
        // One gravel triangle edited alone, so its record holds the pattern.
        pj.gravel_areas[0].stored.triangles = std::vector<FillRing>{{{E0 + 5, N0 + 5}, {E0 + 6, N0 + 5}, {E0 + 5, N0 + 6}}};

        ASSERT_TRUE((r.*way.move)("2", QPointF(25, 0)));
        ASSERT_EQ(pj.undo_stack.size(), 1u);
        EXPECT_NEAR(pj.forest_areas[0].contour[1]->east, E0 + 85, way.tolerance);

        const std::vector<QPointF> outline = plan(pj.forest_areas[0].contour);
        const auto forest = project_area_fills(pj, QStringLiteral("forest"));
        ASSERT_EQ(forest->areas.size(), 1u);
        EXPECT_EQ(forest->areas[0].contour, outline);
        AreaSymbolRecord fresh;
        for (const PointPtr& p : pj.forest_areas[0].contour)
            fresh.contour.push_back(std::make_shared<Point>(*p));
        const AreaFillEntry fresh_forest = build_area_fill_entry(QStringLiteral("forest"), fresh, 0, 1.0,
                                                                 load_area_fill_sources(QStringLiteral("forest")));
        EXPECT_EQ(elements(forest->areas[0]), elements(fresh_forest));
        EXPECT_GT(elements(fresh_forest), trees_before); // the outline grew

        const std::vector<TalusCircle> circles_after = pj.talus_areas[0].circles;
        const std::vector<ReliefStroke> strokes_after = pj.slope_symbols[0].strokes;
        EXPECT_TRUE(same(circles_after, generate_talus_circles_of(pj.talus_areas[0].contour, 1.0)));
        EXPECT_GT(circles_after.size(), circles_before.size());
        EXPECT_FALSE(pj.gravel_areas[0].stored.any()); // the edited triangle gives way to the new pattern
        EXPECT_TRUE(same(strokes_after, fresh_strokes(pj.slope_symbols[0].upper, pj.slope_symbols[0].lower)));
        EXPECT_FALSE(same(strokes_after, strokes_before));

        r.o.undo_last_action();
        EXPECT_EQ(pj.forest_areas[0].contour[1]->east, E0 + 60);
        EXPECT_TRUE(same(pj.talus_areas[0].circles, circles_before));
        EXPECT_TRUE(same(pj.slope_symbols[0].strokes, strokes_before));
        ASSERT_TRUE(pj.gravel_areas[0].stored.triangles.has_value());
        EXPECT_EQ(pj.gravel_areas[0].stored.triangles->size(), 1u);
        EXPECT_EQ(elements(project_area_fills(pj, QStringLiteral("forest"))->areas.at(0)), trees_before);

        r.o.redo_last_action();
        EXPECT_NEAR(pj.forest_areas[0].contour[1]->east, E0 + 85, way.tolerance);
        EXPECT_TRUE(same(pj.talus_areas[0].circles, circles_after));
        EXPECT_TRUE(same(pj.slope_symbols[0].strokes, strokes_after));
        EXPECT_TRUE(same(pj.talus_areas[0].circles, generate_talus_circles_of(pj.talus_areas[0].contour, 1.0)));
        EXPECT_FALSE(pj.gravel_areas[0].stored.any());
    }
}

// An area moved whole by its own key keeps its fill as moved, not made again.
TEST(AreasFollowPoints, AnAreaMovedWholeKeepsItsCircles)
{
    Site s;
    std::vector<TalusCircle> moved = s.mw.project().talus_areas[0].circles;
    for (TalusCircle& c : moved)
        c.x += 10;
    auto cmd = std::make_unique<MoveSceneObjectsCommand>(
        &surface_host(s.mw), std::vector<SceneObjectKey>{scene_key("talus", {qint64(0), QStringLiteral("contour")})},
        QPointF(10, 0));
    ASSERT_TRUE(surface_host(s.mw).execute_command(std::move(cmd)));
    EXPECT_TRUE(same(s.mw.project().talus_areas[0].circles, moved));
}

// The toe walked from either end gives the same strokes, each across the band.
TEST(ReliefPairing, ReversedLowerEdgeGivesTheStrokesOfTheForwardOne)
{
    const auto pt = [](double e, double n) { return make_point("", n, e, 0.0); };
    for (ReliefKind kind : {ReliefKind::cliff, ReliefKind::rock, ReliefKind::slope, ReliefKind::slope_fortified}) {
        ReliefSymbolRecord forward, reversed;
        forward.upper = reversed.upper = {pt(6120, 2000), pt(6120, 2040)};
        forward.lower = {pt(6110, 2000), pt(6110, 2040)};
        reversed.lower = {pt(6110, 2040), pt(6110, 2000)};
        generate_relief_hachures(kind, forward, 1.0);
        generate_relief_hachures(kind, reversed, 1.0);
        ASSERT_EQ(forward.strokes.size(), 21u);
        EXPECT_TRUE(same(reversed.strokes, forward.strokes));
        for (const ReliefStroke& k : reversed.strokes)
            EXPECT_NEAR(k.n1, k.n2, 1e-9); // straight across the band, none fanning
        ASSERT_EQ(reversed.circles.size(), forward.circles.size());
        // The record keeps the edge as it was walked.
        EXPECT_EQ(reversed.lower[0]->north, 2040.0);
    }
}
