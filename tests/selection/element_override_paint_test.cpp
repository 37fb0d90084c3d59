// Style overrides of drawing elements as the real canvas paints them: every element kind
// and annotation part in its record's colour (a part falling back to its element's
// record), hidden parts left out, a changed record repainted at once, and the records
// brought back by a write and a read of the project file painted the same way. The oracle
// is the colour of the offscreen frame's pixels under each element.
#include "common/canvas_frame.h"
#include "canvas/annotation_layout.h"
#include "project/project_document.h"
#include "selection/scene_object_key.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

DataValue rgb(int r, int g, int b) { return DataValue(DataList{DataValue(r), DataValue(g), DataValue(b)}); }
DataValue pts(std::initializer_list<std::pair<double, double>> v)
{
    DataList l;
    for (const auto& [e, n] : v)
        l.push_back(DataValue::pair(e, n));
    return DataValue(std::move(l));
}

struct Canvas : CanvasFrame {
    Canvas()
    {
        project().project_name = QStringLiteral("styled");
        project().project_folder = dir.filePath("p");
    }
};

// The key starts with the element's uid, not its place in the list. Further items name a part, as
// in {"hatch", 1} for the second hatch line; with none, the key stands for the whole element.
SceneObjectKey key_of(const DrawElementPtr& e, std::vector<SceneObjectKey::Item> rest = {})
{
    std::vector<SceneObjectKey::Item> items{static_cast<qint64>(e->uid)};
    items.insert(items.end(), rest.begin(), rest.end());
    return scene_key("draw", std::move(items));
}

// Pixels within 4 px of p close to the colour (antialiased edges blend with the white).
int count_near(const QImage& img, const QPoint& p, const QColor& c, int radius = 4)
{
    // The window is a square of 2 * radius + 1 pixels a side: 81 pixels at the default radius of
    // 4, 25 at radius 2. The thresholds in the tests are to be read against these totals.
    int n = 0;
    for (int y = p.y() - radius; y <= p.y() + radius; ++y)
        for (int x = p.x() - radius; x <= p.x() + radius; ++x) {
            // Pixels outside the frame count as no match, so a sample must lie inside the image
            // for an expected count of 0 to mean something.
            if (!img.rect().contains(x, y))
                continue;
            const QColor q = img.pixelColor(x, y);
            // Each channel must be less than 40 away. Pure red blended half with white is (255,
            // 128, 128) and is not counted, so thresholds have to stay below the full area of the
            // stroke.
            n += std::abs(q.red() - c.red()) < 40 && std::abs(q.green() - c.green()) < 40 &&
                 std::abs(q.blue() - c.blue()) < 40;
        }
    return n;
}

// A wide stroke, and a large bold text, in one colour.
DataMap styled_record(int r, int g, int b)
{
    // The 5 px stroke covers roughly 45 of the 81 pixels around a point on it, well above the 12
    // that the tests ask for. Kinds without a stroke or a text simply have no use for some of
    // these values.
    return DataMap{{"color", rgb(r, g, b)}, {"line_width_px", DataValue(5.0)}, {"font_size_m", DataValue(6.0)},
                   {"font_bold", DataValue(true)}};
}

// One styled element or part: where it is drawn and which key holds its record.
struct Styled {
    // The label is more than a failure message: a later test finds elements by it, so renaming one
    // here means renaming it there.
    const char* what;
    DrawElementPtr element;
    // May name a part rather than the whole element, for kinds whose parts are styled on their
    // own.
    SceneObjectKey record_key;
    QPointF sample;  // (east, north) on the drawn stroke or inside the drawn fill
};

