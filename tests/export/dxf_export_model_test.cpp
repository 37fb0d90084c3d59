// The survey model in the DXF plan: drawing elements in their styles, the mask fills of
// closed polylines, the drawing texts, structural lines, TIN faces, boundaries and the
// labelled survey points. Every file is read back with ezdxf (Debian's python3).
#include "app/runtime_bootstrap.h"
#include "canvas/annotation_layout.h"
#include "common/test_support.h"
#include "export/dxf_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Runs the checking script on the file and parses what it prints as JSON. A non-zero exit is
// recorded as a failure with the script's stderr but does not stop the test: output that is no
// JSON object gives an empty one, so later lookups fall back to their defaults (0, empty string,
// empty array) instead of crashing.
QJsonObject check(const QString& path)
{
    QString out, err;
    const int rc = test_support::run_python(
        {QDir(test_support::scripts_dir()).filePath(QStringLiteral("dxf/check_dxf.py")), path}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

// The static result is computed on the first call and kept for the process, so the Python
// interpreter is started once for this question and not by each test.
bool have_ezdxf()
{
    static const bool has = test_support::python_has_module(QStringLiteral("ezdxf"));
    return has;
}

// Must stand directly in a TEST body: GTEST_SKIP returns from the function it is written in, so
// inside a helper it would leave the helper and let the test run on. The caller supplies the
// closing semicolon.
#define NEED_EZDXF()                                                                                                   \
    if (!have_ezdxf())                                                                                                 \
    GTEST_SKIP() << "python3-ezdxf not installed"

// Keeps the order of the checker's "entities" array, which the tests rely on when they index the
// result to check what is drawn over what. An empty type or layer matches everything, so
// entities(r) returns the whole drawing and entities(r, QString(), "Grid") one layer.
std::vector<QJsonObject> entities(const QJsonObject& r, const QString& type = QString(), const QString& layer = QString())
{
    std::vector<QJsonObject> out;
    for (const QJsonValue& v : r.value("entities").toArray()) {
        const QJsonObject o = v.toObject();
        if ((type.isEmpty() || o.value("type").toString() == type) &&
            (layer.isEmpty() || o.value("layer").toString() == layer))
            out.push_back(o);
    }
    return out;
}

// East first, then north. make_point() takes its coordinates the other way round, north before
// east, so the two cannot be swapped by copying numbers across.
DataValue pt(double e, double n) { return DataValue::pair(e, n); }

// Each pair is east, north, as in pt(). A closed ring has to repeat its first point in the list,
// since nothing is added here.
DataList pts(std::initializer_list<std::pair<double, double>> list)
{
    DataList l;
    for (const auto& [e, n] : list)
        l.push_back(pt(e, n));
    return l;
}

// Channels are passed on as given, red first, with no clamping.
DataList rgb(int r, int g, int b) { return DataList{DataValue(r), DataValue(g), DataValue(b)}; }

DrawElement element(const char* type, DataMap d) { return DrawElement(QString::fromLatin1(type), std::move(d)); }

// One export and its read-back, done wholly in the constructor: the snapshot is written to a
// temporary folder, the file goes through check(), and the strict reader and the audit must both
// be satisfied. The member `dir` keeps the folder until the object dies. Constructors cannot use
// ASSERT macros, which return from the function, so a failed export shows up here as non-fatal
// failures and the test body still runs.
struct Exported {
    QTemporaryDir dir;
    QJsonObject r;
    DxfExportReport report;
    Exported(const DxfExportSnapshot& snap, dxf::Version v = dxf::Version::R2010)
    {
        const QString path = dir.filePath(QStringLiteral("plan.dxf"));
        // The report is what the exporter claims (created, skipped); `r` is what an independent
        // reader finds in the file. Tests compare both with the input.
        report = export_scene_to_dxf(snap, path, v);
        r = check(path);
        EXPECT_TRUE(r.value("strict_ok").toBool()) << r.value("strict_error").toString().toStdString();
        EXPECT_TRUE(r.value("audit_errors").toArray().isEmpty())
            << QJsonDocument(r.value("audit_errors").toArray()).toJson().toStdString();
    }
};

// [start east, end east] of the two-vertex pieces on "Draw", in file order.
std::vector<std::pair<double, double>> pieces(const QJsonObject& r)
{
    std::vector<std::pair<double, double>> out;
    for (const QJsonObject& e : entities(r, "LWPOLYLINE", "Draw")) {
        const QJsonArray v = e.value("vertices").toArray();
        // Polylines with another number of vertices are left out without notice, so a caller has
        // to check the size of the result before comparing pieces.
        if (v.size() == 2)
            out.push_back({v[0].toArray()[0].toDouble(), v[1].toArray()[0].toDouble()});
    }
    return out;
}

} // namespace

// ACI 7 is the index that viewers show black or white depending on the background, which is why
// both black and white map to it. Near-black goes there too: 25, 25, 25 and the tinted 20, 0, 25
// give 7 and not a dark hue. The last case feeds channels outside 0..255 and expects plain red, 1.
TEST(DxfModelStyles, NearestAciKeepsDarkColoursBlack)
{
    struct Case { int r, g, b, aci; };
    for (const Case& c : {Case{0, 0, 0, 7}, Case{25, 25, 25, 7}, Case{20, 0, 25, 7}, Case{255, 255, 255, 7},
                          Case{255, 0, 0, 1}, Case{0, 0, 255, 5}, Case{0, 255, 0, 3}, Case{300, -5, -5, 1}}) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        EXPECT_EQ(_nearest_dxf_aci(c.r, c.g, c.b), c.aci);
    }
    // The upper side of the dark range: with a channel of 60 the colour is no longer treated as
    // black.
    EXPECT_NE(_nearest_dxf_aci(60, 0, 0), 7);
}

// Line widths are given in millimetres on paper. The polyline width is in ground metres and so
// follows the scale, 0.13 mm being 0.13 m at 1:1000 and 0.065 m at 1:500, while the lineweight
// stays 13 (hundredths of a millimetre) at both.
TEST(DxfModelStyles, SolidLineWidthColourAndLinetypeByScale)
{
    NEED_EZDXF();
    struct Case { const char* scale; double width; };
    for (const Case& c : {Case{"1000", 0.13}, Case{"500", 0.065}}) {
        SCOPED_TRACE(c.scale);
        DxfExportSnapshot snap;
        snap.survey_scale = QString::fromLatin1(c.scale);
        snap.draw_elements.push_back(element("line", {{"p1", pt(6400100.0, 0)}, {"p2", pt(6400110.0, 0)},
                                                      {"line_width_mm", 0.13}, {"color", rgb(0, 0, 0)}}));
        snap.draw_elements.push_back(element("line", {{"p1", pt(0, 5)}, {"p2", pt(10, 5)}, {"color", rgb(255, 255, 255)},
                                                      {"line_width_mm", 0.05}}));
        snap.draw_elements.push_back(element("line", {{"p1", pt(0, 9)}, {"p2", pt(0, 9)}})); // no length
        const Exported x(snap);
        const std::vector<QJsonObject> lines = entities(x.r, "LWPOLYLINE", "Draw");
        // Three lines go in and two come out. The zero-length one is dropped, and the assertion
        // has to hold before the indexing below.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NEAR(lines[0].value("const_width").toDouble(), c.width, 1e-9);
        EXPECT_EQ(lines[0].value("lineweight").toInt(), 13);
        EXPECT_EQ(lines[0].value("linetype").toString().toUpper(), "CONTINUOUS");
        EXPECT_EQ(lines[0].value("color").toInt(), 7);
        // Black as a true colour is the number 0, which is also what toInt() returns for a missing
        // key. The default of -1 tells the two apart.
        EXPECT_EQ(lines[0].value("true_color").toInt(-1), 0);
        EXPECT_EQ(lines[1].value("color").toInt(), 7);
        EXPECT_EQ(lines[1].value("true_color").toInt(), 0xFFFFFF);
        // 0.05 mm is raised to 0.1 mm.
        EXPECT_EQ(lines[1].value("lineweight").toInt(), 9);
        // Gives the width of 0.1 mm at the current scale: 0.1 m at 1:1000 and 0.05 m at 1:500. The
        // lineweight above is 9 and not 10 because DXF allows a fixed set of values, and 0.09 mm
        // is the one beside 0.10.
        EXPECT_NEAR(lines[1].value("const_width").toDouble(), c.width / 0.13 * 0.1, 1e-9);
        // Plain lines are written without being counted. In these tests the count rises for mask
        // fills, text entries, structural lines, survey points, annotations and signs.
        EXPECT_EQ(x.report.created, 0u);
    }
}

