#include "project/project_document.h"

#include "model/json_value.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace project;

namespace {

ProjectModel sample_model()
{
    ProjectModel m;
    m.header.name = QStringLiteral("Участок №1");
    m.header.folder = QStringLiteral("/tmp/x");
    auto a = make_point("1", 5000.0, 1000.0, 10.0, QStringLiteral("колодец"));
    auto b = make_point("2", 5000.0, 1010.0, 11.0);
    auto c = make_point("3", 5010.0, 1000.0, 12.5);
    auto d = make_point("4", 5010.0, 1010.0, 13.0);
    a->point_format = QStringLiteral("circle");
    a->point_size_mm = 0.5;
    a->point_color = QStringLiteral("#ff0000");
    d->situational = true;
    m.points = {a, b, c, d};
    m.boundaries = {{a, b, d, c}};
    m.tin_triangles = {TinTriangle{{a, b, c}}};
    ElevationContour ec;
    ec.elevation = 10.5;
    ec.thick = false;
    ec.polylines = {{QPointF(1000.0, 5001.0), QPointF(1005.0, 5000.5)}};
    m.elevation_contours = {ec};
    m.structural_lines = {StructuralLine{{a, b}, {b}}};
    PointSignPlacement sign;
    sign.symbol_id = "g1";
    sign.block_name = "OPORA";
    sign.point_name = "1";
    sign.east = 1000.0;
    sign.north = 5000.0;
    sign.height = 10.0;
    sign.rotation_deg = 30.0;
    m.point_signs[0].push_back(sign);
    LineSignRecord fence;
    fence.symbol_id = "f1";
    fence.block_name = "FENCE";
    fence.vertices = {{"1", 1000.0, 5000.0}, {"2", 1010.0, 5000.0}};
    m.line_signs[1].push_back(fence);
    ReliefSymbolRecord slope;
    slope.upper = {a, b};
    slope.lower = {c, d};
    slope.strokes = {{1000.0, 5000.0, 1000.0, 5005.0}};
    slope.circles = {{1.0, 2.0, 0.5}};
    m.relief[3].push_back(slope);
    m.grid_nodes = std::vector<GridNode>{QPointF(1000, 5000)};
    DataMap ld;
    ld.set("p1", DataValue::pair(1000.0, 5000.0));
    ld.set("p2", DataValue::pair(1010.0, 5010.0));
    m.draw_elements.push_back(std::make_shared<DrawElement>("line", ld));
    m.style_overrides.push_back({DataList{DataValue("point"), DataValue("1")}, DataMap{{"color", DataValue("#00ff00")}}});
    // A drawing element's key names its position among the written elements.
    m.style_overrides.push_back(
        {DataList{DataValue("draw"), DataValue(0)}, DataMap{{"color", DataValue("#0000ff")}}, true});
    m.hidden_keys.push_back({DataList{DataValue("point_label"), DataValue("17"), DataValue("desc")}, false});
    m.label_offsets.push_back({QStringLiteral("17"), QPointF(2.0, -1.0)});
    AreaSymbolRecord area;
    area.contour = {make_point("1", 5000, 1000, 10), make_point("2", 5000, 1010, 11), make_point("3", 5010, 1000, 12)};
    m.areas[0].push_back(area);
    m.view.show_grid = false;
    m.view.viewport = Viewport{1.5, 10.0, -20.0};
    return m;
}

std::vector<std::string> member_names(const rapidjson::Value& v)
{
    std::vector<std::string> out;
    for (const auto& e : v.GetObject())
        out.emplace_back(e.name.GetString());
    return out;
}

} // namespace

