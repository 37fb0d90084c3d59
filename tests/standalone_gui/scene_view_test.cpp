// The standalone shell's 3D scene: camera, projection and item boxes on the CPU, and
// the drawn picture where a GL context can be had (Mesa under Xvfb:
// QT_QPA_PLATFORM=xcb xvfb-run tests/test_standalone_gui); without one the picture
// test is skipped.
#include "standalone/gui/scene_detail.h"
#include "standalone/gui/scene_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QOpenGLContext>

#include <algorithm>
#include <cmath>
#include <set>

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
    view.resize(400, 300);
    view.show();
    QCoreApplication::processEvents();
    if (!view.context() || !view.context()->isValid())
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
