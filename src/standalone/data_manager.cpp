/*
 * Imports survey points from text or DXF, triangulates them, traces contours over the triangles
 * and exports the results to DXF, STL, OBJ, VTK, X3D and GeoJSON. The steps share the manager's
 * members: building the surface needs at least three points, and contours and the four mesh
 * formats need the surface. Imports and builds work on local data and move it into the member at
 * the end, so a failure leaves the earlier data in place. Exceptions stop at the guard functions,
 * which print one line and return false.
 */
#include "standalone/data_manager.h"

#include "app/errors.h"
#include "app/point_import.h"
#include "dxf/dxf_reader.h"
#include "dxf/dxf_writer.h"
#include "model/numbers.h"
#include "model/point.h"
#include "model/surface_records.h"
#include "surface/contour_generation.h"
#include "surface/tin_edit_commands.h"
#include "surface/tin_triangulation.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

namespace {

void report(const char* what, const QString& reason)
{
    std::fprintf(stdout, "%s%s\n", what, reason.toUtf8().constData());
    // Flushed at once, so that the line is not held back in the buffer when the output goes to a
    // pipe or file.
    std::fflush(stdout);
}

// Runs one operation: a failure becomes its line and false.
template <class F> bool guarded(const char* what, F&& f)
{
    try {
        return f();
    } catch (const TeskarError& e) {
        // The program's own errors carry their message as a QString; others give bytes, which are
        // read as UTF-8.
        report(what, e.message());
    } catch (const std::exception& e) {
        report(what, QString::fromUtf8(e.what()));
    }
    return false;
}

// A fault of one line of an input file, counted from 1.
class LineError : public DataError {
public:
    LineError(int line, const QString& reason)
        : DataError(QStringLiteral("line %1: %2").arg(line).arg(reason)), line_(line), reason_(reason)
    {
    }
    int line() const { return line_; }
    const QString& reason() const { return reason_; }

private:
    int line_;
    QString reason_;
};

// Runs a loader: a failure is printed and kept in `failure` with its file and line.
template <class F> bool guarded_load(const char* what, const QString& path, std::optional<LoadFailure>& failure, F&& f)
{
    LoadFailure fault{path, 0, QString()};
    try {
        const bool ok = f();
        // A load that ends without an exception clears the failure kept from an earlier one.
        failure.reset();
        // The handlers below go from the narrowest type to the widest. Behind a handler for one of
        // its base types, a LineError would lose its separate line number and bare reason.
        return ok;
    } catch (const LineError& e) {
        fault.line = e.line();
        fault.reason = e.reason();
        report(what, e.message());
    } catch (const TeskarError& e) {
        fault.reason = e.message();
        report(what, e.message());
    } catch (const std::exception& e) {
        fault.reason = QString::fromUtf8(e.what());
        // The DXF reader names the line of a fault at the end of its reason.
        static const QRegularExpression at_line(QStringLiteral(" at line (\\d+)$"));
        const QRegularExpressionMatch m = at_line.match(fault.reason);
        if (m.hasMatch()) {
            fault.line = m.captured(1).toInt();
            fault.reason.chop(m.capturedLength(0));
        }
        report(what, QString::fromUtf8(e.what()));
    }
    failure = fault;
    return false;
}

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

QString num(double v)
{
    return shortest_real(v);
}

QString xyz(const Vertex3& v)
{
    // Single spaces between the numbers and none at the ends; the STL, OBJ, VTK and X3D writers
    // add their own separators after it.
    return num(v[0]) + QLatin1Char(' ') + num(v[1]) + QLatin1Char(' ') + num(v[2]);
}

dxf::Vec3 vec(const Vertex3& v)
{
    return dxf::Vec3{v[0], v[1], v[2]};
}

const Vertex3& corner(const DataSurface& s, const std::array<int, 3>& f, int k)
{
    // The bounds check for a face index: with 4 vertices, 3 is accepted and 4 or -1 throws.
    // Several writers call this only for the check and drop the result. The returned reference
    // points into the surface, so it holds only while the vertex list is unchanged.
    const int i = f[static_cast<std::size_t>(k)];
    if (i < 0 || i >= static_cast<int>(s.vertices.size()))
        throw DataError(QStringLiteral("face vertex %1 out of range").arg(i));
    return s.vertices[static_cast<std::size_t>(i)];
}

const DataValue* member(const DataMap& m, const char* key)
{
    return m.find(QLatin1String(key));
}

QString lower_text(const DataMap& m, const char* key, const char* fallback)
{
    const DataValue* v = member(m, key);
    // Only an absent or null value leads to the fallback key. A value of another type, such as a
    // number, gives an empty text without trying the fallback.
    if (!v || v->is_null())
        v = member(m, fallback);
    return v && v->is_text() ? v->as_text().toLower() : QString();
}

void write_symbol_dxf(dxf::NewDocument& doc, const DataValue& entry)
{
    const DataMap& m = entry.as_map(); // throws for an entry that is not a map
    const DataValue* pts = member(m, "points");
    // An empty "points" list counts as absent, so "coordinates" can still supply the geometry.
    if (!pts || (pts->is_list() && pts->as_list().empty()))
        pts = member(m, "coordinates");
    if (!pts)
        return;
    std::vector<Vertex3> verts = vertices_from(*pts);
    // One point makes no line, so such an entry adds nothing to the drawing and raises no error.
    if (verts.size() < 2)
        return;
    const QString kind = lower_text(m, "type", "symbol_type");
    const QString name = lower_text(m, "name", "title");
    // An entry is an area by its kind or, whatever its kind, by one of two names. Both texts are
    // already in lower case here, so the comparison ignores case.
    const bool area = kind == QLatin1String("area") || name == QStringLiteral("камни") || name == QLatin1String("stones");
    // An area with only two points cannot enclose anything and falls through to the open line at
    // the end.
    if (area && verts.size() >= 3) {
        std::vector<dxf::Point2> ring;
        for (const Vertex3& v : verts)
            ring.push_back({v[0], v[1]});
        // The outline and the hatch share this ring, closed by repeating its first point: three
        // corners become four points. Heights were dropped above, so the test compares plan
        // positions only.
        if (ring.front().x != ring.back().x || ring.front().y != ring.back().y)
            ring.push_back(ring.front());
        doc.add_lwpolyline(ring, true);
        try {
            dxf::Style fill;
            fill.color = 7;
            doc.add_hatch(std::vector<std::vector<dxf::Point2>>{ring}, fill);
        } catch (const std::exception&) {
            // A hatch the writer refuses leaves the outline alone.
        }
        return;
    }
    // Entries that are not areas keep the height of each point, hence a 3D polyline.
    std::vector<dxf::Vec3> line;
    for (const Vertex3& v : verts)
        line.push_back(vec(v));
    doc.add_polyline3d(line, false);
}

} // namespace

