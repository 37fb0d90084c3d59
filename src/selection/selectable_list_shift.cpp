#include "selection/selectable_list_shift.h"

#include "canvas/workers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The handle begins with the view: width, height, scale, offset x, offset y (as bits).
constexpr std::size_t kOffsetX = 3, kOffsetY = 4;

double from_bits(std::uint64_t u)
{
    double d = 0.0;
    std::memcpy(&d, &u, sizeof(d));
    return d;
}

// The positions a shape has (the factories leave the others at their defaults, as a
// fresh build has them).
void move_object(SceneObject& o, const QPointF& step)
{
    const QString& s = o.shape;
    const bool line = s == QLatin1String("line"), round = s == QLatin1String("point") || s == QLatin1String("circle");
    const bool text = s == QLatin1String("text") || s == QLatin1String("dimension_text");
    const bool known = line || round || text || s == QLatin1String("polyline") || s == QLatin1String("polygon") ||
                       s == QLatin1String("dimension");
    if (line || !known) {
        o.p1 += step;
        o.p2 += step;
    }
    if (round || !known)
        o.center += step;
    if (text || !known)
        o.anchor += step;
    for (QPointF& p : o.points)
        p += step;
    for (QPointF& p : o.control_points)
        p += step;
    for (auto& [a, b] : o.segment_lines) {
        a += step;
        b += step;
    }
    if (o.text_pick) {
        auto pick = std::make_shared<DimensionTextPick>(*o.text_pick);
        pick->anchor += step;
        o.text_pick = std::move(pick);
    }
    if (o.selection_circle) {
        auto& [x, y, r] = *o.selection_circle;
        x += step.x();
        y += step.y();
    }
}

// Moved, then widened by far more than the move's rounding (a few units in the last place
// of the larger of the bound and the step).
void move_box(std::array<double, 4>& b, const QPointF& step)
{
    const auto slack = [](double v, double s) { return (std::abs(v) + std::abs(s) + 1.0) * 1e-12; };
    if (!(b[0] <= b[2]) || !(b[1] <= b[3]))
        return; // never picked: stays empty
    b[0] += step.x();
    b[1] += step.y();
    b[2] += step.x();
    b[3] += step.y();
    b[0] -= slack(b[0], step.x());
    b[1] -= slack(b[1], step.y());
    b[2] += slack(b[2], step.x());
    b[3] += slack(b[3], step.y());
}

} // namespace

std::optional<QPointF> selectable_pan_step(const SceneCacheHandle& before, const SceneCacheHandle& now)
{
    if (before.size() != now.size() || now.size() <= kOffsetY)
        return std::nullopt;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (i != kOffsetX && i != kOffsetY && before[i] != now[i])
            return std::nullopt;
    const double x0 = from_bits(before[kOffsetX]), x1 = from_bits(now[kOffsetX]);
    const double y0 = from_bits(before[kOffsetY]), y1 = from_bits(now[kOffsetY]);
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
        return std::nullopt;
    // Screen x grows with the x offset, screen y falls as the y offset grows.
    return QPointF(x1 - x0, -(y1 - y0));
}

void shift_selectable_objects(SelectableSceneObjects& list, QPointF step)
{
    std::vector<SceneObject>& objects = list.objects;
    auto& boxes = list.pick_boxes;
    const bool with_boxes = boxes.size() == objects.size();
    if (!with_boxes)
        boxes.clear();
    const std::size_t n = objects.size();
    const int threads = n < 20000 ? 1 : canvas_worker_count();
    run_on_workers(threads, [&](int t) {
        const std::size_t from = n * std::size_t(t) / std::size_t(threads);
        const std::size_t to = n * std::size_t(t + 1) / std::size_t(threads);
        for (std::size_t i = from; i < to; ++i) {
            move_object(objects[i], step);
            if (with_boxes)
                move_box(boxes[i], step);
        }
    });
}

std::shared_ptr<const SelectableSceneObjectMap> rebased_selectable_map(
    std::shared_ptr<const SelectableSceneObjectMap> before, std::shared_ptr<const SelectableSceneObjects> objects)
{
    if (!before)
        return nullptr;
    const std::size_t count = before->size();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> table;
    if (before.use_count() == 1)
        table = std::move(std::const_pointer_cast<SelectableSceneObjectMap>(before)->table_);
    else
        table = before->table_;
    return std::make_shared<const SelectableSceneObjectMap>(std::move(objects), std::move(table), count);
}
