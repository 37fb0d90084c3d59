// The paint pass: background, layer order, simplified rendering, failure groups, the
// grip-drag fast path, contour caches and layer images.
#include "canvas/paint_pipeline.h"

#include "paint_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <stdexcept>

using namespace paint_test;

namespace {

PointPtr pt(const char* name, double e, double n, double h = 0.0)
{
    return make_point(QString::fromLatin1(name), n, e, h);
}

// A 100 x 100 frame at 1 px per metre with three survey points, a TIN of two triangles,
// one closed index contour and a grid node.
struct Scene {
    ModelList<PointPtr> points;
    ModelList<TinTriangle> tin;
    ModelList<ElevationContour> contours;
    ModelList<StructuralLineEntry> structural;
    std::optional<std::vector<GridNode>> grid;
    PaintFrameInputs in;

    Scene()
    {
        auto a = pt("1", 20, 20, 10), b = pt("2", 80, 20, 11), c = pt("3", 80, 80, 12), d = pt("4", 20, 80, 13);
        points.assign({a, b, c, d});
        tin.assign({TinTriangle{{a, b, c}}, TinTriangle{{a, c, d}}});
        ElevationContour lv;
        lv.elevation = 12;
        lv.thick = true;
        lv.polylines = {{{30, 40}, {70, 40}, {70, 60}, {30, 60}, {30, 40}}};
        contours.assign({lv});
        grid = std::vector<GridNode>{GridNode(50, 30)};
        in.state = pixel_state(100, 100, 1.0);
        in.state.points = &points.vec();
        in.points = &points;
        in.tin_triangles = &tin;
        in.elevation_contours = &contours;
        in.structural_lines = &structural;
        in.grid_nodes = &grid;
        in.contour_height = QStringLiteral("1");
        in.thick_contour_step = QStringLiteral("5");
        in.switches.point_name = in.switches.point_height = in.switches.point_desc = false;
    }
};

QImage paint(PaintPipeline& pipe, const PaintFrameInputs& in, PaintPassReport* report = nullptr)
{
    QImage img = blank(in.state.width, in.state.height, QColor(1, 2, 3));
    QPainter p(&img);
    const PaintPassReport r = pipe.paint(p, in);
    if (report)
        *report = r;
    return img;
}

bool has_colour(const QImage& img, const QColor& c)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (at(img, x, y) == c)
                return true;
    return false;
}

TEST(PaintPass, EmptyProjectPaintsOnlyTheBackground)
{
    for (bool dark : {false, true}) {
        PaintPipeline pipe;
        PaintFrameInputs in;
        in.state.width = 64;
        in.state.height = 48;
        in.dark = dark;
        const QImage img = paint(pipe, in);
        const QColor want = dark ? rgb(30, 30, 30) : rgb(255, 255, 255);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_EQ(at(img, x, y), want) << x << "," << y;
    }
}

