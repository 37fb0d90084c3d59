// The automatic TIN upkeep through the real main window's executor: created, deleted
// and re-heighted relief points and structural lines on the 9 x 5 grid site.
#include "app/main_window.h"
#include "common/canvas_events.h"
#include "common/contour_compare.h"
#include "common/surface_sites.h"
#include "common/tin_coverage.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "surface/contour_generation.h"
#include "surface/local_tin_updates.h"
#include "surface/main_window_surface_host.h"
#include "project/project_operations.h"
#include "surface/boundary_tools_gui.h"
#include "surface/structural_line_tin.h"
#include "surface/structural_lines.h"
#include "surface/surface_hooks.h"
#include "surface/surface_tools.h"

#include "surface/surface_test_util.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <tuple>

using namespace surface_test;

// In tin_upkeep_checks.cpp: the validation header's edge type clashes with the canvas's.
bool tin_free_of_crossings(const std::vector<TinTriangle>& triangles);

namespace {

// The grid site: 45 points, 64 triangles, one boundary around the grid, contours at 0.5 m.
struct GridSite {
    QTemporaryDir dir;
    MainWindow w;
    std::vector<PointPtr> pts = grid_9x5();

    explicit GridSite(const std::vector<PointPtr>& points, std::vector<TinTriangle> tin,
                      std::vector<PointPtr> boundary)
    {
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.project().points = points;
        w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{std::move(boundary)};
        w.project().elevation_contours = generate_elevation_contours(tin, 0.5);
        w.project().tin_triangles = std::move(tin);
    }
    GridSite() : GridSite(grid_9x5(), {}, {}) {}

    std::vector<QString> history() const
    {
        std::vector<QString> names;
        for (const auto& c : w.project().undo_stack)
            names.push_back(c->name());
        return names;
    }
};

std::vector<TinTriangle> grid_triangles(const std::vector<PointPtr>& p)
{
    std::vector<TinTriangle> t;
    for (int j = 0; j + 1 < 5; ++j)
        for (int i = 0; i + 1 < 9; ++i) {
            const auto at = [&](int ii, int jj) { return p[static_cast<std::size_t>(jj * 9 + ii)]; };
            t.push_back(tri(at(i, j), at(i + 1, j), at(i, j + 1)));
            t.push_back(tri(at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)));
        }
    return t;
}

std::vector<PointPtr> grid_outline(const std::vector<PointPtr>& p)
{
    std::vector<PointPtr> ring;
    for (int i = 0; i < 9; ++i)
        ring.push_back(p[static_cast<std::size_t>(i)]);
    for (int j = 1; j < 5; ++j)
        ring.push_back(p[static_cast<std::size_t>(j * 9 + 8)]);
    for (int i = 7; i >= 0; --i)
        ring.push_back(p[static_cast<std::size_t>(36 + i)]);
    for (int j = 3; j >= 1; --j)
        ring.push_back(p[static_cast<std::size_t>(j * 9)]);
    return ring;
}

std::unique_ptr<GridSite> grid_site()
{
    std::vector<PointPtr> p = grid_9x5();
    return std::make_unique<GridSite>(p, grid_triangles(p), grid_outline(p));
}

double twice_area(const TinTriangle& t)
{
    return std::fabs((t[1]->east - t[0]->east) * (t[2]->north - t[0]->north) -
                     (t[2]->east - t[0]->east) * (t[1]->north - t[0]->north));
}

bool same_list(const ModelList<TinTriangle>& a, const std::vector<TinTriangle>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (a[i].p != b[i].p)
            return false;
    return true;
}

} // namespace

TEST(TinUpkeepWindow, CreatedReliefPointSplitsItsTriangleAndUndoesInTwoSteps)
{
    auto s = grid_site();
    const std::vector<TinTriangle> before = s->w.project().tin_triangles.vec();
    ASSERT_TRUE(s->w.execute_command(std::make_unique<CreatePointCommand>(&s->w, pt("46", 1025, 5040, 2.5))));
    EXPECT_EQ(s->history(), (std::vector<QString>{QStringLiteral("Создать точку 46"),
                                                  QStringLiteral("Локальная вставка точки в TIN")}));
    EXPECT_EQ(s->w.project().tin_triangles.size(), 66u);
    EXPECT_TRUE(tin_free_of_crossings(s->w.project().tin_triangles.vec()));
    s->w.undo_last_action();
    s->w.undo_last_action();
    EXPECT_TRUE(same_list(s->w.project().tin_triangles, before));
    EXPECT_EQ(s->w.project().points.size(), 45u);
}

// Contour keys name polylines by position, which a local patch renumbers: a created
// point and a height edit drop them (no style left on a stranger's polyline), undo brings
// them back.
TEST(TinUpkeepWindow, LocalPatchesDropContourKeysAndUndoRestoresThem)
{
    auto s = grid_site();
    const SceneObjectKey key{QStringLiteral("contour"), {qint64(0), qint64(0)}};
    DataMap red;
    red.set(QStringLiteral("color"), DataValue(QStringLiteral("#ff0000")));
    auto& overrides = s->w.drawing_widget->project().scene_object_style_overrides;
    overrides.set(key, red);
    ASSERT_TRUE(s->w.execute_command(std::make_unique<CreatePointCommand>(&s->w, pt("46", 1025, 5040, 2.5))));
    EXPECT_FALSE(overrides.contains(key));
    s->w.undo_last_action();
    EXPECT_TRUE(overrides.contains(key));
    s->w.undo_last_action();

    const PointPtr vertex = s->w.project().points[20];
    ASSERT_TRUE(s->w.execute_command(std::make_unique<EditPointHeightCommand>(vertex, vertex->height + 0.7)));
    EXPECT_FALSE(overrides.contains(key));
    s->w.undo_last_action();
    EXPECT_TRUE(overrides.contains(key));
}

