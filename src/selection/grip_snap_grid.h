#pragma once
// The grips a drag may snap to, bucketed by screen cell once at the press so that every
// move looks at the few cells around the cursor instead of every object of the plan.
#include <QPointF>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

class GripSnapGrid {
public:
    explicit GripSnapGrid(double cell_px = 16.0) : cell_(cell_px) {}
    void add(QPointF screen);
    std::size_t size() const { return grips_.size(); }
    struct Hit {
        QPointF screen;
        double distance = 0.0;
    };
    // The nearest grip within limit px (on equal distance the one added later).
    std::optional<Hit> nearest(QPointF pos, double limit) const;

private:
    std::int64_t cell_key(std::int64_t cx, std::int64_t cy) const { return (cx << 32) ^ (cy & 0xffffffff); }
    double cell_;
    std::vector<QPointF> grips_;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> cells_;
};