TEST(PaintPass, HooksRunInTheFixedLayerOrder)
{
    Scene s;
    PaintPipeline pipe;
    std::vector<std::string> calls;
    PaintHooks& h = pipe.hooks;
    auto rec = [&calls](const char* name) { calls.emplace_back(name); };
    h.has_scene_object_z_orders = [] { return true; };
    h.draw_scene_object_batches = [&](QPainter&, const SceneState&, const QString& b) { rec(b.toLatin1().constData()); };
    h.draw_cogo_modes = [&](QPainter&, bool) { rec("cogo"); };
    h.render_interactive_preview = [&](QPainter&, const PointsBounds&, const std::vector<QPointF>&,
                                       const std::vector<QPointF>&, const QColor& c) {
        rec(c == QColor(0, 0, 0) ? "slope_preview" : "relief_preview");
    };
    h.draw_cliff_slope_fills = [&](QPainter&) { rec("relief_fills"); };
    h.draw_rectangle_stairs_fills = [&](QPainter&) { rec("stairs_fills"); };
    h.draw_cliff_slope_lines = [&](QPainter&) { rec("relief_lines"); };
    PaintHooks::AreaPass forest;
    forest.has_areas = [] { return true; };
    forest.draw = [&](QPainter&, const SceneState&, bool) { rec("forest"); };
    h.area_passes_first = {forest};
    PaintHooks::AreaPass stone = forest;
    stone.draw = [&](QPainter&, const SceneState&, bool) { rec("stone"); };
    h.area_passes_last = {stone};
    h.render_draw_elements = [&](QPainter&, const SceneState&, bool, double) { rec("draw_elements"); };
    h.collect_pending_height_marks = [&] { rec("pending_marks"); };
    h.draw_style_override_scene_objects = [&](QPainter&, const SceneState&) { rec("overrides"); };
    h.draw_deleted_scene_object_masks = [&](QPainter&, const SceneState&, bool) { rec("masks"); };
    PaintHooks::SignPass geodetic;
    geodetic.has_symbols = [] { return true; };
    geodetic.draw = [&](QPainter&, const SceneState&, bool) { rec("signs"); };
    h.sign_passes = {geodetic};
    h.draw_interaction_overlays = [&](QPainter&, const SceneState&, bool) { rec("overlays"); };
    h.draw_elevation_height_marks_layer = [&](QPainter&, const SceneState&, bool) { rec("height_marks"); };
    std::vector<QPointF> picks;
    s.in.points_bounds = PointsBounds{20, 80, 20, 80};
    s.in.cliff_mode = s.in.rock_mode = s.in.slope_mode = true;
    paint(pipe, s.in);
    const std::vector<std::string> want{"below_contours", "cogo",         "relief_preview", "relief_preview",
                                        "slope_preview",  "relief_fills", "stairs_fills",   "forest",
                                        "stone",          "relief_lines", "draw_elements",  "pending_marks",
                                        "overrides",      "masks",        "signs",          "above_points",
                                        "overlays",       "height_marks"};
    EXPECT_EQ(calls, want);

    // While the view moves, step 13 (fills, areas, relief lines, grid) is left out.
    calls.clear();
    s.in.interacting = true;
    paint(pipe, s.in);
    for (const char* gone : {"relief_fills", "stairs_fills", "forest", "stone", "relief_lines"})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), gone), 0) << gone;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "signs"), 1);

    // Without survey points the relief previews are not drawn; with the symbols switch off
    // neither areas nor signs are.
    calls.clear();
    s.in.interacting = false;
    s.in.switches.symbols = false;
    s.in.points = nullptr;
    paint(pipe, s.in);
    for (const char* gone : {"relief_preview", "slope_preview", "forest", "stone", "signs"})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), gone), 0) << gone;
}

TEST(PaintPass, LayersStackBackToFront)
{
    Scene s;
    PaintPipeline pipe;
    const QColor tin(100, 149, 237), grid(46, 125, 50), contour(120, 72, 0);
    // The grid cross at (50, 30) lies under nothing; the TIN bottom edge (north 20) is
    // drawn above a grid arm placed on it.
    s.grid = std::vector<GridNode>{GridNode(50, 30), GridNode(50, 20)};
    const QImage img = paint(pipe, s.in);
    EXPECT_EQ(at(img, 50, 69), grid);        // (50, 30)
    EXPECT_EQ(at(img, 49, 79), tin);         // (49, 20): TIN over the grid arm
    EXPECT_EQ(at(img, 50, 59), contour);     // contour bottom side at north 40 (mid-edge)
    EXPECT_EQ(at(img, 20, 79), rgb(0, 0, 0)); // the survey point above the TIN corner
    // The contour bends inside its square: the corner itself is cut by the smoothing.
    EXPECT_NE(at(img, 30, 59), contour);
}