TEST(TinUpkeepWindow, PointOnTheOuterEdgeAddsOnlyRealTriangles)
{
    auto s = grid_site();
    ASSERT_TRUE(s->w.execute_command(std::make_unique<CreatePointCommand>(&s->w, pt("46", 1030, 5030, 3.0))));
    EXPECT_EQ(s->w.project().tin_triangles.size(), 65u);
    for (const TinTriangle& t : s->w.project().tin_triangles)
        EXPECT_GT(twice_area(t), 1e-9);
}

TEST(TinUpkeepWindow, SituationalAndOutsidePointsLeaveTheTin)
{
    auto s = grid_site();
    ASSERT_TRUE(s->w.execute_command(std::make_unique<CreatePointCommand>(&s->w, pt("C1", 1025, 5040, 2.5), true)));
    ASSERT_TRUE(s->w.execute_command(std::make_unique<CreatePointCommand>(&s->w, pt("47", 900, 5040, 2.5))));
    EXPECT_EQ(s->w.project().undo_stack.size(), 2u);
    EXPECT_EQ(s->w.project().tin_triangles.size(), 64u);
}

TEST(TinUpkeepWindow, HeightEditPatchesContoursOnlyForTinVertices)
{
    auto s = grid_site();
    const std::vector<TinTriangle> before = s->w.project().tin_triangles.vec();
    const PointPtr vertex = s->w.project().points[20]; // an inner grid point
    ASSERT_TRUE(s->w.execute_command(std::make_unique<EditPointHeightCommand>(vertex, vertex->height + 0.7)));
    ASSERT_EQ(s->w.project().undo_stack.size(), 2u);
    EXPECT_EQ(s->w.project().undo_stack[1]->name(), QStringLiteral("Обновить горизонтали (локально)"));
    EXPECT_TRUE(same_list(s->w.project().tin_triangles, before));

    const PointPtr loose = pt("X", 2000, 6000, 1);
    s->w.project().points.push_back(loose);
    ASSERT_TRUE(s->w.execute_command(std::make_unique<EditPointHeightCommand>(loose, 3.0)));
    EXPECT_EQ(s->w.project().undo_stack.size(), 3u);
}

TEST(TinUpkeepWindow, StructuralLineInsertsItsPointsWithOnePatch)
{
    auto s = grid_site();
    s->w.project().survey_scale = QStringLiteral("1500");
    // Levels that the inserted points never touch keep their lines.
    std::map<double, std::size_t> counts;
    for (const ElevationContour& c : s->w.project().elevation_contours)
        counts[c.elevation] = c.polylines.size();
    const PointPtr a = pt("A", 1040, 5050, 4.0), b = pt("B", 1100, 5050, 10.0);
    s->w.project().points.push_back(a);
    s->w.project().points.push_back(b);
    SurfaceHost& host = surface_host(s->w);
    StructuralLine rec = densify_structural_line({a, b}, structural_line_step(s->w.project().survey_scale), 1);
    ASSERT_EQ(rec.generated.size(), 19u);
    EXPECT_DOUBLE_EQ(rec.generated.front()->east, 1043);
    EXPECT_DOUBLE_EQ(rec.generated.back()->east, 1097);
    ASSERT_TRUE(s->w.execute_command(std::make_unique<_CreateSL>(&host, rec)));
    ASSERT_EQ(s->w.project().undo_stack.size(), 1u);
    const auto* line = dynamic_cast<_CreateSL*>(s->w.project().undo_stack.back().get());
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->upkeep);
    EXPECT_EQ(line->upkeep->size(), 1u); // one constrained local step for the whole line
    EXPECT_EQ(s->w.project().tin_triangles.size(), 102u);
    for (const ElevationContour& c : s->w.project().elevation_contours) {
        for (double level : {4.5, 5.0, 6.5, 7.5, 9.0, 9.5})
            if (std::fabs(c.elevation - level) < 1e-9)
                EXPECT_EQ(c.polylines.size(), counts[level]) << level;
        for (const Polyline2D& line : c.polylines)
            for (const QPointF& v : line)
                EXPECT_NEAR(v.x(), 1000 + 10 * c.elevation, 1e-6) << c.elevation;
    }
}

TEST(TinUpkeepWindow, StructuralLineIsOneUndoStep)
{
    // A ridge above the plane: its inserts change the contours of several levels.
    auto s = grid_site();
    s->w.project().survey_scale = QStringLiteral("500");
    const PointPtr a = pt("A", 1040.3, 5051.7, 7.3), b = pt("B", 1113.9, 5062.2, 6.1);
    s->w.project().points.push_back(a);
    s->w.project().points.push_back(b);
    SurfaceHost& host = surface_host(s->w);
    struct State {
        std::vector<PointPtr> points;
        std::vector<TinTriangle> tin;
        std::vector<ElevationContour> contours;
        std::size_t lines;
    };
    auto state = [&] {
        return State{s->w.project().points.vec(), s->w.project().tin_triangles.vec(), s->w.project().elevation_contours.vec(),
                     s->w.project().structural_lines.size()};
    };
    auto same = [&](const State& x, const State& y) {
        if (x.points != y.points || x.lines != y.lines || x.tin.size() != y.tin.size() ||
            x.contours.size() != y.contours.size())
            return false;
        for (std::size_t i = 0; i < x.tin.size(); ++i)
            if (x.tin[i].p != y.tin[i].p)
                return false;
        for (std::size_t i = 0; i < x.contours.size(); ++i)
            if (x.contours[i].elevation != y.contours[i].elevation || x.contours[i].polylines != y.contours[i].polylines)
                return false;
        return true;
    };
    const State before = state();
    StructuralLine rec = densify_structural_line({a, b}, structural_line_step(s->w.project().survey_scale), 1);
    ASSERT_GT(rec.generated.size(), 50u);
    ASSERT_TRUE(s->w.execute_command(std::make_unique<_CreateSL>(&host, rec)));
    ASSERT_EQ(s->history(), std::vector<QString>{QStringLiteral("Создать структурную линию")});
    const State after = state();
    EXPECT_GT(after.tin.size(), before.tin.size() + 100);
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(host));

    s->w.undo_last_action();
    EXPECT_TRUE(s->w.project().undo_stack.empty());
    EXPECT_TRUE(same(state(), before));
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(host));
    s->w.redo_last_action();
    EXPECT_EQ(s->w.project().undo_stack.size(), 1u);
    EXPECT_TRUE(same(state(), after));
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(host));
}

