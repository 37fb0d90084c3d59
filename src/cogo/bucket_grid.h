#pragma once
// Plan items (points or boxes) bucketed in square cells, so that a search near a position
// looks at the few items around it instead of every item. Stationing uses it for the
// segment a station lies on and the station nearest to a vertex.
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class BucketGrid {
public:
    explicit BucketGrid(double cell) : cell_(cell > 0.0 ? cell : 1.0) {}

    void insert_point(int id, const QPointF& p);
    // A box over more than a few dozen cells is kept apart and offered to every query.
    void insert_box(int id, const QRectF& box);
    // Ids (ascending, each once) of the items whose cells meet the square p +- reach.
    std::vector<int> query(const QPointF& p, double reach) const;
    // The point item nearest to p (positions[id] is item id), the lowest id of equals;
    // nothing when no point was inserted.
    std::optional<int> nearest(const QPointF& p, const std::vector<QPointF>& positions) const;

private:
    std::int64_t cell_of(double v) const;
    static std::int64_t key(std::int64_t ix, std::int64_t iy) { return (ix << 32) ^ (iy & 0xffffffffLL); }
    void add(std::int64_t ix, std::int64_t iy, int id);
    const std::vector<int>* bucket(std::int64_t ix, std::int64_t iy) const;

    double cell_;
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
    std::vector<int> wide_;
    bool any_point_ = false;
    std::int64_t min_x_ = 0, max_x_ = 0, min_y_ = 0, max_y_ = 0;
};
