// Our reader against files made by ezdxf (tests/make_dxf_fixtures.py): every fixture
// carries what ezdxf reads from it, and our reader must see the same.
#include "dxf/dxf_reader.h"

#include "common/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "dxf/dxf_writer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString fixture(const QString& name) { return test_support::fixtures_dir() + "/dxf/" + name; }

// Reads the JSON that lies next to a fixture. ASSERT cannot be used in a function that returns a
// value, so a missing file is only recorded here, and the empty object returned then fails the
// comparisons that follow.
QJsonObject expected(const QString& name) {
    QFile f(fixture(name + ".expected.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Shoelace formula: sums the cross products of neighbouring corners and halves the result. The
// modulo joins the last corner to the first, and the absolute value makes the winding direction
// irrelevant. For (0,0), (1,0), (1,1) the terms are 0, 1 and 0, so the area is 0.5. An empty list
// gives 0.
double polygon_area(const std::vector<std::pair<double, double>>& p) {
    double a = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& u = p[i];
        const auto& v = p[(i + 1) % p.size()];
        a += u.first * v.second - v.first * u.second;
    }
    return std::fabs(a) / 2.0;
}

void expect_vertices(const dxf::Entity& en, const QJsonArray& want, const std::string& what) {
    // The sizes must agree before the loop indexes both lists. A failed ASSERT returns from this
    // helper only, and the caller goes on with its next check.
    ASSERT_EQ(en.vertices.size(), std::size_t(want.size())) << what;
    for (int i = 0; i < want.size(); ++i) {
        const QJsonArray v = want[i].toArray();
        EXPECT_NEAR(en.vertices[i].x, v[0].toDouble(), 1e-9) << what << " vertex " << i;
        EXPECT_NEAR(en.vertices[i].y, v[1].toDouble(), 1e-9) << what << " vertex " << i;
        EXPECT_NEAR(en.vertices[i].z, v[2].toDouble(), 1e-9) << what << " vertex " << i;
    }
}

void expect_point(const dxf::Vec3& p, const QJsonValue& want, const std::string& what) {
    const QJsonArray v = want.toArray();
    EXPECT_NEAR(p.x, v[0].toDouble(), 1e-9) << what;
    EXPECT_NEAR(p.y, v[1].toDouble(), 1e-9) << what;
    EXPECT_NEAR(p.z, v[2].toDouble(), 1e-9) << what;
}

// Compares one entity with ezdxf's reading of it.
void expect_entity(const dxf::Entity& en, const QJsonObject& w) {
    // Type and handle label each message, so a failure deep in a long entity list can be traced to
    // one entity.
    const std::string what = w["type"].toString().toStdString() + " " + w["handle"].toString().toStdString();
    EXPECT_EQ(en.type, w["type"].toString().toStdString()) << what;
    EXPECT_EQ(en.layer, w["layer"].toString().toStdString()) << what;
    EXPECT_EQ(en.color, w["color"].toInt()) << what;
    EXPECT_EQ(en.handle, w["handle"].toString().toStdString()) << what;
    // From here on a property is compared only if the expected file has the key. A key that is
    // absent means no check, not that the reader's field must be empty.
    if (w.contains("true_color")) {
        ASSERT_TRUE(en.true_color.has_value()) << what;
        EXPECT_EQ(int(*en.true_color), w["true_color"].toInt()) << what;
    }
    if (w.contains("vertices")) expect_vertices(en, w["vertices"].toArray(), what);
    if (w.contains("closed")) EXPECT_EQ(en.closed(), w["closed"].toBool()) << what;
    if (w.contains("has_elevation")) EXPECT_EQ(en.has_elevation, w["has_elevation"].toBool()) << what;
    if (w.contains("faces")) {
        const QJsonArray faces = w["faces"].toArray();
        // Face count and then the length of each face are asserted first, since the inner loop
        // indexes the reader's lists with the bounds of the expected ones.
        ASSERT_EQ(en.extra().faces.size(), std::size_t(faces.size())) << what;
        for (int i = 0; i < faces.size(); ++i) {
            const QJsonArray f = faces[i].toArray();
            ASSERT_EQ(en.extra().faces[i].size(), std::size_t(f.size())) << what;
            for (int k = 0; k < f.size(); ++k) EXPECT_EQ(en.extra().faces[i][k], f[k].toInt()) << what;
        }
    }
    if (w.contains("point")) expect_point(en.point, w["point"], what);
    if (w.contains("radius")) EXPECT_NEAR(en.radius, w["radius"].toDouble(), 1e-9) << what;
    if (w.contains("start_angle")) EXPECT_NEAR(en.start_angle, w["start_angle"].toDouble(), 1e-9) << what;
    if (w.contains("end_angle")) EXPECT_NEAR(en.end_angle, w["end_angle"].toDouble(), 1e-9) << what;
    if (w.contains("major_axis")) expect_point(en.extra().major_axis, w["major_axis"], what);
    if (w.contains("ratio")) EXPECT_NEAR(en.extra().ratio, w["ratio"].toDouble(), 1e-12) << what;
    if (w.contains("degree")) EXPECT_EQ(en.extra().degree, w["degree"].toInt()) << what;
    // Only the number of fit points is compared, not their coordinates.
    if (w.contains("fit_points")) EXPECT_EQ(en.extra().fit_points.size(), std::size_t(w["fit_points"].toArray().size())) << what;
    // Both sides are compared as QString, with the reader's text taken as UTF-8.
    if (w.contains("text")) EXPECT_EQ(QString::fromStdString(en.extra().text), w["text"].toString()) << what;
    if (w.contains("height")) EXPECT_NEAR(en.extra().height, w["height"].toDouble(), 1e-12) << what;
    if (w.contains("rotation")) EXPECT_NEAR(en.rotation, w["rotation"].toDouble(), 1e-9) << what;
    if (w.contains("style")) EXPECT_EQ(en.extra().style, w["style"].toString().toStdString()) << what;
    if (w.contains("block_name")) EXPECT_EQ(en.extra().block_name, w["block_name"].toString().toStdString()) << what;
    if (w.contains("solid_fill")) EXPECT_EQ(en.extra().solid_fill, w["solid_fill"].toBool()) << what;
    if (w.contains("paths")) {
        // Curved edges are flattened differently by the two readers: compare the
        // enclosed area and the extent of every path.
        const QJsonArray paths = w["paths"].toArray();
        // Paths are matched by position, so their order has to agree as well as their number.
        ASSERT_EQ(en.extra().paths.size(), std::size_t(paths.size())) << what;
        for (int i = 0; i < paths.size(); ++i) {
            std::vector<std::pair<double, double>> ours, theirs;
            for (const auto& v : en.extra().paths[i].vertices) ours.emplace_back(v.x, v.y);
            for (const auto& v : paths[i].toArray())
                theirs.emplace_back(v.toArray()[0].toDouble(), v.toArray()[1].toDouble());
            // Fewer than three points enclose no area, and the comparison below would say nothing
            // about the path.
            ASSERT_GE(ours.size(), 3u) << what;
            const double a = polygon_area(theirs);
            // The tolerance is one percent of the expected area, for example 0.5 for an area of
            // 50, which leaves room for different flattening of arcs. Area alone would miss a
            // shifted path, so the extent is checked too.
            EXPECT_NEAR(polygon_area(ours), a, 0.01 * a) << what << " path " << i;
            auto extent = [](const std::vector<std::pair<double, double>>& p) {
                double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
                // The bounds start inverted, with huge minima and hugely negative maxima, so that
                // the first point replaces all four.
                for (auto& q : p) { x0 = std::min(x0, q.first); y0 = std::min(y0, q.second); x1 = std::max(x1, q.first); y1 = std::max(y1, q.second); }
                return std::array<double, 4>{x0, y0, x1, y1};
            };
            const auto eo = extent(ours), et = extent(theirs);
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(eo[k], et[k], 0.01) << what << " path " << i;
        }
    }
}

// Runs a whole fixture through the reader and holds it against the expected JSON: version, model
// space, paper space, layers and blocks. Entities are compared index by index, so file order is
// part of what is tested.
void expect_same_as_ezdxf(const QString& name, dxf::ReadMode mode = dxf::ReadMode::plain) {
    SCOPED_TRACE(name.toStdString());
    const dxf::Document doc = dxf::read(fixture(name), mode);
    const QJsonObject want = expected(name);
    EXPECT_EQ(doc.version, want["version"].toString().toStdString());
    const QJsonArray ents = want["entities"].toArray();
    ASSERT_EQ(doc.entities.size(), std::size_t(ents.size()));
    for (int i = 0; i < ents.size(); ++i) expect_entity(doc.entities[i], ents[i].toObject());
    const QJsonArray paper = want["paper_space"].toArray();
    ASSERT_EQ(doc.paper_space_entities.size(), std::size_t(paper.size()));
    for (int i = 0; i < paper.size(); ++i) {
        expect_entity(doc.paper_space_entities[i], paper[i].toObject());
        // Being in the paper-space list is not enough; the entity must carry the flag itself.
        EXPECT_TRUE(doc.paper_space_entities[i].paper_space);
    }
    // Walks the expected layers and looks each one up in the document, so a layer that only our
    // reader reports is not noticed here. The blocks below are handled the same way.
    for (const auto& l : want["layers"].toArray()) {
        const QJsonObject lo = l.toObject();
        const dxf::Layer* layer = doc.layer(lo["name"].toString().toStdString());
        ASSERT_NE(layer, nullptr) << lo["name"].toString().toStdString();
        EXPECT_EQ(layer->color, lo["color"].toInt());
        // Linetype names are case-insensitive in DXF, so both sides are raised to upper case
        // before comparing.
        EXPECT_EQ(QString::fromStdString(layer->linetype).toUpper(), lo["linetype"].toString().toUpper());
    }
    const QJsonObject blocks = want["blocks"].toObject();
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        const dxf::Block* b = doc.block(it.key().toStdString());
        ASSERT_NE(b, nullptr) << it.key().toStdString();
        const QJsonArray be = it.value().toArray();
        ASSERT_EQ(b->entities.size(), std::size_t(be.size()));
        for (int i = 0; i < be.size(); ++i) expect_entity(b->entities[i], be[i].toObject());
    }
}

TEST(DxfReader, ReadsEzdxfFilesLikeEzdxf) {
    // These fixtures are read in both modes: on files that plain mode accepts, recovery must give
    // the same entities and not repair anything away.
    for (const char* name : {"survey_r2010.dxf", "survey_r2000.dxf", "survey_r2010_binary.dxf",
                             "cp1251_r2000.dxf", "flat_2d.dxf", "linetype.dxf", "nested_blocks.dxf", "r12.dxf",
                             "insert_no_attrib.dxf"}) {
        expect_same_as_ezdxf(QString::fromLatin1(name));
        expect_same_as_ezdxf(QString::fromLatin1(name), dxf::ReadMode::recover);
    }
}

TEST(DxfReader, BinaryAndAsciiGiveTheSameEntities) {
    const dxf::Document a = dxf::read(fixture("survey_r2010.dxf"));
    const dxf::Document b = dxf::read(fixture("survey_r2010_binary.dxf"));
    EXPECT_FALSE(a.binary);
    EXPECT_TRUE(b.binary);
    ASSERT_EQ(a.entities.size(), b.entities.size());
    for (std::size_t i = 0; i < a.entities.size(); ++i) {
        EXPECT_EQ(a.entities[i].type, b.entities[i].type);
        ASSERT_EQ(a.entities[i].vertices.size(), b.entities[i].vertices.size());
        for (std::size_t k = 0; k < a.entities[i].vertices.size(); ++k) {
            // Compared exactly, without a tolerance: a coordinate parsed from text has to land on
            // the same double that the binary file stores.
            EXPECT_EQ(a.entities[i].vertices[k].x, b.entities[i].vertices[k].x);
            EXPECT_EQ(a.entities[i].vertices[k].z, b.entities[i].vertices[k].z);
        }
    }
}

TEST(DxfReader, ImportRelevantDetails) {
    const dxf::Document doc = dxf::read(fixture("survey_r2010.dxf"));
    // z present and zero on the second POINT, elevation 38 carried into the LWPOLYLINE
    // vertices, LWPOLYLINE without 38 flagged so, 3DFACE triangle repeating its corner.
    const dxf::Entity* lw_elev = nullptr;
    const dxf::Entity* lw_flat = nullptr;
    const dxf::Entity* face = nullptr;
    // Each pointer ends on the last entity that matches. The pointers lead into doc.entities, so
    // they hold only while doc is alive and unchanged.
    for (const auto& e : doc.entities) {
        if (e.type == "LWPOLYLINE" && e.has_elevation) lw_elev = &e;
        if (e.type == "LWPOLYLINE" && !e.has_elevation) lw_flat = &e;
        if (e.type == "3DFACE") face = &e;
    }
    ASSERT_TRUE(lw_elev && lw_flat && face);
    EXPECT_EQ(lw_elev->elevation, 42.5);
    for (const auto& v : lw_elev->vertices) {
        EXPECT_TRUE(v.has_z);
        EXPECT_EQ(v.z, 42.5);
    }
    // The flag is the only way to tell a missing elevation from one that is present and zero.
    for (const auto& v : lw_flat->vertices) EXPECT_FALSE(v.has_z);
    ASSERT_EQ(face->vertices.size(), 4u);
    EXPECT_EQ(face->vertices[2].x, face->vertices[3].x);
    EXPECT_EQ(face->vertices[2].y, face->vertices[3].y);
    for (const auto& v : face->vertices) EXPECT_TRUE(v.has_z);
    // Raw groups reach what the decoder leaves alone.
    const dxf::Entity& first = doc.entities.front();
    // A POINT carries two 100 groups, AcDbEntity and then AcDbPoint. The second argument counts
    // occurrences from zero, so 1 picks the latter.
    EXPECT_EQ(first.raw(100, 1).value_or(""), "AcDbPoint");
    bool saw_layer = false;
    for (const auto& g : first.raw_groups()) saw_layer |= g.code == 8 && g.value == "Points";
    EXPECT_TRUE(saw_layer);
    // The decoded owner and the raw 330 group must agree; a missing group would be compared as an
    // empty string.
    EXPECT_EQ(first.owner, std::string(first.raw(330).value_or("")));
    // Raw vertex records of a POLYLINE.
    for (const auto& e : doc.entities) {
        // Bit 8 of the flags marks a 3D polyline, which keeps its corners in separate VERTEX
        // records.
        if (e.type == "POLYLINE" && (e.flags & 8)) {
            ASSERT_EQ(e.vertices.size(), 3u);
            bool has30 = false;
            // Raw groups keep the value as text, so the comparison is with "3.0" and not with a
            // number. Index 2 is the third vertex.
            for (const auto& g : e.vertex_groups(2)) has30 |= g.code == 30 && g.value == "3.0";
            EXPECT_TRUE(has30);
        }
    }
}

TEST(DxfReader, TextsDecodedFromTheirCodePage) {
    const dxf::Document doc = dxf::read(fixture("cp1251_r2000.dxf"));
    ASSERT_EQ(doc.entities.size(), 1u);
    // The literals here are UTF-8 while the file is in code page 1251, so equality shows that the
    // reader converted the text.
    EXPECT_EQ(doc.entities[0].layer, "Рельеф");
    EXPECT_EQ(doc.entities[0].extra().text, "Угол дома");
    // The name differs from the stored one in the case of a Cyrillic letter, so folding ASCII
    // letters alone would not find it.
    EXPECT_NE(doc.layer("рельеф"), nullptr) << "layer names are case-insensitive";
}

TEST(DxfReader, PlainModeRefusesDamagedFilesRecoveryReadsThem) {
    struct Case {
        const char* file;
        std::size_t min_entities; // read in recovery mode
    };
    for (const Case& c : {Case{"truncated.dxf", 10}, Case{"malformed.dxf", 20}}) {
        SCOPED_TRACE(c.file);
        EXPECT_THROW(dxf::read(fixture(c.file), dxf::ReadMode::plain), dxf::DxfError);
        const dxf::Document doc = dxf::read(fixture(c.file), dxf::ReadMode::recover);
        // A lower bound, because recovery may lose entities from a damaged file. The warnings
        // checked next make sure that such a loss is not silent.
        EXPECT_GE(doc.entities.size(), c.min_entities);
        EXPECT_FALSE(doc.warnings.empty());
    }
    // The malformed radius is dropped, the stray line skipped, the rest kept.
    const dxf::Document doc = dxf::read(fixture("malformed.dxf"), dxf::ReadMode::recover);
    const dxf::Document good = dxf::read(fixture("survey_r2010.dxf"));
    // For the malformed file the bound is tightened: a bad value may cost its group but not its
    // entity, so count and types match the undamaged survey file position by position.
    ASSERT_EQ(doc.entities.size(), good.entities.size());
    for (std::size_t i = 0; i < doc.entities.size(); ++i) EXPECT_EQ(doc.entities[i].type, good.entities[i].type);
}

TEST(DxfReader, BrokenInputsInPlainMode) {
    // Most cases put their fault between this head and tail, so the frame is correct and the named
    // fault is the only reason for a refusal.
    const std::string head = "  0\nSECTION\n  2\nENTITIES\n";
    const std::string tail = "  0\nENDSEC\n  0\nEOF\n";
    struct Case {
        const char* name;
        std::string text;
        bool plain_ok;
    };
    // Several cases declare more than they hold: the LWPOLYLINE announces 3 vertices and gives
    // one, and the MESH announces a million and gives one. In the face index case the face list
    // has 2 numbers, a corner count of 1 and the index 7, although only vertex 0 exists.
    const std::vector<Case> cases = {
        {"good line", head + "  0\nLINE\n  8\nA\n 10\n1\n 20\n2\n 30\n3\n 11\n4\n 21\n5\n 31\n6\n" + tail, true},
        {"CRLF line ends", "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nPOINT\r\n 10\r\n1\r\n 20\r\n2\r\n 30\r\n3\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n", true},
        {"empty file", "", false},
        {"not a dxf", "hello world\n", false},
        {"bad number", head + "  0\nLINE\n 10\n1,5\n" + tail, false},
        {"bad code", head + "  0\nLINE\nxx\n1\n" + tail, false},
        {"code out of range", head + "  0\nLINE\n 5000\n1\n" + tail, false},
        {"no ENDSEC", head + "  0\nLINE\n 10\n1\n  0\nEOF\n", false},
        {"no EOF", head + "  0\nLINE\n 10\n1\n  0\nENDSEC\n", false},
        {"POLYLINE without SEQEND", head + "  0\nPOLYLINE\n 70\n8\n  0\nVERTEX\n 10\n1\n 20\n2\n 30\n3\n" + tail, false},
        {"VERTEX alone", head + "  0\nVERTEX\n 10\n1\n" + tail, false},
        {"LWPOLYLINE count mismatch", head + "  0\nLWPOLYLINE\n 90\n3\n 10\n1\n 20\n2\n" + tail, false},
        {"MESH count too big", head + "  0\nMESH\n 92\n1000000\n 10\n1\n 20\n1\n 30\n1\n" + tail, false},
        {"MESH face index", head + "  0\nMESH\n 92\n1\n 10\n1\n 20\n1\n 30\n1\n 93\n2\n 90\n1\n 90\n7\n" + tail, false},
        {"HATCH bad path", head + "  0\nHATCH\n 70\n1\n 91\n1\n 92\n2\n 93\n5\n 10\n0\n" + tail, false},
        {"value missing at end", head + "  0\nLINE\n 10\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plain_ok) {
            const dxf::Document d = dxf::read_bytes(c.text);
            // Both accepted cases hold a single entity.
            EXPECT_EQ(d.entities.size(), 1u);
        } else {
            EXPECT_THROW(dxf::read_bytes(c.text), dxf::DxfError);
            // Texts built from head begin with a space. The empty file and the line of plain words
            // do not, and for those nothing is asserted about recovery.
            if (!c.text.empty() && c.text[0] == ' ') {
                // Recovery keeps the frame and never throws for these.
                EXPECT_NO_THROW(dxf::read_bytes(c.text, dxf::ReadMode::recover));
            }
        }
    }
}

TEST(DxfReader, MissingFileIsAnError) {
    try {
        dxf::read(QStringLiteral("/nonexistent/dir/file.dxf"));
        // Reached only if read returns normally; it records the failure and leaves the test.
        FAIL() << "no error";
    } catch (const dxf::DxfError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot open"), std::string::npos);
    }
}

TEST(DxfReader, RecoveryWithoutSectionFrame) {
    // Entities written with no SECTION around them, and no EOF.
    const std::string text = "  0\nPOINT\n 10\n1\n 20\n2\n 30\n3\n  0\nLINE\n 10\n0\n 20\n0\n 11\n1\n 21\n1\n";
    // The same text is first refused in plain mode, which shows that the entities below come from
    // recovery and not from a lenient plain reader.
    EXPECT_THROW(dxf::read_bytes(text), dxf::DxfError);
    const dxf::Document d = dxf::read_bytes(text, dxf::ReadMode::recover);
    ASSERT_EQ(d.entities.size(), 2u);
    EXPECT_EQ(d.entities[0].vertices[0].z, 3.0);
    EXPECT_TRUE(d.entities[0].vertices[0].has_z);
    // The LINE has groups 10 and 20 but no 30, so its vertex must be marked as having no height.
    EXPECT_FALSE(d.entities[1].vertices[0].has_z);
}

TEST(DxfReader, InsertExpansion) {
    const dxf::Document doc = dxf::read(fixture("nested_blocks.dxf"));
    ASSERT_EQ(doc.entities.size(), 2u);
    // MID at (1000, 2000) rotated 90 degrees: its POINT (0, 0, 5) and the INNER line
    // from (10, 0) to (11, 0) in MID, turned by 90 degrees.
    const std::vector<dxf::Entity> mid = doc.expand_insert(doc.entities[0]);
    // The reference to INNER inside MID is replaced by its line, so no INSERT is left in the
    // result.
    ASSERT_EQ(mid.size(), 2u);
    EXPECT_EQ(mid[0].type, "LINE");
    // A turn by 90 degrees takes (x, y) to (-y, x), so (10, 0) becomes (0, 10) and, moved by
    // (1000, 2000), ends at (1000, 2010).
    EXPECT_NEAR(mid[0].vertices[0].x, 1000.0, 1e-9);
    EXPECT_NEAR(mid[0].vertices[0].y, 2010.0, 1e-9);
    EXPECT_NEAR(mid[0].vertices[1].x, 1000.0, 1e-9);
    EXPECT_NEAR(mid[0].vertices[1].y, 2011.0, 1e-9);
    EXPECT_EQ(mid[1].type, "POINT");
    EXPECT_NEAR(mid[1].vertices[0].x, 1000.0, 1e-9);
    EXPECT_NEAR(mid[1].vertices[0].y, 2000.0, 1e-9);
    EXPECT_NEAR(mid[1].vertices[0].z, 5.0, 1e-9);
    // OUTER -> MID -> INNER is one level too deep.
    EXPECT_THROW(doc.expand_insert(doc.entities[1]), dxf::DxfError);

    // Scale, rotation and base point on the survey fixture: SIGN (base 1, 1) at
    // (100, 100), scale 2, rotation 90: line (1,1)-(3,1) -> (100,100)-(100,104),
    // circle (2,2) r 1 -> centre (98, 102), r 2.
    const dxf::Document s = dxf::read(fixture("survey_r2010.dxf"));
    const dxf::Entity* ins = nullptr;
    for (const auto& e : s.entities) if (e.type == "INSERT" && e.extra().block_name == "SIGN") ins = &e;
    ASSERT_TRUE(ins);
    const auto parts = s.expand_insert(*ins);
    ASSERT_EQ(parts.size(), 2u);
    // The order is base point, scale, rotation, then insertion point: (3, 1) less the base (1, 1)
    // is (2, 0), scaled (4, 0), turned (0, 4) and moved to (100, 104). Another order would give
    // another point.
    EXPECT_NEAR(parts[0].vertices[1].x, 100.0, 1e-9);
    EXPECT_NEAR(parts[0].vertices[1].y, 104.0, 1e-9);
    // The centre goes the same way: (2, 2) becomes (1, 1), (2, 2), (-2, 2) and finally (98, 102).
    EXPECT_NEAR(parts[1].point.x, 98.0, 1e-9);
    EXPECT_NEAR(parts[1].point.y, 102.0, 1e-9);
    EXPECT_NEAR(parts[1].radius, 2.0, 1e-12);
}

TEST(DxfReader, SelfReferenceAndMissingBlockRefused) {
    const std::string text =
        "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nLOOP\n 10\n0\n 20\n0\n  0\nINSERT\n  2\nLOOP\n 10\n0\n 20\n0\n"
        "  0\nENDBLK\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nINSERT\n  2\nLOOP\n 10\n0\n 20\n0\n"
        "  0\nINSERT\n  2\nNOPE\n 10\n0\n 20\n0\n  0\nENDSEC\n  0\nEOF\n";
    // Plain mode accepts both references, the block that contains itself and the name that no
    // block has. They are refused only when expanded, so a caller must expect a DxfError from
    // expand_insert even for a document that was read without error.
    const dxf::Document d = dxf::read_bytes(text);
    ASSERT_EQ(d.entities.size(), 2u);
    EXPECT_THROW(d.expand_insert(d.entities[0]), dxf::DxfError);
    EXPECT_THROW(d.expand_insert(d.entities[1]), dxf::DxfError);
}

TEST(DxfReader, LinetypePatternAndDashLayout) {
    const dxf::Document doc = dxf::read(fixture("linetype.dxf"));
    const dxf::Linetype* lt = doc.linetype("dashdot_t");
    ASSERT_NE(lt, nullptr);
    EXPECT_EQ(lt->description, "Dash dot __ . __ .");
    ASSERT_EQ(lt->pattern.size(), 4u);
    // Positive lengths are dashes, negative ones gaps, and zero is a dot. The total below sums the
    // absolute values: 1.25 + 0.5 + 0 + 0.25 = 2.
    EXPECT_EQ(lt->pattern[0], 1.25);
    EXPECT_EQ(lt->pattern[1], -0.5);
    EXPECT_EQ(lt->pattern[2], 0.0);
    EXPECT_EQ(lt->pattern[3], -0.25);
    EXPECT_EQ(lt->total_length, 2.0);

    struct Case {
        std::vector<double> pattern;
        double length, scale;
        std::vector<std::pair<double, double>> want;
    };
    // Each wanted pair is the start and end of a drawn piece. In the first case a dash runs to
    // 1.25, a gap to 1.75, a dot has equal ends at 1.75, and the next period starts at 2. The
    // third dash would run from 4 to 5.25 and is cut at the length 5.
    const std::vector<Case> cases = {
        {{1.25, -0.5, 0.0, -0.25}, 5.0, 1.0, {{0, 1.25}, {1.75, 1.75}, {2.0, 3.25}, {3.75, 3.75}, {4.0, 5.0}}},
        {{1.0, -1.0}, 3.5, 1.0, {{0, 1}, {2, 3}}},
        {{1.0, -1.0}, 3.5, 0.5, {{0, 0.5}, {1, 1.5}, {2, 2.5}, {3, 3.5}}},
        {{}, 2.0, 1.0, {{0, 2}}},                      // continuous
        {{0.0, 0.0}, 2.0, 1.0, {{0, 2}}},              // zero period: drawn solid
        {{1.0, -1.0}, 2.0, 0.0, {{0, 2}}},             // zero scale: solid
        {{1.0, -1.0}, 1e12, 1.0, {{0, 1e12}}},          // too many pieces: solid
        {{1.0, -1.0}, 0.0, 1.0, {}},
        {{-1.0, 1.0}, 2.5, 1.0, {{1, 2}}},             // a pattern starting with a gap
    };
    for (const Case& c : cases) {
        const auto got = dxf::dash_layout(c.pattern, c.length, c.scale);
        // Compared before the loop, which indexes the wanted list by the size of the result.
        ASSERT_EQ(got.size(), c.want.size()) << c.length << " " << c.scale;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].first, c.want[i].first, 1e-12);
            EXPECT_NEAR(got[i].second, c.want[i].second, 1e-12);
        }
    }
}

