// The area fill layer image: a pan step moves it and draws only the uncovered strips, and
// the frame it gives is the frame drawn afresh for the same view; a zoom, a new list or a
// failing pass draws it again.
#include "canvas/paint_pipeline.h"

#include "areas/area_fill_cache.h"
#include "areas/area_fill_paint_gui.h"
#include "paint_test_support.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <atomic>
#include <stdexcept>

using namespace paint_test;

namespace {

// Two forests at 1:1000 and 2 px per metre on a 240 x 160 frame; the first runs past
// every side of the frame, so that each uncovered strip has trees and outline in it.
struct ForestScene {
    ModelList<AreaSymbolRecord> forests;
    AreaFillCaches caches;
    PaintFrameInputs in;
    std::atomic<int> draws{0};  // the bands draw on several threads

    ForestScene()
    {
        auto ring = [](std::initializer_list<QPointF> pts) {
            AreaSymbolRecord r;
            for (const QPointF& q : pts) {
                auto p = std::make_shared<Point>();
                p->east = q.x();
                p->north = q.y();
                r.contour.push_back(p);
            }
            return r;
        };
        forests.push_back(ring({{-40, -30}, {165, -25}, {160, 110}, {-35, 105}}));
        forests.push_back(ring({{20, 20}, {70, 22}, {66, 60}, {24, 58}}));
        in.state = pixel_state(240, 160, 2.0);
    }

    void install(PaintPipeline& pipe, bool preparable = false)
    {
        PaintHooks::AreaPass forest;
        forest.kind = QStringLiteral("forest");
        forest.has_areas = [this] { return !forests.empty(); };
        forest.version = [this] { return forests.generation() ^ forests.size(); };
        forest.draw = [this](QPainter& p, const SceneState& state, bool dark) {
            ++draws;
            AreaFillPaintContext ctx{state, dark, QStringLiteral("1000"), nullptr, nullptr};
            paint_area_fill_kind(p, ctx, QStringLiteral("forest"), *caches.get(QStringLiteral("forest"), forests,
                                                                                 QStringLiteral("1000")));
        };
        if (preparable)
            forest.prepare = [this] { caches.get(QStringLiteral("forest"), forests, QStringLiteral("1000")); };
        pipe.hooks.area_passes_first = {forest};
    }
};

QImage paint(PaintPipeline& pipe, const PaintFrameInputs& in)
{
    QImage img = blank(in.state.width, in.state.height);
    QPainter p(&img);
    pipe.paint(p, in);
    return img;
}

// Pixels whose colour differs by more than `levels` in a channel.
int differing_pixels(const QImage& a, const QImage& b, int levels = 0)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            n += std::abs(qRed(p) - qRed(q)) > levels || std::abs(qGreen(p) - qGreen(q)) > levels ||
                 std::abs(qBlue(p) - qBlue(q)) > levels;
        }
    return n;
}

int ink(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) != qRgb(255, 255, 255);
    return n;
}

// The view of `in` drawn by a pipeline of its own, from nothing.
QImage fresh_frame(ForestScene& s, const PaintFrameInputs& in)
{
    PaintPipeline pipe;
    s.install(pipe);
    return paint(pipe, in);
}

TEST(AreaFillImage, PanStepsGiveTheFreshFrameOfTheirView)
{
    ForestScene s;
    PaintPipeline pipe;
    s.install(pipe);
    const QImage first = paint(pipe, s.in);
    ASSERT_GT(ink(first), 300);  // the fills are there to compare
    EXPECT_EQ(pipe.area_image_redraws, 1u);
    struct Step {
        double dx, dy;
        bool interacting;
    };
    // Each direction, both axes at once, and a step while still (a keyboard pan).
    const Step steps[] = {{13, 0, true}, {0, -9, true}, {-21, 17, true}, {30, 25, true}, {-4, -6, false}};
    for (const Step& st : steps) {
        s.in.interacting = st.interacting;
        s.in.state.offset_x += st.dx;
        s.in.state.offset_y -= st.dy;
        paint(pipe, s.in);
        s.in.interacting = false;
        const QImage settled = paint(pipe, s.in);
        EXPECT_EQ(differing_pixels(settled, fresh_frame(s, s.in)), 0) << st.dx << "," << st.dy;
    }
    EXPECT_EQ(pipe.area_image_redraws, 1u);  // every later frame came from the moved image
}

