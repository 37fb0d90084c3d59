// The entity stream against the whole-document reader: the same model-space entities,
// in the same order, with the same content and repairs, on the fixtures and on damaged
// copies of them.
#include "dxf/dxf_reader.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Everything an entity carries, as one text, so that a difference shows where it is.
std::string describe(const dxf::Entity& e) {
    std::ostringstream s;
    s.precision(17);
    s << e.type << '|' << e.handle << '|' << e.owner << '|' << e.layer << '|' << e.linetype << '|' << e.color << '|'
      << (e.true_color ? long(*e.true_color) : -1) << '|' << e.lineweight << '|' << e.paper_space << '|' << e.flags
      << '|' << e.thickness << '|' << e.elevation << '|' << e.point.x << ',' << e.point.y << ',' << e.point.z << '|'
      << e.radius << '|' << e.start_angle << '|' << e.end_angle << '|' << e.rotation << "\n v:";
    for (const dxf::Vertex& v : e.vertices)
        s << ' ' << v.x << ',' << v.y << ',' << v.z << ',' << v.has_z << ',' << v.bulge << ',' << v.flags;
    const dxf::EntityExtra& x = e.extra();
    s << "\n x:" << x.text << '|' << x.style << '|' << x.height << '|' << x.block_name << '|' << x.faces.size() << '|'
      << x.paths.size() << '|' << x.knots.size() << "\n g:";
    for (const dxf::Group& g : e.raw_groups()) s << ' ' << g.code << '=' << g.value;
    for (std::size_t i = 0; i < e.vertex_group_ranges_.size() / 2; ++i)
        for (const dxf::Group& g : e.vertex_groups(i)) s << ' ' << g.code << '=' << g.value;
    return s.str();
}

struct Walk {
    std::vector<std::string> entities;
    std::vector<std::string> warnings;
    bool failed = false;
};

Walk by_read(const QString& path, dxf::ReadMode mode) {
    Walk w;
    try {
        const dxf::Document doc = dxf::read(path, mode);
        for (const dxf::Entity& e : doc.entities) w.entities.push_back(describe(e));
        w.warnings = doc.warnings;
    } catch (const dxf::DxfError&) {
        w.failed = true;
    }
    return w;
}

Walk by_stream(const QString& path, dxf::ReadMode mode) {
    Walk w;
    try {
        dxf::EntityStream stream(path, mode);
        // Twice: a second walk of the same stream must see the same.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::string> seen;
            const std::size_t n = stream.for_each([&seen](const dxf::Entity& e) { seen.push_back(describe(e)); });
            EXPECT_EQ(n, seen.size());
            if (pass == 1) EXPECT_EQ(seen, w.entities) << path.toStdString();
            w.entities = std::move(seen);
        }
        w.warnings = stream.warnings();
    } catch (const dxf::DxfError&) {
        w.failed = true;
        w.entities.clear();
    }
    return w;
}

