// Style override records applied to pens, scene objects and drawing-text style maps, and
// which record a key gets.
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"

#include <gtest/gtest.h>

#include <QPen>

namespace {

// Checks how style override records reach what is drawn. Records sit in a SceneStyleOverrideMap
// under scene object keys, and the tests follow them into a QPen, into objects built by a
// SceneObjectFactory, into the style map of a drawn text and into a print snapshot. Lookup order
// matters throughout: a part of an object may use its parent's record or only its own. Two
// geometry helpers are checked as well. Colours are given as lists of three numbers, and the print
// test is the one that builds a whole MainWindow.
DataValue rgb(int r, int g, int b) { return DataValue(DataList{DataValue(r), DataValue(g), DataValue(b)}); }

TEST(PenOverride, WidthsAndPatternsInScreenUnits)
{
    // Pattern entries count in pen widths, as QPen stores them, so the same length in metres gives
    // smaller numbers for a wider pen.
    struct Case {
        const char* what;
        DataMap record;
        double pen_width, view_scale, k;
        double width;
        QVector<qreal> pattern; // empty: solid
    };
    // Without lengths in the record a dash and a gap are 1 m each: 1 m at 10 px/m is 10 px,
    // divided by the pen width 2 gives 5. The dash_dot case has width 1, so 2 m gives 20, the 0.1
    // m dot gives 1 and each gap gives 10.
    const Case cases[] = {
        {"0.5 mm at 1:500, 20 px/m", {{"line_width_mm", 0.5}}, 1, 20, 0.5, 5, {}},
        {"0.1 mm at 1:1000, 2 px/m", {{"line_width_mm", 0.1}}, 1, 2, 1.0, 1, {}},
        {"px wins over mm", {{"line_width_px", 3}, {"line_width_mm", 0.5}}, 1, 20, 1.0, 3, {}},
        {"dash without lengths", {{"line_style", "dash"}}, 2, 10, 1.0, 2, {5, 5}},
        {"dotted without lengths: a 0.2 m dot", {{"line_style", "dotted"}}, 2, 10, 1.0, 2, {1, 5}},
        {"dash_dot with lengths", {{"line_style", "dash_dot"}, {"dash_length_m", 2.0}, {"dot_length_m", 0.1}},
         1, 10, 1.0, 1, {20, 10, 1, 10}},
        {"tiny lengths keep 0.01", {{"line_style", "dash"}, {"dash_length_m", 1e-9}}, 1, 1, 1.0, 1, {0.01, 1}},
    };
    for (const Case& c : cases) {
        QPen pen(Qt::black, c.pen_width);
        apply_pen_style_record(pen, c.record, c.view_scale, c.k);
        EXPECT_DOUBLE_EQ(pen.widthF(), c.width) << c.what;
        if (c.pattern.isEmpty()) {
            EXPECT_EQ(pen.style(), Qt::SolidLine) << c.what;
        } else {
            ASSERT_EQ(pen.style(), Qt::CustomDashLine) << c.what;
            const QVector<qreal> got = pen.dashPattern();
            // Stops the test on a length mismatch, since the loop below indexes both patterns by
            // the same i.
            ASSERT_EQ(got.size(), c.pattern.size()) << c.what;
            for (int i = 0; i < got.size(); ++i)
                EXPECT_NEAR(got[i], c.pattern[i], 1e-9) << c.what << " entry " << i;
        }
    }
}

TEST(PenOverride, ColourAloneStillSetsFlatCapsAndMitreJoins)
{
    QPen pen(Qt::black, 2);
    // A round cap is set first so that the flat cap found afterwards can only come from the call.
    pen.setCapStyle(Qt::RoundCap);
    apply_pen_style_record(pen, {{"color", rgb(10, 20, 30)}}, 1, 1);
    EXPECT_EQ(pen.color(), QColor(10, 20, 30));
    EXPECT_EQ(pen.capStyle(), Qt::FlatCap);
    EXPECT_EQ(pen.joinStyle(), Qt::MiterJoin);
    QPen untouched(Qt::black, 2);
    untouched.setCapStyle(Qt::RoundCap);
    apply_pen_style_record(untouched, {{"color", DataValue(DataList{DataValue(1), DataValue(2)})}}, 1, 1);
    EXPECT_EQ(untouched.color(), QColor(Qt::black)) << "a colour of two numbers is ignored";
    // The factor is the scale's denominator over 1000; text that is no number counts as 1:1000.
    EXPECT_EQ(override_scale_k("500"), 0.5);
    EXPECT_EQ(override_scale_k("abc"), 1.0);
}

// Follows records through the factory: line patterns, the brush of a filled outline, and text that
// draws on two label records at once.
TEST(ObjectOverride, PatternsInPenWidthsAndTextFields)
{
    SceneStyleOverrideMap map;
    const SceneObjectKey line = scene_key("struct_line", {qint64(0)});
    map.set(line, {{"line_style", "dash_dot"}, {"color", rgb(1, 2, 3)}});
    // The factory is given the map's address and made once; records set further down still show in
    // the objects it builds later, so the map has to outlive it.
    const SceneObjectFactory f(&map);
    const SceneObject o = f.line(line, {0, 0}, {10, 0}, QColor(Qt::black), 2);
    EXPECT_EQ(o.pen_style, ScenePenStyle::Custom);
    ASSERT_TRUE(o.dash_pattern);
    // Here the dash_dot pattern is a fixed one in pen widths, unlike the pen test above, where
    // missing lengths stand for metres on the ground.
    EXPECT_EQ(*o.dash_pattern, (std::vector<double>{1.5, 1.0, 1.0, 1.0}));
    EXPECT_EQ(o.pen_color, QColor(1, 2, 3));

    const SceneObjectKey poly = scene_key("surface_contour", {qint64(0)});
    map.set(poly, {{"color", rgb(9, 9, 9)}});
    const SceneObject filled = f.polyline(poly, {{0, 0}, {1, 0}, {1, 1}}, false, true, QColor(Qt::black), 1,
                                          QColor(Qt::black));
    EXPECT_EQ(filled.shape, "polygon");
    // The three points do not return to the first one, yet the filled result counts as closed.
    EXPECT_TRUE(filled.is_closed_outline());
    EXPECT_EQ(filled.brush_color, QColor(9, 9, 9)) << "a filled object's brush takes the colour";

    const SceneObjectKey label = scene_key("point_label", {QStringLiteral("7")});
    map.set(label, {{"rotation_deg", 30.0}, {"font_family", "Liberation Serif"}, {"font_size_m", 3.0}});
    // Two levels of record for one label: the whole label of point 7 and its name part. The text
    // built next takes rotation and family from the first and bold from the second.
    map.set(scene_key("point_label", {QStringLiteral("7"), QStringLiteral("name")}), {{"font_bold", true}});
    const SceneObject t =
        f.text(scene_key("point_label", {QStringLiteral("7"), QStringLiteral("name")}), {5, 5}, "7", 0, 2);
    EXPECT_EQ(t.font_px, 4.0) << "font size 2 becomes 4";
    EXPECT_EQ(t.rotation_deg, 30.0) << "the whole label's rotation";
    EXPECT_EQ(t.font_family, QStringLiteral("Liberation Serif"));
    EXPECT_EQ(t.bold, true);
    // The merged map joins the same two levels. It carries the 3 m font size, which did not change
    // font_px above.
    const DataMap merged = point_label_merged_style(map, "7", "name");
    EXPECT_EQ(merged.find("font_size_m")->to_double(), 3.0);
    EXPECT_TRUE(merged.find("font_bold")->truthy());
}

// A part's key is the element's key with the part's name added, and the lookup falls back from the
// longer key to the shorter one.
TEST(OverrideLookup, SubPartsFallBackUnlessTheyHoldARecordOfTheirOwn)
{
    SceneStyleOverrideMap map;
    const SceneObjectKey element = scene_key("draw", {qint64(5)});
    const SceneObjectKey leader = scene_key("draw", {qint64(5), QStringLiteral("leader")});
    const SceneObjectKey underline = scene_key("draw", {qint64(5), QStringLiteral("underline")});
    map.set(element, {{"color", rgb(255, 0, 0)}});
    // Presence decides, not content: an empty record still stops the fallback, so a part can be
    // kept free of the element's style.
    map.set(underline, {});
    EXPECT_EQ(scene_style_override_for(map, leader), (DataMap{{"color", rgb(255, 0, 0)}}));
    EXPECT_TRUE(scene_style_override_for(map, underline).empty()) << "an empty record hides the element's";
    // Label parts take only their own record for pens.
    map.set(scene_key("point_label", {QStringLiteral("1")}), {{"color", rgb(0, 0, 255)}});
    EXPECT_TRUE(
        scene_style_override_for(map, scene_key("point_label", {QStringLiteral("1"), QStringLiteral("name")})).empty());

    const std::uint64_t before = map.revision();
    map.set(element, {{"color", rgb(0, 255, 0)}});
    EXPECT_NE(map.revision(), before) << "a changed record is a new revision";
    // The element, the empty underline record and the label of point 1. Setting the element again
    // replaced its record and added none.
    EXPECT_EQ(map.size(), 3u);
    EXPECT_TRUE(map.has_point_label_records("1"));
    map.erase(scene_key("point_label", {QStringLiteral("1")}));
    EXPECT_FALSE(map.has_point_label_records("1"));
    EXPECT_EQ(map.entries().front().first, element) << "replacing keeps the position";
}

// The record's entries go over the element's own. A bad size in the record does not bring back the
// element's 2.0; the key disappears.
TEST(DrawTextStyleMap, RecordFontsOverTheElementAndBadSizesDropped)
{
    const DataMap data{{"text", "A"}, {"font_family", "Arial"}, {"font_size_m", 2.0}};
    const DataMap m = draw_text_style_map_from(data, {{"font_family", "Liberation Mono"}, {"font_size_m", "x"},
                                                      {"line_width_mm", 3.0}});
    EXPECT_EQ(m.find("font_family")->as_text(), "Liberation Mono");
    EXPECT_FALSE(m.contains("font_size_m")) << "a size that is no number is removed";
    EXPECT_FALSE(m.contains("line_width_mm")) << "only font and colour entries";
    // A size given as numeric text is accepted and stored as a number.
    EXPECT_EQ(draw_text_style_map_from(data, {{"font_size_m", "2.5"}}).find("font_size_m")->as_real(), 2.5);
}

TEST(SceneGeometry, CentroidAndCircleGrips)
{
    EXPECT_EQ(_polygon_centroid({}), QPointF(0, 0));
    // Points on one line enclose no area to divide by, so the mean of the points is used: (0 + 1 +
    // 2) / 3 = 1 on both axes.
    EXPECT_EQ(_polygon_centroid({{0, 0}, {1, 1}, {2, 2}}), QPointF(1, 1)) << "collinear: the mean";
    const QPointF c = _polygon_centroid({{0, 0}, {4, 0}, {4, 2}, {0, 2}});
    EXPECT_NEAR(c.x(), 2.0, 1e-12);
    EXPECT_NEAR(c.y(), 1.0, 1e-12);
    const auto grips = _scene_circle_control_points({10, 10}, 0);
    ASSERT_EQ(grips.size(), 5u);
    // Screen y grows downwards, so this grip lies above the centre.
    EXPECT_EQ(grips[1], QPointF(10, 9)) << "radius 0 still one pixel out";
}

} // namespace