TEST(ProjectDocument, SaveRoundTripKeepsTheModel)
{
    const ProjectModel m = sample_model();
    const QByteArray text = write_project_document(m, WriteForm::Save, "2026-01-02 03:04:05");
    EXPECT_FALSE(text.endsWith('\n'));
    EXPECT_TRUE(text.contains("Участок №1")); // non-ASCII kept as itself
    EXPECT_TRUE(text.contains("\n    \"graphics\": {"));

    const ReadResult r = read_project_document(text, "/elsewhere");
    const ProjectModel& o = r.model;
    EXPECT_EQ(o.header.name, m.header.name);
    EXPECT_EQ(o.header.folder, QStringLiteral("/tmp/x"));
    ASSERT_EQ(o.points.size(), 4u);
    EXPECT_EQ(o.points[0]->annotation, QStringLiteral("колодец"));
    EXPECT_EQ(o.points[0]->point_format.value_or(""), QStringLiteral("circle"));
    EXPECT_DOUBLE_EQ(o.points[0]->point_size_mm.value_or(0), 0.5);
    EXPECT_FALSE(o.points[1]->point_format.has_value());
    EXPECT_TRUE(o.points[3]->situational.value_or(false));
    EXPECT_FALSE(o.points[2]->situational.has_value());
    // Boundaries and TIN share the survey point objects.
    ASSERT_TRUE(r.has_boundaries);
    ASSERT_EQ(o.boundaries.size(), 1u);
    EXPECT_EQ(o.boundaries[0][2].get(), o.points[3].get());
    ASSERT_EQ(o.tin_triangles.size(), 1u);
    EXPECT_EQ(o.tin_triangles[0][1].get(), o.points[1].get());
    ASSERT_EQ(o.elevation_contours.size(), 1u);
    EXPECT_DOUBLE_EQ(o.elevation_contours[0].elevation, 10.5);
    EXPECT_EQ(o.elevation_contours[0].polylines[0][1], QPointF(1005.0, 5000.5));
    ASSERT_EQ(o.structural_lines.size(), 1u);
    const auto& sl = std::get<StructuralLine>(o.structural_lines[0]);
    EXPECT_EQ(sl.generated[0].get(), o.points[1].get());
    EXPECT_EQ(o.points.size(), 4u); // re-linking creates no extra points
    ASSERT_EQ(o.point_signs[0].size(), 1u);
    EXPECT_EQ(o.point_signs[0][0].block_name, QStringLiteral("OPORA"));
    EXPECT_DOUBLE_EQ(o.point_signs[0][0].rotation_deg.value_or(0), 30.0);
    ASSERT_EQ(o.line_signs[1].size(), 1u);
    ASSERT_EQ(o.line_signs[1][0].vertices.size(), 2u);
    EXPECT_DOUBLE_EQ(o.line_signs[1][0].vertices[1].east, 1010.0);
    ASSERT_EQ(o.relief[3].size(), 1u);
    EXPECT_DOUBLE_EQ(o.relief[3][0].strokes[0].n2, 5005.0);
    EXPECT_DOUBLE_EQ(o.relief[3][0].circles[0].r, 0.5);
    // An edge vertex at its survey point's place comes back as that survey point.
    EXPECT_EQ(o.relief[3][0].upper[0].get(), o.points[0].get());
    ASSERT_TRUE(o.grid_nodes.has_value());
    EXPECT_EQ(o.grid_nodes->size(), 1u);
    ASSERT_EQ(o.draw_elements.size(), 1u);
    EXPECT_TRUE(o.draw_elements[0]->data.find("p1")->is_pair());
    ASSERT_EQ(o.style_overrides.size(), 2u);
    EXPECT_EQ(o.style_overrides[0].key[0].as_text(), QStringLiteral("point"));
    EXPECT_FALSE(o.style_overrides[0].by_position);
    EXPECT_TRUE(o.style_overrides[1].by_position);
    EXPECT_TRUE(o.style_overrides[1].key[1].is_int());
    ASSERT_EQ(o.hidden_keys.size(), 1u);
    EXPECT_EQ(o.hidden_keys[0].key.size(), 3u);
    ASSERT_EQ(o.label_offsets.size(), 1u);
    EXPECT_EQ(o.label_offsets[0].offset, QPointF(2.0, -1.0));
    ASSERT_EQ(o.areas[0].size(), 1u);
    EXPECT_EQ(o.areas[0][0].contour[0].get(), o.points[0].get()); // area vertices are the survey points again
    EXPECT_FALSE(o.view.show_grid);
    ASSERT_TRUE(o.view.viewport.has_value());
    EXPECT_DOUBLE_EQ(o.view.viewport->zoom_factor, 1.5);
}

TEST(ProjectDocument, TopKeysAndTheTwoWriteForms)
{
    const ProjectModel m = sample_model();
    rapidjson::Document save, save_as;
    json_value::parse_document(write_project_document(m, WriteForm::Save, "t"), save);
    json_value::parse_document(write_project_document(m, WriteForm::SaveAs, "t"), save_as);
    EXPECT_EQ(member_names(save), (std::vector<std::string>{"project_info", "graphics", "view_settings"}));
    EXPECT_EQ(member_names(save_as),
              (std::vector<std::string>{"project_info", "graphics", "view_settings", "settings"}));
    EXPECT_EQ(member_names(save["graphics"]["contours"][0]["points"][0]),
              (std::vector<std::string>{"north", "east", "height", "name"}));
    EXPECT_EQ(member_names(save_as["graphics"]["contours"][0]["points"][0]),
              (std::vector<std::string>{"name", "north", "east", "height"}));
    EXPECT_TRUE(save["graphics"]["tin_triangles"][0]["point_a"].HasMember("annotation"));
    EXPECT_FALSE(save_as["graphics"]["tin_triangles"][0]["point_a"].HasMember("annotation"));
    // Save as writes the complete model too: signs and the points' own formats.
    EXPECT_TRUE(save_as["graphics"].HasMember("geodetic_symbols"));
    EXPECT_TRUE(save_as["graphics"]["points"][0].HasMember("point_format"));
    EXPECT_TRUE(save_as["graphics"]["points"][3].HasMember("situational"));
}

TEST(ProjectDocument, EmptyGridListIsWrittenOnlyBySave)
{
    ProjectModel m;
    m.grid_nodes = std::vector<GridNode>{};
    rapidjson::Document save, save_as;
    json_value::parse_document(write_project_document(m, WriteForm::Save, "t"), save);
    json_value::parse_document(write_project_document(m, WriteForm::SaveAs, "t"), save_as);
    EXPECT_TRUE(save["graphics"].HasMember("grid_nodes"));
    EXPECT_FALSE(save_as["graphics"].HasMember("grid_nodes"));
}