// The line drawn over the TIN is in it: every segment between its points is a TIN edge
// (the points are not merely split into the triangles they fall in), no TIN edge crosses
// it, and the contours are the level set of the new TIN.
TEST(TinUpkeepWindow, StructuralLineSegmentsAreTinEdges)
{
    auto s = grid_site();
    s->w.project().survey_scale = QStringLiteral("500");
    const PointPtr a = pt("A", 1040.3, 5051.7, 7.3), b = pt("B", 1113.9, 5062.2, 6.1);
    s->w.project().points.push_back(a);
    s->w.project().points.push_back(b);
    const StructuralLine rec = densify_structural_line({a, b}, structural_line_step(s->w.project().survey_scale), 1);
    ASSERT_GT(rec.generated.size(), 50u);
    SurfaceHost& host = surface_host(s->w);
    ASSERT_TRUE(s->w.execute_command(std::make_unique<_CreateSL>(&host, rec)));
    const std::vector<TinTriangle>& tin = s->w.project().tin_triangles.vec();
    std::set<std::pair<const Point*, const Point*>> edges;
    for (const TinTriangle& t : tin)
        for (int k = 0; k < 3; ++k)
            edges.insert(std::minmax(t[k].get(), t[(k + 1) % 3].get()));
    // A and B are new points off the grid, inside the TIN: the chain runs A, generated, B.
    std::vector<PointPtr> chain{a};
    chain.insert(chain.end(), rec.generated.begin(), rec.generated.end());
    chain.push_back(b);
    for (std::size_t i = 1; i < chain.size(); ++i)
        EXPECT_TRUE(edges.count(std::minmax(chain[i - 1].get(), chain[i].get()))) << i;
    auto crosses_line = [&](const Point& p, const Point& q) {
        auto side = [](const Point& u, const Point& v, const Point& w) {
            return (v.east - u.east) * (w.north - u.north) - (w.east - u.east) * (v.north - u.north);
        };
        // Ends on the line (its own points) lie within rounding of it.
        const double sp = side(*a, *b, p), sq = side(*a, *b, q);
        if (std::fabs(sp) < 1e-6 || std::fabs(sq) < 1e-6)
            return false;
        return (sp < 0) != (sq < 0) && side(p, q, *a) * side(p, q, *b) < 0;
    };
    for (const auto& [p, q] : edges)
        EXPECT_FALSE(crosses_line(*p, *q)) << p->name.toStdString() << "-" << q->name.toStdString();
    double area = 0;
    for (const TinTriangle& t : tin)
        area += twice_area(t) / 2;
    EXPECT_NEAR(area, 160.0 * 80.0, 1e-6);
    EXPECT_TRUE(tin_free_of_crossings(tin));
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(host));
}

// A second line drawn across the first between their points: both are split at one new
// point, every piece is a TIN edge, and the contours are the new TIN's level set.
// Deleting the first line keeps the point the second one still runs through; each step
// undoes exactly.
TEST(TinUpkeepWindow, CrossingStructuralLinesShareTheirCrossingPoint)
{
    auto s = grid_site();
    s->w.project().survey_scale = QStringLiteral("500");
    const PointPtr a = pt("A", 1040.3, 5051.7, 7.3), b = pt("B", 1113.9, 5062.2, 6.1);
    const PointPtr c = pt("C", 1080.7, 5035.3, 9.0), d = pt("D", 1071.1, 5104.9, 5.0);
    for (const PointPtr& p : {a, b, c, d})
        s->w.project().points.push_back(p);
    SurfaceHost& host = surface_host(s->w);
    const double step = structural_line_step(s->w.project().survey_scale);
    auto edges_of_tin = [&] {
        std::set<std::pair<const Point*, const Point*>> edges;
        for (const TinTriangle& t : s->w.project().tin_triangles)
            for (int k = 0; k < 3; ++k)
                edges.insert(std::minmax(t[k].get(), t[(k + 1) % 3].get()));
        return edges;
    };
    auto pieces_off_the_tin = [&] {
        const auto edges = edges_of_tin();
        int off = 0;
        for (const auto& [p, q] : structural_line_segments(s->w.project()))
            off += edges.count(std::minmax(p.get(), q.get())) ? 0 : 1;
        return off;
    };
    const std::vector<TinTriangle> tin_0 = s->w.project().tin_triangles.vec();
    ASSERT_TRUE(s->w.execute_command(std::make_unique<_CreateSL>(&host, densify_structural_line({a, b}, step, 1))));
    const std::vector<TinTriangle> tin_1 = s->w.project().tin_triangles.vec();
    const StructuralLine first = std::get<StructuralLine>(s->w.project().structural_lines[0]);
    ASSERT_TRUE(s->w.execute_command(std::make_unique<_CreateSL>(&host, densify_structural_line({c, d}, step, 2))));
    ASSERT_EQ(s->w.project().undo_stack.size(), 2u);
    const std::vector<TinTriangle> tin_2 = s->w.project().tin_triangles.vec();

    // The crossing of A-B and C-D, by the segments' own equations.
    const double t = ((c->east - a->east) * (d->north - c->north) - (c->north - a->north) * (d->east - c->east)) /
                     ((b->east - a->east) * (d->north - c->north) - (b->north - a->north) * (d->east - c->east));
    const auto chain_1 = structural_line_chain(std::get<StructuralLine>(s->w.project().structural_lines[0]));
    const auto chain_2 = structural_line_chain(std::get<StructuralLine>(s->w.project().structural_lines[1]));
    std::vector<PointPtr> shared;
    for (const PointPtr& p : chain_2)
        if (std::find(chain_1.begin(), chain_1.end(), p) != chain_1.end())
            shared.push_back(p);
    ASSERT_EQ(shared.size(), 1u);
    const PointPtr x = shared.front();
    EXPECT_NEAR(x->east, a->east + t * (b->east - a->east), 1e-9);
    EXPECT_NEAR(x->north, a->north + t * (b->north - a->north), 1e-9);
    EXPECT_NEAR(x->height, a->height + t * (b->height - a->height), 1e-9); // the line drawn first
    EXPECT_EQ(chain_1.size(), first.generated.size() + 3);
    EXPECT_EQ(pieces_off_the_tin(), 0);
    EXPECT_TRUE(tin_free_of_crossings(s->w.project().tin_triangles.vec()));
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(host));

    // The first line goes; the second still runs through its crossing point.
    ASSERT_TRUE(s->w.execute_command(std::make_unique<DeleteStructuralLineCommand>(&host, 0)));
    const auto& pts = s->w.project().points.vec();
    EXPECT_NE(std::find(pts.begin(), pts.end(), x), pts.end());
    EXPECT_EQ(pieces_off_the_tin(), 0);

    s->w.undo_last_action();
    EXPECT_TRUE(same_list(s->w.project().tin_triangles, tin_2));
    s->w.undo_last_action();
    EXPECT_TRUE(same_list(s->w.project().tin_triangles, tin_1));
    ASSERT_EQ(s->w.project().structural_lines.size(), 1u);
    EXPECT_EQ(std::get<StructuralLine>(s->w.project().structural_lines[0]).generated, first.generated);
    EXPECT_EQ(std::count(pts.begin(), pts.end(), x), 0);
    s->w.undo_last_action();
    EXPECT_TRUE(same_list(s->w.project().tin_triangles, tin_0));
    EXPECT_EQ(s->w.project().points.size(), 45u + 4u);
}

