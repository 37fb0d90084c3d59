// GeoJSON builder and model adapter: the files are read back with Python's json.
#include "common/test_support.h"
#include "export/geojson_export.h"
#include "project/project.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// Nested calls build the nested arrays of a geometry: L({1, 2}) is one position, and L({L({1, 2}),
// L({3, 4})}) is a list of two, as a LineString takes.
DataValue L(std::initializer_list<DataValue> items) { return DataValue(DataList(items)); }

// Runs the Python reader on the file and parses what it prints. The check on the exit code does
// not stop the test: after a failure the returned object is simply empty, and the caller's own
// checks on sizes and values fail next.
QJsonObject read_back(const QString& path)
{
    QString out, err;
    const int rc = test_support::run_python(
        {QDir(test_support::scripts_dir()).filePath(QStringLiteral("export/read_geojson.py")), path}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// The depth of the result depends on the geometry: numbers for a Point, positions for a
// LineString, rings for a Polygon. A missing member gives an empty array, so a malformed feature
// shows up as a wrong size and not as a crash.
QJsonArray coords(const QJsonObject& feature) { return feature["geometry"].toObject()["coordinates"].toArray(); }

// QJsonObject sorts its keys, so the order in the file is lost once Qt has parsed the text. The
// reader therefore passes the order along as the array __keys__, and the tests on key order must
// go through this helper.
QStringList keys(const QJsonObject& o)
{
    QStringList k;
    for (const QJsonValue& v : o["__keys__"].toArray())
        k << v.toString();
    return k;
}

// Compares one position number by number. The length counts too, so a position without its height
// fails against three wanted numbers.
void expect_position(const QJsonValue& v, std::vector<double> want)
{
    const QJsonArray a = v.toArray();
    // Guards the indexing of want below. Inside a helper ASSERT leaves just this function, so the
    // calling test goes on to its next line.
    ASSERT_EQ(a.size(), static_cast<int>(want.size()));
    for (int i = 0; i < a.size(); ++i)
        EXPECT_DOUBLE_EQ(a[i].toDouble(), want[static_cast<std::size_t>(i)]) << i;
}

TEST(GeoJsonBuilder, RoundsToSixDecimalsHalfToEvenAndKeepsRealsAsReals)
{
    QTemporaryDir dir;
    GeoJSONExporter ex;
    // At six decimals 1.23456789 becomes 1.234568, and 3.9999999 carries over into the whole part
    // and becomes 4.0.
    ASSERT_TRUE(ex.add_feature("Point", L({1.23456789, 2, 3.9999999}), "L"));
    // Ties of the binary value: 0.0078125 and 0.0234375 are exact, so half to even decides.
    ASSERT_TRUE(ex.add_feature("Point", L({1.0587565, 0.0078125, 0.0234375}), "L"));
    // A position keeps at most three numbers: the fourth is dropped and the feature is still
    // accepted.
    ASSERT_TRUE(ex.add_feature("Point", L({1, 2, 3, 4}), "L"));
    // A pair and a list both serve as positions and may be mixed in one line. The large values
    // check that six decimals survive next to seven whole digits: 7654321.1234564 becomes
    // 7654321.123456.
    ASSERT_TRUE(ex.add_feature("LineString", L({DataValue::pair(7654321.1234564, 1234567.0000005), L({1, 2})}), "L"));
    // Four levels: polygons, rings, positions, numbers. The check further down peels off three of
    // them to reach the first position.
    ASSERT_TRUE(ex.add_feature("MultiPolygon", L({L({L({L({0.1234567, 0}), L({1, 0}), L({1, 1})})})}), "L"));
    const QString path = dir.filePath("a.geojson");
    ASSERT_TRUE(ex.export_to_file(path));
    const QJsonObject doc = read_back(path);
    EXPECT_TRUE(doc["__indent2__"].toBool());
    const QJsonArray f = doc["features"].toArray();
    ASSERT_EQ(f.size(), 5);
    expect_position(coords(f[0].toObject()), {1.234568, 2.0, 4.0});
    // 0.0078125 lies exactly between 0.007812 and 0.007813 and goes down to the even 2, while
    // 0.0234375 goes up to the even 8. 1.0587565 has no exact binary form, so it is no tie and
    // goes to 1.058757, where half to even on the decimal text would give 1.058756.
    expect_position(coords(f[1].toObject()), {1.058757, 0.007812, 0.023438});
    expect_position(coords(f[2].toObject()), {1.0, 2.0, 3.0});
    expect_position(coords(f[3].toObject())[0], {7654321.123456, 1234567.0});
    expect_position(coords(f[4].toObject())[0].toArray()[0].toArray()[0], {0.123457, 0.0});
    // QJsonValue gives 2 and 2.0 as the same double, so the difference cannot be seen from here.
    // The Python reader, which tells int from float, reports it as a flag on each feature.
    for (const QJsonValue& v : f)
        EXPECT_TRUE(v.toObject()["__all_float__"].toBool());
}

TEST(GeoJsonBuilder, RefusesWrongTypesAndShapes)
{
    GeoJSONExporter ex;
    const DataValue p = L({1, 2});
    struct Case {
        const char* type;
        DataValue coords;
    };
    // In order: a type name in the wrong case, a type that is not supported, a position of one
    // number, a numeric string in place of a number, a line of one position, a polygon without
    // rings, a ring of two positions, a polygon without rings inside a MultiPolygon, and a plain
    // number instead of a list.
    const std::vector<Case> refused = {
        {"point", p},
        {"MultiLineString", L({p, p})},
        {"Point", L({1})},
        {"Point", L({1, "2"})},
        {"LineString", L({p})},
        {"Polygon", L({})},
        {"Polygon", L({L({p, p})})},
        {"MultiPolygon", L({L({})})},
        {"LineString", DataValue(3.0)},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(ex.add_feature(c.type, c.coords, "L")) << c.type;
    // One exporter takes the whole table, so a count of zero shows that no refusal left a partly
    // built feature behind.
    EXPECT_EQ(ex.get_feature_count(), 0u);
    // A ring of three unclosed positions passes and stays unclosed.
    EXPECT_TRUE(ex.add_feature("Polygon", L({L({p, L({2, 2}), L({3, 1})})}), "L"));
    EXPECT_EQ(ex.features.back().coordinates().as_list()[0].as_list().size(), 3u);
}

TEST(GeoJsonBuilder, PropertiesStartWithLayerAndOverridesKeepTheirPlace)
{
    QTemporaryDir dir;
    // With both optional arguments absent the metadata still has its defaults, checked below: the
    // author is Teskar and crs is null.
    GeoJSONExporter ex(std::nullopt, 6, std::nullopt);
    // The extra properties are merged over the standard ones. "layer" is already there, so its
    // value changes but it stays first; "z" and "a" are new and follow in the order given, which
    // makes layer, type, name, z, a.
    ASSERT_TRUE(ex.add_feature("Point", L({1, 2}), "Roads", QStringLiteral("kind"), QStringLiteral("Опора"),
                               DataMap{{"z", 1}, {"layer", "Override"}, {"a", "б"}}));
    // Null strings for type and name leave those properties out, while "layer" is written even
    // when it is empty.
    ASSERT_TRUE(ex.add_feature("Point", L({1, 2}), "", QString(), QString()));
    const QString path = dir.filePath("p.geojson");
    ASSERT_TRUE(ex.export_to_file(path));
    const QJsonObject doc = read_back(path);
    EXPECT_EQ(keys(doc), (QStringList{"type", "features", "metadata"}));
    const QJsonObject f0 = doc["features"].toArray()[0].toObject();
    EXPECT_EQ(keys(f0), (QStringList{"type", "geometry", "properties"}));
    const QJsonObject props = f0["properties"].toObject();
    EXPECT_EQ(keys(props), (QStringList{"layer", "type", "name", "z", "a"}));
    EXPECT_EQ(props["layer"].toString(), "Override");
    EXPECT_EQ(props["name"].toString(), QString::fromUtf8("Опора"));
    EXPECT_EQ(keys(doc["features"].toArray()[1].toObject()["properties"].toObject()), QStringList{"layer"});
    const QJsonObject meta = doc["metadata"].toObject();
    EXPECT_EQ(meta["author"].toString(), "Teskar");
    // isNull is true for a JSON null and false for a missing key, so this also proves that crs is
    // present.
    EXPECT_TRUE(meta["crs"].isNull());
    // Local form of an ISO time: the six-digit fraction may be absent, and since the pattern is
    // anchored at the end, a zone suffix would fail.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{6})?$")
                    .match(meta["created"].toString())
                    .hasMatch())
        << meta["created"].toString().toStdString();
    // Non-ASCII text is written as itself.
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("Опора"));
}

TEST(GeoJsonBuilder, WritingToAMissingFolderFailsAndKeepsTheFeatures)
{
    QTemporaryDir dir;
    GeoJSONExporter ex;
    ASSERT_TRUE(ex.add_feature("Point", L({1, 2}), "L"));
    // Nothing creates the folder "missing", so the write must fail. The same exporter then saves
    // to a valid path, which shows that a failed export can be retried without adding the features
    // again.
    EXPECT_FALSE(ex.export_to_file(dir.filePath("missing/a.geojson")));
    EXPECT_EQ(ex.get_feature_count(), 1u);
    EXPECT_TRUE(ex.export_to_file(dir.filePath("a.geojson")));
}

// --- model adapter ---

PointPtr pt(const QString& name, double e, double n, double h, const QString& ann = QString())
{
    // The order changes here: pt takes east before north, but Point is built with north first.
    // Swapping these arguments would mirror the survey, as the exported positions are (east,
    // north, height).
    return std::make_shared<Point>(name, n, e, h, ann);
}

// Picks the features by their "layer" property and keeps the order of the document, which the
// tests rely on when they index the result.
std::vector<QJsonObject> on_layer(const QJsonObject& doc, const QString& layer)
{
    std::vector<QJsonObject> out;
    for (const QJsonValue& v : doc["features"].toArray())
        if (v.toObject()["properties"].toObject()["layer"].toString() == layer)
            out.push_back(v.toObject());
    return out;
}

TEST(GeoJsonBuilder, LargeCollectionKeepsEveryFeatureInOrder)
{
    // Enough features to be laid out in several batches and rounds: none lost, doubled or
    // moved, and the separators between batches are the array's own.
    QTemporaryDir dir;
    GeoJSONExporter ex;
    const int n = 20000;
    // Each third feature, starting with 0, is a line and the others are points, so both shapes are
    // mixed throughout. The name carries the index, which lets the loop below find a lost, doubled
    // or moved feature.
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(ex.add_feature(i % 3 ? "Point" : "LineString",
                                   i % 3 ? L({472300.0 + i * 0.001, 2201200.5, 150.25})
                                         : L({L({472300.0 + i * 0.001, 0}), L({1, 2})}),
                                   "L", std::nullopt, QString::number(i)));
    const QString path = dir.filePath("big.geojson");
    ASSERT_TRUE(ex.export_to_file(path));
    const QJsonObject doc = read_back(path);
    EXPECT_TRUE(doc["__indent2__"].toBool());
    const QJsonArray f = doc["features"].toArray();
    ASSERT_EQ(f.size(), n);
    for (int i = 0; i < n; ++i) {
        const QJsonObject o = f[i].toObject();
        ASSERT_EQ(o["properties"].toObject()["name"].toString(), QString::number(i)) << i;
        const QJsonArray c = coords(o);
        // A line's coordinates are one level deeper than a point's, so its first position is taken
        // before its first number.
        const double x = (i % 3 ? c : c[0].toArray())[0].toDouble();
        // Neighbours differ by 0.001, so a tolerance of 1e-7 cannot mistake one for the next.
        ASSERT_NEAR(x, 472300.0 + i * 0.001, 1e-7) << i;
    }
    // The streamed file and the document in memory are the same text.
    const QRegularExpression created(QStringLiteral("\"created\": \"[^\"]*\""));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).replace(created, QString()),
              QString::fromUtf8(ex.document()).replace(created, QString()));
}