TEST(AreaFillImage, ZoomListChangeAndFailureDrawItAgain)
{
    ForestScene s;
    PaintPipeline pipe;
    s.install(pipe);
    paint(pipe, s.in);
    paint(pipe, s.in);
    EXPECT_EQ(pipe.area_image_redraws, 1u);
    const int draws = s.draws;
    EXPECT_EQ(draws, 1);  // a still frame of the same view draws no pass

    // A zoom step shows no fills and draws no pass; the settled frame draws anew.
    s.in.interacting = true;
    s.in.state.scale = 3.0;
    const QImage zooming = paint(pipe, s.in);
    EXPECT_EQ(ink(zooming), 0);
    EXPECT_EQ(s.draws.load(), draws);
    s.in.interacting = false;
    const QImage zoomed = paint(pipe, s.in);
    EXPECT_EQ(pipe.area_image_redraws, 2u);
    EXPECT_EQ(differing_pixels(zoomed, fresh_frame(s, s.in)), 0);

    // A new list of the same length is drawn, not reused.
    ModelList<AreaSymbolRecord> other;
    other.push_back(s.forests[1]);
    other.push_back(s.forests[1]);
    s.forests = other;
    const QImage changed = paint(pipe, s.in);
    EXPECT_EQ(pipe.area_image_redraws, 3u);
    EXPECT_EQ(differing_pixels(changed, fresh_frame(s, s.in)), 0);

    // A pass that fails is tried again on the next frame rather than kept.
    PaintHooks::AreaPass broken;
    broken.kind = QStringLiteral("bog");
    broken.has_areas = [] { return true; };
    int tries = 0;
    broken.draw = [&tries](QPainter&, const SceneState&, bool) {
        ++tries;
        throw std::runtime_error("broken fill");
    };
    pipe.hooks.area_passes_last = {broken};
    paint(pipe, s.in);
    paint(pipe, s.in);
    EXPECT_EQ(tries, 2);
}

TEST(AreaFillImage, SamePictureAsDrawingDirectly)
{
    ForestScene s;
    PaintPipeline cached, direct;
    s.install(cached);
    s.install(direct);
    direct.use_area_fill_image = false;
    const QImage a = paint(cached, s.in), b = paint(direct, s.in);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = at(a, x, y), q = at(b, x, y);
            EXPECT_LE(std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                std::abs(p.blue() - q.blue())}),
                      2)
                << x << "," << y;
        }
    // While the view moves neither way draws the fills.
    s.in.interacting = true;
    s.in.state.offset_x += 5;
    EXPECT_EQ(ink(paint(cached, s.in)), 0);
    EXPECT_EQ(ink(paint(direct, s.in)), 0);
}

// Workers drawing bands of rows at once give the picture one painter gives (within the
// level or two by which an antialiased line cut at a seam may step), at views whose seams
// cross trees and dashed outlines; a pass failing in every band counts once and is tried
// again.
TEST(AreaFillImage, BandsDrawThePictureOfOnePainter)
{
    ForestScene s;
    s.in.state = pixel_state(240, 330, 2.0);
    s.in.state.offset_y += 37;
    PaintPipeline banded, single;
    s.install(banded, true);
    s.install(single, true);
    banded.band_count = 5;
    single.band_count = 1;
    const QImage one = paint(single, s.in);
    ASSERT_GT(ink(one), 300);
    const int before = s.draws;
    const QImage five = paint(banded, s.in);
    EXPECT_EQ(s.draws - before, 5);  // the bands were drawn apart
    EXPECT_EQ(differing_pixels(five, one, 2), 0);
    // Zoomed about a point off the middle: new seams, same picture.
    s.in.state.scale = 3.3;
    s.in.state.offset_x -= 61;
    EXPECT_EQ(differing_pixels(paint(banded, s.in), paint(single, s.in), 2), 0);

    PaintHooks::AreaPass broken;
    broken.kind = QStringLiteral("bog");
    broken.has_areas = [] { return true; };
    broken.prepare = [] {};
    std::atomic<int> tries{0};
    broken.draw = [&tries](QPainter&, const SceneState&, bool) {
        ++tries;
        throw std::runtime_error("broken fill");
    };
    banded.hooks.area_passes_last = {broken};
    PaintPassReport report;
    QImage img = blank(s.in.state.width, s.in.state.height);
    {
        QPainter p(&img);
        report = banded.paint(p, s.in);
    }
    EXPECT_EQ(report.failed_groups, 1);
    EXPECT_EQ(tries.load(), 5);
    paint(banded, s.in);
    EXPECT_EQ(tries.load(), 10);  // not kept: drawn again
}

} // namespace