// A dashed polyline is cut into separate two-vertex pieces, and the dash pattern carries its phase
// over a vertex. With dash 5 and gap 1 a straight 12 m run gives 0-5 and 6-11. A vertex at 3 m
// splits the first dash into 0-3 and 3-5, but the gap still lies at 5-6. Restarting the pattern at
// the vertex would give 3-8 instead.
TEST(DxfModelStyles, DashPiecesRunOnAcrossVertices)
{
    NEED_EZDXF();
    struct Case {
        const char* what;
        DataList points;
        std::vector<std::pair<double, double>> expected;
    };
    const DataMap dash{{"line_style", "dash"}, {"dash_length_m", 5.0}, {"gap_length_m", 1.0}};
    for (const Case& c : {Case{"straight", pts({{0, 0}, {12, 0}}), {{0, 5}, {6, 11}}},
                          Case{"vertex at 3 m", pts({{0, 0}, {3, 0}, {12, 0}}), {{0, 3}, {3, 5}, {6, 11}}}}) {
        SCOPED_TRACE(c.what);
        DxfExportSnapshot snap;
        DataMap d = dash;
        d.set("points", c.points);
        snap.draw_elements.push_back(element("polyline", d));
        // A later element whose lengths round to the same millimetres shares the name
        // and leaves the pattern of the first.
        DataMap later = dash;
        // 5.0004 m is 5000.4 mm and rounds to 5000, so this element asks for the same linetype
        // name as the polyline before it.
        later.set("dash_length_m", 5.0004);
        later.set("p1", pt(0, 50));
        later.set("p2", pt(12, 50));
        snap.draw_elements.push_back(element("line", later));
        const Exported x(snap);
        std::vector<std::pair<double, double>> got = pieces(x.r);
        // The extra piece is the later line. It also has two vertices, so pieces() returns it, and
        // being written last it stands at the back.
        ASSERT_EQ(got.size(), c.expected.size() + 1);
        // A line is never cut: one polyline over its whole length.
        EXPECT_EQ(got.back(), std::make_pair(0.0, 12.0));
        got.pop_back();
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-9);
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-9);
        }
        for (const QJsonObject& e : entities(x.r, "LWPOLYLINE", "Draw"))
            EXPECT_EQ(e.value("linetype").toString(), "TESKAR_DASH_5000_1000");
        // The linetype name carries the lengths in whole millimetres. In the pattern a positive
        // number is a dash and a negative one a gap, in metres, so 5.0 here also shows that 5.0004
        // did not replace the first definition.
        const QJsonObject lt = x.r.value("linetypes").toObject().value("TESKAR_DASH_5000_1000").toObject();
        EXPECT_EQ(lt.value("pattern").toArray(), (QJsonArray{5.0, -1.0}));
    }
}

// Linetypes with dots. The dotted line has dash 5.0 and dot 3.0, yet neither number shows in its
// name, which holds 1000 twice. The dash-dot name lists dash, gap and dot as 5000_1000_500, while
// its pattern repeats the gap after the dot: 5, -1, 0.5, -1.
TEST(DxfModelStyles, DottedAndDashDotLinetypes)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.draw_elements.push_back(element("line", {{"p1", pt(0, 0)}, {"p2", pt(10, 0)}, {"line_style", "dotted"},
                                                  {"dash_length_m", 5.0}, {"gap_length_m", 1.0}, {"dot_length_m", 3.0}}));
    snap.draw_elements.push_back(element("line", {{"p1", pt(0, 2)}, {"p2", pt(10, 2)}, {"line_style", "dash_dot"},
                                                  {"dash_length_m", 5.0}, {"gap_length_m", 1.0}, {"dot_length_m", 0.5}}));
    // "dash" is not a line_type: solid.
    snap.draw_elements.push_back(element("line", {{"p1", pt(0, 4)}, {"p2", pt(10, 4)}, {"line_type", "dash"}}));
    const Exported x(snap);
    const std::vector<QJsonObject> lines = entities(x.r, "LWPOLYLINE", "Draw");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].value("linetype").toString(), "TESKAR_DOTTED_1000_1000");
    EXPECT_EQ(lines[1].value("linetype").toString(), "TESKAR_DASHDOT_5000_1000_500");
    // Upper-cased before comparing, so the test does not depend on how the built-in linetype name
    // is spelled.
    EXPECT_EQ(lines[2].value("linetype").toString().toUpper(), "CONTINUOUS");
    const QJsonObject types = x.r.value("linetypes").toObject();
    EXPECT_EQ(types.value("TESKAR_DASHDOT_5000_1000_500").toObject().value("pattern").toArray(),
              (QJsonArray{5.0, -1.0, 0.5, -1.0}));
}

// Which shapes are filled, which are dropped and the order in which they land in the file. The
// order matters because a later entity covers an earlier one: the mask fill has to come before its
// own outline, or it would hide it.
TEST(DxfModelElements, FillsArcsAndCirclesInOrder)
{
    NEED_EZDXF();
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2010}) {
        SCOPED_TRACE(dxf::version_name(v));
        DxfExportSnapshot snap;
        // Five points with the last equal to the first: a closed ring of four corners, which is
        // what earns a mask fill. The triangle below is closed too but has one corner fewer.
        const DataList rect = pts({{6400000, 5300000}, {6400010, 5300000}, {6400010, 5300005}, {6400000, 5300005},
                                   {6400000, 5300000}});
        snap.draw_elements.push_back(element("polyline", {{"points", rect}}));
        // Closed triangle, not a polygon: no fill; open five points: no fill.
        snap.draw_elements.push_back(element("polyline", {{"points", pts({{0, 0}, {4, 0}, {0, 4}, {0, 0}})}}));
        snap.draw_elements.push_back(element("polyline", {{"points", pts({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}})}}));
        snap.draw_elements.push_back(element("arc", {{"center", pt(0, 0)}, {"radius", 10.0}, {"start_angle", 0.0},
                                                     {"end_angle", 90.0}}));
        // A sweep of 0.0005 degrees is too small to draw, so this arc leaves nothing in the file,
        // as does the circle of radius 0 below.
        snap.draw_elements.push_back(element("arc", {{"center", pt(0, 0)}, {"radius", 10.0}, {"start_angle", 0.0},
                                                     {"end_angle", 0.0005}}));
        snap.draw_elements.push_back(element("circle", {{"center", pt(50, 50)}, {"radius", 2.0}, {"filled", true},
                                                        {"color", rgb(0, 0, 255)}}));
        snap.draw_elements.push_back(element("circle", {{"center", pt(50, 50)}, {"radius", 0.0}}));
        const Exported x(snap, v);
        const std::vector<QJsonObject> all = entities(x.r);
        // Nothing after this is valid if the count is off, since the checks below go by position.
        ASSERT_EQ(all.size(), 7u); // fill, rectangle, triangle, open polyline, arc, circle, circle fill
        const QJsonObject& mask = all[0];
        EXPECT_EQ(mask.value("type").toString(), "HATCH");
        // Hatch style 2 is the DXF value that fills the whole outer boundary and ignores what lies
        // inside it.
        EXPECT_EQ(mask.value("hatch_style").toInt(), 2);
        // The repeated closing point of the ring is dropped for the fill: five points in, four in
        // the path.
        EXPECT_EQ(mask.value("paths").toArray()[0].toArray().size(), 4);
        // R2000 knows indexed colours only, so the mask falls back to index 9. From R2004 on the
        // file can carry a true colour next to index 7.
        if (v == dxf::Version::R2000) {
            EXPECT_EQ(mask.value("color").toInt(), 9);
            EXPECT_FALSE(mask.contains("true_color"));
        } else {
            EXPECT_EQ(mask.value("color").toInt(), 7);
            // 16711422 is 0xFEFEFE, that is 254, 254, 254: one step off pure white in each
            // channel, unlike the 0xFFFFFF of the water edge mark.
            EXPECT_EQ(mask.value("true_color").toInt(), 16711422);
        }
        // Bit 1 of the LWPOLYLINE flags marks the polyline as closed.
        EXPECT_EQ(all[1].value("flags").toInt() & 1, 1);
        EXPECT_EQ(all[4].value("type").toString(), "LWPOLYLINE");
        // An arc is written as a polyline. 90 degrees in 19 vertices are 18 chords of 5 degrees.
        EXPECT_EQ(all[4].value("vertices").toArray().size(), 19);
        EXPECT_EQ(all[5].value("type").toString(), "CIRCLE");
        EXPECT_EQ(all[5].value("color").toInt(), 5);
        EXPECT_EQ(all[6].value("type").toString(), "HATCH");
        // The circle itself stays a CIRCLE, but its fill boundary is a ring of 64 points. The fill
        // takes the element's blue, index 5, and not the mask colour.
        EXPECT_EQ(all[6].value("paths").toArray()[0].toArray().size(), 64);
        EXPECT_EQ(all[6].value("color").toInt(), 5);
        EXPECT_EQ(x.report.created, 1u); // the mask fill
    }
}