TEST(GeoJsonModel, EmptyModelGivesNoFeaturesAndNullCrs)
{
    QTemporaryDir dir;
    Project project;
    const QString path = dir.filePath("m.geojson");
    // An empty project is not an error: the export succeeds and writes a valid collection with an
    // empty feature list.
    ASSERT_TRUE(export_model_to_geojson(project, path));
    const QJsonObject doc = read_back(path);
    EXPECT_TRUE(doc["features"].toArray().isEmpty());
    EXPECT_TRUE(doc["metadata"].toObject()["crs"].isNull());
    EXPECT_EQ(doc["metadata"].toObject()["author"].toString(), "Teskar");
}

TEST(GeoJsonModel, GridCrossesFollowTheSurveyScale)
{
    struct Case {
        const char* scale;
        // Half an arm is 0.003 of the scale number: 500 gives 1.5 and 2000 gives 6. Empty or
        // unreadable text counts as 1000, but "0" does not: it gives 0.003, the size for a scale
        // of 1.
        double half;
    } cases[] = {{"1000", 3.0}, {"500", 1.5}, {"", 3.0}, {"abc", 3.0}, {"0", 0.003}, {"2000", 6.0}};
    for (const Case& c : cases) {
        QTemporaryDir dir;
        Project project;
        project.survey_scale = c.scale;
        project.grid_nodes = std::vector<GridNode>{GridNode(100, 200)};
        const QString path = dir.filePath("g.geojson");
        ASSERT_TRUE(export_model_to_geojson(project, path));
        const std::vector<QJsonObject> grid = on_layer(read_back(path), "Grid");
        // One node gives two lines through its centre, first the one along x and then the one
        // along y, both at height 0.
        ASSERT_EQ(grid.size(), 2u) << c.scale;
        expect_position(coords(grid[0])[0], {100 - c.half, 200, 0});
        expect_position(coords(grid[0])[1], {100 + c.half, 200, 0});
        expect_position(coords(grid[1])[0], {100, 200 - c.half, 0});
        expect_position(coords(grid[1])[1], {100, 200 + c.half, 0});
        for (const QJsonObject& g : grid)
            EXPECT_EQ(g["properties"].toObject()["symbol"].toString(), "grid_cross");
    }
}

