// Every file the writer produces is read back by ezdxf (strict load, recovering load
// and audit must report nothing) and by our own reader, in every version.
#include "dxf/dxf_reader.h"
#include "dxf/dxf_writer.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// Versions run from oldest to newest and cover two format changes the tests check: true colour
// starts with R2004, and text changes from \U+XXXX escapes to plain UTF-8 with R2007.
const dxf::Version kVersions[] = {dxf::Version::R2000, dxf::Version::R2004, dxf::Version::R2007, dxf::Version::R2010};

// Runs the Python checker on one saved file and parses its standard output as a JSON object.
// Failures here are only recorded, not fatal: when the script fails or prints no valid JSON, the
// caller gets an empty object and goes on with it.
QJsonObject ezdxf_check(const QString& path) {
    QString out, err;
    const int rc = test_support::run_python({test_support::scripts_dir() + "/dxf/check_dxf.py", path}, &out, &err);
    EXPECT_EQ(rc, 0) << err.toStdString();
    QJsonParseError pe;
    const QJsonDocument d = QJsonDocument::fromJson(out.toUtf8(), &pe);
    EXPECT_EQ(pe.error, QJsonParseError::NoError) << out.left(500).toStdString();
    return d.object();
}

// A key missing from the report reads as false for strict_ok but as an empty list for the four
// names below. With an empty report it is therefore the strict_ok check that fails; the loop alone
// would pass.
void expect_clean(const QJsonObject& r) {
    EXPECT_TRUE(r["strict_ok"].toBool()) << r["strict_error"].toString().toStdString();
    for (const char* k : {"recover_errors", "recover_fixes", "audit_errors", "audit_fixes"}) {
        const QJsonArray a = r[k].toArray();
        EXPECT_TRUE(a.isEmpty()) << k << ": " << QJsonDocument(a).toJson().toStdString();
    }
}

// One of each entity kind, with every attribute the exports use.

