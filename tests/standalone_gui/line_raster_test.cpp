// The 3D view's lines drawn on the workers: the pixels of one segment from its geometry,
// the nearest of several on a pixel, the cuts at the near plane and the image's edge; and
// under a real GL (Mesa under Xvfb) the frame they give against the GL's own lines on a
// survey's contours, seen whole, zoomed in and from low down.
#include "common/test_support.h"
#include "standalone/data_manager.h"
#include "standalone/gui/line_raster.h"
#include "standalone/gui/scene_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMatrix4x4>
#include <QOpenGLContext>

#include <cmath>
#include <set>

using namespace standalone;

namespace {

using Pixel = std::pair<int, int>; // column, row from the bottom

// Clip space from pixel coordinates: x, y in pixels of a w x h image, z from -1 to 1.
QMatrix4x4 pixel_space(int w, int h)
{
    QMatrix4x4 m;
    m.ortho(0.0f, float(w), 0.0f, float(h), 1.0f, -1.0f); // z = -1 nearest
    return m;
}

std::set<Pixel> lit(const LineRaster& r)
{
    std::set<Pixel> out;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            if (r.colors()[std::size_t(y) * std::size_t(r.width()) + std::size_t(x)] != 0)
                out.insert({x, y});
    return out;
}

std::vector<float> colours(std::size_t segments, float r, float g, float b)
{
    std::vector<float> c;
    for (std::size_t i = 0; i < 2 * segments; ++i)
        c.insert(c.end(), {r, g, b, 1.0f});
    return c;
}

} // namespace

// One segment's pixels: a pixel per column of a flat segment (per row of a steep one)
// where it crosses the column's centre line; the pixel of its first end too when that
// end lies within the diamond |dx| + |dy| < 1/2 about the pixel's centre, and never the
// pixel of its second end when that one does.
TEST(LineRaster, ASegmentLightsThePixelsOfTheDiamondRule)
{
    struct Case {
        const char* name;
        float a[2], b[2];
        std::set<Pixel> expected;
    };
    const std::vector<Case> cases = {
        {"flat", {2.3f, 3.05f}, {9.4f, 3.05f}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}}},
        {"flat, the other way", {9.4f, 3.05f}, {2.3f, 3.05f}, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}}},
        {"upright", {6.7f, 1.0f}, {6.7f, 5.0f}, {{6, 1}, {6, 2}, {6, 3}, {6, 4}}},
        // Both ends near a centre: the first end's pixel lit, the second's not.
        {"diagonal", {0.3f, 0.3f}, {5.3f, 5.3f}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"diagonal, the other way", {5.3f, 5.3f}, {0.3f, 0.3f}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        // Rises one row over eight columns: the row changes where the line crosses y = 5.
        {"gentle", {0.0f, 4.5f}, {8.0f, 5.5f}, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}},
        {"within two diamonds", {3.6f, 3.2f}, {4.4f, 3.2f}, {{3, 3}}},
        {"within two diamonds, the other way", {4.4f, 3.2f}, {3.6f, 3.2f}, {{4, 3}}},
        {"within one diamond", {3.4f, 3.4f}, {3.6f, 3.5f}, {}},
        {"a point", {3.0f, 3.0f}, {3.0f, 3.0f}, {}},
        // Far beyond the image on both sides: the row across it, cut at its edges.
        {"across the image", {-1000.0f, 9.5f}, {1000.0f, 9.5f}, {}},
    };
    const int w = 16, h = 12;
    const QMatrix4x4 m = pixel_space(w, h);
    LineRaster raster;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        raster.draw({c.a[0], c.a[1], 0.0f, c.b[0], c.b[1], 0.0f}, colours(1, 1, 1, 0), m.constData(), w, h);
        std::set<Pixel> expected = c.expected;
        if (std::string(c.name) == "across the image")
            for (int x = 0; x < w; ++x)
                expected.insert({x, 9});
        EXPECT_EQ(lit(raster), expected);
        if (!expected.empty()) {
            int low = h, high = -1;
            for (const Pixel& p : expected)
                low = std::min(low, p.second), high = std::max(high, p.second);
            EXPECT_EQ(raster.first_row(), low);
            EXPECT_EQ(raster.end_row(), high + 1);
        } else {
            EXPECT_LE(raster.end_row(), raster.first_row());
        }
    }
}