TEST(GeoJsonModel, SurveyLayersInPlanMetres)
{
    QTemporaryDir dir;
    Project project;
    project.msk_name = QString::fromUtf8("МСК-50 зона 2");
    const PointPtr a = pt("1", 2201234.5, 472345.25, 150.5, "опора"), b = pt("", 2201240, 472350, 151),
                   c = pt("3", 2201236, 472360, 152), stray = pt("0", 0, 0, 0);
    project.points.assign({a, b, c, stray});
    project.completed_contours.assign({{a, b, c, stray}, {a, b}});
    // A triangle has three corners, but a polygon ring must end where it starts. The ring below
    // therefore has four positions, the last equal to the first.
    project.tin_triangles.assign({TinTriangle{{a, b, c}}});
    // The flag at the end sends a contour to the layer Index or Contour. The first contour has two
    // lines, but one has a single point and cannot be drawn, so Index holds one feature. The
    // contour's height becomes the third number of each position.
    project.elevation_contours.assign(
        {ElevationContour{150.5, {{QPointF(2201234, 472346), QPointF(2201235, 472347)}, {QPointF(1, 1)}}, true},
         ElevationContour{151.0, {{QPointF(2201234, 472348), QPointF(2201236, 472349)}}, false}});
    // The structural line gives one feature from its first list, a to c; the lone point of the
    // second list makes no line. The cliff entry has no points and gives nothing.
    project.structural_lines.assign({StructuralLineEntry(StructuralLine{{a, c}, {b}}),
                                     StructuralLineEntry(CliffStructuralLine{})});
    const QString path = dir.filePath("s.geojson");
    ASSERT_TRUE(export_model_to_geojson(project, path));
    const QJsonObject doc = read_back(path);
    EXPECT_EQ(doc["metadata"].toObject()["crs"].toString(), QString::fromUtf8("МСК-50 зона 2"));

    const auto points = on_layer(doc, "Points");
    ASSERT_EQ(points.size(), 4u);
    expect_position(coords(points[0]), {2201234.5, 472345.25, 150.5});
    EXPECT_EQ(keys(points[0]["properties"].toObject()), (QStringList{"layer", "name", "description"}));
    // This point has neither a name nor an annotation, and such empty texts are left out instead
    // of being written as empty properties.
    EXPECT_EQ(keys(points[1]["properties"].toObject()), QStringList{"layer"});

    const auto boundary = on_layer(doc, "Boundary");
    ASSERT_EQ(boundary.size(), 2u);
    // Four positions directly at the top level mean a line; a polygon would have its rings there.
    EXPECT_EQ(coords(boundary[0]).size(), 4);
    const auto tin = on_layer(doc, "TIN_surface");
    ASSERT_EQ(tin.size(), 1u);
    const QJsonArray ring = coords(tin[0])[0].toArray();
    ASSERT_EQ(ring.size(), 4);
    EXPECT_EQ(ring[0], ring[3]);
    EXPECT_EQ(tin[0]["properties"].toObject()["color"].toString(), "#808080");

    const auto index = on_layer(doc, "Index");
    ASSERT_EQ(index.size(), 1u);
    for (const QJsonValue& p : coords(index[0]))
        EXPECT_EQ(p.toArray()[2].toDouble(), 150.5);
    EXPECT_EQ(on_layer(doc, "Contour").size(), 1u);
    const auto structural = on_layer(doc, "Structural");
    ASSERT_EQ(structural.size(), 1u);
    EXPECT_EQ(coords(structural[0]).size(), 2);
}