void fill(dxf::NewDocument& d) {
    // Asking for a layer by name creates its table entry and returns a reference, so the settings
    // go straight into the document. The same pattern is used for text styles, linetypes and
    // blocks.
    dxf::LayerDef& draw = d.layer("Draw");
    // The layer has colour 3 and lineweight 13 while the entities placed on it carry 1 and 25. The
    // values differ so that a mix-up between table entry and entity shows in the checks.
    draw.color = 3;
    draw.lineweight = 13;
    d.layer("Relief").lineweight = 25;
    d.layer("Elevation_points_hight").color = 7;
    dxf::TextStyleDef& ts = d.text_style("TESKAR_TEXT");
    ts.font_file = "tahoma.ttf";
    // The style slants by 10 degrees and the text that uses it by 15, so both values can be told
    // apart after reading.
    ts.oblique = 10.0;
    dxf::LinetypeDef& lt = d.linetype("DASHED");
    lt.description = "Dashed __ __";
    // A positive length is a dash and a negative one a gap. One period is 12 + 6 = 18 units, which
    // the reader test expects as total_length.
    lt.pattern = {12.0, -6.0};
    // Arguments are the variable name, its DXF group code and the value. The code must fit the
    // variable: 280 holds a small integer, 290 a boolean.
    d.set_header_int("$ENDCAPS", 280, 0);
    d.set_header_int("$JOINSTYLE", 280, 0);
    d.set_header_int("$LWDISPLAY", 290, 1);

    dxf::Style s;
    s.layer = "Draw";
    s.color = 1;
    // Set next to the indexed colour 1. R2000 has no true colour, so there only the index comes
    // back, while the later versions return both.
    s.true_color = 0x102030;
    s.lineweight = 25;
    s.linetype = "DASHED";
    s.linetype_scale = 0.05;
    // Coordinates as large as projected survey ones. 1000000.125 needs ten significant digits, so
    // printing with the common default of six would lose the fraction and fail the read-back
    // checks.
    d.add_line({1000000.125, 7000000.5, 1.5}, {1000010.0, 7000005.0, 2.5}, s);
    // After the style come the constant width 0.5, the elevation 42.5 and linetype generation.
    // Closed is flag bit 1 and linetype generation bit 128, so the flags read back as 129.
    d.add_lwpolyline(std::vector<dxf::Point2>{{0, 0}, {10, 0}, {10, 10}}, true, s, 0.5, 42.5, true);
    // The third member of the first vertex is its bulge, the tangent of a quarter of the arc's
    // angle. A bulge of 0.5 gives an arc of about 106 degrees from (0, 0) to (5, 0).
    d.add_lwpolyline(std::vector<dxf::PolyVertex>{{0, 0, 0.5, 0, 0}, {5, 0, 0, 0, 0}}, false, dxf::Style{});
    d.add_polyline3d({{0, 0, 1}, {1, 0, 2}, {1, 1, 3}}, false, s);
    d.add_point({5, 5, 12.75}, s);
    d.add_circle({50, 50, 0}, 2.5, s);
    d.add_arc({60, 60, 0}, 3.0, 10.0, 100.0, s);
    dxf::TextDef t;
    t.text = "Отметка 12.5 高程";
    t.insert = {3, 4, 0};
    t.height = 2.0;
    t.rotation = -30.0;
    t.style = "TESKAR_TEXT";
    t.oblique = 15.0;
    // In DXF the pair 1 and 2 means centred and middle. With such a justification the alignment
    // point places the text, so it is set as well as the insertion point.
    t.halign = 1;
    t.valign = 2;
    t.align_point = dxf::Vec3{3, 5, 0};
    d.add_text(t, s);
    // Leaves out style, justification and entity style, so the defaults are written too; its text
    // style must come back as "Standard".
    dxf::TextDef left;
    left.text = "left";
    left.insert = {1, 1, 0};
    left.height = 1.0;
    d.add_text(left);
    dxf::Style mask;
    mask.layer = "Draw";
    mask.color = 7;
    mask.true_color = 0xFEFEFE;
    // Two loops, a square of four vertices and a triangle of three inside it. The different sizes
    // let the tests see which loop they read; the last argument is the hatch style.
    d.add_hatch(std::vector<std::vector<dxf::Point2>>{{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{1, 1}, {2, 1}, {2, 2}}}, mask, 2);
    d.add_solid({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, s);
    d.add_3dface({{0, 0, 1}, {1, 0, 2}, {1, 1, 3}}, s);
    // A slanted quadrilateral with a negative coordinate, not an upright rectangle, so the
    // conversion to the wipeout's own frame has real work to do.
    d.add_wipeout({{0, 0}, {2, 1}, {1.5, 2}, {-0.5, 1}}, s);
    dxf::BlockDef& b = d.block("SIGN");
    b.base_point = {1, 1, 0};
    b.add_line({1, 1, 0}, {3, 1, 0});
    b.add_circle({2, 2, 0}, 1.0);
    // The block has to exist by now, because inserting an unknown name throws. The arguments after
    // the style are the rotation in degrees and the scales along x, y and z.
    d.add_insert("SIGN", {100, 100, 0}, s, 90.0, 2.0, 2.0, 1.0);
}

// Entity types in the order fill() adds them. The tests address entities by fixed index, such as 7
// for the justified text and 12 for the wipeout, so an entity added in the middle shifts those
// indices too. The line and circle inside the block are not listed.
const char* kTypes[] = {"LINE", "LWPOLYLINE", "LWPOLYLINE", "POLYLINE", "POINT", "CIRCLE", "ARC", "TEXT", "TEXT",
                        "HATCH", "SOLID", "3DFACE", "WIPEOUT", "INSERT"};

TEST(DxfWriter, EzdxfLoadsAndAuditsEveryVersionClean) {
    // A missing ezdxf module fails the test instead of skipping it, unlike the ogrinfo test
    // further down.
    ASSERT_TRUE(test_support::python_has_module("ezdxf"));
    QTemporaryDir dir;
    for (dxf::Version v : kVersions) {
        SCOPED_TRACE(dxf::version_name(v));
        dxf::NewDocument d(v);
        fill(d);
        // The two entities inside the SIGN block do not count; only those added to the document
        // itself do.
        EXPECT_EQ(d.entity_count(), std::size(kTypes));
        const QString path = dir.filePath(QString("plan_%1.dxf").arg(dxf::version_name(v)));
        d.save(path);
        const QJsonObject r = ezdxf_check(path);
        expect_clean(r);
        EXPECT_EQ(r["version"].toString(), QString(dxf::version_acadver(v)));
        // Handles are hexadecimal text, hence base 16. Text that does not parse gives 0 and fails
        // the check.
        EXPECT_GT(r["handseed"].toString().toLongLong(nullptr, 16), 0);

        const QJsonArray ents = r["entities"].toArray();
        // Fatal, because the checks below index into the list by position.
        ASSERT_EQ(ents.size(), int(std::size(kTypes)));
        for (int i = 0; i < ents.size(); ++i) EXPECT_EQ(ents[i].toObject()["type"].toString(), kTypes[i]);
        // Attributes of the first entity; true colour only from R2004 on.
        const QJsonObject line = ents[0].toObject();
        EXPECT_EQ(line["layer"].toString(), "Draw");
        EXPECT_EQ(line["color"].toInt(), 1);
        EXPECT_EQ(line["lineweight"].toInt(), 25);
        EXPECT_EQ(line["linetype"].toString(), "DASHED");
        EXPECT_DOUBLE_EQ(line["ltscale"].toDouble(), 0.05);
        // Compares two truth values: the key must be absent in R2000 and present from R2004 on.
        // This relies on the enumerators being ordered by age.
        EXPECT_EQ(line.contains("true_color"), v >= dxf::Version::R2004);
        if (v >= dxf::Version::R2004) EXPECT_EQ(line["true_color"].toInt(), 0x102030);
        EXPECT_DOUBLE_EQ(line["vertices"].toArray()[0].toArray()[0].toDouble(), 1000000.125);
        EXPECT_DOUBLE_EQ(line["vertices"].toArray()[0].toArray()[1].toDouble(), 7000000.5);
        // LWPOLYLINE: closed + linetype generation, constant width, elevation.
        const QJsonObject lw = ents[1].toObject();
        // 129 = 1 (closed) + 128 (linetype pattern runs on through the vertices).
        EXPECT_EQ(lw["flags"].toInt(), 129);
        EXPECT_DOUBLE_EQ(lw["elevation"].toDouble(), 42.5);
        EXPECT_DOUBLE_EQ(lw["const_width"].toDouble(), 0.5);
        // The script lists the bulge as the fifth value of a vertex, although PolyVertex in fill()
        // takes it third.
        EXPECT_DOUBLE_EQ(ents[2].toObject()["vertices"].toArray()[0].toArray()[4].toDouble(), 0.5) << "bulge";
        // 3D polyline.
        const QJsonObject pl = ents[3].toObject();
        // Bit 8 marks a 3D polyline. It is masked out so that other bits in the flags do not
        // matter.
        EXPECT_EQ(pl["flags"].toInt() & 8, 8);
        EXPECT_DOUBLE_EQ(pl["vertices"].toArray()[2].toArray()[2].toDouble(), 3.0);
        // TEXT with style, oblique angle, justification and alignment point.
        const QJsonObject tx = ents[7].toObject();
        EXPECT_EQ(tx["text"].toString(), QString::fromUtf8("Отметка 12.5 高程"));
        EXPECT_EQ(tx["style"].toString(), "TESKAR_TEXT");
        EXPECT_DOUBLE_EQ(tx["rotation"].toDouble(), -30.0);
        EXPECT_DOUBLE_EQ(tx["oblique"].toDouble(), 15.0);
        EXPECT_EQ(tx["halign"].toInt(), 1);
        EXPECT_EQ(tx["valign"].toInt(), 2);
        EXPECT_DOUBLE_EQ(tx["align_point"].toArray()[1].toDouble(), 5.0);
        // The second text named no style.
        EXPECT_EQ(ents[8].toObject()["style"].toString(), "Standard");
        // HATCH: solid, style 2, two polyline paths.
        const QJsonObject h = ents[9].toObject();
        EXPECT_EQ(h["solid_fill"].toInt(), 1);
        EXPECT_EQ(h["hatch_style"].toInt(), 2);
        EXPECT_EQ(h["paths"].toArray().size(), 2);
        // Four points for the square: the first one is not repeated at the end, in contrast to the
        // wipeout boundary below.
        EXPECT_EQ(h["paths"].toArray()[0].toArray().size(), 4);
        // WIPEOUT: the clip boundary mapped back to the plan is the given polygon.
        const QJsonArray clip = ents[12].toObject()["clip"].toArray();
        // Four corners plus the first one again, which closes the boundary. The comparison allows
        // 1e-9 because the points were scaled into the wipeout's frame and back.
        const double want[5][2] = {{0, 0}, {2, 1}, {1.5, 2}, {-0.5, 1}, {0, 0}};
        ASSERT_EQ(clip.size(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(clip[i].toArray()[0].toDouble(), want[i][0], 1e-9);
            EXPECT_NEAR(clip[i].toArray()[1].toDouble(), want[i][1], 1e-9);
        }
        const QJsonObject ins = ents[13].toObject();
        EXPECT_EQ(ins["name"].toString(), "SIGN");
        EXPECT_DOUBLE_EQ(ins["rotation"].toDouble(), 90.0);
        EXPECT_EQ(r["blocks"].toObject()["SIGN"].toArray().size(), 2);

        // Tables.
        const QJsonObject layers = r["layers"].toObject();
        EXPECT_EQ(layers["Draw"].toObject()["color"].toInt(), 3);
        EXPECT_EQ(layers["Draw"].toObject()["lineweight"].toInt(), 13);
        EXPECT_EQ(layers["Relief"].toObject()["lineweight"].toInt(), 25);
        // Layer "0" has to be in the table although fill() never asks for it by name.
        EXPECT_TRUE(layers.contains("0"));
        const QJsonObject st = r["styles"].toObject()["TESKAR_TEXT"].toObject();
        EXPECT_EQ(st["font"].toString(), "tahoma.ttf");
        EXPECT_DOUBLE_EQ(st["oblique"].toDouble(), 10.0);
        const QJsonObject dashed = r["linetypes"].toObject()["DASHED"].toObject();
        EXPECT_EQ(dashed["description"].toString(), "Dashed __ __");
        ASSERT_EQ(dashed["pattern"].toArray().size(), 2);
        EXPECT_DOUBLE_EQ(dashed["pattern"].toArray()[1].toDouble(), -6.0);
        const QJsonObject hdr = r["header"].toObject();
        EXPECT_EQ(hdr["$LWDISPLAY"].toString(), "1");
        EXPECT_EQ(hdr["$ENDCAPS"].toString(), "0");
    }
}

// Same document as in the ezdxf test, but passed as bytes in memory without a file or Python.
// Numbers are mostly compared with exact equality, so a writer that rounds or a reader that parses
// loosely fails here.
TEST(DxfWriter, OwnReaderReadsTheSameEntitiesBack) {
    for (dxf::Version v : kVersions) {
        SCOPED_TRACE(dxf::version_name(v));
        dxf::NewDocument d(v);
        fill(d);
        const dxf::Document r = dxf::read_bytes(d.to_bytes());
        EXPECT_EQ(r.version, dxf::version_acadver(v));
        ASSERT_EQ(r.entities.size(), std::size(kTypes));
        for (std::size_t i = 0; i < r.entities.size(); ++i) EXPECT_EQ(r.entities[i].type, kTypes[i]);
        // Everything fill() adds belongs to model space.
        EXPECT_TRUE(r.paper_space_entities.empty());
        const dxf::Entity& line = r.entities[0];
        EXPECT_EQ(line.layer, "Draw");
        EXPECT_EQ(line.color, 1);
        EXPECT_EQ(line.lineweight, 25);
        EXPECT_EQ(line.linetype, "DASHED");
        EXPECT_EQ(line.linetype_scale, 0.05);
        EXPECT_EQ(line.true_color.has_value(), v >= dxf::Version::R2004);
        EXPECT_EQ(line.vertices[0].x, 1000000.125); // shortest round-trip form, no digits lost
        EXPECT_EQ(line.vertices[1].z, 2.5);
        const dxf::Entity& lw = r.entities[1];
        EXPECT_EQ(lw.flags, 129);
        EXPECT_EQ(lw.elevation, 42.5);
        ASSERT_EQ(lw.vertices.size(), 3u);
        // The elevation is written once for the polyline, and the reader copies it to the z of the
        // vertices. The constant width likewise appears as a vertex's start width.
        EXPECT_EQ(lw.vertices[2].z, 42.5);
        EXPECT_EQ(lw.vertices[1].start_width, 0.5);
        EXPECT_EQ(r.entities[2].vertices[0].bulge, 0.5);
        EXPECT_EQ(r.entities[3].vertices.size(), 3u);
        EXPECT_EQ(r.entities[3].vertices[2].z, 3.0);
        EXPECT_EQ(r.entities[4].vertices[0].z, 12.75);
        EXPECT_EQ(r.entities[5].radius, 2.5);
        EXPECT_EQ(r.entities[6].start_angle, 10.0);
        EXPECT_EQ(r.entities[6].end_angle, 100.0);
        const dxf::Entity& tx = r.entities[7];
        EXPECT_EQ(tx.extra().text, "Отметка 12.5 高程");
        EXPECT_EQ(tx.extra().style, "TESKAR_TEXT");
        EXPECT_EQ(tx.rotation, -30.0);
        EXPECT_EQ(tx.extra().halign, 1);
        EXPECT_EQ(tx.extra().valign, 2);
        const dxf::Entity& h = r.entities[9];
        EXPECT_TRUE(h.extra().solid_fill);
        EXPECT_EQ(h.extra().hatch_style, 2);
        ASSERT_EQ(h.extra().paths.size(), 2u);
        // The second loop is the inner triangle, so loop order survives the round trip.
        EXPECT_EQ(h.extra().paths[1].vertices.size(), 3u);
        EXPECT_EQ(r.entities[11].vertices.size(), 4u);
        // WIPEOUT raw boundary in its own frame, within -0.5 .. 0.5.
        const dxf::Entity& w = r.entities[12];
        // The first three entries are not boundary points, so the loop below starts at index 3.
        // The other five are the four corners and the repeated first one.
        ASSERT_EQ(w.vertices.size(), 3u + 5u);
        for (std::size_t i = 3; i < w.vertices.size(); ++i) {
            EXPECT_LE(std::fabs(w.vertices[i].x), 0.5 + 1e-12);
            EXPECT_LE(std::fabs(w.vertices[i].y), 0.5 + 1e-12);
        }
        // INSERT expands through its block.
        const auto parts = r.expand_insert(r.entities[13]);
        ASSERT_EQ(parts.size(), 2u);
        // Worked example: the line ends at (3, 1) and the base point is (1, 1), which leaves (2,
        // 0). Scaling by 2 gives (4, 0), turning by 90 degrees gives (0, 4), and the insertion
        // point (100, 100) makes it (100, 104).
        EXPECT_NEAR(parts[0].vertices[1].x, 100.0, 1e-9);
        EXPECT_NEAR(parts[0].vertices[1].y, 104.0, 1e-9);
        // Tables.
        ASSERT_NE(r.layer("draw"), nullptr);
        EXPECT_EQ(r.layer("Draw")->color, 3);
        EXPECT_EQ(r.layer("Draw")->lineweight, 13);
        ASSERT_NE(r.style("TESKAR_TEXT"), nullptr);
        EXPECT_EQ(r.style("TESKAR_TEXT")->font_file, "tahoma.ttf");
        EXPECT_EQ(r.style("TESKAR_TEXT")->oblique, 10.0);
        ASSERT_NE(r.linetype("DASHED"), nullptr);
        // 12 + 6: gaps count with their absolute length.
        EXPECT_EQ(r.linetype("DASHED")->total_length, 18.0);
        // Handles are unique and below $HANDSEED; model entities are owned by *Model_Space.
        const dxf::Group* seed = r.header_var("$HANDSEED");
        ASSERT_NE(seed, nullptr);
        // The seed is the next free handle, in hexadecimal like the handles themselves, so used
        // handles have to be strictly smaller.
        const unsigned long long hs = std::stoull(std::string(seed->value), nullptr, 16);
        std::set<std::string> handles;
        for (const auto& e : r.entities) {
            // insert() reports false in its second member when the handle is already in the set,
            // which is how a duplicate shows.
            EXPECT_TRUE(handles.insert(e.handle).second) << e.handle;
            EXPECT_LT(std::stoull(e.handle, nullptr, 16), hs);
            EXPECT_EQ(e.owner, r.entities[0].owner);
        }
    }
}

// DXF is a sequence of line pairs, a group code and then its value. A line break inside a text
// would shift that pairing, and "  0" followed by "EOF" would even end the file early. The strings
// below try such cases, along with control characters and an empty text.
TEST(DxfWriter, TypedTextCannotBreakTheFile) {
    const std::vector<std::string> nasty = {
        "one\ntwo", "a\r\nb", "  0\nEOF\n", "\n  0\nLINE\n  8\nX\n", "tab\there", "\x01\x7f", "", "\\P back\\slash",
        "end\r"};
    for (dxf::Version v : kVersions) {
        dxf::NewDocument d(v);
        for (const auto& s : nasty) {
            dxf::TextDef t;
            t.text = s;
            t.height = 1.0;
            d.add_text(t);
        }
        // The line break and both angle brackets each become an underscore, giving
        // "bad_layer_name_". The point below uses the raw name, so entity and table must clean it
        // in the same way or the reference would dangle.
        d.layer("bad\nlayer<name>").color = 2;
        dxf::Style st;
        st.layer = "bad\nlayer<name>";
        d.add_point({1, 2, 3}, st);
        const std::string bytes = d.to_bytes();
        const dxf::Document r = dxf::read_bytes(bytes);
        // The texts plus one point. A text that broke out of its value would add an entity, as the
        // LINE string tries to, or cut the list short, as the EOF string does.
        ASSERT_EQ(r.entities.size(), nasty.size() + 1);
        for (std::size_t i = 0; i < nasty.size(); ++i) {
            EXPECT_EQ(r.entities[i].type, "TEXT");
            EXPECT_EQ(r.entities[i].extra().text.find('\n'), std::string::npos);
        }
        // A line break turns into one space, and the pair \r\n in the next string also gives just
        // one.
        EXPECT_EQ(r.entities[0].extra().text, "one two");
        EXPECT_EQ(r.entities[1].extra().text, "a b");
        EXPECT_EQ(r.entities.back().layer, "bad_layer_name_");
        ASSERT_NE(r.layer("bad_layer_name_"), nullptr);
        EXPECT_EQ(r.layer("bad_layer_name_")->color, 2);
    }
    // Before R2007 every non-ASCII character is an escape: the file is pure ASCII.
    dxf::NewDocument d(dxf::Version::R2000);
    dxf::TextDef t;
    t.text = "Ж中\U0001F600";
    d.add_text(t);
    d.layer("Рельеф");
    const std::string bytes = d.to_bytes();
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass the comparison.
    for (char c : bytes) ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    // An escape holds four hex digits, so a character above U+FFFF is split into a UTF-16
    // surrogate pair. U+1F600 minus 0x10000 is 0xF600; its upper ten bits 0x3D give D83D and its
    // lower ten bits 0x200 give DE00.
    EXPECT_NE(bytes.find("\\U+0416\\U+4E2D\\U+D83D\\U+DE00"), std::string::npos);
    const dxf::Document r = dxf::read_bytes(bytes);
    EXPECT_EQ(r.entities[0].extra().text, "Ж中\U0001F600");
    // Looked up in lower case although it was added with a capital letter: layer names ignore case
    // for Cyrillic letters too.
    EXPECT_NE(r.layer("рельеф"), nullptr);
    // From R2007 on the same text is stored as UTF-8 itself.
    for (dxf::Version v : {dxf::Version::R2007, dxf::Version::R2010}) {
        dxf::NewDocument u(v);
        u.add_text(t);
        const std::string ub = u.to_bytes();
        // Group code 1 carries the text and is padded to three characters. Searching for code,
        // text and line end together shows that the value is stored whole on one line.
        EXPECT_NE(ub.find("\n  1\nЖ中\U0001F600\n"), std::string::npos);
        EXPECT_EQ(ub.find("\\U+"), std::string::npos);
    }
}

// Checks one text with ezdxf instead of the own reader, so a mistake shared by writer and reader
// cannot hide. R2000 is used because both the line break handling and the escapes apply there.
TEST(DxfWriter, NastyTextsStayCleanForEzdxf) {
    QTemporaryDir dir;
    dxf::NewDocument d(dxf::Version::R2000);
    dxf::TextDef t;
    t.text = "  0\nEOF\nЖ";
    d.add_text(t);
    const QString path = dir.filePath("nasty.dxf");
    d.save(path);
    const QJsonObject r = ezdxf_check(path);
    expect_clean(r);
    ASSERT_EQ(r["entities"].toArray().size(), 1);
    EXPECT_EQ(r["entities"].toArray()[0].toObject()["text"].toString(), QString::fromUtf8("  0 EOF Ж"));
}

// A refused call must leave the document as it was. The count of 0 after the failed calls shows
// it, and the valid line afterwards must be the only entity in the output.
TEST(DxfWriter, RefusedValuesWriteNothing) {
    dxf::NewDocument d;
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    EXPECT_THROW(d.add_line({nan, 0, 0}, {1, 1, 0}), dxf::DxfError);
    EXPECT_THROW(d.add_point({0, inf, 0}), dxf::DxfError);
    EXPECT_THROW(d.add_circle({0, 0, 0}, 0.0), dxf::DxfError);
    EXPECT_THROW(d.add_circle({0, 0, 0}, -1.0), dxf::DxfError);
    EXPECT_THROW(d.add_lwpolyline(std::vector<dxf::Point2>{{0, 0}, {nan, 1}}, false), dxf::DxfError);
    // A loop of two points encloses nothing.
    EXPECT_THROW(d.add_hatch(std::vector<std::vector<dxf::Point2>>{{{0, 0}, {1, 1}}}), dxf::DxfError);
    EXPECT_THROW(d.add_solid({{0, 0, 0}, {1, 0, 0}}), dxf::DxfError);
    EXPECT_THROW(d.add_wipeout({{0, 0}, {1, 0}, {2, 0}}), dxf::DxfError); // no area
    EXPECT_THROW(d.add_insert("NOPE", {0, 0, 0}), dxf::DxfError);
    dxf::TextDef t;
    t.height = 0.0;
    EXPECT_THROW(d.add_text(t), dxf::DxfError);
    EXPECT_THROW(d.set_header_int("bad name", 70, 1), dxf::DxfError);
    EXPECT_EQ(d.entity_count(), 0u);
    // The document stays usable after the exceptions.
    d.add_line({0, 0, 0}, {1, 1, 0});
    const dxf::Document r = dxf::read_bytes(d.to_bytes());
    ASSERT_EQ(r.entities.size(), 1u);
    EXPECT_EQ(r.entities[0].type, "LINE");
}

TEST(DxfWriter, SaveFailureKeepsTheExistingFile) {
    QTemporaryDir dir;
    const QString existing = dir.filePath("keep.dxf");
    {
        // The inner block closes the file, so "old" is on disk before the saves below.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    dxf::NewDocument d;
    d.add_point({1, 2, 3});
    // Parent folders are not created on saving; a missing one is an error.
    EXPECT_THROW(d.save(dir.filePath("missing/folder/x.dxf")), dxf::DxfError);
    // A read-only folder refuses write access (root ignores permissions: skip then).
    QDir(dir.path()).mkdir("ro");
    const QString ro = dir.filePath("ro");
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!QFileInfo(ro).isWritable() && !QFile(ro + "/probe").open(QIODevice::WriteOnly)) {
        // Missing write access has its own exception type, so a caller can tell it from other
        // failures.
        EXPECT_THROW(d.save(ro + "/x.dxf"), dxf::DxfPermissionError);
    }
    // Gives the write permission back, so that the temporary folder can be removed at the end.
    QFile::setPermissions(ro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

// The short name and the AC code are both accepted, and the match is case-sensitive: "r2010" gives
// no version. Unknown or empty names return nullopt instead of throwing.
TEST(DxfWriter, VersionNames) {
    struct Case { const char* name; std::optional<dxf::Version> v; };
    for (const Case& c : {Case{"R2000", dxf::Version::R2000}, Case{"R2004", dxf::Version::R2004},
                          Case{"R2007", dxf::Version::R2007}, Case{"R2010", dxf::Version::R2010},
                          Case{"AC1024", dxf::Version::R2010}, Case{"R12", std::nullopt}, Case{"", std::nullopt},
                          Case{"r2010", std::nullopt}}) {
        EXPECT_EQ(dxf::version_from_name(c.name), c.v) << c.name;
    }
}

TEST(DxfWriter, OgrOpensEveryVersion) {
    const QString ogrinfo = QStandardPaths::findExecutable("ogrinfo");
    // GDAL's command line tool is optional, so its absence skips the test.
    if (ogrinfo.isEmpty()) GTEST_SKIP() << "gdal-bin not installed";
    QTemporaryDir dir;
    for (dxf::Version v : kVersions) {
        dxf::NewDocument d(v);
        fill(d);
        const QString path = dir.filePath(QString("ogr_%1.dxf").arg(dxf::version_name(v)));
        d.save(path);
        QProcess p;
        // Opens read-only, goes through the layers and prints summaries instead of single
        // features, which keeps the output short.
        p.start(ogrinfo, {"-ro", "-al", "-so", path});
        // Waits up to 60 seconds. The call also returns false when the program could not be
        // started.
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << dxf::version_name(v);
        EXPECT_TRUE(out.contains("successful")) << out.toStdString();
        EXPECT_TRUE(out.contains("Feature Count:")) << out.toStdString();
        EXPECT_FALSE(QString::fromUtf8(p.readAllStandardError()).contains("ERROR"));
    }
}

} // namespace

namespace {

// Code that fills a document keeps the references returned by layer() and text_style() while
// adding more entries, so the storage must not move existing entries when it grows.
TEST(DxfWriter, TableReferencesStayValidAndLineweightsAreValid) {
    dxf::NewDocument d(dxf::Version::R2010);
    dxf::LayerDef& first = d.layer("First");
    std::vector<dxf::LayerDef*> more;
    // Enough additions to make a plain vector reallocate several times, which would leave the
    // first reference dangling.
    for (int i = 0; i < 200; ++i) more.push_back(&d.layer("L" + std::to_string(i)));
    first.color = 4;     // still the same entry after 200 more layers
    first.lineweight = 10; // not in the enumeration: stored as 9
    more.back()->color = 6;
    dxf::TextStyleDef& ts = d.text_style("A");
    for (int i = 0; i < 50; ++i) d.text_style("S" + std::to_string(i));
    ts.font_file = "arial.ttf";
    // Compares addresses: the other spelling has to return the same entry, not create a second
    // one.
    EXPECT_EQ(&d.layer("first"), &first) << "names are case-insensitive";
    dxf::Style s;
    s.layer = "First";
    // 44 lies between the valid widths 40 and 50 and is nearer to 40, the value expected below.
    s.lineweight = 44;
    d.add_line({0, 0, 0}, {1, 0, 0}, s);
    const dxf::Document r = dxf::read_bytes(d.to_bytes());
    ASSERT_NE(r.layer("First"), nullptr);
    EXPECT_EQ(r.layer("First")->color, 4);
    EXPECT_EQ(r.layer("First")->lineweight, 9);
    EXPECT_EQ(r.layer("L199")->color, 6);
    EXPECT_EQ(r.style("A")->font_file, "arial.ttf");
    EXPECT_EQ(r.entities[0].lineweight, 40);

    struct Case { int in, out; };
    // Values snap to the nearest valid width, and a tie goes to the lower one: 7 lies midway
    // between 5 and 9 and gives 5, while 12 is nearer to 13 than to 9. The special values -1 to -3
    // are kept, anything lower becomes -3, and anything above 211 becomes 211.
    for (const Case& c : {Case{-1, -1}, Case{-2, -2}, Case{-3, -3}, Case{-7, -3}, Case{0, 0}, Case{1, 0}, Case{5, 5},
                          Case{7, 5}, Case{10, 9}, Case{12, 13}, Case{45, 40}, Case{52, 53}, Case{211, 211},
                          Case{5000, 211}}) {
        EXPECT_EQ(dxf::valid_lineweight(c.in), c.out) << c.in;
    }
}

} // namespace

// A document whose entities wait in a file gives the bytes of one that keeps them in
// memory; the file goes with the document.
TEST(DxfWriter, EntitiesSpilledToAFileGiveTheSameDocument) {
    QTemporaryDir dir;
    // Hides the fill() function above within this test. It is run on the plain and the spilled
    // document alike, so differing bytes can only come from the way entities are stored.
    auto fill = [](dxf::NewDocument& d) {
        // About 30 MB of entities: several chunks go to the file, the last stays in memory.
        for (int i = 0; i < 120000; ++i) {
            const double x = 7400000.0 + i * 0.25, y = 6172000.0 + (i % 977) * 0.5;
            d.add_point({x, y, 150.0 + i * 1e-3}, dxf::Style{"Points"});
            dxf::TextDef t;
            t.text = "Пк" + std::to_string(i);
            t.insert = {x + 1.0, y, 0.0};
            d.add_text(t, dxf::Style{"Elevation_points_hight"});
            // One closed triangle per 50 steps, 2400 in total, so that entities of varying length
            // are mixed in.
            if (i % 50 == 0) d.add_lwpolyline(std::vector<dxf::Point2>{{x, y}, {x + 3, y + 1}, {x, y + 2}}, true);
        }
        d.block("TREE").add_circle({0, 0, 0}, 1.0);
    };
    for (const dxf::Version v : {dxf::Version::R2000, dxf::Version::R2010}) {
        dxf::NewDocument plain(v);
        fill(plain);
        const std::string want = plain.to_bytes();
        // Guards the test data itself: with a smaller document the size check on the spill file
        // below would have no basis.
        ASSERT_GT(want.size(), std::size_t(24) << 20);
        const QString spill = dir.filePath(QString("spill_%1").arg(int(v)));
        // The spill folder must exist beforehand; the last lines of this test show that a missing
        // one is refused.
        ASSERT_TRUE(QDir().mkpath(spill));
        // Written as bytes and saved (each document assembles once: the frame takes handles).
        for (const bool save : {false, true}) {
            dxf::NewDocument spilled(v);
            // Called before the first entity is added, so the whole entity list takes the spilled
            // route.
            spilled.spill_entities_to(spill);
            fill(spilled);
            // Checked before the document is assembled: more than 16 MiB must already have left
            // memory while the entities were being added.
            EXPECT_GT(QFileInfo(spill + "/entities.part").size(), qint64(16) << 20);
            if (!save) {
                // A plain comparison inside EXPECT_TRUE keeps a failure from printing two strings
                // of more than 24 MiB.
                EXPECT_TRUE(spilled.to_bytes() == want);
                continue;
            }
            spilled.save(dir.filePath("spilled.dxf"));
            QFile f(dir.filePath("spilled.dxf"));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().toStdString() == want);
        }
        // Both spilled documents have been destroyed by now, and each must have removed its part
        // file. Hidden files are listed as well, so a leftover under a dotted name is found too.
        EXPECT_TRUE(QDir(spill).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    dxf::NewDocument d;
    EXPECT_THROW(d.spill_entities_to(dir.filePath("missing/folder")), dxf::DxfError);
}