// Where segments cross, the nearer one's colour and depth are kept whatever the order;
// at equal depth the one given first, as the GL's depth test keeps it. A segment with
// an end that is not finite is left out and the others are drawn.
TEST(LineRaster, TheNearestSegmentOnAPixelWinsAndTheFirstOnEqualDepth)
{
    const int w = 8, h = 8;
    const QMatrix4x4 m = pixel_space(w, h);
    // Window depth is (z + 1) / 2, z = -1 nearest.
    const std::vector<float> flat_far{0.0f, 3.5f, 0.5f, 8.0f, 3.5f, 0.5f};      // row 3, depth 0.75
    const std::vector<float> upright_near{2.5f, 0.0f, -0.5f, 2.5f, 8.0f, -0.5f}; // column 2, depth 0.25
    LineRaster raster;
    const auto at = [&](const std::vector<std::uint32_t>& v, int x, int y) { return v[std::size_t(y * w + x)]; };
    const std::uint32_t red = 0xff0000ffu, green = 0xff00ff00u;
    for (const bool near_first : {false, true}) {
        SCOPED_TRACE(near_first ? "nearer first" : "nearer last");
        std::vector<float> ends = near_first ? upright_near : flat_far;
        const std::vector<float>& second = near_first ? flat_far : upright_near;
        ends.insert(ends.end(), second.begin(), second.end());
        std::vector<float> cols = near_first ? colours(1, 0, 1, 0) : colours(1, 1, 0, 0);
        const std::vector<float> more = near_first ? colours(1, 1, 0, 0) : colours(1, 0, 1, 0);
        cols.insert(cols.end(), more.begin(), more.end());
        raster.draw(ends, cols, m.constData(), w, h);
        EXPECT_EQ(at(raster.colors(), 2, 3), green); // the upright one is nearer
        EXPECT_EQ(at(raster.colors(), 5, 3), red);
        EXPECT_EQ(at(raster.colors(), 2, 6), green);
        // Depth 0.75 in 24 bits: 12582911.25 rounded, as bytes high first.
        const std::uint32_t d = 12582911u;
        EXPECT_EQ(at(raster.depths(), 5, 3), (d >> 16 & 0xffu) | (d >> 8 & 0xffu) << 8 | (d & 0xffu) << 16);
        EXPECT_EQ(at(raster.colors(), 6, 6), 0u);
        EXPECT_EQ(at(raster.depths(), 6, 6), 0u);
    }
    // The same segment twice in two colours: the first stays.
    std::vector<float> twice = flat_far;
    twice.insert(twice.end(), {8.0f, 3.5f, 0.5f, 0.0f, 3.5f, 0.5f}); // the other way round
    std::vector<float> cols = colours(1, 1, 0, 0);
    const std::vector<float> green_cols = colours(1, 0, 1, 0);
    cols.insert(cols.end(), green_cols.begin(), green_cols.end());
    raster.draw(twice, cols, m.constData(), w, h);
    for (int x = 0; x < w; ++x)
        EXPECT_EQ(at(raster.colors(), x, 3), red) << x;
    // A broken segment is left out; the one after it is drawn.
    std::vector<float> broken{0.0f, 1.5f, 0.0f, NAN, 1.5f, 0.0f};
    broken.insert(broken.end(), flat_far.begin(), flat_far.end());
    raster.draw(broken, colours(2, 1, 1, 1), m.constData(), w, h);
    std::set<Pixel> row3;
    for (int x = 0; x < w; ++x)
        row3.insert({x, 3});
    EXPECT_EQ(lit(raster), row3);
}