// Style overrides can address one tread of a stairs polyline. The key is made of the element's
// uid, the word "hatch" and the tread's index from 0, so index 1 turns the second tread blue while
// the outline and the first tread keep the element's red.
TEST(DxfModelElements, StairsTreadsTakeTheirOwnOverrides)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    DataList treads{DataValue(DataList{pt(0, 1), pt(4, 1)}), DataValue(DataList{pt(0, 2), pt(4, 2)})};
    DrawElement stairs = element("polyline", {{"points", pts({{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}})},
                                              {"hatching", treads}, {"color", rgb(255, 0, 0)}});
    snap.style_overrides.set(SceneObjectKey{"draw", {qint64(stairs.uid), QStringLiteral("hatch"), qint64(1)}},
                             DataMap{{"color", rgb(0, 0, 255)}});
    // The override was keyed with the uid of `stairs` while the snapshot holds a copy of it, so
    // the copy has to carry the same uid for the key to match.
    snap.draw_elements.push_back(stairs);
    const Exported x(snap);
    const std::vector<QJsonObject> all = entities(x.r);
    // Mask fill, outline, then the treads in list order.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].value("type").toString(), "HATCH");
    EXPECT_EQ(all[1].value("color").toInt(), 1);
    EXPECT_EQ(all[2].value("color").toInt(), 1);
    EXPECT_EQ(all[3].value("color").toInt(), 5);
    // Confirms by its north of 2.0 that the blue line is the second tread and not the first one
    // recoloured.
    EXPECT_EQ(all[3].value("vertices").toArray()[0].toArray()[1].toDouble(), 2.0);
}

// A text element becomes one TEXT entity per line. Both "\r\n" and "\n" count as a single break,
// an empty text gives nothing, and the remaining lines share the element's height, style and
// colour.
TEST(DxfModelElements, TextsSplitTurnAndUnderline)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.draw_elements.push_back(element("text", {{"text", "A\r\nB"}, {"position", pt(0, 0)}, {"height", 2.0}}));
    snap.draw_elements.push_back(
        element("text", {{"text", "A\nB"}, {"position", pt(100, 0)}, {"height", 2.0}, {"rotation", 30.0}}));
    snap.draw_elements.push_back(element("text", {{"text", "abc"}, {"position", pt(10, 20)}, {"font_size_m", 2.0},
                                                  {"font_underline", true}, {"color", rgb(255, 0, 0)}}));
    snap.draw_elements.push_back(element("text", {{"text", ""}, {"position", pt(1, 1)}}));
    // Texts lie over the drawing geometry written after them in the list.
    snap.draw_elements.push_back(element("line", {{"p1", pt(0, 0)}, {"p2", pt(5, 0)}}));
    const Exported x(snap);
    const std::vector<QJsonObject> all = entities(x.r);
    // One line, five text lines and one underline. The drawn line was added last but is expected
    // first, since texts are written after the geometry.
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[0].value("type").toString(), "LWPOLYLINE");
    const std::vector<QJsonObject> texts = entities(x.r, "TEXT", "Draw");
    ASSERT_EQ(texts.size(), 5u);
    struct Want { const char* text; double x, y, rotation; };
    const double s30 = std::sin(30.0 * M_PI / 180.0), c30 = std::cos(30.0 * M_PI / 180.0);
    // Lines are 1.2 times the height apart, 2.4 m for a height of 2. Element rotation runs
    // clockwise and DXF rotation counter-clockwise, hence -30. The second line steps down in the
    // turned frame: from (100, 0) by 2.4 sin 30 to the west and 2.4 cos 30 to the south, which is
    // about (98.8, -2.08).
    const Want want[] = {{"A", 0, 0, 0}, {"B", 0, -2.4, 0}, {"A", 100, 0, -30},
                         {"B", 100 - 2.4 * s30, -2.4 * c30, -30}, {"abc", 10, 20, 0}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(texts[i].value("text").toString(), want[i].text);
        EXPECT_NEAR(texts[i].value("insert").toArray()[0].toDouble(), want[i].x, 1e-9);
        EXPECT_NEAR(texts[i].value("insert").toArray()[1].toDouble(), want[i].y, 1e-9);
        // Both angles are brought into 0..360 first, so that -30 and 330 count as the same
        // direction.
        EXPECT_NEAR(std::fmod(texts[i].value("rotation").toDouble() + 360.0, 360.0),
                    std::fmod(want[i].rotation + 360.0, 360.0), 1e-9);
        EXPECT_NEAR(texts[i].value("height").toDouble(), 2.0, 1e-12);
    }
    // A text with no font settings uses the common style. The "abc" text sets a size in metres and
    // an underline but no family, and ends up in the Arial Narrow style with a 10 degree slant.
    EXPECT_EQ(texts[0].value("style").toString(), "TESKAR_TEXT");
    EXPECT_EQ(texts[0].value("color").toInt(), 7);
    EXPECT_EQ(texts[4].value("style").toString(), "TESKAR_TEXT_ARIAL_NARROW_RI");
    EXPECT_EQ(texts[4].value("color").toInt(), 1);
    const QJsonObject style = x.r.value("styles").toObject().value("TESKAR_TEXT_ARIAL_NARROW_RI").toObject();
    EXPECT_EQ(style.value("font").toString(), "arialni.ttf");
    EXPECT_EQ(style.value("oblique").toDouble(), 10.0);
    // The underline is a separate LINE whose length is estimated from the character count: 3
    // characters x 0.6 x height 2 = 3.6 m, so it runs from 10 to 13.6. It lies 0.12 x 2 = 0.24 m
    // under the baseline, at 19.76.
    const std::vector<QJsonObject> under = entities(x.r, "LINE", "Draw");
    ASSERT_EQ(under.size(), 1u);
    const QJsonArray v = under[0].value("vertices").toArray();
    EXPECT_NEAR(v[0].toArray()[0].toDouble(), 10.0, 1e-9);
    EXPECT_NEAR(v[0].toArray()[1].toDouble(), 19.76, 1e-9);
    EXPECT_NEAR(v[1].toArray()[0].toDouble(), 13.6, 1e-9);
    EXPECT_NEAR(v[1].toArray()[1].toDouble(), 19.76, 1e-9);
    EXPECT_EQ(x.report.created, 3u); // one per text entry, whatever its lines
}

