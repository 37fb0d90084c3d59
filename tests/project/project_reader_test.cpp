// The parallel reading of large arrays must give exactly what one ordinary parse of the
// whole text gives: the same model, or the same error.
#include "project/document_layout.h"
#include "project/project_document.h"
#include "project/record_scan.h"
#include "surface/mapped_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

using namespace project;

namespace {

struct Outcome {
    bool ok = false;
    std::string error;
    ReadResult r;
};

// Reads the text with the parallel runs forced on (threshold 1) or off.
Outcome read_with(const QByteArray& text, bool pieces)
{
    const std::size_t saved = parallel_array_threshold_bytes;
    parallel_array_threshold_bytes = pieces ? 1 : std::numeric_limits<std::size_t>::max();
    Outcome o;
    try {
        o.r = read_project_document(text, "/f");
        o.ok = true;
    } catch (const ProjectReadError& e) {
        o.error = e.what();
    }
    parallel_array_threshold_bytes = saved;
    return o;
}

// The same through a file, as Open reads it: with the runs forced on, a file in the
// writer's layout is read run by run from the file, not held whole.
Outcome read_file_with(const QByteArray& text, bool pieces)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath("read.json");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return Outcome{false, "the test could not write its file", {}};
    }
    const std::size_t saved = parallel_array_threshold_bytes;
    parallel_array_threshold_bytes = pieces ? 1 : std::numeric_limits<std::size_t>::max();
    Outcome o;
    try {
        o.r = read_project_file(path);
        o.ok = true;
    } catch (const ProjectReadError& e) {
        o.error = e.what();
    }
    parallel_array_threshold_bytes = saved;
    return o;
}

// Positions of the TIN vertices in the point list: which point object each names.
std::vector<long> tin_identity(const ReadResult& r)
{
    std::unordered_map<const Point*, long> at;
    for (std::size_t i = 0; i < r.model.points.size(); ++i)
        at[r.model.points[i].get()] = static_cast<long>(i);
    std::vector<long> out;
    for (const auto& t : r.model.tin_triangles)
        for (int k = 0; k < 3; ++k) {
            auto it = at.find(t[k].get());
            out.push_back(it == at.end() ? -1 : it->second);
        }
    return out;
}

// The read's corner indices, where it gives them, name the very points of each triangle.
void expect_corners_name_the_points(const ReadResult& r, const char* what)
{
    if (r.tin_corners.empty())
        return;
    ASSERT_EQ(r.tin_corners.size(), r.model.tin_triangles.size()) << what;
    const std::vector<long> identity = tin_identity(r);
    for (std::size_t i = 0; i < r.tin_corners.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            ASSERT_EQ(static_cast<long>(r.tin_corners[i][k]), identity[3 * i + k]) << what << ": triangle " << i;
}

void expect_same(const Outcome& whole, const Outcome& pieces, const char* what)
{
    ASSERT_EQ(whole.ok, pieces.ok) << what << ": " << whole.error << " / " << pieces.error;
    if (!whole.ok) {
        EXPECT_EQ(whole.error, pieces.error) << what;
        return;
    }
    // The written form covers every field; identity of the TIN vertices separately.
    EXPECT_EQ(write_project_document(whole.r.model, WriteForm::Save, "t"),
              write_project_document(pieces.r.model, WriteForm::Save, "t"))
        << what;
    EXPECT_EQ(tin_identity(whole.r), tin_identity(pieces.r)) << what;
    expect_corners_name_the_points(whole.r, what);
    expect_corners_name_the_points(pieces.r, what);
    EXPECT_EQ(whole.r.has_tin, pieces.r.has_tin) << what;
    EXPECT_EQ(whole.r.has_contour_lines, pieces.r.has_contour_lines) << what;
    EXPECT_EQ(whole.r.has_boundaries, pieces.r.has_boundaries) << what;
}

// A grid site whose records exercise the plain and the full readers: escaped,
// Cyrillic and Chinese names, own marker fields, situational points, TIN vertices
// missing from the list, an over-long triangle, contour lines.
ProjectModel rich_site(int side)
{
    ProjectModel m;
    m.header.name = QStringLiteral("Участок");
    m.header.folder = QStringLiteral("/съёмки/участок"); // an empty one reads as the file's folder
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int i = r * side + c;
            QString name = QString::number(i);
            if (i % 17 == 3)
                name = QStringLiteral("пк%1").arg(i);
            else if (i % 23 == 5)
                name = QStringLiteral("点%1").arg(i);
            else if (i % 29 == 7)
                name = QStringLiteral("q\"\\\n%1").arg(i);
            auto p = make_point(name, 5000.0 + r * 1.5, 1000.0 + c * 1.25, 0.1 * ((r * 7 + c * 3) % 50) - 2.0,
                                i % 13 == 0 ? QStringLiteral("колодец") : QString());
            if (i % 11 == 0) {
                p->point_format = QStringLiteral("circle");
                p->point_size_mm = 0.75;
                p->point_color = QStringLiteral("#ff0000");
            }
            if (i % 19 == 0)
                p->situational = true;
            m.points.push_back(p);
        }
    auto at = [&](int r, int c) { return m.points[static_cast<std::size_t>(r * side + c)]; };
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            m.tin_triangles.push_back(TinTriangle{{at(r, c), at(r, c + 1), at(r + 1, c + 1)}});
            m.tin_triangles.push_back(TinTriangle{{at(r, c), at(r + 1, c + 1), at(r + 1, c)}});
        }
    auto ghost = make_point(QStringLiteral("призрак"), 5003.0, 1003.0, 1.0);
    m.tin_triangles.insert(m.tin_triangles.begin() + 40, TinTriangle{{at(2, 2), ghost, at(3, 2)}});
    m.tin_triangles.push_back(TinTriangle{{ghost, at(3, 3), at(2, 3)}});
    m.tin_triangles.push_back(TinTriangle{{at(0, 0), at(0, 1), make_point("far", 99000.0, 99000.0, 0.0)}});
    for (int k = 0; k < 40; ++k) {
        ElevationContour ec;
        ec.elevation = -2.0 + 0.5 * k;
        ec.thick = k % 5 == 0;
        ec.polylines = {{QPointF(1000.0 + k, 5000.0), QPointF(1001.5, 5002.25 + k)}, {QPointF(1, 2), QPointF(3, 4)}};
        m.elevation_contours.push_back(ec);
    }
    return m;
}