// Adds one element of each kind to the canvas, spread out so that no sample sits on a neighbour's
// stroke. Nothing is styled here; the tests set records under the returned keys, and the size of
// the result also serves as the expected count of elements and records.
std::vector<Styled> add_every_kind(Canvas& t)
{
    std::vector<Styled> out;
    const auto line = t.add("line", DataMap{{"p1", DataValue::pair(1010, 5010)}, {"p2", DataValue::pair(1030, 5010)}});
    out.push_back({"line", line, key_of(line), {1020, 5010}});
    const auto poly = t.add("polyline", DataMap{{"points", pts({{1010, 5030}, {1030, 5030}, {1030, 5040}})}});
    out.push_back({"polyline", poly, key_of(poly), {1020, 5030}});
    // The sample is the middle of the square, 5 m from each side, so colour found there comes from
    // the fill and not from the outline.
    const auto filled = t.add("polyline", DataMap{{"points", pts({{1040, 5010}, {1050, 5010}, {1050, 5020},
                                                                  {1040, 5020}, {1040, 5010}})},
                                                  {"filled", true}});
    out.push_back({"filled polygon (brush follows)", filled, key_of(filled), {1045, 5015}});
    const auto circle =
        t.add("circle", DataMap{{"center", DataValue::pair(1070, 5015)}, {"radius", DataValue(5.0)}});
    out.push_back({"circle", circle, key_of(circle), {1075, 5015}});
    const auto arc = t.add("arc", DataMap{{"center", DataValue::pair(1090, 5015)}, {"radius", DataValue(6.0)},
                                          {"start_angle", DataValue(0.0)}, {"end_angle", DataValue(90.0)}});
    // The sample is at 45 degrees, halfway along the arc from 0 to 90, at about (1094.24,
    // 5019.24).
    out.push_back({"arc", arc, key_of(arc), {1090 + 6 * std::cos(M_PI / 4), 5015 + 6 * std::sin(M_PI / 4)}});
    // Stairs: the outline and its hatch lines take the element's record.
    const auto stairs = t.add(
        "polyline", DataMap{{"points", pts({{1060, 5030}, {1080, 5030}, {1080, 5045}, {1060, 5045}, {1060, 5030}})},
                            {"hatching", DataValue(DataList{pts({{1065, 5030}, {1065, 5045}}),
                                                            pts({{1070, 5030}, {1070, 5045}})})}});
    // North 5038 is between the hatch line's ends at 5030 and 5045, so the outline does not supply
    // the colour.
    out.push_back({"stairs hatch line", stairs, key_of(stairs), {1065, 5038}});
    const auto tick =
        t.add("stationing_mark", DataMap{{"start", DataValue::pair(1090, 5030)}, {"end", DataValue::pair(1090, 5045)}});
    out.push_back({"stationing tick", tick, key_of(tick), {1090, 5038}});
    const auto leader = t.add("coord_leader", DataMap{{"point", DataValue::pair(1010, 5060)},
                                                      {"text_position", DataValue::pair(1030, 5075)},
                                                      {"leader_end_pos", DataValue::pair(1030, 5075)},
                                                      {"north_text", DataValue("X 5075.00")},
                                                      {"east_text", DataValue("Y 1030.00")}});
    // The sample is the midpoint between the point and the end of the leader. The record is set on
    // the "leader" part alone.
    out.push_back({"coordinate leader", leader, key_of(leader, {QStringLiteral("leader")}), {1020, 5067.5}});
    const auto floor = t.add("floor_height_mark",
                             DataMap{{"position", DataValue::pair(1060, 5060)}, {"rotation", DataValue(0.0)},
                                     {"triangle_local_vertices", pts({{-2, 0}, {2, 0}, {0, 3}})}});
    // The vertices are offsets from the position, so the sample is local (0, 1), inside a triangle
    // with its base at 0 and its tip at 3.
    out.push_back({"floor mark triangle", floor, key_of(floor, {QStringLiteral("triangle")}), {1060, 5061}});
    const auto slope = t.add("slope_height_mark", DataMap{{"position", DataValue::pair(1080, 5060)},
                                                          {"circle_radius", DataValue(1.5)}});
    out.push_back({"slope mark disc", slope, key_of(slope, {QStringLiteral("circle")}), {1080, 5060}});
    // A text takes the colour (and here the size) of its record through its style map.
    const auto text = t.add("text", DataMap{{"position", DataValue::pair(1010, 5090)}, {"text", DataValue("ЖЖЖЖ")}});
    // The sample is up and to the right of the position, within the row of wide letters once the
    // record has enlarged them to 6 m.
    out.push_back({"text", text, key_of(text), {1013, 5091.5}});
    // Kept in a variable because the same data must go to the canvas and to the layout call;
    // otherwise the sample could miss the drawn circle.
    const DataMap water_data{{"position", DataValue::pair(1090, 5085)}};
    const auto water = t.add("water_edge_mark", water_data);
    // The circle's place comes out of the annotation layout and is not in the data, so the test
    // asks the layout for it and samples the easternmost point of the ring.
    const std::optional<WaterEdgeLayout> layout = _get_water_edge_layout_from_data(water_data, 1.0);
    // If there is no layout, this fails and the row is left out, while the other kinds are still
    // returned for testing.
    EXPECT_TRUE(layout.has_value());
    if (layout)
        out.push_back({"water-edge circle", water, key_of(water, {QStringLiteral("circle")}),
                       layout->center + QPointF(layout->circle_radius, 0)});
    return out;
}