TEST(DxfReader, MtextAndTextCodes) {
    const std::string text =
        "  0\nSECTION\n  2\nENTITIES\n"
        "  0\nTEXT\n 10\n0\n 20\n0\n 40\n1\n  1\n%%c12 %%d %%p1 100%%%\n"
        "  0\nMTEXT\n 10\n0\n 20\n0\n 40\n1\n  3\n{\\fArial|b0;A\\Pb}\n  1\n \\S1^2;\\~\\\\x\n"
        "  0\nTEXT\n 10\n0\n 20\n0\n 40\n1\n  1\n\\U+0416\\U+D83D\\U+DE00\n"
        "  0\nENDSEC\n  0\nEOF\n";
    const dxf::Document d = dxf::read_bytes(text);
    ASSERT_EQ(d.entities.size(), 3u);
    // The codes %%c, %%d and %%p stand for the diameter, degree and plus-minus signs, and %%% for
    // one percent sign.
    EXPECT_EQ(d.entities[0].extra().text, "\u230012 \u00b0 \u00b11 100%");
    // Group 3 holds the first part of the text and group 1 the end, joined without a separator.
    // Braces and the font code vanish, \P becomes a line break, the stacked 1^2 becomes 1/2, \~ a
    // space, and a doubled backslash a single one.
    EXPECT_EQ(d.entities[1].extra().text, "A\nb 1/2 \\x");
    // Two escapes form one character here: the surrogates D83D and DE00 combine to 10000 + 3D *
    // 400 + 200 = 1F600, all in hexadecimal.
    EXPECT_EQ(d.entities[2].extra().text, "\u0416\U0001F600");
}

