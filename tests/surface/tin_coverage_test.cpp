// Whole and partial builds cover exactly the boundaries built, on survey-like sites
// written by tests/make_surface_fixtures.py; the contours of a build are the TIN's
// level set as matplotlib's tricontour traces it.
#include "app/point_commands.h"
#include "common/surface_sites.h"
#include "common/test_support.h"
#include "common/tin_coverage.h"
#include "selection/delete_scene_objects_gui.h"
#include "surface/build_tin_command.h"
#include "surface/contour_generation.h"
#include "surface/partial_tin_build.h"
#include "surface/structural_line_tin.h"
#include "surface/structural_lines.h"
#include "surface/surface_host.h"
#include "surface/tin_build_scope.h"
#include "surface/tin_upkeep.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace {

using surface_sites::fixture;
using surface_sites::points_of;

// A site in a host of its own: its points, its boundaries and its contour interval.
void load(PlainSurfaceHost& h, const QJsonObject& site) { surface_sites::load(h.project_, site); }

bool build(PlainSurfaceHost& h, bool partial, std::vector<int> idx)
{
    return build_tin_surface(h, false, [&]() -> std::optional<TinBuildScope> { return TinBuildScope{partial, idx}; });
}

std::vector<int> all_of(const PlainSurfaceHost& h)
{
    std::vector<int> idx;
    for (int i = 0; i < static_cast<int>(h.completed_contours_.size()); ++i)
        idx.push_back(i);
    return idx;
}

QString last_warning(const PlainSurfaceHost& h)
{
    return h.warnings.empty() ? QString() : h.warnings.back().second;
}

double length_of(const Polyline2D& l)
{
    double s = 0;
    for (std::size_t i = 1; i < l.size(); ++i)
        s += std::hypot(l[i].x() - l[i - 1].x(), l[i].y() - l[i - 1].y());
    return s;
}

// Total contour length per level of matplotlib's tricontour over the same TIN, keyed
// by the level's position in `levels`.
std::vector<double> tricontour_lengths(const std::vector<TinTriangle>& tin, const std::vector<double>& levels)
{
    std::unordered_map<const Point*, int> index;
    QJsonArray xs, ys, zs, tris, lv;
    const double e0 = tin.front()[0]->east, n0 = tin.front()[0]->north;
    for (const TinTriangle& t : tin) {
        QJsonArray ids;
        for (const PointPtr& p : t.p) {
            auto [it, fresh] = index.emplace(p.get(), xs.size());
            if (fresh) {
                xs.append(p->east - e0);
                ys.append(p->north - n0);
                zs.append(p->height);
            }
            ids.append(it->second);
        }
        tris.append(ids);
    }
    for (double z : levels)
        lv.append(z);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("tin.json"));
    QFile f(in);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject{{"x", xs}, {"y", ys}, {"z", zs}, {"triangles", tris}, {"levels", lv}})
                .toJson(QJsonDocument::Compact));
    f.close();
    QString out, err;
    const int rc = test_support::run_python(
        {QDir(test_support::scripts_dir()).filePath(QStringLiteral("surface/tricontour_lines.py")), in}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    const QJsonObject oracle = QJsonDocument::fromJson(out.toUtf8()).object();
    std::vector<double> lengths(levels.size(), 0.0);
    for (std::size_t i = 0; i < levels.size(); ++i)
        for (const QJsonValue& v : oracle.value(QString::number(i)).toArray())
            lengths[i] += v.toArray()[1].toDouble();
    return lengths;
}

// A level some vertex lies on traces flat ground by its outline, where tricontour has
// lines of its own: such levels are left out of the comparison.
bool level_touches_a_vertex(const std::vector<TinTriangle>& tin, double z)
{
    for (const TinTriangle& t : tin)
        for (const PointPtr& p : t.p)
            if (std::fabs(p->height - z) <= 1e-6)
                return true;
    return false;
}

// The site's break line over its measured points, densified at the project's step.
StructuralLine break_line_of(PlainSurfaceHost& h, const QJsonObject& site)
{
    std::vector<PointPtr> base;
    for (const QJsonValue& n : site["line"].toArray())
        for (const PointPtr& p : h.points_.vec())
            if (p->name == n.toString())
                base.push_back(p);
    return densify_structural_line(base, structural_line_step(h.survey_scale_), 1);
}

int segments_off_the_tin(const PlainSurfaceHost& h) { return surface_sites::segments_off_the_tin(h.project_); }

// The outline edges of the boundaries that are no TIN edge.
int outline_edges_off_the_tin(const PlainSurfaceHost& h)
{
    std::set<std::pair<const Point*, const Point*>> edges;
    for (const TinTriangle& t : h.tin_triangles_)
        for (int k = 0; k < 3; ++k)
            edges.insert(std::minmax(t[k].get(), t[(k + 1) % 3].get()));
    int off = 0;
    for (const std::vector<PointPtr>& b : h.completed_contours_)
        for (std::size_t i = 0; i < b.size(); ++i)
            off += edges.count(std::minmax(b[i].get(), b[(i + 1) % b.size()].get())) ? 0 : 1;
    return off;
}

using surface_sites::named_triangles;

// The triangles (by their corners' names) that only one of the two TINs has.
std::size_t triangles_in_one_only(const PlainSurfaceHost& a, const PlainSurfaceHost& b)
{
    const auto x = named_triangles(a.tin_triangles_.vec()), y = named_triangles(b.tin_triangles_.vec());
    std::vector<std::array<QString, 3>> differ;
    std::set_symmetric_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(differ));
    return differ.size();
}

// Our contours level by level against matplotlib's tricontour of the same TIN (levels
// some vertex lies on are left out); the number of levels compared.
int compare_with_tricontour(const PlainSurfaceHost& h)
{
    const std::vector<ElevationContour>& ours = h.elevation_contours_.vec();
    std::vector<double> levels;
    for (const ElevationContour& c : ours)
        levels.push_back(c.elevation);
    const std::vector<double> theirs = tricontour_lengths(h.tin_triangles_.vec(), levels);
    int compared = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (level_touches_a_vertex(h.tin_triangles_.vec(), ours[i].elevation))
            continue;
        double mine = 0;
        for (const Polyline2D& l : ours[i].polylines)
            mine += length_of(l);
        EXPECT_NEAR(mine, theirs[i], 1e-6 * std::max(1.0, theirs[i])) << "level " << ours[i].elevation;
        ++compared;
    }
    return compared;
}

} // namespace