// A segment that runs from in front of the eye to behind it is drawn only where it lies
// in front: seen from a camera looking down -z, a line on the ground below it going back
// past the eye runs from its far end to the bottom edge of the image, and nothing of it
// appears above the horizon (the part behind would, if it were projected).
TEST(LineRaster, ASegmentIsCutWhereItPassesBehindTheEye)
{
    const int w = 64, h = 64;
    QMatrix4x4 m;
    m.perspective(90.0f, 1.0f, 0.1f, 100.0f);
    LineRaster raster;
    raster.draw({0.1f, -1.0f, -5.0f, 0.1f, -1.0f, 5.0f}, colours(1, 1, 1, 1), m.constData(), w, h);
    const std::set<Pixel> px = lit(raster);
    ASSERT_FALSE(px.empty());
    // The far end projects to (32 + 32 x 0.1 / 5, 32 - 32 / 5) = (32.64, 25.6); the line
    // leaves the image at its bottom where it is 1 in front of the eye: (35.2, 0). One
    // pixel per row from 0 to 25, each within a pixel of that stretch.
    std::set<int> rows;
    for (const Pixel& p : px) {
        const double t = (25.6 - (p.second + 0.5)) / 25.6, x = 32.64 + t * (35.2 - 32.64);
        EXPECT_LE(std::fabs(p.first + 0.5 - x), 1.0) << p.first << ", " << p.second;
        rows.insert(p.second);
    }
    EXPECT_EQ(*rows.begin(), 0);
    EXPECT_EQ(*rows.rbegin(), 25);
    EXPECT_EQ(rows.size(), 26u);
    EXPECT_EQ(px.size(), 26u);
    // Wholly behind: nothing.
    raster.draw({0.1f, -1.0f, 1.0f, 0.1f, -1.0f, 5.0f}, colours(1, 1, 1, 1), m.constData(), w, h);
    EXPECT_TRUE(lit(raster).empty());
}

namespace {

// The 3D window's items of a survey: markers, the TIN and its contours.
struct SurveyItems {
    SceneItem markers, mesh;
    std::vector<SceneItem> contours;
};

SurveyItems survey_items(int points)
{
    SurveyItems s;
    const QString txt = QDir::current().filePath(QStringLiteral("survey.txt"));
    QString err;
    EXPECT_EQ(test_support::run_python({QDir(test_support::scripts_dir()).filePath(QStringLiteral("standalone/make_survey.py")),
                                        txt, QString::number(points)},
                                       nullptr, &err),
              0)
        << err.toStdString();
    DataManager dm;
    if (!dm.load_txt(txt) || !dm.build_tin() || !dm.build_contours(1.0))
        return s;
    s.markers.kind = ItemKind::markers;
    s.markers.size = 5.0f;
    s.markers.color = {1, 1, 1, 1};
    for (const DataPointRow& r : *dm.points)
        s.markers.points.push_back({r.x, r.y, r.z});
    s.mesh.kind = ItemKind::mesh;
    s.mesh.color = {0.5f, 0.5f, 0.5f, 0.5f};
    s.mesh.points = dm.tin->vertices;
    s.mesh.faces = dm.tin->faces;
    for (const auto& c : dm.contours) {
        SceneItem l;
        l.kind = ItemKind::line;
        l.points = c;
        l.color = {1, 1, 0, 1};
        s.contours.push_back(std::move(l));
    }
    return s;
}

std::set<Pixel> lit_pixels(const QImage& img)
{
    std::set<Pixel> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != QColor(43, 43, 43))
                out.insert({x, y});
    return out;
}

// How many of `of` have no pixel of `in` within one pixel (either way, diagonals too).
int farther_than_a_pixel(const std::set<Pixel>& of, const std::set<Pixel>& in)
{
    int far = 0;
    for (const Pixel& p : of) {
        bool near = false;
        for (int dy = -1; dy <= 1 && !near; ++dy)
            for (int dx = -1; dx <= 1 && !near; ++dx)
                near = in.count({p.first + dx, p.second + dy}) > 0;
        far += !near;
    }
    return far;
}

} // namespace