// How a family name and its bold and italic flags turn into a style name and a font file. Tahoma
// in italic still points at tahoma.ttf and gets its slant from the oblique angle. A name with no
// Latin letters leaves nothing for the style name, so it falls back to TEXT and to arial.ttf.
TEST(DxfModelElements, FontFilesOfFamilies)
{
    NEED_EZDXF();
    struct Case { const char* family; bool bold, italic; const char* style; const char* font; double oblique; };
    const Case cases[] = {{"Times New Roman", true, false, "TESKAR_TEXT_TIMES_NEW_ROMAN_B", "timesbd.ttf", 0.0},
                          {"Tahoma", false, true, "TESKAR_TEXT_TAHOMA_RI", "tahoma.ttf", 10.0},
                          {"Шрифт", false, false, "TESKAR_TEXT_TEXT_R", "arial.ttf", 0.0}};
    DxfExportSnapshot snap;
    for (const Case& c : cases)
        snap.draw_elements.push_back(element("text", {{"text", "x"}, {"font_family", c.family},
                                                      {"font_bold", c.bold}, {"font_italic", c.italic}}));
    const Exported x(snap);
    const QJsonObject styles = x.r.value("styles").toObject();
    const std::vector<QJsonObject> texts = entities(x.r, "TEXT");
    ASSERT_EQ(texts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].family);
        EXPECT_EQ(texts[i].value("style").toString(), cases[i].style);
        const QJsonObject s = styles.value(cases[i].style).toObject();
        EXPECT_EQ(s.value("font").toString(), cases[i].font);
        EXPECT_EQ(s.value("oblique").toDouble(), cases[i].oblique);
    }
}

// Survey points at 1:500, where a paper millimetre is half a metre on the ground. A size of 2 mm
// therefore gives a circle 1 m across, radius 0.5. The name, the height and the description each
// go to a layer of their own.
TEST(DxfModelSurvey, PointsWithTheirTextsAtHalfScale)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.survey_scale = "500";
    snap.point_format = "circle";
    snap.point_size_mm = 2.0;
    snap.point_color = "ff0000";
    // make_point() takes name, north, east and height, so east 6400000 becomes the X of the
    // drawing.
    snap.points.push_back(make_point("12", 5300000.0, 6400000.0, 12.347, QStringLiteral("колодец")));
    // Shares its name with the generated point of the structural line below, and that is what
    // keeps it off the point layers.
    snap.points.push_back(make_point("13", 0.0, 0.0, 0.0)); // the stray point at the origin
    StructuralLine line;
    line.base = {make_point("b1", 10, 10, 3.0), make_point("b2", 20, 10, 4.0)};
    line.generated = {make_point("13", 15, 10, 3.5)};
    snap.structural_lines.push_back(line);
    // An empty line of the other kind in the same list: it must add no entity and must not raise
    // the created count.
    snap.structural_lines.push_back(CliffStructuralLine{});
    const Exported x(snap);
    const std::vector<QJsonObject> circles = entities(x.r, "CIRCLE", "Elevation_points");
    ASSERT_EQ(circles.size(), 1u); // "13" is the generated point's
    EXPECT_NEAR(circles[0].value("radius").toDouble(), 0.5, 1e-12);
    EXPECT_EQ(circles[0].value("true_color").toInt(), 0xFF0000);
    // The circle is placed at the height of the point, unrounded; the label further down shows
    // 12.35 for the same 12.347.
    EXPECT_EQ(circles[0].value("center").toArray()[2].toDouble(), 12.347);
    const std::vector<QJsonObject> name = entities(x.r, "TEXT", "Elevation_points_num");
    ASSERT_EQ(name.size(), 1u);
    // halign 2 is right-aligned. For such a text the align point is the one that counts and not
    // the insert point: the name ends 0.5 m west of the centre, while the height text starts 0.5 m
    // east of it and 0.25 m up.
    EXPECT_EQ(name[0].value("halign").toInt(), 2);
    EXPECT_NEAR(name[0].value("align_point").toArray()[0].toDouble(), 6400000.0 - 0.5, 1e-9);
    EXPECT_NEAR(name[0].value("align_point").toArray()[1].toDouble(), 5300000.0, 1e-9);
    EXPECT_NEAR(name[0].value("height").toDouble(), 0.8, 1e-12);
    const std::vector<QJsonObject> height = entities(x.r, "TEXT", "Elevation_points_hight");
    ASSERT_EQ(height.size(), 1u);
    EXPECT_EQ(height[0].value("text").toString(), "12.35");
    EXPECT_NEAR(height[0].value("insert").toArray()[0].toDouble(), 6400000.5, 1e-9);
    EXPECT_NEAR(height[0].value("insert").toArray()[1].toDouble(), 5300000.25, 1e-9);
    EXPECT_EQ(height[0].value("oblique").toDouble(), 10.0);
    const std::vector<QJsonObject> desc = entities(x.r, "TEXT", "Elevation_points_txt");
    ASSERT_EQ(desc.size(), 1u);
    EXPECT_EQ(desc[0].value("text").toString(), QStringLiteral("колодец"));
    const std::vector<QJsonObject> structural = entities(x.r, QString(), "Structural_line");
    // Points generated along a structural line are drawn on the line's layer and not with the
    // survey points, the height text before the name.
    ASSERT_EQ(structural.size(), 4u); // the line, the generated point's circle and two texts
    EXPECT_EQ(structural[0].value("type").toString(), "LWPOLYLINE");
    // The flat polyline has a single elevation, taken from its first base point (3.0), although
    // the second one lies at 4.0.
    EXPECT_EQ(structural[0].value("elevation").toDouble(), 3.0);
    EXPECT_EQ(structural[2].value("text").toString(), "3.50");
    EXPECT_EQ(structural[3].value("text").toString(), "13");
    EXPECT_EQ(x.report.created, 3u); // structural line, survey point, generated point
}

// A situational point does not show its own height. Inside a triangle it takes the height of the
// surface: here the three corners are at 10, so the label reads 10.00 and not 99. Outside the
// surface there is nothing to take, and the label is 0.00.
TEST(DxfModelSurvey, SituationalPointTakesTheTinHeight)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    const PointPtr a = make_point("a", 0, 0, 10), b = make_point("b", 0, 20, 10), c = make_point("c", 20, 0, 10);
    snap.points = {a, b, c};
    snap.tin_triangles.push_back(TinTriangle{{a, b, c}});
    PointPtr inside = make_point("in", 5, 5, 99.0), outside = make_point("out", 100, 100, 99.0);
    // Set through the pointer before the export, which then sees the flag on the points in the
    // list.
    inside->situational = true;
    outside->situational = true;
    snap.points.push_back(inside);
    snap.points.push_back(outside);
    const Exported x(snap);
    const std::vector<QJsonObject> heights = entities(x.r, "TEXT", "Elevation_points_hight");
    ASSERT_EQ(heights.size(), 5u);
    // Labels follow the order of snap.points, so after the three corners index 3 is "in" and index
    // 4 is "out".
    EXPECT_EQ(heights[3].value("text").toString(), "10.00");
    EXPECT_EQ(heights[4].value("text").toString(), "0.00");
    EXPECT_EQ(entities(x.r, "POINT").size(), 5u);
}

