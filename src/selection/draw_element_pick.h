#pragma once
// The drawing element nearest to a screen position, measured in screen pixels to the
// element's drawn geometry by its type (segments, rings, text anchors, annotation
// parts), each type with its own reach. The plain scan measures every element; the
// index keeps a grid of the elements' reach boxes in plan metres so that a hover
// measures only the few elements near the cursor. Both give the same element: the
// smallest distance, of equal distances the one earlier in the list.
#include "model/draw_element.h"
#include "model/scene_state.h"

#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace draw_element_pick {

// The base reach in pixels; texts and annotation marks reach further.
constexpr double kPickRadiusPx = 30.0;

// One part of an element's geometry in plan metres (east, north).
struct PickShape {
    enum Kind { segment, point, ring, rect } kind = point;
    QPointF a, b;   // segment ends; the point; the ring's centre; the rectangle's corners
    double r = 0.0; // ring radius in metres
    // A point counts only within max(limit_px, limit_m * scale) pixels.
    double limit_px = -1.0, limit_m = 0.0;
};

// An element as its parts and its reach: accepted within max(accept_px, accept_m * scale).
struct PickGeometry {
    std::vector<PickShape> shapes;
    double accept_px = kPickRadiusPx;
    double accept_m = 0.0;
    void clear()
    {
        shapes.clear();
        accept_px = kPickRadiusPx;
        accept_m = 0.0;
    }
};

// The parts of a visible element of a type the pick knows; false for other types, for
// hidden elements and for data that can't be read. k = survey-scale denominator / 1000.
bool pick_geometry(const DrawElement& element, double k, PickGeometry& out);
// Distance in pixels when the element is accepted at screen position pos.
std::optional<double> pick_distance(const PickGeometry& g, const SceneState& view, const QPointF& pos);

struct PickHit {
    int index = -1;
    double distance_px = 0.0;
};
// Every element measured; nothing without a valid view.
std::optional<PickHit> find_nearest_by_scan(const std::vector<DrawElementPtr>& elements, const SceneState& view,
                                            const QPointF& pos, double k);

// The grid of reach boxes. A box holds the element's parts widened by the reach that
// grows with the plan (text widths); the pixel reach, at most 2 * kPickRadiusPx, widens
// the query instead.
class DrawElementPickIndex {
public:
    // What the grid was built from: rebuild when any of these changes.
    struct Handle {
        std::uint64_t generation = 0;
        std::size_t size = 0;
        std::uint64_t revision = 0;
        double k = 0.0;
        bool operator==(const Handle& o) const
        {
            return generation == o.generation && size == o.size && revision == o.revision && k == o.k;
        }
    };
    void rebuild(const std::vector<DrawElementPtr>& elements, double k, const Handle& handle);
    bool built_for(const Handle& h) const { return built_ && handle_ == h; }
    // Same answer as find_nearest_by_scan over the list the grid was built from.
    std::optional<PickHit> find_nearest(const std::vector<DrawElementPtr>& elements, const SceneState& view,
                                        const QPointF& pos) const;
    std::size_t cell_count() const { return cell_start_.empty() ? 0 : cell_start_.size() - 1; }

private:
    void _collect(double e0, double n0, double e1, double n1, std::vector<int>& out) const;
    void _fill_cells(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs);

    bool built_ = false;
    Handle handle_;
    double k_ = 1.0;
    double origin_e_ = 0.0, origin_n_ = 0.0, cell_ = 1.0;
    int cols_ = 0, rows_ = 0;
    std::vector<QRectF> boxes_; // per element; empty when it can't be picked
    std::vector<std::uint32_t> cell_start_, cell_items_;
    std::vector<int> wide_; // boxes over too many cells, measured on every query
    mutable std::vector<std::uint32_t> stamp_;
    mutable std::uint32_t epoch_ = 0;
};

} // namespace draw_element_pick