TEST(TinCoverage, BreakLineIsInTheTinWhetherDrawnBeforeOrAfterBuildTin)
{
    const QJsonObject site = fixture("break_line.json").object();
    // Drawn first, then Build TIN.
    PlainSurfaceHost first;
    load(first, site);
    const StructuralLine a = break_line_of(first, site);
    ASSERT_GT(a.generated.size(), 100u);
    ASSERT_TRUE(first.execute_command(std::make_unique<_CreateSL>(&first, a)));
    ASSERT_TRUE(build(first, false, all_of(first))) << last_warning(first).toStdString();
    EXPECT_EQ(segments_off_the_tin(first), 0);
    EXPECT_TRUE(tin_coverage::covers_exactly(first.tin_triangles_.vec(), first.completed_contours_.vec(),
                                             first.elevation_contours_.vec(), first.contour_height_.toDouble()));

    // Build TIN first, then the line drawn over it: the local update gives the TIN that
    // Build TIN gives of the same points and line.
    PlainSurfaceHost then;
    load(then, site);
    ASSERT_TRUE(build(then, false, all_of(then)));
    const std::vector<TinTriangle> tin_before = then.tin_triangles_.vec();
    const std::vector<ElevationContour> contours_before = then.elevation_contours_.vec();
    const StructuralLine b = break_line_of(then, site);
    then.undo_stack.clear();
    ASSERT_TRUE(then.execute_command(std::make_unique<_CreateSL>(&then, b)));
    auto_rebuild_tin_after_command(then, then.undo_stack.back().get());
    ASSERT_EQ(then.undo_stack.size(), 1u);
    EXPECT_EQ(segments_off_the_tin(then), 0);
    EXPECT_TRUE(tin_coverage::covers_exactly(then.tin_triangles_.vec(), then.completed_contours_.vec(),
                                             then.elevation_contours_.vec(), then.contour_height_.toDouble()));
    EXPECT_EQ(triangles_in_one_only(then, first), 0u) << "triangles not in both TINs";
    if (test_support::python_has_module(QStringLiteral("matplotlib"))) {
        EXPECT_GT(compare_with_tricontour(then), 20);
        EXPECT_GT(compare_with_tricontour(first), 20);
    }
    const std::vector<TinTriangle> tin_after = then.tin_triangles_.vec();
    const std::vector<ElevationContour> contours_after = then.elevation_contours_.vec();

    // Undo and redo are exact.
    ASSERT_TRUE(then.undo_last());
    ASSERT_EQ(then.tin_triangles_.size(), tin_before.size());
    for (std::size_t i = 0; i < tin_before.size(); ++i)
        ASSERT_EQ(then.tin_triangles_[i].p, tin_before[i].p) << i;
    EXPECT_EQ(then.elevation_contours_.vec().size(), contours_before.size());
    for (std::size_t i = 0; i < contours_before.size() && i < then.elevation_contours_.size(); ++i)
        EXPECT_EQ(then.elevation_contours_[i].polylines, contours_before[i].polylines) << i;
    ASSERT_TRUE(then.redo_last());
    ASSERT_EQ(then.tin_triangles_.size(), tin_after.size());
    for (std::size_t i = 0; i < tin_after.size(); ++i)
        ASSERT_EQ(then.tin_triangles_[i].p, tin_after[i].p) << i;
    for (std::size_t i = 0; i < contours_after.size() && i < then.elevation_contours_.size(); ++i)
        EXPECT_EQ(then.elevation_contours_[i].polylines, contours_after[i].polylines) << i;
}

