/*
 * Holds the view's items with their boxes and an id index, and turns survey coordinates into view
 * pixels. Boxes lie beside the items at the same positions, so adding, removing and clearing
 * change both lists and the index together. Three counters tell holders of derived data what went
 * stale, and the cached bounds rest on one of them. Coordinates stay in double until the local
 * origin has been subtracted; only then do they pass through the single-precision matrix. The
 * screen queries share that path: survey point, local point, clip space, pixels.
 */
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
    // An id the caller filled in is overwritten. Numbers are not reused, not even after clear(),
    // so an old id cannot come to name a newer item.
    item.id = next_id_++;
    std::optional<std::array<double, 6>> b = item.box();
    if (!origin_set_ && b) {
        // Whole numbers at the middle of the box in plan and at its bottom: x from 500000 to
        // 500101 gives 500050. Later items leave the origin alone, since coordinates already
        // handed out are relative to it.
        origin_ = {std::floor(((*b)[0] + (*b)[3]) / 2), std::floor(((*b)[1] + (*b)[4]) / 2), std::floor((*b)[2])};
        origin_set_ = true;
    }
    if (item.kind == ItemKind::line)
        ++lines_revision_;
    index_.emplace(item.id, items_.size());
    items_.push_back(std::move(item));
    boxes_.push_back(b);
    ++revision_;
    ++items_revision_;
    return items_.back().id;
}

void Scene3D::reindex()
{
    index_.clear();
    index_.reserve(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i)
        index_.emplace(items_[i].id, i);
}

bool Scene3D::remove(int id) { return remove_many({id}) > 0; }

int Scene3D::remove_many(const std::vector<int>& ids)
{
    std::vector<char> gone(items_.size(), 0);
    int found = 0;
    for (int id : ids) {
        const auto it = index_.find(id);
        // The mark also makes an id named twice count once.
        if (it != index_.end() && !gone[it->second]) {
            gone[it->second] = 1;
            ++found;
        }
    }
    if (!found)
        return 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (gone[i]) {
            if (items_[i].kind == ItemKind::line)
                ++lines_revision_;
            continue;
        }
        // An item still in its place is not moved onto itself, which could empty its vectors.
        if (out != i) {
            items_[out] = std::move(items_[i]);
            boxes_[out] = std::move(boxes_[i]);
        }
        ++out;
    }
    items_.resize(out);
    boxes_.resize(out);
    // Everything behind the first gap has moved, so the stored positions are rebuilt before anyone
    // looks up an id.
    reindex();
    ++revision_;
    ++items_revision_;
    return found;
}

void Scene3D::clear()
{
    items_.clear();
    boxes_.clear();
    index_.clear();
    origin_ = {0, 0, 0};
    origin_set_ = false;
    // The counters go on rather than back to 0, so a number remembered from before the clearing
    // cannot match again by chance.
    ++revision_;
    ++lines_revision_;
    ++items_revision_;
}

const SceneItem* Scene3D::item(int id) const
{
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &items_[it->second];
}

const std::optional<std::array<double, 6>>* Scene3D::box_of(int id) const
{
    const auto it = index_.find(id);
    return it == index_.end() ? nullptr : &boxes_[it->second];
}

void Scene3D::set_color(int id, const Rgba& color)
{
    const auto it = index_.find(id);
    if (it == index_.end())
        return;
    items_[it->second].color = color;
    ++revision_;
}

