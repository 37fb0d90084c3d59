// The frame after an edit of a few points on a dense site whose labels overlap, with
// only the boxes of the point layer image that the changed dots and labels reach drawn
// again, against the frame of the same project drawn from nothing, pixel for pixel: a
// deletion inside, at the frame's edges and corner, a new point with a long description,
// two deletions in one frame, and the edits that must take the rows or a whole image
// instead (a rename and a height edit in place, a situational point, a label offset, a
// point format, the dark theme); undo and redo of each.
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "canvas/paint_pipeline.h"
#include "common/frame_compare.h"
#include "common/plain_canvas.h"
#include "common/survey_site.h"
#include "surface/contour_generation.h"
#include "surface/tin_triangulation.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>

namespace {

constexpr int kColumns = 90, kRows = 60;

// 90 x 60 jittered points 2.5 m apart at seven-digit coordinates, labels of 1:2000 (16
// pixels, most of 100 pixels long) over a dozen neighbours each; every name, height and
// description part shown; two situational points off the TIN.
struct Site {
    QTemporaryDir dir;
    PlainCanvas pc;
    DrawingWidget* w = &pc.canvas;
    std::vector<PointPtr> pts;

    Site()
    {
        pc.bench.switches_on.insert(QStringLiteral("action_point_height"));
        pc.bench.switches_on.insert(QStringLiteral("action_point_desc"));
        std::vector<PointPtr> relief;
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                pts.push_back(jittered_site_point(r, c, kColumns));
                relief.push_back(pts.back());
            }
        for (std::size_t at : {std::size_t(2 * kColumns + 40), std::size_t(40 * kColumns + 11)}) {
            const PointPtr p =
                make_point(QStringLiteral("s%1").arg(at), pts[at]->north + 1.1, pts[at]->east + 0.7, 0.0);
            p->situational = true;
            pts.push_back(p);
        }
        std::vector<TinTriangle> tris = delaunay_tin(relief);
        show_survey_site(pc, pts, std::move(tris), QStringLiteral("2000"), dir.path());
        frame();
    }

    PointPtr at(int row, int column) const { return pts[static_cast<std::size_t>(row * kColumns + column)]; }
    QImage frame() { return canvas_frame(*w); }
    QImage fresh_frame() { return fresh_canvas_frame(*w); }
    std::size_t box_redraws() const { return w->paint_pipeline().point_box_redraws; }
    bool run(CommandPtr c) { return pc.bench.execute_command(std::move(c)); }
    bool remove(const std::vector<PointPtr>& points)
    {
        return run(std::make_unique<DeleteSelectedPointsCommand>(&pc.bench, points));
    }
};

// After the step, its undo and its redo the patched frame equals the fresh one; the
// step shows; `boxes` tells whether each of the three frames drew the boxes only.
void expect_steps_repaint(Site& s, const std::function<bool()>& command, const char* what, bool boxes)
{
    const QImage before = s.frame();
    std::size_t redraws = s.box_redraws();
    ASSERT_TRUE(command()) << what;
    const QImage after = s.frame();
    EXPECT_EQ(s.box_redraws(), redraws + (boxes ? 1 : 0)) << what;
    EXPECT_GT(differing_pixels(before, after), 0) << what << ": the command shows";
    EXPECT_EQ(differing_pixels(after, s.fresh_frame()), 0) << what;
    redraws = s.box_redraws();
    s.pc.bench.undo_last_action();
    const QImage undone = s.frame();
    EXPECT_EQ(s.box_redraws(), redraws + (boxes ? 1 : 0)) << what << " undone";
    EXPECT_EQ(differing_pixels(undone, s.fresh_frame()), 0) << what << " undone";
    EXPECT_EQ(differing_pixels(undone, before), 0) << what << " undone";
    redraws = s.box_redraws();
    s.pc.bench.redo_last_action();
    const QImage redone = s.frame();
    EXPECT_EQ(s.box_redraws(), redraws + (boxes ? 1 : 0)) << what << " redone";
    EXPECT_EQ(differing_pixels(redone, s.fresh_frame()), 0) << what << " redone";
    EXPECT_EQ(differing_pixels(redone, after), 0) << what << " redone";
}

} // namespace

TEST(PointBoxFrame, DeletionsInsideAndAtTheFrameEdges)
{
    Site s;
    const struct {
        int row, column;
        const char* what;
    } cases[] = {
        {30, 45, "inside"},   {31, 0, "left edge, a description"}, {30, kColumns - 1, "right edge"},
        {0, 20, "bottom row"}, {kRows - 1, 0, "top left corner"},     {kRows - 1, kColumns - 1, "top right corner"},
    };
    for (const auto& c : cases) {
        const PointPtr p = s.at(c.row, c.column);
        expect_steps_repaint(s, [&] { return s.remove({p}); }, c.what, true);
    }
}