namespace {

PointPtr point_named(const PlainSurfaceHost& h, const QString& name)
{
    return surface_sites::point_named(h.project_, name);
}

int crossing_segment_pairs(const PlainSurfaceHost& h) { return surface_sites::crossing_segment_pairs(h.project_); }

std::vector<PointPtr> points_made_at_crossings(const PlainSurfaceHost& h)
{
    std::vector<PointPtr> out;
    for (const PointPtr& p : h.points_.vec())
        if (p->name.contains(QStringLiteral("_x_")))
            out.push_back(p);
    return out;
}

// The height at p of the first base segment (in drawing order) that p lies on, by
// linear interpolation between its two picks; NaN when none.
double height_of_first_line_through(const std::vector<std::vector<PointPtr>>& picks, const Point& p)
{
    for (const std::vector<PointPtr>& line : picks)
        for (std::size_t i = 1; i < line.size(); ++i) {
            const Point &a = *line[i - 1], &b = *line[i];
            const double dx = b.east - a.east, dy = b.north - a.north;
            const double t = ((p.east - a.east) * dx + (p.north - a.north) * dy) / (dx * dx + dy * dy);
            if (t > 0 && t < 1 && std::hypot(a.east + t * dx - p.east, a.north + t * dy - p.north) <= 1e-6)
                return a.height + (b.height - a.height) * t;
        }
    return NAN;
}

struct CrossingCase {
    QString name;
    std::vector<std::vector<QString>> lines; // picks by name, in drawing order
    int crossings = 0;                       // points the program must add
    bool over_measured = false;              // densified as the canvas does
    // A line through a generated vertex of the first line, made here from its place.
    bool through_generated = false;
};

std::vector<CrossingCase> crossing_cases(const QJsonObject& site)
{
    std::vector<CrossingCase> out;
    for (const QJsonValue& v : site["crossing_cases"].toArray()) {
        const QJsonObject o = v.toObject();
        CrossingCase c{o["name"].toString(), {}, o["crossings"].toInt(), o["over_measured"].toBool(), false};
        for (const QJsonValue& l : o["lines"].toArray()) {
            c.lines.emplace_back();
            for (const QJsonValue& n : l.toArray())
                c.lines.back().push_back(n.toString());
        }
        out.push_back(c);
    }
    CrossingCase g{QStringLiteral("at a generated vertex"), {out.front().lines.front(), {"pG1", "pG2"}}, 0, false, true};
    out.push_back(g);
    return out;
}

// The case's site: for a line through a generated vertex, its two picks 36 m apart with
// that vertex (the 11th of the first line) halfway between them.
void load_case(PlainSurfaceHost& h, const QJsonObject& site, const CrossingCase& c)
{
    load(h, site);
    if (!c.through_generated)
        return;
    std::vector<PointPtr> base;
    for (const QString& n : c.lines.front())
        base.push_back(point_named(h, n));
    const PointPtr g = densify_structural_line(base, structural_line_step(h.survey_scale_), 1).generated.at(10);
    h.points_.push_back(make_point(QStringLiteral("pG1"), g->north - 20.0, g->east - 30.0, g->height - 1.0));
    h.points_.push_back(make_point(QStringLiteral("pG2"), g->north + 20.0, g->east + 30.0, g->height + 1.0));
}

// The record of a line over the picks `names`, densified as the case says.
StructuralLine record_over(PlainSurfaceHost& h, const CrossingCase& c, const std::vector<PointPtr>& base)
{
    const double step = structural_line_step(h.survey_scale_);
    const int n = next_structural_line_number(h.structural_lines_.vec(), h.points_.vec());
    return c.over_measured
               ? densify_structural_line_over(
                     base, measured_points_for_structural_line(h.points_.vec(), h.structural_lines_.vec()), step, n)
               : densify_structural_line(base, step, n);
}

std::vector<PointPtr> picks_of(const PlainSurfaceHost& h, const std::vector<QString>& names)
{
    std::vector<PointPtr> base;
    for (const QString& n : names)
        base.push_back(point_named(h, n));
    return base;
}

// Draws the case's lines one by one (each an undo entry with its TIN upkeep when a TIN
// exists); the picks of each.
std::vector<std::vector<PointPtr>> draw_case(PlainSurfaceHost& h, const CrossingCase& c)
{
    std::vector<std::vector<PointPtr>> picks;
    for (const std::vector<QString>& names : c.lines) {
        picks.push_back(picks_of(h, names));
        EXPECT_TRUE(h.execute_command(std::make_unique<_CreateSL>(&h, record_over(h, c, picks.back()))));
        auto_rebuild_tin_after_command(h, h.undo_stack.back().get());
    }
    return picks;
}

// The case's lines as a file of an older build holds them: each densified on its own,
// never split where it meets another.
void store_case(PlainSurfaceHost& h, const CrossingCase& c)
{
    for (const std::vector<QString>& names : c.lines) {
        StructuralLine rec = record_over(h, c, picks_of(h, names));
        for (const PointPtr& p : rec.generated)
            h.points_.push_back(p);
        h.structural_lines_.push_back(rec);
    }
}

// The (point, line) pairs where a listed point lies on a segment of the line, away
// from its ends by 1e-6 m, without being a vertex of its chain.
int points_on_segments_off_the_chain(const PlainSurfaceHost& h)
{
    int off = 0;
    for (const StructuralLineEntry& e : h.structural_lines_.vec()) {
        const std::vector<PointPtr> chain = structural_line_chain(std::get<StructuralLine>(e));
        const std::set<PointPtr> vertices(chain.begin(), chain.end());
        for (const PointPtr& p : h.points_.vec()) {
            bool on = false;
            for (std::size_t i = 1; i < chain.size() && !on && !vertices.count(p); ++i) {
                const Point &a = *chain[i - 1], &b = *chain[i];
                const double dx = b.east - a.east, dy = b.north - a.north, len = std::hypot(dx, dy);
                const double along = ((p->east - a.east) * dx + (p->north - a.north) * dy) / len;
                const double across = std::fabs((p->east - a.east) * dy - (p->north - a.north) * dx) / len;
                on = along > 1e-6 && along < len - 1e-6 && across <= 1e-6;
            }
            off += on ? 1 : 0;
        }
    }
    return off;
}

} // namespace

