#pragma once
// The canvas's world-to-screen record of one frame, and a one-slot render cache.
#include "model/point.h"

#include <QPointF>
#include <QTransform>

#include <any>
#include <functional>
#include <vector>

struct SceneState {
    bool valid = false;
    // The main window's survey-point list when the extent came from survey points.
    const std::vector<PointPtr>* points = nullptr;
    double min_east = 0.0;
    double max_east = 0.0;
    double min_north = 0.0;
    double max_north = 0.0;
    double east_range = 1.0;
    double north_range = 1.0;
    double scale = 1.0;
    double base_scale = 1.0;
    double padding = 50.0;
    int width = 0;
    int height = 0;
    double offset_x = 0.0;
    double offset_y = 0.0;

    QPointF to_screen_coords(double east, double north) const
    {
        return QPointF(padding + (east - min_east) * scale + offset_x,
                       height - (padding + (north - min_north) * scale + offset_y));
    }
    QPointF to_screen_point(const Point& p) const { return to_screen_coords(p.east, p.north); }
    // Screen positions of the points that are there (null entries are skipped).
    std::vector<QPointF> to_screen_points(const std::vector<PointPtr>& pts) const
    {
        std::vector<QPointF> s;
        s.reserve(pts.size());
        for (const PointPtr& p : pts)
            if (p)
                s.push_back(to_screen_point(*p));
        return s;
    }
    QTransform transform() const
    {
        QTransform t;
        t.translate(padding + offset_x, height - padding - offset_y);
        t.scale(scale, -scale);
        t.translate(-min_east, -min_north);
        return t;
    }
};

// Rebuilds its payload only when the caller's handle changes. A builder that throws
// leaves the slot empty (no handle, no payload).
template <typename Handle, typename Payload>
class LayerCache {
public:
    const Payload& update(const Handle& h, const std::function<Payload()>& builder)
    {
        if (!has_handle_ || !(handle_ == h)) {
            // A failed build leaves the slot empty, so the next call builds again instead
            // of serving the payload of the previous handle under the new one.
            invalidate();
            payload_ = builder();
            handle_ = h;
            has_handle_ = true;
        }
        return payload_;
    }
    // Changes the payload in place to the one of `h`; f(payload) returns false, leaving it
    // as it was, when it cannot. False without a payload.
    template <typename F>
    bool patch(const Handle& h, F&& f)
    {
        if (!has_handle_ || !f(payload_))
            return false;
        handle_ = h;
        return true;
    }
    void invalidate()
    {
        handle_ = Handle();
        has_handle_ = false;
        payload_ = Payload();
    }
    bool has_handle() const { return has_handle_; }
    const Handle& handle() const { return handle_; }
    const Payload& payload() const { return payload_; }

private:
    Handle handle_{};
    bool has_handle_ = false;
    Payload payload_{};
};
