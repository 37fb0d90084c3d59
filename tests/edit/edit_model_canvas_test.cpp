// The kernel's view of a real canvas over a workbench's project: keys of every list kind
// resolve to the project's records, and a drawn circle picked as a boundary trims a
// contour of the project so that the cut ends lie on the circle.
#include "edit/boundary_edit_tool.h"
#include "canvas/drawing_widget.h"
#include "common/plain_canvas.h"
#include "edit/edit_model_gui.h"
#include "geometry/trim_pipeline.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

using namespace edit_trim;

namespace {

// Checks that the trimming code sees a canvas's project correctly, from a picked key to the drawn
// overlay. The first tests put records into the project's lists, and spec turns a key into a
// boundary description, or into nothing when the key doesn't resolve or the view has no mapping.
// One test feeds such descriptions to the trim function and measures where the cuts fall. The last
// sets the tools' stage and boundary by hand, paints the canvas into an image and looks for the
// overlay's colour at places computed from the scene state.
std::vector<PointPtr> vertices(std::initializer_list<std::pair<double, double>> list)
{
    std::vector<PointPtr> out;
    // The pairs are east, north like the boundary points, while make_point takes north first,
    // hence the swap.
    for (const auto& p : list)
        out.push_back(make_point(QString(), p.second, p.first, 0));
    return out;
}

// A canvas at the window's canvas size; `mw` is its plain workbench.
struct Window {
    PlainCanvas pc;
    // mw refers into pc, so pc has to be declared, and thereby built, before it.
    PlainCanvasBench& mw = pc.bench;
    Window()
    {
        pc.canvas.resize(1000, 700);
        // North comes before east here: the points span 500000 to 500300 east and 6000000 to
        // 6000200 north, which gives the view its mapping and holds the shapes used with it.
        mw.project().points.assign({make_point("1", 6000000, 500000, 100), make_point("2", 6000200, 500300, 101)});
    }
    SceneObject picked(SceneObjectKey key) const
    {
        SceneObject o;
        o.key = std::move(key);
        o.shape = QStringLiteral("text"); // no usable on-screen form: only the key can answer
        return o;
    }
    std::optional<BoundarySpec> spec(SceneObjectKey key)
    {
        return boundary_from_picked_object(pc.canvas.tools().view(), &mw, picked(key));
    }
};

TEST(EditModelWindow, EveryListKindResolvesToTheWindowsRecords)
{
    Window w;
    w.mw.project().lines_walls_symbols.push_back(LineSignRecord{{}, {}, {{"a", 500010, 6000010}, {"b", 500020, 6000015}}});
    ReliefSymbolRecord slope;
    slope.upper = vertices({{500050, 6000050}, {500060, 6000050}});
    w.mw.project().slope_symbols.push_back(slope);
    w.mw.project().bush_dxf_areas.push_back(
        AreaSymbolRecord{vertices({{500100, 6000100}, {500110, 6000100}, {500110, 6000110}}), {}, {}, {}});
    ElevationContour level;
    level.polylines = {{{500000, 6000100}, {500300, 6000100}}};
    w.mw.project().elevation_contours.push_back(level);

    EXPECT_EQ(w.spec(scene_key("lines_walls", {qint64(0)})),
              BoundarySpec::polyline({{500010, 6000010}, {500020, 6000015}}, false));
    EXPECT_EQ(w.spec(scene_key("slope_symbol", {qint64(0), QStringLiteral("upper")})),
              BoundarySpec::polyline({{500050, 6000050}, {500060, 6000050}}, false));
    EXPECT_FALSE(w.spec(scene_key("rock_symbol", {qint64(0), QStringLiteral("upper")}))) << "another relief list";
    EXPECT_EQ(w.spec(scene_key("bush_dxf", {qint64(0), QStringLiteral("contour")}))->points.size(), 3u);
    EXPECT_TRUE(w.spec(scene_key("contour", {qint64(0), qint64(0)})));
    // The list holds one record, so index 1 is past its end and must give no boundary.
    EXPECT_FALSE(w.spec(scene_key("lines_walls", {qint64(1)})));
}

TEST(EditModelWindow, DrawnCircleTrimsAContourOfTheWindow)
{
    Window w;
    auto circle = std::make_shared<DrawElement>(
        QStringLiteral("circle"), DataMap{{QStringLiteral("center"), DataValue::pair(500150.0, 6000100.0)},
                                          {QStringLiteral("radius"), DataValue(20.0)}});
    w.mw.project().draw_elements.push_back(circle);
    ElevationContour level;
    // The middle segment falls from 6000103 to 6000097 and passes through the circle's centre at
    // 500150. With a slope of -0.06 and radius 20 it crosses the circle about 19.96 west and east
    // of the centre, near north 6000101.2 and 6000098.8.
    level.polylines = {{{500000, 6000100}, {500100, 6000103}, {500200, 6000097}, {500300, 6000100}}};
    w.mw.project().elevation_contours.push_back(level);

    const std::optional<BoundarySpec> boundary = w.spec(scene_key("draw", {static_cast<qint64>(circle->uid)}));
    ASSERT_TRUE(boundary);
    ASSERT_EQ(boundary->kind, BoundarySpec::Kind::circle);
    const std::optional<BoundarySpec> target = w.spec(scene_key("contour", {qint64(0), qint64(0)}));
    ASSERT_TRUE(target);
    // The picked point is inside the circle, so the part between the two crossings goes and the
    // two outer parts stay.
    const TrimPieces r = _apply_trim_polyline_points(target->points, false, *trim_boundary_chain_world(&*boundary),
                                                     {500150, 6000101}, &*boundary);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 2u);
    // The distance from the centre is tested instead of fixed coordinates, so the cuts have to lie
    // on the circle itself.
    EXPECT_NEAR(std::hypot(r->at(0).back().x() - 500150, r->at(0).back().y() - 6000100), 20.0, 1e-5);
    EXPECT_NEAR(std::hypot(r->at(1).front().x() - 500150, r->at(1).front().y() - 6000100), 20.0, 1e-5);
    EXPECT_EQ(r->at(0).front(), QPointF(500000, 6000100));
    EXPECT_EQ(r->at(1).back(), QPointF(500300, 6000100));
}