// Long thin triangles at the rim of the surface are left out by a limit on side length, which
// grows with the site. The kept triangle has sides of 49, about 42.4 and about 35.5 m, all within
// 50.
TEST(DxfModelSurvey, TinFacesAndBoundaries)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    // A 100 m site: the side limit is raised to 50 m.
    const PointPtr sw = make_point("sw", 0, 0, 1), se = make_point("se", 0, 100, 2), ne = make_point("ne", 100, 100, 3),
                   mid = make_point("m", 0, 49, 4), top = make_point("t", 30, 30, 5);
    snap.points = {sw, se, ne, mid, top};
    snap.tin_triangles.push_back(TinTriangle{{sw, se, ne}});  // sides of 100 m: left out
    snap.tin_triangles.push_back(TinTriangle{{sw, mid, top}}); // sides under 50 m
    snap.surface_boundaries.push_back({sw, mid, top});
    snap.surface_boundaries.push_back({sw, mid, top, sw}); // already closed
    const Exported x(snap);
    const std::vector<QJsonObject> faces = entities(x.r, "3DFACE", "TIN_surface");
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].value("color").toInt(), 8);
    // Vertex order in the file is east, north, height, so the point made with north 0 and east 49
    // reads 49, 0, 4.
    EXPECT_EQ(faces[0].value("vertices").toArray()[1].toArray(), (QJsonArray{49.0, 0.0, 4.0}));
    // A 3DFACE has four corners. A triangle is stored by repeating its third.
    EXPECT_EQ(faces[0].value("vertices").toArray()[3], faces[0].value("vertices").toArray()[2]);
    const std::vector<QJsonObject> boundaries = entities(x.r, "LWPOLYLINE", "Boundary");
    ASSERT_EQ(boundaries.size(), 2u);
    for (const QJsonObject& b : boundaries) {
        // Both boundaries end with four vertices: the open one gets its first point added at the
        // end, the closed one is not extended again. The closed flag stays off, because the
        // repeated vertex already closes the line.
        EXPECT_EQ(b.value("vertices").toArray().size(), 4);
        EXPECT_EQ(b.value("color").toInt(), 1);
        EXPECT_EQ(b.value("flags").toInt() & 1, 0);
        EXPECT_EQ(b.value("elevation").toDouble(), 1.0);
    }
    // The faces come before the boundaries, which come before the points.
    const std::vector<QJsonObject> all = entities(x.r);
    EXPECT_EQ(all[0].value("type").toString(), "3DFACE");
    EXPECT_EQ(all[1].value("layer").toString(), "Boundary");
    // Index 0 is the single face and 1 and 2 are the two boundaries, so the points start at 3.
    EXPECT_EQ(all[3].value("layer").toString(), "Elevation_points");
}

// Every kind in one file per version: the strict reader and the audit find nothing.
TEST(DxfModelSurvey, EveryKindAuditsCleanInEveryVersion)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.point_format = "filled-circle";
    snap.draw_elements.push_back(element("polyline", {{"points", pts({{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}})},
                                                      {"line_style", "dash_dot"}}));
    snap.draw_elements.push_back(element("circle", {{"center", pt(5, 5)}, {"radius", 1.0}, {"filled", true}}));
    snap.draw_elements.push_back(element("arc", {{"center", pt(0, 0)}, {"radius", 3.0}, {"start_angle", 10.0},
                                                 {"end_angle", 200.0}, {"line_style", "dotted"}}));
    // Cyrillic and a Chinese character in one text. DXF before R2007 is not stored as UTF-8, so
    // the same string has to survive two different ways of encoding across the versions of the
    // loop.
    snap.draw_elements.push_back(element("text", {{"text", "Ёлка 中\nвторая"}, {"font_underline", true},
                                                  {"font_family", "Courier New"}}));
    const PointPtr a = make_point("a", 0, 0, 1), b = make_point("b", 0, 10, 2), c = make_point("c", 10, 0, 3);
    a->annotation = QStringLiteral("репер");
    snap.points = {a, b, c};
    snap.tin_triangles.push_back(TinTriangle{{a, b, c}});
    snap.surface_boundaries.push_back({a, b, c});
    StructuralLine line;
    line.base = {a, b};
    line.generated = {make_point("g", 5, 5, 1.5)};
    snap.structural_lines.push_back(line);
    snap.grid_nodes = {GridNode(0, 0), GridNode(100, 100)};
    snap.draw_elements.push_back(element("coord_leader", {{"point", pt(1, 2)}, {"text_position", pt(5, 6)},
                                                          {"north_text", "X 2.00"}, {"east_text", "Y 1.00"}}));
    snap.draw_elements.push_back(element("stationing_text", {{"position", pt(5, 5)}, {"text", "ПК0"}}));
    snap.draw_elements.push_back(element("stationing_mark", {{"start", pt(0, 0)}, {"end", pt(0, 2)}}));
    snap.draw_elements.push_back(element("floor_height_mark", {{"position", pt(3, 3)}, {"text", "+0.45"},
                                                               {"text_world_position", pt(4, 4)}}));
    snap.draw_elements.push_back(element("slope_height_mark", {{"position", pt(6, 3)}, {"text", "12"}}));
    snap.draw_elements.push_back(element("water_edge_mark", {{"position", pt(8, 8)}, {"top_text", "10.5"},
                                                             {"bottom_text", "1.2"}}));
    // One snapshot is exported four times, so an export that changed it would disturb the counts
    // of the next round.
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2004, dxf::Version::R2007, dxf::Version::R2010}) {
        SCOPED_TRACE(dxf::version_name(v));
        const Exported x(snap, v);
        // Unlike a drawing error, a dropped element would still pass the audit. The empty skip
        // list shows that nothing was left out.
        EXPECT_TRUE(x.report.skipped.empty());
        const std::vector<QJsonObject> texts = entities(x.r, "TEXT", "Draw");
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].value("text").toString(), QStringLiteral("Ёлка 中"));
        // The mask, the circle fill, the fills of four filled-circle points and of the
        // three marks.
        EXPECT_EQ(entities(x.r, "HATCH").size(), 9u);
        // Leader 4, stationing 2, floor mark 3, slope mark 2 (no text anchor), water edge 5.
        EXPECT_EQ(entities(x.r, QString(), "Annotations").size(), 16u);
    }
}

// Each grid node gives two LINE entities, the horizontal one first. At 1:500 the arms reach 1.5 m
// to each side, or 3 mm on paper. These numbers are exact in binary, so the vertices are compared
// for equality.
TEST(DxfModelAnnotations, GridCrossesAtHalfScale)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    snap.survey_scale = "500";
    // GridNode takes east before north, the opposite of make_point(). The node at the origin is
    // drawn as well, hence four lines for two nodes.
    snap.grid_nodes = {GridNode(6400000.0, 5300000.0), GridNode(0.0, 0.0)};
    const Exported x(snap);
    const std::vector<QJsonObject> lines = entities(x.r, "LINE", "Grid");
    ASSERT_EQ(lines.size(), 4u);
    const QJsonArray h = lines[0].value("vertices").toArray(), v = lines[1].value("vertices").toArray();
    EXPECT_EQ(h[0].toArray(), (QJsonArray{6400000.0 - 1.5, 5300000.0, 0.0}));
    EXPECT_EQ(h[1].toArray(), (QJsonArray{6400000.0 + 1.5, 5300000.0, 0.0}));
    EXPECT_EQ(v[0].toArray(), (QJsonArray{6400000.0, 5300000.0 - 1.5, 0.0}));
    EXPECT_EQ(v[1].toArray(), (QJsonArray{6400000.0, 5300000.0 + 1.5, 0.0}));
    EXPECT_EQ(lines[0].value("color").toInt(), 3);
    EXPECT_EQ(x.report.created, 0u);
}

