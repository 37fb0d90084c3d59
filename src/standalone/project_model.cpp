/*
 * Keeps project settings within their rules and turns a project into a DataMap and back. The rules
 * sit in ProjectSettings::validate alone: from_dict and the Project constructor let its DataError
 * through, while Project::validate catches it and reports it as text. On reading, the settings
 * come first because the Project is built from them, then the points are added one by one. A throw
 * on the way leaves the caller with no half-read project.
 */
#include "standalone/project_model.h"

#include "app/errors.h"

#include <QDir>
#include <QFileInfo>

namespace standalone {

void ProjectSettings::validate() const
{
    if (scale <= 0)
        throw DataError(QStringLiteral("Масштаб должен быть больше 0"));
    if (contour_step <= 0)
        throw DataError(QStringLiteral("Высота сечения должна быть больше 0"));
    if (thick_contour_step <= 0)
        throw DataError(QStringLiteral("Шаг утолщенных горизонталей должен быть больше 0"));
    // Both ends belong to the range: 0 and 1 pass, 1.01 is refused.
    if (kriging_alpha < 0 || kriging_alpha > 1)
        throw DataError(QStringLiteral("Коэффициент смешивания должен быть от 0 до 1"));
}

DataMap ProjectSettings::to_dict() const
{
    return DataMap{{QStringLiteral("name"), name},
                   {QStringLiteral("location"), location},
                   {QStringLiteral("scale"), scale},
                   {QStringLiteral("contour_step"), contour_step},
                   {QStringLiteral("thick_contour_step"), thick_contour_step},
                   {QStringLiteral("kriging_alpha"), kriging_alpha}};
}

namespace {

QString text_field(const QString& key, const DataValue& v)
{
    if (!v.is_text())
        throw DataError(QStringLiteral("Поле настроек %1 должно быть текстом").arg(key));
    return v.as_text();
}

double number_field(const QString& key, const DataValue& v)
{
    if (!v.is_number())
        throw DataError(QStringLiteral("Поле настроек %1 должно быть числом").arg(key));
    return v.to_double();
}

// Refuses a value that is not an integer instead of rounding it, so a scale of 2.5 is an error and
// does not become 2.
std::int64_t whole_field(const QString& key, const DataValue& v)
{
    if (!v.is_int())
        throw DataError(QStringLiteral("Поле настроек %1 должно быть целым числом").arg(key));
    return v.as_int();
}

} // namespace

ProjectSettings ProjectSettings::from_dict(const DataMap& d)
{
    ProjectSettings s;
    for (const auto& [key, v] : d) {
        if (key == QLatin1String("name"))
            s.name = text_field(key, v);
        else if (key == QLatin1String("location"))
            s.location = text_field(key, v);
        else if (key == QLatin1String("scale"))
            s.scale = whole_field(key, v);
        else if (key == QLatin1String("contour_step"))
            s.contour_step = number_field(key, v);
        else if (key == QLatin1String("thick_contour_step"))
            s.thick_contour_step = whole_field(key, v);
        else if (key == QLatin1String("kriging_alpha"))
            s.kriging_alpha = number_field(key, v);
        else
            throw DataError(QStringLiteral("Неизвестное поле настроек: %1").arg(key));
    }
    // The rules run after the whole map is read, so the order of its keys has no effect. A scale
    // of 0 passes whole_field as an integer and is refused only here.
    s.validate();
    return s;
}

Project::Project(std::optional<ProjectSettings> s) : settings(s ? *s : ProjectSettings{})
{
    // Settings passed in are checked as strictly as those read from a map; a broken rule throws,
    // and no Project comes into being.
    settings.validate();
}

void Project::set_file_path(std::optional<QString> path)
{
    // The folder is taken before the path is moved away below. "/a/b/site.json" sets the location
    // to "/a/b"; an empty or absent path leaves the old location in place.
    if (path && !path->isEmpty())
        settings.location = QFileInfo(*path).path();
    file_path_ = std::move(path);
}

QString Project::project_name() const
{
    if (!file_path_ || file_path_->isEmpty())
        return settings.name;
    const QString f = QFileInfo(*file_path_).fileName();
    const int dot = f.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts the name and does not end it: ".site" stays whole, "site" without
    // a dot (-1) too, and "site.v2.json" gives "site.v2".
    return dot > 0 ? f.left(dot) : f;
}

DataMap Project::get_statistics() const
{
    // Without bounds both values below keep their default-constructed state, so a reader of the
    // map must allow for a project with no extent.
    const auto b = points.get_bounds();
    DataValue bounds, area;
    if (b) {
        DataList l;
        for (double v : *b)
            l.push_back(v);
        bounds = DataValue(std::move(l));
        // Items 0 and 1 hold the least x and y, 3 and 4 the greatest, so this is the area of the
        // bounding rectangle: x from 0 to 20 and y from 0 to 10 give 200.
        area = ((*b)[3] - (*b)[0]) * ((*b)[4] - (*b)[1]);
    }
    return DataMap{{QStringLiteral("points_count"), points.size()},
                   {QStringLiteral("visible_points"), static_cast<int>(points.get_visible_points().size())},
                   {QStringLiteral("surfaces_count"), static_cast<int>(surfaces.size())},
                   {QStringLiteral("contours_count"), static_cast<int>(contours.size())},
                   {QStringLiteral("structural_lines_count"), static_cast<int>(structural_lines.size())},
                   {QStringLiteral("terrain_symbols_count"), static_cast<int>(terrain_symbols.size())},
                   {QStringLiteral("bounds"), bounds},
                   {QStringLiteral("project_area"), area}};
}

void Project::clear_all_data()
{
    // Settings, version and file path stay. The project counts as modified afterwards even when
    // there was nothing to clear.
    points.clear();
    surfaces.clear();
    contours.clear();
    structural_lines.clear();
    terrain_symbols.clear();
    mark_modified();
}

bool Project::has_data() const
{
    return !points.empty() || !surfaces.empty() || !contours.empty() || !structural_lines.empty() ||
           !terrain_symbols.empty();
}

ProjectValidation Project::validate() const
{
    ProjectValidation r;
    try {
        // The settings are a public member and may have changed since the constructor checked
        // them. validate stops at its first broken rule, so at most one settings error is listed.
        settings.validate();
    } catch (const DataError& e) {
        r.errors << QStringLiteral("Ошибка в настройках: ") + e.message();
    }
    if (points.empty())
        r.warnings << QStringLiteral("Проект не содержит точек");
    else if (points.size() < 3)
        r.warnings << QStringLiteral("Недостаточно точек для построения поверхности (минимум 3)");
    if (const auto b = points.get_bounds()) {
        // Compares the plan extents with zero: points (0, 0) and (0, 5) have no width and give the
        // error. A single point has no extent either way, so it gets this error beside the warning
        // above.
        if ((*b)[3] - (*b)[0] == 0.0 || (*b)[4] - (*b)[1] == 0.0)
            r.errors << QStringLiteral("Все точки лежат на одной линии");
    }
    return r;
}

QString Project::to_string() const
{
    return QStringLiteral("Project '%1': %2 points, %3 surfaces, scale 1:%4")
        .arg(project_name())
        .arg(points.size())
        .arg(surfaces.size())
        .arg(settings.scale);
}

DataMap Project::to_dict() const
{
    // Version, settings and points make the round trip through from_dict. The four other lists are
    // written empty whatever they hold, and the file path is not part of the map.
    DataList pts;
    for (const Point3DPtr& p : points)
        pts.push_back(DataMap{{QStringLiteral("x"), p->x},
                              {QStringLiteral("y"), p->y},
                              {QStringLiteral("z"), p->z},
                              {QStringLiteral("name"), p->name},
                              {QStringLiteral("description"), p->description},
                              {QStringLiteral("is_visible"), p->is_visible}});
    return DataMap{{QStringLiteral("version"), version},
                   {QStringLiteral("settings"), settings.to_dict()},
                   {QStringLiteral("points"), std::move(pts)},
                   {QStringLiteral("surfaces"), DataList{}},
                   {QStringLiteral("contours"), DataList{}},
                   {QStringLiteral("structural_lines"), DataList{}},
                   {QStringLiteral("terrain_symbols"), DataList{}}};
}

namespace {

Point3DPtr point_from_dict(const DataValue& v)
{
    if (!v.is_map())
        throw DataError(QStringLiteral("Точка проекта должна быть объектом"));
    const DataMap& m = v.as_map();
    // All three keys are checked first, so the find calls below can be dereferenced.
    for (const char* key : {"x", "y", "z"})
        if (!m.contains(QLatin1String(key)))
            throw DataError(QStringLiteral("У точки нет поля %1").arg(QLatin1String(key)));
    // The optional fields are lenient: a name or description that is not text becomes empty, and a
    // point without is_visible is visible.
    const DataValue name = m.value(QStringLiteral("name"), QString());
    const DataValue desc = m.value(QStringLiteral("description"), QString());
    const DataValue vis = m.value(QStringLiteral("is_visible"), true);
    return std::make_shared<Point3D>(Point3D::from_values(
        *m.find(QStringLiteral("x")), *m.find(QStringLiteral("y")), *m.find(QStringLiteral("z")),
        name.is_text() ? name.as_text() : QString(), desc.is_text() ? desc.as_text() : QString(), vis.truthy()));
}

} // namespace

Project Project::from_dict(const DataMap& d)
{
    ProjectSettings s;
    if (const DataValue* sv = d.find(QStringLiteral("settings"))) {
        if (!sv->is_map())
            throw DataError(QStringLiteral("Настройки проекта должны быть объектом"));
        s = ProjectSettings::from_dict(sv->as_map());
    }
    Project p(s);
    // A version that is missing or not text falls back to "1.0.0" and does not stop the reading.
    const DataValue ver = d.value(QStringLiteral("version"), QStringLiteral("1.0.0"));
    p.version = ver.is_text() ? ver.as_text() : QStringLiteral("1.0.0");
    // A "points" value that is no list is passed over and the project has no points, but one bad
    // item inside a list throws.
    if (const DataValue* pts = d.find(QStringLiteral("points")); pts && pts->is_list())
        for (const DataValue& v : pts->as_list())
            p.points.add_point(point_from_dict(v));
    p.mark_saved();
    return p;
}

} // namespace standalone