// The contours of a 20 000-point survey drawn by the GL and by the workers, seen whole,
// zoomed in and from low down, settled and while turned: every line pixel of either
// frame lies within a pixel of one of the other, nearly all on the same pixel; with the
// points and the half-transparent TIN over them the frames differ only beside the lines
// (the depth the lines leave hides and shows the same things).
TEST(SceneView, LinesDrawnOnTheWorkersLightThePixelsOfTheGlsOwn)
{
    SceneView gl_lines, gl_scene, worker_lines, worker_scene;
    for (SceneView* v : {&gl_lines, &gl_scene, &worker_lines, &worker_scene}) {
        v->set_lines_on_workers(v == &worker_lines || v == &worker_scene);
        v->resize(480, 360);
        v->show();
    }
    QCoreApplication::processEvents();
    if (!gl_lines.context() || !gl_lines.context()->isValid())
        GTEST_SKIP() << "no GL context";
    const SurveyItems survey = survey_items(20000);
    ASSERT_GT(survey.contours.size(), 50u);
    for (SceneView* v : {&gl_scene, &worker_scene}) {
        v->scene().add(survey.markers);
        v->scene().add(survey.mesh);
    }
    for (SceneView* v : {&gl_lines, &gl_scene, &worker_lines, &worker_scene}) {
        for (const SceneItem& c : survey.contours)
            v->scene().add(c);
        v->scene().fit_all();
    }
    struct View {
        const char* name;
        double zoom, elevation, azimuth;
    };
    const std::vector<View> views = {
        {"whole", 1.0, 30.0, -90.0}, {"zoomed in", 6.0, 50.0, -60.0}, {"from low down", 2.5, 8.0, 35.0}};
    for (const View& view : views)
        for (const bool turned : {false, true}) {
            SCOPED_TRACE(std::string(view.name) + (turned ? ", turned" : ", settled"));
            QImage frames[4];
            SceneView* all[] = {&gl_lines, &worker_lines, &gl_scene, &worker_scene};
            for (int k = 0; k < 4; ++k) {
                Scene3D& s = all[k]->scene();
                s.fit_all();
                s.zoom(view.zoom);
                s.camera.elevation = view.elevation;
                s.camera.azimuth = view.azimuth;
                if (turned)
                    all[k]->turn(-2.0, 0.0);
                else
                    all[k]->settle();
                frames[k] = all[k]->grabFramebuffer();
            }
            EXPECT_EQ(gl_lines.last_frame().segments, worker_lines.last_frame().segments);
            EXPECT_EQ(gl_scene.last_frame().segments, worker_scene.last_frame().segments);
            if (qEnvironmentVariableIsSet("TESKAR_VIEW_SHOT"))
                for (int k = 0; k < 4; ++k)
                    frames[k].save(qEnvironmentVariable("TESKAR_VIEW_SHOT") + QStringLiteral("-%1%2-%3.png")
                                                                                   .arg(view.name)
                                                                                   .arg(turned ? "-turned" : "")
                                                                                   .arg(k));
            const std::set<Pixel> by_gl = lit_pixels(frames[0]), by_workers = lit_pixels(frames[1]);
            ASSERT_GT(by_gl.size(), 2000u);
            EXPECT_EQ(farther_than_a_pixel(by_gl, by_workers), 0);
            EXPECT_EQ(farther_than_a_pixel(by_workers, by_gl), 0);
            int same = 0;
            for (const Pixel& p : by_gl)
                same += by_workers.count(p) > 0;
            EXPECT_GT(same, 0.97 * double(by_gl.size())) << same << " of " << by_gl.size();
            std::set<Pixel> differ;
            for (int y = 0; y < frames[2].height(); ++y)
                for (int x = 0; x < frames[2].width(); ++x)
                    if (frames[2].pixel(x, y) != frames[3].pixel(x, y))
                        differ.insert({x, y});
            EXPECT_EQ(farther_than_a_pixel(differ, by_gl), 0);
            EXPECT_LT(double(differ.size()), 0.05 * double(by_gl.size())) << differ.size() << " differ";
        }
}