void expect_same(const QString& path) {
    for (const dxf::ReadMode mode : {dxf::ReadMode::recover, dxf::ReadMode::plain}) {
        const std::string what = path.toStdString() + (mode == dxf::ReadMode::plain ? " (plain)" : " (recover)");
        const Walk want = by_read(path, mode);
        const Walk got = by_stream(path, mode);
        ASSERT_EQ(got.failed, want.failed) << what;
        if (want.failed) continue;
        ASSERT_EQ(got.entities.size(), want.entities.size()) << what;
        for (std::size_t i = 0; i < want.entities.size(); ++i)
            ASSERT_EQ(got.entities[i], want.entities[i]) << what << " entity " << i;
        EXPECT_EQ(got.warnings, want.warnings) << what;

        // The light walk: the same sequence of types and layers.
        dxf::EntityStream stream(path, mode);
        std::vector<std::string> kinds;
        stream.for_each([&kinds](const dxf::Entity& e) { kinds.push_back(e.type + '|' + e.layer); }, true);
        const dxf::Document doc = dxf::read(path, mode);
        ASSERT_EQ(kinds.size(), doc.entities.size()) << what;
        for (std::size_t i = 0; i < kinds.size(); ++i)
            EXPECT_EQ(kinds[i], doc.entities[i].type + '|' + doc.entities[i].layer) << what << " entity " << i;
    }
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Polylines with vertices, inserts with and without attributes, paper space, a stray
// VERTEX and ATTRIB (unless `strays` is false), texts in cp1251-free ASCII: `repeat`
// times over.
QByteArray structured_entities(int repeat, bool strays = true) {
    QByteArray b;
    for (int i = 0; i < repeat; ++i) {
        const QByteArray x = QByteArray::number(7400000 + i * 0.5, 'f', 3);
        const QByteArray y = QByteArray::number(6172000 + (i % 97) * 0.25, 'f', 3);
        b += "0\nPOINT\n5\n" + QByteArray::number(i * 8 + 16, 16) + "\n8\nPoints\n10\n" + x + "\n20\n" + y +
             "\n30\n151.2\n";
        b += "0\nTEXT\n8\nElevation_points_txt\n10\n" + x + "\n20\n" + y + "\n40\n1.5\n1\n" + QByteArray::number(i) +
             "\n";
        if (i % 5 == 0)
            b += "0\nPOLYLINE\n8\nContours\n66\n1\n70\n8\n10\n0\n20\n0\n30\n0\n0\nVERTEX\n8\nContours\n10\n" + x +
                 "\n20\n" + y + "\n30\n150\n0\nVERTEX\n8\nContours\n10\n1\n20\n2\n30\n150\n0\nSEQEND\n8\nContours\n";
        if (i % 7 == 0)
            b += "0\nINSERT\n8\nSigns\n66\n1\n2\nTREE\n10\n" + x + "\n20\n" + y +
                 "\n0\nATTRIB\n8\nSigns\n1\nOak\n2\nKIND\n0\nSEQEND\n8\nSigns\n";
        if (i % 11 == 0) b += "0\nINSERT\n8\nSigns\n66\n1\n2\nTREE\n10\n1\n20\n2\n0\nSEQEND\n";
        if (i % 13 == 0) b += "0\nLINE\n8\nFrame\n67\n1\n10\n0\n20\n0\n11\n1\n21\n1\n";
        if (strays && i % 17 == 0) b += "0\nVERTEX\n8\nStray\n10\n0\n20\n0\n0\nATTRIB\n8\nStray\n1\nx\n";
        if (i % 19 == 0) b += "0\nLWPOLYLINE\n8\nBuildings\n90\n2\n70\n1\n10\n0\n20\n0\n10\n" + x + "\n20\n" + y + "\n";
    }
    return b;
}

QByteArray framed(const QByteArray& entities) {
    return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
           "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\n*Model_Space\n10\n0\n20\n0\n"
           "0\nCIRCLE\n8\nBlockModel\n10\n5\n20\n5\n40\n2\n0\nENDBLK\n"
           "0\nBLOCK\n2\nTREE\n10\n0\n20\n0\n0\nCIRCLE\n8\n0\n10\n0\n20\n0\n40\n1\n0\nENDBLK\n0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n" +
           entities + "0\nENDSEC\n0\nEOF\n";
}

} // namespace

TEST(DxfEntityStream, SameEntitiesAsTheDocumentOnFixtures) {
    const QString root = test_support::fixtures_dir();
    int files = 0;
    for (const QString& folder : {root + "/dxf", root + "/dxf/fuzz", root + "/import"}) {
        for (const QString& name : QDir(folder).entryList({"*.dxf"}, QDir::Files)) {
            expect_same(folder + "/" + name);
            ++files;
        }
    }
    EXPECT_GE(files, 15);
}

// Truncations at many places (inside a polyline's vertices, an insert's attributes, a
// section), entities outside any section, a missing ENDSEC and EOF.
TEST(DxfEntityStream, SameEntitiesAsTheDocumentOnDamagedFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray whole = framed(structured_entities(60));
    const QByteArray survey = read_all(test_support::fixtures_dir() + "/dxf/survey_r2000.dxf");
    std::vector<std::pair<QString, QByteArray>> cases{
        {"whole.dxf", whole},
        {"loose.dxf", structured_entities(30) + "0\nEOF\n"},
        {"loose_after.dxf", framed(QByteArray()) + structured_entities(10)},
        {"no_endsec.dxf", whole.left(whole.indexOf("0\nENDSEC\n0\nEOF"))},
        {"garbage_line.dxf", QByteArray(whole).replace("0\nTEXT\n8\nElevation", "junk\n0\nTEXT\n8\nElevation")},
    };
    for (int k = 1; k < 40; ++k) {
        cases.emplace_back(QString("cut_%1.dxf").arg(k), whole.left(whole.size() * k / 40));
        cases.emplace_back(QString("survey_cut_%1.dxf").arg(k), survey.left(survey.size() * k / 40));
    }
    for (const auto& c : cases) expect_same(write(dir, c.first, c.second));
}