TEST(DxfReader, AciPalette) {
    struct Case { int aci; std::uint32_t rgb; };
    for (const Case& c : {Case{1, 0xFF0000}, Case{7, 0xFFFFFF}, Case{8, 0x808080}, Case{10, 0xFF0000},
                          Case{11, 0xFF7F7F}, Case{12, 0xCC0000}, Case{19, 0x4C2626}, Case{20, 0xFF3F00},
                          Case{25, 0x995F4C}, Case{30, 0xFF7F00}, Case{40, 0xFFBF00}, Case{50, 0xFFFF00},
                          Case{80, 0x3FFF00}, Case{90, 0x00FF00}, Case{130, 0x00FFFF}, Case{170, 0x0000FF}, Case{210, 0xFF00FF},
                          Case{249, 0x4C262F}, Case{250, 0x333333}, Case{255, 0xFFFFFF}, Case{-3, 0x00FF00}}) {
        // A negative index gives the colour of its absolute value, so -3 is the green of colour 3.
        EXPECT_EQ(dxf::aci_to_rgb(c.aci), c.rgb) << c.aci;
    }
    for (int aci = 1; aci < 256; ++aci) {
        // The way back need not return the same index, because the palette repeats colours: 1 and
        // 10 are both FF0000. So the colours are compared, not the indices.
        const int back = dxf::rgb_to_aci(dxf::aci_to_rgb(aci));
        EXPECT_EQ(dxf::aci_to_rgb(back), dxf::aci_to_rgb(aci)) << aci;
    }
}

} // namespace

