// Standalone TIN service: point selection in the boundary, triangles, contours over the
// interpolation grid, failures and the DXF output (checked by ezdxf).
#include "common/test_support.h"
#include "log_capture.h"
#include "standalone/tin_service.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <algorithm>
#include <map>
#include <set>

namespace {

DataMap pm(double x, double y, double z)
{
    return DataMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("z"), z}};
}

// Half the absolute cross product of two edges in plan. Heights are ignored and the winding does
// not matter. For (0,0), (10,0), (5,5) it is |10 * 5 - 5 * 0| / 2 = 25.
double area(const std::vector<Vertex3>& t)
{
    return std::abs((t[1][0] - t[0][0]) * (t[2][1] - t[0][1]) - (t[2][0] - t[0][0]) * (t[1][1] - t[0][1])) / 2;
}

const char* kCat = "teskar.standalone.tin";

} // namespace

TEST(StandaloneTin, OnlyErrorsAreShownByDefault)
{
    // No capture may be alive here: the tests below do receive info lines while one is, so it
    // would change the levels being checked.
    EXPECT_TRUE(lc_standalone_tin().isCriticalEnabled());
    EXPECT_FALSE(lc_standalone_tin().isInfoEnabled());
    EXPECT_FALSE(lc_standalone_tin().isWarningEnabled());
}

TEST(StandaloneTin, SquareWithCornersAndCentre)
{
    const double x0 = 500000, y0 = 6200000;
    const std::vector<Vertex3> square{{x0, y0, 0}, {x0 + 10, y0, 0}, {x0 + 10, y0 + 10, 0}, {x0, y0 + 10, 0}};
    TINService s;
    LogCapture log(kCat);
    // Corners, the centre, a point 3 m past a corner and one a hair off a corner.
    ASSERT_TRUE(s.build_tin_surface({pm(x0, y0, 1), pm(x0 + 10, y0, 2), pm(x0 + 10, y0 + 10, 3), pm(x0, y0 + 10, 2),
                                     pm(x0 + 5, y0 + 5, 2.5), pm(x0 + 13, y0, 9)},
                                    square));
    // Six points go in and the one at x0 + 13 is dropped. The centre joins the four corners into
    // four triangles of 25 each, which gives the total of 100 below.
    EXPECT_TRUE(log.contains(QStringLiteral("info|Выполняю триангуляцию для 5 точек...")));
    EXPECT_TRUE(log.contains(QStringLiteral("info|Создано 4 треугольников")));
    const auto tris = s.get_triangles();
    ASSERT_EQ(tris.size(), 4u);
    double total = 0;
    for (const auto& t : tris) {
        total += area(t);
        for (const Vertex3& v : t)
            EXPECT_LE(v[0], x0 + 10); // the point past the corner is left out
    }
    // The coordinates are whole numbers, so their differences are exact even at this size and the
    // sum needs no wider tolerance.
    EXPECT_DOUBLE_EQ(total, 100.0);
    EXPECT_EQ(s.get_boundary_contour(), square);

    // A point within a micrometre of a corner counts as on it, even outside the square.
    TINService t;
    // The first point is 5e-7 outside, within the 1e-6 allowed. Without that tolerance only two
    // points would be left, too few for a triangle.
    ASSERT_TRUE(t.build_tin_surface({pm(x0 - 5e-7, y0, 1), pm(x0 + 10, y0, 2), pm(x0 + 10, y0 + 10, 3)}, square));
    EXPECT_EQ(t.get_triangles().size(), 1u);
}

TEST(StandaloneTin, ConcaveBoundaryDropsTrianglesWhoseCentroidIsInTheNotch)
{
    // A U: the notch is 4 <= x <= 6, y >= 4.
    const std::vector<Vertex3> u{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {6, 10, 0}, {6, 4, 0}, {4, 4, 0}, {4, 10, 0}, {0, 10, 0}};
    std::vector<DataMap> pts;
    // The points are just the corners of the U. Triangulating them alone would also fill the
    // notch, so the triangles there have to be removed afterwards.
    for (const Vertex3& v : u)
        pts.push_back(pm(v[0], v[1], v[0]));
    TINService s;
    ASSERT_TRUE(s.build_tin_surface(pts, u));
    ASSERT_FALSE(s.get_triangles().empty());
    for (const auto& t : s.get_triangles()) {
        const double cx = (t[0][0] + t[1][0] + t[2][0]) / 3, cy = (t[0][1] + t[1][1] + t[2][1]) / 3;
        EXPECT_TRUE(point_in_ring_even_odd(cx, cy, u)) << cx << " " << cy;
        // This states the notch directly in numbers, so the test does not depend on the ring
        // function alone.
        EXPECT_FALSE(cx > 4 && cx < 6 && cy > 4);
    }
}

