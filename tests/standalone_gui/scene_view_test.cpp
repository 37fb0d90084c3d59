// The standalone shell's 3D scene: camera, projection and item boxes on the CPU, and
// the drawn picture where a GL context can be had (Mesa under Xvfb:
// QT_QPA_PLATFORM=xcb xvfb-run tests/test_standalone_gui); without one the picture
// test is skipped.
#include "standalone/gui/scene_detail.h"
#include "standalone/gui/scene_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <cmath>
#include <set>
#include <tuple>

using namespace standalone;

namespace {

SceneItem item(ItemKind kind, std::vector<Vertex3> points, Rgba color)
{
    SceneItem s;
    s.kind = kind;
    s.points = std::move(points);
    s.color = color;
    return s;
}

// The view shown at 400 x 300; false without a GL context.
bool shown(SceneView& view)
{
    view.resize(400, 300);
    view.show();
    QCoreApplication::processEvents();
    return view.context() && view.context()->isValid();
}

} // namespace

TEST(Scene3D, FitShowsEveryItemAndZoomMovesTheEye)
{
    Scene3D scene;
    EXPECT_DOUBLE_EQ(scene.camera.fov, 45.0);
    EXPECT_DOUBLE_EQ(scene.camera.distance, 1000.0);
    const int line = scene.add(item(ItemKind::line, {{412000.0, 6171000.0, 100.0}, {412300.0, 6171150.0, 112.0}}, {1, 1, 0, 1}));
    const int far = scene.add(item(ItemKind::markers, {{412900.0, 6171800.0, 95.0}}, {1, 1, 1, 1}));
    // The origin comes from the first item: local coordinates stay small.
    EXPECT_DOUBLE_EQ(scene.origin()[0], 412150.0);
    EXPECT_DOUBLE_EQ(scene.origin()[1], 6171075.0);
    scene.fit_all();
    for (int id : {line, far}) {
        const auto r = scene.screen_rect(id, 800, 600);
        ASSERT_TRUE(r);
        EXPECT_GE(r->left(), 0.0);
        EXPECT_LE(r->right(), 800.0);
        EXPECT_GE(r->top(), 0.0);
        EXPECT_LE(r->bottom(), 600.0);
    }
    const double d = scene.camera.distance;
    scene.zoom(1.2);
    EXPECT_NEAR(scene.camera.distance, d / 1.2, 1e-9);
    scene.zoom(0.8);
    EXPECT_NEAR(scene.camera.distance, d / 1.2 / 0.8, 1e-9);
    // A point a millimetre away projects elsewhere at close range.
    scene.camera.center = {0, 0, 0};
    scene.camera.distance = 2.0;
    const double z = scene.origin()[2];
    const auto a = scene.to_screen({412150.0, 6171075.0, z}, 800, 600);
    const auto b = scene.to_screen({412150.001, 6171075.0, z}, 800, 600);
    ASSERT_TRUE(a && b);
    EXPECT_GT(std::hypot(a->x() - b->x(), a->y() - b->y()), 0.05);
    EXPECT_TRUE(scene.remove(line));
    EXPECT_FALSE(scene.remove(line));
    EXPECT_FALSE(scene.screen_rect(line, 800, 600));
}