namespace {

// A document large enough for the parallel decoding path.
std::string big_document(int n) {
    dxf::NewDocument d(dxf::Version::R2010);
    // The index i is stored as the x of the first vertex, which lets the test detect a lost or
    // misplaced entity. Even i give a LINE; of the odd ones 1, 11, 21 and so on give a POLYLINE,
    // and the rest an LWPOLYLINE.
    for (int i = 0; i < n; ++i) {
        dxf::Style s;
        s.layer = i % 3 == 0 ? "A" : "B";
        if (i % 2 == 0) {
            d.add_line({double(i), 0.5, 1.0}, {double(i), 1.5, 2.0}, s);
        } else if (i % 5 == 1) {
            d.add_polyline3d({{double(i), 0, 1}, {double(i), 1, 2}, {double(i), 2, 3}}, false, s);
        } else {
            d.add_lwpolyline(std::vector<dxf::Point2>{{double(i), 0}, {double(i), 1}}, false, s, std::nullopt, 7.0);
        }
    }
    return d.to_bytes();
}

} // namespace

TEST(DxfReader, LargeFilesReadInOrderThroughEveryPath) {
    const int n = 60000;
    std::string bytes = big_document(n);
    // Paper-space entities at both ends of the section must stay apart and in order.
    auto paper_point = [](int k) {
        // Group 67 with value 1 puts the point into paper space, and k as its x records the order
        // in which it should appear.
        return "  0\nPOINT\n  8\nP\n 67\n1\n 10\n" + std::to_string(k) + ".0\n 20\n0.0\n 30\n0.0\n";
    };
    std::string marked = bytes;
    // The search for ENDSEC starts at ENTITIES, since earlier sections end with the same lines.
    // Points 1 to 3 go to the end of the section and point 0, inserted next, in front of the first
    // LINE, so file order is 0, 1, 2, 3.
    marked.insert(marked.find("  0\nENDSEC\n", marked.find("ENTITIES")), paper_point(1) + paper_point(2) + paper_point(3));
    marked.insert(marked.find("  0\nLINE\n"), paper_point(0));
    QTemporaryDir dir;
    const QString path = dir.filePath("big.dxf");
    {
        // The inner scope closes the file, and so flushes it, before it is read below.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(marked.data(), qint64(marked.size()));
    }
    // 2 << 20 is 2097152 bytes. The check keeps the input from shrinking unnoticed to a size where
    // the large-file path would no longer be tested.
    ASSERT_GT(marked.size(), std::size_t(2) << 20);
    const dxf::Document from_file = dxf::read(path);
    // The two reads differ in both source and mode, a file in plain mode and bytes in recovery,
    // and must give the same result.
    const dxf::Document from_bytes = dxf::read_bytes(marked, dxf::ReadMode::recover);
    for (const dxf::Document* d : {&from_file, &from_bytes}) {
        ASSERT_EQ(d->entities.size(), std::size_t(n));
        for (int i = 0; i < n; ++i) {
            const dxf::Entity& e = d->entities[std::size_t(i)];
            // Whole numbers of this size are exact in a double, so no tolerance is needed.
            ASSERT_EQ(e.vertices.front().x, double(i)) << i;
            ASSERT_EQ(e.layer, i % 3 == 0 ? "A" : "B") << i;
            ASSERT_EQ(e.type, i % 2 == 0 ? "LINE" : (i % 5 == 1 ? "POLYLINE" : "LWPOLYLINE")) << i;
            if (e.type == "POLYLINE") ASSERT_EQ(e.vertices.size(), 3u);
        }
        ASSERT_EQ(d->paper_space_entities.size(), 4u);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(d->paper_space_entities[std::size_t(k)].vertices[0].x, double(k));
    }
    // Recovery has nothing to report on an undamaged file.
    EXPECT_TRUE(from_bytes.warnings.empty());
    // Raw groups of entities read from a file outlive the document.
    std::vector<dxf::Entity> kept(from_file.entities.begin() + 100, from_file.entities.begin() + 101);
    // Entity 100 is on layer B because 100 % 3 is 1.
    EXPECT_EQ(kept[0].raw(8).value_or(""), "B");

    // Two faults, one early and one late: plain mode reports the early one, recovery
    // mode warns about both in file order.
    std::string broken = bytes;
    // Adding 4 skips the code line " 10\n" itself, so the index points at the first character of
    // the value.
    const std::size_t early = broken.find(" 10\n", broken.find("ENTITIES")) + 4;
    const std::size_t late = broken.rfind(" 10\n", broken.find("  0\nENDSEC\n", broken.find("ENTITIES"))) + 4;
    // The late value is replaced first. The new text differs in length from the old, so starting
    // with the early one would move everything behind it and make the late index wrong.
    broken.replace(late, broken.find('\n', late) - late, "late-bad");
    broken.replace(early, broken.find('\n', early) - early, "early-bad");
    try {
        dxf::read_bytes(broken);
        FAIL() << "accepted";
    } catch (const dxf::DxfError& e) {
        // The first fault in file order must be the one reported, even if a later part of the file
        // is decoded sooner.
        EXPECT_NE(std::string(e.what()).find("early-bad"), std::string::npos) << e.what();
    }
    const dxf::Document rec = dxf::read_bytes(broken, dxf::ReadMode::recover);
    // A bad coordinate costs its value and one warning, not the entity, so the count stays at n.
    EXPECT_EQ(rec.entities.size(), std::size_t(n));
    ASSERT_EQ(rec.warnings.size(), 2u);
    EXPECT_NE(rec.warnings[0].find("early-bad"), std::string::npos);
    EXPECT_NE(rec.warnings[1].find("late-bad"), std::string::npos);
}