TEST(ProjectReader, PiecesGiveTheSameModelAsOneParse)
{
    const QByteArray text = write_project_document(rich_site(40), WriteForm::Save, "t");
    const Outcome whole = read_with(text, false);
    const Outcome pieces = read_with(text, true);
    ASSERT_TRUE(pieces.ok) << pieces.error;
    EXPECT_TRUE(pieces.r.read_in_pieces);
    EXPECT_FALSE(whole.r.read_in_pieces);
    expect_same(whole, pieces, "writer's file");
    const Outcome from_file = read_file_with(text, true);
    EXPECT_TRUE(from_file.r.from_file);
    expect_same(whole, from_file, "writer's file, read run by run from the file");
    EXPECT_EQ(pieces.r.model.points.size(), 40u * 40u + 2u); // the ghost once, "far" too
    EXPECT_EQ(pieces.r.model.elevation_contours.size(), 40u);
    // Save -> Open -> Save is stable.
    EXPECT_EQ(write_project_document(pieces.r.model, WriteForm::Save, "t"),
              write_project_document(read_with(write_project_document(pieces.r.model, WriteForm::Save, "t"), true)
                                         .r.model,
                                     WriteForm::Save, "t"));
}

// The corner indices handed on with the model: the points' places in the list as built,
// in every way of reading; none where a damaged point record was put back from the TIN,
// which moves the points after it.
TEST(ProjectReader, TinCornersAreThePlacesOfEachTrianglesPoints)
{
    const int side = 40;
    const ProjectModel site = rich_site(side);
    const QByteArray text = write_project_document(site, WriteForm::Save, "t");
    // The site's own triangles in its own list: the ghost and "far" follow the grid's
    // points in the order the TIN first names them.
    std::unordered_map<const Point*, long> place;
    for (std::size_t i = 0; i < site.points.size(); ++i)
        place[site.points[i].get()] = static_cast<long>(i);
    std::vector<std::array<long, 3>> expected;
    long next = static_cast<long>(site.points.size());
    for (const auto& t : site.tin_triangles) {
        std::array<long, 3> c{};
        for (int k = 0; k < 3; ++k) {
            auto [it, added] = place.emplace(t[k].get(), next);
            next += added ? 1 : 0;
            c[static_cast<std::size_t>(k)] = it->second;
        }
        expected.push_back(c);
    }
    const struct {
        const char* what;
        Outcome o;
    } reads[] = {{"one parse", read_with(text, false)},
                 {"runs in memory", read_with(text, true)},
                 {"runs from the file", read_file_with(text, true)}};
    for (const auto& rd : reads) {
        SCOPED_TRACE(rd.what);
        ASSERT_TRUE(rd.o.ok) << rd.o.error;
        ASSERT_EQ(rd.o.r.tin_corners.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_EQ(static_cast<long>(rd.o.r.tin_corners[i][k]), expected[i][k]) << "triangle " << i;
        expect_corners_name_the_points(rd.o.r, rd.what);
    }

    // Point "6" damaged in the list: its TIN vertex puts it back in its own place.
    QByteArray damaged = text;
    const int at = damaged.indexOf("\"name\": \"6\",");
    ASSERT_GT(at, 0);
    ASSERT_LT(at, damaged.indexOf("\"tin_triangles\""));
    const int value = damaged.indexOf("\"north\": ", at) + 9;
    damaged.replace(value, damaged.indexOf(',', value) - value, "\"x\"");
    for (const bool pieces : {false, true}) {
        const Outcome o = read_with(damaged, pieces);
        ASSERT_TRUE(o.ok) << o.error;
        EXPECT_EQ(o.r.model.load_report.points_rebuilt, 1u);
        EXPECT_EQ(o.r.model.points[6]->name, QStringLiteral("6"));
        EXPECT_TRUE(o.r.tin_corners.empty());
    }
}

// Neighbouring triangles whose vertex texts differ only in a height's last digit, a
// description's last letter or a namesake's place each take their own points; a vertex
// naming no listed point and repeated takes one point; a triangle in another form
// between them changes nothing.
TEST(ProjectReader, VertexTextsAlikeButForTheirLastBytesTakeTheirOwnPoints)
{
    ProjectModel m;
    m.header.folder = QStringLiteral("/съёмки"); // else each read takes its file's folder
    const double n0 = 6172000.5, e0 = 7400000.25;
    for (int i = 0; i < 40; ++i)
        m.points.push_back(make_point(QString::number(i), n0 + i, e0 + 2 * i, 100.0 + i));
    const std::size_t first = m.points.size();
    const struct {
        double north, east, height;
        const char* annotation;
    } namesakes[] = {{n0, e0, 100.25, ""},
                     {n0, e0, 100.26, ""},
                     {n0, e0, 100.25, "колодец1"},
                     {n0, e0, 100.25, "колодец2"},
                     {n0, e0 + 0.001, 100.25, ""},
                     {n0 + 0.001, e0, 100.25, ""}};
    for (const auto& k : namesakes)
        m.points.push_back(make_point("P", k.north, k.east, k.height, QString::fromUtf8(k.annotation)));
    const auto ghost = make_point("призрак", n0 - 5, e0 - 5, 90.0);
    const std::size_t sakes = std::size(namesakes);
    // Enough triangles for each of the runs the list is read in to hold many.
    for (int round = 0; round < 200; ++round)
        for (std::size_t j = 0; j < sakes; ++j) {
            const auto& p = m.points[first + (round % 2 ? sakes - 1 - j : j)];
            const auto& a = m.points[j], &b = m.points[j + 1];
            m.tin_triangles.push_back(TinTriangle{{a, p, b}});
            m.tin_triangles.push_back(TinTriangle{{p, b, ghost}});
        }
    const QByteArray text = write_project_document(m, WriteForm::Save, "t");
    // The one parse, and the runs in memory and from the file: each corner is the point
    // it was saved from (the ghost after the listed points).
    for (const bool pieces : {false, true})
        for (const bool from_file : {false, true}) {
            SCOPED_TRACE(std::to_string(pieces) + std::to_string(from_file));
            const Outcome o = from_file ? read_file_with(text, pieces) : read_with(text, pieces);
            ASSERT_TRUE(o.ok) << o.error;
            EXPECT_EQ(o.r.read_in_pieces, pieces);
            ASSERT_EQ(o.r.model.points.size(), m.points.size() + 1);
            const std::vector<long> got = tin_identity(o.r);
            ASSERT_EQ(got.size(), 3 * m.tin_triangles.size());
            for (std::size_t t = 0; t < m.tin_triangles.size(); ++t)
                for (std::size_t k = 0; k < 3; ++k) {
                    const auto it = std::find(m.points.begin(), m.points.end(), m.tin_triangles[t][static_cast<int>(k)]);
                    EXPECT_EQ(got[3 * t + k], static_cast<long>(it - m.points.begin())) << "triangle " << t << " corner " << k;
                }
            expect_corners_name_the_points(o.r, "namesakes");
        }
    // The fourth triangle with its first vertex's keys in another order: read by the
    // plain reader of any order, the triangles after it as before.
    QByteArray edited = text;
    int at = edited.indexOf("\"tin_triangles\"");
    for (int i = 0; i < 4; ++i)
        at = edited.indexOf("\"point_a\"", at + 1);
    const int north = edited.indexOf("\"north\"", at), east = edited.indexOf("\"east\"", at);
    const int north_end = edited.indexOf('\n', north), east_end = edited.indexOf('\n', east);
    const QByteArray north_line = edited.mid(north, north_end - north - 1); // without its comma
    const QByteArray east_line = edited.mid(east, east_end - east - 1);
    edited.replace(east, east_end - east - 1, north_line);
    edited.replace(north, north_end - north - 1, east_line);
    ASSERT_NE(edited, text);
    const Outcome whole = read_with(edited, false);
    ASSERT_TRUE(whole.ok) << whole.error;
    EXPECT_EQ(tin_identity(whole.r), tin_identity(read_with(text, false).r));
    expect_same(whole, read_with(edited, true), "keys in another order");
    expect_same(whole, read_file_with(edited, true), "keys in another order, from the file");
}

// Names that are alike in their first bytes, their length or a zero byte each link the
// TIN's vertices to their own points, in a list long enough to be split over threads.
TEST(ProjectReader, TinVerticesFindTheirPointsAmongLookAlikeNames)
{
    const QString nul(QChar(0));
    const QStringList alike = {
        "", "1", "12", "123", "1234", "12345", "123456", "1234567", "12345678", "123456789", "1234567890",
        "12345679", "22345678", "1234567a", "123456789a", "123456789b", "12" + nul, "12" + nul + nul,
        "1234567" + nul, "12345678" + nul, "пк1", "пк12", "点", "点点", "ab", "ba", "abc" + nul + "d", "abc" + nul + "e",
        QStringLiteral("ÿ"), QStringLiteral("x\"y"), "7 ", " 7", "0.5", "P-100234"};
    ProjectModel m;
    for (int i = 0; i < 70000; ++i) // more names than one table part holds
        m.points.push_back(make_point(QStringLiteral("f%1").arg(i), 6172000.0 + i * 0.5, 7400000.0 + (i % 300), 100.0));
    const std::size_t first = m.points.size();
    for (int i = 0; i < alike.size(); ++i)
        m.points.push_back(make_point(alike[i], 6171000.0 + i, 7401000.0 - i, 90.0 + i));
    // Each look-alike in three triangles, with its neighbours in the table and a filler.
    const int n = alike.size();
    for (int i = 0; i < n; ++i) {
        auto at = [&](int k) { return m.points[first + static_cast<std::size_t>((k % n + n) % n)]; };
        m.tin_triangles.push_back(TinTriangle{{at(i), at(i + 1), m.points[static_cast<std::size_t>(i * 997)]}});
    }
    // A vertex whose name is listed nowhere, alike to listed ones, becomes its own point.
    const auto unlisted = make_point("12" + nul + nul + nul, 6170000.0, 7402000.0, 80.0);
    m.tin_triangles.push_back(TinTriangle{{m.points[first + 2], unlisted, m.points[first + 16]}});
    const QByteArray text = write_project_document(m, WriteForm::Save, "t");
    for (const bool pieces : {false, true}) {
        SCOPED_TRACE(pieces);
        const Outcome o = read_with(text, pieces);
        ASSERT_TRUE(o.ok) << o.error;
        EXPECT_EQ(o.r.read_in_pieces, pieces);
        const auto& pts = o.r.model.points;
        ASSERT_EQ(pts.size(), m.points.size() + 1);
        ASSERT_EQ(o.r.model.tin_triangles.size(), m.tin_triangles.size());
        std::unordered_map<const Point*, std::size_t> place;
        for (std::size_t i = 0; i < pts.size(); ++i)
            place[pts[i].get()] = i;
        for (std::size_t t = 0; t < m.tin_triangles.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                const Point& want = *m.tin_triangles[t][k];
                const Point* got = o.r.model.tin_triangles[t][k].get();
                ASSERT_EQ(got->name, want.name) << "triangle " << t;
                EXPECT_EQ(got->north, want.north) << "triangle " << t;
                // A listed name links to the listed point, not to a copy.
                const auto it = std::find(m.points.begin(), m.points.end(), m.tin_triangles[t][k]);
                const std::size_t expected = it != m.points.end() ? static_cast<std::size_t>(it - m.points.begin())
                                                                  : m.points.size();
                EXPECT_EQ(place.at(got), expected) << "triangle " << t << " corner " << k;
            }
    }
}

// Edits of the writer's text that the parallel reader must treat exactly as one parse
// does: faults give the same error, unusual but valid forms the same model.
TEST(ProjectReader, EditedFilesReadAsOneParseReadsThem)
{
    const QByteArray base = write_project_document(rich_site(12), WriteForm::Save, "t");
    struct Case {
        const char* what;
        QByteArray (*edit)(QByteArray);
    };
    const Case cases[] = {
        {"truncated inside the TIN", [](QByteArray t) { return t.left(t.indexOf("\"tin_triangles\"") + 5000); }},
        {"bad byte in a TIN name",
         [](QByteArray t) {
             const int at = t.indexOf("\"name\": \"40\"", t.indexOf("\"tin_triangles\""));
             return t.replace(at, 12, "\"name\": \"4\xff\"");
         }},
        {"bad byte in a point name",
         [](QByteArray t) { return t.replace(t.indexOf("\"name\": \"40\""), 12, "\"name\": \"4\xc0\""); }},
        {"raw line break in a TIN name",
         [](QByteArray t) { return t.replace(t.lastIndexOf("\"name\": \"41\""), 12, "\"name\": \"4\n\""); }},
        {"trailing comma in the TIN",
         [](QByteArray t) {
             const int close = t.indexOf("\n        ]", t.indexOf("\"tin_triangles\""));
             return t.insert(close, ",");
         }},
        {"vertex that is a number",
         [](QByteArray t) { return t.replace(t.lastIndexOf("\"point_b\": {"), 12, "\"point_b\": 7, \"x\": {"); }},
        {"coordinate as text",
         [](QByteArray t) {
             const int at = t.indexOf("\"north\": ", t.indexOf("\"tin_triangles\"")) + 9;
             return t.insert(at, "\"").insert(t.indexOf(',', at + 1), "\"");
         }},
        {"coordinate not a number",
         [](QByteArray t) {
             const int at = t.indexOf("\"east\": ", t.indexOf("\"tin_triangles\"")) + 8;
             return t.insert(at, "\"abc\", \"x\": ");
         }},
        {"negative integer zero", [](QByteArray t) { return t.replace("\"height\": -2.0", "\"height\": -0"); }},
        {"number out of range", [](QByteArray t) { return t.replace("\"height\": -1.9", "\"height\": 1e400"); }},
        {"escaped name in the TIN",
         [](QByteArray t) {
             const int at = t.indexOf("\"name\": \"45\"", t.indexOf("\"tin_triangles\""));
             return t.replace(at, 12, "\"name\": \"\\u0034\\u0035\"");
         }},
        {"name that is a number",
         [](QByteArray t) { return t.replace("\"name\": \"46\"", "\"name\": 46"); }},
        {"unknown keys and null fields",
         [](QByteArray t) {
             return t.replace("\"annotation\": \"колодец\"",
                              "\"annotation\": \"колодец\", \"extra\": [{\"a\": 1}], \"point_format\": null");
         }},
        {"situational as a number", [](QByteArray t) { return t.replace("\"situational\": true", "\"situational\": 1"); }},
        {"duplicate points key",
         [](QByteArray t) { return t.replace("\"lines\": []", "\"points\": [{\"name\": \"dup\"}],\n        \"lines\": []"); }},
        {"TIN written compactly", [](QByteArray t) {
             const int open = t.indexOf("\"tin_triangles\"");
             const int close = t.indexOf("\n        ]", open);
             QByteArray mid = t.mid(open, close - open);
             mid.replace("\n", "").replace(" ", "");
             return t.replace(open, close - open, mid);
         }},
        {"element split mid-record",
         // A line indented like an element start inside a record: a split candidate
         // that the runs must reject.
         [](QByteArray t) {
             const int at = t.indexOf("\"annotation\": \"\"", t.indexOf("\"tin_triangles\"") + 20000);
             return t.replace(at, 16, "\"annotation\": \"\", \"x\": [1,\n            {}]");
         }},
        {"contour flags as numbers",
         [](QByteArray t) { return t.replace("\"thick\": false", "\"thick\": 0").replace("\"thick\": true", "\"thick\": 2"); }},
        {"contour elevation as text", [](QByteArray t) { return t.replace("\"elevation\": -2.0", "\"elevation\": \"-2.0\""); }},
        {"contour pair of three numbers",
         [](QByteArray t) { return t.replace(t.indexOf("5002.25\n"), 8, "5002.25, 7\n"); }},
        {"contour pair of one number",
         [](QByteArray t) {
             const int at = t.indexOf("5003.25\n");
             return t.replace(t.lastIndexOf(',', at), at + 8 - t.lastIndexOf(',', at), "\n");
         }},
        {"contour level without polylines",
         [](QByteArray t) { return t.replace(t.indexOf("\"polylines\": ["), 13, "\"other\": ["); }},
        {"BOM", [](QByteArray t) { return t.prepend("\xEF\xBB\xBF"); }},
        {"graphics not an object", [](QByteArray t) { return t.replace("\"graphics\": {", "\"graphics\": [{"); }},
    };
    for (const auto& c : cases) {
        const QByteArray text = c.edit(base);
        ASSERT_NE(text, base) << c.what;
        expect_same(read_with(text, false), read_with(text, true), c.what);
        expect_same(read_file_with(text, false), read_file_with(text, true), c.what);
    }
}

// A site whose contour lines are over a megabyte each: longer than the probes that cross
// an array of records read; after short ones, or alone.
ProjectModel long_contour_site(bool after_short)
{
    ProjectModel m = rich_site(30);
    if (!after_short)
        m.elevation_contours.clear();
    for (int k = 0; k < 4; ++k) {
        ElevationContour ec;
        ec.elevation = 10.0 + k;
        Polyline2D line;
        for (int i = 0; i < 10000; ++i)
            line.push_back(QPointF(7400000.0 + i * 0.37, 6172000.0 + k + 0.001 * i));
        ec.polylines = {line};
        m.elevation_contours.push_back(ec);
    }
    return m;
}

std::vector<std::pair<long, long>> extents(const std::vector<std::optional<layout::ArrayExtent>>& found)
{
    std::vector<std::pair<long, long>> out;
    for (const auto& a : found)
        out.emplace_back(a ? static_cast<long>(a->open) : -1, a ? static_cast<long>(a->close) : -1);
    return out;
}

// The walk that crosses the large arrays unread finds in the writer's files what a scan
// of every line finds: records of a few lines (crossed by probes), contour lines too long
// for the probes (crossed up to the close found from the end, or walked line by line
// after the short ones the probes crossed), arrays left out.
TEST(ProjectReader, WalkAcrossTheArraysFindsWhatEveryLinesScanFinds)
{
    const std::vector<std::string_view> keys = {"points", "tin_triangles", "contour_lines"};
    ProjectModel no_contours = rich_site(30);
    no_contours.elevation_contours.clear();
    ProjectModel points_only = no_contours;
    points_only.tin_triangles.clear();
    const struct {
        const char* what;
        ProjectModel m;
        int arrays;
    } cases[] = {
        {"small records", rich_site(40), 3},
        {"long contour lines", long_contour_site(false), 3},
        {"short, then long contour lines", long_contour_site(true), 3},
        {"no contour lines", no_contours, 2},
        {"points alone", points_only, 1},
    };
    for (const auto& c : cases)
        for (const WriteForm form : {WriteForm::Save, WriteForm::SaveAs}) {
            const QByteArray text = write_project_document(c.m, form, "t");
            const auto size = static_cast<std::size_t>(text.size());
            const auto full = layout::find_graphics_arrays(text.constData(), size, keys, 4);
            const auto walk = layout::find_graphics_arrays_skipping(text.constData(), size, keys, 12);
            ASSERT_TRUE(walk) << c.what;
            EXPECT_EQ(extents(*walk), extents(full)) << c.what;
            EXPECT_EQ(std::count_if(walk->begin(), walk->end(), [](const auto& a) { return a.has_value(); }),
                      c.arrays)
                << c.what;
        }
}

// A walk misled by a later array of long records (it takes that array's close for the
// contour lines' close) must still read the file in runs, as every line's scan cuts it.
TEST(ProjectReader, WalkMisledByALaterArrayStillReadsAsOneParse)
{
    QByteArray text = write_project_document(long_contour_site(false), WriteForm::Save, "t");
    const int close = text.indexOf("\n        ]", text.indexOf("\"contour_lines\"")) + 10;
    QByteArray later = ",\n        \"later\": [\n            {\n                \"a\": [\n";
    for (int i = 0; i < 20000; ++i)
        later += "                    " + QByteArray::number(i) + ",\n";
    later += "                    0\n                ]\n            }\n        ]";
    text.insert(close, later);
    const auto size = static_cast<std::size_t>(text.size());
    const std::vector<std::string_view> keys = {"points", "tin_triangles", "contour_lines"};
    const auto walk = layout::find_graphics_arrays_skipping(text.constData(), size, keys, 12);
    ASSERT_TRUE(walk);
    ASSERT_NE(extents(*walk), extents(layout::find_graphics_arrays(text.constData(), size, keys, 4)));
    const Outcome pieces = read_with(text, true);
    EXPECT_TRUE(pieces.r.read_in_pieces);
    expect_same(read_with(text, false), pieces, "misled walk");
    EXPECT_EQ(pieces.r.model.elevation_contours.size(), 4u);
}

// The run starts as their definition gives them: after each nominal cut, the first line
// that starts after a line break at or past the cut and holds exactly `indent` blanks,
// then '{'; walked line by line.
std::vector<std::size_t> reference_split(const std::string& t, const layout::ArrayExtent& a, int indent,
                                         std::size_t pieces)
{
    std::vector<std::size_t> starts{a.open + 1};
    if (pieces <= 1 || a.close <= a.open + 1)
        return starts;
    for (std::size_t k = 1; k < pieces; ++k) {
        const std::size_t cut = a.open + (a.close - a.open) * k / pieces;
        if (cut <= starts.back())
            continue;
        for (std::size_t nl = cut; nl < a.close; ++nl) {
            if (t[nl] != '\n')
                continue;
            std::size_t b = nl + 1;
            while (b < a.close && t[b] == ' ')
                ++b;
            if (b - (nl + 1) == static_cast<std::size_t>(indent) && b < a.close && t[b] == '{') {
                if (b > starts.back())
                    starts.push_back(b);
                break;
            }
        }
    }
    return starts;
}

// Run starts found by looking for the braces alone are those of the line walk, in texts
// where lines of one blank more or less, tabs, braces inside a line, braces after blanks
// that follow no line break, and elements of many lines without a brace stand near
// every cut.
TEST(ProjectReader, RunStartsAreTheFirstElementLinesAfterEachCut)
{
    const std::vector<std::string> parts = {
        "\n            {",  "\n           {", "\n             {", "\n\t           {", "\n            }",
        "x            {",  "\n                [\n                    7400000.25,\n                    6172000.5\n", "{",
        "\n", " ", "\n            {\n                \"name\": \"7{\"", "            {"};
    std::mt19937 rng(86);
    int with_starts = 0;
    for (int round = 0; round < 400; ++round) {
        std::string t = "[";
        const int n = 1 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i)
            t += parts[rng() % parts.size()];
        t += "\n        ]";
        const layout::ArrayExtent a{0, t.size() - 1};
        for (const int indent : {12, 0, 3})
            for (std::size_t pieces = 1; pieces <= 40; ++pieces) {
                const auto want = reference_split(t, a, indent, pieces);
                ASSERT_EQ(layout::split_points(t.data(), a, indent, pieces), want)
                    << "round " << round << ", indent " << indent << ", " << pieces << " pieces:\n" << t;
                with_starts += want.size() > 1;
            }
    }
    EXPECT_GT(with_starts, 10000); // the cuts did find elements, not only the first
    // The writer's own files: every array of a site with long contour lines.
    const QByteArray text = write_project_document(long_contour_site(true), WriteForm::Save, "t");
    const std::string s(text.constData(), static_cast<std::size_t>(text.size()));
    const auto found = layout::find_graphics_arrays(s.data(), s.size(), {"points", "tin_triangles", "contour_lines"}, 4);
    for (const auto& a : found) {
        ASSERT_TRUE(a);
        for (const std::size_t pieces : {2u, 7u, 32u, 500u})
            EXPECT_EQ(layout::split_points(s.data(), *a, 12, pieces), reference_split(s, *a, 12, pieces));
    }
}