TEST(PaintPass, SimplifiedFramesLeaveOutContoursGridAndLabels)
{
    Scene s;
    PaintPipeline pipe;
    s.in.interacting = true;
    const QImage img = paint(pipe, s.in);
    EXPECT_FALSE(has_colour(img, rgb(120, 72, 0)));
    EXPECT_FALSE(has_colour(img, rgb(46, 125, 50)));
    EXPECT_TRUE(has_colour(img, rgb(100, 149, 237)));  // TIN edges stay
    s.in.interacting = false;
    const QImage full = paint(pipe, s.in);
    EXPECT_TRUE(has_colour(full, rgb(120, 72, 0)));
    EXPECT_TRUE(has_colour(full, rgb(46, 125, 50)));
}

TEST(PaintPass, ViewSwitchesHideTheirLayers)
{
    Scene s;
    PaintPipeline pipe;
    s.in.switches.tin_surface = false;
    s.in.switches.contours = false;
    s.in.switches.grid = false;
    s.in.switches.points = false;
    const QImage img = paint(pipe, s.in);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(at(img, x, y), rgb(255, 255, 255)) << x << "," << y;
}

TEST(PaintPass, FailureGroups)
{
    Scene s;
    PaintPipeline pipe;
    PaintHooks& h = pipe.hooks;
    std::vector<std::string> calls;
    auto pass = [&](const char* name, bool fails) {
        PaintHooks::AreaPass a;
        a.has_areas = [] { return true; };
        a.draw = [&calls, name, fails](QPainter&, const SceneState&, bool) {
            calls.emplace_back(name);
            if (fails)
                throw std::runtime_error("broken fill");
        };
        return a;
    };
    h.area_passes_first = {pass("landslide", true), pass("forest", false)};
    h.area_passes_block_group = {pass("forest_dxf", true), pass("bush_dxf", false)};
    h.area_passes_last = {pass("stone", true), pass("gravel", false)};
    auto sign = [&](const char* name, bool fails) {
        PaintHooks::SignPass p;
        p.has_symbols = [] { return true; };
        p.draw = [&calls, name, fails](QPainter&, const SceneState&, bool) {
            calls.emplace_back(name);
            if (fails)
                throw std::runtime_error("broken sign");
        };
        return p;
    };
    h.sign_passes = {sign("geodetic", true), sign("trees", false)};
    h.render_draw_elements = [](QPainter&, const SceneState&, bool, double) { throw std::runtime_error("x"); };
    PaintPassReport report;
    const QImage img = paint(pipe, s.in, &report);
    // Each alone-pass fails alone; a block-filled failure skips the rest of its group; a
    // sign family failure skips the families after it.
    const std::vector<std::string> want{"landslide", "forest", "forest_dxf", "stone", "gravel", "geodetic"};
    EXPECT_EQ(calls, want);
    EXPECT_EQ(report.failed_groups, 5);
    EXPECT_FALSE(report.frame_ended_early);
    EXPECT_TRUE(has_colour(img, rgb(100, 149, 237)));  // the TIN after them is drawn

    // A failure outside the listed groups ends the frame there.
    h.draw_cogo_modes = [](QPainter&, bool) { throw std::runtime_error("cogo"); };
    const QImage cut = paint(pipe, s.in, &report);
    EXPECT_TRUE(report.frame_ended_early);
    EXPECT_FALSE(has_colour(cut, rgb(100, 149, 237)));
}

TEST(PaintPass, GripDragFastPathNeedsTheWidgetSize)
{
    Scene s;
    PaintPipeline pipe;
    QPixmap background(100, 100);
    background.fill(QColor(9, 99, 199));
    int overlays = 0;
    pipe.hooks.draw_selected_scene_objects_overlay = [&](QPainter&, const SceneState&) { ++overlays; };
    s.in.edit_drag_fast_active = true;
    s.in.edit_drag_background_pixmap = &background;
    s.in.edit_drag_background_size = QSize(100, 100);
    PaintPassReport report;
    QImage img = paint(pipe, s.in, &report);
    EXPECT_TRUE(report.fast_path);
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(at(img, 10, 10), rgb(9, 99, 199));
    EXPECT_EQ(at(img, 49, 79), rgb(9, 99, 199));  // no TIN: the pass ended after the overlay
    // Resized during the drag: the full pass runs.
    s.in.edit_drag_background_size = QSize(120, 100);
    img = paint(pipe, s.in, &report);
    EXPECT_FALSE(report.fast_path);
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(at(img, 10, 10), rgb(255, 255, 255));
}

