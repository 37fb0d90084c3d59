// The profile sheet as DXF, read back with ezdxf (Debian's python3-ezdxf): entities,
// layers, text style and a clean audit.
#include "dxf/dxf_reader.h"
#include "model/numbers.h"
#include "profile/profile_dxf.h"
#include "profile/profile_sheet.h"
#include "profile_test_util.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace profile_test;

namespace {

// The answer is kept in a static, so the probe is made once per process. Tests that read the DXF
// back ask this first and skip without the module; the writer error test needs no Python and does
// not ask.
bool have_ezdxf()
{
    static const bool has = test_support::python_has_module(QStringLiteral("ezdxf"));
    return has;
}

// The sheet of the grid survey at 1:1000 / 1:200, levels 100 and 103, step 20.
ProfileDrawing grid_sheet(const std::vector<EastNorth>& line)
{
    // The survey rises 0.01 m per metre eastwards and is level northwards, as the expected heights
    // below show. That lets each label be worked out by hand.
    const ProfileWalk w = walk_from_first(grid_index(), line);
    // At 1:1000 a metre along the line is 1 mm on the sheet; at 1:200 a metre of height is 5 mm,
    // measured up from level 100. The frame reaches level 104, not 103: 4 m x 5 mm gives its
    // height of 20 mm.
    const ProfileDrawingSettings s{QString(), 1000, 200, 100, 103, 20};
    return build_profile_drawing(w.points, select_ordinate_indices(w.points, 20), s);
}

// The Cyrillic file name also proves that a path outside ASCII works on both the writing and the
// Python side. The caller owns the folder, which must live through this call; the returned report
// no longer depends on it.
QJsonObject export_and_check(const ProfileDrawing& d, const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("профиль.dxf"));
    export_profile_drawing_to_dxf(d, path);
    return test_support::check_dxf_with_ezdxf(path);
}

// Keeps the order of the entities in the file. The tests rely on it when they take the first
// LWPOLYLINE as the frame or number the leg lengths from left to right.
std::vector<QJsonObject> of_type(const QJsonObject& r, const QString& type)
{
    std::vector<QJsonObject> out;
    for (const QJsonValue& v : r.value("entities").toArray())
        if (v.toObject().value("type").toString() == type)
            out.push_back(v.toObject());
    return out;
}

// The whole string must match. Equal texts are all returned, in file order: on the straight sheet
// "20.00" stands there ten times.
std::vector<QJsonObject> texts_named(const QJsonObject& r, const QString& text)
{
    std::vector<QJsonObject> out;
    for (const QJsonObject& t : of_type(r, "TEXT"))
        if (t.value("text").toString() == text)
            out.push_back(t);
    return out;
}

// For a text that must be unique. A wrong count is a non-fatal failure; with no match an empty
// object comes back, from which the callers read zeros instead of crashing.
QJsonObject one_text(const QJsonObject& r, const QString& text)
{
    const auto all = texts_named(r, text);
    EXPECT_EQ(all.size(), 1u) << text.toStdString();
    return all.empty() ? QJsonObject() : all.front();
}

// A missing key or index gives 0.0, because Qt returns an undefined value there. Sizes are
// therefore asserted before vertices are compared with 0.
double at(const QJsonObject& e, const char* key, int i) { return e.value(key).toArray().at(i).toDouble(); }
// Coordinate j of vertex i.
double vtx(const QJsonObject& e, int i, int j) { return e.value("vertices").toArray().at(i).toArray().at(j).toDouble(); }

// Checks position, alignment, height and rotation of the single text s. Since it goes through
// one_text, it can't be used for a label that occurs more than once.
void expect_text(const QJsonObject& r, const QString& s, double x, double y, int halign, double height = 3.0,
                 double rotation = 0.0)
{
    const QJsonObject t = one_text(r, s);
    EXPECT_NEAR(at(t, "insert", 0), x, 1e-9) << s.toStdString();
    EXPECT_NEAR(at(t, "insert", 1), y, 1e-9) << s.toStdString();
    EXPECT_EQ(t.value("halign").toInt(), halign) << s.toStdString();
    EXPECT_EQ(t.value("valign").toInt(), 0);
    EXPECT_NEAR(t.value("height").toDouble(), height, 1e-12) << s.toStdString();
    EXPECT_NEAR(t.value("rotation").toDouble(), rotation, 1e-12) << s.toStdString();
    // In DXF halign 0 is left, 1 centre and 2 right. A left-aligned baseline text is placed by its
    // insertion point alone; the others are placed by the second alignment point, so both points
    // must hold the same anchor.
    if (halign == 0) {
        EXPECT_FALSE(t.contains("align_point")) << s.toStdString();
    } else {
        EXPECT_NEAR(at(t, "align_point", 0), x, 1e-9) << s.toStdString();
        EXPECT_NEAR(at(t, "align_point", 1), y, 1e-9) << s.toStdString();
    }
}

