// Snapshots of the whole project, their first difference, and the model invariants,
// each computed here from the written document and plain geometry, not from the
// program's own comparisons.
#include "history_harness.h"
#include "common/contour_compare.h"

#include "canvas/drawing_widget.h"
#include "project/project_operations.h"
#include "selection/scene_object_key.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <array>
#include <set>
#include <limits>
#include <cmath>

namespace undo_history {

namespace {

QString identity_of(const QHash<const Point*, int>& index, const PointPtr& p)
{
    if (!p)
        return QStringLiteral("null");
    const auto it = index.constFind(p.get());
    return it == index.constEnd() ? QStringLiteral("gone:") + p->name : QString::number(*it);
}

QString identities(const QHash<const Point*, int>& index, const std::vector<PointPtr>& pts)
{
    QStringList out;
    for (const PointPtr& p : pts)
        out << identity_of(index, p);
    return out.join(QLatin1Char(' '));
}

// Everything the written file leaves out but undo must still put back.
QString outside_text(MainWindow& w)
{
    QHash<const Point*, int> index;
    for (std::size_t i = 0; i < w.project().points.size(); ++i)
        index.insert(w.project().points[i].get(), static_cast<int>(i));
    QStringList lines;
    for (const TinTriangle& t : w.project().tin_triangles)
        lines << QStringLiteral("tin ") + identities(index, {t.p.begin(), t.p.end()});
    if (w.drawing_widget)
        for (const auto& b : w.drawing_widget->project().completed_contours)
            lines << QStringLiteral("boundary ") + identities(index, b);
    for (const StructuralLineEntry& e : w.project().structural_lines) {
        if (const auto* s = std::get_if<StructuralLine>(&e))
            lines << QStringLiteral("line ") + identities(index, s->base) + QStringLiteral(" / ") +
                         identities(index, s->generated);
        else if (const auto* c = std::get_if<CliffStructuralLine>(&e))
            lines << QStringLiteral("cliff ") + identities(index, c->upper) + QStringLiteral(" / ") +
                         identities(index, c->lower);
    }
    if (w.drawing_widget) {
        for (const SceneObjectKey& k : w.drawing_widget->selection().selected_scene_object_keys)
            lines << QStringLiteral("selected ") + scene_key_debug_text(k);
        for (const auto& [k, batch] : w.drawing_widget->project().scene_object_z_orders)
            lines << QStringLiteral("order ") + scene_key_debug_text(k) + QLatin1Char(' ') + batch;
    }
    for (const LockedEdge& e : w.project().locked_edges)
        lines << QStringLiteral("locked ") + e.first + QLatin1Char('|') + e.second;
    // Boundary records: a missing list reads as an empty one, and a redo stamps a new
    // creation time, so the names are what must come back.
    if (w.project().surface_contours)
        for (const SurfaceContourMeta& m : *w.project().surface_contours)
            lines << QStringLiteral("surface_contour ") + QStringList(m.points.begin(), m.points.end()).join(QLatin1Char(','));
    return lines.join(QLatin1Char('\n'));
}

QString short_json(const QJsonValue& v)
{
    QString s;
    if (v.isObject())
        s = QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    else if (v.isArray())
        s = QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    else if (v.isString())
        s = QLatin1Char('"') + v.toString() + QLatin1Char('"');
    else if (v.isUndefined())
        s = QStringLiteral("(missing)");
    else
        s = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    return s.size() > 160 ? s.left(160) + QStringLiteral("…") : s;
}

// The first path at which two parsed documents differ, or empty.
QString json_difference(const QJsonValue& a, const QJsonValue& b, const QString& path)
{
    if (a.type() != b.type())
        return path + QStringLiteral(": ") + short_json(a) + QStringLiteral(" vs ") + short_json(b);
    if (a.isObject()) {
        const QJsonObject oa = a.toObject(), ob = b.toObject();
        QStringList keys = oa.keys();
        for (const QString& k : ob.keys())
            if (!oa.contains(k))
                keys << k;
        for (const QString& k : keys) {
            const QString d = json_difference(oa.value(k), ob.value(k), path + QLatin1Char('/') + k);
            if (!d.isEmpty())
                return d;
        }
        return QString();
    }
    if (a.isArray()) {
        const QJsonArray aa = a.toArray(), ab = b.toArray();
        for (int i = 0; i < std::min(aa.size(), ab.size()); ++i) {
            const QString d = json_difference(aa.at(i), ab.at(i), path + QLatin1Char('/') + QString::number(i));
            if (!d.isEmpty())
                return d;
        }
        if (aa.size() != ab.size())
            return path + QStringLiteral(": %1 entries vs %2").arg(aa.size()).arg(ab.size());
        return QString();
    }
    return a == b ? QString() : path + QStringLiteral(": ") + short_json(a) + QStringLiteral(" vs ") + short_json(b);
}

QString text_difference(const QString& a, const QString& b)
{
    const QStringList la = a.split(QLatin1Char('\n')), lb = b.split(QLatin1Char('\n'));
    for (int i = 0; i < std::max(la.size(), lb.size()); ++i) {
        const QString x = i < la.size() ? la[i] : QStringLiteral("(none)");
        const QString y = i < lb.size() ? lb[i] : QStringLiteral("(none)");
        if (x != y)
            return QStringLiteral("line %1: %2 vs %3").arg(i + 1).arg(x.left(160), y.left(160));
    }
    return QString();
}

} // namespace

Snapshot take_snapshot(MainWindow& w)
{
    Snapshot s;
    project::ProjectModel m = project::collect_project_model(w, true);
    m.view.viewport.reset();
    s.document = project::write_project_document(m, project::WriteForm::Save, QStringLiteral("2000-01-01 00:00:00"));
    s.outside = outside_text(w);
    s.points = w.project().points.vec();
    s.elements = w.project().draw_elements.vec();
    s.dirty = w.project().project_dirty;
    return s;
}

namespace {

// A file without grid nodes reads as an empty list, and a merge makes the missing list
// before it takes its snapshot (so its undo leaves it empty): both read alike. True when
// the member was added.
bool grid_nodes_absent_as_empty(QJsonObject& project)
{
    QJsonObject g = project.value(QStringLiteral("graphics")).toObject();
    if (!project.contains(QStringLiteral("graphics")) || g.contains(QStringLiteral("grid_nodes")))
        return false;
    g.insert(QStringLiteral("grid_nodes"), QJsonArray());
    project.insert(QStringLiteral("graphics"), g);
    return true;
}

} // namespace

QString first_difference(const Snapshot& expected, const Snapshot& actual, bool ignore_header)
{
    if (expected.document != actual.document) {
        QJsonObject a = QJsonDocument::fromJson(expected.document).object();
        QJsonObject b = QJsonDocument::fromJson(actual.document).object();
        if (ignore_header) {
            a.remove(QStringLiteral("project_info"));
            b.remove(QStringLiteral("project_info"));
        }
        const bool absent_a = grid_nodes_absent_as_empty(a), absent_b = grid_nodes_absent_as_empty(b);
        QString d = json_difference(a, b, QString());
        if (d.isEmpty() && (ignore_header || absent_a != absent_b))
            return QString();
        if (d.isEmpty()) {
            int i = 0;
            while (i < expected.document.size() && i < actual.document.size() &&
                   expected.document[i] == actual.document[i])
                ++i;
            d = QStringLiteral("document text differs at byte %1: %2 vs %3")
                    .arg(i)
                    .arg(QString::fromUtf8(expected.document.mid(std::max(0, i - 40), 80)),
                         QString::fromUtf8(actual.document.mid(std::max(0, i - 40), 80)));
        }
        return QStringLiteral("document ") + d;
    }
    if (expected.points.size() != actual.points.size())
        return QStringLiteral("point list: %1 points vs %2").arg(expected.points.size()).arg(actual.points.size());
    for (std::size_t i = 0; i < expected.points.size(); ++i)
        if (expected.points[i] != actual.points[i])
            return QStringLiteral("point list: entry %1 (%2) is another object").arg(i).arg(expected.points[i]->name);
    if (expected.elements.size() != actual.elements.size())
        return QStringLiteral("drawing elements: %1 vs %2").arg(expected.elements.size()).arg(actual.elements.size());
    for (std::size_t i = 0; i < expected.elements.size(); ++i)
        if (expected.elements[i] != actual.elements[i] || expected.elements[i]->uid != actual.elements[i]->uid)
            return QStringLiteral("drawing elements: entry %1 (%2) is another object").arg(i).arg(expected.elements[i]->element_type);
    if (expected.outside != actual.outside)
        return QStringLiteral("model outside the file, ") + text_difference(expected.outside, actual.outside);
    return QString();
}

// ---- invariants --------------------------------------------------------------------

namespace {

struct Local {
    double x, y;
};

double orient(const Local& a, const Local& b, const Local& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Proper crossings only: edges meeting at an end or touching along a line are not
// counted (duplicates of one position are different points at the same place).
bool edges_cross(const Local& a, const Local& b, const Local& c, const Local& d)
{
    const double d1 = orient(a, b, c), d2 = orient(a, b, d), d3 = orient(c, d, a), d4 = orient(c, d, b);
    const double eps = 1e-9;
    return ((d1 > eps && d2 < -eps) || (d1 < -eps && d2 > eps)) && ((d3 > eps && d4 < -eps) || (d3 < -eps && d4 > eps));
}

void check_tin_vertices(MainWindow& w, std::vector<QString>& out)
{
    QSet<const Point*> listed;
    for (const PointPtr& p : w.project().points)
        listed.insert(p.get());
    for (std::size_t i = 0; i < w.project().tin_triangles.size(); ++i)
        for (const PointPtr& p : w.project().tin_triangles[i].p)
            if (!p || !listed.contains(p.get())) {
                out.push_back(QStringLiteral("TIN triangle %1 has a vertex outside the point list (%2)")
                           .arg(i)
                           .arg(p ? p->name : QStringLiteral("null")));
                return;
            }
}

void check_tin_edges(MainWindow& w, std::vector<QString>& out)
{
    if (w.project().tin_triangles.empty())
        return;
    const Point& o = *w.project().tin_triangles[0].p[0];
    struct Edge {
        Local a, b;
        const Point *pa, *pb;
    };
    std::vector<Edge> edges;
    QSet<QPair<const Point*, const Point*>> seen;
    std::set<std::array<const Point*, 3>> corners;
    for (const TinTriangle& t : w.project().tin_triangles) {
        // A triangle listed twice covers its ground twice: a crossing of no edge.
        std::array<const Point*, 3> key{t.p[0].get(), t.p[1].get(), t.p[2].get()};
        std::sort(key.begin(), key.end());
        if (!corners.insert(key).second) {
            out.push_back(QStringLiteral("TIN triangle %1-%2-%3 stands twice")
                              .arg(t.p[0] ? t.p[0]->name : QString(), t.p[1] ? t.p[1]->name : QString(),
                                   t.p[2] ? t.p[2]->name : QString()));
            return;
        }
        for (int k = 0; k < 3; ++k) {
            const Point* p = t.p[k].get();
            const Point* q = t.p[(k + 1) % 3].get();
            if (!p || !q)
                continue;
            if (q < p)
                std::swap(p, q);
            if (seen.contains(qMakePair(p, q)))
                continue;
            seen.insert(qMakePair(p, q));
            edges.push_back({{p->east - o.east, p->north - o.north}, {q->east - o.east, q->north - o.north}, p, q});
        }
    }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& x, const Edge& y) { return std::min(x.a.x, x.b.x) < std::min(y.a.x, y.b.x); });
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const Edge& e = edges[i];
        const double right = std::max(e.a.x, e.b.x);
        for (std::size_t j = i + 1; j < edges.size() && std::min(edges[j].a.x, edges[j].b.x) <= right; ++j) {
            const Edge& f = edges[j];
            if (e.pa == f.pa || e.pa == f.pb || e.pb == f.pa || e.pb == f.pb)
                continue;
            if (edges_cross(e.a, e.b, f.a, f.b)) {
                out.push_back(QStringLiteral("TIN edges %1-%2 and %3-%4 cross")
                           .arg(e.pa->name, e.pb->name, f.pa->name, f.pb->name));
                return;
            }
        }
    }
}

