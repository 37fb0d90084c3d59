// The first frame after File > Open builds the TIN edges (by the corners' places the read
// resolved) and contour lines beside the points' sync: the edge list it draws is the one a
// plain walk of the triangles gives, and the first relief-point deletion right after it,
// its undo and its redo patch that list to what a build from scratch gives, with the
// frames of a window that drew from nothing.
#include "app/dialog_service.h"
#include "app/main_window.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "canvas/paint_pipeline.h"
#include "common/frame_compare.h"
#include "common/survey_site.h"
#include "common/tin_reference_edges.h"
#include "project/project_operations.h"
#include "surface/contour_generation.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kSide = 165; // 2 x 164^2 triangles: the edge list is built by the workers

// The jittered survey with its TIN and 1 m contours, saved in `dir`; one more point two
// micrometres from another, in triangles of its own.
QString saved_site(const QTemporaryDir& dir)
{
    MainWindow w;
    w.set_dialogs(std::make_unique<ScriptedDialogService>());
    std::vector<PointPtr> pts;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
            pts.push_back(jittered_site_point(r, c, kSide));
    const PointPtr& near = pts[40 * kSide + 40];
    pts.push_back(make_point(QStringLiteral("near"), near->north + 2e-6, near->east + 2e-6, near->height));
    std::vector<TinTriangle> tris = delaunay_tin(pts);
    w.project().points = pts;
    w.project().contour_height = QStringLiteral("1");
    w.project().elevation_contours = generate_elevation_contours(tris, 1.0);
    w.project().tin_triangles = std::move(tris);
    w.project().project_name = QStringLiteral("Участок");
    w.project().project_folder = dir.path();
    EXPECT_TRUE(project::save_project(w).written);
    return dir.filePath(QStringLiteral("Участок.json"));
}

struct Opened {
    MainWindow mw;
    DrawingWidget* w = mw.drawing_widget;
    explicit Opened(const QString& path)
    {
        mw.set_dialogs(std::make_unique<ScriptedDialogService>());
        mw.resize(1300, 900);
        mw.show();
        w->resize(1200, 800);
        w->_layer_switch = [](const QString&) -> std::optional<bool> { return true; };
        EXPECT_TRUE(project::open_project_file(mw, path));
    }
    PaintPipeline& pipeline() { return w->paint_pipeline(); }
    bool delete_point(const QString& name)
    {
        for (const PointPtr& p : mw.project().points)
            if (p->name == name)
                return mw.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&mw, std::vector<PointPtr>{p}));
        return false;
    }
};

void expect_edges_of_tin(Opened& o, const char* what)
{
    const std::vector<TinEdge> want = reference_tin_edges(o.mw.project().tin_triangles.vec());
    const std::vector<TinEdge> got = o.pipeline().tin_edges_cache.payload().flat();
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].a, want[i].a) << what << " " << i;
        ASSERT_EQ(got[i].b, want[i].b) << what << " " << i;
    }
}

void expect_same_contour_lines(Opened& a, Opened& b, const char* what)
{
    const std::vector<ContourPathEntry>& x = a.pipeline()._contour_cache_paths;
    const std::vector<ContourPathEntry>& y = b.pipeline()._contour_cache_paths;
    ASSERT_EQ(x.size(), y.size()) << what;
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(x[i].key, y[i].key) << what << " " << i;
        ASSERT_EQ(x[i].thick, y[i].thick) << what << " " << i;
        ASSERT_EQ(x[i].smoothed, y[i].smoothed) << what << " " << i;
    }
}

} // namespace

TEST(OpenFirstFrame, EdgesBuiltBesideThePointsSyncPatchTheFirstDeletionAndItsUndo)
{
    QTemporaryDir dir;
    const QString path = saved_site(dir);
    const QString relief = QString::number(80 * kSide + 81);

    Opened a(path);
    const QImage opened = canvas_frame(*a.w);
    ASSERT_FALSE(a.pipeline().tin_edges_cache.payload().empty());
    EXPECT_EQ(a.pipeline().tin_edge_builds_by_places, 1u) << "named by the corners' places the read resolved";
    expect_edges_of_tin(a, "first frame");

    // The same steps in a window that draws each of their frames from nothing.
    Opened b(path);
    canvas_frame(*b.w);
    EXPECT_EQ(differing_pixels(opened, fresh_canvas_frame(*b.w)), 0) << "first frame";

    const std::size_t patches = a.pipeline().tin_edge_patches;
    ASSERT_TRUE(a.delete_point(relief));
    const QImage deleted = canvas_frame(*a.w);
    EXPECT_EQ(a.pipeline().tin_edge_patches, patches + 1) << "the opened list's base patches the deletion";
    expect_edges_of_tin(a, "deleted");
    ASSERT_TRUE(b.delete_point(relief));
    EXPECT_EQ(differing_pixels(deleted, fresh_canvas_frame(*b.w)), 0) << "deleted";
    EXPECT_GT(differing_pixels(opened, deleted), 0) << "the deletion shows";
    expect_same_contour_lines(a, b, "deleted");

    a.mw.undo_last_action();
    const QImage undone = canvas_frame(*a.w);
    EXPECT_EQ(a.pipeline().tin_edge_patches, patches + 2);
    expect_edges_of_tin(a, "undone");
    EXPECT_EQ(differing_pixels(undone, opened), 0) << "undone";

    a.mw.redo_last_action();
    const QImage redone = canvas_frame(*a.w);
    EXPECT_EQ(a.pipeline().tin_edge_patches, patches + 3);
    expect_edges_of_tin(a, "redone");
    EXPECT_EQ(differing_pixels(redone, deleted), 0) << "redone";
    expect_same_contour_lines(a, b, "redone");
}
