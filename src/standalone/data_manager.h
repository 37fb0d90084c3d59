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

// Turns every face of positive or negative area counter-clockwise seen from above (z
// up), so that normals point up and every ring of the outputs winds one way. Faces of no
// area and faces naming a missing vertex stay as they are.
void wind_faces_counter_clockwise(DataSurface& surface);

// What made the last load fail: the file, the line (0 when the reason is not tied to
// one) and the reason as printed.
struct LoadFailure {
    QString file;
    int line = 0;
    QString reason;
};

class DataManager {
public:
    std::optional<std::vector<DataPointRow>> points;
    std::optional<DataSurface> tin;
    std::vector<std::vector<Vertex3>> contours;
    // Each a map: vertices under "points" ("coordinates" for DXF), kind under "type"
    // ("symbol_type" for DXF), name under "name" ("title" for DXF).
    std::vector<DataValue> symbols;

    // Set by a load that failed, cleared by one that succeeded.
    std::optional<LoadFailure> last_load_failure;

    // Replace `points` only when the whole file was read. TXT files are read as UTF-8,
    // else Windows-1251, else Latin-1, as the program's point import reads them.
    bool load_txt(const QString& path);
    // Labels are matched to the points read before them through a grid of 1 m cells.
    bool load_dxf(const QString& path);

    bool save_dxf(const QString& path) const;
    // These four need a surface: without one, false and no file.
    bool save_stl(const QString& path) const;
    bool save_obj(const QString& path) const;
    bool save_vtk(const QString& path) const;
    bool save_x3d(const QString& path) const;
    bool save_geojson(const QString& path) const;

    // Delaunay triangulation of the point rows' plan positions; every row is a vertex and
    // every face is wound counter-clockwise seen from above. False below 3 rows or when
    // the rows lie on one line (tin unchanged).
    bool build_tin();
    // Contour lines of the surface at the given step, traced and joined into whole lines
    // as the program's own contours are; false without a surface, for a step that is not
    // above 0, or above the level cap (contours unchanged).
    bool build_contours(double step);
};