TEST(TinUpkeepWindow, DeletedCentreIsRefilledAndUndoesAsOneStep)
{
    std::vector<PointPtr> p = {pt("1", 0, 0, 1), pt("2", 20, -10, 2), pt("3", 40, 0, 3), pt("4", 40, 20, 4),
                               pt("5", 20, 30, 5), pt("6", 0, 20, 6), pt("C", 20, 10, 9)};
    std::vector<TinTriangle> tin;
    for (int i = 0; i < 6; ++i)
        tin.push_back(tri(p[6], p[static_cast<std::size_t>(i)], p[static_cast<std::size_t>((i + 1) % 6)]));
    GridSite s(p, tin, std::vector<PointPtr>(p.begin(), p.begin() + 6));
    ASSERT_TRUE(s.w.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.w, std::vector<PointPtr>{p[6]})));
    EXPECT_EQ(s.history(), std::vector<QString>{QStringLiteral("Удалить 1 выбранных точек")});
    EXPECT_EQ(s.w.project().tin_triangles.size(), 4u);
    EXPECT_TRUE(tin_free_of_crossings(s.w.project().tin_triangles.vec()));
    double area = 0;
    for (const TinTriangle& t : s.w.project().tin_triangles)
        area += twice_area(t) / 2;
    EXPECT_NEAR(area, 1200.0, 1e-9); // the hexagon's area

    s.w.undo_last_action();
    EXPECT_EQ(s.w.project().points.size(), 7u);
    EXPECT_TRUE(same_list(s.w.project().tin_triangles, tin));
    s.w.redo_last_action();
    EXPECT_EQ(s.w.project().tin_triangles.size(), 4u);
    EXPECT_EQ(s.w.project().undo_stack.size(), 1u);
}

TEST(TinUpkeepWindow, DeletingAVertexOfTheOnlyTriangleLeavesNoTriangle)
{
    std::vector<PointPtr> p = {pt("1", 0, 0, 1), pt("2", 10, 0, 2), pt("3", 0, 10, 3)};
    const std::vector<TinTriangle> tin = {tri(p[0], p[1], p[2])};
    GridSite s(p, tin, p);
    ASSERT_TRUE(s.w.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.w, std::vector<PointPtr>{p[0]})));
    EXPECT_TRUE(s.w.project().tin_triangles.empty());
    EXPECT_EQ(s.w.project().undo_stack.size(), 1u);
    s.w.undo_last_action();
    EXPECT_TRUE(same_list(s.w.project().tin_triangles, tin));
    s.w.redo_last_action();
    EXPECT_TRUE(s.w.project().tin_triangles.empty());
}

namespace {

// Hooks that record the partial builds asked for and answer with `result`.
struct BuildProbe {
    std::vector<std::vector<PointPtr>> asked;
    bool result = true;
    SurfaceHooks hooks()
    {
        SurfaceHooks h;
        h.partial_rebuild_for_points = [this](SurfaceHost&, const std::vector<PointPtr>& pts) {
            asked.push_back(pts);
            return result;
        };
        return h;
    }
};

} // namespace

TEST(TinUpkeepWindow, PointsInOverlappingBoundariesAndMultiDeletesGoToThePartialBuild)
{
    auto s = grid_site();
    s->w.drawing_widget->project().completed_contours.push_back(grid_outline(s->pts)); // overlaps the first whole
    BuildProbe probe;
    ScopedSurfaceHooks scoped(probe.hooks());
    const PointPtr p = pt("46", 1025, 5040, 2.5);
    ASSERT_TRUE(s->w.execute_command(std::make_unique<CreatePointCommand>(&s->w, p)));
    ASSERT_EQ(probe.asked.size(), 1u);
    EXPECT_EQ(probe.asked[0], std::vector<PointPtr>{p});
    EXPECT_EQ(s->w.project().undo_stack.size(), 1u); // the fake build recorded nothing
    EXPECT_EQ(s->w.project().tin_triangles.size(), 64u);

    // Two points of one boundary: one partial build, then folded into the deletion.
    s->w.drawing_widget->project().completed_contours.pop_back();
    const std::vector<PointPtr> two = {s->w.project().points[20], s->w.project().points[22]};
    ASSERT_TRUE(s->w.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s->w, two)));
    ASSERT_EQ(probe.asked.size(), 2u);
    EXPECT_EQ(probe.asked[1], two);
    EXPECT_EQ(s->w.project().undo_stack.size(), 2u);
}