void wind_faces_counter_clockwise(DataSurface& surface)
{
    const std::size_t n = surface.vertices.size();
    for (std::array<int, 3>& f : surface.faces) {
        // A face with an index out of range is left as it is and not reported here; the writers
        // that fetch its corners throw on it.
        if (f[0] < 0 || f[1] < 0 || f[2] < 0 || std::size_t(f[0]) >= n || std::size_t(f[1]) >= n || std::size_t(f[2]) >= n)
            continue;
        const Vertex3& a = surface.vertices[std::size_t(f[0])];
        const Vertex3& b = surface.vertices[std::size_t(f[1])];
        const Vertex3& c = surface.vertices[std::size_t(f[2])];
        // Relative to the first corner, so that survey coordinates keep their digits.
        const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        // Swapping two corners reverses the direction while the first stays. Corners (0,0), (0,1),
        // (1,0) give cross = 0*0 - 1*1 = -1 and become (0,0), (1,0), (0,1). A face of no plan area
        // gives 0 and is kept.
        if (cross < 0)
            std::swap(f[1], f[2]);
    }
}

bool DataManager::load_txt(const QString& path)
{
    return guarded_load("Error loading TXT: ", path, last_load_failure, [&] {
        const QString text = point_import::read_points_text_file(path);
        std::vector<DataPointRow> rows;
        int line_no = 0;
        // The parts are views into the text, which therefore has to outlive the loop. Blank and
        // skipped lines are counted too, so a reported number matches the line in the file.
        for (const QStringRef& line : text.splitRef(QLatin1Char('\n'))) {
            ++line_no;
            // Tabs, a carriage return at the end and runs of blanks all become single spaces. "1
            // 2  3 P7 old well" gives x 1, y 2, z 3, name "P7" and description "old well".
            const QStringList fields = line.toString().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // Lines of fewer than three fields are passed over silently. With three or more, the
            // first three must be numbers, so a heading of three words stops the load.
            if (fields.size() < 3)
                continue;
            double c[3];
            for (int k = 0; k < 3; ++k) {
                const auto v = parse_real(fields[k]);
                if (!v)
                    throw LineError(line_no, QStringLiteral("could not convert string to float: '%1'").arg(fields[k]));
                // "nan" and "inf" read as numbers but are no coordinates: a bad line like any other.
                if (!std::isfinite(*v))
                    throw LineError(line_no, QStringLiteral("not a finite number: '%1'").arg(fields[k]));
                c[k] = *v;
            }
            rows.push_back({c[0], c[1], c[2], fields.size() > 3 ? fields[3] : QString(),
                            fields.size() > 4 ? fields.mid(4).join(QLatin1Char(' ')) : QString()});
        }
        points = std::move(rows);
        return true;
    });
}

