// The contours of a level, joined end to end, are the TIN's level set: each part traced
// once, flat areas by their outline, lines and rings as matplotlib's tricontour has them.
#include "surface/contour_generation.h"

#include "common/test_support.h"
#include "surface/build_tin_command.h"
#include "surface_test_util.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <unordered_map>

using namespace surface_test;

namespace {

// Checks generated contours by reducing each level's polylines to connected lines known only by a
// closed flag and a total length, so the order, direction and cutting of the pieces do not matter.
// Pieces are first joined at shared end positions, then the resulting lines are counted and
// compared with another program's result or with lengths worked out by hand. Where both sides hold
// many lines, tiny loops are dropped and the rest sorted, open lines before closed and then by
// length, so that equal indexes can be paired. A separate check on single segments catches an edge
// traced twice.
struct Line {
    bool closed;
    double length;
    bool operator<(const Line& o) const { return closed != o.closed ? closed < o.closed : length < o.length; }
};

// Counting starts at the second vertex, so an empty or one-point line gives 0.
double length_of(const Polyline2D& l)
{
    double s = 0;
    for (std::size_t i = 1; i < l.size(); ++i)
        s += std::hypot(l[i].x() - l[i - 1].x(), l[i].y() - l[i - 1].y());
    return s;
}

// The pieces of one level joined where their ends meet (exactly equal positions): one
// entry per connected line, closed when no end is left free.
std::vector<Line> joined_lines(const std::vector<Polyline2D>& pieces)
{
    std::map<std::pair<double, double>, int> node;
    auto id = [&](const EastNorth& p) {
        auto it = node.emplace(std::make_pair(p.x(), p.y()), static_cast<int>(node.size())).first;
        return it->second;
    };
    std::vector<int> parent;
    std::vector<int> degree;
    std::vector<std::pair<int, double>> piece_at; // first node, length
    // Union-find lookup that shortens the path as it climbs: each visited node is pointed at its
    // grandparent.
    auto find = [&](int a) {
        while (parent[static_cast<std::size_t>(a)] != a)
            a = parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
        return a;
    };
    for (const Polyline2D& l : pieces) {
        // Such a piece joins nothing, and an empty one has no front() or back() to read.
        if (l.size() < 2)
            continue;
        // For a piece that is already a ring, a and b are the same node. It then gains degree 2
        // from this one piece and stays even.
        const int a = id(l.front()), b = id(l.back());
        // Ids are handed out consecutively, so growing both arrays to node.size() gives each new
        // node its own root and degree 0. This must come before the indexing below.
        while (parent.size() < node.size()) {
            parent.push_back(static_cast<int>(parent.size()));
            degree.push_back(0);
        }
        ++degree[static_cast<std::size_t>(a)];
        ++degree[static_cast<std::size_t>(b)];
        parent[static_cast<std::size_t>(find(a))] = find(b);
        // The end node is stored rather than its root, since a later piece may still merge this
        // group into another.
        piece_at.emplace_back(a, length_of(l));
    }
    // Runs only after all unions, when the roots are final. Each group starts as closed and loses
    // that if a free end turns up below.
    std::map<int, Line> by_root;
    for (const auto& [a, len] : piece_at) {
        Line& ln = by_root.emplace(find(a), Line{true, 0.0}).first->second;
        ln.length += len;
    }
    // An odd count of piece ends marks a free end. Pieces A-B and B-C give degrees 1, 2, 1, so the
    // line is open; adding C-A makes them 2, 2, 2 and the line closed.
    for (std::size_t n = 0; n < degree.size(); ++n)
        if (degree[n] % 2 == 1)
            by_root[find(static_cast<int>(n))].closed = false;
    std::vector<Line> out;
    for (auto& [r, l] : by_root)
        out.push_back(l);
    return out;
}

// Only closed lines under 0.1 are dropped; a short open line stays and still counts.
std::vector<Line> without_small_loops(std::vector<Line> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](const Line& l) { return l.closed && l.length < 0.1; }), v.end());
    std::sort(v.begin(), v.end());
    return v;
}

// Returns a pointer into the given vector, which must outlive it, or null when no level has
// exactly this height.
const ElevationContour* level_of(const std::vector<ElevationContour>& c, double z)
{
    for (const ElevationContour& e : c)
        if (e.elevation == z)
            return &e;
    return nullptr;
}