struct TinHeight {
    double height;
    double slope; // height change per metre in the triangle
};

// Height of the TIN at (east, north) by plain barycentric weights, or nothing outside.
std::optional<TinHeight> tin_height(const std::vector<TinTriangle>& tin, double east, double north)
{
    for (const TinTriangle& t : tin) {
        const Point &a = *t.p[0], &b = *t.p[1], &c = *t.p[2];
        const double ax = a.east - east, ay = a.north - north;
        const double bx = b.east - east, by = b.north - north;
        const double cx = c.east - east, cy = c.north - north;
        const double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        if (std::abs(area) < 1e-12)
            continue;
        const double wa = (bx * cy - by * cx) / area;
        const double wb = (cx * ay - cy * ax) / area;
        const double wc = 1.0 - wa - wb;
        const double tol = -1e-9;
        if (wa >= tol && wb >= tol && wc >= tol) {
            // Gradient of the plane through the three vertices.
            const double ux = bx - ax, uy = by - ay, uz = b.height - a.height;
            const double vx = cx - ax, vy = cy - ay, vz = c.height - a.height;
            const double gx = (uz * vy - vz * uy) / area, gy = (vz * ux - uz * vx) / area;
            return TinHeight{wa * a.height + wb * b.height + wc * c.height, std::hypot(gx, gy)};
        }
    }
    return std::nullopt;
}