TEST(ElementOverridePaint, EveryKindPaintsInItsRecordAndFollowsAChange)
{
    Canvas t;
    const std::vector<Styled> styled = add_every_kind(t);
    const QColor red(255, 0, 0), green(0, 170, 0);
    // Drawn before any record exists. It shows that none of the samples is red by default, so the
    // red found later must come from the records.
    const QImage plain = t.frame();
    for (const Styled& s : styled)
        ASSERT_EQ(count_near(plain, t.at(s.sample.x(), s.sample.y()), red), 0) << s.what;

    for (const Styled& s : styled)
        t.w->project().scene_object_style_overrides.set(s.record_key, styled_record(255, 0, 0));
    const QImage red_frame = t.frame();
    for (const Styled& s : styled)
        EXPECT_GE(count_near(red_frame, t.at(s.sample.x(), s.sample.y()), red), 12) << s.what;

    // A record changed in place (same number of records) is painted at once.
    for (const Styled& s : styled)
        t.w->project().scene_object_style_overrides.set(s.record_key, styled_record(0, 170, 0));
    const QImage green_frame = t.frame();
    for (const Styled& s : styled) {
        const QPoint p = t.at(s.sample.x(), s.sample.y());
        // The zero matters as much as the green below: red left over would mean that part of the
        // element still came from the old record.
        EXPECT_EQ(count_near(green_frame, p, red), 0) << s.what;
        EXPECT_GE(count_near(green_frame, p, green), 12) << s.what;
    }
}

TEST(ElementOverridePaint, PartsFallBackToTheElementOrHoldTheirOwnAndHiddenPartsStayHidden)
{
    Canvas t;
    const std::vector<Styled> styled = add_every_kind(t);
    // Looks an element up by its label and gives null for an unknown one, which the assertion
    // below catches before the keys read its uid.
    const auto find = [&](const char* what) {
        for (const Styled& s : styled)
            if (QString::fromLatin1(s.what) == QLatin1String(what))
                return s.element;
        return DrawElementPtr();
    };
    const DrawElementPtr stairs = find("stairs hatch line"), leader = find("coordinate leader");
    ASSERT_TRUE(stairs && leader);
    auto& map = t.w->project().scene_object_style_overrides;
    map.set(key_of(stairs), DataMap{{"color", rgb(255, 0, 0)}, {"line_width_px", DataValue(4.0)}});
    // Hatch lines are numbered from 0, so this is the one at east 1070. The one at east 1065 gets
    // no record and must take the red of the stairs.
    map.set(key_of(stairs, {QStringLiteral("hatch"), qint64(1)}),
            DataMap{{"color", rgb(0, 0, 255)}, {"line_width_px", DataValue(3.0)}});
    // The whole leader's record reaches the underline, which has none of its own.
    map.set(key_of(leader), DataMap{{"color", rgb(255, 0, 0)}, {"line_width_px", DataValue(4.0)}});
    const QImage f = t.frame();
    const QColor red(255, 0, 0), blue(0, 0, 255);
    EXPECT_GE(count_near(f, t.at(1065, 5038), red), 10) << "hatch 0 falls back to the element";
    EXPECT_GE(count_near(f, t.at(1070, 5038), blue), 3) << "hatch 1 holds its own record";
    EXPECT_EQ(count_near(f, t.at(1070, 5038), red), 0);
    // In this test the "leader" part has no record, so its red comes from the one set on the whole
    // element.
    EXPECT_GE(count_near(f, t.at(1020, 5067.5), red), 10) << "leader";
    // The sample is a corner of the outline, and the smaller window of 25 pixels stays close to
    // it, hence the lower threshold.
    EXPECT_GE(count_near(f, t.at(1060, 5030), red, 2), 3) << "stairs outline";

    // Hidden parts are not painted in any colour; the rest of their element still is.
    t.w->project().deleted_scene_object_keys.insert(key_of(stairs, {QStringLiteral("hatch"), qint64(0)}));
    t.w->project().deleted_scene_object_keys.insert(key_of(leader, {QStringLiteral("leader")}));
    // The set was changed directly, so the scene is told through its revision; this call has to
    // follow the inserts and come before the next frame.
    t.w->scene()._bump_hidden_scene_keys_revision();
    const QImage h = t.frame();
    EXPECT_EQ(count_near(h, t.at(1065, 5038), red), 0) << "hidden hatch line";
    EXPECT_EQ(count_near(h, t.at(1020, 5067.5), red), 0) << "hidden leader";
    EXPECT_GE(count_near(h, t.at(1070, 5038), blue), 3) << "the other hatch line stays";
    EXPECT_GE(count_near(h, t.at(1060, 5030), red, 2), 3) << "the stairs outline stays";
    // The hidden hatch line started at this point of the outline, so leaving it out must not cut a
    // gap there.
    EXPECT_GE(count_near(h, t.at(1065, 5030), red, 2), 3) << "also where the hidden hatch line met it";

    // A whole stairs hidden (as a file may hold it) neither draws nor masks what lies under it.
    ElevationContour level;
    level.elevation = 100.0;
    // The contour runs inside the stairs, which span east 1060 to 1080 and north 5030 to 5045, so
    // the fill of the stairs covers all of it.
    level.polylines = {{{1062, 5040}, {1078, 5040}}};
    t.project().elevation_contours.push_back(level);
    // Both numbers are 0 because the project holds one contour level with one polyline.
    t.w->project().scene_object_style_overrides.set(scene_key("contour", {qint64(0), qint64(0)}),
                                          DataMap{{"color", rgb(0, 0, 255)}, {"line_width_px", DataValue(4.0)}});
    // East 1067 is between the hatch lines at 1065 and 1070. That keeps the blue of the second
    // hatch line out of the count, so blue here could only be the contour.
    ASSERT_EQ(count_near(t.frame(), t.at(1067, 5040), blue), 0) << "the stairs' fill masks the contour";
    // Now the key of the whole element is inserted, with no part named; the outline and the
    // masking fill must both go.
    t.w->project().deleted_scene_object_keys.insert(key_of(stairs));
    t.w->scene()._bump_hidden_scene_keys_revision();
    const QImage whole = t.frame();
    EXPECT_EQ(count_near(whole, t.at(1060, 5030), red, 2), 0) << "hidden stairs outline";
    // The contour's blue appears in the place that was masked before, which shows that the fill is
    // gone as well as the strokes.
    EXPECT_GE(count_near(whole, t.at(1067, 5040), blue), 10) << "the contour under the hidden stairs";
}