TEST(TinCoverage, CrossingBreakLinesAreSplitWhereTheyCross)
{
    const QJsonObject site = fixture("break_line.json").object();
    const std::vector<CrossingCase> cases = crossing_cases(site);
    ASSERT_EQ(cases.size(), 5u);
    const bool oracle = test_support::python_has_module(QStringLiteral("matplotlib"));
    for (const CrossingCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // Drawn first, then Build TIN.
        PlainSurfaceHost first;
        load_case(first, site, c);
        const std::vector<std::vector<PointPtr>> picks = draw_case(first, c);
        ASSERT_TRUE(build(first, false, all_of(first))) << last_warning(first).toStdString();
        EXPECT_EQ(segments_off_the_tin(first), 0);
        EXPECT_EQ(crossing_segment_pairs(first), 0);
        EXPECT_EQ(points_on_segments_off_the_chain(first), 0);
        const std::vector<PointPtr> made = points_made_at_crossings(first);
        EXPECT_EQ(static_cast<int>(made.size()), c.crossings);
        // A crossing takes the height of the line drawn first there.
        for (const PointPtr& x : made)
            EXPECT_NEAR(x->height, height_of_first_line_through(picks, *x), 1e-9) << x->name.toStdString();
        EXPECT_TRUE(tin_coverage::covers_exactly(first.tin_triangles_.vec(), first.completed_contours_.vec(),
                                                 first.elevation_contours_.vec(), first.contour_height_.toDouble()));
        if (c.through_generated) {
            // The vertex it passes is a vertex of both lines; no point is added there.
            const PointPtr g = std::get<StructuralLine>(first.structural_lines_[0]).generated.at(10);
            const auto chain = structural_line_chain(std::get<StructuralLine>(first.structural_lines_[1]));
            EXPECT_NE(std::find(chain.begin(), chain.end(), g), chain.end());
        }

        // Stored unsplit (as a file of an older build holds them), then Build TIN: the
        // lines are split inside its undo step and the TIN is that of the lines drawn.
        {
            PlainSurfaceHost saved;
            load_case(saved, site, c);
            store_case(saved, c);
            const std::vector<PointPtr> listed = saved.points_.vec();
            const std::vector<StructuralLineEntry> stored = saved.structural_lines_.vec();
            ASSERT_TRUE(build(saved, false, all_of(saved))) << last_warning(saved).toStdString();
            EXPECT_EQ(segments_off_the_tin(saved), 0);
            EXPECT_EQ(crossing_segment_pairs(saved), 0);
            EXPECT_EQ(points_on_segments_off_the_chain(saved), 0);
            const std::vector<PointPtr> made_here = points_made_at_crossings(saved);
            EXPECT_EQ(static_cast<int>(made_here.size()), c.crossings);
            for (const PointPtr& x : made_here)
                EXPECT_NEAR(x->height, height_of_first_line_through(picks, *x), 1e-9) << x->name.toStdString();
            EXPECT_TRUE(tin_coverage::covers_exactly(saved.tin_triangles_.vec(), saved.completed_contours_.vec(),
                                                     saved.elevation_contours_.vec(),
                                                     saved.contour_height_.toDouble()));
            EXPECT_EQ(saved.points_.size(), first.points_.size());
            EXPECT_EQ(triangles_in_one_only(saved, first), 0u) << "triangles not in both TINs";
            if (oracle)
                EXPECT_GT(compare_with_tricontour(saved), 20);
            const std::vector<TinTriangle> built = saved.tin_triangles_.vec();
            const std::vector<StructuralLineEntry> split = saved.structural_lines_.vec();
            ASSERT_EQ(saved.undo_stack.size(), 1u);
            ASSERT_TRUE(saved.undo_last());
            EXPECT_TRUE(saved.tin_triangles_.empty());
            EXPECT_EQ(saved.points_.vec(), listed);
            ASSERT_EQ(saved.structural_lines_.size(), stored.size());
            for (std::size_t i = 0; i < stored.size(); ++i) {
                EXPECT_EQ(std::get<StructuralLine>(saved.structural_lines_[i]).base,
                          std::get<StructuralLine>(stored[i]).base);
                EXPECT_EQ(std::get<StructuralLine>(saved.structural_lines_[i]).generated,
                          std::get<StructuralLine>(stored[i]).generated);
            }
            ASSERT_TRUE(saved.redo_last());
            ASSERT_EQ(saved.tin_triangles_.size(), built.size());
            for (std::size_t i = 0; i < built.size(); ++i)
                ASSERT_EQ(saved.tin_triangles_[i].p, built[i].p) << i;
            for (std::size_t i = 0; i < split.size(); ++i) {
                EXPECT_EQ(std::get<StructuralLine>(saved.structural_lines_[i]).base,
                          std::get<StructuralLine>(split[i]).base);
                EXPECT_EQ(std::get<StructuralLine>(saved.structural_lines_[i]).generated,
                          std::get<StructuralLine>(split[i]).generated);
            }
            EXPECT_EQ(segments_off_the_tin(saved), 0);
        }

        // Build TIN first, then the lines drawn over it one by one.
        PlainSurfaceHost then;
        load_case(then, site, c);
        ASSERT_TRUE(build(then, false, all_of(then)));
        then.undo_stack.clear();
        const std::vector<TinTriangle> tin_before = then.tin_triangles_.vec();
        const std::vector<ElevationContour> contours_before = then.elevation_contours_.vec();
        const std::vector<PointPtr> points_listed = then.points_.vec();
        draw_case(then, c);
        ASSERT_EQ(then.undo_stack.size(), c.lines.size());
        EXPECT_EQ(std::set<PointPtr>(then.points_.begin(), then.points_.end()).size(), then.points_.size())
            << "a point listed twice";
        EXPECT_EQ(segments_off_the_tin(then), 0);
        EXPECT_EQ(crossing_segment_pairs(then), 0);
        EXPECT_EQ(points_on_segments_off_the_chain(then), 0);
        EXPECT_EQ(static_cast<int>(points_made_at_crossings(then).size()), c.crossings);
        EXPECT_EQ(then.points_.size(), first.points_.size());
        EXPECT_TRUE(tin_coverage::covers_exactly(then.tin_triangles_.vec(), then.completed_contours_.vec(),
                                                 then.elevation_contours_.vec(), then.contour_height_.toDouble()));
        EXPECT_EQ(triangles_in_one_only(then, first), 0u) << "triangles not in both TINs";
        if (oracle) {
            EXPECT_GT(compare_with_tricontour(then), 20);
            EXPECT_GT(compare_with_tricontour(first), 20);
        }
        const std::vector<TinTriangle> tin_after = then.tin_triangles_.vec();
        const std::vector<StructuralLineEntry> lines_after = then.structural_lines_.vec();

        // Undo of the last line gives back the first one as it was drawn; undo of all
        // gives back the TIN, its contours and the point list exactly.
        ASSERT_TRUE(then.undo_last());
        if (c.lines.size() == 2) {
            PlainSurfaceHost alone;
            load_case(alone, site, c);
            CrossingCase only = c;
            only.lines.resize(1);
            draw_case(alone, only);
            ASSERT_EQ(then.structural_lines_.size(), 1u);
            EXPECT_EQ(std::get<StructuralLine>(then.structural_lines_[0]).generated.size(),
                      std::get<StructuralLine>(alone.structural_lines_[0]).generated.size());
            EXPECT_EQ(then.points_.size(), alone.points_.size());
        }
        while (!then.undo_stack.empty())
            ASSERT_TRUE(then.undo_last());
        EXPECT_TRUE(then.structural_lines_.empty());
        EXPECT_EQ(then.points_.vec(), points_listed);
        ASSERT_EQ(then.tin_triangles_.size(), tin_before.size());
        for (std::size_t i = 0; i < tin_before.size(); ++i)
            ASSERT_EQ(then.tin_triangles_[i].p, tin_before[i].p) << i;
        ASSERT_EQ(then.elevation_contours_.size(), contours_before.size());
        for (std::size_t i = 0; i < contours_before.size(); ++i)
            EXPECT_EQ(then.elevation_contours_[i].polylines, contours_before[i].polylines) << i;
        while (then.redo_last()) {
        }
        ASSERT_EQ(then.tin_triangles_.size(), tin_after.size());
        for (std::size_t i = 0; i < tin_after.size(); ++i)
            ASSERT_EQ(then.tin_triangles_[i].p, tin_after[i].p) << i;
        ASSERT_EQ(then.structural_lines_.size(), lines_after.size());
        for (std::size_t i = 0; i < lines_after.size(); ++i)
            EXPECT_EQ(std::get<StructuralLine>(then.structural_lines_[i]).generated,
                      std::get<StructuralLine>(lines_after[i]).generated);
    }
}

