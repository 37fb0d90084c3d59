#pragma once
// Owner of the current standalone project: every change of its points and settings
// goes through here and is announced by a signal and a typed status message
// ("info", "success", "warning", "error"). No file operations and no surface
// computation.
#include "model/data_value.h"
#include "standalone/brand_colors.h"
#include "standalone/project_model.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The standalone model lives in its own namespace: the application has a Project too.
namespace standalone {

class ProjectManager : public QObject {
    Q_OBJECT
public:
    explicit ProjectManager(QObject* parent = nullptr);

    const std::shared_ptr<Project>& current_project() const { return project_; }
    bool has_project() const { return project_ != nullptr; }
    bool is_project_modified() const { return project_ && project_->is_modified(); }
    const BrandColors& brand_colors() const { return brand_colors_; }

    std::shared_ptr<Project> create_new_project(std::optional<ProjectSettings> settings = std::nullopt);
    void load_project(std::shared_ptr<Project> project);
    bool close_project();
    void mark_project_modified();
    void mark_project_saved();

    // Coordinates may come loosely typed; a value that is not a number is reported.
    bool add_point(const DataValue& x, const DataValue& y, const DataValue& z, const QString& name = {},
                   const QString& description = {});
    int add_points(const std::vector<Point3DPtr>& points);
    bool remove_point(int index);
    bool update_point(int index, Point3DPtr point);
    int remove_points_in_bounds(double min_x, double min_y, double max_x, double max_y);
    void toggle_points_visibility(bool visible);
    std::optional<std::pair<Point3DPtr, int>> find_nearest_point(double x, double y,
                                                                 std::optional<double> max_distance = {});
    bool update_project_settings(const ProjectSettings& settings);
    std::optional<DataMap> get_project_statistics();
    std::optional<std::array<double, 6>> get_project_bounds();
    std::optional<ProjectValidation> validate_project();
    void update_mouse_coordinates(double x, double y);
    // The manager computes no surface: both report so as a warning and return false.
    bool build_tin_surface();
    bool build_contours();
    void clear_all_surfaces();

    void _emit_status_message(const QString& message, const QString& message_type = QStringLiteral("info"));

signals:
    void project_created();
    void project_loaded();
    void project_saved();
    void project_modified();
    void points_changed();
    void surfaces_changed();
    void contours_changed();
    void settings_changed();
    void status_message(const QString& message, const QString& message_type);
    void coordinates_updated(double x, double y);

private:
    bool require_project();

    std::shared_ptr<Project> project_;
    BrandColors brand_colors_;
};

} // namespace standalone