// A mapped file cut short while it is read shows zeros past the cut: the readers refuse
// them, in runs and whole, wherever the cut falls, and the mapping tells a lost page.
TEST(ProjectReader, MappedFileCutShortIsRefused)
{
    const QByteArray text = write_project_document(rich_site(20), WriteForm::Save, "t");
    QTemporaryDir dir;
    for (const double share : {0.1, 0.5, 0.97})
        for (const bool pieces : {true, false}) {
            QFile f(dir.filePath("cut.json"));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
            ASSERT_EQ(f.write(text), text.size());
            ASSERT_TRUE(f.flush());
            const auto map = MappedFile::map(f.handle(), static_cast<std::size_t>(text.size()));
            ASSERT_TRUE(map);
            ASSERT_TRUE(f.resize(static_cast<qint64>(text.size() * share)));
            const std::size_t saved = parallel_array_threshold_bytes;
            parallel_array_threshold_bytes = pieces ? 1 : std::numeric_limits<std::size_t>::max();
            EXPECT_THROW(read_project_document(map->data(), map->size(), "/f"), ProjectReadError) << share;
            parallel_array_threshold_bytes = saved;
            // The runs touch pages past the cut; one parse may stop at the zeros that
            // end the cut page, which is still there.
            if (pieces)
                EXPECT_TRUE(map->changed()) << share;
        }
}