TEST(PaintPass, RockSymbolsFirstPass)
{
    Scene s;
    PaintPipeline pipe;
    ModelList<ReliefSymbolRecord> rocks;
    ReliefSymbolRecord r;
    r.upper = {pt("u1", 10, 90), pt("u2", 90, 90)};
    r.lower = {pt("l1", 10, 85), pt("l2", 90, 85)};
    r.strokes = {ReliefStroke{50, 90, 50, 86}};
    rocks.assign({r});
    s.in.rock_symbols = &rocks;
    s.in.interacting = true;  // rock symbols stay while the view moves
    const QImage img = paint(pipe, s.in);
    EXPECT_EQ(at(img, 30, 9), rgb(139, 69, 19));  // upper edge, solid
    EXPECT_EQ(at(img, 50, 11), rgb(139, 69, 19)); // the stroke
    s.in.switches.symbols = false;
    EXPECT_NE(at(paint(pipe, s.in), 30, 9), rgb(139, 69, 19));
}

TEST(ContourLayer, CacheHandleAndSwitches)
{
    Scene s;
    PaintPipeline pipe;
    const auto& paths = pipe.get_contour_paths(s.in);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].smoothed.size(), 17u);
    const auto handle = pipe._contour_cache_handle;
    ASSERT_TRUE(handle);
    // Switching the layer off returns nothing and keeps the cache; on again: same handle.
    s.in.switches.contours = false;
    EXPECT_TRUE(pipe.get_contour_paths(s.in).empty());
    EXPECT_EQ(pipe._contour_cache_handle, handle);
    s.in.switches.contours = true;
    EXPECT_EQ(pipe.get_contour_paths(s.in).size(), 1u);
    EXPECT_EQ(pipe._contour_cache_handle, handle);
    // Another iteration count rebuilds.
    s.in.contour_iterations = 3;
    EXPECT_EQ(pipe.get_contour_paths(s.in)[0].smoothed.size(), 33u);
    // An in-place edit is not seen until the cache is dropped.
    s.contours[0].polylines[0][0] = QPointF(31, 40);
    s.contours[0].polylines[0][4] = QPointF(31, 40);
    const double before = pipe.get_contour_paths(s.in)[0].smoothed[0].x();
    pipe.invalidate_contour_paths_cache();
    EXPECT_NE(pipe.get_contour_paths(s.in)[0].smoothed[0].x(), before);
    // Replacing the list (an undo putting back one of the same length) rebuilds too.
    const auto h2 = pipe._contour_cache_handle;
    s.contours = ModelList<ElevationContour>(s.contours.vec());
    s.in.elevation_contours = &s.contours;
    pipe.get_contour_paths(s.in);
    EXPECT_NE(pipe._contour_cache_handle, h2);
    // An empty list empties the cache.
    s.contours.clear();
    EXPECT_TRUE(pipe.get_contour_paths(s.in).empty());
    EXPECT_FALSE(pipe._contour_cache_handle);
}

