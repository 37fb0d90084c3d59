/*
 * Turns survey points into a triangle surface and contour lines, and writes both to DXF with the
 * boundary. A build first filters the points by the boundary ring and triangulates those, then
 * hands the full, unfiltered point list to the contour stage. Both stages leave their results in
 * the members, which the export and the statistics read, so those describe whatever the builds so
 * far have left. Errors raised on the way are caught in the stage that met them and end in the
 * log.
 */
#include "standalone/tin_service.h"

#include "app/errors.h"
#include "dxf/dxf_writer.h"
#include "model/numbers.h"
#include "surface/contour_generation.h"
#include "surface/tin_triangulation.h"

#include <cmath>
#include <stdexcept>

Q_LOGGING_CATEGORY(lc_standalone_tin, "teskar.standalone.tin", QtCriticalMsg)

namespace {

// Project errors carry their text as a QString. The what() of other exceptions is read as UTF-8.
QString error_text(const std::exception& e)
{
    if (const auto* t = dynamic_cast<const TeskarError*>(&e))
        return t->message();
    return QString::fromUtf8(e.what());
}

// Throws for a missing or non-numeric value instead of substituting one, so one bad point fails
// the whole build: the catch in build_tin_surface logs the message and returns false.
double coordinate(const DataMap& m, const char* key)
{
    const DataValue* v = m.find(QLatin1String(key));
    if (!v)
        throw DataError(QStringLiteral("у точки нет координаты '%1'").arg(QLatin1String(key)));
    if (!v->is_number())
        throw DataError(QStringLiteral("координата '%1' не число").arg(QLatin1String(key)));
    return v->to_double();
}

// Complements the even-odd test, which settles a point on a ring vertex by which side the edges
// lie. For the square (0,0), (1,0), (1,1), (0,1) it takes (0,0) as inside but (1,1) as outside.
// Survey points that are themselves boundary vertices must be kept whichever way that falls.
bool on_boundary_vertex(double x, double y, const std::vector<Vertex3>& boundary)
{
    // An absolute tolerance: one relative to the coordinates would grow to metres at
    // survey coordinates and take in points well outside the boundary.
    for (const Vertex3& b : boundary)
        if (std::abs(x - b[0]) <= TINService::kVertexTolerance && std::abs(y - b[1]) <= TINService::kVertexTolerance)
            return true;
    return false;
}

} // namespace