// The checks that hold for any exported drawing, even an empty one: a file ezdxf accepts without
// errors or repairs, plus both layers and the text style.
void expect_clean(const QJsonObject& r)
{
    // A report that lacks this key reads as false and fails here, whereas missing error lists
    // would pass below as empty.
    EXPECT_TRUE(r.value("strict_ok").toBool());
    EXPECT_TRUE(r.value("audit_errors").toArray().isEmpty()) << QJsonDocument(r.value("audit_errors").toArray()).toJson().toStdString();
    EXPECT_TRUE(r.value("audit_fixes").toArray().isEmpty()) << QJsonDocument(r.value("audit_fixes").toArray()).toJson().toStdString();
    EXPECT_TRUE(r.value("recover_errors").toArray().isEmpty());
    // AC1024 is the version code of R2010, so this also fixes the format used when the caller
    // names none.
    EXPECT_EQ(r.value("version").toString(), QStringLiteral("AC1024"));
    const QJsonObject layers = r.value("layers").toObject();
    EXPECT_EQ(layers.value("Real_Relief").toObject().value("color").toInt(), 7);
    // Lineweights in DXF are hundredths of a millimetre: 40 is 0.40 mm for the relief, 9 is 0.09
    // mm for the thin lines.
    EXPECT_EQ(layers.value("Real_Relief").toObject().value("lineweight").toInt(), 40);
    EXPECT_EQ(layers.value("Section").toObject().value("color").toInt(), 7);
    EXPECT_EQ(layers.value("Section").toObject().value("lineweight").toInt(), 9);
    // Linetype names don't depend on case in DXF, so the comparison is made in capitals.
    EXPECT_EQ(layers.value("Section").toObject().value("linetype").toString().toUpper(), QStringLiteral("CONTINUOUS"));
    const QJsonObject style = r.value("styles").toObject().value("ARIALN_ITALIC").toObject();
    EXPECT_EQ(style.value("font").toString(), QStringLiteral("ARIALN.TTF"));
    EXPECT_DOUBLE_EQ(style.value("oblique").toDouble(), 10.0);
}

} // namespace