namespace {

// Rows by the 1 m cell of their plan position: a label nearer than 1 m in space lies in
// the 3 x 3 cells around its own.
class RowGrid {
public:
    void reserve(std::size_t n) { cells_.reserve(n); }
    void add(double x, double y, int row) { cells_[key(cell(x), cell(y))].push_back(row); }
    template <class F> void near(double x, double y, F&& f) const
    {
        // Visits the rows of nine cells in cell order, not row order, and includes rows farther
        // than 1 m away. The caller has to measure the distance and settle ties itself.
        const std::int64_t cx = cell(x), cy = cell(y);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy) {
                const auto it = cells_.find(key(cx + dx, cy + dy));
                if (it != cells_.end())
                    for (int row : it->second)
                        f(row);
            }
    }

private:
    // Rounding down keeps cells 1 m wide across zero: -0.4 lies in cell -1 and 0.4 in cell 0,
    // where plain truncation would put both in 0.
    static std::int64_t cell(double v) { return static_cast<std::int64_t>(std::floor(v)); }
    static std::uint64_t key(std::int64_t cx, std::int64_t cy)
    {
        // Packs the low 32 bits of both cell numbers into one key. The mask keeps the sign bits of
        // a negative cy out of the upper half: cells 2 and -1 give 0x00000002ffffffff. Cells 2^32
        // apart share a key, which only adds candidates that the distance test then rejects.
        return (static_cast<std::uint64_t>(cx) << 32) ^ (static_cast<std::uint64_t>(cy) & 0xffffffffULL);
    }
    // Neighbouring cells differ in a few low bits of each half: mixed, so that they
    // spread over the buckets.
    struct Hash {
        std::size_t operator()(std::uint64_t k) const
        {
            k = (k ^ (k >> 30)) * 0xbf58476d1ce4e5b9ULL;
            k = (k ^ (k >> 27)) * 0x94d049bb133111ebULL;
            return std::size_t(k ^ (k >> 31));
        }
    };
    std::unordered_map<std::uint64_t, std::vector<int>, Hash> cells_;
};

} // namespace