// How far the end snapping and the joining of touching ends may move a contour vertex
// (their tolerance is at most a few centimetres on a survey site).
constexpr double joined_end_slack = 0.05;

double distance_to_segment(const QPointF& p, const Point& a, const Point& b)
{
    const double dx = b.east - a.east, dy = b.north - a.north;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x() - a.east) * dx + (p.y() - a.north) * dy) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x() - (a.east + t * dx), p.y() - (a.north + t * dy));
}

double distance_to_tin(const std::vector<TinTriangle>& tin, const QPointF& p)
{
    double best = std::numeric_limits<double>::infinity();
    for (const TinTriangle& t : tin)
        for (int k = 0; k < 3; ++k)
            best = std::min(best, distance_to_segment(p, *t.p[k], *t.p[(k + 1) % 3]));
    return best;
}

void check_contours_on_levels(MainWindow& w, std::vector<QString>& out)
{
    const std::vector<TinTriangle>& tin = w.project().tin_triangles.vec();
    for (const ElevationContour& c : w.project().elevation_contours) {
        for (const Polyline2D& line : c.polylines) {
            if (tin.empty()) {
                out.push_back(QStringLiteral("contour %1 stands without a TIN").arg(c.elevation));
                return;
            }
            // Ends are pulled together by the end snapping; the inner vertices lie on
            // triangle edges at the level itself, or, where two snapped ends were joined
            // into one line, within the snapping distance of it.
            for (std::size_t k = 1; k + 1 < line.size(); ++k) {
                const std::optional<TinHeight> h = tin_height(tin, line[k].x(), line[k].y());
                if (!h && distance_to_tin(tin, line[k]) > joined_end_slack) {
                    out.push_back(QStringLiteral("contour %1 vertex (%2, %3) lies outside the TIN")
                               .arg(c.elevation)
                               .arg(line[k].x(), 0, 'f', 3)
                               .arg(line[k].y(), 0, 'f', 3));
                    return;
                }
            }
        }
    }
    if (!out.empty() || tin.empty())
        return;
    // Every vertex, ends included, within 1e-6 m of its level; where two survey points
    // share a position at different heights (a vertical face), at either of them.
    const ::testing::AssertionResult on_level = test_support::contours_on_their_levels(tin, w.project().elevation_contours.vec());
    if (!on_level)
        out.push_back(QString::fromStdString(on_level.message()));
}