TEST(TinCoverage, PartialBuildOfOneBoundaryOfSeveralGivesTheWholeBuild)
{
    // Nothing changed since the whole build: rebuilding any one boundary gives the same
    // TIN, covering exactly what the whole build covers.
    // L and rectangle, two touching rectangles, three adjacent squares, a hull with two
    // inner rectangles (the last site, whose outlines cross between points, is apart).
    const QJsonArray sites = fixture("several_boundaries.json").array();
    ASSERT_EQ(sites.size(), 5);
    for (int k = 0; k < 4; ++k) {
        PlainSurfaceHost h;
        load(h, sites[k].toObject());
        SCOPED_TRACE(k);
        ASSERT_TRUE(build(h, false, all_of(h))) << last_warning(h).toStdString();
        EXPECT_TRUE(tin_coverage::covers_exactly(h.tin_triangles_.vec(), h.completed_contours_.vec(),
                                                 h.elevation_contours_.vec(), h.contour_height_.toDouble()));
        const auto whole = named_triangles(h.tin_triangles_.vec());
        for (int b = 0; b < static_cast<int>(h.completed_contours_.size()); ++b) {
            SCOPED_TRACE(b);
            h.warnings.clear();
            if (!build(h, true, {b})) {
                ADD_FAILURE() << last_warning(h).toStdString();
                continue;
            }
            EXPECT_TRUE(tin_coverage::covers_exactly(h.tin_triangles_.vec(), h.completed_contours_.vec(),
                                                     h.elevation_contours_.vec(), h.contour_height_.toDouble()));
            const auto now = named_triangles(h.tin_triangles_.vec());
            std::vector<std::array<QString, 3>> differ;
            std::set_symmetric_difference(now.begin(), now.end(), whole.begin(), whole.end(), std::back_inserter(differ));
            EXPECT_EQ(differ.size(), 0u) << "triangles not in both TINs";
        }
    }
}

namespace {

// The TIN, contours and points of a host, to compare a state after undo and redo.
struct SurfaceState {
    std::vector<std::array<const Point*, 3>> tin;
    std::vector<ElevationContour> contours;
    std::vector<const Point*> points;
    explicit SurfaceState(const PlainSurfaceHost& h) : contours(h.elevation_contours_.vec())
    {
        for (const TinTriangle& t : h.tin_triangles_)
            tin.push_back({t[0].get(), t[1].get(), t[2].get()});
        for (const PointPtr& p : h.points_)
            points.push_back(p.get());
    }
    bool operator==(const SurfaceState& o) const
    {
        if (tin != o.tin || points != o.points || contours.size() != o.contours.size())
            return false;
        for (std::size_t i = 0; i < contours.size(); ++i)
            if (contours[i].elevation != o.contours[i].elevation || contours[i].polylines != o.contours[i].polylines)
                return false;
        return true;
    }
};

// The rule of a build over boundaries whose outlines may cross between points.
void expect_sound_surface(const PlainSurfaceHost& h)
{
    EXPECT_TRUE(tin_coverage::covers_exactly(h.tin_triangles_.vec(), h.completed_contours_.vec(),
                                             h.elevation_contours_.vec(), h.contour_height_.toDouble()));
    EXPECT_EQ(tin_coverage::outline_pieces_off_the_tin(h.tin_triangles_.vec(), h.completed_contours_.vec()), 0);
    if (test_support::python_has_module(QStringLiteral("matplotlib")))
        EXPECT_GT(compare_with_tricontour(h), 10);
}

std::vector<std::array<QString, 3>> differing_triangles(const PlainSurfaceHost& a, const PlainSurfaceHost& b)
{
    const auto x = named_triangles(a.tin_triangles_.vec()), y = named_triangles(b.tin_triangles_.vec());
    std::vector<std::array<QString, 3>> differ;
    std::set_symmetric_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(differ));
    return differ;
}

} // namespace