// Coordinate leaders and stationing at two scales with identical expectations: their sizes are
// ground metres and do not follow the survey scale, so the stationing text is 3.0 high at 1:500
// and at 1:2000.
TEST(DxfModelAnnotations, LeadersAndStationing)
{
    NEED_EZDXF();
    for (const char* scale : {"500", "2000"}) {
        SCOPED_TRACE(scale);
        DxfExportSnapshot snap;
        snap.survey_scale = QString::fromLatin1(scale);
        snap.draw_elements.push_back(element("coord_leader", {{"point", pt(100, 200)}, {"text_position", pt(110, 210)},
                                                              {"north_text", " X 200.00 "}, {"east_text", "Y 100.00"},
                                                              {"north_text_rotation", 30.0}, {"color", rgb(255, 0, 0)}}));
        snap.draw_elements.push_back(element("stationing_text", {{"position", pt(5, 5)}, {"text", "ПК1+20"},
                                                                 {"rotation", 45.0}, {"color", rgb(0, 0, 255)}}));
        snap.draw_elements.push_back(element("stationing_mark", {{"start", pt(0, 0)}, {"end", pt(0, 2)},
                                                                 {"color", rgb(0, 255, 0)}}));
        // "floor_height" is not the kind "floor_height_mark". It adds nothing to the layer and
        // nothing to the count.
        snap.draw_elements.push_back(element("floor_height", {{"position", pt(0, 0)}, {"text", "1.0"}}));
        const Exported x(snap);
        const std::vector<QJsonObject> all = entities(x.r, QString(), "Annotations");
        ASSERT_EQ(all.size(), 6u); // leader, underline, two texts, stationing text and mark
        EXPECT_EQ(all[0].value("vertices").toArray()[0].toArray(), (QJsonArray{100.0, 200.0, 0.0}));
        EXPECT_EQ(all[0].value("vertices").toArray()[1].toArray(), (QJsonArray{110.0, 210.0, 0.0}));
        // The leader and its texts are written in index 7 with no true colour, although the
        // element asks for red. The stationing text and mark below do take their own colours.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(all[i].value("color").toInt(), 7);
            EXPECT_FALSE(all[i].contains("true_color"));
        }
        // Surrounding blanks are trimmed. The element's north_text_rotation of 30 has no effect,
        // and the label stays level.
        EXPECT_EQ(all[2].value("text").toString(), "X 200.00");
        EXPECT_EQ(all[2].value("rotation").toDouble(), 0.0);
        EXPECT_EQ(all[2].value("style").toString(), "TESKAR_TEXT");
        EXPECT_EQ(all[4].value("text").toString(), QStringLiteral("ПК1+20"));
        EXPECT_NEAR(all[4].value("height").toDouble(), 3.0, 1e-12);
        // 45 degrees clockwise is -45 in DXF, compared here as 315.
        EXPECT_NEAR(std::fmod(all[4].value("rotation").toDouble() + 360.0, 360.0), 315.0, 1e-9);
        EXPECT_EQ(all[4].value("color").toInt(), 5);
        EXPECT_EQ(all[4].value("true_color").toInt(), 0x0000FF);
        EXPECT_EQ(all[5].value("type").toString(), "LINE");
        EXPECT_EQ(all[5].value("color").toInt(), 3);
        EXPECT_EQ(x.report.created, 3u);
    }
}

// The floor mark is a filled triangle pointing down, with an outline and a text; the slope mark is
// a circle with a filled disc.
TEST(DxfModelAnnotations, FloorAndSlopeMarks)
{
    NEED_EZDXF();
    struct Case { double rotation; std::vector<std::pair<double, double>> ring; };
    // Height of an equilateral triangle with side 1.2, about 1.039. The position lies a third of
    // it above the tip: the tip is at -0.346 and the upper side at +0.693, with corners 0.6 to
    // either side.
    const double t = 1.2 * std::sqrt(3.0) / 2.0;
    for (const Case& c : {Case{0.0, {{0, -t / 3}, {-0.6, 2 * t / 3}, {0.6, 2 * t / 3}}},
                          Case{90.0, {{-t / 3, 0}, {2 * t / 3, 0.6}, {2 * t / 3, -0.6}}}}) {
        SCOPED_TRACE(c.rotation);
        DxfExportSnapshot snap;
        const double me = 6400000.0, mn = 5300000.0;
        snap.draw_elements.push_back(element("floor_height_mark", {{"position", pt(me, mn)}, {"text", "+1.20"},
                                                                   {"rotation", c.rotation},
                                                                   {"text_world_position", pt(me + 1, mn + 1)}}));
        // A floor mark with an empty text is dropped whole, triangle included, which is why three
        // entities and a count of 1 are expected.
        snap.draw_elements.push_back(element("floor_height_mark", {{"position", pt(me, mn)}, {"text", ""}}));
        const Exported x(snap);
        const std::vector<QJsonObject> all = entities(x.r, QString(), "Annotations");
        ASSERT_EQ(all.size(), 3u);
        const QJsonArray ring = all[0].value("paths").toArray()[0].toArray();
        ASSERT_EQ(ring.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(ring[i].toArray()[0].toDouble(), me + c.ring[i].first, 1e-4);
            EXPECT_NEAR(ring[i].toArray()[1].toDouble(), mn + c.ring[i].second, 1e-4);
        }
        // Black: ACI 7, the exact black as true colour on the fill only.
        EXPECT_EQ(all[0].value("color").toInt(), 7);
        EXPECT_EQ(all[0].value("true_color").toInt(-1), 0);
        EXPECT_EQ(all[1].value("type").toString(), "LWPOLYLINE");
        EXPECT_EQ(all[1].value("flags").toInt() & 1, 1);
        // Four vertices for three corners, together with the closed flag, whereas the fill path
        // above has three.
        EXPECT_EQ(all[1].value("vertices").toArray().size(), 4);
        EXPECT_FALSE(all[1].contains("true_color"));
        EXPECT_EQ(all[2].value("text").toString(), "+1.20");
        EXPECT_EQ(all[2].value("insert").toArray(), (QJsonArray{me + 1, mn + 1, 0.0}));
        // The text turns with the mark, clockwise. The outer fmod brings the 360 of the unrotated
        // case back to 0.
        EXPECT_NEAR(std::fmod(all[2].value("rotation").toDouble() + 360.0, 360.0),
                    std::fmod(360.0 - c.rotation, 360.0), 1e-9);
        EXPECT_EQ(x.report.created, 1u);
    }
    DxfExportSnapshot snap;
    snap.survey_scale = "2000";
    snap.draw_elements.push_back(element("slope_height_mark", {{"position", pt(10, 10)}, {"text", "i=0.02"},
                                                               {"color", rgb(255, 0, 0)}}));
    const Exported x(snap);
    const std::vector<QJsonObject> all = entities(x.r, QString(), "Annotations");
    ASSERT_EQ(all.size(), 2u); // no text anchor: circle and disc only
    EXPECT_NEAR(all[0].value("radius").toDouble(), 0.8, 1e-12);
    EXPECT_EQ(all[0].value("color").toInt(), 1);
    // The disc is a ring of 32 points, half as many as the fill of the water edge mark.
    EXPECT_EQ(all[1].value("paths").toArray()[0].toArray().size(), 32);
}

// The water edge mark is a white disc, a green circle, a line and two texts, in this order so that
// the disc hides what lies beneath and the rest stays visible on it.
TEST(DxfModelAnnotations, WaterEdgeMarkInBothColourForms)
{
    NEED_EZDXF();
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2010}) {
        SCOPED_TRACE(dxf::version_name(v));
        DxfExportSnapshot snap;
        snap.points.push_back(make_point("p", 0, 0, 1));
        const DataMap d{{"position", pt(50, 60)}, {"top_text", "a\r\nb"}, {"bottom_text", " 12.5 "}};
        snap.draw_elements.push_back(element("water_edge_mark", d));
        const Exported x(snap, v);
        const std::vector<QJsonObject> all = entities(x.r);
        ASSERT_GE(all.size(), 5u);
        // The marks come after the survey points.
        EXPECT_EQ(all[all.size() - 6].value("layer").toString(), "Elevation_points_hight");
        const std::vector<QJsonObject> mark = entities(x.r, QString(), "Annotations");
        ASSERT_EQ(mark.size(), 5u);
        EXPECT_EQ(mark[0].value("type").toString(), "HATCH");
        EXPECT_EQ(mark[0].value("paths").toArray()[0].toArray().size(), 64);
        if (v == dxf::Version::R2000) {
            EXPECT_EQ(mark[0].value("color").toInt(), 9);
            EXPECT_FALSE(mark[0].contains("true_color"));
        } else {
            EXPECT_EQ(mark[0].value("color").toInt(), 7);
            EXPECT_EQ(mark[0].value("true_color").toInt(), 0xFFFFFF);
        }
        EXPECT_EQ(mark[1].value("type").toString(), "CIRCLE");
        EXPECT_EQ(mark[1].value("color").toInt(), 3);
        EXPECT_EQ(mark[2].value("type").toString(), "LINE");
        // A line break in a mark text becomes one space, since each of the two labels is a single
        // TEXT; outer blanks are trimmed as well.
        EXPECT_EQ(mark[3].value("text").toString(), "a b");
        EXPECT_EQ(mark[4].value("text").toString(), "12.5");
        // The expected place comes from the layout function of the canvas and not from fixed
        // numbers, which ties the plan to what is seen on screen. The file puts the text 0.33 m
        // lower than the layout position.
        const std::optional<WaterEdgeLayout> l = _get_water_edge_layout_from_data(d, 1.0);
        ASSERT_TRUE(l);
        EXPECT_NEAR(mark[3].value("insert").toArray()[0].toDouble(), l->top_text_pos.x(), 1e-9);
        EXPECT_NEAR(mark[3].value("insert").toArray()[1].toDouble(), l->top_text_pos.y() - 0.33, 1e-9);
        EXPECT_NEAR(mark[4].value("insert").toArray()[1].toDouble(), l->bottom_text_pos.y() - 0.33, 1e-9);
    }
}

