// File > Merge projects through the real window: point matching, one undo entry, the
// error path, positional style keys and the rebuild where old and new boundaries overlap.
#include "project/project_merge.h"

#include "common/surface_sites.h"
#include "common/test_support.h"
#include "common/tin_coverage.h"

#include "model/json_value.h"
#include "project/project_document.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "app/feature_dispatch.h"
#include "project/project_operations.h"
#include "surface/main_window_surface_host.h"
#include "surface/structural_lines.h"
#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"
#include "surface/contour_generation.h"

#include <gtest/gtest.h>
#include <rapidjson/error/en.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QDir>

#include <array>
#include <cmath>
#include <map>
#include <set>

namespace {

// Takes north before east, the order make_point uses too. Contour polylines hold QPointF(east,
// north) instead, so the two orders must not be mixed when test data is added.
QJsonObject pt(const QString& name, double n, double e, double h = 0.0)
{
    return QJsonObject{{"name", name}, {"north", n}, {"east", e}, {"height", h}};
}

// Carries the name and coordinates but not the situational flag. graphics_of adds that flag itself
// for the point list, so vertices inside triangles and boundaries go without it.
QJsonObject vertex_of(const PointPtr& p) { return pt(p->name, p->north, p->east, p->height); }

// A project document (written by Qt's own JSON writer) holding the given graphics.
QString write_file(const QTemporaryDir& dir, const QString& name, const QJsonObject& graphics)
{
    const QString path = dir.filePath(name);
    // The file is closed, and so flushed, when f leaves scope at the return; a caller can hand the
    // path to a merge at once.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QJsonDocument(QJsonObject{{"project_info", QJsonObject{{"name", "other"}}}, {"graphics", graphics}})
                .toJson());
    return path;
}

// The graphics of the window's model as a file would hold them.
QJsonObject graphics_of(const MainWindow& w)
{
    QJsonArray points, tin, boundaries, levels;
    for (const PointPtr& p : w.project().points) {
        // The flag is written only when set, so an ordinary point has no "situational" member at
        // all.
        QJsonObject o = vertex_of(p);
        if (p->situational)
            o["situational"] = true;
        points.append(o);
    }
    // A triangle is stored as three complete vertex records, not as references into the point
    // list. A reader therefore has to find the shared points again from what the records hold,
    // which is what the merges of a project into itself put to the test.
    for (const TinTriangle& t : w.project().tin_triangles)
        tin.append(QJsonObject{{"point_a", vertex_of(t[0])}, {"point_b", vertex_of(t[1])}, {"point_c", vertex_of(t[2])}});
    for (const auto& b : w.drawing_widget->project().completed_contours) {
        QJsonArray vs;
        for (const PointPtr& p : b)
            vs.append(vertex_of(p));
        boundaries.append(QJsonObject{{"points", vs}});
    }
    for (const ElevationContour& c : w.project().elevation_contours) {
        QJsonArray lines;
        for (const auto& l : c.polylines) {
            QJsonArray line;
            // Each place becomes a pair [x, y], that is east then north, unlike the named members
            // of a point record.
            for (const QPointF& q : l)
                line.append(QJsonArray{q.x(), q.y()});
            lines.append(line);
        }
        levels.append(QJsonObject{{"elevation", c.elevation}, {"polylines", lines}, {"thick", c.thick}});
    }
    return {{"points", points}, {"tin_triangles", tin}, {"contours", boundaries}, {"contour_lines", levels}};
}

ScriptedDialogService* script(MainWindow& w)
{
    auto s = std::make_unique<ScriptedDialogService>();
    // The raw pointer has to be taken before the move, which leaves s empty. The window owns the
    // service from then on, so the returned pointer must not be deleted, nor used once the window
    // is gone.
    auto* raw = s.get();
    w.set_dialogs(std::move(s));
    return raw;
}

void merge(MainWindow& w, ScriptedDialogService* s, const QString& path)
{
    // The answer is queued before the command runs, because the command asks for the file while
    // dispatch is still executing. Going through dispatch covers the route from the feature name
    // to the merge as well.
    s->file_answers.push_back(path);
    features::dispatch(QStringLiteral("project"), QStringLiteral("run_merge_projects"), &w);
}