bool DataManager::load_dxf(const QString& path)
{
    return guarded_load("Error loading DXF: ", path, last_load_failure, [&] {
        const dxf::Document doc = dxf::read(path, dxf::ReadMode::plain);
        std::vector<DataPointRow> rows;
        RowGrid grid;
        // Each point opens at most one cell, so the number of entities is an upper bound that
        // avoids rehashing during the load.
        grid.reserve(doc.entities.size());
        // File order matters: a text is compared only with points read before it, and one that
        // precedes its point is not attached to it.
        for (const dxf::Entity& e : doc.entities) {
            if (e.type == "POINT" && !e.vertices.empty()) {
                const auto& p = e.vertices[0];
                // A binary file can hold NaN or infinite doubles, which no text file passes.
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    throw DataError(QStringLiteral("a point with a coordinate that is not finite"));
                // The row number is the size before the push below, so the grid entry has to be
                // made first.
                grid.add(p.x, p.y, static_cast<int>(rows.size()));
                // The entity handle serves as the name until a nearby text replaces it; with
                // several such texts, the last one read stays.
                rows.push_back({p.x, p.y, p.z, QString::fromStdString(e.handle), QString()});
            } else if (e.type == "TEXT" && !rows.empty()) {
                // The nearest row in space, the first of equally near ones; only one
                // nearer than 1 m takes the label, and all of those lie in the cells around.
                int best = -1;
                // Starting at 1.0 with a strict comparison leaves out a row at exactly 1 m,
                // because the tie rule applies only once a row has been found.
                double best_d = 1.0;
                grid.near(e.point.x, e.point.y, [&](int i) {
                    const DataPointRow& r = rows[static_cast<std::size_t>(i)];
                    const double d = std::sqrt((r.x - e.point.x) * (r.x - e.point.x) + (r.y - e.point.y) * (r.y - e.point.y)
                                               + (r.z - e.point.z) * (r.z - e.point.z));
                    // The grid gives no row order, so ties are settled by index: if rows 4 and 2
                    // are both 0.5 m away, row 2 wins whichever is visited first.
                    if (d < best_d || (d == best_d && best >= 0 && i < best))
                        best = i, best_d = d;
                });
                if (best >= 0)
                    rows[static_cast<std::size_t>(best)].name = QString::fromStdString(e.extra().text);
            }
        }
        points = std::move(rows);
        return true;
    });
}

bool DataManager::save_dxf(const QString& path) const
{
    return guarded("Error saving DXF: ", [&] {
        dxf::NewDocument doc(dxf::Version::R2010);
        // Points that were never loaded count as an empty list, so a drawing can still hold
        // contours, faces or symbols alone.
        for (const DataPointRow& r : points.value_or(std::vector<DataPointRow>{})) {
            doc.add_point({r.x, r.y, r.z});
            // The name follows its point at the same position, the arrangement load_dxf looks for
            // when it attaches texts to points. The description is not written.
            if (!r.name.isEmpty()) {
                dxf::TextDef t;
                t.text = utf8(r.name);
                t.insert = {r.x, r.y, r.z};
                t.height = 2.5;
                doc.add_text(t);
            }
        }
        for (const auto& line : contours) {
            std::vector<dxf::Vec3> v;
            for (const Vertex3& p : line)
                v.push_back(vec(p));
            doc.add_polyline3d(v, false);
        }
        // Each face becomes a line of four points, with the first corner repeated to close it. A
        // bad vertex index throws here and ends the whole export, unlike a bad symbol entry below.
        if (tin)
            for (const auto& f : tin->faces)
                doc.add_polyline3d({vec(corner(*tin, f, 0)), vec(corner(*tin, f, 1)), vec(corner(*tin, f, 2))}, false);
        for (const DataValue& s : symbols) {
            try {
                write_symbol_dxf(doc, s);
            } catch (const std::exception&) {
                // A broken entry is skipped; the others are written.
            }
        }
        // The file is written only after the whole drawing has been put together, so an error
        // raised earlier leaves an existing file untouched.
        doc.save(path);
        return true;
    });
}

bool DataManager::save_stl(const QString& path) const
{
    // Without a surface the result is false and nothing is printed; the other mesh exports do the
    // same.
    if (!tin)
        return false;
    return guarded("Error saving STL: ", [&] {
        QString out = QStringLiteral("solid TIN\n");
        for (const auto& f : tin->faces) {
            const Vertex3 &a = corner(*tin, f, 0), &b = corner(*tin, f, 1), &c = corner(*tin, f, 2);
            const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
            const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
            // The cross product of the two edges from a, which points to the side where the
            // corners run counter-clockwise. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), so
            // faces wound counter-clockwise in plan face upwards.
            Vertex3 n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
            const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // A face of no area has no direction: the zero vector, never NaN.
            n = len > 0 && std::isfinite(len) ? Vertex3{n[0] / len, n[1] / len, n[2] / len} : Vertex3{0.0, 0.0, 0.0};
            out += QStringLiteral("facet normal ") + xyz(n) + QStringLiteral("\nouter loop\n");
            for (const Vertex3* v : {&a, &b, &c})
                out += QStringLiteral("vertex ") + xyz(*v) + QLatin1Char('\n');
            out += QStringLiteral("endloop\nendfacet\n");
        }
        out += QStringLiteral("endsolid TIN\n");
        save_file_whole(path, out.toUtf8());
        return true;
    });
}