DrawElementPtr element(const QString& type, DataMap data, const QString& layer = QStringLiteral("Draw"))
{
    return std::make_shared<DrawElement>(type, std::move(data), layer);
}

TEST(GeoJsonModel, DrawingElementsByType)
{
    QTemporaryDir dir;
    Project project;
    auto hidden = element("line", {{"p1", DataValue::pair(0, 0)}, {"p2", DataValue::pair(1, 1)}});
    // The element itself is well formed, so its absence from the file can come only from this
    // flag.
    hidden->draw = false;
    // Nine elements give six features: one on Roads, three on Draw and two on Annotations. The
    // circle of radius 0 and the hidden line are among those left out, and leaving them out does
    // not fail the export.
    project.draw_elements.assign({
        element("line", {{"p1", DataValue::pair(10, 20)}, {"p2", L({30, 40, 5})}}, "Roads"),
        element("circle", {{"center", DataValue::pair(100, 100)}, {"radius", 2.0}}),
        element("circle", {{"center", DataValue::pair(100, 100)}, {"radius", 0.0}}),
        element("text", {{"position", DataValue::pair(5, 6)}, {"text", "Дом"}}),
        element("aligned_dimension", {{"p1", DataValue::pair(0, 0)}, {"p2", DataValue::pair(3, 0)}}),
        element("coord_leader", {{"point", DataValue::pair(1000, 2000)},
                                 {"text_position", DataValue::pair(1010, 2010)},
                                 {"leader_end_pos", DataValue::pair(1005, 2003)}}),
        element("arc", {{"center", DataValue::pair(0, 0)}, {"radius", 10.0}, {"start_angle", 0.0},
                        {"end_angle", 90.0}}),
        element("floor_height_mark", {{"position", DataValue::pair(7, 8)}}),
        hidden,
    });
    const QString path = dir.filePath("d.geojson");
    ASSERT_TRUE(export_model_to_geojson(project, path));
    const QJsonObject doc = read_back(path);
    ASSERT_EQ(doc["features"].toArray().size(), 6);

    const auto roads = on_layer(doc, "Roads");
    ASSERT_EQ(roads.size(), 1u);
    // The end given as a list of three keeps its own height 5, while ends given as pairs are
    // written with height 0.
    expect_position(coords(roads[0])[1], {30, 40, 5});
    EXPECT_EQ(keys(roads[0]["properties"].toObject()), (QStringList{"layer", "element_type"}));

    const auto draw = on_layer(doc, "Draw");
    ASSERT_EQ(draw.size(), 3u); // circle, text, arc
    EXPECT_EQ(coords(draw[0])[0].toArray().size(), 33);
    EXPECT_EQ(draw[1]["properties"].toObject()["text"].toString(), QString::fromUtf8("Дом"));
    EXPECT_EQ(draw[1]["properties"].toObject()["rotation"].toDouble(), 0.0);
    EXPECT_EQ(coords(draw[2]).size(), 19); // 90 degrees in 18 steps
    // The last position of the arc is at 90 degrees on a radius of 10. In doubles the cosine there
    // is about 6e-17 and not 0, so the comparison with 0 holds because the builder rounds to six
    // decimals.
    expect_position(coords(draw[2])[18], {0, 10, 0});

    const auto ann = on_layer(doc, "Annotations");
    ASSERT_EQ(ann.size(), 2u);
    EXPECT_EQ(ann[0]["geometry"].toObject()["type"].toString(), "LineString");
    EXPECT_EQ(ann[0]["properties"].toObject()["element_type"].toString(), "coord_leader");
    expect_position(coords(ann[0])[0], {1000, 2000, 0});
    // The leader ends at leader_end_pos (1005, 2003) and not at text_position (1010, 2010).
    expect_position(coords(ann[0])[1], {1005, 2003, 0});
    EXPECT_EQ(ann[1]["geometry"].toObject()["type"].toString(), "Point");
}