TEST(ContourLayer, SelectionOverrideAndBuckets)
{
    Scene s;
    s.in.switches.tin_surface = false;
    s.in.switches.points = false;
    s.in.switches.grid = false;
    PaintPipeline pipe;
    pipe.hooks.is_scene_object_selected = [](const SceneObjectKey& k) { return k.kind == QLatin1String("contour"); };
    pipe.hooks.apply_pen_override = [](QPen& pen, const SceneObjectKey&, double) { pen.setColor(QColor(0, 255, 0)); };
    QImage img = paint(pipe, s.in);
    EXPECT_EQ(at(img, 50, 59), rgb(0, 120, 255));  // selected wins over the override
    EXPECT_FALSE(has_colour(img, rgb(0, 255, 0)));
    pipe.hooks.is_scene_object_selected = [](const SceneObjectKey&) { return false; };
    pipe.hooks.scene_style_revision = [] { return std::uint64_t(2); };
    img = paint(pipe, s.in);
    EXPECT_EQ(at(img, 50, 59), rgb(0, 255, 0));
    // A contour in the bring-to-front bucket is left to the batch pass.
    pipe.hooks.has_scene_object_z_orders = [] { return true; };
    pipe.hooks.scene_object_bucket = [](const SceneObjectKey&) { return QStringLiteral("above_points"); };
    pipe.hooks.scene_style_revision = [] { return std::uint64_t(3); };
    EXPECT_TRUE(pipe._skip_contour_path_main_elevation(ContourKey{0, 0}));
    img = paint(pipe, s.in);
    EXPECT_FALSE(has_colour(img, rgb(0, 255, 0)));
}

TEST(LayerImages, SamePictureAsDrawingDirectlyAndFollowTheView)
{
    Scene s;
    PaintPipeline direct;
    direct.use_layer_images = false;
    PaintPipeline cached;
    const QImage a = paint(direct, s.in);
    const QImage b1 = paint(cached, s.in);
    const QImage b2 = paint(cached, s.in);  // from the images
    int differing = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const QColor p = at(a, x, y), q = at(b2, x, y);
            const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                    std::abs(p.blue() - q.blue())});
            EXPECT_LE(d, 2) << x << "," << y;
            differing += d > 0;
            EXPECT_EQ(b1.pixel(x, y), b2.pixel(x, y));
        }
    EXPECT_LT(differing, 50);

    // A pan step while interacting moves the last TIN image with the view.
    s.in.interacting = true;
    s.in.state.offset_x += 7;
    const QImage moved = paint(cached, s.in);
    EXPECT_EQ(at(moved, 57, 79), rgb(100, 149, 237));
    // A new TIN (a list of the same length) is drawn anew, not moved.
    auto e = pt("5", 20, 10), f = pt("6", 80, 10), g = pt("7", 80, 70);
    s.tin.assign({TinTriangle{{e, f, g}}, TinTriangle{{e, g, f}}});
    const QImage fresh = paint(cached, s.in);
    EXPECT_EQ(at(fresh, 57, 89), rgb(100, 149, 237));
    EXPECT_NE(at(fresh, 57, 79), rgb(100, 149, 237));
    // Dropping the caches drops the images too: the next still frame matches a direct one.
    s.in.interacting = false;
    cached.invalidate_layer_caches();
    EXPECT_TRUE(cached._edge_index_dirty);
    const QImage after = paint(cached, s.in);
    const QImage want = paint(direct, s.in);
    EXPECT_EQ(at(after, 57, 89), at(want, 57, 89));
}

} // namespace

namespace {

int dark_pixels(const QImage& img, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = at(img, x, y);
            n += c.red() < 128 && c.green() < 128 && c.blue() < 128;
        }
    return n;
}

TEST(PointLabels, DrawnIntoTheLayerImageLikeGlyphRunsAndLeftOutWhileMoving)
{
    // One point at 10 px per metre: a 16 px label starting 9.6 px east of it.
    ModelList<PointPtr> points;
    points.assign({pt("A17", 5, 5, 123.45)});
    PaintFrameInputs in;
    in.state = pixel_state(200, 100, 10.0);
    in.state.points = &points.vec();
    in.points = &points;
    in.switches.point_desc = false;
    const QRect text_area(60, 0, 139, 99);  // right of the dot (pixel (50, 49))
    PaintPipeline cached;
    const QImage via_image = paint(cached, in);
    PaintPipeline direct;
    direct.use_layer_images = false;
    const QImage via_runs = paint(direct, in);
    const int a = dark_pixels(via_image, text_area), b = dark_pixels(via_runs, text_area);
    EXPECT_GT(a, 40);
    EXPECT_NEAR(a, b, b / 4 + 5);
    // Nothing of the label reaches left of the point or above the text line.
    EXPECT_EQ(dark_pixels(via_image, QRect(0, 0, 48, 99)), 0);
    // Dark theme: the labels are white.
    in.dark = true;
    const QImage dark = paint(cached, in);
    int white = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 60; x < 200; ++x)
            white += at(dark, x, y) == rgb(255, 255, 255);
    EXPECT_GT(white, 10);
    in.dark = false;
    in.interacting = true;
    EXPECT_EQ(dark_pixels(paint(cached, in), text_area), 0);
}

} // namespace