TEST(DxfReader, OneLevelExpansionLeavesNestedReferencesOut) {
    const dxf::Document doc = dxf::read(fixture("nested_blocks.dxf"));
    ASSERT_EQ(doc.entities.size(), 2u);
    // OUTER holds only a reference to MID; without nesting nothing remains, and the
    // reference that is one level too deep no longer fails.
    EXPECT_TRUE(doc.expand_insert(doc.entities[1], true).empty());
    const auto mid = doc.expand_insert(doc.entities[0], true);
    // The full expansion of the same reference gives two entities; here the line that comes
    // through INNER is left out and only MID's own POINT stays, still moved to its place.
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_EQ(mid[0].type, "POINT");
    EXPECT_NEAR(mid[0].vertices[0].x, 1000.0, 1e-9);
}

TEST(DxfReader, BlockLookupPrefersTheExactName) {
    // Builds the smallest complete block, a name and a base point with no entities, since only the
    // lookup matters here.
    auto block = [](const char* name) {
        return std::string("  0\nBLOCK\n  2\n") + name + "\n 10\n0\n 20\n0\n  0\nENDBLK\n";
    };
    const std::string text = "  0\nSECTION\n  2\nBLOCKS\n" + block("Ab") + block("AB") + block("Репер")
                             + block("РЕПЕР") + "  0\nENDSEC\n  0\nEOF\n";
    const dxf::Document d = dxf::read_bytes(text);
    ASSERT_EQ(d.blocks.size(), 4u);
    // Addresses are compared, because blocks whose names differ only in case could not be told
    // apart by their content. An exact match wins even though "Ab" comes first in the file.
    EXPECT_EQ(d.block("AB"), &d.blocks[1]);
    EXPECT_EQ(d.block("Ab"), &d.blocks[0]);
    // No block has exactly this name, so the first one in file order that matches without regard
    // to case is taken.
    EXPECT_EQ(d.block("ab"), &d.blocks[0]);
    EXPECT_EQ(d.block("РЕПЕР"), &d.blocks[3]);
    EXPECT_EQ(d.block("репер"), &d.blocks[2]);
    // The beginning of a name is not a match.
    EXPECT_EQ(d.block("Реп"), nullptr);
}

