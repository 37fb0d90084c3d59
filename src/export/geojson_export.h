#pragma once
// GeoJSON for code: a builder that collects features, checks and rounds their
// coordinates and writes one FeatureCollection, and the model adapter that turns the
// project's lists into features in plan metres (x east, y north, z height).
#include "model/data_value.h"
#include "model/point.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class JsonEmitter;
class Project;

class GeoJSONExporter {
public:
    explicit GeoJSONExporter(std::optional<QString> author = std::nullopt, int coordinate_precision = 6,
                             std::optional<QString> crs = QStringLiteral("EPSG:4326"));

    // Coordinates as nested lists (or pairs) of numbers: one position for a Point, a list
    // of positions for a LineString, of rings for a Polygon, of polygons for a
    // MultiPolygon. False, and nothing appended, for a type outside those four or
    // coordinates of the wrong shape.
    bool add_feature(const QString& geometry_type, const DataValue& coordinates, const QString& layer,
                     const std::optional<QString>& type_name = std::nullopt,
                     const std::optional<QString>& name = std::nullopt, const DataMap& properties = DataMap());

    // The same from flat coordinates, three numbers (x, y, z) per position: a Point of
    // one, a LineString of all of them or a Polygon of one ring of them (an empty
    // type_name adds no "type"). The pattern layers add some 10^5 features of up to 65
    // positions this way, without a nested list per position.
    bool add_flat_feature(const QString& geometry_type, const double* xyz, std::size_t positions,
                          const QString& layer, const QString& type_name, const DataMap& properties = DataMap());

    bool _validate_coordinates(const QString& geometry_type, const DataValue& coordinates) const;
    DataValue _normalize_coordinates(const DataValue& coordinates) const;

    // Writes the collection (created, or emptied first); false on any failure. The
    // features stay collected.
    bool export_to_file(const QString& filepath) const;
    // The document as written.
    QByteArray document() const;
    void write_document(JsonEmitter& out) const;

    void clear() { features.clear(); }
    std::size_t get_feature_count() const { return features.size(); }

    // The coordinates flat and already rounded: a nested list per feature would cost
    // an allocation per number, and a large collection holds some 10^7 of them.
    struct Feature {
        QString geometry_type;
        std::vector<double> values;       // every position's numbers, in order
        std::vector<std::uint8_t> dims;   // numbers per position (2 or 3)
        std::vector<std::uint32_t> sizes; // lengths of the enclosing lists, outermost first
        DataMap properties;
        // The nested lists again (a position as a list of numbers).
        DataValue coordinates() const;
    };

    std::optional<QString> author;
    int coordinate_precision = 6;
    std::optional<QString> crs;
    std::vector<Feature> features;
};

// The project as a GeoJSON file, true when it was written; never throws. The
// metadata's "crs" names the project's local system (msk_name), null when it has none:
// the coordinates are plan metres, not WGS 84. An area or relief record that cannot be
// written (a point without coordinates), or a drawing element whose coordinates are not
// numbers, is left out alone and counted in skipped_records.
bool export_model_to_geojson(const Project& project, const QString& filepath, int* skipped_records = nullptr);

// Layer functions, each adding its features to the builder.
void _export_points(const Project& project, GeoJSONExporter& exporter);
void _export_contours(const Project& project, GeoJSONExporter& exporter);
void _export_contours_elevation(const Project& project, GeoJSONExporter& exporter);
void _export_tin(const Project& project, GeoJSONExporter& exporter);
void _export_structural_lines(const Project& project, GeoJSONExporter& exporter);
// The answer is the number of malformed elements left out.
int _export_draw_elements(const Project& project, GeoJSONExporter& exporter);
// The area and relief layers: each record whole or not at all; the answer is the number
// of records left out.
int _export_vegetation(const Project& project, GeoJSONExporter& exporter, double k);
int _export_ground_signs(const Project& project, GeoJSONExporter& exporter, double k);
void _export_grid(const Project& project, GeoJSONExporter& exporter, double k);

// k = max(1, survey-scale denominator) / 1000; 1 when the scale is not a number.
double geojson_scale_factor(const QString& survey_scale);

// The ring of a circle: `vertices` positions counter-clockwise from due east, then the
// first again.
DataValue geojson_circle_polygon(double cx, double cy, double z, double r, int vertices);

// Even-odd ray casting over the ring of survey points (east as x, north as y).
bool _point_in_poly(double px, double py, const std::vector<PointPtr>& contour);
