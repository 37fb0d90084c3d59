#pragma once
// The content of the standalone shell's 3D view, apart from any drawing: items
// (markers, mesh, line, filled polygon, grid, axes) in survey coordinates, a turntable
// camera looking at them, and the projection of an item's box onto the view.
#include "standalone/standalone_io.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

namespace standalone {

enum class ItemKind { markers, mesh, line, polygon, grid, axes };

using Rgba = std::array<float, 4>; // red, green, blue, alpha from 0 to 1

struct SceneItem {
    int id = 0;
    ItemKind kind = ItemKind::markers;
    std::vector<Vertex3> points;             // survey coordinates
    std::vector<std::array<int, 3>> faces;   // a mesh's triangles, positions in points
    Rgba color{1, 1, 1, 1};
    float size = 1.0f;                       // marker size in pixels
    bool pickable = false;

    // (xmin, ymin, zmin, xmax, ymax, zmax), or nothing without points.
    std::optional<std::array<double, 6>> box() const;
};

// Turntable: the eye circles the centre at `distance`, `elevation` degrees above the
// plane, `azimuth` degrees round it; z is up.
struct TurntableCamera {
    double fov = 45.0;
    double distance = 1000.0;
    double elevation = 30.0;
    double azimuth = 45.0;
    Vertex3 center{0, 0, 0}; // local coordinates
};

// Items are kept in the order they came and found by id through a hash: a survey's
// contours are 10^5 items, and a lookup per item per frame must not walk the list.
class Scene3D {
public:
    TurntableCamera camera;

    // Returns the item's id; the first item with points fixes the local origin.
    int add(SceneItem item);
    bool remove(int id);
    // Removes every item named, in one pass over the list; returns how many were there.
    int remove_many(const std::vector<int>& ids);
    void clear();
    const SceneItem* item(int id) const;
    const std::vector<SceneItem>& items() const { return items_; }
    void set_color(int id, const Rgba& color);
    // The item's box as computed when it came, or nothing (no item, no points).
    const std::optional<std::array<double, 6>>* box_of(int id) const;

    // Buffers hold coordinates minus this, so that survey coordinates keep their
    // precision in single-precision floats.
    const Vertex3& origin() const { return origin_; }
    // The box of every item with points, local coordinates.
    std::optional<std::array<double, 6>> local_bounds() const;
    // Changes whenever an item comes, goes or changes colour.
    int revision() const { return revision_; }
    // Changes whenever a line item comes or goes (not on a new colour).
    int lines_revision() const { return lines_revision_; }
    // Changes whenever any item comes or goes, moving items to other positions.
    int items_revision() const { return items_revision_; }

    void zoom(double factor);
    // Centres the camera on all items and backs off until they fit.
    void fit_all();

    // Local coordinates to the view's clip space for a view of w x h pixels.
    QMatrix4x4 view_projection(int w, int h) const;
    // A survey point in view pixels (origin top left), or nothing behind the eye.
    std::optional<QPointF> to_screen(const Vertex3& p, int w, int h) const;
    // The screen rectangle of the eight corners of an item's box, or nothing.
    std::optional<QRectF> screen_rect(int id, int w, int h) const;
    std::optional<QRectF> screen_rect(int id, const QMatrix4x4& view_projection, int w, int h) const;
    // The distance in pixels from a view position to the item's line as drawn (its
    // points joined in order), or nothing when no part of it lies before the eye.
    std::optional<double> screen_distance(int id, const QPointF& position, const QMatrix4x4& view_projection, int w,
                                          int h) const;

private:
    void reindex();

    std::vector<SceneItem> items_;
    std::vector<std::optional<std::array<double, 6>>> boxes_; // beside items_
    std::unordered_map<int, std::size_t> index_;              // id to position in items_
    Vertex3 origin_{0, 0, 0};
    bool origin_set_ = false;
    int next_id_ = 1;
    int revision_ = 0;
    int lines_revision_ = 0;
    int items_revision_ = 0;
    mutable int bounds_revision_ = -1;
    mutable std::optional<std::array<double, 6>> bounds_;
};

} // namespace standalone