TEST(ProjectDocument, EmptyObjectReadsWithDefaults)
{
    const ReadResult r = read_project_document("{}", "/data/p");
    EXPECT_EQ(r.model.header.name, QStringLiteral("Безымянный проект"));
    EXPECT_EQ(r.model.header.folder, QStringLiteral("/data/p"));
    EXPECT_EQ(r.model.header.survey_scale, QStringLiteral("1000"));
    EXPECT_EQ(r.model.header.contour_height, QStringLiteral("0.5"));
    EXPECT_EQ(r.model.header.thick_contour_step, QStringLiteral("5"));
    EXPECT_FALSE(r.has_boundaries);
    EXPECT_FALSE(r.has_tin);
    EXPECT_FALSE(r.has_contour_lines);
    EXPECT_TRUE(r.model.view.show_points);
    EXPECT_FALSE(r.model.view.show_point_heights);
    EXPECT_FALSE(r.model.view.viewport.has_value());
}

TEST(ProjectDocument, DamagedFilesAreRefused)
{
    const char* cases[] = {
        "",                                         // not JSON
        "\xEF\xBB\xBF{}",                           // byte-order mark
        "[1, 2]",                                   // top level not an object
        "{\"graphics\": []}",                       // graphics not an object
        "{\"project_info\": {\"survey_scale\": 500}}",        // toolbar field not text
        "{\"graphics\": {\"points\": [{\"name\": \"\xff\"}]}}", // bad UTF-8
    };
    for (const char* c : cases)
        EXPECT_THROW(read_project_document(QByteArray(c), "/"), ProjectReadError) << c;
    // A damaged record costs only itself: it is skipped and named by list and position.
    struct Skipped {
        const char* text;
        const char* list;
        LoadReport::Why why;
    };
    const Skipped skipped[] = {
        {"{\"graphics\": {\"points\": [5]}}", "points", LoadReport::Why::damaged},
        {"{\"graphics\": {\"points\": [{\"north\": \"x\", \"east\": 1}]}}", "points", LoadReport::Why::damaged},
        {"{\"graphics\": {\"points\": [{\"north\": 1}]}}", "points", LoadReport::Why::incomplete},
        {"{\"graphics\": {\"points\": [{\"north\": 1e300, \"east\": 1}]}}", "points", LoadReport::Why::out_of_range},
        {"{\"graphics\": {\"points\": [{\"north\": NaN, \"east\": 1}]}}", "points", LoadReport::Why::out_of_range},
        {"{\"graphics\": {\"contour_lines\": [{\"polylines\": [[[1, \"a\"]]]}]}}", "contour_lines",
         LoadReport::Why::damaged},
        {"{\"graphics\": {\"contours\": [[1]]}}", "contours", LoadReport::Why::damaged},
        {"{\"graphics\": {\"tin_triangles\": [{\"point_a\": {\"name\": \"q\"}}]}}", "tin_triangles",
         LoadReport::Why::incomplete},
        {"{\"graphics\": {\"structural_lines\": [{\"base\": 3}]}}", "structural_lines", LoadReport::Why::damaged},
        {"{\"graphics\": {\"grid_nodes\": [{\"east\": -Infinity}]}}", "grid_nodes", LoadReport::Why::out_of_range},
    };
    for (const Skipped& c : skipped) {
        const ReadResult r = read_project_document(QByteArray(c.text), "/");
        ASSERT_EQ(r.model.load_report.skipped.size(), 1u) << c.text;
        EXPECT_EQ(r.model.load_report.skipped[0].list, QLatin1String(c.list)) << c.text;
        EXPECT_EQ(r.model.load_report.skipped[0].index, 0u) << c.text;
        EXPECT_EQ(r.model.load_report.skipped[0].why, c.why) << c.text;
    }
}

TEST(ProjectDocument, NanAndInfinityReadBack)
{
    ProjectModel m;
    m.points = {make_point("n", std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0),
                make_point("ok", 6172000.0, 7400000.0, 1.0)};
    m.grid_nodes = std::vector<GridNode>{QPointF(std::numeric_limits<double>::infinity(), 0.0)};
    m.view.viewport = Viewport{std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0};
    const QByteArray text = write_project_document(m, WriteForm::Save, "t");
    EXPECT_TRUE(text.contains("NaN"));
    EXPECT_TRUE(text.contains("Infinity"));
    // The words read; a position that is not finite is no survey point and is named.
    const ReadResult r = read_project_document(text, "/");
    ASSERT_EQ(r.model.points.size(), 1u);
    EXPECT_EQ(r.model.points[0]->name, QStringLiteral("ok"));
    const std::vector<std::pair<QString, int>> skipped = {{"points", 1}, {"grid_nodes", 1}};
    EXPECT_EQ(r.model.load_report.per_list(), skipped);
    ASSERT_TRUE(r.model.view.viewport.has_value());
    EXPECT_EQ(r.model.view.viewport->zoom_factor, 1.0);
}

