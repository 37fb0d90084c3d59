// Standalone symbols service (list, DXF and JSON files) and the project DXF export
// service, checked against ezdxf and Python's json reader.
#include "common/test_support.h"
#include "log_capture.h"
#include "standalone/dxf_export_service.h"
#include "standalone/symbols_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

class ServiceFiles : public ::testing::Test {
protected:
    // A fatal failure in here makes gtest skip the test body, so no test writes files without a
    // valid directory.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // This changes the variable for the whole process and nothing sets it back, so a test that
        // depends on HOME has to set it for itself.
        qputenv("HOME", dir.path().toUtf8());
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Reading the entities also validates the file. The checks are EXPECT because ASSERT can't be
    // used in a function that returns a value, so after a failed check the entities are still
    // returned and compared.
    static QJsonArray entities(const QString& file)
    {
        const QJsonObject e = test_support::check_dxf_with_ezdxf(file);
        EXPECT_TRUE(e[QStringLiteral("strict_ok")].toBool());
        EXPECT_TRUE(e[QStringLiteral("audit_errors")].toArray().isEmpty()) << QJsonDocument(e).toJson().toStdString();
        return e[QStringLiteral("entities")].toArray();
    }
    // JSON array equality has no tolerance, so a coordinate compared through this must come back
    // from the file as exactly the same double.
    static QJsonArray xyz(double x, double y, double z) { return QJsonArray{x, y, z}; }
    QTemporaryDir dir;
};

DataValue v3(double x, double y, double z)
{
    return DataList{x, y, z};
}

// Without a name the map has no "name" key at all, rather than an empty one. The project export
// test uses this to get one point with a height text only and one with both texts.
DataValue point_map(double e, double n, double h, const char* name = nullptr)
{
    DataMap m{{QStringLiteral("east"), e}, {QStringLiteral("north"), n}, {QStringLiteral("height"), h}};
    if (name)
        m.set(QStringLiteral("name"), QString::fromUtf8(name));
    return m;
}

// Error messages end in a text that depends on the cause, so only the level and the fixed
// beginning are compared.
bool has_prefix(const QStringList& log, const QString& prefix)
{
    return std::any_of(log.begin(), log.end(), [&](const QString& m) { return m.startsWith(prefix); });
}

} // namespace