TEST(ElementOverridePaint, CachedLayerImagesFollowARecordChangedInPlace)
{
    Canvas t;
    ElevationContour level;
    level.elevation = 100.0;
    level.polylines = {{{1010, 5095}, {1090, 5095}}};
    t.project().elevation_contours.push_back(level);
    const SceneObjectKey key = scene_key("contour", {qint64(0), qint64(0)});
    const QPoint mid = t.at(1050, 5095);
    const QColor red(255, 0, 0), green(0, 170, 0);
    t.w->project().scene_object_style_overrides.set(key, styled_record(255, 0, 0));
    // The result is dropped on purpose: this frame fills the layer image, so that the next one can
    // be served from it. Without it the change below would not meet a cached image.
    t.frame();
    EXPECT_GE(count_near(t.frame(), mid, red), 12) << "the second frame comes from the layer image";
    // Same number of records, same key: only the revision tells the image is stale.
    t.w->project().scene_object_style_overrides.set(key, styled_record(0, 170, 0));
    const QImage changed = t.frame();
    // A stale layer image would still show red here.
    EXPECT_EQ(count_near(changed, mid, red), 0);
    EXPECT_GE(count_near(changed, mid, green), 12);
    // Removing the record must also outdate the image, and the contour returns to its default
    // look.
    t.w->project().scene_object_style_overrides.erase(key);
    EXPECT_EQ(count_near(t.frame(), mid, green), 0);
}

// A dimension: parent, two lines and a text sharing the group id.
struct Dimension {
    // The group is tied together by data and not by these pointers: the parent's dim_id equals the
    // dim_parent_id of the two lines and the text.
    DrawElementPtr parent, dim_line, tick, text;
};

// The dimension line runs along north 5050, the tick crosses its west end from 5047 to 5053, and
// the text is placed 2 m above the line.
Dimension add_dimension(Canvas& t)
{
    Dimension d;
    d.parent = t.add("aligned_dimension", DataMap{{"dim_id", DataValue("d1")}, {"p1", DataValue::pair(1010, 5050)},
                                                  {"p2", DataValue::pair(1040, 5050)}});
    d.dim_line = t.add("line", DataMap{{"dim_parent_id", DataValue("d1")}, {"p1", DataValue::pair(1010, 5050)},
                                       {"p2", DataValue::pair(1040, 5050)}});
    d.tick = t.add("line", DataMap{{"dim_parent_id", DataValue("d1")}, {"p1", DataValue::pair(1010, 5047)},
                                   {"p2", DataValue::pair(1010, 5053)}});
    d.text = t.add("dimension_text", DataMap{{"dim_parent_id", DataValue("d1")}, {"position", DataValue::pair(1025, 5052)},
                                             {"text", DataValue("30.00")}, {"font_size_m", DataValue(4.0)}});
    return d;
}