TEST(ProjectDocument, TinRelinkingAndSideLimit)
{
    // Points spread over 100 m x 100 m, a triangle with a 60 m side: it is kept as saved
    // (Build TIN keeps such outline triangles; Open must not lose them).
    const QByteArray text = R"({"graphics": {
        "points": [{"name": "a", "east": 0, "north": 0}, {"name": "b", "east": 100, "north": 100},
                   {"name": "a", "east": 1, "north": 1}],
        "tin_triangles": [
            {"point_a": {"name": "a"}, "point_b": {"name": "x", "east": 10, "north": 1}, "point_c": {"name": "y", "east": 1, "north": 10}},
            {"point_a": {"name": "a"}, "point_b": {"name": "b"}, "point_c": {"name": "z", "east": 60, "north": 0}}
        ]}})";
    const ReadResult r = read_project_document(text, "/");
    ASSERT_EQ(r.model.tin_triangles.size(), 2u);
    EXPECT_EQ(r.model.tin_triangles[0][0].get(), r.model.points[2].get()); // the later "a" wins
    EXPECT_EQ(r.model.tin_triangles[1][2]->name, QStringLiteral("z"));
    // Points named by triangles but missing from the list are added.
    EXPECT_EQ(r.model.points.size(), 6u);
}

// Two survey points at one place (a check shot measured twice, another height): each
// boundary vertex links back to the point it was, by name, position and height; a
// vertex that names none of them stays a free vertex of its own.
TEST(ProjectDocument, BoundaryVerticesOnDuplicatePositionsKeepTheirOwnPoints)
{
    const QByteArray text = R"({"graphics": {
        "points": [{"name": "7", "east": 10, "north": 20, "height": 101.5},
                   {"name": "7a", "east": 10, "north": 20, "height": 101.8},
                   {"name": "8", "east": 30.0004, "north": 20, "height": 99.0},
                   {"name": "9", "east": 30.0001, "north": 20, "height": 99.0},
                   {"name": "10", "east": 20, "north": 40, "height": 98.0}],
        "contours": [{"points": [
            {"name": "7", "east": 10, "north": 20, "height": 101.5},
            {"name": "8", "east": 30.0004, "north": 20, "height": 99.0},
            {"name": "10", "east": 20, "north": 40, "height": 98.0},
            {"name": "q", "east": 10.0002, "north": 20, "height": 50.0}]}]}})";
    const ReadResult r = read_project_document(text, "/");
    ASSERT_EQ(r.model.boundaries.size(), 1u);
    const auto& b = r.model.boundaries[0];
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].get(), r.model.points[0].get()); // not the later "7a" at the same place
    EXPECT_EQ(b[1].get(), r.model.points[2].get()); // the exact position among one millimetre
    EXPECT_EQ(b[2].get(), r.model.points[4].get());
    // Nothing of that name there: a free vertex with the record's values.
    EXPECT_TRUE(std::none_of(r.model.points.begin(), r.model.points.end(),
                             [&](const PointPtr& p) { return p.get() == b[3].get(); }));
    EXPECT_EQ(b[3]->name, QStringLiteral("q"));
    EXPECT_EQ(b[3]->height, 50.0);
}

// A boundary vertex whose survey point was deleted, with a construction point of
// another name and height on the same spot: Open keeps the vertex as it was saved,
// so the next Save writes the same document.
TEST(ProjectDocument, BoundaryVertexOfADeletedPointIsNotTakenByAnotherPointThere)
{
    const QByteArray text = R"({"project_info": {"name": "t", "folder": "/"}, "graphics": {
        "points": [{"name": "1", "east": 412000.125, "north": 6172000.5, "height": 104.2},
                   {"name": "2", "east": 412030.0, "north": 6172000.5, "height": 103.9},
                   {"name": "P1", "east": 412015.0004, "north": 6172020.0, "height": 0.0, "situational": true}],
        "contours": [{"points": [
            {"name": "1", "east": 412000.125, "north": 6172000.5, "height": 104.2},
            {"name": "2", "east": 412030.0, "north": 6172000.5, "height": 103.9},
            {"name": "17", "east": 412015.0, "north": 6172020.0, "height": 105.061}]}]}})";
    const ReadResult first = read_project_document(text, "/");
    ASSERT_EQ(first.model.boundaries.size(), 1u);
    const QByteArray saved = write_project_document(first.model, WriteForm::Save, "2026-01-01 00:00:00");
    const QByteArray again =
        write_project_document(read_project_document(saved, "/").model, WriteForm::Save, "2026-01-01 00:00:00");
    EXPECT_EQ(saved, again);
    const QJsonObject in = QJsonDocument::fromJson(text).object()["graphics"].toObject();
    const QJsonObject out = QJsonDocument::fromJson(saved).object()["graphics"].toObject();
    const QJsonArray vertices = out["contours"].toArray()[0].toObject()["points"].toArray();
    ASSERT_EQ(vertices.size(), 3);
    EXPECT_EQ(vertices[2].toObject()["name"].toString(), QStringLiteral("17"));
    EXPECT_EQ(vertices[2].toObject()["height"].toDouble(), 105.061);
    EXPECT_EQ(out["points"].toArray().size(), in["points"].toArray().size());
}