// No consecutive pair of positions appears twice among the level's polylines.
void expect_traced_once(const ElevationContour& c)
{
    std::set<std::array<double, 4>> seen;
    for (const Polyline2D& l : c.polylines)
        for (std::size_t i = 1; i < l.size(); ++i) {
            std::array<double, 4> k{l[i - 1].x(), l[i - 1].y(), l[i].x(), l[i].y()};
            // The lexicographically smaller end goes first, so both directions give one key: (3,
            // 1)-(2, 5) and (2, 5)-(3, 1) are both stored as 2, 5, 3, 1.
            if (std::make_pair(k[2], k[3]) < std::make_pair(k[0], k[1]))
                k = {k[2], k[3], k[0], k[1]};
            EXPECT_TRUE(seen.insert(k).second)
                << "level " << c.elevation << " repeats (" << k[0] << ", " << k[1] << ")-(" << k[2] << ", " << k[3] << ")";
        }
}

double level_length(const ElevationContour& c)
{
    double s = 0;
    for (const Polyline2D& l : c.polylines)
        s += length_of(l);
    return s;
}

} // namespace

TEST(ContourLevelSet, MatchesTricontourOnARandomSurface)
{
    if (!test_support::python_has_module(QStringLiteral("matplotlib")))
        GTEST_SKIP() << "python3-matplotlib is not installed";
    // A survey-like hillside with noise; no height lies within 1 mm of a 0.5 m level.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<PointPtr> pts;
    for (int i = 0; i < 3000; ++i) {
        const double x = 200 * u(rng), y = 100 * u(rng);
        double z = 120 + 6 * std::sin(x / 23) * std::cos(y / 17) + 0.02 * x + 0.4 * (u(rng) - 0.5);
        // Height above the next lower level. A remainder of 0.4995 is lifted past the level above
        // to 0.0095, and 0.0005 becomes 0.0105.
        const double r = std::fmod(z, 0.5);
        if (r < 1e-3 || r > 0.5 - 1e-3)
            z += 0.01;
        pts.push_back(make_point(QString::number(i), 7000000 + y, 400000 + x, z));
    }
    const std::vector<TinTriangle> tin = delaunay_tin_from_points(pts);
    const std::vector<ElevationContour> ours = generate_elevation_contours(tin, 0.5);
    ASSERT_FALSE(ours.empty());

    // Maps each point to its position in the JSON arrays. This needs the triangles to share the
    // Point objects in pts, because operator[] would quietly give 0 for an unknown pointer.
    std::unordered_map<const Point*, int> index;
    QJsonArray xs, ys, zs, tris, levels;
    for (const PointPtr& p : pts) {
        index[p.get()] = xs.size();
        xs.append(p->east - 400000);
        ys.append(p->north - 7000000);
        zs.append(p->height);
    }
    for (const TinTriangle& t : tin)
        tris.append(QJsonArray{index[t[0].get()], index[t[1].get()], index[t[2].get()]});
    // The position in this array is the key under which the script's answer is read back.
    for (const ElevationContour& c : ours)
        levels.append(c.elevation);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("tin.json"));
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"x", xs}, {"y", ys}, {"z", zs}, {"triangles", tris}, {"levels", levels}})
                .toJson(QJsonDocument::Compact));
    // Closing flushes the file, so the script reads it complete.
    f.close();
    QString out, err;
    ASSERT_EQ(test_support::run_python({QDir(test_support::scripts_dir()).filePath(QStringLiteral("surface/tricontour_lines.py")), in},
                                       &out, &err),
              0)
        << err.toStdString();
    const QJsonObject oracle = QJsonDocument::fromJson(out.toUtf8()).object();

    int compared = 0;
    for (int i = 0; i < static_cast<int>(ours.size()); ++i) {
        // Joined in survey coordinates, where the pieces meet exactly; lengths agree.
        std::vector<Line> mine = without_small_loops(joined_lines(ours[static_cast<std::size_t>(i)].polylines));
        std::vector<Line> theirs;
        // Each entry is a pair: closed flag as 1 or not, then length.
        for (const QJsonValue& v : oracle.value(QString::number(i)).toArray())
            theirs.push_back({v.toArray()[0].toInt() == 1, v.toArray()[1].toDouble()});
        theirs = without_small_loops(theirs);
        ASSERT_EQ(mine.size(), theirs.size()) << "level " << ours[static_cast<std::size_t>(i)].elevation;
        for (std::size_t k = 0; k < mine.size(); ++k) {
            EXPECT_EQ(mine[k].closed, theirs[k].closed) << ours[static_cast<std::size_t>(i)].elevation;
            // Relative tolerance above 1 m, absolute below it: a 250 m line may differ by 0.00025
            // m.
            EXPECT_NEAR(mine[k].length, theirs[k].length, 1e-6 * std::max(1.0, theirs[k].length))
                << ours[static_cast<std::size_t>(i)].elevation;
        }
        ++compared;
    }
    // Keeps the test from passing on a surface that yields only a few levels.
    EXPECT_GT(compared, 20);
}