// A grid of nx x ny points 10 m apart with its TIN (two triangles a cell) and the outer
// rectangle as boundary; heights rise to the east.
void fill_grid(MainWindow& w, int nx, int ny, double e0 = 1000.0, double n0 = 5000.0)
{
    // Points are laid out row by row, so column i of row j sits at j * nx + i. A 3 x 3 grid gives
    // 9 points and 2 * 2 * 2 = 8 triangles; the point named g2_1 is at index 1 * 3 + 2 = 5. The
    // expected counts in the tests come from this arithmetic.
    std::vector<PointPtr> pts;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            pts.push_back(make_point(QStringLiteral("g%1_%2").arg(i).arg(j), n0 + 10 * j, e0 + 10 * i, i * 1.3));
    auto at = [&](int i, int j) { return pts[static_cast<std::size_t>(j * nx + i)]; };
    std::vector<TinTriangle> tin;
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            // Both triangles of a cell share the diagonal from (i, j) to (i + 1, j + 1) and run
            // counterclockwise when east is drawn to the right and north up.
            tin.push_back(TinTriangle{{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
            tin.push_back(TinTriangle{{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
        }
    // The data is assigned straight to the project and not through a command, so the undo stack
    // stays empty and a test can count the merge's entry alone.
    w.project().points = pts;
    w.project().tin_triangles = tin;
    // The boundary names only the four corners, though grid points also lie along its sides. It
    // uses the same point objects as the TIN, not copies.
    w.drawing_widget->project().completed_contours =
        std::vector<std::vector<PointPtr>>{{at(0, 0), at(nx - 1, 0), at(nx - 1, ny - 1), at(0, ny - 1)}};
}

std::size_t distinct_triangles(const MainWindow& w)
{
    // The three vertex addresses are sorted first, so one triangle listed from another starting
    // vertex or in the opposite direction counts once. A result smaller than the TIN's size means
    // that some triangle is stored twice.
    std::set<std::array<const Point*, 3>> seen;
    for (const TinTriangle& t : w.project().tin_triangles) {
        std::array<const Point*, 3> k{t[0].get(), t[1].get(), t[2].get()};
        std::sort(k.begin(), k.end());
        seen.insert(k);
    }
    return seen.size();
}

// Site G of tests/make_surface_fixtures.py (or another site of its) shifted by (de, dn),
// built whole in the window.
void build_site_g(MainWindow& w, double de, double dn, const QString& folder,
                  const char* file = "merge_site.json")
{
    QFile f(QDir(test_support::fixtures_dir()).filePath(QStringLiteral("surface/") + QString::fromLatin1(file)));
    // ASSERT_ macros return from the function they stand in, which must be void. A failure here
    // ends this helper and marks the test as failed, but the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject site = QJsonDocument::fromJson(f.readAll()).object();
    std::vector<PointPtr> pts;
    std::map<QString, PointPtr> by_name;
    for (const QJsonValue& v : site["points"].toArray()) {
        const QJsonArray r = v.toArray();
        // A fixture row is [name, east, north, height], hence r[2] for the north and r[1] for the
        // east that make_point takes in the other order.
        pts.push_back(make_point(r[0].toString(), r[2].toDouble() + dn, r[1].toDouble() + de, r[3].toDouble()));
        // Boundaries refer to points by name, so names must be unique in a fixture: emplace keeps
        // the first point of a repeated name.
        by_name.emplace(pts.back()->name, pts.back());
    }
    std::vector<std::vector<PointPtr>> boundaries;
    for (const QJsonValue& b : site["boundaries"].toArray()) {
        boundaries.emplace_back();
        // The boundary receives the very point objects of the project. A name missing from the
        // point list makes at() throw instead of leaving a hole in the outline.
        for (const QJsonValue& n : b.toArray())
            boundaries.back().push_back(by_name.at(n.toString()));
    }
    w.project().project_name = QStringLiteral("Участок G");
    w.project().project_folder = folder;
    w.project().points = pts;
    w.drawing_widget->project().completed_contours = boundaries;
    w.project().contour_height = QString::number(site["interval"].toDouble());
    // Runs after points, boundaries and interval are in place, since the build works from them. It
    // leaves contour lines as well as triangles, which the callers measure afterwards.
    ASSERT_TRUE(w.menu_surface_build_tin());
}

// Sums the straight pieces of the contour polylines. The index starts at 1, so an empty polyline
// or one of a single point adds nothing.
double total_length(const MainWindow& w)
{
    double s = 0;
    for (const ElevationContour& c : w.project().elevation_contours)
        for (const auto& l : c.polylines)
            for (std::size_t i = 1; i < l.size(); ++i)
                s += std::hypot(l[i].x() - l[i - 1].x(), l[i].y() - l[i - 1].y());
    return s;
}

} // namespace

// The tolerance holds for north and east separately. "near" is 0.9 mm off in both, about 1.27 mm
// in a straight line, and still matches; "far" is 1.1 mm off in north alone and is added. Height
// plays no part in the match, and neither does the name: the second "1" lies elsewhere and becomes
// a point of its own, which makes two added.
TEST(MergeProjects, PointsMatchWithinAMillimetreAndOneUndoEntry)
{
    QTemporaryDir dir;
    MainWindow w;
    // Set before the merge because the texts checked below are the English ones; tests that leave
    // the language alone expect Russian.
    w.language = QStringLiteral("English");
    auto* s = script(w);
    auto a = make_point("1", 5000.0, 1000.0, 10.0);
    w.project().points = std::vector<PointPtr>{a};
    const QString path = write_file(dir, "other.json",
                                    {{"points", QJsonArray{pt("near", 5000.0009, 1000.0009, 99.0),
                                                           pt("far", 5000.0011, 1000.0, 5.0),
                                                           pt("1", 6000.0, 2000.0, 7.0)}}});
    merge(w, s, path);
    ASSERT_EQ(s->count("information"), 1);
    EXPECT_EQ(s->last("information")->text, QStringLiteral("Project merged successfully.\nPoints added: 2"));
    EXPECT_EQ(w.statusBar->currentMessage(), QStringLiteral("Completed: Merge projects"));
    ASSERT_EQ(w.project().points.size(), 3u);
    // Compares addresses: the open project's point stays the same object, and the 99.0 of its
    // match in the file does not replace its height of 10.
    EXPECT_EQ(w.project().points[0], a);
    EXPECT_EQ(a->name, "1");
    EXPECT_EQ(a->height, 10.0);
    EXPECT_EQ(w.project().points[1]->name, "far");
    EXPECT_EQ(w.project().points[2]->name, "1");
    EXPECT_EQ(w.project().undo_stack.size(), 1u);
    EXPECT_TRUE(w.last_command_name.isEmpty()); // no repeat entry
}

TEST(MergeProjects, UndoRestoresEverythingAndRedoNeedsNoFile)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_grid(w, 3, 3);
    // vec() is copied here, so the list keeps the pointers as they were. Comparing it later shows
    // that the same point objects are back, not merely equal ones.
    const auto points_before = w.project().points.vec();
    const auto tin_before = w.project().tin_triangles.size();
    // One record of many different kinds, so that a list left out of the undo entry shows up
    // below. The boundary lies far from the grid and overlaps nothing, which leaves the old TIN
    // alone.
    QJsonObject g{{"points", QJsonArray{pt("new", 7000, 3000, 1)}},
                  {"contours", QJsonArray{QJsonObject{{"points", QJsonArray{pt("b1", 7000, 3000), pt("b2", 7000, 3050),
                                                                            pt("b3", 7050, 3050)}}}}},
                  {"structural_lines", QJsonArray{QJsonObject{{"base", QJsonArray{pt("b1", 7000, 3000)}},
                                                              {"generated", QJsonArray{}}}}},
                  {"cliff_symbols", QJsonArray{QJsonObject{{"upper", QJsonArray{pt("c", 7001, 3001)}}}}},
                  {"grid_nodes", QJsonArray{QJsonObject{{"east", 3000}, {"north", 7000}}}},
                  {"scene_object_style_overrides",
                   QJsonArray{QJsonObject{{"key", QJsonArray{"surface_contour", 0}}, {"style", QJsonObject{{"c", 1}}}},
                              QJsonObject{{"key", QJsonArray{"surface_contour", 5}}, {"style", QJsonObject{{"c", 2}}}},
                              QJsonObject{{"key", QJsonArray{"point", "new"}}, {"style", QJsonObject{{"c", 3}}}}}}};
    const QString path = write_file(dir, "other.json", g);
    merge(w, s, path);
    ASSERT_EQ(w.project().undo_stack.size(), 1u);
    const auto points_after = w.project().points.vec();
    ASSERT_EQ(w.drawing_widget->project().completed_contours.size(), 2u);
    // The file's boundary 0 is the window's boundary 1; a key of a boundary not merged goes.
    const auto& ov = w.drawing_widget->project().scene_object_style_overrides;
    EXPECT_TRUE(ov.contains(scene_key("surface_contour", {qint64(1)})));
    EXPECT_FALSE(ov.contains(scene_key("surface_contour", {qint64(0)})));
    EXPECT_FALSE(ov.contains(scene_key("surface_contour", {qint64(5)})));
    // A point's key holds its name and not a position, so it comes over unshifted.
    EXPECT_TRUE(ov.contains(scene_key("point", {QStringLiteral("new")})));
    EXPECT_EQ(w.project().structural_lines.size(), 1u);
    EXPECT_EQ(w.project().cliff_symbols.size(), 1u);
    ASSERT_TRUE(w.project().grid_nodes);
    EXPECT_EQ(w.project().grid_nodes->size(), 1u);

    w.undo_last_action();
    EXPECT_EQ(w.project().points.vec(), points_before);
    EXPECT_EQ(w.project().tin_triangles.size(), tin_before);
    EXPECT_EQ(w.drawing_widget->project().completed_contours.size(), 1u);
    EXPECT_TRUE(w.drawing_widget->project().scene_object_style_overrides.empty());
    EXPECT_EQ(w.project().structural_lines.size(), 0u);
    EXPECT_EQ(w.project().cliff_symbols.size(), 0u);
    // After the undo the node list is still present but empty, which differs from having no list;
    // both halves of the condition matter.
    EXPECT_TRUE(w.project().grid_nodes && w.project().grid_nodes->empty());

    // With the file gone, the redo can succeed only from what the undo entry holds. The assertion
    // makes sure that the file really was removed.
    ASSERT_TRUE(QFile::remove(path));
    w.redo_last_action();
    EXPECT_EQ(w.project().points.vec(), points_after); // the same point objects
    EXPECT_EQ(w.drawing_widget->project().completed_contours.size(), 2u);
    EXPECT_TRUE(w.drawing_widget->project().scene_object_style_overrides.contains(scene_key("surface_contour", {qint64(1)})));
    EXPECT_EQ(w.project().cliff_symbols.size(), 1u);
}

// In the first and third cases the file also holds a good point ahead of the damaged list, so a
// merge that applied lists as it read them would leave that point behind. The unchanged point list
// and the empty undo stack rule this out.
TEST(MergeProjects, AWrongTypeInTheTinEndsTheMergeAndLeavesNothing)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_grid(w, 3, 3);
    const auto points_before = w.project().points.vec();
    struct Case {
        const char* what;
        QJsonObject graphics;
    } cases[] = {
        {"triangle not an object",
         {{"points", QJsonArray{pt("n", 9000, 9000)}}, {"tin_triangles", QJsonArray{5}}}},
        {"height not a number", {{"points", QJsonArray{QJsonObject{{"north", 1}, {"east", 1}, {"height", QJsonArray{}}}}}}},
        {"boundaries not an array", {{"points", QJsonArray{pt("n", 9000, 9000)}}, {"contours", "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The service keeps counting over the whole loop, so the check is on the increase by one
        // in each pass. Three passes plus the broken text further down give the final count of 4.
        const int criticals = s->count("critical");
        // The same name serves all the cases: opening it for writing truncates the previous
        // content.
        merge(w, s, write_file(dir, "bad.json", c.graphics));
        EXPECT_EQ(s->count("critical"), criticals + 1);
        EXPECT_EQ(s->last("critical")->title, QStringLiteral("Ошибка объединения"));
        EXPECT_TRUE(s->last("critical")->text.startsWith(QStringLiteral("Не удалось объединить проекты:\n")));
        EXPECT_EQ(w.project().points.vec(), points_before);
        EXPECT_EQ(w.drawing_widget->project().completed_contours.size(), 1u);
        EXPECT_TRUE(w.project().undo_stack.empty());
    }
    EXPECT_EQ(s->count("information"), 0);
    // Not JSON at all: the same box, nothing changed.
    QFile f(dir.filePath("broken.json"));
    f.open(QIODevice::WriteOnly);
    // The text breaks off inside an array and holds a raw control character, so it fails in the
    // JSON parser, before any record type can be looked at.
    f.write("{\"graphics\": {\"points\": [\x01");
    // Closed by hand because f is still in scope during the merge; without this the text might
    // still sit in the buffer.
    f.close();
    merge(w, s, f.fileName());
    EXPECT_EQ(s->count("critical"), 4);
}

// Unlike points, TIN and boundaries, these lists keep what was read before the bad element.
// forest_areas yields area(0), stops at "oops" and so loses area(100), yet bog_areas is still
// read. In grid_nodes the node without a north counts, and the 3 after it ends the list.
TEST(MergeProjects, AWrongTypeInALaterListEndsThatListOnly)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    // One point is enough for the project to count as open; with neither a name nor points the
    // merge would be refused before reading the file.
    w.project().points = std::vector<PointPtr>{make_point("1", 0, 0, 0)};
    auto area = [](double e) {
        return QJsonObject{{"contour", QJsonArray{pt("", 10, e), pt("", 10, e + 5), pt("", 15, e + 5)}}};
    };
    merge(w, s, write_file(dir, "o.json", {{"forest_areas", QJsonArray{area(0), "oops", area(100)}},
                                           {"bog_areas", QJsonArray{area(200)}},
                                           {"grid_nodes", QJsonArray{QJsonObject{{"east", 1}}, 3}}}));
    ASSERT_EQ(s->count("information"), 1);
    EXPECT_EQ(w.project().forest_areas.size(), 1u);
    EXPECT_EQ(w.project().bog_areas.size(), 1u);
    EXPECT_EQ(w.project().grid_nodes->size(), 1u);
}

TEST(MergeProjects, AnEmptyUnnamedProjectCannotMerge)
{
    MainWindow w;
    auto* s = script(w);
    // Dispatched directly and not through merge(), as no file answer is wanted here: the refusal
    // has to come before the file dialog, which the zero count of "open" confirms.
    features::dispatch(QStringLiteral("project"), QStringLiteral("run_merge_projects"), &w);
    ASSERT_EQ(s->count("information"), 1);
    EXPECT_EQ(s->last("information")->text, QStringLiteral("Сначала откройте или создайте проект для объединения."));
    EXPECT_EQ(s->count("open"), 0);
}

TEST(MergeProjects, AGridMergedIntoItselfIsRebuiltOnce)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    // 9 x 5 points give 45 points and 8 * 4 * 2 = 64 triangles, the numbers expected after the
    // merge. Both the points and the triangles of the file fall on existing ones.
    fill_grid(w, 9, 5);
    // A stale line inside the boundary, off the 0.5 m interval: the rebuild cuts it out
    // (its level goes) and traces the levels of the TIN once.
    ElevationContour stale;
    stale.elevation = 2.6;
    stale.polylines = {{QPointF(1005, 5005), QPointF(1070, 5035)}};
    w.project().elevation_contours = std::vector<ElevationContour>{stale};
    // Written after the stale line was put in, so the file carries that line too and the rebuild
    // has to remove both copies.
    const QString path = write_file(dir, "g.json", graphics_of(w));
    merge(w, s, path);
    ASSERT_EQ(s->count("information"), 1);
    EXPECT_EQ(s->last("information")->text, QStringLiteral("Проект успешно объединен.\nДобавлено точек: 0"));
    EXPECT_EQ(w.project().points.size(), 45u);
    // The identical outline is kept as a second boundary; only the ground under the two is merged
    // into one TIN.
    EXPECT_EQ(w.drawing_widget->project().completed_contours.size(), 2u);
    EXPECT_EQ(w.project().tin_triangles.size(), 64u);
    // The size alone could hide one triangle missing and another doubled; 64 distinct ones out of
    // 64 rule that out.
    EXPECT_EQ(distinct_triangles(w), 64u);
    EXPECT_TRUE(tin_coverage::covers_exactly(w.project().tin_triangles.vec(), w.drawing_widget->project().completed_contours.vec(),
                                             w.project().elevation_contours.vec(), 0.5));
    for (const ElevationContour& level : w.project().elevation_contours)
        EXPECT_NE(level.elevation, 2.6);
}

TEST(MergeProjects, ASituationalPointStaysOutOfTheTin)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_grid(w, 5, 5);
    QJsonObject g = graphics_of(w);
    // toArray() returns a copy, so the longer list has to be put back into g below for the new
    // point to reach the file.
    QJsonArray pts = g["points"].toArray();
    // The point lies in the middle of a grid cell, well inside the boundary that is rebuilt. A
    // rebuild that took in all points would give it triangles, with a spike up to its height of
    // 50.
    QJsonObject sit = pt("house", 5015.0, 1015.0, 50.0);
    sit["situational"] = true;
    pts.append(sit);
    g["points"] = pts;
    merge(w, s, write_file(dir, "g.json", g));
    ASSERT_EQ(w.project().points.size(), 26u);
    // The 25 grid points match and only this one is new. Added points go to the end of the list,
    // so back() is the house.
    const PointPtr house = w.project().points.back();
    EXPECT_TRUE(house->situational);
    for (const TinTriangle& t : w.project().tin_triangles)
        for (const PointPtr& p : t.p)
            EXPECT_NE(p, house);
    // 4 * 4 * 2 = 32, the count of the plain grid: the extra point has not split any cell.
    EXPECT_EQ(w.project().tin_triangles.size(), 32u);
}

// A locked edge beyond the rebuilt boundaries stays an edge of the TIN, whose triangles
// do not overlap, and the contour lines are those of the new TIN.
TEST(MergeProjects, ALockedEdgeBeyondTheRebuiltBoundariesStaysAnEdge)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    // Takes east before north, so the coordinates below read as x, y; it swaps them for
    // make_point.
    auto P = [](const char* n, double e, double no, double h) { return make_point(n, no, e, h); };
    auto p1 = P("P1", 0, 0, 0), p2 = P("P2", 10, 0, 0), p3 = P("P3", 10, 10, 0), p4 = P("P4", 0, 10, 0);
    auto c = P("C", 5, 5, 10), l1 = P("L1", 12, 2, 0), l2 = P("L2", 12, 8, 0);
    w.project().points = std::vector<PointPtr>{p1, p2, p3, p4, c, l1, l2};
    // A fan of six triangles round C. The east side P2-P3 of the boundary is not an edge here: the
    // fan passes over it to L1 and L2, so those triangles lie partly inside the rebuilt zone and
    // partly outside.
    w.project().tin_triangles = std::vector<TinTriangle>{{{p1, p2, c}}, {{p3, p4, c}}, {{p4, p1, c}}, {{p2, l1, c}},
                                               {{l1, l2, c}}, {{l2, p3, c}}};
    // Locked edges are held as pairs of point names, not as point objects, so the names in this
    // test have to be unique.
    w.project().locked_edges = {{"L1", "L2"}};
    w.drawing_widget->project().completed_contours = std::vector<std::vector<PointPtr>>{{p1, p2, p3, p4}};
    ElevationContour level;
    // A true level 5 runs halfway up the slopes round C, whose height is 10 above a rim at 0. This
    // straight line at y 5.2 is therefore wrong everywhere in the zone and easy to recognise
    // afterwards.
    level.elevation = 5.0;
    level.polylines = {{QPointF(-1, 5.2), QPointF(13, 5.2)}};
    w.project().elevation_contours = std::vector<ElevationContour>{level};
    // The file brings only the same outline, without points or triangles of its own. The overlap
    // of the old and the new boundary is enough to set off the rebuild.
    QJsonObject g{{"contours", QJsonArray{QJsonObject{{"points", QJsonArray{vertex_of(p1), vertex_of(p2),
                                                                            vertex_of(p3), vertex_of(p4)}}}}}};
    merge(w, s, write_file(dir, "o.json", g));
    ASSERT_EQ(s->count("information"), 1);
    bool locked_edge = false;
    // An edge may be stored in either direction, depending on the triangle, so both are accepted.
    for (const TinTriangle& t : w.project().tin_triangles)
        for (int k = 0; k < 3; ++k)
            locked_edge = locked_edge || (t[k] == l1 && t[(k + 1) % 3] == l2) || (t[k] == l2 && t[(k + 1) % 3] == l1);
    EXPECT_TRUE(locked_edge);
    // The old TIN reached beyond the boundary to L1 and L2: the new one covers the same
    // ground (100 m2 of the square, 16 m2 beyond it) without a triangle on another.
    const tin_coverage::Areas a = tin_coverage::measure(w.project().tin_triangles.vec(), w.drawing_widget->project().completed_contours.vec());
    // sum adds up the triangles one by one, while tin is the ground they cover together; a
    // triangle lying on another would raise only the first. The 16 comes from the trapezoid P2,
    // L1, L2, P3 with parallel sides of 10 and 6 and a width of 2.
    EXPECT_NEAR(a.sum, 116.0, 1e-9);
    EXPECT_NEAR(a.tin, 116.0, 1e-9);
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(w.project().tin_triangles.vec(), w.project().elevation_contours.vec(), 0.5));
    // Without any contour the loop below would pass without checking anything.
    ASSERT_FALSE(w.project().elevation_contours.empty());
    // The old line is cut out of the zone: nothing of it remains between x 0 and 10.
    for (const ElevationContour& lv : w.project().elevation_contours)
        for (const auto& line : lv.polylines)
            for (const QPointF& q : line)
                EXPECT_FALSE(std::fabs(q.y() - 5.2) < 1e-9 && q.x() > -0.09 && q.x() < 10.09) << q.x();
}

