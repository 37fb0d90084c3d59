#pragma once
// Data holder and file gateway of the standalone shell: points read from TXT and DXF,
// one triangulated surface, contour lines and symbol entries, written to DXF, STL,
// OBJ, VTK, X3D and GeoJSON. Every operation answers true or false and never throws;
// a failure is one English line on the standard output.
#include "model/data_value.h"
#include "standalone/standalone_io.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

struct DataPointRow {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    QString name;
    QString description;
};

struct DataSurface {
    std::vector<Vertex3> vertices;
    std::vector<std::array<int, 3>> faces; // vertex positions from 0
};

class DataManager {
public:
    std::optional<std::vector<DataPointRow>> points;
    std::optional<DataSurface> tin;
    std::vector<std::vector<Vertex3>> contours;
    // Each a map: vertices under "points" ("coordinates" for DXF), kind under "type"
    // ("symbol_type" for DXF), name under "name" ("title" for DXF).
    std::vector<DataValue> symbols;

    // Replace `points` only when the whole file was read.
    bool load_txt(const QString& path);
    bool load_dxf(const QString& path);

    bool save_dxf(const QString& path) const;
    // These four need a surface: without one, false and no file.
    bool save_stl(const QString& path) const;
    bool save_obj(const QString& path) const;
    bool save_vtk(const QString& path) const;
    bool save_x3d(const QString& path) const;
    bool save_geojson(const QString& path) const;

    // Delaunay triangulation of the point rows' plan positions; every row is a vertex.
    // False below 3 rows or when the rows lie on one line (tin unchanged).
    bool build_tin();
    // Contour lines of the surface at the given step; false without a surface, for a
    // step that is not above 0, or above the level cap (contours unchanged).
    bool build_contours(double step);
};