TEST(StandaloneTin, ContourLevelsAndLinesOnAPlane)
{
    // z = 100.2 + 0.35 x + 0.0 y over a 10 m square, at survey coordinates.
    const double x0 = 512000, y0 = 6234000;
    // The height depends on x only and runs from 100.2 to 103.7, so each contour is a line of
    // constant x.
    auto h = [&](double x) { return 100.2 + 0.35 * (x - x0); };
    std::vector<DataMap> pts;
    for (double dx : {0.0, 10.0})
        for (double dy : {0.0, 10.0})
            pts.push_back(pm(x0 + dx, y0 + dy, h(x0 + dx)));
    pts.push_back(pm(x0 + 5, y0 + 5, h(x0 + 5)));
    const std::vector<Vertex3> square{{x0, y0, 0}, {x0 + 10, y0, 0}, {x0 + 10, y0 + 10, 0}, {x0, y0 + 10, 0}};
    TINService s;
    LogCapture log(kCat);
    ASSERT_TRUE(s.build_tin_surface(pts, square, 1.0));
    // The range is widened to whole steps: 100.2 goes down to 100 and 103.7 up to 104.
    EXPECT_TRUE(log.contains(QStringLiteral("info|Строю горизонтали от 100.00 до 104.00 с шагом 1.0")));
    std::set<double> levels;
    for (const auto& line : s.get_contours()) {
        ASSERT_GE(line.size(), 2u);
        // A line carries its level as the height of its vertices. Comparing levels exactly in a
        // set works because whole steps give whole numbers.
        levels.insert(line[0][2]);
        for (const Vertex3& v : line) {
            // For example, level 101 must lie at x0 + 0.8 / 0.35, about 2.286 m from the left
            // edge.
            EXPECT_NEAR(h(v[0]), v[2], 1e-6); // linear interpolation of a plane is exact
            EXPECT_GE(v[1], y0 - 1e-6);
            EXPECT_LE(v[1], y0 + 10 + 1e-6);
        }
    }
    // Levels 100 and 104 are tried but lie outside the surface's heights, so they give no lines.
    EXPECT_EQ(levels, (std::set<double>{101, 102, 103}));
    EXPECT_TRUE(log.contains(QStringLiteral("info|Создано %1 горизонталей").arg(s.get_contours().size())));

    struct Case {
        double step;
        bool keeps_previous;
        QString error_prefix;
    };
    // A step of 0 never advances, and 1e-9 would need about 3.5 billion levels for 3.5 m of
    // height. Both are logged as errors and leave the old contours. A negative step is no error
    // but gives an empty set.
    const std::vector<Case> cases = {{0.0, true, QStringLiteral("critical|Ошибка при построении горизонталей: ")},
                                     {1e-9, true, QStringLiteral("critical|Ошибка при построении горизонталей: ")},
                                     {-1.0, false, QString()}};
    for (const Case& c : cases) {
        TINService t;
        ASSERT_TRUE(t.build_tin_surface(pts, square, 1.0));
        const auto before = t.get_contours();
        // The first build logs too, so its lines are dropped and only the second build is judged.
        log.messages.clear();
        // The build still returns true with a bad step, because the triangles were made; the
        // contour failure shows only in the log.
        EXPECT_TRUE(t.build_tin_surface(pts, square, c.step)) << c.step;
        EXPECT_EQ(t.get_contours().size(), c.keeps_previous ? before.size() : 0u) << c.step;
        const bool logged = std::any_of(log.messages.begin(), log.messages.end(), [&](const QString& m) {
            // Every string starts with an empty one, so without the first condition the case with
            // no expected error would match any message.
            return !c.error_prefix.isEmpty() && m.startsWith(c.error_prefix);
        });
        EXPECT_EQ(logged, !c.error_prefix.isEmpty()) << c.step;
    }
}