bool DataManager::save_obj(const QString& path) const
{
    if (!tin)
        return false;
    return guarded("Error saving OBJ: ", [&] {
        QString out;
        for (const Vertex3& v : tin->vertices)
            out += QStringLiteral("v ") + xyz(v) + QLatin1Char('\n');
        for (const auto& f : tin->faces) {
            // The indices go into the text directly, so this loop is what stops a face that refers
            // to no vertex.
            for (int k = 0; k < 3; ++k)
                corner(*tin, f, k);
            // OBJ counts vertices from 1: the face 0, 1, 2 is written as "f 1 2 3".
            out += QStringLiteral("f %1 %2 %3\n").arg(f[0] + 1).arg(f[1] + 1).arg(f[2] + 1);
        }
        save_file_whole(path, out.toUtf8());
        return true;
    });
}

bool DataManager::save_vtk(const QString& path) const
{
    if (!tin)
        return false;
    return guarded("Error saving VTK: ", [&] {
        QString out = QStringLiteral("# vtk DataFile Version 3.0\nTIN Surface\nASCII\nDATASET POLYDATA\n");
        out += QStringLiteral("POINTS %1 double\n").arg(tin->vertices.size());
        for (const Vertex3& v : tin->vertices)
            out += xyz(v) + QLatin1Char('\n');
        // The second number is the count of integers in the list, four per face: the corner count
        // 3 and three indices. Two faces give "POLYGONS 2 8".
        out += QStringLiteral("POLYGONS %1 %2\n").arg(tin->faces.size()).arg(4 * tin->faces.size());
        for (const auto& f : tin->faces) {
            for (int k = 0; k < 3; ++k)
                corner(*tin, f, k);
            out += QStringLiteral("3 %1 %2 %3\n").arg(f[0]).arg(f[1]).arg(f[2]);
        }
        save_file_whole(path, out.toUtf8());
        return true;
    });
}

bool DataManager::save_x3d(const QString& path) const
{
    if (!tin)
        return false;
    return guarded("Error saving X3D: ", [&] {
        QString index, coords;
        for (const auto& f : tin->faces) {
            for (int k = 0; k < 3; ++k)
                corner(*tin, f, k);
            // In X3D, -1 ends a face; the indices themselves count from 0, as in the surface.
            index += QStringLiteral("%1 %2 %3 -1 ").arg(f[0]).arg(f[1]).arg(f[2]);
        }
        for (const Vertex3& v : tin->vertices)
            coords += xyz(v) + QLatin1Char(' ');
        QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.3//EN\" "
                                     "\"http://www.web3d.org/specifications/x3d-3.3.dtd\">\n"
                                     "<X3D version=\"3.3\" profile=\"Immersive\">\n<Scene>\n<Shape>\n");
        // Turning solid off makes viewers draw both sides, so the surface can also be seen from
        // below.
        out += QStringLiteral("<IndexedFaceSet solid=\"false\" coordIndex=\"%1\">\n").arg(index);
        out += QStringLiteral("<Coordinate point=\"%1\"/>\n").arg(coords);
        out += QStringLiteral("</IndexedFaceSet>\n</Shape>\n</Scene>\n</X3D>\n");
        save_file_whole(path, out.toUtf8());
        return true;
    });
}

