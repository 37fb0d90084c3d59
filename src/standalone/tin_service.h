#pragma once
// Standalone TIN service: a Delaunay surface of survey points inside one boundary,
// contour lines of all the points over a 100 x 100 interpolation grid, and their DXF
// output. Failures are logged (category "teskar.standalone.tin", errors shown by
// default) and turned into results; nothing is thrown.
#include "model/data_value.h"
#include "standalone/standalone_io.h"

#include <QLoggingCategory>
#include <QString>

#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lc_standalone_tin)

class TINService {
public:
    using Triangle = std::vector<Vertex3>;
    using Line = std::vector<Vertex3>;

    // A point lies on a boundary vertex within this distance in x and in y (metres).
    static constexpr double kVertexTolerance = 1e-6;
    static constexpr int kGridNodes = 100;

    // points: maps with "x", "y", "z"; boundary implicitly closed. index_step is
    // accepted and not used.
    bool build_tin_surface(const std::vector<DataMap>& points, const std::vector<Vertex3>& boundary,
                           double contour_step = 1.0, double index_step = 5.0);
    std::vector<Triangle> get_triangles() const { return triangles_; }
    std::vector<Line> get_contours() const { return contours_; }
    std::vector<Vertex3> get_boundary_contour() const { return boundary_; }
    void clear();
    bool export_to_dxf(const QString& filename) const;
    DataMap get_statistics() const;

private:
    void build_contours(const std::vector<Vertex3>& points, double step);

    std::vector<Triangle> triangles_;
    std::vector<Line> contours_;
    std::vector<Vertex3> boundary_;
};

// Even-odd (ray casting) test of a plan position against a ring given without its
// closing vertex.
bool point_in_ring_even_odd(double x, double y, const std::vector<Vertex3>& ring);