TEST(TinCoverage, OutlinesCrossingBetweenPointsAreFollowedThroughTheirCrossings)
{
    // Rectangles (0,0)-(60,40) and (40,20)-(100,60), survey points at the 8 corners and
    // 500 random ones: the union's outline turns at (60,20) and (40,40), where no point
    // was surveyed.
    const QJsonObject site = fixture("several_boundaries.json").array()[4].toObject();
    PlainSurfaceHost whole;
    load(whole, site);
    const SurfaceState before(whole);
    ASSERT_TRUE(build(whole, false, all_of(whole))) << last_warning(whole).toStdString();
    expect_sound_surface(whole);
    // Each crossing is a relief point whose height is the mean of the two outline edges'
    // heights there.
    ASSERT_EQ(whole.points_.size(), before.points.size() + 2);
    const auto& a = whole.completed_contours_[0];
    const auto& b = whole.completed_contours_[1];
    auto on = [](const PointPtr& p, const PointPtr& q, double t) { return p->height + t * (q->height - p->height); };
    struct Crossing {
        double x, y, height;
    } expected[] = {{60, 20, (on(a[1], a[2], 0.5) + on(b[0], b[1], 1.0 / 3)) / 2},
                    {40, 40, (on(a[2], a[3], 1.0 / 3) + on(b[3], b[0], 0.5)) / 2}};
    for (const Crossing& x : expected) {
        const auto at = std::find_if(whole.points_.begin(), whole.points_.end(), [&](const PointPtr& p) {
            return std::fabs(p->east - a[0]->east - x.x) < 1e-6 && std::fabs(p->north - a[0]->north - x.y) < 1e-6;
        });
        ASSERT_NE(at, whole.points_.end()) << x.x << " " << x.y;
        EXPECT_NEAR((*at)->height, x.height, 1e-9);
    }
    const SurfaceState built(whole);
    // Undo takes the crossing points out with the TIN; redo puts both back.
    ASSERT_TRUE(whole.undo_last());
    EXPECT_TRUE(SurfaceState(whole) == before);
    ASSERT_TRUE(whole.redo_last());
    EXPECT_TRUE(SurfaceState(whole) == built);

    // Either boundary rebuilt alone gives the same TIN and adds no point.
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        PlainSurfaceHost h;
        load(h, site);
        ASSERT_TRUE(build(h, false, all_of(h)));
        ASSERT_TRUE(build(h, true, {k})) << last_warning(h).toStdString();
        expect_sound_surface(h);
        EXPECT_EQ(h.points_.size(), whole.points_.size());
        EXPECT_EQ(differing_triangles(h, whole).size(), 0u) << "triangles not in both TINs";
    }

    // Built boundary by boundary from nothing, the crossings come with the first
    // boundary and the second one completes the whole build; undo is exact step by step.
    PlainSurfaceHost steps;
    load(steps, site);
    const SurfaceState none(steps);
    ASSERT_TRUE(build(steps, true, {0})) << last_warning(steps).toStdString();
    const SurfaceState first(steps);
    EXPECT_EQ(steps.points_.size(), before.points.size() + 2);
    ASSERT_TRUE(build(steps, true, {1})) << last_warning(steps).toStdString();
    expect_sound_surface(steps);
    EXPECT_EQ(differing_triangles(steps, whole).size(), 0u) << "triangles not in both TINs";
    ASSERT_TRUE(steps.undo_last());
    EXPECT_TRUE(SurfaceState(steps) == first);
    ASSERT_TRUE(steps.undo_last());
    EXPECT_TRUE(SurfaceState(steps) == none);
}

TEST(TinCoverage, WholeBuildCoversExactlyItsBoundaries)
{
    // Several outlines followed exactly; a hull whose sides exceed the long-triangle
    // limit keeps its thin outline triangles; large sites of 2 km and 30 km.
    // A 170 m side with points only at the corners keeps the slivers along it; an inner
    // ring of seven points is followed edge by edge.
    for (const char* name : {"l_and_rectangle.json", "long_hull.json", "hull_170.json", "nested_ring_7.json",
                             "hilly_2km.json", "dem_30km.json"}) {
        SCOPED_TRACE(name);
        PlainSurfaceHost h;
        load(h, fixture(name).object());
        ASSERT_TRUE(build(h, false, all_of(h))) << last_warning(h).toStdString();
        EXPECT_TRUE(tin_coverage::covers_exactly(h.tin_triangles_.vec(), h.completed_contours_.vec(),
                                                 h.elevation_contours_.vec(), h.contour_height_.toDouble()));
        EXPECT_EQ(outline_edges_off_the_tin(h), 0);
    }
}

TEST(TinCoverage, ContoursOfLargeSitesAreTheLevelSetOfTheTin)
{
    // The end snapping grows with the extent of the site (0.24 m at 2 km, 3.6 m at 30 km):
    // it must not join the ends of different lines of one level.
    if (!test_support::python_has_module(QStringLiteral("matplotlib")))
        GTEST_SKIP() << "python3-matplotlib is not installed";
    for (const char* name : {"hilly_2km.json", "dem_30km.json"}) {
        SCOPED_TRACE(name);
        PlainSurfaceHost h;
        load(h, fixture(name).object());
        ASSERT_TRUE(build(h, false, all_of(h)));
        const int compared = compare_with_tricontour(h);
        EXPECT_GT(compared, 50);
    }
}

TEST(TinCoverage, NestedPartialBuildLeavesNoHole)
{
    // 34 random sites: a square with an inner pentagon, built whole; 40 points surveyed
    // inside the pentagon, then the pentagon alone rebuilt. Undo gives the TIN back.
    const QJsonArray sites = fixture("nested.json").array();
    ASSERT_EQ(sites.size(), 34);
    for (int k = 0; k < sites.size(); ++k) {
        SCOPED_TRACE(k);
        PlainSurfaceHost h;
        const QJsonObject site = sites[k].toObject();
        load(h, site);
        ASSERT_TRUE(build(h, false, all_of(h)));
        ASSERT_TRUE(tin_coverage::covers_exactly(h.tin_triangles_.vec(), h.completed_contours_.vec(),
                                                 h.elevation_contours_.vec(), h.contour_height_.toDouble()));
        const std::vector<TinTriangle> before = h.tin_triangles_.vec();
        std::vector<PointPtr> pts = h.points_.vec();
        for (const PointPtr& p : points_of(site["added"].toArray()))
            pts.push_back(p);
        h.points_.assign(pts);
        h.status_messages.clear();
        if (!build(h, true, {1})) {
            ADD_FAILURE() << last_warning(h).toStdString();
            continue;
        }
        EXPECT_TRUE(tin_coverage::covers_exactly(h.tin_triangles_.vec(), h.completed_contours_.vec(),
                                                 h.elevation_contours_.vec(), h.contour_height_.toDouble()));
        ASSERT_FALSE(h.undo_stack.empty());
        h.undo_stack.back()->undo();
        ASSERT_EQ(h.tin_triangles_.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(h.tin_triangles_[i].p, before[i].p);
    }
}

namespace {

bool same_lines(const std::vector<StructuralLineEntry>& a, const std::vector<StructuralLineEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto &x = std::get<StructuralLine>(a[i]), &y = std::get<StructuralLine>(b[i]);
        if (x.base != y.base || x.generated != y.generated)
            return false;
    }
    return true;
}

// The chain neighbour of `p` on the line at `at` (the one after it).
PointPtr chain_point_after(const PlainSurfaceHost& h, std::size_t at, const PointPtr& p)
{
    const std::vector<PointPtr> chain = structural_line_chain(std::get<StructuralLine>(h.structural_lines_[at]));
    const auto it = std::find(chain.begin(), chain.end(), p);
    return it == chain.end() || std::next(it) == chain.end() ? nullptr : *std::next(it);
}

} // namespace

