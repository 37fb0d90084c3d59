#pragma once
// Nearest survey point to a canvas pixel. Distances are measured in screen pixels
// through the canvas mapping (SceneState), the same one the painters use, so a
// click snaps to the point exactly where it is drawn. A uniform grid over plan
// coordinates keeps a query near O(1): the canvas mapping scales both axes alike,
// so a pixel radius is a plan radius of r / scale.
#include "model/point.h"
#include "model/scene_state.h"

#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

struct SnapHit {
    PointPtr point;           // null when no point lies within the radius
    double distance = 0.0;    // pixels; meaningful only with a point
    std::size_t index = 0;    // position in the point list
};

// Reference search: every point in list order, the first of equal distances wins.
std::optional<SnapHit> nearest_point_linear(const std::vector<PointPtr>& points, const SceneState& state,
                                            QPointF screen_pos, double radius_px,
                                            const Point* exclude = nullptr);

class SurveyPointSnapIndex {
public:
    // Handle of the point list the index was built for; callers compare it with the
    // current one and rebuild when it differs.
    struct Handle {
        std::uint64_t generation = 0;
        std::size_t size = 0;
        std::uint64_t revision = 0;
        bool operator==(const Handle& o) const
        {
            return generation == o.generation && size == o.size && revision == o.revision;
        }
    };

    void build(const std::vector<PointPtr>& points, const Handle& handle);
    void clear();
    bool built_for(const Handle& h) const { return built_ && handle_ == h; }

    // Same result as nearest_point_linear over the list as it was when the index was
    // built (ties broken by list order). Points moved in place since then are seen at
    // their old place: bump the handle's revision after such edits.
    // Without a point within the radius the hit has a null point.
    SnapHit nearest(const SceneState& state, QPointF screen_pos, double radius_px,
                    const Point* exclude = nullptr) const;

    std::size_t size() const { return items_.size(); }

private:
    struct Item {
        double east;
        double north;
        std::size_t index;
    };
    void consider(const Item& it, const SceneState& state, QPointF pos, double radius_px,
                  const Point* exclude, SnapHit& best, const Point*& best_raw) const;

    bool built_ = false;
    Handle handle_{};
    std::vector<PointPtr> points_;     // keeps the points alive while indexed
    std::vector<Item> items_;          // sorted by cell
    std::vector<std::uint32_t> cell_start_; // cols*rows + 1 offsets into items_
    std::vector<Item> overflow_;       // points with non-finite coordinates
    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    int cols_ = 0, rows_ = 0;
};