TEST(ProjectReader, OtherLayoutsReadWhole)
{
    const ProjectModel m = rich_site(8);
    const QByteArray pretty = write_project_document(m, WriteForm::Save, "t");
    const Outcome reference = read_with(pretty, false);
    ASSERT_TRUE(reference.ok);
    // Compact, and indented with two blanks: not the writer's layout.
    QByteArray compact = pretty;
    compact.replace("\n", "");
    compact.replace("    ", "");
    QByteArray two = pretty;
    two.replace("    ", "  ");
    for (const QByteArray& text : {compact, two}) {
        const Outcome o = read_with(text, true);
        ASSERT_TRUE(o.ok) << o.error;
        expect_same(reference, o, "other layout");
        const Outcome f = read_file_with(text, true);
        EXPECT_FALSE(f.r.from_file);
        expect_same(reference, f, "other layout, from a file");
    }
}

TEST(ProjectReader, ProgressRisesToTheEndWhileThePointsLoad)
{
    const QByteArray text = write_project_document(rich_site(30), WriteForm::Save, "t");
    for (const bool pieces : {false, true}) {
        const std::size_t saved = parallel_array_threshold_bytes;
        parallel_array_threshold_bytes = pieces ? 1 : std::numeric_limits<std::size_t>::max();
        std::vector<int> seen;
        const ReadResult r = read_project_document(text.constData(), static_cast<std::size_t>(text.size()), "/",
                                                   [&](int pct) { seen.push_back(pct); });
        parallel_array_threshold_bytes = saved;
        EXPECT_EQ(r.read_in_pieces, pieces);
        ASSERT_FALSE(seen.empty());
        EXPECT_LE(seen.size(), 21u);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_GE(seen.back(), 95); // after the last whole batch
    }
}