TEST(TinUpkeepWindow, FailedDeletionRouteStillTakesTheDeletedPointsOutOfTheTin)
{
    auto s = grid_site();
    BuildProbe probe;
    probe.result = false;
    ScopedSurfaceHooks scoped(probe.hooks());
    const std::vector<TinTriangle> before = s->w.project().tin_triangles.vec();
    const std::vector<PointPtr> two = {s->w.project().points[20], s->w.project().points[22]};
    ASSERT_TRUE(s->w.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s->w, two)));
    EXPECT_EQ(s->w.project().undo_stack.size(), 1u);
    EXPECT_EQ(s->w.project().tin_triangles.size(), 64u - 12u); // six triangles around each inner point
    for (const TinTriangle& t : s->w.project().tin_triangles)
        for (const PointPtr& q : t.p)
            EXPECT_TRUE(q != two[0] && q != two[1]);
    s->w.undo_last_action();
    EXPECT_TRUE(same_list(s->w.project().tin_triangles, before));
    s->w.redo_last_action();
    EXPECT_EQ(s->w.project().tin_triangles.size(), 52u);
}

// The removal of the line's points from the TIN is part of the deletion's own entry: one
// Undo brings the line, its points and their triangles back together, one Redo takes
// them out again, and no Undo leaves triangles on points that are not listed.
TEST(TinUpkeepWindow, DeletedStructuralLineTakesItsPointsOutInTheDeletionsOwnEntry)
{
    auto s = grid_site();
    s->w.project().survey_scale = QStringLiteral("1500");
    const PointPtr a = pt("A", 1040, 5050, 4.0), b = pt("B", 1100, 5050, 10.0);
    s->w.project().points.push_back(a);
    s->w.project().points.push_back(b);
    SurfaceHost& host = surface_host(s->w);
    ASSERT_TRUE(s->w.execute_command(std::make_unique<_CreateSL>(
        &host, densify_structural_line({a, b}, structural_line_step(s->w.project().survey_scale), 1))));
    ASSERT_EQ(s->w.project().tin_triangles.size(), 102u);
    const std::vector<TinTriangle> with_line = s->w.project().tin_triangles.vec();
    const std::size_t listed = s->w.project().points.size();
    BuildProbe probe;
    probe.result = false; // the partial build refused: the generated points leave all the same
    ScopedSurfaceHooks scoped(probe.hooks());
    ASSERT_TRUE(s->w.execute_command(std::make_unique<DeleteStructuralLineCommand>(&host, 0)));
    ASSERT_EQ(probe.asked.size(), 1u);
    EXPECT_EQ(probe.asked[0].size(), 19u);
    ASSERT_EQ(s->w.project().undo_stack.size(), 2u);
    EXPECT_EQ(s->w.project().undo_stack.back()->name(), QStringLiteral("Удалить структурную линию"));
    auto line_corners = [&] {
        std::size_t n = 0;
        for (const TinTriangle& t : s->w.project().tin_triangles)
            for (const PointPtr& q : t.p)
                n += q->name.startsWith(QStringLiteral("SL_")) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(line_corners(), 0u);
    const std::vector<TinTriangle> without_line = s->w.project().tin_triangles.vec();
    s->w.undo_last_action();
    EXPECT_TRUE(same_list(s->w.project().tin_triangles, with_line));
    EXPECT_EQ(s->w.project().points.size(), listed);
    EXPECT_EQ(s->w.project().structural_lines.size(), 1u);
    s->w.redo_last_action();
    EXPECT_TRUE(same_list(s->w.project().tin_triangles, without_line));
    EXPECT_EQ(line_corners(), 0u);
    EXPECT_TRUE(s->w.project().structural_lines.empty());
}

TEST(TinUpkeepWindow, TwoDeletedPointsRebuildTheirBoundaryAndUndoAsOneStep)
{
    auto s = grid_site();
    const std::vector<TinTriangle> before = s->w.project().tin_triangles.vec();
    const std::vector<PointPtr> two = {s->w.project().points[20], s->w.project().points[22]};
    ASSERT_TRUE(s->w.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s->w, two)));
    EXPECT_EQ(s->history(), std::vector<QString>{QStringLiteral("Удалить 2 выбранных точек")});
    EXPECT_FALSE(s->w.project().tin_triangles.empty());
    EXPECT_EQ(s->w.project().tin_triangles.size(), 64u - 4u); // 43 points of a convex site: 2 * 43 - 2 - 24
    for (const TinTriangle& t : s->w.project().tin_triangles)
        for (const PointPtr& q : t.p)
            EXPECT_TRUE(q != two[0] && q != two[1]);
    s->w.undo_last_action();
    EXPECT_TRUE(same_list(s->w.project().tin_triangles, before));
    EXPECT_EQ(s->w.project().points.size(), 45u);
}

namespace {

// A survey-like site: an 11 x 9 grid of points jittered by up to 1.5 m at seven-digit
// coordinates, heights in centimetres with every fifth one exactly on a 0.5 m contour
// level, a point repeated at another's place, a stray point at (0, 0), the outline as
// the boundary; TIN and contours made by Build TIN.
struct SurveySite {
    QTemporaryDir dir;
    MainWindow w;
    std::vector<PointPtr> grid, ends;