TEST(GeoJsonModel, PointInPolyCountsCrossings)
{
    // The corners are not closed by repeating the first one, so the function has to join the last
    // to the first itself. A ray from (5, 5) crosses one edge, an odd number, which means inside;
    // from (15, 5) it crosses none or two.
    const std::vector<PointPtr> square{pt("a", 0, 0, 0), pt("b", 10, 0, 0), pt("c", 10, 10, 0), pt("d", 0, 10, 0)};
    EXPECT_TRUE(_point_in_poly(5, 5, square));
    EXPECT_FALSE(_point_in_poly(15, 5, square));
    EXPECT_FALSE(_point_in_poly(5, -1, square));
}

} // namespace

// A drawing element whose coordinate is not a number is left out and counted, not drawn
// to (0, 0); a good one beside it is written.
TEST(GeoJsonModel, MalformedElementCoordinatesAreSkippedAndCounted)
{
    QTemporaryDir dir;
    Project project;
    const DataValue bad(DataList{DataValue(500000), DataValue("x")});
    // One end of this line is good. The element must still be dropped as a whole, not drawn with
    // the end it has.
    DataMap broken{{"p1", DataValue::pair(7400000.0, 6172000.0)}, {"p2", bad}};
    DataMap good{{"p1", DataValue::pair(7400000.0, 6172000.0)}, {"p2", DataValue::pair(7400010.0, 6172005.0)}};
    project.draw_elements.push_back(std::make_shared<DrawElement>("line", broken));
    // Both points are bad, yet the element adds one to the count: skipped is 2 for this polyline
    // and the broken line, not 3 for the bad coordinates.
    project.draw_elements.push_back(std::make_shared<DrawElement>("polyline", DataMap{{"points", DataList{bad, bad}}}));
    project.draw_elements.push_back(std::make_shared<DrawElement>("line", good));
    const QString path = dir.filePath("e.geojson");
    // Starts at a value no count can have, so the check shows that the export really wrote the
    // number. Skipped elements do not make the export return false.
    int skipped = -1;
    ASSERT_TRUE(export_model_to_geojson(project, path, &skipped));
    EXPECT_EQ(skipped, 2);
    const std::vector<QJsonObject> drawn = on_layer(read_back(path), "Draw");
    ASSERT_EQ(drawn.size(), 1u);
    expect_position(coords(drawn[0])[1], {7400010, 6172005, 0});
}