namespace {

// Vertices are east, north pairs. The block name is Cyrillic and is therefore read as UTF-8.
LineSignRecord line_sign(const char* block, std::initializer_list<std::pair<double, double>> vertices)
{
    LineSignRecord r;
    r.block_name = QString::fromUtf8(block);
    for (const auto& [e, n] : vertices)
        r.vertices.push_back({QString(), e, n});
    return r;
}

// The records and the switch of the family sit in two arrays under the same index. Both are set
// here, so that a test cannot fill one and forget the other.
DxfExportSnapshot with_line_signs(std::size_t family, std::vector<LineSignRecord> records)
{
    DxfExportSnapshot snap;
    snap.line_signs[family] = std::move(records);
    snap.line_sign_families[family] = true;
    return snap;
}

} // namespace

// A pipeline sign is broken up into plain lines and letters. The pattern repeats every 80 m, 77 m
// of line and a 3 m gap for the letter: from the west 0-77, 80-157 and 160-200. Started at the
// east end it gives 200-123, 120-43 and 40-0, so the gaps move to 120-123 and 40-43.
TEST(DxfModelLineSigns, SurfacePipelineLinesAndLettersBothWays)
{
    NEED_EZDXF();
    struct Case {
        std::pair<double, double> from, to;
        // In the order they are written, along the direction of drawing, and so not sorted like
        // the spans. Each letter starts 0.495 m west of the middle of its gap: 78.5 - 0.495 =
        // 78.005, and 121.5 - 0.495 = 121.005.
        std::vector<double> letters_x;
        std::vector<std::pair<double, double>> spans; // sorted
    };
    // The pattern runs from the first vertex: drawn from the east end the gaps move.
    for (const Case& c : {Case{{0, 0}, {200, 0}, {78.005, 158.005}, {{0, 77}, {80, 157}, {160, 200}}},
                          Case{{200, 0}, {0, 0}, {121.005, 41.005}, {{0, 40}, {43, 120}, {123, 200}}}}) {
        SCOPED_TRACE(c.from.first);
        const Exported x(with_line_signs(0, {line_sign("водопровод наземный", {c.from, c.to})}));
        const std::vector<QJsonObject> lines = entities(x.r, "LINE", "Utility networks lines");
        ASSERT_EQ(lines.size(), 3u);
        std::vector<std::pair<double, double>> spans;
        for (const QJsonObject& l : lines) {
            const double a = l.value("vertices").toArray()[0].toArray()[0].toDouble();
            const double b = l.value("vertices").toArray()[1].toArray()[0].toDouble();
            // Put west end first and sorted below, so the comparison holds for both directions of
            // drawing and whatever the order of the lines.
            spans.push_back({std::min(a, b), std::max(a, b)});
            EXPECT_EQ(l.value("true_color").toInt(), 0x0000FF);
            EXPECT_EQ(l.value("color").toInt(), 7);
        }
        std::sort(spans.begin(), spans.end());
        const std::vector<std::pair<double, double>>& want = c.spans;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(spans[i].first, want[i].first, 1e-9);
            EXPECT_NEAR(spans[i].second, want[i].second, 1e-9);
        }
        const std::vector<QJsonObject> letters = entities(x.r, "TEXT", "Utility networks lines");
        ASSERT_EQ(letters.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(letters[i].value("text").toString(), QStringLiteral("В"));
            EXPECT_NEAR(letters[i].value("height").toDouble(), 1.8, 1e-9);
            EXPECT_NEAR(letters[i].value("insert").toArray()[0].toDouble(), c.letters_x[i], 1e-9);
            // The insert point is the lower left corner, so a letter 1.8 m high sits half its
            // height below the line to be centred on it.
            EXPECT_NEAR(letters[i].value("insert").toArray()[1].toDouble(), -0.9, 1e-9);
            // The rotation is 0 for both directions: on the line drawn westwards the letters are
            // not upside down.
            EXPECT_NEAR(letters[i].value("rotation").toDouble(), 0.0, 1e-9);
            EXPECT_EQ(letters[i].value("style").toString(), "TESKAR_LINE_SIGN_TEXT");
        }
        const QJsonObject style = x.r.value("styles").toObject().value("TESKAR_LINE_SIGN_TEXT").toObject();
        EXPECT_EQ(style.value("font").toString(), "ariali.ttf");
        EXPECT_EQ(style.value("oblique").toDouble(), 10.0);
        // No block definitions and no INSERT: the sign must be readable without the library it
        // came from.
        EXPECT_TRUE(x.r.value("blocks").toObject().isEmpty());
        EXPECT_TRUE(entities(x.r, "INSERT").empty());
        EXPECT_EQ(x.report.created, 1u);
    }
}

// Three records, one of them good. The unknown name is reported as skipped, while the record with
// a single vertex has no line to draw and appears in neither count.
TEST(DxfModelLineSigns, RecordingOrderAndSkippedRecords)
{
    NEED_EZDXF();
    DxfExportSnapshot snap = with_line_signs(1, {line_sign("ограждения из гладкой проволоки", {{0, 0}, {30, 0}}),
                                                 line_sign("нет такого знака", {{0, 0}, {30, 0}}),
                                                 line_sign("ограждения из гладкой проволоки", {{0, 0}})});
    const Exported x(snap);
    const std::vector<QJsonObject> all = entities(x.r, QString(), "Fences lines");
    ASSERT_FALSE(all.empty());
    // The line is drawn before the discs on it, and so it is written.
    EXPECT_EQ(all.front().value("type").toString(), "LINE");
    // Accepts either form of a disc: the test fails when the layer has neither hatches nor
    // circles.
    EXPECT_FALSE(entities(x.r, "HATCH", "Fences lines").empty() && entities(x.r, "CIRCLE", "Fences lines").empty());
    EXPECT_EQ(x.report.created, 1u);
    ASSERT_EQ(x.report.skipped.size(), 1u); // the unknown sign drew nothing
    EXPECT_TRUE(x.report.skipped[0].what.contains(QStringLiteral("нет такого знака")));
}

// White parts of a sign keep the index 9 in R2000, which has no true colour; the other
// versions carry 7 and the white true colour. Every family's layer audits clean.
TEST(DxfModelLineSigns, WhitePartsAndEveryFamilyInBothColourForms)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    const char* blocks[5] = {"водопровод наземный", "ограды металлические высотой 1м и более", nullptr, nullptr, nullptr};
    // Families without a block name stay empty and switched off, so two signs are exported in
    // total.
    for (std::size_t f = 0; f < 5; ++f)
        if (blocks[f]) {
            snap.line_signs[f].push_back(line_sign(blocks[f], {{6400000, 5300000}, {6400040, 5300010}, {6400060, 5300000}}));
            snap.line_sign_families[f] = true;
        }
    const Exported modern(snap, dxf::Version::R2010);
    const Exported r2000(snap, dxf::Version::R2000);
    const std::vector<QJsonObject> a = entities(modern.r, QString(), "Fences lines");
    const std::vector<QJsonObject> b = entities(r2000.r, QString(), "Fences lines");
    // The two files are compared entity by entity, which needs the same count and the same order
    // in both versions.
    ASSERT_EQ(a.size(), b.size());
    int white = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // A missing true colour reads as 0 and so counts as not white.
        const bool is_white = a[i].value("true_color").toInt() == 0xFFFFFF;
        white += is_white;
        EXPECT_EQ(a[i].value("color").toInt(), 7);
        EXPECT_EQ(b[i].value("color").toInt(), is_white ? 9 : 7);
        EXPECT_FALSE(b[i].contains("true_color"));
    }
    // Without a single white part the loop above would pass while proving nothing about the
    // fallback to 9.
    EXPECT_GT(white, 0);
    EXPECT_EQ(modern.report.created, 2u);
}