    SurveySite()
    {
        w.project().project_name = QStringLiteral("Участок");
        w.project().project_folder = dir.path();
        w.set_dialogs(std::make_unique<ScriptedDialogService>());
        w.drawing_widget->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        w.project().contour_height = QStringLiteral("0.5");
        w.project().survey_scale = QStringLiteral("500");
        unsigned seed = 12345;
        const auto jitter = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return static_cast<double>((seed >> 8) % 3001) / 1000.0 - 1.5;
        };
        for (int j = 0; j < 9; ++j)
            for (int i = 0; i < 11; ++i) {
                const bool edge = i == 0 || j == 0 || i == 10 || j == 8;
                const double e = 2400000.456 + 7.3 * i + (edge ? 0.0 : jitter());
                const double n = 6100000.123 + 6.1 * j + (edge ? 0.0 : jitter());
                double h = std::nearbyint((101.0 + 0.37 * i - 0.21 * j + 0.4 * std::sin(i * 1.3 + j)) * 100) / 100;
                if ((i + j * 11) % 5 == 0)
                    h = std::nearbyint(h * 2) / 2;
                grid.push_back(make_point(QString::number(100 + j * 11 + i), n, e, h));
            }
        std::vector<PointPtr> pts = grid;
        // The ends of two structural lines across the site.
        for (const auto& [name, i, j] : {std::tuple{"LA1", 1, 2}, {"LA2", 9, 6}, {"LB1", 2, 6}, {"LB2", 8, 1}}) {
            const PointPtr& c = at(i, j);
            ends.push_back(make_point(QString::fromUtf8(name), c->north + 2.9, c->east + 3.1, c->height + 0.4));
            pts.push_back(ends.back());
        }
        pts.push_back(make_point(QStringLiteral("DUP"), grid[40]->north, grid[40]->east, grid[40]->height));
        pts.push_back(make_point(QStringLiteral("STRAY"), 0.0, 0.0, 0.0));
        w.project().points = pts;
        std::vector<PointPtr> ring;
        for (int i = 0; i < 11; ++i)
            ring.push_back(at(i, 0));
        for (int j = 1; j < 9; ++j)
            ring.push_back(at(10, j));
        for (int i = 9; i >= 0; --i)
            ring.push_back(at(i, 8));
        for (int j = 7; j >= 1; --j)
            ring.push_back(at(0, j));
        w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{ring};
        w.menu_surface_build_tin();
        w.project().undo_stack.clear();
        w.project().redo_stack.clear();
    }

    PointPtr at(int i, int j) const { return grid[static_cast<std::size_t>(j * 11 + i)]; }

    QString saved()
    {
        const project::SaveOutcome out = project::save_project(w);
        EXPECT_TRUE(out.written) << out.error.toStdString();
        QFile f(project::project_file_path(w.project()));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        // The file's dates are the clock's, its folder the site's own.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString& l) {
                                       return l.contains(QLatin1String("\"created_date\"")) ||
                                              l.contains(QLatin1String("\"modified_date\"")) ||
                                              l.contains(QLatin1String("\"folder\""));
                                   }),
                    lines.end());
        return lines.join(QLatin1Char('\n'));
    }
};

} // namespace

// Deletions in turn (a point on a contour level, its neighbour whose hole meets the first
// one's filling, the point with a repeat, one beside the boundary) undo to the saved
// project of before each and redo to the one of after it, byte for byte.
TEST(TinUpkeepWindow, DeletedReliefPointsUndoAndRedoToTheSavedProjectsOfBeforeAndAfter)
{
    SurveySite s;
    ASSERT_GT(s.w.project().tin_triangles.size(), 150u);
    ASSERT_FALSE(s.w.project().elevation_contours.empty());
    const PointPtr on_level = s.at(5, 5); // (5 + 55) % 5 == 0
    ASSERT_EQ(on_level->height * 2, std::nearbyint(on_level->height * 2));
    const std::vector<PointPtr> deletions = {on_level, s.at(6, 5), s.at(7, 3), s.at(1, 1), s.at(5, 4)};
    std::vector<QString> states{s.saved()};
    for (const PointPtr& p : deletions) {
        ASSERT_TRUE(s.w.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.w, std::vector<PointPtr>{p})));
        for (const TinTriangle& t : s.w.project().tin_triangles)
            for (const PointPtr& q : t.p)
                ASSERT_NE(q, p);
        states.push_back(s.saved());
        EXPECT_NE(states.back(), states[states.size() - 2]);
    }
    ASSERT_EQ(s.w.project().undo_stack.size(), deletions.size());
    for (std::size_t k = deletions.size(); k > 0; --k) {
        s.w.undo_last_action();
        EXPECT_EQ(s.saved(), states[k - 1]) << "undo of deletion " << k;
    }
    for (std::size_t k = 1; k <= deletions.size(); ++k) {
        s.w.redo_last_action();
        EXPECT_EQ(s.saved(), states[k]) << "redo of deletion " << k;
    }
    // A second round from the redone state gives the same texts again.
    for (std::size_t k = deletions.size(); k > 0; --k)
        s.w.undo_last_action();
    EXPECT_EQ(s.saved(), states[0]);
    s.w.redo_last_action();
    EXPECT_EQ(s.saved(), states[1]);
}