namespace {

// A host whose Build TIN runs as the window's does: the upkeep of a deletion of several
// points rebuilds the boundaries that held them.
struct BuildingHost : PlainSurfaceHost {
    bool run_build_tin_surface(const std::vector<int>& idx, bool, const std::vector<PointPtr>* pts, bool) override
    {
        return build_tin_surface(*this, false, [&]() -> std::optional<TinBuildScope> {
            std::optional<std::vector<int>> given;
            if (!idx.empty() || !pts)
                given = idx;
            return resolve_tin_build_scope_auto(*this, given, pts);
        }, !pts);
    }
};

// The picks of the lines once `gone` has left them; a line left with one goes.
std::vector<std::vector<PointPtr>> picks_without(const std::vector<std::vector<PointPtr>>& picks, const PointPtr& gone)
{
    std::vector<std::vector<PointPtr>> out;
    for (std::vector<PointPtr> line : picks) {
        line.erase(std::remove(line.begin(), line.end(), gone), line.end());
        if (line.size() >= 2)
            out.push_back(line);
    }
    return out;
}

// The longest piece of any line's chain (its base and generated points in order), or
// -1 when a line holds a point its chain leaves out or one no longer listed.
double longest_piece_of_the_lines(const PlainSurfaceHost& h)
{
    const std::set<PointPtr> listed(h.points_.begin(), h.points_.end());
    double longest = 0;
    for (const StructuralLineEntry& e : h.structural_lines_.vec()) {
        const StructuralLine& l = std::get<StructuralLine>(e);
        const std::vector<PointPtr> chain = structural_line_chain(l);
        if (chain.size() != l.base.size() + l.generated.size())
            return -1;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            if (!listed.count(chain[i]))
                return -1;
            if (i > 0)
                longest = std::max(longest, std::hypot(chain[i]->east - chain[i - 1]->east,
                                                       chain[i]->north - chain[i - 1]->north));
        }
    }
    return longest;
}

bool names_unique(const PlainSurfaceHost& h)
{
    std::set<QString> names;
    for (const PointPtr& p : h.points_.vec())
        if (!names.insert(p->name).second)
            return false;
    return true;
}

} // namespace