namespace {

TEST(LayerImages, APanStepDrawsTheEdgesOfTheUncoveredStrip)
{
    Scene s;
    // A second pair of triangles whose west edge (east 105) lies just right of the frame.
    auto e = pt("5", 105, 30), f = pt("6", 130, 30), g = pt("7", 130, 60), h = pt("8", 105, 60);
    s.tin.assign({s.tin[0], s.tin[1], TinTriangle{{e, f, g}}, TinTriangle{{e, g, h}}});
    PaintPipeline pipe;
    paint(pipe, s.in);
    s.in.interacting = true;
    paint(pipe, s.in);  // first moving frame: drawn at this view
    s.in.state.offset_x -= 10;
    const QImage moved = paint(pipe, s.in);
    EXPECT_EQ(at(moved, 95, 54), rgb(100, 149, 237));  // (105, 45) uncovered by the step
    EXPECT_EQ(at(moved, 39, 79), rgb(100, 149, 237));  // (49, 20) moved with the image
    s.in.state.offset_y -= 5;  // and down: the bottom strip
    const QImage moved2 = paint(pipe, s.in);
    EXPECT_EQ(at(moved2, 95, 59), rgb(100, 149, 237));
    // The next still frame is drawn anew and agrees.
    s.in.interacting = false;
    const QImage still = paint(pipe, s.in);
    EXPECT_EQ(at(still, 95, 59), rgb(100, 149, 237));
}

} // namespace

namespace {

// A site large enough for the layers to be drawn in parallel parts (points > 20000, TIN
// edges > 100000, contours > 60), with the frame's inputs over it.
struct LayeredSite {
    ModelList<PointPtr> points;
    ModelList<TinTriangle> tin;
    ModelList<ElevationContour> contours;
    PaintFrameInputs in;
    LayeredSite()
    {
        const int side = 190;  // 36100 points, 71442 triangles, about 107000 edges
        std::vector<PointPtr> pts;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c)
                pts.push_back(pt("p", c * 1.0 + 0.3 * ((r * 7 + c * 3) % 5), r * 1.0 + 0.2 * ((r + c) % 3), r + c));
        std::vector<TinTriangle> tris;
        for (int r = 0; r + 1 < side; ++r)
            for (int c = 0; c + 1 < side; ++c) {
                const int a = r * side + c;
                tris.push_back(TinTriangle{{pts[a], pts[a + 1], pts[a + side + 1]}});
                tris.push_back(TinTriangle{{pts[a], pts[a + side + 1], pts[a + side]}});
            }
        std::vector<ElevationContour> levels;
        for (int i = 0; i < 80; ++i) {
            ElevationContour lv;
            lv.elevation = i;
            lv.thick = i % 5 == 0;
            lv.polylines = {{{i * 2.0 + 1, 5}, {i * 2.0 + 2, 90}, {i * 2.0 + 1, 180}}};
            levels.push_back(lv);
        }
        points.assign(pts);
        tin.assign(tris);
        contours.assign(levels);
        in.state = pixel_state(400, 400, 2.0);
        in.state.points = &points.vec();
        in.points = &points;
        in.tin_triangles = &tin;
        in.elevation_contours = &contours;
        in.switches.point_name = in.switches.point_desc = false;  // heights stay on
    }
};