std::optional<std::array<double, 6>> Scene3D::local_bounds() const
{
    // The cached revision starts at -1 and the scene's at 0, so the first call computes.
    if (bounds_revision_ == revision_)
        return bounds_;
    std::optional<std::array<double, 6>> all;
    for (const auto& b : boxes_) {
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
    bounds_ = all;
    bounds_revision_ = revision_;
    return all;
}

void Scene3D::zoom(double factor)
{
    // A factor of 2 halves the distance, 1000 to 500. Zero, negative and non-finite factors are
    // ignored, and the lower limit keeps the eye off the centre.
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
    // A sphere round the box touches the edges of the view cone at radius / sin(fov / 2); pi / 360
    // halves the angle and turns it into radians. A flat box of 300 x 400 has radius 250 and, at
    // 45 degrees, gives about 653, or 686 with the margin. A single point has radius 0 and gets
    // distance 1.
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
    // The near and far planes follow the distance, 1 and 100000 at 1000, so the centre stays
    // between them at every zoom. An empty view counts as one pixel.
    projection.perspective(float(camera.fov), float(std::max(w, 1)) / float(std::max(h, 1)), d * 1e-3f, d * 100.0f);
    view.lookAt(eye, center, QVector3D(0, 0, 1));
    return projection * view;
}

namespace {

// A local point in view pixels, or nothing behind the eye.
std::optional<QPointF> project(const QMatrix4x4& vp, const Vertex3& local, int w, int h)
{
    const QVector4D clip = vp * QVector4D(float(local[0]), float(local[1]), float(local[2]), 1.0f);
    // Dividing by a negative w would mirror a point behind the eye into the view.
    if (clip.w() <= 0)
        return std::nullopt;
    const double x = clip.x() / clip.w(), y = clip.y() / clip.w();
    // Clip y points up and view y down: (0, 0.5) in a view of 800 x 600 becomes (400, 150).
    return QPointF((x + 1.0) * 0.5 * w, (1.0 - y) * 0.5 * h);
}

double segment_distance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double l2 = dx * dx + dy * dy;
    // A segment of no length is measured as its point a.
    double t = l2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

} // namespace

std::optional<QPointF> Scene3D::to_screen(const Vertex3& p, int w, int h) const
{
    return project(view_projection(w, h), {p[0] - origin_[0], p[1] - origin_[1], p[2] - origin_[2]}, w, h);
}

std::optional<QRectF> Scene3D::screen_rect(int id, int w, int h) const
{
    return screen_rect(id, view_projection(w, h), w, h);
}

std::optional<QRectF> Scene3D::screen_rect(int id, const QMatrix4x4& vp, int w, int h) const
{
    const auto* b = box_of(id);
    // A null pointer means no such item, an empty box an item without points.
    if (!b || !*b)
        return std::nullopt;
    const std::array<double, 6>& box = **b;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks the low or high side of one axis: corner 5 is xmax,
        // ymin, zmax.
        const Vertex3 p{box[corner & 1 ? 3 : 0] - origin_[0], box[corner & 2 ? 4 : 1] - origin_[1],
                        box[corner & 4 ? 5 : 2] - origin_[2]};
        const std::optional<QPointF> q = project(vp, p, w, h);
        if (!q)
            return std::nullopt; // a box reaching behind the eye has no rectangle
        x0 = std::min(x0, q->x()), x1 = std::max(x1, q->x()), y0 = std::min(y0, q->y()), y1 = std::max(y1, q->y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

std::optional<double> Scene3D::screen_distance(int id, const QPointF& position, const QMatrix4x4& vp, int w, int h) const
{
    const SceneItem* s = item(id);
    if (!s || s->points.empty())
        return std::nullopt;
    std::optional<double> best;
    std::optional<QPointF> prev;
    for (const Vertex3& p : s->points) {
        const std::optional<QPointF> q = project(vp, {p[0] - origin_[0], p[1] - origin_[1], p[2] - origin_[2]}, w, h);
        if (q) {
            // The first point, and one following a point behind the eye, has no segment to measure
            // and counts by itself.
            const double d = prev ? segment_distance(position, *prev, *q) : std::hypot(position.x() - q->x(), position.y() - q->y());
            if (!best || d < *best)
                best = d;
        }
        // Storing an empty result too breaks the line there, so no segment is drawn across the
        // gap.
        prev = q;
    }
    return best;
}

} // namespace standalone
