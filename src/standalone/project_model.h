#pragma once
// The standalone project: validated settings, the point collection and four further
// lists that this layer only counts and clears, with statistics, a validation report
// and a document form.
#include "model/data_value.h"
#include "standalone/point_model.h"

#include <QString>
#include <QStringList>

#include <optional>

// The standalone model lives in its own namespace: the application has a Project too.
namespace standalone {

struct ProjectSettings {
    QString name = QStringLiteral("Новый проект");
    QString location;
    std::int64_t scale = 1000;
    double contour_step = 1.0;
    std::int64_t thick_contour_step = 5;
    double kriging_alpha = 0.5;

    // Throws DataError with the message of the first failing rule
    // (scale, contour step, index step, blending coefficient).
    void validate() const;
    double thick_contour_interval() const { return contour_step * static_cast<double>(thick_contour_step); }

    DataMap to_dict() const;
    // Missing keys take their defaults; an unknown key or a value of the wrong kind
    // throws DataError; the result passes validate().
    static ProjectSettings from_dict(const DataMap& d);
};

struct ProjectValidation {
    QStringList errors;
    QStringList warnings;
};

class Project {
public:
    explicit Project(std::optional<ProjectSettings> settings = std::nullopt);

    ProjectSettings settings;
    PointCollection points;
    DataList surfaces;
    DataList contours;
    DataList structural_lines;
    DataList terrain_symbols;
    QString version = QStringLiteral("1.0.0");

    const std::optional<QString>& file_path() const { return file_path_; }
    // A non-empty path also sets settings.location to its parent folder.
    void set_file_path(std::optional<QString> path);
    // The file name without its last extension when a path is set, else settings.name.
    QString project_name() const;

    bool is_modified() const { return modified_; }
    void mark_modified() { modified_ = true; }
    void mark_saved() { modified_ = false; }

    DataMap get_statistics() const;
    void clear_all_data();
    bool has_data() const;
    ProjectValidation validate() const;
    // "Project 'name': 3 points, 0 surfaces, scale 1:1000".
    QString to_string() const;

    DataMap to_dict() const;
    // Throws DataError for bad settings, a point without x, y or z, or a coordinate
    // that is not a number.
    static Project from_dict(const DataMap& d);

private:
    std::optional<QString> file_path_;
    bool modified_ = false;
};

} // namespace standalone