TEST(MergeProjects, WithoutOldOrNewBoundariesTheTinIsThePlainUnion)
{
    QTemporaryDir dir;
    // The first pass clears the window's boundaries and the second removes the file's. With one
    // side missing there is no overlap of old and new outlines, so no rebuild takes place.
    for (bool boundary_before : {false, true}) {
        SCOPED_TRACE(boundary_before);
        MainWindow w;
        auto* s = script(w);
        fill_grid(w, 4, 4);
        QJsonObject g = graphics_of(w);
        // The other project: the same grid shifted by half a cell, its own contour level.
        MainWindow other;
        fill_grid(other, 4, 4, 1005.0, 5005.0);
        ElevationContour lv;
        lv.elevation = 2.0;
        lv.polylines = {{QPointF(1010, 5010), QPointF(1012, 5020)}};
        other.project().elevation_contours = std::vector<ElevationContour>{lv};
        w.project().elevation_contours = std::vector<ElevationContour>{lv};
        QJsonObject og = graphics_of(other);
        if (boundary_before)
            og.remove("contours");
        else
            w.drawing_widget->project().completed_contours.clear();
        merge(w, s, write_file(dir, "o.json", og));
        ASSERT_EQ(s->count("information"), 1);
        // Each 4 x 4 grid has 3 * 3 * 2 = 18 triangles. All 36 stay, although the half-cell shift
        // puts them on top of one another.
        EXPECT_EQ(w.project().tin_triangles.size(), 36u);
        // One record of level 2 holds the lines of both projects.
        ASSERT_EQ(w.project().elevation_contours.size(), 1u);
        // Lines of equal level are appended to the existing record, the open project's first, and
        // identical ones are not filtered out.
        EXPECT_EQ(w.project().elevation_contours[0].polylines, (std::vector<Polyline2D>{lv.polylines[0], lv.polylines[0]}));
    }
}

