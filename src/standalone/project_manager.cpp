/*
 * Holds the one open project and puts each user operation on it through the same path: check that
 * a project is open, change the data, mark it modified, emit the change signals, then send a
 * status message. Errors from the data layer are caught and turned into status messages with a
 * false or zero result, so callers read the return value for the outcome. Signals go out after the
 * data has changed, which lets a connected slot read the new state at once. Queries without an
 * open project return empty and stay silent.
 */
#include "standalone/project_manager.h"

#include "app/errors.h"
#include "model/numbers.h"

#include <cmath>
#include <cstdio>

namespace standalone {

namespace {

const QString kInfo = QStringLiteral("info");
const QString kSuccess = QStringLiteral("success");
const QString kWarning = QStringLiteral("warning");
const QString kError = QStringLiteral("error");

// "P1 (1.00, 2.00, 3.00)"; an unnamed point without the leading name.
QString labelled(const Point3D& p)
{
    const QString label = p.name.isEmpty() ? QString() : p.name + QLatin1Char(' ');
    return label + QStringLiteral("(%1, %2, %3)").arg(fixed(p.x, 2), fixed(p.y, 2), fixed(p.z, 2));
}

} // namespace

ProjectManager::ProjectManager(QObject* parent) : QObject(parent)
{
    // Colours are taken from the result even when an error is reported. The error is printed
    // instead of emitted because nothing can be connected to this object's signals while it is
    // still being constructed.
    const BrandColorsResult r = load_brand_colors();
    brand_colors_ = r.colors;
    if (!r.error.isEmpty()) {
        // The UTF-8 bytes need a named variable: the pointer passed to fprintf is valid only as
        // long as the array lives.
        const QByteArray line = (QStringLiteral("Ошибка загрузки цветов бренда в ProjectManager: ") + r.error).toUtf8();
        std::fprintf(stdout, "%s\n", line.constData());
        std::fflush(stdout);
    }
}

void ProjectManager::_emit_status_message(const QString& message, const QString& message_type)
{
    emit status_message(message, message_type);
}

// Guard for operations that need a project; it sends the warning itself, so callers just return.
// The queries and the mark_ methods test project_ directly because they are meant to do nothing
// quietly.
bool ProjectManager::require_project()
{
    if (project_)
        return true;
    _emit_status_message(QStringLiteral("⚠️ Нет открытого проекта"), kWarning);
    return false;
}

std::shared_ptr<Project> ProjectManager::create_new_project(std::optional<ProjectSettings> settings)
{
    // Replaces whatever project was open. The manager and the caller share the new one, so an
    // older project lives on only while someone else still holds it.
    project_ = std::make_shared<Project>(std::move(settings));
    emit project_created();
    _emit_status_message(QStringLiteral("✅ Создан новый проект"), kSuccess);
    return project_;
}

// The pointer is swapped before the first signal so that slots see the new project. Every kind of
// data is announced as changed, because views may still show the previous project. A null pointer
// is accepted: the signals still go out, and the message ends with an empty name.
void ProjectManager::load_project(std::shared_ptr<Project> project)
{
    project_ = std::move(project);
    emit project_loaded();
    emit points_changed();
    emit surfaces_changed();
    emit contours_changed();
    emit settings_changed();
    const QString name = project_ ? project_->project_name() : QString();
    _emit_status_message(QStringLiteral("📂 Загружен проект: ") + name, kSuccess);
}

bool ProjectManager::close_project()
{
    // The name is copied before the reset, which may destroy the project. With nothing open the
    // general word is used instead, and the call still returns true.
    const QString name = project_ ? project_->project_name() : QStringLiteral("проект");
    project_.reset();
    _emit_status_message(QStringLiteral("🔒 Проект '") + name + QStringLiteral("' закрыт"), kInfo);
    return true;
}

void ProjectManager::mark_project_modified()
{
    if (!project_)
        return;
    // The flag is set before the signal, so a slot that asks the project already finds it
    // modified.
    project_->mark_modified();
    emit project_modified();
}

void ProjectManager::mark_project_saved()
{
    if (!project_)
        return;
    project_->mark_saved();
    emit project_saved();
    _emit_status_message(QStringLiteral("💾 Проект сохранен"), kSuccess);
}

bool ProjectManager::add_point(const DataValue& x, const DataValue& y, const DataValue& z, const QString& name,
                               const QString& description)
{
    if (!require_project())
        return false;
    // Declared outside the try because the success message needs the point. Conversion comes
    // before storing, so a bad coordinate throws while the collection is still unchanged.
    Point3DPtr p;
    try {
        p = std::make_shared<Point3D>(Point3D::from_values(x, y, z, name, description));
        project_->points.add_point(p);
    } catch (const TeskarError& e) {
        _emit_status_message(QStringLiteral("❌ Ошибка добавления точки: ") + e.message(), kError);
        return false;
    }
    mark_project_modified();
    emit points_changed();
    _emit_status_message(QStringLiteral("➕ Добавлена точка ") + labelled(*p), kSuccess);
    return true;
}

int ProjectManager::add_points(const std::vector<Point3DPtr>& points)
{
    if (!require_project())
        return 0;
    const int before = project_->points.size();
    try {
        project_->points.add_points(points);
    } catch (const TeskarError& e) {
        _emit_status_message(QStringLiteral("❌ Ошибка добавления точек: ") + e.message(), kError);
        return 0;
    }
    // Since the collection adds all or nothing, this is either the full length of the list or, for
    // an empty list, 0. The zero case leaves the project unmodified and sends no points_changed.
    const int added = project_->points.size() - before;
    if (added > 0) {
        mark_project_modified();
        emit points_changed();
        _emit_status_message(QStringLiteral("📊 Добавлено точек: %1").arg(added), kSuccess);
    } else {
        _emit_status_message(QStringLiteral("ℹ️ Точки не были добавлены"), kInfo);
    }
    return added;
}

bool ProjectManager::remove_point(int index)
{
    if (!require_project())
        return false;
    // Holding the removed point here keeps it alive for the message after the collection has let
    // it go.
    Point3DPtr p;
    try {
        p = project_->points.remove_point(index);
    } catch (const TeskarError& e) {
        _emit_status_message(QStringLiteral("❌ Ошибка удаления точки: ") + e.message(), kError);
        return false;
    }
    mark_project_modified();
    emit points_changed();
    _emit_status_message(QStringLiteral("🗑️ Удалена точка ") + labelled(*p), kInfo);
    return true;
}

bool ProjectManager::update_point(int index, Point3DPtr point)
{
    if (!require_project())
        return false;
    try {
        // The pointer is passed as a copy, not moved, because the message below still reads the
        // point. A null pointer makes update_point throw, so that line is reached only with a real
        // point.
        project_->points.update_point(index, point);
    } catch (const TeskarError& e) {
        _emit_status_message(QStringLiteral("❌ Ошибка обновления точки: ") + e.message(), kError);
        return false;
    }
    mark_project_modified();
    emit points_changed();
    _emit_status_message(QStringLiteral("✏️ Обновлена точка ") + labelled(*point), kSuccess);
    return true;
}

int ProjectManager::remove_points_in_bounds(double min_x, double min_y, double max_x, double max_y)
{
    if (!require_project())
        return 0;
    int removed = 0;
    try {
        // Only the count is kept. The returned list dies with this statement, and with it any
        // removed point that nobody else holds.
        removed = static_cast<int>(project_->points.remove_points_in_bounds(min_x, min_y, max_x, max_y).size());
    } catch (const TeskarError& e) {
        _emit_status_message(QStringLiteral("❌ Ошибка удаления точек: ") + e.message(), kError);
        return 0;
    }
    if (removed > 0) {
        mark_project_modified();
        emit points_changed();
        _emit_status_message(QStringLiteral("🔲 Удалено точек в контуре: %1").arg(removed), kInfo);
    } else {
        _emit_status_message(QStringLiteral("ℹ️ В указанном контуре точки не найдены"), kInfo);
    }
    return removed;
}

void ProjectManager::toggle_points_visibility(bool visible)
{
    if (!require_project())
        return;
    int changed = 0;
    // Counts only flags that really flip: with 5 points of which 2 are already hidden, hiding
    // reports 3 changes.
    for (const Point3DPtr& p : project_->points)
        if (p->is_visible != visible) {
            p->is_visible = visible;
            ++changed;
        }
    // The flags were changed through the shared pointers, which the collection cannot notice.
    // Without this call to_array could return a table with the old visibility column.
    project_->points._invalidate_cache();
    emit points_changed();
    const QString state = visible ? QStringLiteral("👁️ показаны") : QStringLiteral("🙈 скрыты");
    if (changed > 0)
        _emit_status_message(QStringLiteral("Точки %1 (%2 изменений)").arg(state).arg(changed), kInfo);
    else
        _emit_status_message(QStringLiteral("Все точки уже ") + state, kInfo);
}

// Passes the search on and adds a message only on a hit. The distance shown is recomputed in plan
// with the same formula the search uses, so a point at (3, 4) sought from (0, 0) is reported at
// 5.00.
std::optional<std::pair<Point3DPtr, int>> ProjectManager::find_nearest_point(double x, double y,
                                                                             std::optional<double> max_distance)
{
    if (!project_)
        return std::nullopt;
    auto found = project_->points.find_nearest_point(x, y, max_distance);
    if (found) {
        const Point3D& p = *found->first;
        const QString label = p.name.isEmpty() ? QString() : p.name + QLatin1Char(' ');
        _emit_status_message(QStringLiteral("🎯 Найдена точка ") + label + QStringLiteral("на расстоянии ") +
                                 fixed(std::hypot(p.x - x, p.y - y), 2) + QStringLiteral("м"),
                             kInfo);
    }
    return found;
}

bool ProjectManager::update_project_settings(const ProjectSettings& settings)
{
    if (!require_project())
        return false;
    try {
        // Validation runs before the assignment, so refused settings leave the project as it was.
        // Only DataError is handled here; other exceptions pass to the caller.
        settings.validate();
    } catch (const DataError& e) {
        _emit_status_message(QStringLiteral("❌ Ошибка в настройках: ") + e.message(), kError);
        return false;
    }
    project_->settings = settings;
    mark_project_modified();
    emit settings_changed();
    _emit_status_message(QStringLiteral("⚙️ Настройки проекта обновлены"), kSuccess);
    return true;
}

// Returns the full map but announces just part of it. Missing counts are shown as 0, and the area
// is added only if it is a number other than zero.
std::optional<DataMap> ProjectManager::get_project_statistics()
{
    if (!project_)
        return std::nullopt;
    DataMap stats = project_->get_statistics();
    QString text = QStringLiteral("📈 Статистика: %1 точек (%2 видимых)")
                       .arg(stats.value(QStringLiteral("points_count"), 0).as_int())
                       .arg(stats.value(QStringLiteral("visible_points"), 0).as_int());
    const DataValue area = stats.value(QStringLiteral("project_area"), DataValue());
    if (area.is_number() && area.to_double() != 0.0)
        text += QStringLiteral(", площадь: ") + fixed(area.to_double(), 0) + QStringLiteral(" м²");
    _emit_status_message(text, kInfo);
    return stats;
}

std::optional<std::array<double, 6>> ProjectManager::get_project_bounds()
{
    if (!project_)
        return std::nullopt;
    const auto b = project_->points.get_bounds();
    // The array holds the three minima and then the three maxima, so 3 minus 0 is the width and 4
    // minus 1 the height: {1, 3, 2, 4, 5, 7} is shown as 3.0 × 2.0. Hidden points do not count,
    // and with none visible the result is empty and no message is sent.
    if (b)
        _emit_status_message(QStringLiteral("📏 Границы проекта: %1 × %2 м")
                                 .arg(fixed((*b)[3] - (*b)[0], 1), fixed((*b)[4] - (*b)[1], 1)),
                             kInfo);
    return b;
}

std::optional<ProjectValidation> ProjectManager::validate_project()
{
    if (!project_)
        return std::nullopt;
    ProjectValidation r = project_->validate();
    // One message is sent for the gravest finding: with 2 errors and 3 warnings only the errors
    // are announced, while the returned result carries both lists.
    if (!r.errors.isEmpty())
        _emit_status_message(QStringLiteral("❌ Найдено ошибок: %1").arg(r.errors.size()), kError);
    else if (!r.warnings.isEmpty())
        _emit_status_message(QStringLiteral("⚠️ Найдено предупреждений: %1").arg(r.warnings.size()), kWarning);
    else
        _emit_status_message(QStringLiteral("✅ Проект прошел валидацию"), kSuccess);
    return r;
}

// Relays the position without storing it, and works with no project open.
void ProjectManager::update_mouse_coordinates(double x, double y)
{
    emit coordinates_updated(x, y);
}

bool ProjectManager::build_tin_surface()
{
    if (!require_project())
        return false;
    // size() counts hidden points too, so three points pass this test even if none of them is
    // visible.
    if (project_->points.size() < 3) {
        _emit_status_message(QStringLiteral("❌ Недостаточно точек для построения поверхности (минимум 3)"), kError);
        return false;
    }
    // Announcing a surface that was never built would mislead the views.
    _emit_status_message(QStringLiteral("⚠️ Менеджер проекта не строит TIN поверхность: поверхность не создана"),
                         kWarning);
    return false;
}

bool ProjectManager::build_contours()
{
    if (!require_project())
        return false;
    _emit_status_message(QStringLiteral("⚠️ Менеджер проекта не строит горизонтали (шаг %1м): горизонтали не созданы")
                             .arg(shortest_real(project_->settings.contour_step)),
                         kWarning);
    return false;
}

void ProjectManager::clear_all_surfaces()
{
    if (!require_project())
        return;
    // The counts are taken before clearing, since the message needs them and both lists are empty
    // afterwards. The modified mark and both signals follow even if there was nothing to clear;
    // only the message differs.
    const int surfaces = static_cast<int>(project_->surfaces.size());
    const int contours = static_cast<int>(project_->contours.size());
    project_->surfaces.clear();
    project_->contours.clear();
    mark_project_modified();
    emit surfaces_changed();
    emit contours_changed();
    if (surfaces + contours > 0)
        _emit_status_message(QStringLiteral("🧹 Очищено поверхностей: %1, горизонталей: %2").arg(surfaces).arg(contours),
                             kInfo);
    else
        _emit_status_message(QStringLiteral("ℹ️ Поверхности уже очищены"), kInfo);
}

} // namespace standalone