TEST(LayerImages, PartsDrawnOnWorkerThreadsGiveTheSerialPicture)
{
    LayeredSite site;
    const PaintFrameInputs& in = site.in;
    PaintPipeline serial;
    serial.parallel_layers = false;
    PaintPipeline parallel;
    const QImage a = paint(serial, in);
    const QImage b = paint(parallel, in);
    int differing = 0, worst = 0;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            const QColor p = at(a, x, y), q = at(b, x, y);
            const int d = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                    std::abs(p.blue() - q.blue())});
            worst = std::max(worst, d);
            differing += d > 2;
        }
    // Compositing parts rounds antialiased pixels slightly differently, nothing more.
    EXPECT_LE(worst, 8);
    EXPECT_LT(differing, 400 * 400 / 200);
    // Hooks that are not safe on other threads keep everything on this one.
    parallel.hooks.queries_thread_safe = false;
    parallel.invalidate_layer_caches();
    const QImage c = paint(parallel, in);
    EXPECT_EQ(c, a);
}

// However many bands the workers share, the TIN layer is the one-thread layer bit for bit:
// each band draws only its own rows, whatever order the bands are taken in.
TEST(LayerImages, TinBandsOfAnyCountGiveTheSerialPicture)
{
    LayeredSite site;
    site.in.switches.points = site.in.switches.contours = false;
    PaintPipeline serial;
    serial.parallel_layers = false;
    const QImage want = paint(serial, site.in);
    for (int bands : {2, 3, 4, 5, 8, 13}) {
        PaintPipeline banded;
        banded.band_count = bands;
        EXPECT_EQ(paint(banded, site.in), want) << bands << " bands";
    }
}

// The point bands share one walk of the list, split into parts on the workers: each band
// is still every point whose dot or label reaches its rows, in list order, so the layer is
// the one-band layer bit for bit, whatever the band count, where the band edges cut the
// labels, and for points outside the frame whose labels reach in.
TEST(LayerImages, PointBandsOfOneSharedWalkGiveTheSerialPicture)
{
    LayeredSite site;
    ASSERT_GE(site.points.size(), std::size_t(1) << 15);  // the walk is shared out to the workers
    site.in.switches.tin_surface = site.in.switches.contours = false;
    site.in.switches.point_name = true;
    struct View {
        const char* what;
        SceneState state;
    };
    const View views[] = {
        {"all points, labels about 3 px and overlapping", site.in.state},
        // 16 px labels cut by every band edge; the site reaches past each side of the frame.
        {"12 px a metre, about the site's middle", pixel_state(400, 400, 12.0, 78.3, 80.1)},
        // Points below and above the frame whose labels and dots reach into it.
        {"the frame's rows a label's height past points", pixel_state(400, 300, 8.0, 20.0, 9.7)},
    };
    for (const View& v : views) {
        PaintFrameInputs in = site.in;
        in.state = v.state;
        in.state.points = &site.points.vec();
        PaintPipeline serial;
        serial.parallel_layers = false;
        const QImage want = paint(serial, in);
        ASSERT_TRUE(has_colour(want, QColor(0, 0, 0))) << v.what;
        for (int bands : {2, 3, 4, 5, 8, 13}) {
            PaintPipeline banded;
            banded.band_count = bands;
            EXPECT_EQ(paint(banded, in), want) << v.what << ", " << bands << " bands";
            EXPECT_EQ(banded.point_band_walks, 1u) << v.what << ", " << bands << " bands";
        }
    }
}