TEST(StandaloneSymbols, DefinitionsAddRemoveAndFilters)
{
    // The capture has to exist before the service, because the count of loaded definitions is
    // logged during construction.
    LogCapture log("teskar.standalone.symbols");
    TopographicSymbolsService s;
    EXPECT_TRUE(log.contains(QStringLiteral("info|Загружено 9 определений условных знаков")));
    EXPECT_EQ(s.get_available_symbol_types(),
              (QStringList{"forest", "grass", "bushes", "lawn", "cliff", "rock", "slope_unfortified", "slope_fortified",
                           "stones"}));
    const auto forest = s.add_symbol(QStringLiteral("forest"), {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}});
    ASSERT_TRUE(forest);
    EXPECT_EQ(forest->name, QStringLiteral("Лес"));
    EXPECT_EQ(forest->category, QStringLiteral("vegetation"));
    EXPECT_EQ(forest->symbol_type, QStringLiteral("area"));
    EXPECT_EQ(forest->color, 3);
    EXPECT_EQ(forest->layer, QStringLiteral("TOPOGRAPHIC_SYMBOLS"));
    EXPECT_EQ(forest->to_string(), QStringLiteral("TopographicSymbol(Лес, area, 3 points)"));
    // An unknown type gives an empty result and an error line, and nothing is stored: the list
    // still holds only the forest.
    EXPECT_FALSE(s.add_symbol(QStringLiteral("road"), {{0, 0, 0}}));
    EXPECT_TRUE(log.contains(QStringLiteral("critical|Неизвестный тип условного знака: road")));
    EXPECT_EQ(s.symbols.size(), 1u);

    // This symbol differs from the first only by its one property, which is how the removal check
    // below tells the two apart.
    s.add_symbol(QStringLiteral("forest"), {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}},
                 DataMap{{QStringLiteral("id"), 2}});
    s.add_symbol(QStringLiteral("rock"), {{5, 5, 1}});
    // The filter compares the geometry kind and not the definition key, so "forest" finds nothing
    // while "area" finds both forests.
    EXPECT_TRUE(s.get_symbols_by_type(QStringLiteral("forest")).empty());
    EXPECT_EQ(s.get_symbols_by_type(QStringLiteral("area")).size(), 2u);
    EXPECT_EQ(s.get_symbols_by_category(QStringLiteral("relief")).size(), 1u);

    // Equal symbols: the first goes, the second stays.
    s.symbols.push_back(*forest);
    // Before the call the list is forest, forest with id, rock, forest. Removing the first match
    // leaves forest with id, rock, forest, so index 0 has one property and index 2 equals the
    // removed symbol.
    EXPECT_TRUE(s.remove_symbol(*forest));
    ASSERT_EQ(s.symbols.size(), 3u);
    EXPECT_EQ(s.symbols[0].properties.size(), 1u);
    EXPECT_EQ(s.symbols[2], *forest);
    // Equality covers the colour too, so a copy that differs only there matches nothing and the
    // removal returns false.
    TopographicSymbol other = *forest;
    other.color = 9;
    EXPECT_FALSE(s.remove_symbol(other));

    const DataMap st = s.get_statistics();
    EXPECT_EQ(st.value(QStringLiteral("total_symbols"), 0).as_int(), 3);
    // The three symbols left are two areas and the rock, so there are two kinds and "area" has a
    // count of 2.
    const DataMap types = st.value(QStringLiteral("types"), DataMap{}).as_map();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types.entries()[0].first, QStringLiteral("area"));
    EXPECT_EQ(types.entries()[0].second.as_int(), 2);
    // This counts the loaded definitions, not the kinds present among the stored symbols.
    EXPECT_EQ(st.value(QStringLiteral("available_types"), 0).as_int(), 9);
}

