// The selectable objects of the real canvas: label layout against the point layer's own
// plain layout, the cache handle, and the objects of drawing elements and symbols.
#include "canvas/drawing_widget.h"
#include "canvas/point_label_render.h"
#include "common/plain_canvas.h"
#include "selection/draw_scene_objects.h"
#include "selection/point_label_layout.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

namespace {

// Drives the scene's builders on an 800 by 600 canvas with two points, only the first described,
// and checks the objects that come back. Requests go through a cached handle: the same list
// returns until the view, a layer, the theme or an explicit invalidation changes it. Tests
// therefore edit the project in place and then change one of these before asking again. Lists are
// shared pointers, so comparing two handles asks whether it is the same list, while comparing
// contents needs the field-by-field helper. Label layout and the per-element builders are also
// called directly, past that cache.
class Canvas : public ::testing::Test {
protected:
    // The points go in before the fit, so the view is scaled around them. make_point takes north
    // before east, while DataValue::pair and QPointF coordinates in these tests take east first.
    void SetUp() override
    {
        pc = std::make_unique<PlainCanvas>();
        w = &pc->canvas;
        w->resize(800, 600);
        // The lambda reads `off` on each call, so a test hides a layer by inserting its name, with
        // no setter to call. It gives a definite yes or no for every name.
        w->_layer_switch = [this](const QString& name) -> std::optional<bool> { return !off.contains(name); };
        pc->project().points = std::vector<PointPtr>{make_point("1", 5000, 1000, 10.0, QStringLiteral("угол")),
                                           make_point("2", 5040, 1060, 11.5)};
        w->fit_to_content();
    }
    std::vector<const SceneObject*> of_kind(const SelectableSceneObjects& list, const char* kind)
    {
        // The pointers lead into `list.objects`, so they last only as long as the caller holds
        // that list unchanged.
        std::vector<const SceneObject*> r;
        for (const SceneObject& o : list.objects)
            if (o.key.kind == QLatin1String(kind))
                r.push_back(&o);
        return r;
    }
    std::unique_ptr<PlainCanvas> pc;
    // Borrowed from `pc`, which owns the canvas; set in SetUp and null before it.
    DrawingWidget* w = nullptr;
    QSet<QString> off;
};

TEST_F(Canvas, LabelAnchorsFollowHeightOffsetsAndWholeLabelSize)
{
    const SceneState st = w->_build_scene_state();
    const Point& p = *pc->project().points[0];
    const auto near = [](QPointF a, QPointF b) { return std::abs(a.x() - b.x()) < 1e-6 && std::abs(a.y() - b.y()) < 1e-6; };
    // Point 1 has a name, a height and a description, hence three segments at a label height of
    // 1.6 m.
    auto segs = w->scene()._layout_point_label_segments_screen(p, QPointF(p.east, p.north), st, 1.6);
    ASSERT_EQ(segs.size(), 3u);
    // The first anchor sits 0.6 of the label height east and 0.3 north of the point: 1.6 gives
    // 0.96 and 0.48.
    EXPECT_TRUE(near(segs[0].anchor, st.to_screen_coords(p.east + 0.96, p.north + 0.48)));
    // The point layer's own plain layout puts every part at the same place.
    const auto plain = layout_point_label_segments_plain(p, st.to_screen_point(p), st, 1.6, true, true, true, 10.0);
    ASSERT_EQ(plain.size(), segs.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_TRUE(near(plain[i].anchor, segs[i].anchor)) << i;
        EXPECT_EQ(plain[i].font_px, segs[i].font_px);
        EXPECT_EQ(plain[i].text, segs[i].text);
    }
    // A stored offset is in metres and adds to the default place: 0.96 + 2 = 2.96 east and 0.48 -
    // 1 = -0.52 north.
    w->scene()._set_point_label_offset("1", QPointF(2, -1));
    segs = w->scene()._layout_point_label_segments_screen(p, QPointF(p.east, p.north), st, 1.6);
    EXPECT_TRUE(near(segs[0].anchor, st.to_screen_coords(p.east + 2.96, p.north - 0.52)));
    // The offset is cleared first, so the next check sees the effect of the size alone.
    w->scene()._set_point_label_offset("1", std::nullopt);
    // The key names the whole label, not one part. Its 3.0 m replaces the 1.6 passed in, so the
    // anchor moves to 0.6 * 3 = 1.8 and 0.3 * 3 = 0.9.
    w->project().scene_object_style_overrides.set(scene_key("point_label", {QStringLiteral("1")}), {{"font_size_m", 3.0}});
    segs = w->scene()._layout_point_label_segments_screen(p, QPointF(p.east, p.north), st, 1.6);
    EXPECT_TRUE(near(segs[0].anchor, st.to_screen_coords(p.east + 1.8, p.north + 0.9)));
    // The paint hook lays out only labels of their own; a plain label keeps the fast path.
    const PaintHooks& hooks = w->paint_hooks();
    // Point 1 still carries the size override set above, so the hook answers; point 2 has neither
    // an offset nor a style and gets an empty optional.
    EXPECT_TRUE(hooks.layout_point_label_segments_screen(p, {}, st, 1.6, 10.0, {}).has_value());
    EXPECT_FALSE(hooks.layout_point_label_segments_screen(*pc->project().points[1], {}, st, 1.6, 11.5, {}).has_value());
}

TEST(PointLabelLayout, PixelSizesClampAndRoundHalfToEven)
{
    SceneStyleOverrideMap none;
    LabelFaces faces;
    struct Case {
        double ppm;
        int px;
    };
    // Font size is height times scale, held between 4 and 64. 1.6 * 1.25 = 2 rises to 4 and 1.6 *
    // 62.5 = 100 falls to 64. The last two give 4.5 and 5.5, which go to the even neighbours 4 and
    // 6; rounding halves up would turn 4.5 into 5.
    for (const Case c : {Case{1.25, 4}, Case{62.5, 64}, Case{4.5 / 1.6, 4}, Case{5.5 / 1.6, 6}}) {
        PointLabelLayoutInput in;
        in.name = "P";
        // Only the middle switch is on, so the name "P" yields no segment. The one that remains is
        // the height, printed as "0.00" because the input sets no elevation.
        in.switches = {false, true, false};
        in.label_height_m = 1.6;
        in.pixels_per_meter = c.ppm;
        const auto segs = layout_point_label_segments(none, in, faces);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(segs[0].font_px, c.px) << c.ppm;
        EXPECT_EQ(segs[0].text, "0.00");
    }
}

TEST_F(Canvas, CachedListIsReusedUntilTheHandleChanges)
{
    // `first` stays held through the test. A later build then cannot write over it, so a different
    // handle really means a different list.
    const auto first = w->scene()._build_selectable_scene_objects();
    EXPECT_EQ(w->scene()._build_selectable_scene_objects(), first) << "two identical requests: one list";
    ASSERT_EQ(of_kind(*first, "point").size(), 2u);
    // Three parts for point 1 and two for point 2.
    EXPECT_EQ(of_kind(*first, "point_label").size(), 5u) << "point 2 has no description";
    w->offset_x += 1.0;
    const auto panned = w->scene()._build_selectable_scene_objects();
    EXPECT_NE(panned, first) << "a one-pixel pan";
    // Nothing is invalidated by hand here: the changed answer of the layer switch must be enough
    // to part the handles.
    off.insert("action_points");
    const auto hidden = w->scene()._build_selectable_scene_objects();
    EXPECT_NE(hidden, panned);
    EXPECT_TRUE(of_kind(*hidden, "point").empty()) << "a hidden layer is never picked";
    off.clear();
    const auto shown = w->scene()._build_selectable_scene_objects();
    pc->project().points[0]->east += 5.0; // an edit in place leaves every member equal
    EXPECT_EQ(w->scene()._build_selectable_scene_objects(), shown);
    // Needed after an edit inside a point, since the handle cannot see it: the request just above
    // still returned the old list.
    w->scene()._invalidate_selectable_scene_cache();
    const auto rebuilt = w->scene()._build_selectable_scene_objects();
    EXPECT_NE(rebuilt, shown);
    // Hiding a whole label drops its parts; the map names the first object of each key.
    w->project().deleted_scene_object_keys.insert(scene_key("point_label", {QStringLiteral("1")}));
    // The key set was edited in place, so the revision is bumped before the next request.
    w->scene()._bump_hidden_scene_keys_revision();
    const auto map = w->scene()._get_selectable_scene_object_map();
    // Five label parts less the three of point 1. The hidden key holds only the point's name, yet
    // it covers the part keys beneath it.
    EXPECT_EQ(of_kind(*map->list, "point_label").size(), 2u);
    // Hiding the label leaves the point itself selectable.
    ASSERT_NE(map->find(scene_key("point", {QStringLiteral("1")})), nullptr);
    EXPECT_EQ(map->find(scene_key("point_label", {QStringLiteral("1"), QStringLiteral("name")})), nullptr);
}

// Every field the hit tests and outlines read.
bool same_object(const SceneObject& a, const SceneObject& b)
{
    const auto fields = [](const SceneObject& o) {
        // std::tie holds references, so nothing is copied; the tuples are valid only while both
        // objects live. A field added to SceneObject must be added here too, or a stale value in
        // it goes unnoticed.
        return std::tie(o.key, o.shape, o.p1, o.p2, o.points, o.closed, o.center, o.radius_px, o.filled, o.anchor,
                        o.text, o.rotation_deg, o.font_px, o.italic, o.font_family, o.bold, o.underline,
                        o.segment_lines, o.dim_id, o.parent_id, o.control_points, o.control_point_indices,
                        o.pen_color, o.pen_width, o.pen_style, o.dash_pattern, o.brush_color, o.pick_radius_px,
                        o.pick_interior, o.selection_circle, o.draw_element_type);
    };
    // Only the presence of the dimension text is compared, not its contents.
    return fields(a) == fields(b) && bool(a.text_pick) == bool(b.text_pick);
}

TEST_F(Canvas, RebuildOverThePreviousObjectsEqualsAFreshBuild)
{
    // The previous list starts with outlines that carry vertices, grip indices and a
    // dash pattern: the points and labels of the next build are written over them.
    ReliefSymbolRecord slope;
    slope.upper = {make_point("u1", 5000, 1000, 0), make_point("u2", 5010, 1020, 0), make_point("u3", 5030, 1040, 0)};
    slope.lower = {make_point("l1", 4990, 1000, 0), make_point("l2", 4995, 1030, 0)};
    pc->project().slope_symbols = std::vector<ReliefSymbolRecord>{slope};
    pc->project().elevation_contours = std::vector<ElevationContour>{
        {10.0, {{QPointF(1000, 5000), QPointF(1010, 5005), QPointF(1020, 5003), QPointF(1030, 5010)}}, true}};
    // The override sits on a single part, so one label segment carries a colour and bold that its
    // neighbours must not pick up when slots are reused.
    w->project().scene_object_style_overrides.set(scene_key("point_label", {QStringLiteral("2"), QStringLiteral("height")}),
                                        {{"color", "#ff0000"}, {"font_bold", true}});
    // With the points hidden, the first list begins with outlines, the state the reuse check
    // needs.
    off.insert("action_points");
    ASSERT_GE(w->scene()._build_selectable_scene_objects()->objects.size(), 4u);
    for (const char* layers : {"", "action_point_desc", "action_point_name action_point_height action_point_desc"}) {
        // Starting from an empty set brings the points back, so they land in slots that outlines
        // held before.
        off = QSet<QString>();
        for (const QString& layer : QString::fromLatin1(layers).split(' ', Qt::SkipEmptyParts))
            off.insert(layer);
        w->offset_x += 1.0;
        const auto reused = w->scene()._build_selectable_scene_objects();
        // The view does not change between the two builds, so any difference comes from leftovers
        // in reused objects.
        w->scene()._invalidate_selectable_scene_cache();
        const auto fresh = w->scene()._build_selectable_scene_objects(); // `reused` is held: a new list
        ASSERT_NE(fresh, reused);
        ASSERT_EQ(reused->objects.size(), fresh->objects.size()) << layers;
        for (std::size_t i = 0; i < fresh->objects.size(); ++i)
            EXPECT_TRUE(same_object(reused->objects[i], fresh->objects[i]))
                << layers << ": object " << i << " " << scene_key_debug_text(fresh->objects[i].key).toStdString();
        off.insert("action_points"); // the next list starts from outlines again
        w->offset_x += 1.0;
        // The result is dropped at once, so no caller holds this list and the next round can write
        // over it.
        w->scene()._build_selectable_scene_objects();
    }
}

TEST_F(Canvas, DrawingElementObjects)
{
    // The hatching has three entries and the middle one has a single point, so it makes no object.
    // The third keeps its own position 2 in the key rather than closing up to 1. The outline, also
    // a single point, gives nothing either.
    auto hatch_only = std::make_shared<DrawElement>(
        "polyline", DataMap{{"points", DataValue(DataList{DataValue::pair(1000, 5000)})},
                            {"hatching", DataValue(DataList{DataValue(DataList{DataValue::pair(1000, 5000),
                                                                               DataValue::pair(1001, 5001)}),
                                                            DataValue(DataList{DataValue::pair(1002, 5000)}),
                                                            DataValue(DataList{DataValue::pair(1003, 5000),
                                                                               DataValue::pair(1004, 5001)})})}});
    auto circle = std::make_shared<DrawElement>("circle", DataMap{{"center", DataValue::pair(1010, 5010)}});
    auto blank = std::make_shared<DrawElement>(
        "text", DataMap{{"position", DataValue::pair(1020, 5020)}, {"text", DataValue("   ")}});
    auto dim = std::make_shared<DrawElement>("aligned_dimension", DataMap{});
    pc->project().draw_elements = std::vector<DrawElementPtr>{hatch_only, circle, blank, dim};
    const SceneState st = w->_build_scene_state();
    const auto hatches = w->scene()._build_draw_scene_objects_for_element(*hatch_only, st);
    ASSERT_EQ(hatches.size(), 2u) << "only the hatch lines, keyed by their position";
    EXPECT_EQ(hatches[1].key, scene_key("draw", {qint64(hatch_only->uid), QStringLiteral("hatch"), qint64(2)}));
    const auto c = w->scene()._build_draw_scene_objects_for_element(*circle, st);
    ASSERT_EQ(c.size(), 1u);
    // The element has no radius, yet its object has one of 2 px.
    EXPECT_EQ(c[0].radius_px, 2.0);
    EXPECT_EQ(c[0].control_points.size(), 5u);
    EXPECT_EQ(w->scene()._build_draw_scene_objects_for_element(*blank, st).size(), 1u) << "a text of blanks is an object";
    // A dimension without data gives nothing from this builder.
    EXPECT_TRUE(w->scene()._build_draw_scene_objects_for_element(*dim, st).empty());
    const auto list = w->scene()._build_selectable_scene_objects();
    // Two hatch lines and the circle.
    EXPECT_EQ(of_kind(*list, "draw").size(), 3u) << "the full build skips the blank text";
    // Only the theme flag changes; the next request must notice and return a list with white pens.
    pc->bench.dark_theme = true;
    const auto dark = w->scene()._build_selectable_scene_objects();
    EXPECT_EQ(of_kind(*dark, "draw")[0]->pen_color, QColor(255, 255, 255));
}

TEST_F(Canvas, SymbolKeysCountCacheEntries)
{
    const auto pts = [](double e0) {
        return std::vector<PointPtr>{make_point("a", 5000, e0, 0), make_point("b", 5000, e0 + 10, 0),
                                     make_point("c", 5010, e0, 0)};
    };
    AreaSymbolRecord short_rec;
    // Two vertices enclose no area, so this record gives no fill. It stands first to show whether
    // the index in a key counts it.
    short_rec.contour = {make_point("x", 5000, 1000, 0), make_point("y", 5001, 1000, 0)};
    AreaSymbolRecord good;
    good.contour = pts(1000);
    pc->project().forest_areas = std::vector<AreaSymbolRecord>{short_rec, good};
    AreaSymbolRecord talus = good;
    talus.circles = {{1002, 5002, 0.5}};
    pc->project().talus_areas = std::vector<AreaSymbolRecord>{short_rec, talus};
    ReliefSymbolRecord slope;
    slope.upper = pts(1020);
    // A single lower vertex makes no line, so both the lower outline and the fill are absent,
    // while the upper line and the stroke remain.
    slope.lower = {make_point("l", 4990, 1020, 0)};
    slope.strokes = {{1020, 5000, 1020, 4995}};
    pc->project().slope_symbols = std::vector<ReliefSymbolRecord>{slope};
    const auto map = w->scene()._get_selectable_scene_object_map();
    // The pointer leads into the list held by `map`, which must outlive it.
    const SceneObject* fill = map->find(scene_key("forest", {qint64(0), QStringLiteral("fill")}));
    ASSERT_NE(fill, nullptr) << "the entry index skips the short record";
    EXPECT_EQ(fill->control_points.size(), 1u) << "one grip, the centroid";
    EXPECT_EQ(map->find(scene_key("forest", {qint64(1), QStringLiteral("fill")})), nullptr);
    // The same two records as in the forest, but here the short one is counted, so the good one
    // has index 1 and not 0.
    EXPECT_NE(map->find(scene_key("talus", {qint64(1), QStringLiteral("circle"), qint64(0)})), nullptr)
        << "talus counts records";
    EXPECT_NE(map->find(scene_key("slope_symbol", {qint64(0), QStringLiteral("upper")})), nullptr);
    EXPECT_EQ(map->find(scene_key("slope_symbol", {qint64(0), QStringLiteral("lower")})), nullptr);
    EXPECT_EQ(map->find(scene_key("slope_symbol", {qint64(0), QStringLiteral("fill")})), nullptr);
    EXPECT_NE(map->find(scene_key("slope_symbol", {qint64(0), QStringLiteral("stroke"), qint64(0)})), nullptr);
    off.insert("action_symbols");
    // Called directly, so the empty result comes from the builder's own layer check and not from a
    // cached list.
    EXPECT_TRUE(w->scene()._build_symbol_scene_objects(w->_build_scene_state()).empty());
}

} // namespace
