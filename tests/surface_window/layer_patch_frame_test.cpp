// The frame after a small surface command, its undo and its redo, drawn from patched
// layer caches (TIN edges, point payload, the rows of the layer images they changed),
// against the frame of the same project drawn from nothing, pixel for pixel.
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "common/frame_compare.h"
#include "common/plain_canvas.h"
#include "common/survey_site.h"
#include "surface/contour_generation.h"
#include "surface/structural_lines.h"
#include "surface/tin_triangulation.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// A jittered survey of 40 x 40 points at seven-digit coordinates: heights on whole
// metres (the contour levels) along every seventh row, two points a tenth of a
// micrometre apart, one more point on the line between two others.
struct Site {
    QTemporaryDir dir;
    PlainCanvas pc;
    DrawingWidget* w = &pc.canvas;
    std::vector<PointPtr> pts;

    Site()
    {
        const int side = 40;
        for (int r = 0; r < side; ++r)
            for (int c = 0; c < side; ++c) {
                pts.push_back(jittered_site_point(r, c, side));
            }
        pts.push_back(make_point(QStringLiteral("twin"), pts[100]->north + 1e-7, pts[100]->east + 1e-7,
                                 pts[100]->height));
        pts.push_back(make_point(QStringLiteral("mid"), (pts[200]->north + pts[201]->north) / 2,
                                 (pts[200]->east + pts[201]->east) / 2, 100.4));
        std::vector<TinTriangle> tris = delaunay_tin(pts);
        show_survey_site(pc, pts, std::move(tris), QStringLiteral("500"), dir.path());
        frame();
    }

    QImage frame() { return canvas_frame(*w); }
    QImage fresh_frame() { return fresh_canvas_frame(*w); }
};

// After each step the patched frame differs from the last one (the step shows) and
// equals the fresh frame.
void expect_steps_repaint(Site& s, const std::function<bool()>& command, const char* what)
{
    const QImage before = s.frame();
    ASSERT_TRUE(command()) << what;
    const QImage after = s.frame();
    EXPECT_GT(differing_pixels(before, after), 0) << what << ": the command shows";
    EXPECT_EQ(differing_pixels(after, s.fresh_frame()), 0) << what;
    s.pc.bench.undo_last_action();
    const QImage undone = s.frame();
    EXPECT_EQ(differing_pixels(undone, s.fresh_frame()), 0) << what << " undone";
    EXPECT_EQ(differing_pixels(undone, before), 0) << what << " undone";
    s.pc.bench.redo_last_action();
    // Drawn before the fresh frame drops the caches (arguments have no set order).
    const QImage redone = s.frame();
    EXPECT_EQ(differing_pixels(redone, s.fresh_frame()), 0) << what << " redone";
    EXPECT_EQ(differing_pixels(redone, after), 0) << what << " redone";
}

} // namespace

TEST(LayerPatchFrame, DeleteOfOneReliefPoint)
{
    Site s;
    for (std::size_t at : {std::size_t(620), std::size_t(101), std::size_t(1599)}) {
        const PointPtr p = s.pts[at];
        expect_steps_repaint(
            s, [&] { return s.pc.bench.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.pc.bench, std::vector<PointPtr>{p})); },
            "delete");
    }
}

TEST(LayerPatchFrame, StructuralLineAcrossTheSite)
{
    Site s;
    const PointPtr a = make_point(QStringLiteral("SL1"), 6123456.0 + 20.1, 2412345.0 + 10.2, 101.3);
    const PointPtr b = make_point(QStringLiteral("SL2"), 6123456.0 + 70.4, 2412345.0 + 80.7, 102.9);
    s.pc.project().points.push_back(a);
    s.pc.project().points.push_back(b);
    s.frame();
    expect_steps_repaint(
        s,
        [&] {
            StructuralLine rec =
                densify_structural_line({a, b}, structural_line_step(s.pc.project().survey_scale), 1);
            return s.pc.bench.execute_command(std::make_unique<_CreateSL>(&s.pc.bench, rec));
        },
        "structural line");
}