TEST(ElementOverridePaint, AWholeDimensionsRecordStylesItsLinesAndTextUnderTheirOwn)
{
    Canvas t;
    const Dimension d = add_dimension(t);
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // A line outside the group keeps its look.
    const auto other = t.add("line", DataMap{{"p1", DataValue::pair(1010, 5070)}, {"p2", DataValue::pair(1040, 5070)}});
    // The record of a whole dimension has its own kind of key, "dimension" with the parent's uid,
    // unlike the "draw" key that key_of makes for the single tick.
    t.w->project().scene_object_style_overrides.set(scene_key("dimension", {qint64(d.parent->uid)}), styled_record(255, 0, 0));
    t.w->project().scene_object_style_overrides.set(key_of(d.tick), DataMap{{"color", rgb(0, 0, 255)},
                                                                  {"line_width_px", DataValue(4.0)}});
    const QImage f = t.frame();
    EXPECT_GE(count_near(f, t.at(1025, 5050), red), 12) << "dimension line";
    // Sampled 2 m above the dimension line with the small window, so that the red of that line
    // stays out of the tick's counts.
    EXPECT_GE(count_near(f, t.at(1010, 5052), blue, 2), 6) << "the tick's own record wins";
    EXPECT_EQ(count_near(f, t.at(1010, 5052), red, 2), 0);
    // The text is sampled over a window of 25 by 25 pixels, as the strokes of its digits need not
    // pass through the anchor itself.
    const QPoint text = t.at(1025, 5052);
    EXPECT_GE(count_near(f, text, red, 12), 12) << "dimension text";
    EXPECT_EQ(count_near(f, t.at(1025, 5070), red), 0) << "a line of no group";

    // Without the record the group is black again.
    t.w->project().scene_object_style_overrides.erase(scene_key("dimension", {qint64(d.parent->uid)}));
    const QImage g = t.frame();
    EXPECT_EQ(count_near(g, t.at(1025, 5050), red), 0);
    EXPECT_EQ(count_near(g, text, red, 12), 0);
    (void)other;
}

TEST(ElementOverridePaint, RecordsComeBackThroughSaveAndOpenAndPaintAgain)
{
    Canvas t;
    const std::vector<Styled> styled = add_every_kind(t);
    for (const Styled& s : styled)
        t.w->project().scene_object_style_overrides.set(s.record_key, styled_record(255, 0, 0));
    // Adds four elements but only one record, set on the whole group, which explains the uneven
    // sums checked after reading.
    const Dimension d = add_dimension(t);
    t.w->project().scene_object_style_overrides.set(scene_key("dimension", {qint64(d.parent->uid)}), styled_record(255, 0, 0));
    const QString path = t.dir.filePath("styled.json");
    {
        // The block closes the file, which writes out what is still buffered before the file is
        // read back.
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(project::write_project_document(t.project().to_model(true), project::WriteForm::Save,
                                                    QStringLiteral("2026-12-28 03:00:00"), out));
    }
    // The elements and the records are cleared separately, and the next assertion confirms that no
    // record is left. Whatever is painted after reading must therefore come from the file.
    t.project().clear_model();
    t.project().clear_scene_keyed_state();
    t.project().reset_history();
    ASSERT_TRUE(t.w->project().scene_object_style_overrides.empty());

    project::ReadResult r = project::read_project_file(path);
    // The model is moved out of the result, so r.model must not be used after this.
    t.project().replace_with(std::move(r.model), path);
    // With the 12 styled elements this makes 16 in all: the dimension adds its parent, two lines
    // and a text.
    ASSERT_EQ(t.project().draw_elements.size(), styled.size() + 4);
    // Twelve records plus the one of the dimension, so 13.
    EXPECT_EQ(t.w->project().scene_object_style_overrides.size(), styled.size() + 1);
    const QImage f = t.frame();
    // The records are found by uid, so red here also shows that the elements came back under the
    // uids they were saved with. Only the labels and sample points of the earlier list are used.
    for (const Styled& s : styled)
        EXPECT_GE(count_near(f, t.at(s.sample.x(), s.sample.y()), QColor(255, 0, 0)), 12) << s.what;
    EXPECT_GE(count_near(f, t.at(1025, 5050), QColor(255, 0, 0)), 12) << "dimension line";
}

} // namespace