// An edit after one taken back (and redone and taken back again) saves as the edit alone
// on a fresh window: the locator and centroid grid the undo kept answer as new ones do.
TEST(TinUpkeepWindow, EditAfterAnUndoneOneSavesAsOnAFreshWindow)
{
    using Edit = std::function<bool(SurveySite&)>;
    const auto deletion = [](int i, int j) -> Edit {
        return [i, j](SurveySite& s) {
            return s.w.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.w, std::vector<PointPtr>{s.at(i, j)}));
        };
    };
    const auto line = [](std::size_t first, int id) -> Edit {
        return [first, id](SurveySite& s) {
            const StructuralLine rec = densify_structural_line(
                {s.ends[first], s.ends[first + 1]}, structural_line_step(s.w.project().survey_scale), id);
            EXPECT_GT(rec.generated.size(), 20u);
            return s.w.execute_command(std::make_unique<_CreateSL>(&surface_host(s.w), rec));
        };
    };
    const struct {
        const char* name;
        Edit first, second;
    } cases[] = {
        {"deletion, deletion", deletion(5, 5), deletion(6, 5)},
        {"line, line", line(0, 1), line(2, 2)},
        {"line, deletion", line(0, 1), deletion(4, 4)},
        {"deletion, line", deletion(4, 4), line(0, 1)},
    };
    for (const auto& c : cases) {
        SurveySite fresh;
        ASSERT_TRUE(c.second(fresh)) << c.name;
        SurveySite s;
        ASSERT_TRUE(c.first(s)) << c.name;
        s.w.undo_last_action();
        s.w.redo_last_action();
        s.w.undo_last_action();
        ASSERT_TRUE(c.second(s)) << c.name;
        EXPECT_TRUE(s.saved() == fresh.saved()) << c.name;
    }
}

namespace {

// What one undo or redo must give back exactly: the TIN (by vertex identity), the point
// list, the contours and the structural lines.
struct WindowSurface {
    std::vector<std::array<const Point*, 3>> tin;
    std::vector<const Point*> points;
    std::vector<std::pair<double, std::vector<Polyline2D>>> contours;
    std::vector<std::pair<std::vector<PointPtr>, std::vector<PointPtr>>> lines;
    explicit WindowSurface(const Project& p)
    {
        for (const TinTriangle& t : p.tin_triangles)
            tin.push_back({t[0].get(), t[1].get(), t[2].get()});
        for (const PointPtr& q : p.points)
            points.push_back(q.get());
        for (const ElevationContour& c : p.elevation_contours)
            contours.emplace_back(c.elevation, c.polylines);
        for (const StructuralLineEntry& e : p.structural_lines)
            if (const auto* l = std::get_if<StructuralLine>(&e))
                lines.emplace_back(l->base, l->generated);
    }
    bool operator==(const WindowSurface& o) const
    {
        return tin == o.tin && points == o.points && contours == o.contours && lines == o.lines;
    }
};

// A named project in `dir` on a 1100 x 700 canvas with the break-line site's points and
// boundary.
void open_break_line_site(MainWindow& w, const QTemporaryDir& dir, const QJsonObject& site)
{
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    w.project().project_name = QStringLiteral("Участок");
    w.project().project_folder = dir.path();
    w.resize(1200, 800);
    w.drawing_widget->resize(1100, 700);
    surface_sites::load(w.project(), site);
}

// The point delete tool on `victim`: the view closes in on it (the lines' points stand
// 2 m apart), a left click picks it, the menu's "Удалить выбранные точки" deletes it.
void delete_with_the_point_tool(MainWindow& w, const PointPtr& victim)
{
    w.drawing_widget->fit_to_content();
    const QPoint seen = canvas_pos_of(w.drawing_widget, victim->east, victim->north);
    w.drawing_widget->zoom_to_screen_rect(QRect(seen - QPoint(15, 15), QSize(30, 30)));
    w.menu_points_delete();
    canvas_press_release(w.drawing_widget, Qt::LeftButton, canvas_pos_of(w.drawing_widget, victim->east, victim->north));
    ASSERT_EQ(w.drawing_widget->tools().get<DeletePointTool>().selected_points_for_delete, std::vector<PointPtr>{victim});
    boundary_tools_menu_hook = [](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == QStringLiteral("Удалить выбранные точки"))
                a->trigger();
    };
    canvas_press_release(w.drawing_widget, Qt::RightButton, canvas_pos_of(w.drawing_widget, victim->east, victim->north));
    boundary_tools_menu_hook = nullptr;
}

} // namespace

// The point delete tool on the canvas, at the point where two break lines cross: they
// still cross there, so the deletion's upkeep makes the crossing point again and every
// piece of both lines stays a TIN edge; one Undo gives everything back, Redo the result.
TEST(TinUpkeepWindow, DeletedCrossingPointOfBreakLinesIsMadeAgainInTheDeletionsStep)
{
    QTemporaryDir dir;
    MainWindow w;
    Project& p = w.project();
    const QJsonObject site = surface_sites::fixture("break_line.json").object();
    const QJsonObject two_lines = site["crossing_cases"].toArray()[0].toObject();
    const int crossings = two_lines["crossings"].toInt(); // shapely's count
    ASSERT_EQ(crossings, 2);
    open_break_line_site(w, dir, site);
    for (const QJsonValue& l : two_lines["lines"].toArray()) {
        std::vector<PointPtr> base;
        for (const QJsonValue& n : l.toArray())
            base.push_back(surface_sites::point_named(p, n.toString()));
        const StructuralLine rec = densify_structural_line(base, structural_line_step(p.survey_scale),
                                                           next_structural_line_number(p.structural_lines.vec(), p.points.vec()));
        ASSERT_TRUE(w.execute_command(std::make_unique<_CreateSL>(&surface_host(w), rec)));
    }
    ASSERT_TRUE(w.menu_surface_build_tin(false, {0}, false));
    ASSERT_EQ(surface_sites::segments_off_the_tin(p), 0);
    const PointPtr x = surface_sites::point_named(p, QStringLiteral("SL_2_x_1"));
    ASSERT_TRUE(x);
    const QPointF place(x->east, x->north);
    const WindowSurface before(p);
    const std::size_t entries = p.undo_stack.size();

    delete_with_the_point_tool(w, x);
    ASSERT_EQ(std::find(p.points.begin(), p.points.end(), x), p.points.end());
    ASSERT_EQ(p.undo_stack.size(), entries + 1);

    // A new point at the same place, a vertex of both lines and of the TIN.
    std::vector<PointPtr> made;
    for (const PointPtr& q : p.points)
        if (q->name.contains(QStringLiteral("_x_")))
            made.push_back(q);
    EXPECT_EQ(static_cast<int>(made.size()), crossings);
    const auto again = std::find_if(made.begin(), made.end(), [&](const PointPtr& q) {
        return std::hypot(q->east - place.x(), q->north - place.y()) <= 1e-6;
    });
    ASSERT_NE(again, made.end());
    for (const StructuralLineEntry& e : p.structural_lines) {
        const std::vector<PointPtr> chain = structural_line_chain(std::get<StructuralLine>(e));
        EXPECT_NE(std::find(chain.begin(), chain.end(), *again), chain.end());
    }
    EXPECT_EQ(surface_sites::segments_off_the_tin(p), 0);
    EXPECT_TRUE(tin_coverage::covers_exactly(p.tin_triangles.vec(), p.completed_contours.vec(),
                                             p.elevation_contours.vec(), p.contour_height.toDouble()));
    const WindowSurface after(p);

    w.undo_last_action();
    EXPECT_TRUE(WindowSurface(p) == before);
    w.redo_last_action();
    EXPECT_TRUE(WindowSurface(p) == after);
    EXPECT_EQ(surface_sites::segments_off_the_tin(p), 0);
}

