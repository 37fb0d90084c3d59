/*
 * Finds the edge shared by exactly two triangles that lies nearest to a screen position, and
 * reports it by signal. EdgePickWorker holds the input of one search; its run passes it to
 * pick_interior_edge and emits either the result or an error text. Edges are compared in their
 * original coordinates but measured after the transform, so distances and tolerance are in screen
 * units. A non-empty candidate list is measured directly; otherwise the edges are worked out from
 * the triangles.
 */
#include "canvas/edge_pick_worker.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <unordered_map>

namespace {

// Qt needs the type registered before a queued signal can carry it between threads; this happens
// during static initialisation.
const int kMetaTypeId = qRegisterMetaType<EdgePickResult>("EdgePickResult");

// Orders by x, then y, so that an edge gets the same key whichever way round a triangle lists its
// ends.
bool ascending(const QPointF& a, const QPointF& b)
{
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
}

struct EdgeKey {
    double x0, y0, x1, y1;
    // The comparison is exact: two triangles share an edge only if their corner coordinates are
    // equal to the last bit.
    bool operator==(const EdgeKey& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& k) const
    {
        std::size_t h = std::hash<double>()(k.x0);
        for (double v : {k.y0, k.x1, k.y1})
            h = h * 1000003u ^ std::hash<double>()(v);
        return h;
    }
};

// A cheap test before the exact distance. The box is widened by the tolerance, so it does not
// reject a segment that is within reach.
bool box_holds(const QPointF& c, double x0, double x1, double y0, double y1, double tol)
{
    return c.x() >= std::min(x0, x1) - tol && c.x() <= std::max(x0, x1) + tol && c.y() >= std::min(y0, y1) - tol &&
           c.y() <= std::max(y0, y1) + tol;
}

} // namespace

double point_segment_distance(const QPointF& c, const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double len2 = dx * dx + dy * dy;
    // Both ends coincide, so the distance to that one point is used and the division by zero is
    // avoided.
    if (len2 <= 0.0)
        return std::hypot(c.x() - a.x(), c.y() - a.y());
    double t = ((c.x() - a.x()) * dx + (c.y() - a.y()) * dy) / len2;
    // Clamping keeps the nearest point on the segment. For a = (0, 0), b = (10, 0), c = (13, 4), t
    // falls from 1.3 to 1 and the distance is 5.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(c.x() - (a.x() + t * dx), c.y() - (a.y() + t * dy));
}