#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "print/pdf_output_run_gui.h"
#include "surface/main_window_surface_host.h"
#include "print/tiled_pdf_export.h"

namespace {

TEST(PrintOverrides, TheSnapshotCarriesTheOverridesOfDrawingElementsOnly)
{
    MainWindow w;
    auto e = std::make_shared<DrawElement>("line", DataMap{});
    w.project().draw_elements.push_back(e);
    auto& o = w.drawing_widget->project().scene_object_style_overrides;
    o.set(scene_key("draw", {qint64(e->uid)}), {{"line_width_mm", DataValue(0.7)}});
    // The same style under a contour key, which must stay out of the snapshot.
    o.set(scene_key("contour", {qint64(0), qint64(0)}), {{"line_width_mm", DataValue(0.7)}});
    const PdfPrintSnapshot snap = pdf_print_snapshot(surface_host(w));
    ASSERT_EQ(snap.style_overrides.entries.size(), 1u);
    ASSERT_EQ(snap.draw_elements.size(), 1u);
    // The record is found through the uid in its key, so merging with the snapshot's element works
    // only if that element still has the original's uid.
    const DataMap merged = _merged_draw_export_data(snap.style_overrides, *snap.draw_elements[0]);
    EXPECT_EQ(merged.find("line_width_mm")->to_double(), 0.7) << "the copy keeps the element's identity";
}

} // namespace