// The contour list is drawn in three parts on the workers, the part with the most vertices
// first: the layer is still part over part in list order. Here the later levels carry more
// vertices, so the parts are taken last to first; the picture is the one of each part
// drawn alone onto a clear image and the three laid in list order.
TEST(LayerImages, ContourPartsTakenHeaviestFirstAreLaidInListOrder)
{
    LayeredSite site;
    site.in.switches.points = site.in.switches.tin_surface = false;
    std::vector<ElevationContour> levels = site.contours.vec();
    ASSERT_EQ(levels.size(), 80u);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // Zigzags crossing their neighbours, so that parts overlap where they are laid.
        std::vector<QPointF> line;
        const int n = 3 + static_cast<int>(i) * 2;
        for (int k = 0; k < n; ++k)
            line.emplace_back(i * 2.0 + 1 + 9.0 * (k % 2), 5 + 175.0 * k / (n - 1));
        levels[i].polylines = {line};
    }
    site.contours.assign(levels);

    PaintPipeline parts;
    parts.band_count = 4;
    const QImage got = paint(parts, site.in);

    // The expected layer: the list cut as three parts of 27, 27 and 26 lines.
    QImage layer(site.in.state.width, site.in.state.height, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    for (const auto& [from, to] : {std::pair<int, int>{0, 27}, {27, 54}, {54, 80}}) {
        ModelList<ElevationContour> part;
        part.assign(std::vector<ElevationContour>(levels.begin() + from, levels.begin() + to));
        PaintFrameInputs in = site.in;
        in.elevation_contours = &part;
        PaintPipeline alone;
        alone.use_layer_images = false;
        QImage img(layer.size(), layer.format());
        img.fill(Qt::transparent);
        QPainter p(&img);
        alone.render_elevation_contours_layer(p, in);
        p.end();
        QPainter over(&layer);
        over.drawImage(0, 0, img);
    }
    PaintFrameInputs bare = site.in;
    bare.switches.contours = false;
    PaintPipeline background;
    QImage want = paint(background, bare);
    QPainter p(&want);
    p.drawImage(0, 0, layer);
    p.end();
    ASSERT_NE(want, paint(background, bare));  // the contours show
    EXPECT_EQ(got, want);
}

// Pan steps over a TIN of about 10^5 edges, zoomed in so that the uncovered strips cut
// through edges: the strips drawn from the edge grid give, step by step, the picture of
// strips drawn from a walk of the whole list; and the strips are drawn (the moved frame
// is not the frame before it shifted).
TEST(LayerImages, PanStripsFromTheEdgeGridGiveThePictureOfTheWalk)
{
    LayeredSite site;
    site.in.state.scale = 4.0;
    site.in.state.offset_x = -300.5;
    site.in.state.offset_y = -280.5;
    site.in.switches.points = false;
    PaintPipeline grid, walk;
    walk.tin_strip_grid_from = static_cast<std::size_t>(-1);
    PaintFrameInputs in = site.in;
    ASSERT_EQ(paint(grid, in), paint(walk, in));
    in.interacting = true;
    const struct { double dx, dy; } steps[] = {{7, 0}, {0, -5}, {-9, 4}, {3, 3}, {-1, -1}, {12, -7}, {0, 0}};
    QImage before = paint(grid, in);
    for (const auto& step : steps) {
        SCOPED_TRACE(::testing::Message() << "step " << step.dx << ", " << step.dy);
        in.state.offset_x += step.dx;
        in.state.offset_y += step.dy;
        const QImage a = paint(grid, in);
        const QImage b = paint(walk, in);
        EXPECT_EQ(a, b);
        if (step.dx != 0 || step.dy != 0)
            EXPECT_NE(a, before);
        before = a;
    }
}

// The points layer of a frame whose TIN edges and contour paths are still to be made
// (the first frame after an Open) is drawn while they are built: the frame is the one
// drawn when they were made first.
TEST(LayerImages, PointsDrawnWhileTheTinIsBuiltGiveTheSameFrame)
{
    LayeredSite site;
    PaintPipeline at_once;
    const QImage overlapped = paint(at_once, site.in);

    PaintPipeline after;
    PaintFrameInputs without_points = site.in;
    without_points.switches.points = false;
    paint(after, without_points);  // the TIN edges and contour paths, made first
    const QImage drawn_after = paint(after, site.in);
    EXPECT_EQ(overlapped, drawn_after);
    EXPECT_NE(overlapped, paint(after, without_points));  // the points are in the frame
}

} // namespace