// Found by the undo-history reopen run (survey 9662): the deleted point's vertex beside an
// imported point of the same name on the same spot, at another height, was taken by that
// point on Open, and the next Save wrote the imported point's height into the boundary.
// A vertex whose height is its point's still takes the point.
TEST(ProjectDocument, BoundaryVertexOfADeletedPointIsNotTakenByItsNamesakeAtAnotherHeight)
{
    const QByteArray text = R"({"project_info": {"name": "t", "folder": "/"}, "graphics": {
        "points": [{"name": "1", "east": 412000.125, "north": 6172000.5, "height": 104.2},
                   {"name": "2", "east": 412030.0, "north": 6172000.5, "height": 103.9},
                   {"name": "17", "east": 412015.0, "north": 6172020.0, "height": 109.32684803645046}],
        "contours": [{"points": [
            {"name": "1", "east": 412000.125, "north": 6172000.5, "height": 104.2},
            {"name": "2", "east": 412030.0, "north": 6172000.5, "height": 103.9},
            {"name": "17", "east": 412015.0, "north": 6172020.0, "height": 106.014}]}]}})";
    const ReadResult first = read_project_document(text, "/");
    ASSERT_EQ(first.model.boundaries.size(), 1u);
    const auto& b = first.model.boundaries[0];
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].get(), first.model.points[0].get());
    EXPECT_EQ(b[1].get(), first.model.points[1].get());
    EXPECT_NE(b[2].get(), first.model.points[2].get());
    EXPECT_EQ(b[2]->height, 106.014);
    const QByteArray saved = write_project_document(first.model, WriteForm::Save, "2026-01-01 00:00:00");
    const QByteArray again =
        write_project_document(read_project_document(saved, "/").model, WriteForm::Save, "2026-01-01 00:00:00");
    EXPECT_EQ(saved, again);
}

// Point names repeat in surveys (two imports both numbering from 1): a TIN vertex that
// gives its position links back to the point of that name at that place, in the plain
// reading and in the parallel one; without a position the later point still wins.
TEST(ProjectDocument, TinVerticesOfRepeatedNamesKeepTheirOwnPoints)
{
    const QByteArray text = R"({"graphics": {
        "points": [{"name": "1", "east": 0, "north": 0, "height": 5},
                   {"name": "2", "east": 10, "north": 0, "height": 6},
                   {"name": "3", "east": 0, "north": 10, "height": 7},
                   {"name": "1", "east": 20, "north": 20, "height": 9}],
        "tin_triangles": [
            {"point_a": {"name": "1", "east": 0, "north": 0, "height": 5},
             "point_b": {"name": "2", "east": 10, "north": 0, "height": 6},
             "point_c": {"name": "3", "east": 0, "north": 10, "height": 7}},
            {"point_a": {"name": "1"}, "point_b": {"name": "2"}, "point_c": {"name": "3"}}
        ]}})";
    for (const bool pieces : {false, true}) {
        SCOPED_TRACE(pieces);
        const std::size_t saved = parallel_array_threshold_bytes;
        parallel_array_threshold_bytes = pieces ? 1 : std::numeric_limits<std::size_t>::max();
        const ReadResult r = read_project_document(text, "/");
        parallel_array_threshold_bytes = saved;
        ASSERT_EQ(r.model.tin_triangles.size(), 2u);
        EXPECT_EQ(r.model.tin_triangles[0][0].get(), r.model.points[0].get());
        EXPECT_EQ(r.model.tin_triangles[1][0].get(), r.model.points[3].get());

        // The writer's own layout, read in parallel runs when forced.
        ProjectModel m;
        m.points = {make_point("1", 0, 0, 5), make_point("2", 0, 10, 6), make_point("3", 10, 0, 7),
                    make_point("1", 20, 20, 9)};
        m.tin_triangles = {TinTriangle{{m.points[0], m.points[1], m.points[2]}},
                           TinTriangle{{m.points[3], m.points[1], m.points[2]}}};
        parallel_array_threshold_bytes = pieces ? 1 : std::numeric_limits<std::size_t>::max();
        const ReadResult w = read_project_document(write_project_document(m, WriteForm::Save, "2000-01-01 00:00:00"), "/");
        parallel_array_threshold_bytes = saved;
        ASSERT_EQ(w.model.tin_triangles.size(), 2u);
        EXPECT_EQ(w.model.tin_triangles[0][0].get(), w.model.points[0].get());
        EXPECT_EQ(w.model.tin_triangles[1][0].get(), w.model.points[3].get());
    }
}

// A point measured twice under one name at one place, once with a description: each
// TIN vertex comes back to its own point, in the plain reading and the parallel one.
TEST(ProjectDocument, TinVerticesOfOneNameAndPlaceKeepTheirOwnDescriptions)
{
    ProjectModel m;
    m.points = {make_point("1", 6172000.0, 412000.0, 101.2), make_point("2", 6172000.0, 412030.0, 101.9),
                make_point("3", 6172025.0, 412015.0, 102.4), make_point("2", 6172000.0, 412030.0, 101.9, "бровка"),
                make_point("4", 6171980.0, 412015.0, 100.7)};
    m.tin_triangles = {TinTriangle{{m.points[0], m.points[1], m.points[2]}},
                       TinTriangle{{m.points[0], m.points[4], m.points[3]}}};
    const QByteArray text = write_project_document(m, WriteForm::Save, "2000-01-01 00:00:00");
    for (const bool pieces : {false, true}) {
        SCOPED_TRACE(pieces);
        const std::size_t saved = parallel_array_threshold_bytes;
        parallel_array_threshold_bytes = pieces ? 1 : std::numeric_limits<std::size_t>::max();
        const ReadResult r = read_project_document(text, "/");
        parallel_array_threshold_bytes = saved;
        ASSERT_EQ(r.model.points.size(), 5u);
        ASSERT_EQ(r.model.tin_triangles.size(), 2u);
        EXPECT_EQ(r.model.tin_triangles[0][1].get(), r.model.points[1].get());
        EXPECT_EQ(r.model.tin_triangles[1][2].get(), r.model.points[3].get());
        const QByteArray again = write_project_document(r.model, WriteForm::Save, "2000-01-01 00:00:00");
        const QJsonObject a = QJsonDocument::fromJson(again).object()["graphics"].toObject();
        const QJsonObject b = QJsonDocument::fromJson(text).object()["graphics"].toObject();
        EXPECT_EQ(a["points"], b["points"]);
        EXPECT_EQ(a["tin_triangles"], b["tin_triangles"]);
    }
}