// The point delete tool on the middle pick of a break line over a hilly site: the line
// runs straight from its first pick to its last with a point every step, every piece a
// TIN edge and the TIN that Build TIN makes of what is left; the saved project reads
// back with that line. One Undo gives everything back, Redo the result.
TEST(TinUpkeepWindow, DeletedPickOfABreakLineLeavesItStraightInTheTinAndTheFile)
{
    QTemporaryDir dir;
    MainWindow w;
    Project& p = w.project();
    const QJsonObject site = surface_sites::fixture("break_line.json").object();
    open_break_line_site(w, dir, site);
    std::vector<PointPtr> picks;
    for (const QJsonValue& n : site["line"].toArray())
        picks.push_back(surface_sites::point_named(p, n.toString()));
    ASSERT_EQ(picks.size(), 3u);
    const double step = structural_line_step(p.survey_scale);
    ASSERT_TRUE(w.execute_command(std::make_unique<_CreateSL>(
        &surface_host(w), densify_structural_line(picks, step, next_structural_line_number(p.structural_lines.vec(), p.points.vec())))));
    ASSERT_TRUE(w.menu_surface_build_tin(false, {0}, false));
    ASSERT_EQ(surface_sites::segments_off_the_tin(p), 0);
    const PointPtr victim = picks[1];
    const WindowSurface before(p);
    const std::size_t entries = p.undo_stack.size();

    delete_with_the_point_tool(w, victim);
    ASSERT_EQ(std::find(p.points.begin(), p.points.end(), victim), p.points.end());
    ASSERT_EQ(p.undo_stack.size(), entries + 1);

    ASSERT_EQ(p.structural_lines.size(), 1u);
    const StructuralLine line = std::get<StructuralLine>(p.structural_lines[0]);
    EXPECT_EQ(line.base, (std::vector<PointPtr>{picks[0], picks[2]}));
    // Points every step from the first pick, strictly before the last, at heights
    // between theirs; each listed.
    const double length = std::hypot(picks[2]->east - picks[0]->east, picks[2]->north - picks[0]->north);
    ASSERT_EQ(line.generated.size(), static_cast<std::size_t>(std::ceil(length / step)) - 1);
    for (std::size_t k = 0; k < line.generated.size(); ++k) {
        const double t = (k + 1) * step / length;
        const Point& g = *line.generated[k];
        EXPECT_NEAR(g.east, picks[0]->east + t * (picks[2]->east - picks[0]->east), 1e-6);
        EXPECT_NEAR(g.north, picks[0]->north + t * (picks[2]->north - picks[0]->north), 1e-6);
        EXPECT_NEAR(g.height, picks[0]->height + t * (picks[2]->height - picks[0]->height), 1e-9);
        EXPECT_NE(std::find(p.points.begin(), p.points.end(), line.generated[k]), p.points.end());
    }
    EXPECT_EQ(surface_sites::segments_off_the_tin(p), 0);
    EXPECT_EQ(surface_sites::crossing_segment_pairs(p), 0);
    EXPECT_TRUE(tin_coverage::covers_exactly(p.tin_triangles.vec(), p.completed_contours.vec(),
                                             p.elevation_contours.vec(), p.contour_height.toDouble()));
    const WindowSurface after(p);
    ASSERT_TRUE(project::save_project(w).written);
    const QString path = project::project_file_path(p);

    w.undo_last_action();
    EXPECT_TRUE(WindowSurface(p) == before);
    w.redo_last_action();
    EXPECT_TRUE(WindowSurface(p) == after);

    // The file holds the straight line; Build TIN of what it holds is the TIN above.
    MainWindow w2;
    w2.set_dialogs(std::make_unique<ScriptedDialogService>());
    ASSERT_TRUE(project::open_project_file(w2, path));
    const Project& q = w2.project();
    ASSERT_EQ(q.structural_lines.size(), 1u);
    const StructuralLine read = std::get<StructuralLine>(q.structural_lines[0]);
    ASSERT_EQ(read.base.size(), 2u);
    EXPECT_EQ(read.base[0]->name, picks[0]->name);
    EXPECT_EQ(read.base[1]->name, picks[2]->name);
    ASSERT_EQ(read.generated.size(), line.generated.size());
    for (std::size_t k = 0; k < line.generated.size(); ++k) {
        EXPECT_EQ(read.generated[k]->name, line.generated[k]->name);
        EXPECT_NEAR(read.generated[k]->east, line.generated[k]->east, 1e-6);
        EXPECT_NEAR(read.generated[k]->north, line.generated[k]->north, 1e-6);
    }
    EXPECT_EQ(surface_sites::point_named(q, victim->name), nullptr);
    ASSERT_TRUE(w2.menu_surface_build_tin(false, {0}, false));
    EXPECT_EQ(surface_sites::named_triangles(q.tin_triangles.vec()), surface_sites::named_triangles(p.tin_triangles.vec()));
}