// A positional key names a record that exists: boundaries, structural lines and
// contour pieces by position, drawing elements by uid, points by name.
bool key_names_a_record(MainWindow& w, const SceneObjectKey& key)
{
    const auto index = [&](std::size_t i, std::size_t size) {
        const std::optional<qint64> v = key_int(key, i);
        return v && *v >= 0 && static_cast<std::size_t>(*v) < size;
    };
    if (key.kind == QLatin1String("surface_contour"))
        return index(0, w.drawing_widget->project().completed_contours.size());
    if (key.kind == QLatin1String("struct_line"))
        return index(0, w.project().structural_lines.size());
    if (key.kind == QLatin1String("contour"))
        return index(0, w.project().elevation_contours.size()) &&
               index(1, w.project().elevation_contours[static_cast<std::size_t>(*key_int(key, 0))].polylines.size());
    if (key.kind == QLatin1String("draw") || key.kind == QLatin1String("dimension")) {
        const std::optional<qint64> uid = key_int(key, 0);
        return uid && std::any_of(w.project().draw_elements.begin(), w.project().draw_elements.end(),
                                  [&](const DrawElementPtr& e) { return qint64(e->uid) == *uid; });
    }
    if (key.kind == QLatin1String("point") || key.kind == QLatin1String("point_label")) {
        const std::optional<QString> name = key_text(key, 0);
        return name && std::any_of(w.project().points.begin(), w.project().points.end(), [&](const PointPtr& p) { return p->name == *name; });
    }
    return true; // kinds of subsystems not built yet
}