TEST(ProjectReader, FileIsReadWholeOrRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.json");
    const QByteArray text = write_project_document(rich_site(10), WriteForm::Save, "t");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const ReadResult r = read_project_file(path);
    EXPECT_EQ(write_project_document(r.model, WriteForm::Save, "t"),
              write_project_document(read_project_document(text, "/").model, WriteForm::Save, "t"));
    EXPECT_THROW(read_project_file(dir.filePath("missing.json")), ProjectReadError);
    const QString bare = dir.filePath("bare.json");
    {
        QFile f(bare);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    EXPECT_EQ(read_project_file(bare).model.header.folder, QFileInfo(bare).absolutePath());
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_THROW(read_project_file(path), ProjectReadError); // empty: not JSON
}

} // namespace

// Random damage anywhere in a small file: the parallel reader must agree with one parse
// on every variant (same model when it still reads, same error when it does not).
TEST(ProjectReader, RandomEditsAgreeWithOneParse)
{
    const QByteArray base = write_project_document(rich_site(6), WriteForm::Save, "t");
    const char alphabet[] = {'"', '\\', '\n', ' ', ',', '{', '}', '[', ']', ':', '0', '7', '-', 'e', '.', 'n',
                             't', '\t', '\x01', '\x80', '\xC3', '\xD0', 'a', 'E', '+'};
    std::uint32_t seed = 12345;
    auto next = [&](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int still_read = 0;
    for (int round = 0; round < 400; ++round) {
        QByteArray text = base;
        for (int edits = 1 + static_cast<int>(next(3)); edits > 0; --edits) {
            const int at = static_cast<int>(next(static_cast<std::uint32_t>(text.size())));
            const char c = alphabet[next(sizeof(alphabet))];
            switch (next(3)) {
            case 0: text[at] = c; break;
            case 1: text.insert(at, c); break;
            default: text.remove(at, 1 + static_cast<int>(next(4))); break;
            }
        }
        const Outcome whole = read_with(text, false);
        still_read += whole.ok;
        expect_same(whole, read_with(text, true), ("round " + std::to_string(round)).c_str());
        expect_same(read_file_with(text, false), read_file_with(text, true),
                    ("round " + std::to_string(round) + ", from a file").c_str());
    }
    EXPECT_GT(still_read, 20); // the edits also leave many files readable
}

namespace {

// A plain reading of JSON's number grammar, byte by byte: whether t starts with a number,
// and its length.
bool reference_number(const std::string& t, std::size_t& len)
{
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t b = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        return i - b;
    };
    if (i < t.size() && t[i] == '-')
        ++i;
    if (i < t.size() && t[i] == '0')
        ++i;
    else if (digits() == 0)
        return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        if (digits() == 0)
            return false;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (digits() == 0)
            return false;
    }
    len = i;
    return true;
}

} // namespace