// A structural line's base vertex is the survey point of its name at its place: a
// copied line's vertex that keeps a survey point's name elsewhere stays where it was
// saved, and of two points of one name the one at the vertex is taken.
TEST(ProjectDocument, StructuralLineBaseVerticesKeepTheirPlaces)
{
    const QByteArray text = R"({"graphics": {
        "points": [{"name": "7", "east": 412000.0, "north": 6172000.0, "height": 101.0},
                   {"name": "8", "east": 412020.0, "north": 6172000.0, "height": 102.0},
                   {"name": "7", "east": 412040.0, "north": 6172010.0, "height": 103.0}],
        "structural_lines": [
            {"base": [{"name": "7", "east": 412000.0, "north": 6172000.0, "height": 101.0},
                      {"name": "8", "east": 412020.0, "north": 6172000.0, "height": 102.0}], "generated": []},
            {"base": [{"name": "7", "east": 412040.0, "north": 6172010.0, "height": 103.0},
                      {"name": "8", "east": 412020.0, "north": 6172035.5, "height": 102.0}], "generated": []}]}})";
    const ReadResult r = read_project_document(text, "/");
    ASSERT_EQ(r.model.structural_lines.size(), 2u);
    const auto& first = std::get<StructuralLine>(r.model.structural_lines[0]).base;
    const auto& copy = std::get<StructuralLine>(r.model.structural_lines[1]).base;
    EXPECT_EQ(first[0].get(), r.model.points[0].get());
    EXPECT_EQ(first[1].get(), r.model.points[1].get());
    EXPECT_EQ(copy[0].get(), r.model.points[2].get()); // the later "7", standing there
    ASSERT_EQ(r.model.points.size(), 3u);              // the free vertex is not listed
    EXPECT_EQ(copy[1]->name, QStringLiteral("8"));
    EXPECT_EQ(copy[1]->north, 6172035.5);
}

// Found by the undo-history reopen runs: a mirrored line's base vertex, a point no longer
// listed, was taken on Open by the merged namesake 1.3e-9 m away (survey 11074), or by a
// namesake on its very spot at another height (survey 14111), and the next Save moved the
// vertex or changed its height. A record with digits below the millimetre (this writer's
// exact coordinates) links only exactly; one rounded to millimetres still takes the
// point of its name within that millimetre; a record of another height is another point.
TEST(ProjectDocument, VertexRecordsOfExactDigitsLinkOnlyExactly)
{
    struct Case {
        const char* what;
        double record_east; // the vertex as the file holds it
        double point_east;  // the listed namesake
        double point_height;
        bool linked;
    };
    const Case cases[] = {
        {"exact digits, namesake a rounding error away", 412090.710226144, 412090.7102261427, 103.0, false},
        {"exact digits, namesake exactly there", 412090.710226144, 412090.710226144, 103.0, true},
        {"exact digits, namesake exactly there at another height", 412090.710226144, 412090.710226144, 96.5, false},
        {"rounded to millimetres, point 0.3 mm away", 412090.71, 412090.7103, 103.0, true},
        {"rounded to millimetres, point 0.3 mm away at another height", 412090.71, 412090.7103, 96.5, false},
        {"rounded to millimetres, point 0.6 mm away", 412090.71, 412090.7106, 103.0, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fmt = [](double v) { return QByteArray::number(v, 'g', 17); };
        const QByteArray vertex = R"({"name": "7", "east": )" + fmt(c.record_east) +
                                  R"(, "north": 6172010.25, "height": 103.0})";
        const QByteArray text = R"({"project_info": {"name": "t", "folder": "/"}, "graphics": {
            "points": [{"name": "8", "east": 412100.0, "north": 6172000.0, "height": 102.0},
                       {"name": "7", "east": )" + fmt(c.point_east) + R"(, "north": 6172010.25, "height": )" +
                                  fmt(c.point_height) + R"(},
                       {"name": "9", "east": 412110.0, "north": 6172020.0, "height": 101.0}],
            "contours": [{"points": [)" + vertex + R"(,
                {"name": "8", "east": 412100.0, "north": 6172000.0, "height": 102.0},
                {"name": "9", "east": 412110.0, "north": 6172020.0, "height": 101.0}]}],
            "structural_lines": [{"base": [)" + vertex + R"(,
                {"name": "8", "east": 412100.0, "north": 6172000.0, "height": 102.0}], "generated": []}]}})";
        const QString path = dir.filePath(QStringLiteral("exact.json"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        const ReadResult r = read_project_file(path);
        ASSERT_EQ(r.model.points.size(), 3u);
        ASSERT_EQ(r.model.boundaries.size(), 1u);
        ASSERT_EQ(r.model.structural_lines.size(), 1u);
        const PointPtr& listed = r.model.points[1];
        const PointPtr& base = std::get<StructuralLine>(r.model.structural_lines[0]).base[0];
        const PointPtr& corner = r.model.boundaries[0][0];
        EXPECT_EQ(base.get() == listed.get(), c.linked);
        EXPECT_EQ(corner.get() == listed.get(), c.linked);
        EXPECT_EQ(std::get<StructuralLine>(r.model.structural_lines[0]).base[1].get(), r.model.points[0].get());
        if (c.linked)
            continue;
        EXPECT_EQ(base->east, c.record_east);
        EXPECT_EQ(corner->east, c.record_east);
        // Saved and opened again, the file reads the same.
        const QByteArray saved = write_project_document(r.model, WriteForm::Save, "2026-01-01 00:00:00");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(saved);
        f.close();
        EXPECT_EQ(write_project_document(read_project_file(path).model, WriteForm::Save, "2026-01-01 00:00:00"), saved);
    }
}