void check_scene_keys(MainWindow& w, std::vector<QString>& out)
{
    const DrawingWidget& dw = *w.drawing_widget;
    // Point keys go by name, not by position: a style kept under a name may outlive the
    // point (a point of that name later takes it); only a selection must name one.
    // Element keys go by a serial number that is never given twice: a style or hidden
    // key laid on an element whose creation was undone waits for its redo and can name
    // no other element meanwhile.
    const auto check = [&](const SceneObjectKey& key, const char* where, bool lasting_too) {
        const bool lasting = key.kind == QLatin1String("point") || key.kind == QLatin1String("point_label") ||
                             key.kind == QLatin1String("draw") || key.kind == QLatin1String("dimension");
        if (out.empty() && (lasting_too || !lasting) && !key_names_a_record(w, key))
            out.push_back(QStringLiteral("%1 key %2 names no record").arg(QString::fromLatin1(where), scene_key_debug_text(key)));
    };
    for (const auto& [key, style] : dw.project().scene_object_style_overrides.entries())
        check(key, "style override", false);
    for (const SceneObjectKey& key : dw.project().deleted_scene_object_keys)
        check(key, "hidden", false);
    for (const SceneObjectKey& key : dw.selection().selected_scene_object_keys)
        check(key, "selection", true);
    for (const auto& [key, batch] : dw.project().scene_object_z_orders)
        check(key, "draw order", false);
}

} // namespace

std::vector<QString> broken_invariants(MainWindow& w, bool relief, bool tin_edges)
{
    std::vector<QString> out;
    if (relief)
        check_tin_vertices(w, out);
    if (out.empty() && tin_edges)
        check_tin_edges(w, out);
    if (out.empty() && relief)
        check_contours_on_levels(w, out);
    if (out.empty())
        check_scene_keys(w, out);
    return out;
}

} // namespace undo_history