// The extent of a number as JSON's grammar gives it, for numbers read eight digits at a
// time: runs of every length around eight, at the end of the text or before a byte that
// ends them (another ASCII byte, a byte of a longer UTF-8 sequence, ':' and '/', which
// neighbour the digits).
TEST(ProjectReader, NumberExtentsFollowTheGrammar)
{
    const auto reference = reference_number;
    std::vector<std::string> texts;
    for (const std::string lead : {"", "-", "0.", "6172000.", "-0", "1e"})
        for (int n = 0; n <= 19; ++n)
            for (const std::string tail : {"", ",", ":", "/", "\xb5", "\xd0\xbf", "e5", ".5", "x"}) {
                std::string digits;
                for (int k = 0; k < n; ++k)
                    digits += static_cast<char>('1' + (k * 7) % 9);
                texts.push_back(lead + digits + tail);
            }
    for (const std::string& t : texts) {
        const char* p = t.data();
        bool integer = false, simple = false;
        std::size_t want = 0;
        const bool ok = scan::number_extent(p, t.data() + t.size(), integer, simple);
        ASSERT_EQ(ok, reference(t, want)) << t;
        if (ok)
            EXPECT_EQ(static_cast<std::size_t>(p - t.data()), want) << t;
    }
}

// The vector reading of the common number (a window of 32 bytes) against the grammar:
// integer and fraction runs of every length up to past the window, leading zeros, signs,
// exponents, and every position of the text's end, so that both the window and the
// byte-by-byte reading near the end are met.
TEST(ProjectReader, NumberExtentsInLongTextsFollowTheGrammar)
{
    std::vector<std::string> numbers = {"0",   "-0",   "00",  "01",   "-01", "0.0", "-0.0", "0.",  ".5",  "-",
                                        "1.",  "1.e5", "1e5", "1E+5", "-2e-3", "1.5e", "--1", "-.5", "1..2", "+1",
                                        "6172000.123", "7400000.1", "-153.25", "100.69888064557932"};
    for (int whole = 1; whole <= 34; whole += 3)
        for (int frac = 0; frac <= 34; frac += (frac < 3 ? 1 : 5)) {
            std::string t;
            for (int k = 0; k < whole; ++k)
                t += static_cast<char>('1' + (k * 5) % 9);
            if (frac > 0) {
                t += '.';
                for (int k = 0; k < frac; ++k)
                    t += static_cast<char>('0' + (k * 3) % 10);
            }
            numbers.push_back(t);
            numbers.push_back("-" + t);
        }
    const std::string tails[] = {",\n                    \"east\": ", "\n                }", "e7,", "E-2 ", ".", ".x",
                                 "x", ":", "/", "\xb5", "\xd0\xbf", "\"", "]"};
    for (const std::string& n : numbers)
        for (const std::string& tail : tails) {
            const std::string full = n + tail + std::string(40, ' ');
            for (std::size_t cut = 0; cut <= full.size(); ++cut) {
                const std::string t = full.substr(0, cut);
                const char* p = t.data();
                bool integer = false, simple = false;
                std::size_t want = 0;
                const bool expect = reference_number(t, want);
                ASSERT_EQ(scan::number_extent(p, t.data() + t.size(), integer, simple), expect) << t;
                if (!expect)
                    continue;
                const std::string text = t.substr(0, want);
                ASSERT_EQ(static_cast<std::size_t>(p - t.data()), want) << t;
                EXPECT_EQ(integer, text.find_first_of(".eE") == std::string::npos) << t;
                EXPECT_EQ(simple, text.find_first_of("eE") == std::string::npos && want < 300) << t;
            }
        }
}