namespace {

template <class W> void write_xyz(W& w, const Vertex3& v)
{
    // Height is the third number of a position, which GeoJSON allows.
    w.StartArray();
    for (double c : v)
        write_json_real(w, c);
    w.EndArray();
}

template <class W> void start_feature(W& w, const char* geometry)
{
    // Leaves the feature and its geometry open, with the "coordinates" key waiting for a value.
    // The caller writes that value, closes the geometry, adds "properties" and closes the feature,
    // in this order.
    w.StartObject();
    w.Key("type");
    w.String("Feature");
    w.Key("geometry");
    w.StartObject();
    w.Key("type");
    w.String(geometry);
    w.Key("coordinates");
}

// The kinds of line signs: the generic "line" and the relief lines (cliff, the slopes).
bool is_line_symbol_kind(const QString& kind)
{
    static const QStringList lines = {QStringLiteral("line"), QStringLiteral("cliff"), QStringLiteral("slope"),
                                      QStringLiteral("slope_reinforced"), QStringLiteral("slope_unfortified"),
                                      QStringLiteral("slope_fortified")};
    return lines.contains(kind.toLower());
}

// Closed, and wound counter-clockwise seen from above as GeoJSON asks of outer rings.
template <class W> void write_ring(W& w, std::vector<Vertex3> ring)
{
    // The comparison includes height, so a ring that returns to its start in plan but at another
    // height still gets its first point added.
    if (!ring.empty() && ring.front() != ring.back())
        ring.push_back(ring.front());
    // Signed area as a fan of triangles from the first point, which also keeps the products small
    // for large coordinates. The square (0,0), (2,0), (2,2), (0,2) sums 4 + 4 + 0 = 8, twice its
    // area; a clockwise ring gives a negative sum.
    double twice_area = 0;
    for (std::size_t i = 1; i + 1 < ring.size(); ++i)
        twice_area += (ring[i][0] - ring[0][0]) * (ring[i + 1][1] - ring[0][1])
                    - (ring[i + 1][0] - ring[0][0]) * (ring[i][1] - ring[0][1]);
    // First and last point are equal by now, so the ring is still closed after the reversal.
    if (twice_area < 0)
        std::reverse(ring.begin(), ring.end());
    // A polygon is a list of rings: the outer array is that list, the inner one its single ring
    // without holes.
    w.StartArray();
    w.StartArray();
    for (const Vertex3& v : ring)
        write_xyz(w, v);
    w.EndArray();
    w.EndArray();
}

} // namespace