TEST_F(ServiceFiles, SymbolsToDxf)
{
    TopographicSymbolsService s;
    s.add_symbol(QStringLiteral("stones"), {{512000, 6234000, 1}, {512010, 6234000, 2}, {512000, 6234010, 3}});
    s.add_symbol(QStringLiteral("rock"), {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    s.add_symbol(QStringLiteral("cliff"), {{0, 0, 0}, {5, 0, 1}});
    s.add_symbol(QStringLiteral("cliff"), {{0, 0, 0}}); // too few: nothing
    ASSERT_TRUE(s.export_symbols_to_dxf(path("s.dxf")));
    const QJsonArray e = entities(path("s.dxf"));
    // The stones give an outline and a hatch, the rock one point for each of its three
    // coordinates, and the longer cliff one line: 2 + 3 + 1 = 6.
    ASSERT_EQ(e.size(), 6);
    const QJsonObject outline = e[0].toObject();
    EXPECT_EQ(outline[QStringLiteral("type")].toString(), QStringLiteral("POLYLINE"));
    EXPECT_EQ(outline[QStringLiteral("layer")].toString(), QStringLiteral("TOPOGRAPHIC_SYMBOLS"));
    EXPECT_EQ(outline[QStringLiteral("color")].toInt(), 7);
    const QJsonArray ov = outline[QStringLiteral("vertices")].toArray();
    // The ring is closed by writing the first vertex again, so three coordinates give four
    // vertices.
    ASSERT_EQ(ov.size(), 4);
    EXPECT_EQ(ov[3], ov[0]);
    const QJsonObject hatch = e[1].toObject();
    EXPECT_EQ(hatch[QStringLiteral("type")].toString(), QStringLiteral("HATCH"));
    // Only the outline is put on the symbol layer. The hatch stays on layer 0, so switching the
    // symbol layer off does not hide it.
    EXPECT_EQ(hatch[QStringLiteral("layer")].toString(), QStringLiteral("0"));
    // Hatch paths are flat, hence pairs without a height. The minimum of three leaves open whether
    // the reader lists a closing vertex as well.
    const QJsonArray path0 = hatch[QStringLiteral("paths")].toArray()[0].toArray();
    ASSERT_GE(path0.size(), 3);
    EXPECT_EQ(path0[1], (QJsonArray{512010.0, 6234000.0}));
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(e[i].toObject()[QStringLiteral("type")].toString(), QStringLiteral("POINT"));
    // An open symbol keeps its two vertices, with no closing one added.
    EXPECT_EQ(e[5].toObject()[QStringLiteral("vertices")].toArray().size(), 2);
}

TEST_F(ServiceFiles, SymbolsJsonRoundTripAndAllOrNothingImport)
{
    TopographicSymbolsService s;
    // The values are chosen to be awkward: large survey coordinates, 101.2, which has no exact
    // binary form, and a non-Latin key with an emoji value. Together with the 1e-5 below they show
    // whether digits or characters are lost on the way.
    s.add_symbol(QStringLiteral("forest"), {{512000.125, 6234000.5, 101.2}, {1, 0, 0}, {0, 1, 0}},
                 DataMap{{QStringLiteral("порода"), QStringLiteral("ель ✔️")}, {QStringLiteral("n"), 3}});
    s.add_symbol(QStringLiteral("cliff"), {{0, 0, 0}, {1e-5, 2, 3}});
    ASSERT_TRUE(s.export_symbols_to_json(path("s.json")));
    // The raw bytes are read because a JSON parser would hide what is checked here: unescaped
    // UTF-8 and the two-space indentation.
    QFile f(path("s.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(QStringLiteral("\"Лес\"").toUtf8())); // written as it is
    EXPECT_TRUE(bytes.contains("\n  {\n    \"name\""));
    QString out, err;
    // A second, independent reader takes the file, so a mistake shared by the service's own export
    // and import would still show.
    ASSERT_EQ(test_support::run_python({QStringLiteral("-c"),
                                        QStringLiteral("import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
                                                       "print(d[0]['properties']['порода'], d[1]['coordinates'][1][0], "
                                                       "d[0]['color'])"),
                                        path("s.json")},
                                       &out, &err),
              0)
        << err.toStdString();
    // Python prints 0.00001 as 1e-05, and the 3 is the forest's colour. Trimming removes the line
    // end added by print.
    EXPECT_EQ(out.trimmed(), QStringLiteral("ель ✔️ 1e-05 3"));

    TopographicSymbolsService back;
    ASSERT_TRUE(back.import_symbols_from_json(path("s.json")));
    EXPECT_EQ(back.symbols, s.symbols);

    // The second object lacks "name": nothing of the file is taken.
    QFile bad(path("bad.json"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The first object is complete, so an import that stored symbols while reading would leave "A"
    // behind before it failed on the second.
    bad.write(R"([{"name": "A", "category": "c", "symbol_type": "point", "coordinates": [[1, 2, 3]]},
                  {"category": "c", "symbol_type": "point", "coordinates": []}])");
    bad.close();
    LogCapture log("teskar.standalone.symbols");
    EXPECT_FALSE(back.import_symbols_from_json(path("bad.json")));
    EXPECT_TRUE(has_prefix(log.messages, QStringLiteral("critical|Ошибка при импорте условных знаков из JSON: ")));
    // The symbols of the first service serve as the expected value, so this comparison has to come
    // before they are changed below.
    EXPECT_EQ(back.symbols, s.symbols);

    // A property JSON can't express fails the export and leaves no file.
    s.symbols[0].properties.set(QStringLiteral("bad"), std::nan(""));
    EXPECT_FALSE(s.export_symbols_to_json(path("nan.json")));
    EXPECT_FALSE(QFile::exists(path("nan.json")));
    EXPECT_TRUE(has_prefix(log.messages, QStringLiteral("critical|Ошибка при экспорте условных знаков в JSON: ")));
}

TEST_F(ServiceFiles, ProjectExportEmptyAndInfoOnly)
{
    DXFExportService x;
    // An empty project is still a success: the file has its layers and no entities.
    ASSERT_TRUE(x.export_project_to_dxf(path("empty.dxf"), DataMap{}));
    // The checker is called directly because the layer table is needed too, and the fixture's
    // helper returns only the entities.
    const QJsonObject e = test_support::check_dxf_with_ezdxf(path("empty.dxf"));
    EXPECT_TRUE(e[QStringLiteral("audit_errors")].toArray().isEmpty());
    EXPECT_TRUE(e[QStringLiteral("entities")].toArray().isEmpty());
    const QJsonObject layers = e[QStringLiteral("layers")].toObject();
    const std::vector<std::pair<const char*, int>> want = {{"POINTS", 1},   {"CONTOURS", 2}, {"TIN_TRIANGLES", 3},
                                                           {"BOUNDARY", 4}, {"TOPOGRAPHIC_SYMBOLS", 5},
                                                           {"TEXT", 7},     {"DIMENSIONS", 6}};
    for (const auto& [name, colour] : want) {
        ASSERT_TRUE(layers.contains(QString::fromLatin1(name))) << name;
        EXPECT_EQ(layers[QString::fromLatin1(name)].toObject()[QStringLiteral("color")].toInt(), colour) << name;
        // The spelling of the line type may differ in case between writers, so it is compared in
        // upper case.
        EXPECT_EQ(layers[QString::fromLatin1(name)].toObject()[QStringLiteral("linetype")].toString().toUpper(),
                  QStringLiteral("CONTINUOUS"));
    }

    // The presence of the key decides, not its content: an empty map still gives the creation
    // line, while the export without the key wrote no text.
    ASSERT_TRUE(x.export_project_to_dxf(path("info.dxf"), DataMap{{QStringLiteral("project_info"), DataMap{}}}));
    const QJsonArray info = entities(path("info.dxf"));
    ASSERT_EQ(info.size(), 1);
    const QJsonObject t = info[0].toObject();
    // The time comes from the clock, so only its shape can be checked, for example 2000-01-31
    // 09:05:00.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Создан: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(t[QStringLiteral("text")].toString())
                    .hasMatch())
        << t[QStringLiteral("text")].toString().toStdString();
    // The line stands at y = -8 although it is the only one written; it does not move up to take
    // the place of the absent ones.
    EXPECT_EQ(t[QStringLiteral("insert")], xyz(0, -8, 0));
    EXPECT_EQ(t[QStringLiteral("height")].toDouble(), 1.5);
    EXPECT_EQ(t[QStringLiteral("layer")].toString(), QStringLiteral("TEXT"));
}

TEST_F(ServiceFiles, ProjectExportEveryStep)
{
    // The input mixes both coordinate forms on purpose: points and outlines are maps with named
    // fields, while TIN, symbols and boundary are plain lists of three numbers.
    DataMap data{
        {QStringLiteral("project_info"),
         DataMap{{QStringLiteral("name"), QStringLiteral("Участок 7")}, {QStringLiteral("survey_scale"), 500}}},
        {QStringLiteral("points"), DataList{point_map(100, 200, 50.456), point_map(512000, 6234000, 101.125, "Репер")}},
        {QStringLiteral("contours"),
         DataList{DataList{point_map(0, 0, 10), point_map(10, 0, 10)}, DataList{point_map(5, 5, 11)}}},
        {QStringLiteral("tin_data"),
         DataMap{{QStringLiteral("triangles"), DataList{DataList{v3(0, 0, 1), v3(10, 0, 2), v3(0, 10, 3)}}},
                 {QStringLiteral("contours"), DataList{DataList{v3(1, 1, 1.5), v3(2, 1, 1.5)}}}}},
        {QStringLiteral("symbols"),
         DataList{DataMap{{QStringLiteral("coordinates"), DataList{v3(3, 3, 0)}}, {QStringLiteral("color"), 9}},
                  DataMap{{QStringLiteral("symbol_type"), QStringLiteral("area")},
                          {QStringLiteral("coordinates"), DataList{v3(0, 0, 0), v3(6, 0, 3)}},
                          {QStringLiteral("name"), QStringLiteral("Газон")}},
                  DataMap{{QStringLiteral("symbol_type"), QStringLiteral("area")},
                          {QStringLiteral("coordinates"), DataList{v3(0, 0, 0), v3(4, 0, 0), v3(4, 4, 0)}}}}},
        {QStringLiteral("boundary_contour"), DataList{v3(0, 0, 0), v3(20, 0, 0), v3(20, 20, 0)}}};
    DXFExportService x;
    ASSERT_TRUE(x.export_project_to_dxf(path("p.dxf"), data));
    const QJsonArray e = entities(path("p.dxf"));
    QStringList kinds;
    for (const auto& v : e)
        kinds << v.toObject()[QStringLiteral("type")].toString() + QLatin1Char('@') +
                     v.toObject()[QStringLiteral("layer")].toString();
    // The order of the steps is part of the expectation, since the checks below use indexes. The
    // unnamed point gives two entities and the named one three. The one-point contour gives none,
    // and the area symbol with two coordinates gives only its name text. In all 3 + 5 + 1 + 2 + 2
    // + 2 + 1 = 16.
    EXPECT_EQ(kinds, (QStringList{"TEXT@TEXT", "TEXT@TEXT", "TEXT@TEXT",                       // info
                                  "POINT@POINTS", "TEXT@TEXT", "POINT@POINTS", "TEXT@TEXT", "TEXT@TEXT", // points
                                  "POLYLINE@CONTOURS",                                        // outlines
                                  "POLYLINE@TIN_TRIANGLES", "POLYLINE@CONTOURS",              // TIN
                                  "POINT@TOPOGRAPHIC_SYMBOLS", "TEXT@TEXT",                   // symbols
                                  "LWPOLYLINE@TOPOGRAPHIC_SYMBOLS", "HATCH@TOPOGRAPHIC_SYMBOLS",
                                  "POLYLINE@BOUNDARY"}));
    auto at = [&](int i) { return e[i].toObject(); };
    EXPECT_EQ(at(0)[QStringLiteral("text")].toString(), QStringLiteral("Проект: Участок 7"));
    EXPECT_EQ(at(1)[QStringLiteral("text")].toString(), QStringLiteral("Масштаб: 1:500"));
    EXPECT_EQ(at(3)[QStringLiteral("vertices")].toArray()[0], xyz(100, 200, 50.456));
    EXPECT_EQ(at(3)[QStringLiteral("color")].toInt(), 1);
    EXPECT_EQ(at(4)[QStringLiteral("text")].toString(), QStringLiteral("50.46"));
    // The height text is placed 2 to the right of and 2 below the point, at the point's own
    // height: 100 + 2 and 200 - 2.
    EXPECT_EQ(at(4)[QStringLiteral("insert")], xyz(102, 198, 50.456));
    EXPECT_EQ(at(4)[QStringLiteral("height")].toDouble(), 0.8);
    EXPECT_EQ(at(6)[QStringLiteral("text")].toString(), QStringLiteral("Репер"));
    // The name goes 2 to the right and 2 above, so it does not cover the height text below the
    // point.
    EXPECT_EQ(at(6)[QStringLiteral("insert")], xyz(512002, 6234002, 101.125));
    // 101.125 is exact in binary, so it is a true tie, and the tie goes to the even digit 2.
    EXPECT_EQ(at(7)[QStringLiteral("text")].toString(), QStringLiteral("101.12")); // correctly rounded, not 101.13
    const QJsonArray outline = at(8)[QStringLiteral("vertices")].toArray();
    // The project's own contours are closed, so two points give three vertices. The TIN contour
    // further down stays open with two.
    ASSERT_EQ(outline.size(), 3);
    EXPECT_EQ(outline[2], outline[0]);
    EXPECT_EQ(at(8)[QStringLiteral("color")].toInt(), 2);
    // Three corners and the repeated first one make four.
    EXPECT_EQ(at(9)[QStringLiteral("vertices")].toArray().size(), 4);
    EXPECT_EQ(at(9)[QStringLiteral("color")].toInt(), 3);
    EXPECT_EQ(at(10)[QStringLiteral("vertices")].toArray().size(), 2);
    // A colour given in the symbol wins. The area symbol without one gets 5, the same as its
    // layer.
    EXPECT_EQ(at(11)[QStringLiteral("color")].toInt(), 9);
    EXPECT_EQ(at(12)[QStringLiteral("text")].toString(), QStringLiteral("Газон"));
    // The name stands at the mean of the coordinates: (0 + 6) / 2 = 3, (0 + 0) / 2 = 0 and (0 + 3)
    // / 2 = 1.5.
    EXPECT_EQ(at(12)[QStringLiteral("insert")], xyz(3, 0, 1.5));
    // Bit 1 of the flags marks a closed LWPOLYLINE. The first vertex is repeated as well, so the
    // three coordinates appear as four vertices.
    EXPECT_EQ(at(13)[QStringLiteral("flags")].toInt() & 1, 1);
    EXPECT_EQ(at(13)[QStringLiteral("vertices")].toArray().size(), 4);
    EXPECT_EQ(at(13)[QStringLiteral("color")].toInt(), 5);
    EXPECT_EQ(at(15)[QStringLiteral("vertices")].toArray().size(), 4);
    EXPECT_EQ(at(15)[QStringLiteral("color")].toInt(), 4);
}

TEST_F(ServiceFiles, ABadItemIsSkippedAndTheExportReportsFailure)
{
    // The middle point has no height, which makes that one item fail. The good point after it and
    // the boundary step show how far the export carries on.
    DataMap data{{QStringLiteral("points"),
                  DataList{point_map(1, 1, 1), DataMap{{QStringLiteral("east"), 2}, {QStringLiteral("north"), 2}},
                           point_map(3, 3, 3)}},
                 {QStringLiteral("boundary_contour"), DataList{v3(0, 0, 0), v3(20, 0, 0), v3(20, 20, 0)}}};
    DXFExportService x;
    LogCapture log("teskar.standalone.dxf_export");
    // False here does not mean that there is no file: the drawing is written with everything that
    // could be exported, and the result only tells that something was left out.
    EXPECT_FALSE(x.export_project_to_dxf(path("bad.dxf"), data));
    EXPECT_TRUE(has_prefix(log.messages, QStringLiteral("critical|Ошибка при экспорте точек: ")));
    EXPECT_FALSE(has_prefix(log.messages, QStringLiteral("info|Проект успешно экспортирован")));
    int points = 0, boundaries = 0;
    for (const auto& v : entities(path("bad.dxf"))) {
        // Each comparison adds 0 or 1. The points' texts have another type, so they don't disturb
        // the count.
        points += v.toObject()[QStringLiteral("type")].toString() == QLatin1String("POINT");
        boundaries += v.toObject()[QStringLiteral("layer")].toString() == QLatin1String("BOUNDARY");
    }
    EXPECT_EQ(points, 2); // the points after the bad one are written too
    EXPECT_EQ(boundaries, 1);

    // The folder does not exist, so here the saving itself fails. The capture still holds the
    // earlier lines, but those begin differently, so they can't satisfy the check below.
    EXPECT_FALSE(x.export_project_to_dxf(dir.filePath(QStringLiteral("missing/p.dxf")), DataMap{}));
    EXPECT_TRUE(has_prefix(log.messages, QStringLiteral("critical|Ошибка при экспорте в DXF: ")));
}

TEST_F(ServiceFiles, SimpleExport)
{
    DXFExportService x;
    ASSERT_TRUE(x.export_simple_dxf(path("simple.dxf"), DataList{point_map(1, 2, 3)}));
    QStringList texts;
    // An entity without a text adds an empty string, so the indexes in this list match the entity
    // order.
    for (const auto& v : entities(path("simple.dxf")))
        texts << v.toObject()[QStringLiteral("text")].toString();
    ASSERT_GE(texts.size(), 2);
    // The caller passes only points, so the project name is one the service fills in. It supplies
    // no scale, hence no scale line.
    EXPECT_EQ(texts[0], QStringLiteral("Проект: Экспорт Teskar"));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Создан: ")));
    EXPECT_FALSE(texts.join(QLatin1Char('|')).contains(QStringLiteral("Масштаб")));
}
