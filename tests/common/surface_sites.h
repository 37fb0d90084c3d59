#pragma once
// The survey sites written by tests/make_surface_fixtures.py (tests/fixtures/surface/),
// read into a project: points, boundaries by point name, the contour interval, and
// break lines over named picks.
#include "common/test_support.h"
#include "model/point.h"
#include "project/project.h"
#include "surface/structural_line_tin.h"
#include "surface/structural_lines.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QString>

#include <algorithm>
#include <cmath>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace surface_sites {

inline QJsonDocument fixture(const char* name)
{
    QFile f(QDir(test_support::fixtures_dir()).filePath(QStringLiteral("surface/") + QString::fromLatin1(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QJsonDocument::fromJson(f.readAll());
}

// Rows [name, east, north, height].
inline std::vector<PointPtr> points_of(const QJsonArray& rows)
{
    std::vector<PointPtr> out;
    for (const QJsonValue& v : rows) {
        const QJsonArray r = v.toArray();
        out.push_back(make_point(r[0].toString(), r[2].toDouble(), r[1].toDouble(), r[3].toDouble()));
    }
    return out;
}

// The site's points, its boundaries and its contour interval.
inline void load(Project& p, const QJsonObject& site)
{
    const std::vector<PointPtr> pts = points_of(site["points"].toArray());
    std::map<QString, PointPtr> by_name;
    for (const PointPtr& q : pts)
        by_name.emplace(q->name, q);
    p.points.assign(pts);
    for (const QJsonValue& b : site["boundaries"].toArray()) {
        std::vector<PointPtr> ring;
        for (const QJsonValue& n : b.toArray())
            ring.push_back(by_name.at(n.toString()));
        p.completed_contours.push_back(ring);
    }
    p.contour_height = QString::number(site["interval"].toDouble());
}

inline PointPtr point_named(const Project& p, const QString& name)
{
    for (const PointPtr& q : p.points.vec())
        if (q->name == name)
            return q;
    return nullptr;
}

// Lines over the named picks as a file of an older build holds them: each densified on
// its own at the project's step, never split where it meets another.
inline void store_unsplit_lines(Project& p, const QJsonArray& lines)
{
    for (const QJsonValue& l : lines) {
        std::vector<PointPtr> base;
        for (const QJsonValue& n : l.toArray())
            base.push_back(point_named(p, n.toString()));
        const StructuralLine rec = densify_structural_line(
            base, structural_line_step(p.survey_scale), next_structural_line_number(p.structural_lines.vec(), p.points.vec()));
        for (const PointPtr& q : rec.generated)
            p.points.push_back(q);
        p.structural_lines.push_back(rec);
    }
}

// The segments of every break line that are no TIN edge.
inline int segments_off_the_tin(const Project& p)
{
    std::set<std::pair<const Point*, const Point*>> edges;
    for (const TinTriangle& t : p.tin_triangles)
        for (int k = 0; k < 3; ++k)
            edges.insert(std::minmax(t[k].get(), t[(k + 1) % 3].get()));
    int off = 0;
    for (const auto& [a, b] : structural_line_segments(p))
        off += edges.count(std::minmax(a.get(), b.get())) ? 0 : 1;
    return off;
}

// Whether two segments meet at a point inside both, away from their ends by 1e-6 m.
inline bool segments_cross(const Point& a, const Point& b, const Point& c, const Point& d)
{
    auto side = [](const Point& p, const Point& q, const Point& r) {
        return (q.east - p.east) * (r.north - p.north) - (q.north - p.north) * (r.east - p.east);
    };
    const double lab = std::hypot(b.east - a.east, b.north - a.north), lcd = std::hypot(d.east - c.east, d.north - c.north);
    const double c1 = side(a, b, c) / lab, c2 = side(a, b, d) / lab, c3 = side(c, d, a) / lcd, c4 = side(c, d, b) / lcd;
    return ((c1 > 1e-6 && c2 < -1e-6) || (c1 < -1e-6 && c2 > 1e-6)) && ((c3 > 1e-6 && c4 < -1e-6) || (c3 < -1e-6 && c4 > 1e-6));
}

// The pairs of break-line segments (of one line or two) that cross between their ends.
inline int crossing_segment_pairs(const Project& p)
{
    const auto segs = structural_line_segments(p);
    int n = 0;
    for (std::size_t i = 0; i < segs.size(); ++i)
        for (std::size_t j = i + 1; j < segs.size(); ++j)
            n += segments_cross(*segs[i].first, *segs[i].second, *segs[j].first, *segs[j].second) ? 1 : 0;
    return n;
}

// The triangles by their corners' names, corner order aside.
inline std::set<std::array<QString, 3>> named_triangles(const std::vector<TinTriangle>& tin)
{
    std::set<std::array<QString, 3>> out;
    for (const TinTriangle& t : tin) {
        std::array<QString, 3> k{t[0]->name, t[1]->name, t[2]->name};
        std::sort(k.begin(), k.end());
        out.insert(k);
    }
    return out;
}

} // namespace surface_sites