TEST(ProfileDxf, StraightProfileSheet)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf not installed";
    QTemporaryDir dir;
    // 200 m due east give a sheet 200 mm wide with eleven ordinates, 20 mm apart.
    const QJsonObject r = export_and_check(grid_sheet({{50, 55}, {250, 55}}), dir);
    expect_clean(r);
    for (const QJsonValue& v : r.value("entities").toArray()) {
        const QJsonObject e = v.toObject();
        EXPECT_EQ(e.value("color").toInt(), 7) << e.value("type").toString().toStdString();
        if (e.value("type") == "TEXT") {
            EXPECT_EQ(e.value("style").toString(), QStringLiteral("ARIALN_ITALIC"));
            // Lineweight -1 means "by layer". Colour, in contrast, is written on the entity
            // itself.
            EXPECT_EQ(e.value("lineweight").toInt(), -1);
        }
    }
    // Frame: an open outline of five vertices.
    const auto polys = of_type(r, "LWPOLYLINE");
    // Fatal, because front() on an empty vector is undefined.
    ASSERT_FALSE(polys.empty());
    const double corners[5][2] = {{0, 0}, {200, 0}, {200, 20}, {0, 20}, {0, 0}};
    ASSERT_EQ(polys.front().value("vertices").toArray().size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(vtx(polys.front(), i, 0), corners[i][0]);
        EXPECT_DOUBLE_EQ(vtx(polys.front(), i, 1), corners[i][1]);
    }
    // Bit 1 of the flags marks a closed polyline. The frame returns to its start by repeating the
    // first corner, so the bit must stay clear or the outline would be closed twice.
    EXPECT_EQ(polys.front().value("flags").toInt() & 1, 0);
    EXPECT_EQ(polys.front().value("lineweight").toInt(), 9);
    // The one black band, a hatch right after its outline.
    const auto hatches = of_type(r, "HATCH");
    ASSERT_EQ(hatches.size(), 1u);
    EXPECT_EQ(hatches[0].value("solid_fill").toInt(), 1);
    EXPECT_EQ(hatches[0].value("lineweight").toInt(), -1);
    const QJsonArray ring = hatches[0].value("paths").toArray().at(0).toArray();
    // The ring has four corners without a repeated first one. Corners 0 and 2 lie on a diagonal,
    // so these two fix the whole band: 2 mm wide, left of the frame, between the marks of levels
    // 102 and 104.
    ASSERT_EQ(ring.size(), 4);
    EXPECT_DOUBLE_EQ(ring.at(0).toArray().at(0).toDouble(), -2);
    EXPECT_DOUBLE_EQ(ring.at(0).toArray().at(1).toDouble(), 10);
    EXPECT_DOUBLE_EQ(ring.at(2).toArray().at(0).toDouble(), 0);
    EXPECT_DOUBLE_EQ(ring.at(2).toArray().at(1).toDouble(), 20);

    // Right-aligned, ending 3.5 mm left of the frame. Level 102 is 2 m above the base, hence y = 2
    // x 5 = 10.
    expect_text(r, "102.00", -3.5, 10, 2, 2.5);
    expect_text(r, "104.00", -3.5, 20, 2, 2.5);
    // The frame is 20 mm high: the title stands above it, the lowest line 5 mm over its top.
    expect_text(r, QStringLiteral("Продольный профиль"), 100, 35, 1, 5);
    expect_text(r, QStringLiteral("Гор. масштаб 1:1000"), 100, 29, 1);
    expect_text(r, QStringLiteral("Вер. масштаб 1:200"), 100, 25, 1);
    for (int k = 0; k <= 10; ++k) {
        // The first and last labels are moved inwards, 0 to 3.5 and 200 to 199, since the text
        // stands upright and would otherwise cross the frame's edges. The others stay on their
        // ordinate, such as 101.50 at x = 100 for k = 5.
        const double x = k == 0 ? 3.5 : (k == 10 ? 199 : 20.0 * k);
        expect_text(r, fixed(100.5 + 0.2 * k, 2), x, -44, 1, 2.5, 90);
    }
    const auto legs = texts_named(r, QStringLiteral("20.00"));
    ASSERT_EQ(legs.size(), 10u);
    for (std::size_t k = 0; k < legs.size(); ++k) {
        // Each length is centred under its leg: leg 0 runs from 0 to 20, so its text stands at 10.
        EXPECT_NEAR(at(legs[k], "insert", 0), 10.0 + 20.0 * k, 1e-9);
        EXPECT_NEAR(at(legs[k], "insert", 1), -56, 1e-9);
    }
    // The end labels are aligned inwards, 1 mm from the edges; the one between them is centred on
    // its own position.
    expect_text(r, QStringLiteral("ПК0"), 1, -69, 0);
    expect_text(r, QStringLiteral("ПК1"), 100, -69, 1);
    expect_text(r, QStringLiteral("ПК2"), 199, -69, 2);
    expect_text(r, QStringLiteral("т.1"), 1, -82.5, 0);
    expect_text(r, QStringLiteral("т.2"), 199, -82.5, 2);
    expect_text(r, QStringLiteral("200.00"), 100, -75.5, 1, 2.5);
    expect_text(r, QStringLiteral("Черные отметки (м)"), -62, -44.5, 0);

    // Without this flag the loop would pass even if no line started at (0, -77.5). Exact
    // comparison works because 77.5 has an exact binary value.
    bool route = false;
    for (const QJsonObject& l : of_type(r, "LINE"))
        if (vtx(l, 0, 0) == 0 && vtx(l, 0, 1) == -77.5) {
            route = true;
            EXPECT_DOUBLE_EQ(vtx(l, 1, 0), 200);
            EXPECT_DOUBLE_EQ(vtx(l, 1, 1), -77.5);
            EXPECT_EQ(l.value("lineweight").toInt(), 30);
        }
    EXPECT_TRUE(route);
    // Entity order: the ordinates and row-5 separators, then the route line, then the ticks.
    int route_at = -1, first_tick = -1, last_vertical = -1;
    const QJsonArray all = r.value("entities").toArray();
    for (int i = 0; i < all.size(); ++i) {
        const QJsonObject l = all.at(i).toObject();
        if (l.value("type") != "LINE")
            continue;
        // Lines are told apart by their coordinates alone. The condition x1 > 0 leaves out
        // verticals on the left edge, and only the first tick is kept, as it is the one that must
        // follow the route.
        const double x1 = vtx(l, 0, 0), y1 = vtx(l, 0, 1), x2 = vtx(l, 1, 0), y2 = vtx(l, 1, 1);
        if (y1 == -77.5 && y2 == -77.5)
            route_at = i;
        else if (y1 == -60 && y2 == -63 && first_tick < 0)
            first_tick = i;
        else if (x1 == x2 && x1 > 0 && (y2 == 0 || y2 == -60))
            last_vertical = i;
    }
    ASSERT_GE(first_tick, 0);
    EXPECT_GT(route_at, last_vertical);
    EXPECT_LT(route_at, first_tick);
    std::vector<QJsonObject> relief;
    for (const QJsonObject& p : polys)
        if (p.value("layer").toString() == QStringLiteral("Real_Relief"))
            relief.push_back(p);
    ASSERT_EQ(relief.size(), 1u);
    EXPECT_EQ(relief[0].value("lineweight").toInt(), 40);
    EXPECT_EQ(relief[0].value("flags").toInt() & 1, 0);
    // 41 vertices against eleven ordinates: the relief is not thinned out to the ordinate step.
    ASSERT_EQ(relief[0].value("vertices").toArray().size(), 41);
    // 0.5 m x 5 is 2.5 mm and 2.5 m x 5 is 12.5 mm, yet 2 and 12 are expected: heights are rounded
    // to whole millimetres, with halves going to the even number.
    EXPECT_DOUBLE_EQ(vtx(relief[0], 0, 1), 2); // 100.5 m at 1:200
    EXPECT_DOUBLE_EQ(vtx(relief[0], 40, 0), 200);
    EXPECT_DOUBLE_EQ(vtx(relief[0], 40, 1), 12); // 102.5 m
    // Circles mark turns, and this line has none.
    EXPECT_TRUE(of_type(r, "CIRCLE").empty());
}