TEST(SceneView, DrawsMarkersMeshLinesAndFilledPolygons)
{
    SceneView view;
    if (!shown(view))
        GTEST_SKIP() << "no GL context";
    Scene3D& scene = view.scene();
    scene.camera.elevation = 89.0; // nearly from above
    scene.camera.azimuth = -90.0;
    const double e = 412000.0, n = 6171000.0;
    // A concave L-shaped green area, a yellow line across, white markers, a grey mesh.
    scene.add(item(ItemKind::polygon,
                   {{e, n, 100}, {e + 60, n, 100}, {e + 60, n + 20, 100}, {e + 20, n + 20, 100}, {e + 20, n + 60, 100},
                    {e, n + 60, 100}},
                   {0, 0.8f, 0, 1}));
    scene.add(item(ItemKind::line, {{e - 10, n + 80, 100}, {e + 90, n + 80, 100}}, {1, 1, 0, 1}));
    SceneItem markers = item(ItemKind::markers, {{e + 80, n + 40, 100}, {e + 85, n + 10, 100}}, {1, 1, 1, 1});
    markers.size = 6;
    scene.add(markers);
    SceneItem mesh = item(ItemKind::mesh, {{e + 70, n + 50, 99}, {e + 95, n + 50, 99}, {e + 95, n + 75, 99}}, {0.5f, 0.5f, 0.5f, 0.5f});
    mesh.faces = {{0, 1, 2}};
    scene.add(mesh);
    scene.fit_all();
    view.update();
    const QImage img = view.grabFramebuffer();
    if (qEnvironmentVariableIsSet("TESKAR_VIEW_SHOT"))
        img.save(qEnvironmentVariable("TESKAR_VIEW_SHOT"));
    auto pixel_at = [&](double x, double y, double z) {
        const auto p = scene.to_screen({x, y, z}, img.width(), img.height());
        return p ? img.pixelColor(int(p->x()), int(p->y())) : QColor();
    };
    EXPECT_EQ(pixel_at(e + 10, n + 10, 100), QColor(0, 204, 0));  // inside the L
    EXPECT_NE(pixel_at(e + 40, n + 40, 100), QColor(0, 204, 0));  // its notch stays empty
    EXPECT_EQ(pixel_at(e + 40, n + 80, 100), QColor(255, 255, 0)); // the line
    EXPECT_EQ(pixel_at(e + 80, n + 40, 100), QColor(255, 255, 255));
    const QColor grey = pixel_at(e + 90, n + 55, 99); // half-transparent over the background
    EXPECT_GT(grey.red(), 60);
    EXPECT_LT(grey.red(), 120);
    const int made = view.buffers_made();
    EXPECT_EQ(made, 4);
    scene.camera.azimuth += 1.0;
    view.grabFramebuffer();
    EXPECT_EQ(view.buffers_made(), made); // buffers are made once per item
}