TEST(EditModelWindow, NoSpecWithoutAViewOfTheSurvey)
{
    Window w;
    // Without the survey points the view has nothing to map from; the line exists and its key is
    // right, yet no boundary comes back.
    w.mw.project().points.clear();
    auto line = std::make_shared<DrawElement>(
        QStringLiteral("line"), DataMap{{QStringLiteral("p1"), DataValue::pair(0.0, 0.0)},
                                        {QStringLiteral("p2"), DataValue::pair(1.0, 1.0)}});
    w.mw.project().draw_elements.push_back(line);
    EXPECT_FALSE(w.spec(scene_key("draw", {static_cast<qint64>(line->uid)})))
        << "no survey points, contours or TIN: no valid view mapping";
}

// Pixels of the boundary overlay's blue in a small square around a screen point.
int blue_pixels_near(const QImage& img, QPointF at)
{
    int n = 0;
    // The square is 5 by 5 pixels, which leaves room for rounding of the screen position; pixels
    // outside the image are skipped.
    for (int x = int(at.x()) - 2; x <= int(at.x()) + 2; ++x)
        for (int y = int(at.y()) - 2; y <= int(at.y()) + 2; ++y)
            if (img.rect().contains(x, y)) {
                const QColor c = img.pixelColor(x, y);
                n += std::abs(c.red() - 0) < 40 && std::abs(c.green() - 120) < 40 && std::abs(c.blue() - 255) < 40;
            }
    return n;
}

TEST(EditModelWindow, PickedBoundaryIsDrawnFromTheKernelsChain)
{
    Window w;
    DrawingWidget* canvas = &w.pc.canvas;
    canvas->tools().start(ToolId::edit_trim);
    // Setting the stage and the boundary directly replaces the boundary pick, as the overlay
    // belongs to the stage in which targets are picked.
    canvas->tools().get<TrimTool>().edit_trim_stage = QStringLiteral("targets");
    canvas->tools().get<TrimTool>().edit_trim_boundary_spec = std::make_shared<BoundarySpec>(BoundarySpec::circle(500150, 6000100, 40));
    const auto frame = [&] {
        QImage img(canvas->width(), canvas->height(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        canvas->_paint_event_draw(p);
        return img;
    };
    const SceneState state = canvas->_build_scene_state();
    ASSERT_TRUE(state.valid);
    const QPointF east = state.to_screen_coords(500190, 6000100), west = state.to_screen_coords(500110, 6000100);
    const QPointF centre = state.to_screen_coords(500150, 6000100);
    QImage img = frame();
    EXPECT_GT(blue_pixels_near(img, east), 0);
    EXPECT_GT(blue_pixels_near(img, west), 0);
    EXPECT_EQ(blue_pixels_near(img, centre), 0);

    // Extend's boundary in its own stage; an arc is drawn open (no chord back).
    canvas->tools().stop(ToolId::edit_trim);
    canvas->tools().start(ToolId::edit_extend);
    canvas->tools().get<ExtendTool>().edit_extend_stage = QStringLiteral("targets");
    // 0 to 180 runs from (500190, 6000100) over the top at (500150, 6000140) to (500110, 6000100).
    // A line closing it would pass through the centre, which is why the centre is checked again
    // below.
    canvas->tools().get<ExtendTool>().edit_extend_boundary_spec = std::make_shared<BoundarySpec>(BoundarySpec::arc(500150, 6000100, 40, 0, 180));
    img = frame();
    EXPECT_GT(blue_pixels_near(img, state.to_screen_coords(500150, 6000140)), 0);
    EXPECT_EQ(blue_pixels_near(img, centre), 0) << "no closing chord through the centre";
    canvas->tools().get<ExtendTool>().edit_extend_stage = QStringLiteral("boundary");
    EXPECT_EQ(blue_pixels_near(frame(), state.to_screen_coords(500150, 6000140)), 0) << "only while picking targets";
}

} // namespace