TEST(DxfReader, WipeoutClipBoundaryIsWhatEzdxfReads) {
    if (!test_support::python_has_module("ezdxf")) GTEST_SKIP() << "ezdxf missing";
    const QString lib = QStringLiteral(TESKAR_SOURCE_RESOURCES "/условные_знаки/Vallorin_lib.dxf");
    QString out;
    // The script prints one line per block with x and y of each boundary point in turn. Python's
    // %r writes a float with enough digits to read back the same double, so printing adds no error
    // to the comparison.
    ASSERT_EQ(test_support::run_python(
                  {"-c", "import sys, ezdxf\n"
                         "d = ezdxf.readfile(sys.argv[1])\n"
                         "for n in ('11_Реперы', '41_1а_Вентиляторы_метро_наземные_квадрат'):\n"
                         "    w = [e for e in d.blocks.get(n) if e.dxftype() == 'WIPEOUT'][0]\n"
                         "    print(' '.join('%r %r' % (v.x, v.y) for v in w.boundary_path))\n",
                   lib},
                  &out),
              0);
    // Without trimming, the final newline would give an extra empty element and the count below
    // would be 3.
    const QStringList want = out.trimmed().split('\n');
    ASSERT_EQ(want.size(), 2);
    const dxf::Document d = dxf::read(lib);
    const char* names[] = {"11_Реперы", "41_1а_Вентиляторы_метро_наземные_квадрат"};
    for (int i = 0; i < 2; ++i) {
        const dxf::Block* b = d.block(names[i]);
        ASSERT_TRUE(b) << names[i];
        const dxf::Entity* w = nullptr;
        for (const auto& e : b->entities) if (e.type == "WIPEOUT") w = &e;
        ASSERT_TRUE(w);
        const auto clip = dxf::wipeout_clip_boundary(*w);
        const QStringList nums = want[i].split(' ');
        // Each point takes two numbers, so x of point k is at 2k and y at 2k + 1. For k = 3 these
        // are 6 and 7.
        ASSERT_EQ(nums.size(), int(clip.size() * 2)) << names[i];
        for (std::size_t k = 0; k < clip.size(); ++k) {
            EXPECT_NEAR(clip[k].x, nums[int(2 * k)].toDouble(), 1e-12);
            EXPECT_NEAR(clip[k].y, nums[int(2 * k + 1)].toDouble(), 1e-12);
            EXPECT_LE(std::fabs(clip[k].x), 0.5 + 1e-9); // the image frame, not the drawing's
        }
    }
    // An entity of another type must give an empty boundary even though it has enough vertices to
    // form one, so the type decides and not the vertex count.
    dxf::Entity line;
    line.type = "LINE";
    line.vertices.resize(4);
    EXPECT_TRUE(dxf::wipeout_clip_boundary(line).empty());
}