TEST(ProfileDxf, TurnVertexMarks)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf not installed";
    QTemporaryDir dir;
    // 145.2 m east, then 40 m north. Positions are rounded to whole millimetres, so the turn
    // stands at 145 and the end, 185.2 m, at 185.
    const QJsonObject r = export_and_check(grid_sheet({{50, 55}, {195.2, 55}, {195.2, 95}}), dir);
    expect_clean(r);
    // The turn lies 145.20 m from the start: one full hundred plus 45.20. The text keeps the true
    // distance although its place is rounded.
    expect_text(r, QStringLiteral("ПК1+45.20"), 145, -69, 1);
    const auto circles = of_type(r, "CIRCLE");
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_DOUBLE_EQ(circles[0].value("radius").toDouble(), 0.75);
    EXPECT_DOUBLE_EQ(at(circles[0], "center", 0), 145);
    EXPECT_DOUBLE_EQ(at(circles[0], "center", 1), -77.5);
    EXPECT_EQ(circles[0].value("lineweight").toInt(), 9);
    expect_text(r, QStringLiteral("Уг.2"), 145, -82.5, 1);
    // The end label stands 1 mm inside the edge at 185.
    expect_text(r, QStringLiteral("т.3"), 184, -82.5, 2);
    expect_text(r, QStringLiteral("145.20"), 72.5, -75.5, 1, 2.5);
    // Centred between the rounded ends: (145 + 185) / 2 = 165.
    expect_text(r, QStringLiteral("40.00"), 165, -75.5, 1, 2.5);
    expect_text(r, QStringLiteral("90.00°"), 153.5, -76.2, 0, 2.5);
    // The turn is a mandatory ordinate; the leg north runs level, so its ordinates repeat the height.
    int at_turn = 0;
    for (const QJsonObject& t : texts_named(r, QStringLiteral("101.95")))
        at_turn += at(t, "insert", 0) == 145 && at(t, "insert", 1) == -44;
    EXPECT_EQ(at_turn, 1);
}

TEST(ProfileDxf, EmptyDrawingStillHoldsLayersAndStyle)
{
    if (!have_ezdxf())
        GTEST_SKIP() << "python3-ezdxf not installed";
    QTemporaryDir dir;
    const QJsonObject r = export_and_check(ProfileDrawing{}, dir);
    expect_clean(r);
    EXPECT_TRUE(r.value("entities").toArray().isEmpty());
}

TEST(ProfileDxf, WriterErrorsReachTheCallerAndLeaveAnOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.dxf"));
    {
        // The inner block closes the file, so its content is on disk before the export runs.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    const ProfileDrawing d = grid_sheet({{50, 55}, {250, 55}});
    // An unsupported version must be refused before the target is touched; the content is read
    // back below to prove it.
    EXPECT_THROW(export_profile_drawing_to_dxf(d, path, QStringLiteral("R12")), dxf::DxfError);
    EXPECT_THROW(export_profile_drawing_to_dxf(d, dir.filePath(QStringLiteral("no/such/folder/p.dxf"))), dxf::DxfError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
    // The same path and drawing with a supported version do replace the file: more than 1000 bytes
    // instead of the four of "keep".
    export_profile_drawing_to_dxf(d, path, QStringLiteral("R2000"));
    EXPECT_GT(QFile(path).size(), 1000);
}
