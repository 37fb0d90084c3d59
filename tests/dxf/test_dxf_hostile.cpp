// Unusual but valid input to the reader, and refused values in the writer.
#include "app/point_import.h"
#include "dxf/dxf_reader.h"
#include "dxf/dxf_writer.h"

#include "common/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString fixture(const QString& name) { return test_support::fixtures_dir() + "/dxf/" + name; }

} // namespace

// An INSERT flagged as followed by attributes (66 = 1) whose SEQEND comes at once:
// the plain reader reads on, and Points > Load DXF takes the vertices around it.
TEST(DxfHostile, InsertWithAttributesFlagAndNoAttrib) {
    const dxf::Document doc = dxf::read(fixture("insert_no_attrib.dxf"));
    ASSERT_EQ(doc.entities.size(), 4u);
    EXPECT_EQ(doc.entities[1].type, "INSERT");
    EXPECT_EQ(doc.entities[2].type, "WIPEOUT");
    const point_import::DxfParseResult r = point_import::parse_points_dxf(fixture("insert_no_attrib.dxf"));
    EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.points.size(), 2u);
    EXPECT_EQ(r.points[0]->height, 1.25);
    EXPECT_EQ(r.points[1]->north, 21.5);
    // A SEQEND after an INSERT without the flag still stands alone.
    QFile f(fixture("insert_no_attrib.dxf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    const int flag = bytes.indexOf("\n 66\n1\n");
    ASSERT_GT(flag, 0);
    bytes.replace(flag, 7, "\n 66\n0\n");
    EXPECT_THROW(dxf::read_bytes(bytes.toStdString()), dxf::DxfError);
}

// A SOLID or 3DFACE refused for a corner that is not finite leaves nothing behind:
// the extents stay finite and the next saves succeed with only the good entities.
TEST(DxfHostile, RefusedFaceLeavesNoStub) {
    ASSERT_TRUE(test_support::python_has_module("ezdxf"));
    QTemporaryDir dir;
    dxf::NewDocument d;
    const double inf = HUGE_VAL;
    EXPECT_THROW(d.add_solid({{0, 0, 0}, {1, 0, 0}, {inf, 1, 0}}), dxf::DxfError);
    EXPECT_THROW(d.add_3dface({{0, 0, 0}, {1, 0, std::nan("")}, {1, 1, 0}, {0, 1, 0}}), dxf::DxfError);
    EXPECT_THROW(d.add_3dface({{0, 0, 0}, {-inf, 0, 0}, {1, 1, 0}}), dxf::DxfError);
    d.add_3dface({{0, 0, 1}, {2, 0, 1}, {2, 2, 1}});
    for (const char* name : {"a.dxf", "b.dxf"}) {
        const QString path = dir.filePath(name);
        ASSERT_NO_THROW(d.save(path));
        QString out, err;
        ASSERT_EQ(test_support::run_python({test_support::scripts_dir() + "/dxf/check_dxf.py", path}, &out, &err), 0)
            << err.toStdString();
        const QJsonObject r = QJsonDocument::fromJson(out.toUtf8()).object();
        EXPECT_TRUE(r["strict_ok"].toBool()) << r["strict_error"].toString().toStdString();
        EXPECT_TRUE(r["audit_errors"].toArray().isEmpty());
        const QJsonArray ents = r["entities"].toArray();
        ASSERT_EQ(ents.size(), 1);
        EXPECT_EQ(ents[0].toObject()["type"].toString(), "3DFACE");
    }
}