TEST(PointBoxFrame, NewPointWithALongDescriptionAndTwoDeletionsInOneFrame)
{
    Site s;
    const PointPtr q = make_point(QStringLiteral("новая-точка-12"), s.at(20, 30)->north + 1.2,
                                  s.at(20, 30)->east + 0.9, -12345.678, QStringLiteral("колодец у опоры ЛЭП, 碑 2"));
    expect_steps_repaint(
        s, [&] { return s.run(std::make_unique<CreatePointCommand>(&s.pc.bench, q)); }, "create", true);
    const QImage before = s.frame();
    const std::size_t redraws = s.box_redraws();
    ASSERT_TRUE(s.remove({s.at(10, 10)}));
    ASSERT_TRUE(s.remove({s.at(50, 70), s.at(50, 71)}));
    const QImage both = s.frame();
    EXPECT_EQ(s.box_redraws(), redraws + 1);
    EXPECT_GT(differing_pixels(before, both), 0);
    EXPECT_EQ(differing_pixels(both, s.fresh_frame()), 0) << "two deletions in one frame";
    s.pc.bench.undo_last_action();
    s.pc.bench.undo_last_action();
    EXPECT_EQ(differing_pixels(s.frame(), before), 0) << "two undos in one frame";
}

// Edits whose old texts are gone take the rows; custom label layouts, a new point
// format and the theme take a whole image. Each frame after them is the fresh one.
TEST(PointBoxFrame, EditsThatTakeRowsOrAWholeImage)
{
    Site s;
    const PointPtr p = s.at(25, 25);
    expect_steps_repaint(
        s, [&] { return s.run(std::make_unique<EditPointHeightCommand>(p, p->height + 1000.25)); }, "height edit",
        false);
    const PointPtr situational = s.pts.back();
    expect_steps_repaint(s, [&] { return s.remove({situational}); }, "a situational point", false);

    // A rename in place, as the text editor makes it.
    const QImage before = s.frame();
    const QString name = p->name;
    p->name = QStringLiteral("переименована-длинно");
    ++s.pc.project().survey_revision;
    const QImage renamed = s.frame();
    EXPECT_GT(differing_pixels(before, renamed), 0);
    EXPECT_EQ(differing_pixels(renamed, s.fresh_frame()), 0) << "rename";
    p->name = name;
    ++s.pc.project().survey_revision;
    EXPECT_EQ(differing_pixels(s.frame(), before), 0) << "rename back";

    // A point made situational in place shows the TIN's height, and its own again after.
    const PointPtr q = s.at(33, 50);
    q->situational = true;
    ++s.pc.project().survey_revision;
    EXPECT_EQ(differing_pixels(s.frame(), s.fresh_frame()), 0) << "made situational";
    expect_steps_repaint(s, [&] { return s.remove({s.at(33, 52)}); }, "beside a situational point", true);
    q->situational.reset();
    ++s.pc.project().survey_revision;
    EXPECT_EQ(differing_pixels(s.frame(), s.fresh_frame()), 0) << "no longer situational";

    // A label moved off its place: labels may lie anywhere.
    s.pc.project()._point_label_offsets_world.insert(s.at(30, 30)->name, QPointF(-30.0, 12.0));
    s.w->_invalidate_layer_caches(true);
    s.frame();
    expect_steps_repaint(s, [&] { return s.remove({s.at(30, 31)}); }, "beside a moved label", false);
    s.pc.project()._point_label_offsets_world.clear();
    s.w->_invalidate_layer_caches(true);
    s.frame();

    // Circles of 1.5 mm, then the dark theme: boxes again after the whole image.
    s.pc.bench.format.point_format = QStringLiteral("circle");
    s.pc.bench.format.point_size_mm = 1.5;
    EXPECT_EQ(differing_pixels(s.frame(), s.fresh_frame()), 0) << "circles";
    expect_steps_repaint(s, [&] { return s.remove({s.at(12, 60)}); }, "a circle", true);
    s.pc.bench.dark_theme = true;
    EXPECT_EQ(differing_pixels(s.frame(), s.fresh_frame()), 0) << "dark";
    expect_steps_repaint(s, [&] { return s.remove({s.at(44, 13)}); }, "dark", true);
}
