#include "standalone/gui/scene3d.h"

#include <QVector3D>
#include <QVector4D>

#include <algorithm>
#include <cmath>

namespace standalone {

std::optional<std::array<double, 6>> SceneItem::box() const
{
    if (points.empty())
        return std::nullopt;
    std::array<double, 6> b{points[0][0], points[0][1], points[0][2], points[0][0], points[0][1], points[0][2]};
    for (const Vertex3& p : points)
        for (int k = 0; k < 3; ++k) {
            b[std::size_t(k)] = std::min(b[std::size_t(k)], p[std::size_t(k)]);
            b[std::size_t(k) + 3] = std::max(b[std::size_t(k) + 3], p[std::size_t(k)]);
        }
    return b;
}

int Scene3D::add(SceneItem item)
{
    item.id = next_id_++;
    if (!origin_set_ && !item.points.empty()) {
        if (const auto b = item.box())
            origin_ = {std::floor(((*b)[0] + (*b)[3]) / 2), std::floor(((*b)[1] + (*b)[4]) / 2), std::floor((*b)[2])};
        origin_set_ = true;
    }
    items_.push_back(std::move(item));
    ++revision_;
    return items_.back().id;
}

bool Scene3D::remove(int id)
{
    const auto it = std::find_if(items_.begin(), items_.end(), [id](const SceneItem& s) { return s.id == id; });
    if (it == items_.end())
        return false;
    items_.erase(it);
    ++revision_;
    return true;
}

void Scene3D::clear()
{
    items_.clear();
    origin_ = {0, 0, 0};
    origin_set_ = false;
    ++revision_;
}

const SceneItem* Scene3D::item(int id) const
{
    for (const SceneItem& s : items_)
        if (s.id == id)
            return &s;
    return nullptr;
}

void Scene3D::set_color(int id, const Rgba& color)
{
    for (SceneItem& s : items_)
        if (s.id == id) {
            s.color = color;
            ++revision_;
        }
}

std::optional<std::array<double, 6>> Scene3D::local_bounds() const
{
    std::optional<std::array<double, 6>> all;
    for (const SceneItem& s : items_) {
        const auto b = s.box();
        if (!b)
            continue;
        if (!all) {
            all = *b;
            continue;
        }
        for (std::size_t k = 0; k < 3; ++k) {
            (*all)[k] = std::min((*all)[k], (*b)[k]);
            (*all)[k + 3] = std::max((*all)[k + 3], (*b)[k + 3]);
        }
    }
    if (all)
        for (std::size_t k = 0; k < 3; ++k) {
            (*all)[k] -= origin_[k];
            (*all)[k + 3] -= origin_[k];
        }
    return all;
}

void Scene3D::zoom(double factor)
{
    if (factor > 0 && std::isfinite(factor))
        camera.distance = std::max(camera.distance / factor, 1e-3);
}

void Scene3D::fit_all()
{
    const auto b = local_bounds();
    if (!b)
        return;
    camera.center = {((*b)[0] + (*b)[3]) / 2, ((*b)[1] + (*b)[4]) / 2, ((*b)[2] + (*b)[5]) / 2};
    const double radius = 0.5 * std::hypot((*b)[3] - (*b)[0], (*b)[4] - (*b)[1], (*b)[5] - (*b)[2]);
    camera.distance = std::max(radius / std::sin(camera.fov * M_PI / 360.0) * 1.05, 1.0);
}

QMatrix4x4 Scene3D::view_projection(int w, int h) const
{
    const double el = camera.elevation * M_PI / 180.0, az = camera.azimuth * M_PI / 180.0;
    const QVector3D center(float(camera.center[0]), float(camera.center[1]), float(camera.center[2]));
    const QVector3D eye = center + float(camera.distance) * QVector3D(float(std::cos(el) * std::cos(az)),
                                                                      float(std::cos(el) * std::sin(az)),
                                                                      float(std::sin(el)));
    QMatrix4x4 projection, view;
    const float d = float(camera.distance);
    projection.perspective(float(camera.fov), float(std::max(w, 1)) / float(std::max(h, 1)), d * 1e-3f, d * 100.0f);
    view.lookAt(eye, center, QVector3D(0, 0, 1));
    return projection * view;
}

std::optional<QPointF> Scene3D::to_screen(const Vertex3& p, int w, int h) const
{
    const QVector4D clip = view_projection(w, h) * QVector4D(float(p[0] - origin_[0]), float(p[1] - origin_[1]),
                                                              float(p[2] - origin_[2]), 1.0f);
    if (clip.w() <= 0)
        return std::nullopt;
    const double x = clip.x() / clip.w(), y = clip.y() / clip.w();
    return QPointF((x + 1.0) * 0.5 * w, (1.0 - y) * 0.5 * h);
}

std::optional<QRectF> Scene3D::screen_rect(int id, int w, int h) const
{
    const SceneItem* s = item(id);
    if (!s)
        return std::nullopt;
    const auto b = s->box();
    if (!b)
        return std::nullopt;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int corner = 0; corner < 8; ++corner) {
        const Vertex3 p{(*b)[corner & 1 ? 3 : 0], (*b)[corner & 2 ? 4 : 1], (*b)[corner & 4 ? 5 : 2]};
        const std::optional<QPointF> q = to_screen(p, w, h);
        if (!q)
            return std::nullopt; // a box reaching behind the eye has no rectangle
        x0 = std::min(x0, q->x()), x1 = std::max(x1, q->x()), y0 = std::min(y0, q->y()), y1 = std::max(y1, q->y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

} // namespace standalone