// A dragged view draws a coarser scene and the full one once it settles: on release,
// or by itself after a pause of the wheel. The coarse frame still covers the site.
TEST(SceneView, ADraggedViewDrawsLessAndSettlesInFull)
{
    SceneView view;
    if (!shown(view))
        GTEST_SKIP() << "no GL context";
    Scene3D& scene = view.scene();
    const double e = 7400000.0, n = 6172000.0;
    SceneItem markers = item(ItemKind::markers, {}, {1, 1, 1, 1});
    markers.size = 5;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 200; ++j)
            markers.points.push_back({e + j + 0.1 * (i % 3), n + i, 150.0 + 0.02 * ((i + j) % 50)});
    SceneItem mesh = item(ItemKind::mesh, {}, {0.5f, 0.5f, 0.5f, 0.5f});
    for (int i = 0; i <= 100; ++i)
        for (int j = 0; j <= 100; ++j)
            mesh.points.push_back({e + 2.0 * j, n + 2.0 * i, 149.0 + std::sin(i * 0.1)});
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) {
            const int a = i * 101 + j;
            mesh.faces.push_back({a, a + 1, a + 102});
            mesh.faces.push_back({a, a + 102, a + 101});
        }
    scene.add(std::move(markers));
    scene.add(std::move(mesh));
    for (int k = 0; k < 2000; ++k) { // short contour arcs all over the site
        SceneItem l = item(ItemKind::line, {}, {1, 1, 0, 1});
        for (int i = 0; i < 12; ++i)
            l.points.push_back(
                {e + 4.0 * (k % 50) + 3 * std::cos(i * 0.25), n + 5.0 * (k / 50) + 3 * std::sin(i * 0.25), 150.0 + k % 3});
        scene.add(std::move(l));
    }
    scene.fit_all();
    const auto covered = [](const QImage& img) {
        int c = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                c += img.pixelColor(x, y) != QColor(43, 43, 43);
        return c;
    };
    view.grabFramebuffer();
    const SceneView::FrameCounts full = view.last_frame();
    EXPECT_LT(full.markers, 40000); // a pixel apart: thinned
    EXPECT_GT(full.markers, 40000 / 8);
    EXPECT_EQ(full.triangles, 20000);
    EXPECT_GT(full.segments, 2000);

    const QPointF centre(200, 150);
    QMouseEvent press(QEvent::MouseButtonPress, centre, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, centre + QPointF(10, 4), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre + QPointF(10, 4), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QCoreApplication::sendEvent(&view, &move);
    ASSERT_TRUE(view.moving());
    const QImage coarse = view.grabFramebuffer();
    const SceneView::FrameCounts moving = view.last_frame();
    EXPECT_LT(moving.markers, full.markers);
    EXPECT_LT(moving.triangles, full.triangles);
    EXPECT_LT(moving.segments, full.segments);
    QCoreApplication::sendEvent(&view, &release);
    EXPECT_FALSE(view.moving());
    const QImage settled = view.grabFramebuffer();
    EXPECT_EQ(view.last_frame().markers, full.markers);
    EXPECT_EQ(view.last_frame().triangles, full.triangles);
    EXPECT_EQ(view.last_frame().segments, full.segments);
    EXPECT_NEAR(covered(coarse), covered(settled), 0.1 * covered(settled));

    QWheelEvent wheel(centre, view.mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view, &wheel);
    EXPECT_TRUE(view.moving());
    QElapsedTimer waited;
    waited.start();
    while (view.moving() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(view.moving());
}

// The coarse forms of the view: a simplified line keeps its ends and stays within its
// tolerance of every point left out; a closed ring stays a ring; merged mesh cells drop
// the faces that lose a corner and keep each face once.
TEST(SceneDetail, SimplifiedLinesAndMergedMeshCells)
{
    std::vector<Vertex3> arc;
    for (int i = 0; i <= 40; ++i)
        arc.push_back({7400000.0 + 10 * std::cos(i * 0.05), 6172000.0 + 10 * std::sin(i * 0.05), 150.0});
    for (int level = 1; level < kLineLevels; ++level) {
        const double tol = line_level_tolerance(level);
        const std::vector<std::size_t> kept = simplified_line(arc, tol);
        ASSERT_GE(kept.size(), 2u);
        EXPECT_EQ(kept.front(), 0u);
        EXPECT_EQ(kept.back(), arc.size() - 1);
        for (std::size_t k = 0; k + 1 < kept.size(); ++k)
            for (std::size_t i = kept[k] + 1; i < kept[k + 1]; ++i) {
                // Distance of the left-out point from the chord that replaces it.
                const Vertex3 &a = arc[kept[k]], &b = arc[kept[k + 1]], &p = arc[i];
                const double dx = b[0] - a[0], dy = b[1] - a[1];
                const double d = std::fabs(dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / std::hypot(dx, dy);
                EXPECT_LE(d, tol + 1e-9) << level;
            }
    }
    EXPECT_EQ(simplified_line(arc, 0.0).size(), arc.size());
    EXPECT_EQ(simplified_line(arc, 100.0).size(), 2u);
    std::vector<Vertex3> ring = arc;
    ring.push_back(ring.front());
    EXPECT_GE(simplified_line(ring, 100.0).size(), 3u);
    EXPECT_GE(line_level_for(0.9), 2);
    EXPECT_EQ(line_level_for(0.01), 0);

    // Four cells of a 2 x 2 grid of squares merged into one: nothing is left; merged by
    // halves, the faces left are distinct.
    std::vector<Vertex3> pts;
    std::vector<std::array<int, 3>> faces;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            pts.push_back({7400000.0 + j, 6172000.0 + i, 150.0});
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const int a = i * 5 + j;
            faces.push_back({a, a + 1, a + 6});
            faces.push_back({a, a + 6, a + 5});
        }
    EXPECT_EQ(clustered_faces(pts, faces, 0.5), faces);
    EXPECT_TRUE(clustered_faces(pts, faces, 100.0).empty());
    const auto half = clustered_faces(pts, faces, 2.0);
    EXPECT_FALSE(half.empty());
    EXPECT_LT(half.size(), faces.size());
    std::set<std::array<int, 3>> distinct;
    for (auto f : half) {
        EXPECT_TRUE(f[0] != f[1] && f[1] != f[2] && f[0] != f[2]);
        std::sort(f.begin(), f.end());
        EXPECT_TRUE(distinct.insert(f).second);
    }
}

// Markers thinned by nested cells: at every level, exactly one point of each cell met by
// any point, so no part of the survey loses its markers, and a coarser level's points
// are a prefix of a finer one's. Points that cannot be placed stay at full detail only.
TEST(SceneDetail, ThinnedMarkersKeepOnePointOfEveryCell)
{
    const double e = 7400000.0, n = 6172000.0, cell = 3.0;
    std::vector<Vertex3> survey;
    for (int i = 0; i < 20000; ++i) // a scattered survey, 2 000 of its points twice
        survey.push_back({e + std::fmod(i * 7.31, 420.0), n + std::fmod(i * 3.77 + i % 13, 410.0), 150.0 + i % 9});
    survey.insert(survey.end(), survey.begin(), survey.begin() + 2000);
    std::vector<Vertex3> row, with_nan = survey;
    for (int i = 0; i < 500; ++i)
        row.push_back({e + 1.5 * i, n, 150.0}); // points on the cells' edges too
    with_nan.insert(with_nan.begin() + 10, {NAN, n, 150.0});
    with_nan.push_back({e, INFINITY, 150.0});
    const std::vector<Vertex3> one(300, Vertex3{e, n, 150.0});
    struct Case {
        const char* name;
        const std::vector<Vertex3>& points;
        std::size_t unplaced;
    };
    for (const Case& c : {Case{"survey", survey, 0}, Case{"row", row, 0}, Case{"one place", one, 0},
                          Case{"with non-finite", with_nan, 2}}) {
        SCOPED_TRACE(c.name);
        const int levels = 6;
        const ThinningOrder t = thinning_order(c.points, cell, levels);
        ASSERT_EQ(t.order.size(), c.points.size());
        ASSERT_EQ(t.counts.size(), std::size_t(levels) + 1);
        EXPECT_EQ(std::set<std::size_t>(t.order.begin(), t.order.end()).size(), c.points.size());
        EXPECT_EQ(t.counts[0], int(c.points.size()));
        double x0 = INFINITY, y0 = INFINITY;
        for (const Vertex3& p : c.points)
            if (std::isfinite(p[0]) && std::isfinite(p[1]))
                x0 = std::min(x0, p[0]), y0 = std::min(y0, p[1]);
        for (int k = 1; k <= levels; ++k) {
            EXPECT_LE(t.counts[std::size_t(k)], t.counts[std::size_t(k - 1)]);
            const double size = cell * std::pow(2.0, k);
            const auto cell_of = [&](const Vertex3& p) {
                return std::make_pair(std::floor((p[0] - x0) / size), std::floor((p[1] - y0) / size));
            };
            std::set<std::pair<double, double>> met, kept;
            for (const Vertex3& p : c.points)
                if (std::isfinite(p[0]) && std::isfinite(p[1]))
                    met.insert(cell_of(p));
            for (int i = 0; i < t.counts[std::size_t(k)]; ++i) {
                const Vertex3& p = c.points[t.order[std::size_t(i)]];
                ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]));
                EXPECT_TRUE(kept.insert(cell_of(p)).second) << "two points in one cell at level " << k;
            }
            EXPECT_EQ(kept, met) << "a cell without its point at level " << k;
        }
        if (c.unplaced > 0)
            EXPECT_LE(t.counts[1], int(c.points.size() - c.unplaced));
    }
    EXPECT_EQ(thinning_order(survey, 0.0, 6).counts, std::vector<int>(7, int(survey.size())));
}