TEST(LayerPatchFrame, PointEditedInPlaceAndPointCreated)
{
    Site s;
    // The height label and the contours move; the point object stays the same.
    const PointPtr p = s.pts[830];
    expect_steps_repaint(
        s, [&] { return s.pc.bench.execute_command(std::make_unique<EditPointHeightCommand>(p, p->height + 1.7)); },
        "height edit");
    const PointPtr q = make_point(QStringLiteral("new"), s.pts[450]->north + 1.1, s.pts[450]->east + 0.9, 103.2);
    expect_steps_repaint(s, [&] { return s.pc.bench.execute_command(std::make_unique<CreatePointCommand>(&s.pc.bench, q)); },
                         "create");
}

// Twin points, a boundary vertex and edits that no frame saw one by one: two deletions
// drawn together, their two undos drawn together, and a deletion undone before any frame.
TEST(LayerPatchFrame, EditsBetweenFramesAndTwinAndBoundaryPoints)
{
    Site s;
    const PointPtr twin = s.pts[1600], boundary = s.pts[20], inner = s.pts[705], other = s.pts[1210];
    expect_steps_repaint(
        s, [&] { return s.pc.bench.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.pc.bench, std::vector<PointPtr>{twin})); },
        "delete of a twin point");
    expect_steps_repaint(
        s,
        [&] {
            return s.pc.bench.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.pc.bench, std::vector<PointPtr>{boundary}));
        },
        "delete of a boundary vertex");
    const QImage before = s.frame();
    ASSERT_TRUE(s.pc.bench.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.pc.bench, std::vector<PointPtr>{inner})));
    ASSERT_TRUE(s.pc.bench.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.pc.bench, std::vector<PointPtr>{other})));
    const QImage both = s.frame();
    EXPECT_GT(differing_pixels(before, both), 0);
    EXPECT_EQ(differing_pixels(both, s.fresh_frame()), 0) << "two deletions in one frame";
    s.pc.bench.undo_last_action();
    s.pc.bench.undo_last_action();
    EXPECT_EQ(differing_pixels(s.frame(), before), 0) << "two undos in one frame";
    EXPECT_EQ(differing_pixels(s.frame(), s.fresh_frame()), 0) << "two undos in one frame";
    ASSERT_TRUE(s.pc.bench.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&s.pc.bench, std::vector<PointPtr>{inner})));
    s.pc.bench.undo_last_action();
    EXPECT_EQ(differing_pixels(s.frame(), before), 0) << "a deletion undone before its frame";
    s.pc.bench.redo_last_action();
    const QImage redone = s.frame();
    EXPECT_GT(differing_pixels(redone, before), 0) << "redone";
    EXPECT_EQ(differing_pixels(redone, s.fresh_frame()), 0) << "redone";
}

// A point (the twin) moved in place without a command, so that nothing tells the canvas,
// then a deletion far from it that the point layer follows from its record without
// reading the points it kept: once the window has had its turn, the frame shows the point
// and its TIN edges at its new place, as a fresh frame does.
TEST(LayerPatchFrame, EditInPlaceBeforeARecordedDeletionIsTakenUpAfterTheFrame)
{
    Site s;
    const PointPtr twin = s.pts[1600];
    twin->east += 12.0;
    twin->north -= 7.0;
    ASSERT_TRUE(s.pc.bench.execute_command(
        std::make_unique<DeleteSelectedPointsCommand>(&s.pc.bench, std::vector<PointPtr>{s.pts[1250]})));
    s.frame();
    QCoreApplication::processEvents();
    // Drawn before the fresh frame drops the caches (arguments have no set order).
    const QImage after = s.frame();
    EXPECT_EQ(differing_pixels(after, s.fresh_frame()), 0);
}