TEST(ProjectDocument, BadRecordsConfinedToTheirList)
{
    const QByteArray text = R"({"graphics": {
        "geodetic_symbols": [{"block_name": "A"}, {"block_name": ""}, 5, {"symbol_id": "x"}],
        "forest_areas": [{"contour": [{"east": 0}, {"east": 1}, {"east": 2}]}, {"contour": [{"east": "bad"}]},
                         {"contour": [{"east": 0}, {"east": 1}, {"east": 3}]}],
        "grid_nodes": [{"east": 1, "north": 2}, {"east": "q"}],
        "scene_object_style_overrides": [{"key": ["point", "1"], "style": {}}, 7],
        "draw_elements": [{"element_type": "line", "data": {}}, {"data": 5}]
    }})";
    const ReadResult r = read_project_document(text, "/");
    EXPECT_EQ(r.model.point_signs[0].size(), 1u);
    // Each bad record is skipped alone, and named with its list.
    EXPECT_EQ(r.model.areas[0].size(), 2u);
    ASSERT_TRUE(r.model.grid_nodes.has_value());
    ASSERT_EQ(r.model.grid_nodes->size(), 1u);
    EXPECT_EQ(r.model.grid_nodes->at(0), QPointF(1, 2));
    EXPECT_EQ(r.model.style_overrides.size(), 1u);
    EXPECT_EQ(r.model.draw_elements.size(), 1u);
    // The 5 among the signs is no sign record, and the two signs without a block cannot
    // be drawn: all three are counted with their list.
    const std::vector<std::pair<QString, int>> skipped = {{"geodetic_symbols", 3}, {"forest_areas", 1},
                                                          {"draw_elements", 1}, {"scene_object_style_overrides", 1},
                                                          {"grid_nodes", 1}};
    EXPECT_EQ(r.model.load_report.per_list(), skipped);
    ASSERT_EQ(r.model.load_report.skipped.size(), 7u);
    EXPECT_EQ(r.model.load_report.skipped[0].index, 1u); // by its position in the file's list
    EXPECT_EQ(r.model.load_report.skipped[1].index, 2u);
    EXPECT_EQ(r.model.load_report.skipped[3].index, 1u);
    // A sign without a block name, or an area of two vertices, is dropped as incomplete.
    for (const char* g : {R"({"graphics": {"geodetic_symbols": [{"block_name": ""}]}})",
                          R"({"graphics": {"forest_areas": [{"contour": [{"east": 0}, {"east": 1}]}]}})"}) {
        const LoadReport report = read_project_document(QByteArray(g), "/").model.load_report;
        ASSERT_EQ(report.skipped.size(), 1u) << g;
        EXPECT_EQ(report.skipped[0].why, LoadReport::Why::incomplete);
    }
}

TEST(ProjectDocument, SafeFileNames)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"../../x", "____x"}, {"a/b\\c", "a_b_c"}, {"C:evil", "C_evil"}, {"plan", "plan"},
        {"", "project"}, {"..", "_"}, {"Участок 1", "Участок 1"}, {"a\nb", "a_b"},
    };
    for (const auto& c : cases) {
        const QString got = safe_project_file_name(QString::fromUtf8(c.in));
        EXPECT_FALSE(got.contains(QLatin1Char('/')));
        EXPECT_FALSE(got.contains(QLatin1String("..")));
        EXPECT_EQ(got, QString::fromUtf8(c.out)) << c.in;
    }
}

