#pragma once
// Which survey points and contour lines a click can reach, found without making their scene
// objects: a grid of the points' plan positions with a bound of each label's length, and
// the plan box of every contour line. The pick then makes the objects of those few records
// only (CanvasScene::_build_selectable_groups with a SelectableSubset) and measures them as
// it measures the whole list, so that it picks the same object. Widget-free.
#include "model/scene_state.h"

#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct ElevationContour;
struct PointsCacheEntry;


// The records whose objects a partial build makes, each list in build order; `others`
// also makes every group that has no index (structural lines, drawing elements, symbols,
// signs, boundaries).
struct SelectableSubset {
    std::vector<std::uint32_t> points;                              // positions in the points cache
    std::vector<std::pair<std::uint32_t, std::uint32_t>> contours;  // (level, polyline)
    bool others = false;
};

// What a point's label looks like on screen at the view of one pick: the plain label's
// font size, an upper bound of one character's advance, the advance of the separator and
// where its anchor lies from the point.
struct LabelReach {
    bool labels = false;
    double font_px = 4.0;
    double char_advance = 4.0;
    double separator = 0.0;
    QPointF anchor_delta;
};

class ScenePickIndex {
public:
    struct Labels {
        bool name = false, height = false, desc = false;
        // A label laid out otherwise than the plain one (an offset, a style, an edit): its
        // point is a candidate of every pick.
        std::function<bool(const QString& name)> custom;
        // A height the label takes from the surface (not the point's own).
        std::function<bool(const Point&)> surface_height;
    };
    void build(const std::vector<PointsCacheEntry>& entries, const std::vector<ElevationContour>& contours,
               const Labels& labels);

    // Every point whose point or label may lie within `reach_px` (the pick radius) of the
    // click, in cache order.
    std::vector<std::uint32_t> points_near(const std::vector<PointsCacheEntry>& entries, const SceneState& state,
                                           const QPointF& click, const LabelReach& label, double reach_px) const;
    // Every line of `contours` (the ones the index was built from) that may come within
    // `reach_px` of the click, in order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> contours_near(const std::vector<ElevationContour>& contours,
                                                                       const SceneState& state, const QPointF& click,
                                                                       double reach_px) const;
    // The points of these names, in cache order. The last answer is kept: a selection
    // asks it again at every frame of a moving view.
    std::vector<std::uint32_t> points_named(const std::vector<PointsCacheEntry>& entries,
                                            const std::vector<QString>& names) const;

private:
    struct PointFacts {
        std::uint32_t name_hash = 0;
        std::uint16_t chars = 0;  // UTF-16 units of the label's parts together
        std::uint8_t lines = 1;   // most lines of one part
        bool always = false;      // custom label, position not finite or a bound overflowed
    };
    struct ContourBox {
        std::uint32_t level, polyline;
        double x0, y0, x1, y1;
    };
    struct Extent;
    Extent read_points(const std::vector<PointsCacheEntry>& entries, const Labels& labels);
    void place_points(const std::vector<PointsCacheEntry>& entries, const Extent& extent);
    void box_contours(const std::vector<ElevationContour>& contours);
    double label_width(const LabelReach& label, int chars) const;
    bool point_reaches(const PointFacts& f, const QPointF& p, const QPointF& click, const LabelReach& label,
                       double reach_px) const;

    std::vector<PointFacts> facts_;
    std::vector<std::uint32_t> always_;
    int max_chars_ = 0, max_lines_ = 1;
    // Cells of the finite positions: cell c holds items_[starts_[c] .. starts_[c + 1]).
    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    int columns_ = 0, rows_ = 0;
    std::vector<std::uint32_t> starts_, items_;
    std::vector<ContourBox> contour_boxes_;
    mutable std::vector<QString> named_for_;
    mutable std::vector<std::uint32_t> named_;
    mutable const std::vector<PointsCacheEntry>* named_entries_ = nullptr;
    mutable std::size_t named_entries_size_ = 0;
};