namespace {

// Point signs read their blocks from the library in the program folder: each test
// gives it a folder of its own and takes it back.
struct LibraryFolder {
    // Has to be created before the export and outlive it, because the library is looked up under
    // the redirected folder. The destructor body gives up the redirection first, and the temporary
    // folder is deleted after that as a member.
    QTemporaryDir dir;
    LibraryFolder() { QDir().mkpath(dir.filePath(QStringLiteral("условные_знаки"))); keep_program_folder_in(dir.path()); }
    ~LibraryFolder() { keep_program_folder_in(QString()); }
    // Gives the path only. The test has to put a file there, by copying the shipped library or
    // saving one of its own.
    QString library() const { return dir.filePath(QStringLiteral("условные_знаки/Vallorin_lib.dxf")); }
};

// One placement in one family, with the family switched on. Rotation is in degrees, and the block
// scale multiplies the scale that comes from the survey.
DxfExportSnapshot with_point_sign(std::size_t family, const char* block, double e, double n, double rotation = 0.0,
                                  double scale = 1.0)
{
    DxfExportSnapshot snap;
    PointSignPlacement p;
    p.block_name = QString::fromUtf8(block);
    p.east = e;
    p.north = n;
    p.rotation_deg = rotation;
    p.block_scale = scale;
    snap.point_signs[family].push_back(p);
    snap.point_sign_families[family] = true;
    return snap;
}

} // namespace

// A sign from the shipped library is written as loose entities on its family's layer. The second
// placement is a copy with an unknown block name: it is skipped and reported, and the first is
// still drawn.
TEST(DxfModelPointSigns, ShippedBenchmarkIsExplodedOnItsLayer)
{
    NEED_EZDXF();
    LibraryFolder lib;
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESKAR_SOURCE_RESOURCES "/условные_знаки/Vallorin_lib.dxf"), lib.library()));
    DxfExportSnapshot snap = with_point_sign(0, "11_Реперы", 6400000.0, 5300000.0);
    snap.point_signs[0].push_back(snap.point_signs[0][0]);
    snap.point_signs[0][1].block_name = QStringLiteral("нет такого блока");
    const Exported x(snap);
    const std::vector<QJsonObject> all = entities(x.r);
    ASSERT_FALSE(all.empty());
    for (const QJsonObject& e : all) {
        EXPECT_EQ(e.value("layer").toString(), "Geodesy punkts");
        EXPECT_NE(e.value("type").toString(), "INSERT");
        const QJsonArray c = e.value("center").toArray();
        // Entities without a centre, such as lines, give an empty array and are passed over. For
        // the others the east has to lie near the placement, showing that block coordinates were
        // moved to the site.
        if (!c.isEmpty())
            EXPECT_NEAR(c[0].toDouble(), 6400000.0, 10.0);
    }
    EXPECT_TRUE(x.r.value("blocks").toObject().isEmpty());
    EXPECT_EQ(x.report.created, 1u);
    ASSERT_EQ(x.report.skipped.size(), 1u);
}

TEST(DxfModelPointSigns, ArcsCirclesRotationAndScale)
{
    NEED_EZDXF();
    LibraryFolder lib;
    {
        dxf::NewDocument doc(dxf::Version::R2010);
        dxf::BlockDef& b = doc.block("ARCS");
        // A sweep of 359.95 degrees is taken as a full turn and comes out as a CIRCLE. The next
        // one, 359.8, is still an arc and becomes a polyline.
        b.add_arc({1.0, 0.0, 0.0}, 2.0, 0.0, 359.95);
        b.add_arc({0.0, 0.0, 0.0}, 3.0, 0.0, 359.8);
        doc.save(lib.library());
    }
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2010}) {
        SCOPED_TRACE(dxf::version_name(v));
        // 1:500 (k 0.5), block scale 2, turned by 90 degrees: block (1, 0) lands 1 m north.
        DxfExportSnapshot snap = with_point_sign(2, "ARCS", 100.0, 200.0, 90.0, 2.0);
        snap.survey_scale = "500";
        const Exported x(snap, v);
        const std::vector<QJsonObject> all = entities(x.r, QString(), "Structure points");
        ASSERT_GE(all.size(), 3u);
        EXPECT_EQ(all[0].value("type").toString(), "HATCH"); // the underlay comes first
        EXPECT_EQ(all[0].value("color").toInt(), v == dxf::Version::R2000 ? 9 : 7);
        const std::vector<QJsonObject> circles = entities(x.r, "CIRCLE");
        ASSERT_EQ(circles.size(), 1u);
        // Survey factor 0.5 times block scale 2 is 1, so the block radius of 2.0 is kept. The
        // centre (1, 0) turns to (0, 1) and lands at (100, 201).
        EXPECT_NEAR(circles[0].value("radius").toDouble(), 2.0, 1e-12);
        EXPECT_NEAR(circles[0].value("center").toArray()[0].toDouble(), 100.0, 1e-9);
        EXPECT_NEAR(circles[0].value("center").toArray()[1].toDouble(), 201.0, 1e-9);
        const std::vector<QJsonObject> arcs = entities(x.r, "LWPOLYLINE");
        ASSERT_EQ(arcs.size(), 1u);
        const QJsonArray pts = arcs[0].value("vertices").toArray();
        // 33 vertices are 32 chords. The first is the arc's start (3, 0), turned to (0, 3) and
        // moved to (100, 203). Point signs turn counter-clockwise, unlike texts and marks, where a
        // positive rotation is clockwise.
        ASSERT_EQ(pts.size(), 33);
        EXPECT_NEAR(pts[0].toArray()[0].toDouble(), 100.0, 1e-9);
        EXPECT_NEAR(pts[0].toArray()[1].toDouble(), 203.0, 1e-9);
        EXPECT_EQ(x.report.created, 1u);
    }
}

// An element coordinate that is not a number (or beyond any survey) skips the element and
// counts it: no line runs to (0, 0) and the extents stay on the site. A missing one is
// the origin.
TEST(DxfModelElements, MalformedCoordinatesSkipTheElementAndAreCounted)
{
    NEED_EZDXF();
    DxfExportSnapshot snap;
    // A pair whose second value is text: the east is good, but the point as a whole is unusable.
    const DataValue bad(DataList{DataValue(500000), DataValue("x")});
    snap.draw_elements.push_back(element("line", {{"p1", pt(7400000, 6172000)}, {"p2", bad}}));
    snap.draw_elements.push_back(element("circle", {{"center", bad}, {"radius", 2.0}}));
    snap.draw_elements.push_back(element("text", {{"position", bad}, {"text", "Склад"}}));
    // One bad vertex drops the whole polyline. Leaving out just the vertex would draw a shape
    // nobody surveyed.
    snap.draw_elements.push_back(element("polyline", {{"points", DataList{pt(7400000, 6172000), bad}}}));
    // 1e300 is a valid finite number, so a test for NaN or infinity would let it pass; it is
    // rejected for its size.
    snap.draw_elements.push_back(element("line", {{"p1", pt(7400000, 6172000)}, {"p2", pt(1e300, 6172000)}}));
    snap.draw_elements.push_back(element("line", {{"p1", pt(7400000, 6172000)}, {"p2", pt(7400010, 6172005)}}));
    const Exported x(snap);
    const std::vector<QJsonObject> all = entities(x.r);
    // Only the last line survives. Five of the six elements are skipped, each counted once.
    ASSERT_EQ(all.size(), 1u);
    const QJsonArray v = all[0].value("vertices").toArray();
    ASSERT_EQ(v.size(), 2);
    EXPECT_EQ(v[1].toArray()[0].toDouble(), 7400010.0);
    EXPECT_EQ(x.report.skipped.size(), 5u);
}