// A section large enough that the document reader decodes it in parallel parts.
TEST(DxfEntityStream, SameOrderAsTheParallelRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray big = framed(structured_entities(25000));
    expect_same(write(dir, "big.dxf", big));
    expect_same(write(dir, "big_cut.dxf", big.left(big.size() * 2 / 3)));
}

namespace {

// A file in the layout this program writes: a header naming a version, a block, the
// entities, an objects section.
QByteArray plain_layout(const QByteArray& entities) {
    return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1024\n  0\nENDSEC\n"
           "  0\nSECTION\n  2\nBLOCKS\n  0\nBLOCK\n  2\nTREE\n 10\n0\n 20\n0\n  0\nCIRCLE\n  8\n0\n 10\n0\n 20\n0\n"
           " 40\n1\n  0\nENDBLK\n  0\nENDSEC\n"
           "  0\nSECTION\n  2\nENTITIES\n" +
           entities + "  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS\n  0\nDICTIONARY\n  5\nC\n  0\nENDSEC\n  0\nEOF\n";
}

struct WindowBytes {
    explicit WindowBytes(std::size_t n) : saved(dxf::entity_stream_window_bytes) { dxf::entity_stream_window_bytes = n; }
    ~WindowBytes() { dxf::entity_stream_window_bytes = saved; }
    std::size_t saved;
};

} // namespace

// Files in the plain layout are read window by window, with windows from one record to
// the whole section, and give what the whole read gives; so do their damaged copies,
// which are read whole.
TEST(DxfEntityStream, PlainFilesReadWindowByWindowGiveTheDocumentsEntities) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray body = structured_entities(400, false);
    const QByteArray plain = plain_layout(body);
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    const QByteArray commented = plain_layout(QByteArray("999\nmade here\n") + body);
    const struct {
        const char* name;
        QByteArray bytes;
        bool windowed;
    } cases[] = {
        {"plain.dxf", plain, true},
        {"crlf.dxf", crlf, true},
        {"commented.dxf", commented, true},
        {"stray.dxf", plain_layout(structured_entities(40)), false},
        {"bad_number.dxf", QByteArray(plain).replace("\n40\n1.5\n1\n39\n", "\n40\n1,5\n1\n39\n"), false},
        {"no_endsec.dxf", plain.left(plain.indexOf("  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS")) + "  0\nEOF\n", false},
        {"model_block.dxf", framed(structured_entities(40, false)), false},
        {"cut.dxf", plain.left(plain.size() / 2), false},
    };
    for (const std::size_t window : {std::size_t(1), std::size_t(300), std::size_t(64 * 1024), std::size_t(8) << 20}) {
        const WindowBytes limit(window);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(window));
            const QString path = write(dir, c.name, c.bytes);
            EXPECT_EQ(dxf::EntityStream(path, dxf::ReadMode::recover).windowed(), c.windowed);
            expect_same(path);
        }
    }
}

// A windowed file that is damaged after the stream was made stops the walk with an
// error instead of handing out repaired entities.
TEST(DxfEntityStream, WindowedFileDamagedLaterStopsTheWalk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const WindowBytes limit(2000);
    const QByteArray plain = plain_layout(structured_entities(200, false));
    const QString path = write(dir, "site.dxf", plain);
    dxf::EntityStream stream(path, dxf::ReadMode::recover);
    ASSERT_TRUE(stream.windowed());
    const std::size_t n = stream.for_each([](const dxf::Entity&) {});
    EXPECT_EQ(n, dxf::read(path, dxf::ReadMode::recover).entities.size());
    QByteArray damaged = plain;
    const int at = damaged.indexOf("\n40\n1.5\n", damaged.size() / 2);
    ASSERT_GT(at, 0);
    damaged.replace(at, 9, "\n40\n1,5\n"); // the same length, so the windows stay where they were
    write(dir, "site.dxf", damaged);
    EXPECT_THROW(stream.for_each([](const dxf::Entity&) {}), dxf::DxfError);
}