TEST(StandaloneTin, FailuresAndWhatTheyChange)
{
    const std::vector<Vertex3> square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::vector<DataMap> good{pm(0, 0, 1), pm(10, 0, 2), pm(0, 10, 3), pm(10, 10, 4)};
    const std::vector<Vertex3> other{{-50, -50, 0}, {50, -50, 0}, {0, 50, 0}};
    struct Case {
        std::vector<DataMap> points;
        std::vector<Vertex3> boundary;
        QString error;
        // The counts of points and boundary vertices are checked before the new boundary is
        // stored. Later failures happen with it already in place.
        bool boundary_replaced;
    };
    // In order: too few points, too few boundary vertices, points all outside the boundary, points
    // on one line that span no triangle, and a point without a height.
    const std::vector<Case> cases = {
        {{pm(0, 0, 0), pm(1, 1, 1)}, other, QStringLiteral("critical|Недостаточно точек для построения TIN"), false},
        {good, {{0, 0, 0}, {1, 1, 0}}, QStringLiteral("critical|Недостаточно точек в граничном контуре"), false},
        {{pm(100, 100, 0), pm(101, 100, 0), pm(100, 101, 0)}, other,
         QStringLiteral("critical|Недостаточно точек внутри контура для триангуляции"), true},
        {{pm(1, 1, 0), pm(2, 2, 1), pm(3, 3, 2)}, other, QStringLiteral("critical|Ошибка при построении TIN поверхности: "),
         true},
        {{pm(1, 1, 0), pm(2, 2, 1), DataMap{{QStringLiteral("x"), 3}, {QStringLiteral("y"), 1}}}, other,
         QStringLiteral("critical|Ошибка при построении TIN поверхности: "), true},
    };
    for (const Case& c : cases) {
        TINService s;
        // A good build comes first so that there is a boundary and a surface for the failing call
        // to keep or replace.
        ASSERT_TRUE(s.build_tin_surface(good, square));
        const auto tris = s.get_triangles();
        LogCapture log(kCat);
        EXPECT_FALSE(s.build_tin_surface(c.points, c.boundary));
        EXPECT_TRUE(std::any_of(log.messages.begin(), log.messages.end(),
                                [&](const QString& m) { return m.startsWith(c.error); }))
            << c.error.toStdString() << " in " << log.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(s.get_boundary_contour(), c.boundary_replaced ? other : square);
        // The old triangles survive each failure, even where the boundary was replaced. After a
        // false result the two may therefore belong to different builds.
        EXPECT_EQ(s.get_triangles(), tris);
    }
}

TEST(StandaloneTin, DxfOutputAndClear)
{
    QTemporaryDir dir;
    qputenv("HOME", dir.path().toUtf8());
    TINService s;
    const std::vector<Vertex3> square{{0, 0, 5}, {10, 0, 5}, {10, 10, 5}, {0, 10, 5}};
    ASSERT_TRUE(s.build_tin_surface({pm(0, 0, 1), pm(10, 0, 2), pm(10, 10, 3), pm(0, 10, 2), pm(5, 5, 2.5)}, square));
    auto copy = s.get_triangles();
    copy.pop_back();
    EXPECT_EQ(s.get_triangles().size(), copy.size() + 1);
    const QString path = dir.filePath(QStringLiteral("tin.dxf"));
    ASSERT_TRUE(s.export_to_dxf(path));
    const QJsonObject e = test_support::check_dxf_with_ezdxf(path);
    EXPECT_TRUE(e[QStringLiteral("strict_ok")].toBool());
    EXPECT_TRUE(e[QStringLiteral("audit_errors")].toArray().isEmpty());
    std::map<int, int> by_colour;
    for (const auto& v : e[QStringLiteral("entities")].toArray()) {
        const QJsonObject o = v.toObject();
        EXPECT_EQ(o[QStringLiteral("type")].toString(), QStringLiteral("POLYLINE"));
        EXPECT_EQ(o[QStringLiteral("layer")].toString(), QStringLiteral("0"));
        // Bit 1 would mark a closed polyline. It is unset on the triangles and the boundary too,
        // not only on the contours.
        EXPECT_EQ(o[QStringLiteral("flags")].toInt() & 1, 0);
        ++by_colour[o[QStringLiteral("color")].toInt()];
    }
    // All entities share layer 0, so the colour is what tells them apart: 1 for the four
    // triangles, 2 for contours and 3 for the single boundary.
    EXPECT_EQ(by_colour[1], 4);
    EXPECT_EQ(by_colour[2], static_cast<int>(s.get_contours().size()));
    EXPECT_EQ(by_colour[3], 1);

    s.clear();
    const DataMap st = s.get_statistics();
    // The fallback values here and below are deliberately wrong answers, so a missing key fails
    // the test instead of passing as zero.
    EXPECT_EQ(st.value(QStringLiteral("triangles_count"), -1).as_int(), 0);
    EXPECT_EQ(st.value(QStringLiteral("contours_count"), -1).as_int(), 0);
    EXPECT_EQ(st.value(QStringLiteral("boundary_points_count"), -1).as_int(), 0);
    EXPECT_FALSE(st.value(QStringLiteral("has_data"), true).as_bool());
    // Exporting with no data is a success and replaces the earlier file with an empty drawing.
    ASSERT_TRUE(s.export_to_dxf(path));
    EXPECT_TRUE(test_support::check_dxf_with_ezdxf(path)[QStringLiteral("entities")].toArray().isEmpty());

    LogCapture log(kCat);
    EXPECT_FALSE(s.export_to_dxf(dir.filePath(QStringLiteral("no/such/folder/tin.dxf"))));
    EXPECT_TRUE(std::any_of(log.messages.begin(), log.messages.end(),
                            [](const QString& m) { return m.startsWith(QStringLiteral("critical|Ошибка при экспорте в DXF: ")); }));
}