bool point_in_ring_even_odd(double x, double y, const std::vector<Vertex3>& ring)
{
    bool inside = false;
    const std::size_t n = ring.size();
    // j trails i by one and starts at the last vertex, so the closing edge is tested without a
    // repeated first point. For an empty ring n - 1 wraps around, but the body does not run and
    // the answer is false.
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = ring[i][0], yi = ring[i][1], xj = ring[j][0], yj = ring[j][1];
        // Counts edges crossed by a ray towards greater x. The first condition takes an edge only
        // if its ends lie on different sides of y, so a horizontal edge is skipped and yj - yi
        // cannot be zero in the division. For the square (0,0), (4,0), (4,4), (0,4) and the point
        // (1,1), only the edge at x = 4 satisfies 1 < x: one toggle, inside.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

bool TINService::build_tin_surface(const std::vector<DataMap>& points, const std::vector<Vertex3>& boundary,
                                   double contour_step, double index_step)
{
    Q_UNUSED(index_step)
    qCInfo(lc_standalone_tin) << "Начинаю построение TIN поверхности...";
    if (points.size() < 3) {
        qCCritical(lc_standalone_tin) << "Недостаточно точек для построения TIN";
        return false;
    }
    if (boundary.size() < 3) {
        qCCritical(lc_standalone_tin) << "Недостаточно точек в граничном контуре";
        return false;
    }
    boundary_ = boundary;
    try {
        std::vector<Vertex3> all;
        for (const DataMap& p : points)
            all.push_back({coordinate(p, "x"), coordinate(p, "y"), coordinate(p, "z")});
        std::vector<Vertex3> selected;
        // The ring test comes first and the vertex test is the fallback for points it rejects.
        for (const Vertex3& p : all)
            if (point_in_ring_even_odd(p[0], p[1], boundary_) || on_boundary_vertex(p[0], p[1], boundary_))
                selected.push_back(p);
        // Counted again after the filter: three input points do not guarantee three inside the
        // boundary.
        if (selected.size() < 3) {
            qCCritical(lc_standalone_tin) << "Недостаточно точек внутри контура для триангуляции";
            return false;
        }
        qCInfo(lc_standalone_tin).noquote() << QStringLiteral("Выполняю триангуляцию для %1 точек...").arg(selected.size());
        std::vector<PlanXY> xy;
        for (const Vertex3& p : selected)
            xy.push_back({p[0], p[1]});
        const DelaunayResult d = delaunay_triangulate(xy);
        // Enough points can still span no area. Throwing sends this case through the same log and
        // false result as the other failures.
        if (d.dimension < 2)
            throw QhullError(QStringLiteral("точки совпадают или лежат на одной линии"));
        std::vector<Triangle> tris;
        for (const IndexTriangle& t : d.triangles) {
            const Vertex3 &a = selected[static_cast<std::size_t>(t[0])], &b = selected[static_cast<std::size_t>(t[1])],
                          &c = selected[static_cast<std::size_t>(t[2])];
            // The triangulation knows nothing of the boundary and also fills its notches, so
            // triangles are judged by their centroid. With the ring (0,0), (4,0), (4,1), (1,1),
            // (1,4), (0,4), the triangle (4,1), (1,4), (1,1) has its centroid at (2,2), outside,
            // and is dropped. A kept triangle is stored whole, not clipped to the ring.
            if (point_in_ring_even_odd((a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0, boundary_))
                tris.push_back({a, b, c});
        }
        // Replaced in one step after the loop, so an exception before this point leaves the
        // earlier triangles in place.
        triangles_ = std::move(tris);
        qCInfo(lc_standalone_tin).noquote() << QStringLiteral("Создано %1 треугольников").arg(triangles_.size());
        build_contours(all, contour_step);
    } catch (const std::exception& e) {
        qCCritical(lc_standalone_tin).noquote() << QStringLiteral("Ошибка при построении TIN поверхности: ") + error_text(e);
        return false;
    }
    qCInfo(lc_standalone_tin) << "Построение TIN поверхности завершено успешно";
    return true;
}

// Works out the levels, interpolates one grid over the extent of the points and traces each level
// through it. Expects a non-empty list, which the caller's count check ensures; otherwise the
// limits would stay infinite.
void TINService::build_contours(const std::vector<Vertex3>& points, double step)
{
    double zmin = INFINITY, zmax = -INFINITY, x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const Vertex3& p : points) {
        zmin = std::min(zmin, p[2]);
        zmax = std::max(zmax, p[2]);
        x0 = std::min(x0, p[0]);
        x1 = std::max(x1, p[0]);
        y0 = std::min(y0, p[1]);
        y1 = std::max(y1, p[1]);
    }
    std::vector<double> levels;
    double start = 0, end = 0;
    try {
        // Checked before the divisions below; the second test also refuses NaN.
        if (step == 0 || !std::isfinite(step))
            throw DataError(QStringLiteral("шаг горизонталей %1 недопустим").arg(shortest_real(step)));
        // Both ends are widened to whole multiples of the step. Heights from 10.3 to 12.1 with a
        // step of 0.5 give start 10 and end 12.5; n is then 6, for the levels 10, 10.5, 11, 11.5,
        // 12 and 12.5.
        start = std::floor(zmin / step) * step;
        end = std::ceil(zmax / step) * step;
        const double n = std::ceil((end + step - start) / step);
        // A tiny step would ask for billions of levels: refuse it like the generator does.
        if (n > MAX_CONTOUR_LEVELS)
            throw DataError(QStringLiteral("шаг %1 даёт больше %2 горизонталей").arg(shortest_real(step)).arg(MAX_CONTOUR_LEVELS));
        // Each level is computed from the start rather than by repeated addition, so rounding
        // errors do not build up.
        for (int i = 0; i < n; ++i)
            levels.push_back(start + i * step);
    } catch (const std::exception& e) {
        // Handled here and not passed on, so the triangles the caller has just stored stay usable
        // without new contours.
        qCCritical(lc_standalone_tin).noquote() << QStringLiteral("Ошибка при построении горизонталей: ") + error_text(e);
        return;
    }
    qCInfo(lc_standalone_tin).noquote() << QStringLiteral("Строю горизонтали от %1 до %2 с шагом %3")
                                               .arg(fixed(start, 2), fixed(end, 2), shortest_real(step));
    contours_.clear();
    std::vector<PlanXY> xy;
    std::vector<double> z;
    for (const Vertex3& p : points) {
        xy.push_back({p[0], p[1]});
        z.push_back(p[2]);
    }
    // One grid for every level: the interpolation does not depend on the level.
    const bool flat = delaunay_triangulate(xy).dimension < 2;
    // For points on one line the grid stays empty; the loop below checks the flag before it would
    // read it.
    const std::vector<double> grid =
        flat ? std::vector<double>{} : linear_grid_interpolation(xy, z, kGridNodes, kGridNodes, x0, x1, y0, y1);
    for (double level : levels) {
        if (flat) {
            qCCritical(lc_standalone_tin).noquote()
                << QStringLiteral("Ошибка при вычислении горизонтали %1: точки лежат на одной линии").arg(shortest_real(level));
            continue;
        }
        for (const Polyline2D& pl : trace_grid_level(grid, kGridNodes, kGridNodes, x0, x1, y0, y1, level)) {
            // A single position makes no line.
            if (pl.size() < 2)
                continue;
            Line line;
            // The traced line is plan only; its height is the level itself.
            for (const EastNorth& p : pl)
                line.push_back({p.x(), p.y(), level});
            contours_.push_back(std::move(line));
        }
    }
    qCInfo(lc_standalone_tin).noquote() << QStringLiteral("Создано %1 горизонталей").arg(contours_.size());
}

void TINService::clear()
{
    triangles_.clear();
    contours_.clear();
    boundary_.clear();
    qCInfo(lc_standalone_tin) << "TIN данные очищены";
}

// Writes the current members as they stand; with nothing built the document is still saved,
// without polylines.
bool TINService::export_to_dxf(const QString& filename) const
{
    try {
        dxf::NewDocument doc(dxf::Version::R2010);
        // Shared by the three kinds of geometry, which differ in colour: 1 for triangles, 2 for
        // contours, 3 for the boundary.
        auto polyline = [&](const std::vector<Vertex3>& verts, int colour) {
            std::vector<dxf::Vec3> v;
            for (const Vertex3& p : verts)
                v.push_back({p[0], p[1], p[2]});
            dxf::Style s;
            s.color = colour;
            doc.add_polyline3d(v, false, s);
        };
        for (const Triangle& t : triangles_)
            if (t.size() >= 3)
                polyline(t, 1);
        for (const Line& l : contours_)
            if (l.size() >= 2)
                polyline(l, 2);
        if (!boundary_.empty())
            polyline(boundary_, 3);
        doc.save(filename);
    } catch (const std::exception& e) {
        qCCritical(lc_standalone_tin).noquote() << QStringLiteral("Ошибка при экспорте в DXF: ") + error_text(e);
        return false;
    }
    qCInfo(lc_standalone_tin).noquote() << QStringLiteral("TIN поверхность экспортирована в ") + filename;
    return true;
}

// has_data looks at triangles and contours only: a boundary alone does not count as data.
DataMap TINService::get_statistics() const
{
    return DataMap{{QStringLiteral("triangles_count"), static_cast<int>(triangles_.size())},
                   {QStringLiteral("contours_count"), static_cast<int>(contours_.size())},
                   {QStringLiteral("boundary_points_count"), static_cast<int>(boundary_.size())},
                   {QStringLiteral("has_data"), !triangles_.empty() || !contours_.empty()}};
}