// Numbers read bit for bit as strtod reads them (an integer zero as +0, as the full
// parser gives it): surveyed coordinates and heights to the millimetre and beyond,
// shortest forms of random doubles, and the edges of one exact division: 2^53 and the
// integers beside it, 19 and 20 digits, runs of eight digits, 18 and more decimals,
// halfway cases.
TEST(ProjectReader, NumberValuesAreStrtodsBitForBit)
{
    std::vector<std::string> texts = {"0", "-0", "0.0", "-0.0", "1", "-1", "0.1", "0.5", "2.5", "1.0000000000000002",
                                      "9007199254740992", "9007199254740993", "9007199254740994", "9007199254740995",
                                      "-9007199254740993", "900719925474099.3", "90071992547409.93",
                                      "1234567890123456789", "12345678901234567890", "0.0000000000000000000001",
                                      "0.00000000000000000000001", "4.35", "1.15", "0.3", "123456.7890123456",
                                      "5e-324", "1.7976931348623157e308", "2.2250738585072014e-308",
                                      "6172000", "-7400000.0", "1e22", "1e23", "8.0e-1", "12345678", "87654321.1",
                                      "12345678.12345678", "1.23456789", "123456789.0123456", "1234567890.123456789",
                                      "0.000000000000000001", "0.0000000000000000001", "99999999.99999999",
                                      "-0.00000001", "7400000.00000001"};
    std::uint32_t seed = 20261229;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    char buf[64];
    for (int i = 0; i < 20000; ++i) {
        const double north = 6172000.0 + (next() % 2000000) / 100.0, east = 7400000.0 + (next() % 2000000) / 100.0;
        const int decimals = static_cast<int>(next() % 7);
        std::snprintf(buf, sizeof buf, "%.*f", decimals, north + (next() % 1000) / 1000.0);
        texts.push_back(buf);
        std::snprintf(buf, sizeof buf, "%.*f", decimals, east - (next() % 1000) / 1000.0);
        texts.push_back(buf);
        std::snprintf(buf, sizeof buf, "%.*f", decimals, -40.0 + (next() % 400000) / 1000.0);
        texts.push_back(buf);
        // Shortest round-trip forms, up to 17 digits.
        const double h = 100.0 + next() / 65536.0 + (next() % 1000) * 1e-9;
        for (int digits = 15; digits <= 17; ++digits) {
            std::snprintf(buf, sizeof buf, "%.*g", digits, h);
            texts.push_back(buf);
        }
    }
    for (const std::string& t : texts) {
        const std::string padded = t + ",\n" + std::string(40, ' ');
        const char* p = padded.data();
        double got = 0;
        ASSERT_TRUE(scan::plain_number(p, padded.data() + padded.size(), got)) << t;
        ASSERT_EQ(static_cast<std::size_t>(p - padded.data()), t.size()) << t;
        double want = std::strtod(t.c_str(), nullptr);
        if (want == 0.0 && t.find_first_of(".eE") == std::string::npos)
            want = 0.0;
        std::uint64_t a = 0, b = 0;
        std::memcpy(&a, &got, 8);
        std::memcpy(&b, &want, 8);
        EXPECT_EQ(a, b) << t;
        // The same when the text ends right after the number.
        p = t.data();
        ASSERT_TRUE(scan::plain_number(p, t.data() + t.size(), got)) << t;
        std::memcpy(&a, &got, 8);
        EXPECT_EQ(a, b) << t;
    }
}