EdgePickResult pick_interior_edge(const QPointF& c, const QTransform& transform,
                                  const std::vector<EdgePickTriangle>& tris, double tol,
                                  const std::vector<EdgeCandidate>* candidates)
{
    EdgePickResult best;
    auto offer = [&](double d, const EdgeCandidate& e) {
        // Written as a negation so that a NaN distance is refused as well. Below, only a strictly
        // smaller distance wins, so among equals the edge offered first stays.
        if (!(d <= tol))
            return;
        if (!best.valid || d < best.distance) {
            best.valid = true;
            best.distance = d;
            best.edge = e;
        }
    };
    if (candidates && !candidates->empty()) {
        for (const EdgeCandidate& e : *candidates) {
            const QPointF a = transform.map(e.a), b = transform.map(e.b);
            if (!box_holds(c, a.x(), b.x(), a.y(), b.y(), tol))
                continue;
            offer(point_segment_distance(c, a, b), e);
        }
        return best;
    }
    // Only edges of a nearby triangle can be picked: collect those first, then count the
    // triangles holding each of them over the whole list. Visiting them by the position at
    // which they are first met gives the order of the full edge table.
    std::vector<char> nearby(tris.size(), 0);
    for (std::size_t t = 0; t < tris.size(); ++t) {
        const QPointF p0 = transform.map(tris[t][0]), p1 = transform.map(tris[t][1]), p2 = transform.map(tris[t][2]);
        const double x0 = std::min({p0.x(), p1.x(), p2.x()}), x1 = std::max({p0.x(), p1.x(), p2.x()});
        const double y0 = std::min({p0.y(), p1.y(), p2.y()}), y1 = std::max({p0.y(), p1.y(), p2.y()});
        nearby[t] = box_holds(c, x0, x1, y0, y1, tol) ? 1 : 0;
    }
    struct Entry {
        QPointF k0, k1;
        // The largest value stands for "not met yet" until the counting pass sets the position.
        std::size_t first = static_cast<std::size_t>(-1);
        std::vector<int> tris;
    };
    std::unordered_map<EdgeKey, Entry, EdgeKeyHash> table;
    auto key_of = [&](std::size_t t, int i, QPointF& a, QPointF& b) {
        a = tris[t][static_cast<std::size_t>(i)];
        b = tris[t][static_cast<std::size_t>((i + 1) % 3)];
        if (ascending(b, a))
            std::swap(a, b);
        // + 0.0 makes -0.0 and 0.0 one key, as they compare equal.
        return EdgeKey{a.x() + 0.0, a.y() + 0.0, b.x() + 0.0, b.y() + 0.0};
    };
    for (std::size_t t = 0; t < tris.size(); ++t) {
        if (!nearby[t])
            continue;
        for (int i = 0; i < 3; ++i) {
            QPointF a, b;
            Entry& e = table[key_of(t, i, a, b)];
            e.k0 = a;
            e.k1 = b;
        }
    }
    if (table.empty())
        return best;
    for (std::size_t t = 0; t < tris.size(); ++t) {
        for (int i = 0; i < 3; ++i) {
            QPointF a, b;
            // This pass uses find, not the index operator, so it adds no edges beyond those of
            // nearby triangles.
            auto it = table.find(key_of(t, i, a, b));
            if (it == table.end())
                continue;
            // Triangle index times three plus side: side 2 of triangle 4 gets position 14.
            if (it->second.first == static_cast<std::size_t>(-1))
                it->second.first = t * 3 + static_cast<std::size_t>(i);
            it->second.tris.push_back(static_cast<int>(t));
        }
    }
    std::vector<const Entry*> order;
    order.reserve(table.size());
    for (const auto& kv : table)
        order.push_back(&kv.second);
    // The hash table has no dependable order; sorting by first position makes ties come out the
    // same way every time.
    std::sort(order.begin(), order.end(), [](const Entry* x, const Entry* y) { return x->first < y->first; });
    auto opposite = [&](int t, const QPointF& k0, const QPointF& k1) {
        for (const QPointF& v : tris[static_cast<std::size_t>(t)])
            if (v != k0 && v != k1)
                return v;
        // Reached when a degenerate triangle has no corner apart from the edge's ends.
        return tris[static_cast<std::size_t>(t)][0];
    };
    for (const Entry* e : order) {
        // One triangle means an outer edge, and three or more leave no single pair to report; both
        // are passed over.
        if (e->tris.size() != 2)
            continue;
        EdgeCandidate cand;
        cand.a = e->k0;
        cand.b = e->k1;
        cand.tri1 = e->tris[0];
        cand.tri2 = e->tris[1];
        cand.opp1 = opposite(e->tris[0], e->k0, e->k1);
        cand.opp2 = opposite(e->tris[1], e->k0, e->k1);
        offer(point_segment_distance(c, transform.map(e->k0), transform.map(e->k1)), cand);
    }
    return best;
}

// A tolerance that is not finite or is below 1 becomes 1, and an empty candidate list is stored as
// none, which makes run search the triangles.
EdgePickWorker::EdgePickWorker(const QPointF& screen_pos_, const QTransform& transform_,
                               std::vector<EdgePickTriangle> tris_numeric, double tol_px,
                               std::optional<std::vector<EdgeCandidate>> candidates_)
    : screen_pos(screen_pos_),
      transform(transform_),
      tris(std::move(tris_numeric)),
      tol(std::isfinite(tol_px) ? std::max(1.0, tol_px) : 1.0),
      candidates(candidates_ && !candidates_->empty() ? std::move(candidates_) : std::nullopt)
{
    (void)kMetaTypeId;
}

void EdgePickWorker::run()
{
    EdgePickResult result;
    try {
        result = pick_interior_edge(screen_pos, transform, tris, tol, candidates ? &*candidates : nullptr);
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
        return;
    } catch (...) {
        emit failed(QStringLiteral("unknown error"));
        return;
    }
    // Emitted outside the try block, so an exception from a directly connected slot is not
    // reported as a failed search.
    emit finished(result);
}