TEST(ProjectDocument, StreamedLayoutMatchesThePrettyWriter)
{
    // A TIN large enough to be laid out by several workers in several batches.
    ProjectModel m = sample_model();
    const int side = 270;
    std::vector<PointPtr> grid;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            grid.push_back(make_point(QString::number(r * side + c), 100.0 + r * 0.5, 200.0 + c * 0.5, 0.1 * r));
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            const auto& a = grid[static_cast<std::size_t>(r * side + c)];
            const auto& b = grid[static_cast<std::size_t>(r * side + c + 1)];
            const auto& d = grid[static_cast<std::size_t>((r + 1) * side + c + 1)];
            m.tin_triangles.push_back(TinTriangle{{a, b, d}});
            m.tin_triangles.push_back(TinTriangle{{a, d, b}});
        }
    m.points.insert(m.points.end(), grid.begin(), grid.end());
    ASSERT_GT(m.tin_triangles.size(), 8u * 16384u);

    for (WriteForm form : {WriteForm::Save, WriteForm::SaveAs}) {
        const QByteArray text = write_project_document(m, form, "2026-01-02 03:04:05");
        rapidjson::Document doc;
        json_value::parse_document(text, doc);
        EXPECT_EQ(json_value::write_pretty(doc, 4), text);
        EXPECT_EQ(doc["graphics"]["tin_triangles"].Size(), m.tin_triangles.size());

        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(write_project_document(m, form, "2026-01-02 03:04:05", buf));
        EXPECT_EQ(buf.data(), text);
    }
}

TEST(ProjectDocument, ParallelTinReadingAgreesWithTheSerialReading)
{
    // A grid TIN whose file also names points missing from the point list, and one
    // over-long triangle.
    ProjectModel m;
    const int side = 60;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            m.points.push_back(make_point(QString::number(r * side + c), r * 1.0, c * 1.0, 0.01 * (r + c)));
    auto at = [&](int r, int c) { return m.points[static_cast<std::size_t>(r * side + c)]; };
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            m.tin_triangles.push_back(TinTriangle{{at(r, c), at(r, c + 1), at(r + 1, c + 1)}});
            m.tin_triangles.push_back(TinTriangle{{at(r, c), at(r + 1, c + 1), at(r + 1, c)}});
        }
    auto ghost = make_point("ghost", 10.5, 10.5, 1.0);
    m.tin_triangles.push_back(TinTriangle{{at(10, 10), ghost, at(11, 10)}});
    m.tin_triangles.push_back(TinTriangle{{ghost, at(11, 11), at(10, 11)}});
    m.tin_triangles.push_back(TinTriangle{{at(0, 0), at(0, 1), make_point("far", 5000.0, 5000.0, 0.0)}});
    const QByteArray text = write_project_document(m, WriteForm::Save, "t");

    const std::size_t saved = parallel_array_threshold_bytes;
    parallel_array_threshold_bytes = std::size_t(-1);
    const ReadResult serial = read_project_document(text, "/");
    parallel_array_threshold_bytes = 1024;
    const ReadResult parallel = read_project_document(text, "/");
    EXPECT_TRUE(parallel.read_in_pieces);
    EXPECT_FALSE(serial.read_in_pieces);
    parallel_array_threshold_bytes = saved;

    ASSERT_TRUE(parallel.has_tin);
    ASSERT_EQ(serial.model.points.size(), parallel.model.points.size());
    EXPECT_EQ(parallel.model.points.size(), m.points.size() + 2); // "ghost" once, "far" too
    EXPECT_EQ(parallel.model.points[m.points.size()]->name, QStringLiteral("ghost"));
    EXPECT_DOUBLE_EQ(parallel.model.points[m.points.size()]->east, 10.5);
    ASSERT_EQ(serial.model.tin_triangles.size(), parallel.model.tin_triangles.size());
    EXPECT_EQ(parallel.model.tin_triangles.size(), m.tin_triangles.size()); // the long one kept as saved
    auto index_of = [](const ProjectModel& mm, const Point* p) {
        for (std::size_t i = 0; i < mm.points.size(); ++i)
            if (mm.points[i].get() == p)
                return static_cast<long>(i);
        return -1L;
    };
    for (std::size_t i = 0; i < serial.model.tin_triangles.size(); i += 97)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(index_of(serial.model, serial.model.tin_triangles[i][k].get()),
                      index_of(parallel.model, parallel.model.tin_triangles[i][k].get()));
    // The two triangles naming "ghost" share one new point.
    const auto& last = parallel.model.tin_triangles;
    EXPECT_EQ(last[last.size() - 3][1].get(), last[last.size() - 2][0].get());
    EXPECT_EQ(last.back()[2]->name, QStringLiteral("far"));

    // A bad record inside the TIN is skipped alone (the file is then read whole) and named.
    QByteArray bad = text;
    const int first = bad.indexOf("\"point_b\": {");
    bad.replace(first, 13, "\"point_b\": 7, \"x\": {");
    parallel_array_threshold_bytes = 1024;
    const ReadResult damaged = read_project_document(bad, "/");
    parallel_array_threshold_bytes = saved;
    EXPECT_EQ(damaged.model.tin_triangles.size(), serial.model.tin_triangles.size() - 1);
    ASSERT_EQ(damaged.model.load_report.skipped.size(), 1u);
    EXPECT_EQ(damaged.model.load_report.skipped[0].list, QStringLiteral("tin_triangles"));
    EXPECT_EQ(damaged.model.load_report.skipped[0].index, 0u);
}