TEST(ContourLevelSet, EdgesOnALevelAreTracedOnce)
{
    // The 9 x 5 plane: every fourth column lies on a whole-metre level (its edges are
    // shared by two triangles); a cone whose rings of 16 points lie on the levels.
    std::vector<PointPtr> plane = grid_9x5();
    std::vector<PointPtr> cone{pt("apex", 0, 0, 6)};
    for (int r = 1; r <= 5; ++r)
        for (int k = 0; k < 16; ++k) {
            // Points are 22.5 degrees apart, and each ring is turned 0.1 rad further than the one
            // inside it.
            const double a = k * M_PI / 8 + r * 0.1;
            cone.push_back(pt("c", 10 * r * std::cos(a), 10 * r * std::sin(a), 6 - r));
        }
    struct Case {
        const char* name;
        std::vector<PointPtr> pts;
        // A ring of radius R has 16 chords of 2 R sin(pi/16). Ring 2 has radius 20 and height 6 -
        // 2 = 4, which gives about 124.86.
        double level, length;
        bool ring;
    } cases[] = {
        {"plane border column", plane, 2.0, 80.0, false},
        {"plane inner column", plane, 6.0, 80.0, false},
        {"cone ring 2", cone, 4.0, 16 * 2 * 20 * std::sin(M_PI / 16), true},
        {"cone ring 4", cone, 2.0, 16 * 2 * 40 * std::sin(M_PI / 16), true},
    };
    for (const Case& c : cases) {
        const auto contours = generate_elevation_contours(delaunay_tin_from_points(c.pts), 1.0);
        const ElevationContour* lv = level_of(contours, c.level);
        ASSERT_NE(lv, nullptr) << c.name;
        expect_traced_once(*lv);
        // Catches missing parts as well as extra line, which the repeat check alone would not.
        EXPECT_NEAR(level_length(*lv), c.length, 1e-6) << c.name;
        const std::vector<Line> joined = joined_lines(lv->polylines);
        ASSERT_EQ(joined.size(), 1u) << c.name;
        EXPECT_EQ(joined[0].closed, c.ring) << c.name;
    }
}

TEST(ContourLevelSet, FlatAreaAtALevelGivesItsOutline)
{
    // An 11 x 11 grid of 1 m whose middle 5 x 5 points lie at 3.0 m, the others rise
    // (a pit with a flat floor) or fall (a plateau) with the distance from that block.
    for (const double sign : {1.0, -1.0}) {
        std::vector<PointPtr> pts;
        for (int j = 0; j <= 10; ++j)
            for (int i = 0; i <= 10; ++i) {
                // Counts grid steps out from the block of indexes 3 to 7, 0 inside it. Point (9,
                // 2) gives max(2, 1) = 2, so its height is 4.4 in the pit and 1.6 on the plateau.
                // The outer steps of 0.7, 1.4 and 2.1 never land on a whole metre.
                const int d = std::max({3 - i, i - 7, 3 - j, j - 7, 0});
                pts.push_back(make_point(QStringLiteral("%1_%2").arg(i).arg(j), j, i, 3.0 + sign * 0.7 * d));
            }
        const auto contours = generate_elevation_contours(delaunay_tin_from_points(pts), 1.0);
        const ElevationContour* lv = level_of(contours, 3.0);
        ASSERT_NE(lv, nullptr);
        expect_traced_once(*lv);
        // Five points span 4 m per side, so the outline is 4 x 4 = 16 m. Any edge traced inside
        // the flat block would add to that.
        EXPECT_NEAR(level_length(*lv), 16.0, 1e-9) << sign;
        const std::vector<Line> joined = joined_lines(lv->polylines);
        ASSERT_EQ(joined.size(), 1u) << sign;
        EXPECT_TRUE(joined[0].closed) << sign;
    }
}