bool DataManager::save_geojson(const QString& path) const
{
    return guarded("Error saving GeoJSON: ", [&] {
        rapidjson::StringBuffer buf;
        AsciiJsonWriter w(buf);
        w.SetIndent(' ', 2);
        w.StartObject();
        w.Key("type");
        w.String("FeatureCollection");
        w.Key("features");
        w.StartArray();
        for (const DataPointRow& r : points.value_or(std::vector<DataPointRow>{})) {
            start_feature(w, "Point");
            write_xyz(w, {r.x, r.y, r.z});
            w.EndObject();
            w.Key("properties");
            w.StartObject();
            w.Key("name");
            write_json_text(w, r.name);
            w.Key("description");
            write_json_text(w, r.description);
            w.EndObject();
            w.EndObject();
        }
        for (const auto& line : contours) {
            start_feature(w, "LineString");
            w.StartArray();
            for (const Vertex3& v : line)
                write_xyz(w, v);
            w.EndArray();
            w.EndObject();
            w.Key("properties");
            // GeoJSON requires the "properties" member on a feature but lets it be null. The level
            // of a contour can still be read from the height of its points.
            w.Null();
            w.EndObject();
        }
        if (tin)
            for (const auto& f : tin->faces) {
                start_feature(w, "Polygon");
                write_ring(w, {corner(*tin, f, 0), corner(*tin, f, 1), corner(*tin, f, 2), corner(*tin, f, 0)});
                w.EndObject();
                w.Key("properties");
                w.Null();
                w.EndObject();
            }
        for (const DataValue& s : symbols) {
            // Stricter than the DXF export: an entry that is not a map, or that lacks one of the
            // two members, fails the whole save. "coordinates" is not accepted in place of
            // "points" here.
            const DataMap& m = s.as_map();
            const DataValue* pts = member(m, "points");
            const DataValue* kind = member(m, "type");
            if (!pts || !kind)
                throw DataError(QStringLiteral("a symbol entry needs \"points\" and \"type\""));
            const std::vector<Vertex3> verts = vertices_from(*pts);
            // A line sign is an open line: closed into a ring it would be a polygon of no
            // area, or one crossing itself.
            if (kind->is_text() && is_line_symbol_kind(kind->as_text())) {
                start_feature(w, "LineString");
                w.StartArray();
                for (const Vertex3& v : verts)
                    write_xyz(w, v);
                w.EndArray();
            } else {
                start_feature(w, "Polygon");
                write_ring(w, verts);
            }
            // Closes the geometry for both branches, which leave it open after writing the
            // coordinates.
            w.EndObject();
            w.Key("properties");
            w.StartObject();
            w.Key("type");
            // The kind is written with its own value and type, not in the lower case used to
            // compare it.
            write_json(w, *kind);
            w.EndObject();
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
        save_file_whole(path, QByteArray(buf.GetString(), static_cast<int>(buf.GetSize())));
        return true;
    });
}

bool DataManager::build_tin()
{
    // Too few points give false without a printed line, unlike points that are enough in number
    // but cannot form a triangle.
    if (!points || points->size() < 3)
        return false;
    return guarded("Error building TIN: ", [&] {
        std::vector<PlanXY> xy;
        DataSurface s;
        // Both lists are filled in the same order, so the triangle indices found in plan also fit
        // the vertices with height.
        for (const DataPointRow& r : *points) {
            xy.push_back({r.x, r.y});
            s.vertices.push_back({r.x, r.y, r.z});
        }
        const DelaunayResult d = delaunay_triangulate(xy);
        if (d.dimension < 2 || d.triangles.empty())
            throw DataError(QStringLiteral("the points coincide or lie on one line"));
        for (const IndexTriangle& t : d.triangles)
            s.faces.push_back({t[0], t[1], t[2]});
        // Done before the surface is stored, so that the normals computed in save_stl point
        // upwards.
        wind_faces_counter_clockwise(s);
        tin = std::move(s);
        return true;
    });
}

bool DataManager::build_contours(double step)
{
    if (!tin)
        return false;
    return guarded("Error building contours: ", [&] {
        // Written as a negated comparison so that NaN is refused too, since NaN > 0 is false. The
        // second test refuses infinity.
        if (!(step > 0) || !std::isfinite(step))
            throw DataError(QStringLiteral("the step must be a number above 0"));
        std::vector<PointPtr> verts;
        for (const Vertex3& v : tin->vertices)
            verts.push_back(std::make_shared<Point>(QString(), v[1], v[0], v[2]));
        std::vector<TinTriangle> tris;
        for (const auto& f : tin->faces) {
            for (int k = 0; k < 3; ++k)
                corner(*tin, f, k);
            // The triangles share one point object per vertex, so neighbouring faces refer to the
            // same corner and not to equal copies.
            tris.push_back(TinTriangle{{verts[static_cast<std::size_t>(f[0])], verts[static_cast<std::size_t>(f[1])],
                                        verts[static_cast<std::size_t>(f[2])]}});
        }
        bool capped = false;
        std::vector<ElevationContour> levels = generate_elevation_contours(tris, step, &capped);
        // Reaching the level limit is treated as a failure, so an incomplete set of contours does
        // not replace the present one.
        if (capped)
            throw DataError(QStringLiteral("the step gives more than %1 levels").arg(MAX_CONTOUR_LEVELS));
        // A reference, not a copy: the joining below changes the generated levels in place.
        std::vector<ElevationContour>& joined = levels;
        // The tracer's pieces meet end to end where a line turns sharply or passes a vertex
        // on its level: snapped and joined, as a build of the program's TIN does.
        join_generated_contour_ends(joined);
        for (ElevationContour& c : joined)
            if (c.polylines.size() > 1)
                c.polylines = _join_touching_polylines(c.polylines, 1e-6);
        std::vector<std::vector<Vertex3>> lines;
        for (const ElevationContour& c : joined)
            for (const Polyline2D& pl : c.polylines) {
                // A piece of fewer than two points is no line and is dropped.
                if (pl.size() < 2)
                    continue;
                std::vector<Vertex3> line;
                for (const EastNorth& p : pl)
                    line.push_back({p.x(), p.y(), c.elevation});
                lines.push_back(std::move(line));
            }
        contours = std::move(lines);
        return true;
    });
}