namespace {

// The threshold of the parallel read lowered so that small files are read in runs.
struct RunsForSmallFiles {
    // The initialiser runs before the constructor body, so the old value is read before it is
    // overwritten. The threshold is a global; the destructor puts it back even when an ASSERT_
    // leaves the test early, and later tests see the normal value.
    std::size_t saved = project::parallel_array_threshold_bytes;
    RunsForSmallFiles() { project::parallel_array_threshold_bytes = 1; }
    ~RunsForSmallFiles() { project::parallel_array_threshold_bytes = saved; }
};

// Builds the document that write_file stores, but in memory. toJson() indents by default, and the
// layout matters: the reading in runs finds its element boundaries in it and declines the compact
// form.
QByteArray file_text(const QJsonObject& graphics)
{
    return QJsonDocument(QJsonObject{{"project_info", QJsonObject{{"name", "other"}}}, {"graphics", graphics}}).toJson();
}

} // namespace

// The runs must give exactly what one parse gives, and refuse any text one parse refuses
// or that they cannot split at element boundaries.
TEST(MergeProjects, TheLargeArraysReadInRunsGiveWhatOneParseGives)
{
    // Has to live to the end of the test, since the threshold is back to its old value as soon as
    // this object goes.
    RunsForSmallFiles runs;
    QJsonArray points, tin, levels;
    for (int i = 0; i < 300; ++i) {
        QJsonObject p = pt(QStringLiteral("p%1").arg(i), 5000 + i, 1000 + (i % 17), i * 0.25);
        // Objects and arrays inside an element put more closing brackets and commas into the text.
        // These must not be taken for boundaries between elements of the large array.
        p["nested"] = QJsonObject{{"deep", QJsonArray{QJsonObject{{"x", i}}, i}}};
        points.append(p);
        if (i >= 2)
            tin.append(QJsonObject{{"vertices", QJsonArray{pt("a", i, 0), pt("b", i, 1), pt("c", i + 1, 0)}}});
        levels.append(QJsonObject{{"level", i * 0.5}, {"polylines", QJsonArray{}}});
    }
    const QByteArray good = file_text({{"points", points}, {"tin_triangles", tin}, {"contour_lines", levels}});
    QByteArray not_object = good;
    not_object.replace("\"vertices\"", "\"v\""); // still fine
    QJsonArray tin5 = tin;
    // Still valid JSON, so the parser has to accept it in runs too. Refusing a triangle that is a
    // number is left to the merge that reads the records.
    tin5.insert(150, 5);
    QByteArray double_comma = good;
    // Twelve spaces are the indent of elements in an array under "graphics", three levels at four
    // spaces. The search starts a third of the way in, so the fault falls between two elements and
    // not at the start of the text.
    double_comma.replace(double_comma.indexOf("},\n            {", good.size() / 3), 2, "},,");
    QByteArray open_gap = good;
    open_gap.replace(open_gap.indexOf("[\n            {"), 1, "[ ,");
    // Finds the first array whose elements stand at that depth and puts a comma in front of its
    // first element; nested arrays are indented further and do not match.
    struct Case {
        const char* what;
        QByteArray text;
        // The value expected from parse_document_in_pieces. False covers two situations: text that
        // is not valid JSON, and valid text whose layout offers no places to split.
        bool in_runs;
    } cases[] = {
        {"the writer's layout", good, true},
        {"other member names", not_object, true},
        {"a triangle that is a number", file_text({{"points", points}, {"tin_triangles", tin5}}), true},
        {"a doubled comma between elements", double_comma, false},
        {"a comma before the first element", open_gap, false},
        {"truncated", good.left(good.size() * 2 / 3), false},
        {"one line", QJsonDocument::fromJson(good).toJson(QJsonDocument::Compact), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh result for each case, so nothing of a failed attempt carries over into the next.
        project::PiecedDocument pieced;
        ASSERT_EQ(project::parse_document_in_pieces(c.text.constData(), static_cast<std::size_t>(c.text.size()),
                                                    pieced),
                  c.in_runs);
        rapidjson::Document whole;
        whole.Parse<json_value::kParseFlags>(c.text.constData(), static_cast<std::size_t>(c.text.size()));
        // One whole parse has to fail exactly where the runs refused, with the compact text as the
        // one exception: it is valid, and a caller can fall back on the whole parse.
        EXPECT_EQ(whole.HasParseError(), !c.in_runs && std::string(c.what) != "one line");
        if (c.in_runs) {
            // Compares the two trees by value down to the last member, including the order of
            // array elements, so a run joined in the wrong place would show.
            EXPECT_TRUE(pieced.doc == whole);
            EXPECT_EQ(pieced.doc["graphics"]["points"].Size(), 300u);
        }
    }
}

// Merging through the runs: the same result, and a damaged TIN record the same error.
TEST(MergeProjects, AMergeReadInRunsMatchesAndFailsAsOneParse)
{
    RunsForSmallFiles runs;
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_grid(w, 3, 3);
    const auto points_before = w.project().points.vec();
    QJsonArray points;
    // The east alternates between 9000 and 9001, so the first three points do not lie on one line
    // and can form a proper triangle. All of them are far away from the grid.
    for (int i = 0; i < 40; ++i)
        points.append(pt(QStringLiteral("r%1").arg(i), 9000 + i, 9000 + (i % 2), i));
    // A good triangle followed by a number: the text parses in runs, and the failure comes only
    // when the records are read.
    QJsonArray tin{QJsonObject{{"point_a", points[0]}, {"point_b", points[1]}, {"point_c", points[2]}}, 5};
    merge(w, s, write_file(dir, "bad.json", {{"points", points}, {"tin_triangles", tin}}));
    ASSERT_EQ(s->count("critical"), 1);
    EXPECT_EQ(s->last("critical")->title, QStringLiteral("Ошибка объединения"));
    EXPECT_EQ(w.project().points.vec(), points_before);
    EXPECT_TRUE(w.project().undo_stack.empty());
    // Taking the 5 away is the sole difference between the two files, so the success that follows
    // shows that it alone caused the error.
    tin.removeLast();
    merge(w, s, write_file(dir, "good.json", {{"points", points}, {"tin_triangles", tin}}));
    ASSERT_EQ(s->count("information"), 1);
    EXPECT_EQ(w.project().points.size(), points_before.size() + 40);
    EXPECT_EQ(w.project().points.back()->name, "r39");
    // 8 triangles of the 3 x 3 grid and the one from the file. No boundary comes with the file, so
    // nothing is rebuilt.
    EXPECT_EQ(w.project().tin_triangles.size(), 8u + 1u);
}

// A text that splits into runs but fails in one of them is read again from the file and
// parsed whole (the runs are parsed after the file's text was let go): the merge reports
// what one parse reports and leaves the project as it was.
TEST(MergeProjects, AFaultInsideARunIsReportedAsOneParseReportsIt)
{
    RunsForSmallFiles runs;
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_grid(w, 3, 3);
    const auto points_before = w.project().points.vec();
    QJsonArray points;
    for (int i = 0; i < 300; ++i)
        points.append(pt(QStringLiteral("r%1").arg(i), 9000 + i, 9000 + (i % 2), i));
    QByteArray text = file_text({{"points", points}});
    // The doubled comma goes in past the middle of the text, between two points, where the
    // splitting itself does not notice it.
    text.replace(text.indexOf("},\n            {", text.size() / 2), 2, "},,");
    bool let_go = false;
    project::PiecedDocument pieced;
    // The callback tells when the source text is no longer needed. Being called and still
    // returning false means that splitting succeeded and a run's parse failed, the path this test
    // is about.
    ASSERT_FALSE(project::parse_document_in_pieces(text.constData(), static_cast<std::size_t>(text.size()), pieced,
                                                   [&] { let_go = true; }));
    ASSERT_TRUE(let_go); // the fault is met in a run's own parse
    // ParseInsitu writes into its buffer, so it gets a copy; text has to stay intact for the file
    // below.
    QByteArray copy = text;
    rapidjson::Document whole;
    whole.ParseInsitu<json_value::kParseFlags>(copy.data());
    ASSERT_TRUE(whole.HasParseError());
    // The expected reason uses the offset in the complete text. An offset counted from the start
    // of a run would be smaller, so the comparison also shows that the message comes from the
    // second, whole parse.
    const QString reason = QString::fromStdString(std::string(rapidjson::GetParseError_En(whole.GetParseError())) +
                                                  " (offset " + std::to_string(whole.GetErrorOffset()) + ")");
    const QString path = dir.filePath(QStringLiteral("faulty.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Closed before the merge, since f is still open in this scope and the merge reads the file
    // from disk.
    f.close();
    merge(w, s, path);
    ASSERT_EQ(s->count("critical"), 1);
    EXPECT_EQ(s->last("critical")->text, QStringLiteral("Не удалось объединить проекты:\n") + reason);
    EXPECT_EQ(w.project().points.vec(), points_before);
    EXPECT_TRUE(w.project().undo_stack.empty());
}

TEST(MergeProjects, OverlappingSitesAreCoveredOnceWithOneRecordPerLevel)
{
    // Site G merged with G shifted by (10, 10), and with itself: no triangle lies on
    // another, the TIN covers the union of the boundaries and nothing else, and each
    // level is stored once with the lines of a fresh generation. Undo gives G back.
    // Hilly sites of 1500 points overlapping by a corner likewise.
    struct Case {
        const char* name;
        double de, dn;
        const char* file;
    } cases[] = {{"shifted by (10, 10)", 10, 10, "merge_site.json"},
                 {"into itself", 0, 0, "merge_site.json"},
                 {"hilly, shifted by (110, 60)", 110, 60, "merge_hilly.json"},
                 {"hilly, shifted by (60, -80)", 60, -80, "merge_hilly.json"},
                 {"hilly, shifted by (-90, 30)", -90, 30, "merge_hilly.json"},
                 // Points only at the corners: the outlines cross between points.
                 {"corners only, shifted by (110, 60)", 110, 60, "merge_corners.json"},
                 {"corners only, shifted by (60, -80)", 60, -80, "merge_corners.json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        MainWindow other;
        auto* os = script(other);
        build_site_g(other, c.de, c.dn, dir.path(), c.file);
        // The streamed text is evaluated only when the assertion fails, and then at least one
        // warning exists for last() to return.
        ASSERT_EQ(os->count("warning"), 0) << os->last("warning")->text.toStdString();
        const QString path = write_file(dir, "g.json", graphics_of(other));
        MainWindow w;
        auto* s = script(w);
        build_site_g(w, 0, 0, dir.path(), c.file);
        // These are copies taken before the merge. Triangles and points hold pointers, so the
        // comparisons after the undo are about the same point objects.
        const std::vector<TinTriangle> tin_before = w.project().tin_triangles.vec();
        const std::vector<ElevationContour> contours_before = w.project().elevation_contours.vec();
        const std::vector<PointPtr> points_before = w.project().points.vec();
        const double length_before = total_length(w);
        // Makes sure that the site has real contours; with none, the comparison of lengths and the
        // checks after the undo would prove little.
        ASSERT_GT(length_before, 100.0);
        merge(w, s, path);
        ASSERT_EQ(s->count("information"), 1);
        ASSERT_EQ(w.drawing_widget->project().completed_contours.size(), 2u);
        // The interval comes from the project itself, since the fixtures bring their own.
        EXPECT_TRUE(tin_coverage::covers_exactly(w.project().tin_triangles.vec(), w.drawing_widget->project().completed_contours.vec(),
                                                 w.project().elevation_contours.vec(), w.project().contour_height.toDouble()));
        EXPECT_EQ(tin_coverage::outline_pieces_off_the_tin(w.project().tin_triangles.vec(),
                                                           w.drawing_widget->project().completed_contours.vec()),
                  0);
        // Merging a site into itself must not change the total length, apart from rounding of one
        // part in a million: doubled lines would double it. For shifted sites the length changes
        // legitimately, so it is not compared.
        if (c.de == 0 && c.dn == 0)
            EXPECT_NEAR(total_length(w), length_before, 1e-6 * length_before);

        w.undo_last_action();
        // An assertion and not an expectation, because the loop indexes the new list by the old
        // one's size.
        ASSERT_EQ(w.project().tin_triangles.size(), tin_before.size());
        for (std::size_t i = 0; i < tin_before.size(); ++i)
            EXPECT_EQ(w.project().tin_triangles[i].p, tin_before[i].p);
        ASSERT_EQ(w.project().elevation_contours.size(), contours_before.size());
        for (std::size_t i = 0; i < contours_before.size(); ++i)
            EXPECT_EQ(w.project().elevation_contours[i].polylines, contours_before[i].polylines);
        EXPECT_EQ(w.project().points.vec(), points_before);
    }
}

// Found by the undo-history run (survey 8117): the rebuild where the boundaries overlap
// redraws the contours there, and a hidden contour piece's positional key was left
// naming a piece that no longer stood. As after a build, the keys of contour pieces go
// with the merge and come back with its undo.
TEST(MergeProjects, AnOverlapThatCannotBeRebuiltPartlyIsBuiltWhole)
{
    // Outlines with survey points only at the corners cross between points: the merge
    // builds every boundary again, and its contours are those of its TIN.
    QTemporaryDir dir;
    MainWindow other;
    // The returned pointer is not needed here; the call matters because it replaces the window's
    // dialogs with scripted ones before the build.
    script(other);
    build_site_g(other, 110, 60, dir.path(), "merge_corners.json");
    const QString path = write_file(dir, "g.json", graphics_of(other));
    MainWindow w;
    auto* s = script(w);
    build_site_g(w, 0, 0, dir.path(), "merge_corners.json");
    const std::vector<TinTriangle> tin_before = w.project().tin_triangles.vec();
    merge(w, s, path);
    ASSERT_EQ(s->count("information"), 1);
    const tin_coverage::Areas a =
        tin_coverage::measure(w.project().tin_triangles.vec(), w.drawing_widget->project().completed_contours.vec());
    // The area counted twice is measured against the area of the outlines, so the allowance grows
    // with the site and takes up rounding only.
    EXPECT_LE(a.sum - a.tin, 1e-6 * a.outlines) << "overlapping triangles";
    EXPECT_TRUE(tin_coverage::repeated_levels(w.project().elevation_contours.vec()).empty());
    // Generates contours anew from the merged TIN and compares, which would reveal lines left over
    // from either project's old surface.
    EXPECT_TRUE(test_support::contours_equal_fresh_generation(w.project().tin_triangles.vec(),
                                                               w.project().elevation_contours.vec(),
                                                               w.project().contour_height.toDouble()));
    w.undo_last_action();
    ASSERT_EQ(w.project().tin_triangles.size(), tin_before.size());
    for (std::size_t i = 0; i < tin_before.size(); ++i)
        EXPECT_EQ(w.project().tin_triangles[i].p, tin_before[i].p);
}

TEST(MergeProjects, TheOverlapRebuildDropsTheKeysOfContourPieces)
{
    QTemporaryDir dir;
    MainWindow w;
    auto* s = script(w);
    fill_grid(w, 9, 5);
    // fill_grid makes no contours, so they are generated here. Heights from 0 to 10.4 at an
    // interval of 0.5 give well over the four levels that the key below needs.
    w.project().elevation_contours = generate_elevation_contours(w.project().tin_triangles.vec(), 0.5);
    ASSERT_GE(w.project().elevation_contours.size(), 4u);
    DrawingWidget& dw = *w.drawing_widget;
    // The key names a contour piece by numbers, so it means something else once the contours are
    // redrawn. The point's key holds a name and stays valid after a rebuild.
    const SceneObjectKey piece = scene_key("contour", {qint64(3), qint64(0)});
    const SceneObjectKey point = scene_key("point", {QStringLiteral("g2_2")});
    // The same key goes into three places: the deleted objects, the selection and the style
    // overrides. The count of 3 after the undo stands for one in each.
    dw.project().deleted_scene_object_keys.insert(piece);
    dw.selection().selected_scene_object_keys = {piece, point};
    dw.project().scene_object_style_overrides.set(piece, DataMap{{QStringLiteral("color"), DataValue(QStringLiteral("#ff0000"))}});
    // Captures by reference, so each call counts the current state, after the merge, the undo and
    // the redo alike.
    const auto contour_keys = [&] {
        int n = 0;
        for (const SceneObjectKey& k : dw.project().deleted_scene_object_keys)
            n += k.kind == QLatin1String("contour");
        for (const SceneObjectKey& k : dw.selection().selected_scene_object_keys)
            n += k.kind == QLatin1String("contour");
        for (const auto& [k, style] : dw.project().scene_object_style_overrides.entries())
            n += k.kind == QLatin1String("contour");
        return n;
    };
    // The window's own content serves as the file, so old and new boundaries coincide and the
    // rebuild is certain to redraw the contours.
    merge(w, s, write_file(dir, "g.json", graphics_of(w)));
    ASSERT_EQ(s->count("information"), 1);
    EXPECT_EQ(contour_keys(), 0);
    EXPECT_EQ(dw.selection().selected_scene_object_keys, std::vector<SceneObjectKey>{point});
    w.undo_last_action();
    EXPECT_EQ(contour_keys(), 3);
    EXPECT_TRUE(dw.project().deleted_scene_object_keys.contains(piece));
    // The selection comes back in its old order too, as the vectors are compared element by
    // element.
    EXPECT_EQ(dw.selection().selected_scene_object_keys, (std::vector<SceneObjectKey>{piece, point}));
    w.redo_last_action();
    EXPECT_EQ(contour_keys(), 0);
}

namespace {

// A break line over new survey points at (east, north, height) of the site's own frame
// (before its shift), drawn over the window's TIN; the picks.
std::vector<PointPtr> draw_break_line(MainWindow& w, double de, double dn,
                                      const std::vector<std::array<double, 3>>& picks, const QString& prefix)
{
    std::vector<PointPtr> base;
    for (const auto& [e, n, h] : picks) {
        // The name is formed before the point is added, so numbering starts at 1: A1, A2, A3. The
        // constants are the origin of the site's frame, to which the pick and the shift are added.
        base.push_back(make_point(prefix + QString::number(base.size() + 1), 6127400.0 + n + dn, 412300.0 + e + de, h));
        // The points go in directly, ahead of the command: the line's number is chosen with the
        // project's points in view, and the line is built on these point objects.
        w.project().points.push_back(base.back());
    }
    Project& p = w.project();
    // Places further points between the picks at a step that depends on the survey scale. The
    // record keeps the picks as base and the added ones as generated.
    const StructuralLine rec = densify_structural_line(base, structural_line_step(p.survey_scale),
                                                       next_structural_line_number(p.structural_lines.vec(), p.points.vec()));
    EXPECT_TRUE(w.execute_command(std::make_unique<_CreateSL>(&surface_host(w), rec)));
    return base;
}

// Where two polylines cross, by shapely (Debian's python3): [[east, north], ...].
QJsonArray shapely_crossings(const std::vector<PointPtr>& a, const std::vector<PointPtr>& b)
{
    QJsonArray lines;
    for (const auto* line : {&a, &b}) {
        QJsonArray xy;
        for (const PointPtr& p : *line)
            xy.append(QJsonArray{p->east, p->north});
        lines.append(xy);
    }
    // A single crossing has no geoms, so it is wrapped in a list; several are taken apart. Lines
    // that share a whole stretch would give a piece without x and y and make the script fail, so
    // the inputs may only cross at points.
    const QString script = QStringLiteral(
        "import json,sys\n"
        "from shapely.geometry import LineString\n"
        "a,b=json.loads(sys.argv[1])\n"
        "x=LineString(a).intersection(LineString(b))\n"
        "pts=[] if x.is_empty else list(getattr(x,'geoms',[x]))\n"
        "print(json.dumps([[p.x,p.y] for p in pts]))\n");
    QString out, err;
    const int rc = test_support::run_python(
        {QStringLiteral("-c"), script, QString::fromUtf8(QJsonDocument(lines).toJson(QJsonDocument::Compact))}, &out, &err);
    // After a failure the output is not a JSON array and the result is empty, which the caller's
    // check for two crossings then catches.
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).array();
}

// The height at (e, n) along the picks' polyline, by linear interpolation on the first
// segment that holds the place; NaN when none does.
double height_along(const std::vector<PointPtr>& line, double e, double n)
{
    for (std::size_t i = 1; i < line.size(); ++i) {
        const Point &a = *line[i - 1], &b = *line[i];
        const double dx = b.east - a.east, dy = b.north - a.north;
        // t is the position of the foot of the perpendicular along the segment, 0 at a and 1 at b.
        // A segment of zero length gives NaN, for which the comparisons below are false, so it is
        // passed over.
        const double t = ((e - a.east) * dx + (n - a.north) * dy) / (dx * dx + dy * dy);
        // The ends are left out, so a place exactly on a pick gives NaN, and EXPECT_NEAR fails on
        // that instead of passing by accident.
        if (t > 0 && t < 1 && std::hypot(a.east + t * dx - e, a.north + t * dy - n) <= 1e-6)
            return a.height + (b.height - a.height) * t;
    }
    return NAN;
}

} // namespace

// Two hilly sites at N ~ 6 172 000 overlapping by a corner, each with a break line
// across the overlap, the two lines crossing there twice: the merge splits both where
// they cross (the open project's line is the earlier one, whose height the crossing
// takes), every piece is a TIN edge, and one Undo gives the open project back with its
// line as it was.
TEST(MergeProjects, BreakLinesOfBothSitesAreSplitWhereTheyCrossInTheOverlap)
{
    if (!test_support::python_has_module(QStringLiteral("shapely")))
        GTEST_SKIP() << "python3-shapely is not installed";
    // 44 600 m, added to the north shift of both sites so that they keep their position relative
    // to each other.
    constexpr double north = 6172000.0 - 6127400.0; // the fixture's frame moved north
    // Both sites carry the same project name, so each gets a folder of its own; otherwise their
    // project files would share a path.
    QTemporaryDir dir, other_dir;
    MainWindow other;
    script(other);
    build_site_g(other, 110, 60 + north, other_dir.path(), "merge_hilly.json");
    // In the open site's frame: from (115, 95) to (195, 150), inside the overlap.
    const std::vector<PointPtr> line_b = draw_break_line(other, 110, 60 + north, {{{5, 35, 151.0}, {85, 90, 153.0}}},
                                                         QStringLiteral("B"));
    // Written by the program's own save and not by write_file, because graphics_of does not put
    // out structural lines.
    const project::SaveOutcome saved = project::save_project(other);
    ASSERT_TRUE(saved.written) << saved.error.toStdString();

    MainWindow w;
    auto* s = script(w);
    build_site_g(w, 0, north, dir.path(), "merge_hilly.json");
    const std::vector<PointPtr> line_a =
        draw_break_line(w, 0, north, {{{60, 150, 150.0}, {160, 90, 152.5}, {190, 190, 149.0}}}, QStringLiteral("A"));
    // The starting state has to be sound: line A already runs along TIN edges, so a stray segment
    // after the merge comes from the merge.
    ASSERT_EQ(surface_sites::segments_off_the_tin(w.project()), 0);
    const QJsonArray expected = shapely_crossings(line_a, line_b);
    // The crossings are worked out independently of the program. In the open site's frame they lie
    // near (132.09, 106.75) and (173.58, 135.28).
    ASSERT_EQ(expected.size(), 2);
    const std::vector<TinTriangle> tin_before = w.project().tin_triangles.vec();
    const std::vector<PointPtr> points_before = w.project().points.vec();
    const StructuralLine a_before = std::get<StructuralLine>(w.project().structural_lines[0]);

    merge(w, s, project::project_file_path(other.project()));
    ASSERT_EQ(s->count("information"), 1);
    Project& p = w.project();
    ASSERT_EQ(p.structural_lines.size(), 2u);
    std::vector<PointPtr> made;
    // Points made at crossings are recognised by "_x_" in their names, which no fixture or pick
    // name in this test should contain.
    for (const PointPtr& q : p.points)
        if (q->name.contains(QStringLiteral("_x_")))
            made.push_back(q);
    // One point for each crossing, shared by both lines; a separate point for each line would give
    // four.
    EXPECT_EQ(made.size(), static_cast<std::size_t>(expected.size()));
    for (const QJsonValue& v : expected) {
        const double e = v.toArray()[0].toDouble(), n = v.toArray()[1].toDouble();
        const auto at = std::find_if(made.begin(), made.end(), [&](const PointPtr& q) {
            return std::hypot(q->east - e, q->north - n) <= 1e-6;
        });
        ASSERT_NE(at, made.end()) << e << " " << n;
        // The two lines pass at different heights, so this tells which one was used. At the first
        // crossing line A is at 150 + 2.5 * 0.7209 = 151.80, while line B is at 151 + 2 * 0.2136 =
        // 151.43.
        EXPECT_NEAR((*at)->height, height_along(line_a, e, n), 1e-9);
        for (const StructuralLineEntry& entry : p.structural_lines) {
            const std::vector<PointPtr> chain = structural_line_chain(std::get<StructuralLine>(entry));
            // Looks for the same point object in both lines. Two points at equal coordinates would
            // not do, as the lines would then not be joined.
            EXPECT_NE(std::find(chain.begin(), chain.end(), *at), chain.end());
        }
    }
    EXPECT_EQ(surface_sites::crossing_segment_pairs(p), 0);
    EXPECT_EQ(surface_sites::segments_off_the_tin(p), 0);
    EXPECT_TRUE(tin_coverage::covers_exactly(p.tin_triangles.vec(), p.completed_contours.vec(),
                                             p.elevation_contours.vec(), p.contour_height.toDouble()));
    EXPECT_EQ(tin_coverage::outline_pieces_off_the_tin(p.tin_triangles.vec(), p.completed_contours.vec()), 0);

    w.undo_last_action();
    // p still refers to the window's project, which the undo changes in place, so the checks below
    // see the restored state.
    EXPECT_EQ(p.points.vec(), points_before);
    ASSERT_EQ(p.tin_triangles.size(), tin_before.size());
    for (std::size_t i = 0; i < tin_before.size(); ++i)
        EXPECT_EQ(p.tin_triangles[i].p, tin_before[i].p);
    ASSERT_EQ(p.structural_lines.size(), 1u);
    // Besides the picks, the generated points have to be the old ones in the old order, which
    // shows that the crossing points have left the line again.
    EXPECT_EQ(std::get<StructuralLine>(p.structural_lines[0]).base, a_before.base);
    EXPECT_EQ(std::get<StructuralLine>(p.structural_lines[0]).generated, a_before.generated);
}