// A line that loses a point goes straight over its place: the segment it gains is a TIN
// edge, and where it crosses the other line there (its crossing point deleted) both are
// split again by the rule of a drawn line, all in the deletion's one undo step. A line
// that loses one of its picks runs straight from the pick before to the one after, with
// points along the new segment every step as a drawn line has them; one left with a
// single pick goes. The TIN is then the one Build TIN makes of what is left.
TEST(TinCoverage, DeletingAPointOfABreakLineKeepsEveryPieceInTheTin)
{
    const QJsonObject site = fixture("break_line.json").object();
    const CrossingCase c = crossing_cases(site).front(); // two lines crossing twice
    ASSERT_EQ(c.crossings, 2);
    const bool oracle = test_support::python_has_module(QStringLiteral("matplotlib"));
    // The ways a point leaves the list: the point delete tool, Delete by window and the
    // Editing menu's Delete of its key.
    enum class By { pick, window, editing };
    const auto deletion = [](PlainSurfaceHost& h, By by, const PointPtr& p) -> CommandPtr {
        Workbench* bench = &h;
        if (by == By::window)
            return std::make_unique<DeletePointsInRectCommand>(bench, std::vector<PointPtr>{p});
        if (by == By::editing)
            return std::make_unique<DeleteSceneObjectsCommand>(
                bench, std::vector<SceneObjectKey>{SceneObjectKey{QStringLiteral("point"), {p->name}}});
        return std::make_unique<DeleteSelectedPointsCommand>(bench, std::vector<PointPtr>{p});
    };
    const std::map<QString, By> by_case = {{QStringLiteral("the first pick"), By::window},
                                           {QStringLiteral("the last pick"), By::editing}};
    struct Row {
        std::string name;
        CrossingCase lines;
        std::function<PointPtr(const PlainSurfaceHost&)> victim;
        bool made_by_line; // a point the line made, else one of its picks
        int crossings;     // points named for a crossing afterwards
        int lines_left;
        By by = By::pick;
        int crossings_before = -1; // when given, points named for a crossing before
    };
    std::vector<Row> rows = {
        {"a crossing point", c, [](const PlainSurfaceHost& h) { return point_named(h, QStringLiteral("SL_2_x_1")); },
         true, c.crossings, 2},
        {"the first line's point after a crossing", c,
         [](const PlainSurfaceHost& h) { return chain_point_after(h, 0, point_named(h, QStringLiteral("SL_2_x_1"))); },
         true, c.crossings, 2},
        {"a point of the first line", c,
         [](const PlainSurfaceHost& h) { return point_named(h, QStringLiteral("SL_1_0_5")); }, true, c.crossings, 2},
    };
    for (const QJsonValue& v : site["deletion_cases"].toArray()) {
        const QJsonObject o = v.toObject();
        CrossingCase lines{o["name"].toString(), {}, 0, false, false};
        for (const QJsonValue& l : o["lines"].toArray()) {
            lines.lines.emplace_back();
            for (const QJsonValue& n : l.toArray())
                lines.lines.back().push_back(n.toString());
        }
        const QString gone = o["deleted"].toString();
        rows.push_back({o["name"].toString().toStdString(), lines,
                        [gone](const PlainSurfaceHost& h) { return point_named(h, gone); }, false,
                        o["crossings"].toInt(), o["lines_left"].toInt(),
                        by_case.count(lines.name) ? by_case.at(lines.name) : By::pick,
                        o["crossings_before"].toInt(-1)});
    }
    ASSERT_EQ(rows.size(), 9u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BuildingHost h;
        load_case(h, site, row.lines);
        const std::vector<std::vector<PointPtr>> picks = draw_case(h, row.lines);
        ASSERT_TRUE(build(h, false, all_of(h))) << last_warning(h).toStdString();
        const SurfaceState before(h);
        const std::vector<StructuralLineEntry> lines_before = h.structural_lines_.vec();
        if (row.crossings_before >= 0)
            ASSERT_EQ(static_cast<int>(points_made_at_crossings(h).size()), row.crossings_before);
        const PointPtr victim = row.victim(h);
        ASSERT_TRUE(victim);
        ASSERT_EQ(victim->name.startsWith(QLatin1String("p")), !row.made_by_line);
        h.undo_stack.clear();
        ASSERT_TRUE(h.execute_command(deletion(h, row.by, victim)));
        auto_rebuild_tin_after_command(h, h.undo_stack.back().get());
        ASSERT_EQ(h.undo_stack.size(), 1u);
        ASSERT_EQ(std::find(h.points_.begin(), h.points_.end(), victim), h.points_.end());

        // No line holds the point any more; every point a line holds is listed and on it.
        ASSERT_EQ(static_cast<int>(h.structural_lines_.size()), row.lines_left);
        for (const StructuralLineEntry& e : h.structural_lines_.vec()) {
            const StructuralLine& l = std::get<StructuralLine>(e);
            EXPECT_EQ(std::count(l.base.begin(), l.base.end(), victim), 0);
            EXPECT_EQ(std::count(l.generated.begin(), l.generated.end(), victim), 0);
        }
        const double longest = longest_piece_of_the_lines(h);
        EXPECT_GE(longest, 0.0) << "a line holds a point off its chain or not listed";
        // A line drawn through the picks left has a point every step along each segment.
        if (!row.made_by_line)
            EXPECT_LE(longest, structural_line_step(h.survey_scale_) + 1e-9);
        EXPECT_TRUE(names_unique(h));

        EXPECT_EQ(segments_off_the_tin(h), 0);
        EXPECT_EQ(crossing_segment_pairs(h), 0);
        EXPECT_EQ(points_on_segments_off_the_chain(h), 0);
        const std::vector<PointPtr> made = points_made_at_crossings(h);
        EXPECT_EQ(static_cast<int>(made.size()), row.crossings);
        // A crossing takes the height of the line drawn first there, as it runs now.
        const std::vector<std::vector<PointPtr>> picks_left = picks_without(picks, victim);
        for (const PointPtr& x : made)
            EXPECT_NEAR(x->height, height_of_first_line_through(picks_left, *x), 1e-9) << x->name.toStdString();
        EXPECT_TRUE(tin_coverage::covers_exactly(h.tin_triangles_.vec(), h.completed_contours_.vec(),
                                                 h.elevation_contours_.vec(), h.contour_height_.toDouble()));
        if (oracle)
            EXPECT_GT(compare_with_tricontour(h), 20);
        // Build TIN of the points, lines and boundaries left gives the same TIN.
        {
            PlainSurfaceHost fresh;
            fresh.contour_height_ = h.contour_height_;
            fresh.survey_scale_ = h.survey_scale_;
            fresh.points_.assign(h.points_.vec());
            fresh.structural_lines_.assign(h.structural_lines_.vec());
            fresh.completed_contours_.assign(h.completed_contours_.vec());
            ASSERT_TRUE(build(fresh, false, all_of(fresh))) << last_warning(fresh).toStdString();
            EXPECT_EQ(fresh.points_.size(), h.points_.size());
            EXPECT_EQ(triangles_in_one_only(fresh, h), 0u) << "triangles not in both TINs";
            EXPECT_TRUE(tin_coverage::covers_exactly(fresh.tin_triangles_.vec(), fresh.completed_contours_.vec(),
                                                 fresh.elevation_contours_.vec(), fresh.contour_height_.toDouble()));
        }
        const SurfaceState after(h);
        const std::vector<StructuralLineEntry> lines_after = h.structural_lines_.vec();

        // One undo gives back the surface and the lines before the deletion, a redo the
        // ones after it.
        ASSERT_TRUE(h.undo_last());
        EXPECT_TRUE(SurfaceState(h) == before);
        EXPECT_TRUE(same_lines(h.structural_lines_.vec(), lines_before));
        ASSERT_TRUE(h.redo_last());
        EXPECT_TRUE(SurfaceState(h) == after);
        EXPECT_TRUE(same_lines(h.structural_lines_.vec(), lines_after));
        EXPECT_EQ(segments_off_the_tin(h), 0);
    }
}

TEST(ContourEnds, OwnPiecesJoinOnlyWhereTheyMeetOthersWithinTheTolerance)
{
    // Two pieces of one level whose facing ends lie 1 cm apart (t = 1.5 cm), and two that
    // meet exactly. Ends of the generator's own pieces keep their 1 cm gap; a piece from
    // elsewhere is pulled onto the other end.
    const Polyline2D a{{0, 0}, {10, 0}}, b{{10.01, 0}, {20, 0}};
    const Polyline2D c{{0, 5}, {10, 5}}, d{{10, 5}, {20, 5}};
    struct Case {
        const char* name;
        std::size_t own_from;
        bool gap_closed;
    } cases[] = {{"own pieces", 0, false}, {"one from elsewhere", 1, true}, {"both from elsewhere", 4, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::vector<Polyline2D> out = _snap_polyline_endpoints({a, b, c, d}, 0.015, k.own_from);
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out[0].back() == out[1].front(), k.gap_closed);
        EXPECT_EQ(out[2].back(), out[3].front());
        EXPECT_EQ(out[2].front(), c.front()); // free ends stay
    }
}