// Lines merged by cells for a moving view: a stretch two lines share is drawn once in
// one colour and twice in two, a segment within one cell goes, a reversed line adds
// nothing, lines at heights a cell apart stay apart, and every end is a point of a line
// in the cell it stands for.
TEST(SceneDetail, MergedSegmentsKeepEachStretchOncePerColour)
{
    const double e = 7400000.0, n = 6172000.0, cell = 4.0;
    const Rgba yellow{1, 1, 0, 1}, magenta{1, 0, 1, 1};
    std::vector<Vertex3> line;
    for (int i = 0; i <= 10; ++i)
        line.push_back({e + 4.0 * i + 0.5, n + 0.5, 150.5}); // one cell a vertex
    std::vector<Vertex3> reversed(line.rbegin(), line.rend()), higher = line, short_line{line[0], line[0]};
    for (Vertex3& p : higher)
        p[2] += cell;
    short_line[1][0] += 1.0;
    const auto all = [](const std::vector<Vertex3>& l) {
        std::vector<std::size_t> k(l.size());
        for (std::size_t i = 0; i < k.size(); ++i)
            k[i] = i;
        return k;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<const std::vector<Vertex3>*, Rgba>> lines;
        std::size_t segments;
    };
    const std::vector<Case> cases = {
        {"one line", {{&line, yellow}}, 10},
        {"twice", {{&line, yellow}, {&line, yellow}}, 10},
        {"reversed", {{&line, yellow}, {&reversed, yellow}}, 10},
        {"two colours", {{&line, yellow}, {&line, magenta}}, 20},
        {"a cell higher", {{&line, yellow}, {&higher, yellow}}, 20},
        {"within one cell", {{&short_line, yellow}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MergedSegments m(cell);
        for (const auto& [l, color] : c.lines)
            m.add_line(*l, all(*l), color);
        ASSERT_EQ(m.ends().size(), 2 * c.segments);
        ASSERT_EQ(m.colors().size(), m.ends().size());
        for (const Vertex3& p : m.ends()) {
            bool on_a_line = false;
            for (const auto& [l, color] : c.lines)
                on_a_line = on_a_line || std::find(l->begin(), l->end(), p) != l->end();
            EXPECT_TRUE(on_a_line);
        }
    }
    // Every other vertex kept: the line still runs end to end, through fewer cells.
    MergedSegments m(cell);
    m.add_line(line, {0, 2, 4, 6, 8, 10}, yellow);
    ASSERT_EQ(m.ends().size(), 10u);
    EXPECT_EQ(m.ends().front(), line.front());
    EXPECT_EQ(m.ends().back(), line.back());
}

// After a settled frame the moving view's lines are made ahead, a slice at a time while
// the window waits for events, so the first frame of a drag makes none; they are made
// again after a line goes, begun again when that comes before they are done, and the
// drag frame is the one made on demand. A picked line recoloured is only recoloured.
TEST(SceneView, TheMovingViewsLinesAreMadeAheadAfterASettledFrame)
{
    const double e = 7400000.0, n = 6172000.0;
    std::vector<int> lines;
    const auto fill = [&](Scene3D& scene) {
        lines.clear();
        for (int k = 0; k < 6000; ++k) {
            SceneItem l = item(ItemKind::line, {}, {1, 1, 0, 1});
            for (int i = 0; i < 12; ++i)
                l.points.push_back({e + 4.0 * (k % 80) + 3 * std::cos(i * 0.25),
                                    n + 5.0 * (k / 80) + 3 * std::sin(i * 0.25), 150.0 + k % 3});
            lines.push_back(scene.add(std::move(l)));
        }
        scene.fit_all();
    };
    SceneView ahead, on_demand;
    if (!shown(ahead) || !shown(on_demand))
        GTEST_SKIP() << "no GL context";
    fill(ahead.scene());
    fill(on_demand.scene());
    const auto wait_prepared = [](SceneView& view) {
        QElapsedTimer waited;
        waited.start();
        while (view.preparing() && waited.elapsed() < 10000)
            QCoreApplication::processEvents();
        return !view.preparing();
    };
    const Rgba magenta{1, 0, 1, 1};
    struct Step {
        const char* name;
        std::function<void(Scene3D&)> change, before_first_slice;
        bool remakes;
    };
    const auto none = [](Scene3D&) {};
    const std::vector<Step> steps = {
        {"first", none, none, true},
        {"a line recoloured", [&](Scene3D& s) { s.set_color(lines[100], magenta); }, none, false},
        {"recoloured again", [&](Scene3D& s) { s.set_color(lines[2000], magenta); },
         [&](Scene3D& s) { s.set_color(lines[4000], magenta); }, false},
        {"a line removed", [&](Scene3D& s) { s.remove(lines[3000]); }, none, true},
        {"removed again before done", [&](Scene3D& s) { s.remove(lines[3001]); },
         [&](Scene3D& s) { s.remove(lines[2000]); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (SceneView* v : {&ahead, &on_demand}) {
            step.change(v->scene());
            v->grabFramebuffer();
        }
        EXPECT_TRUE(ahead.preparing());
        const int before = ahead.buffers_made();
        for (SceneView* v : {&ahead, &on_demand})
            step.before_first_slice(v->scene());
        ASSERT_TRUE(wait_prepared(ahead));
        const int made = ahead.buffers_made();
        EXPECT_EQ(made > before, step.remakes) << "merged again";
        ahead.turn(-2.0, 0.0);
        on_demand.turn(-2.0, 0.0);
        const QImage a = ahead.grabFramebuffer(), b = on_demand.grabFramebuffer();
        EXPECT_EQ(ahead.buffers_made(), made) << "the drag frame made its lines";
        EXPECT_EQ(ahead.last_frame().segments, on_demand.last_frame().segments);
        EXPECT_GT(ahead.last_frame().segments, 0);
        EXPECT_TRUE(a == b) << "the drag frames differ";
        ahead.settle();
        on_demand.settle();
    }
}

// The moving view keeps a stretch that several lines share once, in the colour of the
// line that made it first, and a pick only recolours: its picture is the one of the
// merge that kept a stretch once per colour (the reference below, drawn as plain
// segments), where a copy in another colour lies at the same depth and loses the depth
// test to the first.
TEST(SceneView, PicksShowInTheMovingViewAsWhenEachColourWasMergedApart)
{
    const double e = 7400000.0, n = 6172000.0;
    std::vector<SceneItem> lines;
    for (int k = 0; k < 3000; ++k) {
        SceneItem l = item(ItemKind::line, {}, {1, 1, 0, 1});
        for (int i = 0; i < 12; ++i)
            l.points.push_back({e + 4.0 * (k % 60) + 3 * std::cos(i * 0.25 + k), n + 5.0 * (k / 60) + 3 * std::sin(i * 0.25 + k),
                                150.0 + k % 3});
        lines.push_back(l);
        if (k % 7 == 0)
            lines.push_back(l); // the same contour twice
    }
    SceneView view, reference;
    if (!shown(view) || !shown(reference))
        GTEST_SKIP() << "no GL context";
    std::vector<int> ids;
    for (const SceneItem& l : lines)
        ids.push_back(view.scene().add(l));
    view.scene().fit_all();
    view.grabFramebuffer();
    // Picked: a first copy, second copies, and lines with no copy.
    const Rgba magenta{1, 0, 1, 1};
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (k == 0 || k == 9 || k == 17 || k % 40 == 0)
            lines[k].color = magenta, view.scene().set_color(ids[k], magenta);
    ASSERT_EQ(lines[8].points, lines[9].points);
    view.turn(-2.0, 0.0);
    const QImage moving = view.grabFramebuffer();

    // The moving view's cells are its lines' tolerance within six pixels at the centre.
    const TurntableCamera& cam = view.scene().camera;
    const double pixels_per_metre = 300.0 / (2.0 * cam.distance * std::tan(cam.fov * M_PI / 360.0));
    const double cell = line_level_tolerance(line_level_for(6.0 / pixels_per_metre));
    ASSERT_GT(cell, 0.0);
    MergedSegments merged(cell);
    for (const SceneItem& l : lines)
        merged.add_line(l.points, simplified_line(l.points, cell), l.color);
    // The same local origin (from the first item's box), drawn by an invisible item.
    const auto box = lines[0].box();
    SceneItem origin = item(ItemKind::markers, {{(*box)[0], (*box)[1], (*box)[2]}, {(*box)[3], (*box)[4], (*box)[5]}},
                            {1, 1, 1, 0});
    reference.scene().add(origin);
    for (std::size_t i = 0; i < merged.ends().size(); i += 2)
        reference.scene().add(item(ItemKind::line, {merged.ends()[i], merged.ends()[i + 1]}, merged.colors()[i]));
    reference.scene().camera = cam;
    const QImage expected = reference.grabFramebuffer();
    EXPECT_GT(reference.last_frame().segments, view.last_frame().segments) << "no stretch was shared in two colours";
    int magenta_pixels = 0, yellow_pixels = 0, differ = 0;
    for (int y = 0; y < moving.height(); ++y)
        for (int x = 0; x < moving.width(); ++x) {
            const QColor c = moving.pixelColor(x, y);
            magenta_pixels += c == QColor(255, 0, 255);
            yellow_pixels += c == QColor(255, 255, 0);
            differ += c != expected.pixelColor(x, y);
        }
    EXPECT_GT(magenta_pixels, 20);
    EXPECT_GT(yellow_pixels, 1000);
    EXPECT_EQ(differ, 0);
    if (qEnvironmentVariableIsSet("TESKAR_VIEW_SHOT"))
        moving.save(qEnvironmentVariable("TESKAR_VIEW_SHOT"));
}

// The merge made on the workers gives what adding the lines one by one gives: the same
// ends in the same order, colours and owners, for lines that share stretches either way
// round, in two colours, broken by points that cannot be placed, and a line of one cell.
TEST(SceneDetail, MergedOnTheWorkersAsLineByLine)
{
    const double e = 7400000.0, n = 6172000.0;
    std::vector<std::vector<Vertex3>> points;
    for (int k = 0; k < 4000; ++k) {
        std::vector<Vertex3> l;
        for (int i = 0; i < 12; ++i)
            l.push_back({e + 3.0 * (k % 70) + 4 * std::cos(i * 0.3 + k), n + 2.5 * (k / 70) + 4 * std::sin(i * 0.3 + k),
                         150.0 + (k % 5) * 0.7});
        if (k % 11 == 3)
            l[5][0] = NAN;
        if (k % 13 == 4)
            l[7][2] = INFINITY;
        points.push_back(l);
        if (k % 9 == 0)
            points.emplace_back(l.rbegin(), l.rend());
    }
    points.push_back({{e, n, 150.0}, {e + 0.01, n, 150.0}});
    std::vector<std::vector<std::size_t>> kept;
    for (const auto& l : points)
        kept.push_back(simplified_line(l, 0.4));
    for (double cell : {0.8, 3.2, 12.8}) {
        SCOPED_TRACE(cell);
        MergedSegments one_by_one(cell);
        std::vector<MergedSegments::LineRef> refs;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Rgba color = i % 17 == 0 ? Rgba{1, 0, 1, 1} : Rgba{1, 1, 0, 1};
            one_by_one.add_line(points[i], kept[i], color, int(i) + 100);
            refs.push_back({&points[i], &kept[i], color, int(i) + 100});
        }
        const MergedSegments::Merged merged = MergedSegments::of_lines(cell, refs);
        ASSERT_GT(one_by_one.owners().size(), 100u);
        EXPECT_EQ(merged.ends, one_by_one.ends());
        EXPECT_EQ(merged.colors, one_by_one.colors());
        EXPECT_EQ(merged.owners, one_by_one.owners());
    }
    EXPECT_TRUE(MergedSegments::of_lines(0.0, {}).ends.empty());
}

// After lines come and go the view draws, settled and moving, what a view given only
// the lines left draws: each line's simplified points, kept from one change to the next,
// stay with their own line when others before it are deleted.
TEST(SceneView, AfterLinesComeAndGoItDrawsAsAViewGivenOnlyTheLinesLeft)
{
    const double e = 7400000.0, n = 6172000.0;
    const auto arc = [&](int k) {
        SceneItem l = item(ItemKind::line, {}, k % 5 == 0 ? Rgba{1, 0, 1, 1} : Rgba{1, 1, 0, 1});
        const int points = 3 + k % 17;
        for (int i = 0; i < points; ++i)
            l.points.push_back({e + 4.0 * (k % 70) + (2 + k % 4) * std::cos(i * 0.3 + k),
                                n + 5.0 * (k / 70) + (2 + k % 4) * std::sin(i * 0.3 + k), 150.0 + k % 4});
        return l;
    };
    // The same local origin for both: from a first item that stays, drawn by nothing.
    const SceneItem origin = item(ItemKind::markers, {{e - 5, n - 5, 140}, {e + 290, n + 250, 160}}, {1, 1, 1, 0});
    SceneView changed, fresh;
    if (!shown(changed) || !shown(fresh))
        GTEST_SKIP() << "no GL context";
    changed.scene().add(origin);
    std::vector<std::pair<int, int>> ids; // (line number, id in `changed`)
    for (int k = 0; k < 3000; ++k)
        ids.push_back({k, changed.scene().add(arc(k))});
    changed.scene().fit_all();
    const TurntableCamera camera = changed.scene().camera;
    const auto frames = [&](SceneView& v) {
        v.scene().camera = camera;
        v.settle();
        QImage settled = v.grabFramebuffer();
        const int segments = v.last_frame().segments;
        v.turn(-2.0, 0.0);
        QImage moving = v.grabFramebuffer();
        v.turn(2.0, 0.0);
        v.settle();
        return std::make_tuple(settled, moving, segments, v.last_frame().segments);
    };
    frames(changed); // every level made once
    std::set<int> left;
    for (int k = 0; k < 3000; ++k)
        left.insert(k);
    struct Change {
        const char* name;
        std::vector<int> removed;
        int added; // new lines after the last
    };
    const std::vector<Change> changes = {
        {"the first line deleted", {0}, 0},
        {"lines all over deleted", {1, 2, 700, 1500, 1501, 2999}, 0},
        {"lines added", {}, 40},
        {"a new line and old ones deleted", {3000, 10, 2000}, 5},
    };
    int next = 3000;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        std::vector<int> gone;
        for (int k : c.removed)
            for (const auto& [line, id] : ids)
                if (line == k)
                    gone.push_back(id), left.erase(k);
        EXPECT_EQ(changed.scene().remove_many(gone), int(gone.size()));
        for (int a = 0; a < c.added; ++a, ++next) {
            ids.push_back({next, changed.scene().add(arc(next))});
            left.insert(next);
        }
        const auto [settled, moving, settled_segments, moving_segments] = frames(changed);
        fresh.scene().clear();
        fresh.scene().add(origin);
        for (int k : left)
            fresh.scene().add(arc(k));
        const auto [settled2, moving2, settled_segments2, moving_segments2] = frames(fresh);
        EXPECT_EQ(settled_segments, settled_segments2);
        EXPECT_EQ(moving_segments, moving_segments2);
        EXPECT_TRUE(settled == settled2) << "the settled frames differ";
        EXPECT_TRUE(moving == moving2) << "the moving frames differ";
    }
}

// A merge with lines dropped from it afterwards gives what a merge of the lines left
// gives: the same ends in the same order, colours and owners. The rows drop a line
// whose points were the first of their cells for later lines, lines that share
// stretches with others (either way round, in two colours), lines broken by points that
// cannot be placed, one line after another, and every line.
TEST(SceneDetail, LinesDroppedFromAMergeLeaveWhatAMergeWithoutThemGives)
{
    const double e = 7400000.0, n = 6172000.0;
    std::vector<std::vector<Vertex3>> points;
    for (int k = 0; k < 3000; ++k) {
        std::vector<Vertex3> l;
        for (int i = 0; i < 9; ++i)
            l.push_back({e + 3.0 * (k % 60) + 4 * std::cos(i * 0.3 + k), n + 2.5 * (k / 60) + 4 * std::sin(i * 0.3 + k),
                         150.0 + (k % 5) * 0.7});
        if (k % 11 == 3)
            l[4][0] = NAN;
        points.push_back(l);
        if (k % 9 == 0)
            points.emplace_back(l.rbegin(), l.rend());
        if (k % 13 == 0)
            points.push_back(l);
    }
    std::vector<std::vector<std::size_t>> kept;
    for (const auto& l : points)
        kept.push_back(simplified_line(l, 0.4));
    const auto refs_of = [&](const std::vector<bool>& left) {
        std::vector<MergedSegments::LineRef> refs;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (left[i])
                refs.push_back({&points[i], &kept[i], i % 17 == 0 ? Rgba{1, 0, 1, 1} : Rgba{1, 1, 0, 1}, int(i) + 100});
        return refs;
    };
    // Line 0's copy (1) and reversal come next; 14 sits beside 13 and 15.
    const std::vector<std::pair<const char*, std::vector<std::vector<int>>>> rows = {
        {"the first line", {{0}}},
        {"a line with a copy and a reversed copy", {{1, 2}}},
        {"lines here and there", {{14, 500, 501, 1203, int(points.size()) - 1}}},
        {"one after another", {{14}, {15}, {13, 16}, {14}}},
    };
    for (double cell : {0.8, 3.2}) {
        for (const auto& [name, drops] : rows) {
            SCOPED_TRACE(std::string(name) + ", cell " + std::to_string(cell));
            std::vector<bool> left(points.size(), true);
            MergedSegments::Build b(cell, refs_of(left));
            while (!b.step()) {
            }
            for (const std::vector<int>& drop : drops) {
                ASSERT_TRUE(b.drop_lines(drop));
                for (int i : drop)
                    left[std::size_t(i)] = false;
                const MergedSegments::Merged expected = MergedSegments::of_lines(cell, refs_of(left));
                ASSERT_GT(expected.owners.size(), 100u);
                EXPECT_EQ(b.result().ends, expected.ends);
                EXPECT_EQ(b.result().colors, expected.colors);
                EXPECT_EQ(b.result().owners, expected.owners);
            }
        }
    }
    // Every line: nothing left; too many to remake from their cells is refused.
    std::vector<int> all;
    for (std::size_t i = 0; i < points.size(); ++i)
        all.push_back(int(i));
    MergedSegments::Build b(3.2, refs_of(std::vector<bool>(points.size(), true)));
    while (!b.step()) {
    }
    const std::size_t before = b.result().owners.size();
    EXPECT_FALSE(b.drop_lines(all));
    EXPECT_EQ(b.result().owners.size(), before);
}
