#include "surface/contour_patch.h"

#include "app/debug_log.h"
#include "geometry/geos_raii.h"
#include "model/numbers.h"
#include "surface/contour_generation.h"
#include "surface/surface_host.h"
#include "surface/tin_window_index.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace {

// ---- small plan helpers ------------------------------------------------------------------

struct Box {
    double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
    static Box of(const Polyline2D& l)
    {
        Box b;
        for (const QPointF& p : l)
            b.add(p.x(), p.y());
        return b;
    }
    static Box of(const std::optional<std::array<double, 4>>& g)
    {
        Box b;
        if (g)
            b = Box{(*g)[0], (*g)[1], (*g)[2], (*g)[3]};
        return b;
    }
    void add(double x, double y)
    {
        minx = std::min(minx, x), maxx = std::max(maxx, x);
        miny = std::min(miny, y), maxy = std::max(maxy, y);
    }
    Box grown(double d) const { return Box{minx - d, miny - d, maxx + d, maxy + d}; }
    void cover(const Box& o)
    {
        if (o.minx <= o.maxx && o.miny <= o.maxy)
            add(o.minx, o.miny), add(o.maxx, o.maxy);
    }
    bool holds(const QPointF& p) const { return p.x() >= minx && p.x() <= maxx && p.y() >= miny && p.y() <= maxy; }
    bool meets(const Box& o) const { return !(o.minx > maxx || o.maxx < minx || o.miny > maxy || o.maxy < miny); }
};

// True when some segment's bounding box meets the box: a line that fails this test
// keeps out of every geometry inside the box, and so needs no GEOS operation.
bool segments_meet(const Polyline2D& l, const Box& b)
{
    if (l.size() == 1)
        return b.holds(l[0]);
    // A segment's box misses the box exactly when both ends lie beyond the same side:
    // one bit per side, so that the scan over every vertex of the contours stays cheap.
    auto sides = [&b](const QPointF& p) {
        return static_cast<unsigned>(p.x() < b.minx) | static_cast<unsigned>(p.x() > b.maxx) << 1 |
               static_cast<unsigned>(p.y() < b.miny) << 2 | static_cast<unsigned>(p.y() > b.maxy) << 3;
    };
    unsigned prev = l.empty() ? 0u : sides(l[0]);
    for (std::size_t i = 1; i < l.size(); ++i) {
        const unsigned next = sides(l[i]);
        if ((prev & next) == 0)
            return true;
        prev = next;
    }
    return false;
}

double dist(const QPointF& a, const QPointF& b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

bool same_point(const QPointF& a, const QPointF& b) { return std::memcmp(&a, &b, sizeof(QPointF)) == 0; }

bool same_line(const Polyline2D& a, const Polyline2D& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(QPointF)) == 0);
}

double length_of(const Polyline2D& l, double stop_above = INFINITY)
{
    double s = 0.0;
    for (std::size_t i = 1; i < l.size() && s <= stop_above; ++i)
        s += dist(l[i - 1], l[i]);
    return s;
}

double segment_distance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x() - a.x()) * dx + (p.y() - a.y()) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * dx), p.y() - (a.y() + t * dy));
}

int type_of(const GEOSGeometry* g) { return g ? GEOSGeomTypeId_r(geos::context(), g) : -1; }

bool is_lineal(const GEOSGeometry* g)
{
    const int t = type_of(g);
    return !geos::is_empty(g) && (t == GEOS_LINESTRING || t == GEOS_MULTILINESTRING);
}

// A zone: the polygon, its prepared form and its bounding box.
struct Zone {
    geos::Geom g;
    geos::Prepared p;
    Box box;
    bool ok() const { return g && p && !geos::is_empty(g.get()); }
    void set(geos::Geom geom)
    {
        g = std::move(geom);
        p = g ? geos::prepare(g.get()) : geos::Prepared();
        box = g ? Box::of(geos::bounds(g.get())) : Box{};
    }
    bool strictly_inside(const QPointF& q) const
    {
        if (!box.holds(q))
            return false;
        const std::optional<bool> r = geos::contains_xy(p.get(), q.x(), q.y());
        return r && *r;
    }
    // Inside or on the border.
    bool covers(const QPointF& q) const
    {
        if (!box.holds(q))
            return false;
        const std::optional<bool> r = geos::covers_xy(p.get(), q.x(), q.y());
        return r && *r;
    }
    bool holds_all(const Polyline2D& l) const
    {
        for (const QPointF& q : l)
            if (!strictly_inside(q))
                return false;
        return true;
    }
    // Its intersection with the line is a line or a multi-line.
    bool crossed_by(const Polyline2D& l) const
    {
        if (!segments_meet(l, box))
            return false;
        geos::Geom line = geos::line_string(l);
        if (!line)
            return false;
        const std::optional<bool> hit = geos::intersects(p.get(), line.get());
        if (!hit || !*hit)
            return false;
        geos::Geom x = geos::intersection(line.get(), g.get());
        return x && is_lineal(x.get());
    }
};

double profile_real(const ContourPatchProfile& profile, const char* key, double def)
{
    const DataValue v = profile.value(QString::fromLatin1(key), DataValue(def));
    return v.is_number() ? v.to_double(def) : def;
}

struct Tolerances {
    double merge_tol, bridge_tol, snap_max_dist, snap_edge_dist_max, canon_match_tol;
    double tiny_fragment_len, tiny_loop_len, tiny_loop_diag, tiny_loop_close_dist;
    bool reconcile_on_anomaly;
    double reconcile_extra_buffer;
    explicit Tolerances(const ContourPatchProfile& p)
        : merge_tol(profile_real(p, "merge_tol", 1.0)), bridge_tol(profile_real(p, "bridge_tol", 0.05)),
          snap_max_dist(profile_real(p, "snap_max_dist", 1.2)),
          snap_edge_dist_max(profile_real(p, "snap_edge_dist_max", 0.35)),
          canon_match_tol(profile_real(p, "canon_match_tol", 0.2)),
          tiny_fragment_len(profile_real(p, "tiny_fragment_len", 1.0)),
          tiny_loop_len(profile_real(p, "tiny_loop_len", 6.0)), tiny_loop_diag(profile_real(p, "tiny_loop_diag", 2.0)),
          tiny_loop_close_dist(profile_real(p, "tiny_loop_close_dist", 0.05)),
          reconcile_on_anomaly(p.value(QStringLiteral("reconcile_on_anomaly"), DataValue(true)).truthy()),
          reconcile_extra_buffer(profile_real(p, "reconcile_extra_buffer", 0.35))
    {
    }
};

// Diagnostic lines, collected only while the trace files are on.
class PatchLog {
public:
    PatchLog() : on_(is_debug_io_enabled()) {}
    ~PatchLog()
    {
        if (on_ && !text_.isEmpty())
            debug_log(QStringLiteral("patch_contours_debug.log"), text_);
    }
    bool on() const { return on_; }
    void line(const QString& s)
    {
        if (on_)
            text_ += QStringLiteral("[PATCH] ") + s + QLatin1Char('\n');
    }

private:
    bool on_;
    QString text_;
};

QString num(double v) { return QString::number(v, 'f', 3); }

} // namespace

TriData tri_data_of(const TinTriangle& t)
{
    TriData d;
    for (int k = 0; k < 3; ++k)
        if (const Point* p = t[k].get())
            d.v[static_cast<std::size_t>(k)] = {p->east, p->north, p->height};
    return d;
}

std::vector<TriData> tri_data_of(const std::vector<TinTriangle>& triangles)
{
    std::vector<TriData> out;
    out.reserve(triangles.size());
    for (const TinTriangle& t : triangles)
        out.push_back(tri_data_of(t));
    return out;
}

ContourPatchProfile _get_contour_patch_stable_profile()
{
    return ContourPatchProfile{
        {QStringLiteral("merge_tol"), DataValue(1.0)},
        {QStringLiteral("bridge_tol"), DataValue(0.05)},
        {QStringLiteral("snap_max_dist"), DataValue(1.2)},
        {QStringLiteral("snap_edge_dist_max"), DataValue(0.35)},
        {QStringLiteral("canon_match_tol"), DataValue(0.2)},
        {QStringLiteral("enable_splice"), DataValue(false)},
        {QStringLiteral("tiny_fragment_len"), DataValue(1.0)},
        {QStringLiteral("tiny_loop_len"), DataValue(6.0)},
        {QStringLiteral("tiny_loop_diag"), DataValue(2.0)},
        {QStringLiteral("tiny_loop_close_dist"), DataValue(0.05)},
        {QStringLiteral("max_local_gap_ratio"), DataValue(0.02)},
    };
}

namespace {

geos::Geom triangle_polygon(const TriData& t)
{
    const std::vector<QPointF> ring{{t.v[0][0], t.v[0][1]}, {t.v[1][0], t.v[1][1]}, {t.v[2][0], t.v[2][1]}};
    geos::Geom g = geos::polygon(ring);
    if (!g || geos::is_empty(g.get()) || !geos::is_valid(g.get()))
        return {};
    return g;
}

geos::Geom union_of(const std::vector<geos::Geom>& parts)
{
    if (parts.empty())
        return {};
    std::vector<const GEOSGeometry*> raw;
    for (const geos::Geom& g : parts)
        raw.push_back(g.get());
    geos::Geom u = geos::unary_union(raw);
    return u ? geos::repaired(u.get()) : geos::Geom();
}

// The union of the parts, on a thread of its own or when asked for.
std::future<geos::Geom> union_task(std::vector<geos::Geom> parts, bool own_thread)
{
    const auto shared = std::make_shared<const std::vector<geos::Geom>>(std::move(parts));
    const auto job = [shared] { return union_of(*shared); };
    if (own_thread) {
        try {
            return std::async(std::launch::async, job);
        } catch (const std::system_error&) {
        }
    }
    return std::async(std::launch::deferred, job);
}

// The lines of a clip or cut result: nullopt for a result that is neither a line nor a
// multi-line (or empty: an empty list).
std::optional<std::vector<Polyline2D>> lines_of(const GEOSGeometry* g)
{
    if (geos::is_empty(g))
        return std::vector<Polyline2D>{};
    const int t = type_of(g);
    if (t != GEOS_LINESTRING && t != GEOS_MULTILINESTRING)
        return std::nullopt;
    std::vector<Polyline2D> lines = geos::line_strings(g);
    // The overlay may repeat a node where the line meets the zone's outline.
    for (Polyline2D& l : lines)
        l.erase(std::unique(l.begin(), l.end()), l.end());
    lines.erase(std::remove_if(lines.begin(), lines.end(), [](const Polyline2D& l) { return l.size() < 2; }),
                lines.end());
    return lines;
}

struct Candidate {
    Polyline2D line;
    std::optional<int> origin;
};

// One outline edge: the TIN points at its ends, p the one with the smaller position.
struct OutlineEdge {
    const Point* p;
    const Point* q;
};

struct Canon {
    int edge;
    QPointF at;
};

class Patch {
public:
    Patch(SurfaceHost& host, const std::vector<TriData>& old_t, const std::vector<TriData>& new_t)
        : host_(host), contours_(host.elevation_contours()), old_(old_t), new_(new_t),
          tol_(_get_contour_patch_stable_profile()), before_(contours_.size()), before_data_(contours_.size())
    {
    }
    void run();
    // What the patch changed so far.
    ContourEdit take_edit();

private:
    void touch(std::size_t li);
    bool quiet(std::size_t li, std::size_t i) const
    {
        return i < cut_count_[li] && i < cut_quiet_[li].size() && cut_quiet_[li][i];
    }
    bool build_zones();
    void cut();
    void cut_polyline(Polyline2D& pl, int origin, std::vector<Polyline2D>& out, std::vector<int>& origins, bool& anomaly);
    std::vector<TinTriangle> window_triangles();
    void trace(const std::vector<TinTriangle>& tris);
    void find_outline(const std::vector<TinTriangle>& tris);
    void canonical_points();
    void snap();
    bool snap_end(QPointF& end, const std::vector<Canon>& canon);
    void trim_to_snapped_start(Polyline2D& pl, bool piece) const;
    void join_level(std::size_t li);
    void promote(std::vector<std::size_t>& cands, std::vector<std::size_t>& rest, std::size_t li) const;
    void log_candidates(std::size_t li, const std::vector<Candidate>& c);
    void reconcile();
    void cleanup();
    bool removable(const Polyline2D& l) const;
    std::set<int> keys_of(const Polyline2D& l, const std::vector<Canon>& canon) const;
    bool join_loop(std::vector<Candidate>& c, bool guard, const std::vector<Canon>* shared_keys, std::size_t li);
    bool guard_allows(const Candidate& a, const Candidate& b, int kind, std::size_t li);
    double level_of(std::size_t li) const { return contours_[li].elevation; }

    SurfaceHost& host_;
    ModelList<ElevationContour>& contours_;
    const std::vector<TriData>& old_;
    const std::vector<TriData>& new_;
    Tolerances tol_;
    PatchLog log_;

    Zone new_area_, clip_, clip_interior_, cut_, snap_, reconcile_, cleanup_;
    Box window_, join_box_;
    double clip_area_ = 0.0;
    // Per level record: entries the cut left and their origins; marks for reconcile.
    std::vector<std::size_t> cut_count_;
    std::vector<std::vector<int>> cut_origin_;
    std::vector<char> anomaly_, single_;
    std::vector<OutlineEdge> outline_;
    std::vector<std::vector<Canon>> canon_;
    std::vector<PointPtr> own_points_; // corners of the new triangles when the TIN has none there
    // Per entry the cut kept: whether the line keeps clear of every zone of the patch (then
    // no later step joins, snaps or promotes it by where it lies).
    std::vector<std::vector<char>> cut_quiet_;
    // Each level as it was before the patch first changed it, and its lines' buffers then.
    std::vector<std::optional<std::vector<Polyline2D>>> before_;
    std::vector<std::vector<const QPointF*>> before_data_;
};

} // namespace

namespace {

bool Patch::build_zones()
{
    std::vector<geos::Geom> olds, news, all;
    for (const TriData& t : old_)
        if (geos::Geom g = triangle_polygon(t))
            olds.push_back(std::move(g));
    for (const TriData& t : new_)
        if (geos::Geom g = triangle_polygon(t))
            news.push_back(std::move(g));
    for (const auto* list : {&olds, &news})
        for (const geos::Geom& g : *list)
            all.push_back(geos::clone(g.get()));
    // A batch's thousands of triangles are united on worker threads, each over geometries
    // of its own (the GEOS contexts are per thread); a few triangles stay on this one.
    const bool parallel = all.size() > 256;
    std::future<geos::Geom> all_union = union_task(std::move(all), parallel);
    const bool had_olds = !olds.empty();
    std::future<geos::Geom> olds_union = union_task(std::move(olds), parallel);
    geos::Geom new_union = union_of(news);
    geos::Geom change = all_union.get();
    if (!change || geos::is_empty(change.get()))
        return false;
    const bool from_new = new_union && !geos::is_empty(new_union.get());
    if (from_new)
        new_area_.set(geos::clone(new_union.get()));
    clip_.set(geos::buffer(from_new ? new_union.get() : change.get(), 0.1));
    if (!clip_.ok())
        return false;
    log_.line(QStringLiteral("clip zone from %1").arg(from_new ? "new triangles" : "change zone"));
    clip_area_ = geos::area(clip_.g.get());
    cut_.set(geos::clone(clip_.g.get()));
    // Where the new triangles leave part of the old area uncovered, the TIN is gone:
    // its lines go too.
    if (from_new && had_olds) {
        geos::Geom old_union = olds_union.get();
        geos::Geom gap = old_union ? geos::difference(old_union.get(), new_union.get()) : geos::Geom();
        const double gap_area = gap ? geos::area(gap.get()) : 0.0;
        if (gap_area > 1e-6) {
            const double share = gap_area / std::max(1e-12, geos::area(old_union.get()));
            log_.line(QStringLiteral("WARN uncovered area %1 m2 (%2 of the old area)").arg(num(gap_area), num(share)));
            if (geos::Geom u = geos::unite(clip_.g.get(), gap.get()))
                cut_.set(geos::repaired(u.get()));
        }
    }
    double longest = 0.0;
    for (const auto* list : {&old_, &new_})
        for (const TriData& t : *list)
            for (int k = 0; k < 3; ++k) {
                const auto& a = t.v[static_cast<std::size_t>(k)];
                const auto& b = t.v[static_cast<std::size_t>((k + 1) % 3)];
                longest = std::max(longest, std::hypot(b[0] - a[0], b[1] - a[1]));
            }
    window_ = Box::of(geos::bounds(change.get())).grown(std::max(2.0, 2.5 * longest));
    join_box_ = clip_.box.grown(tol_.merge_tol);
    snap_.set(geos::buffer(clip_.g.get(), 1.0));
    clip_interior_.set(geos::buffer(clip_.g.get(), -1e-4));
    reconcile_.set(geos::buffer(clip_.g.get(), tol_.merge_tol + tol_.reconcile_extra_buffer));
    cleanup_.set(geos::buffer(clip_.g.get(), 0.5));
    return cut_.ok() && snap_.ok() && reconcile_.ok() && cleanup_.ok();
}

// Where each line of `after` stood in `before`: first by the buffer it kept (a line the
// patch left alone was moved, not copied), then by equal content among the rest.
ContourLevelEdit level_edit(std::size_t level, std::vector<Polyline2D>& before,
                            const std::vector<const QPointF*>& before_data, const std::vector<Polyline2D>& after)
{
    ContourLevelEdit e;
    e.level = level;
    e.old_count = before.size();
    e.source.assign(after.size(), -1);
    std::unordered_map<const QPointF*, int> by_buffer;
    for (std::size_t j = 0; j < before_data.size(); ++j)
        if (before_data[j])
            by_buffer.emplace(before_data[j], static_cast<int>(j));
    std::vector<char> used(before.size(), 0);
    std::vector<std::size_t> open_after;
    for (std::size_t i = 0; i < after.size(); ++i) {
        const auto it = after[i].empty() ? by_buffer.end() : by_buffer.find(after[i].data());
        if (it != by_buffer.end() && !used[static_cast<std::size_t>(it->second)] &&
            same_line(before[static_cast<std::size_t>(it->second)], after[i])) {
            e.source[i] = it->second;
            used[static_cast<std::size_t>(it->second)] = 1;
        } else {
            open_after.push_back(i);
        }
    }
    std::vector<std::size_t> open_before;
    for (std::size_t j = 0; j < before.size(); ++j)
        if (!used[j])
            open_before.push_back(j);
    for (std::size_t i : open_after) {
        for (std::size_t j : open_before)
            if (!used[j] && same_line(before[j], after[i])) {
                e.source[i] = static_cast<int>(j);
                used[j] = 1;
                break;
            }
        if (e.source[i] < 0)
            e.added.emplace_back(static_cast<int>(i), after[i]);
    }
    for (std::size_t j : open_before)
        if (!used[j])
            e.removed.emplace_back(static_cast<int>(j), std::move(before[j]));
    return e;
}

bool unchanged(const ContourLevelEdit& e)
{
    if (!e.removed.empty() || !e.added.empty() || e.old_count != e.source.size())
        return false;
    for (std::size_t i = 0; i < e.source.size(); ++i)
        if (e.source[i] != static_cast<int>(i))
            return false;
    return true;
}

void Patch::touch(std::size_t li)
{
    if (li >= before_.size() || before_[li])
        return;
    const std::vector<Polyline2D>& lines = contours_[li].polylines;
    before_[li] = lines;
    before_data_[li].reserve(lines.size());
    for (const Polyline2D& l : lines)
        before_data_[li].push_back(l.empty() ? nullptr : l.data());
}

ContourEdit Patch::take_edit()
{
    ContourEdit edit;
    for (std::size_t li = 0; li < before_.size() && li < contours_.size(); ++li)
        if (before_[li]) {
            ContourLevelEdit e = level_edit(li, *before_[li], before_data_[li], contours_[li].polylines);
            if (!unchanged(e))
                edit.levels.push_back(std::move(e));
        }
    before_.assign(before_.size(), std::nullopt);
    return edit;
}

// ---- cut ---------------------------------------------------------------------------------

void Patch::cut_polyline(Polyline2D& pl, int origin, std::vector<Polyline2D>& out, std::vector<int>& origins,
                         bool& anomaly)
{
    auto keep_whole = [&] {
        out.push_back(std::move(pl));
        origins.push_back(origin);
    };
    geos::Geom line = geos::line_string(pl);
    geos::Geom rest = line ? geos::difference(line.get(), cut_.g.get()) : geos::Geom();
    if (!rest)
        return keep_whole();
    const std::optional<std::vector<Polyline2D>> parts = lines_of(rest.get());
    if (!parts || parts->empty())
        return; // an empty result or one of another kind drops the polyline
    if (type_of(rest.get()) == GEOS_LINESTRING) {
        if (parts->front().size() == pl.size()) {
            const std::optional<bool> hit = geos::intersects(cut_.p.get(), line.get());
            anomaly = anomaly || (hit && *hit);
        }
        out.push_back(parts->front());
        origins.push_back(origin);
        return;
    }
    Polyline2D growing = parts->front();
    for (std::size_t k = 1; k < parts->size(); ++k) {
        const Polyline2D& next = (*parts)[k];
        if (dist(growing.back(), next.front()) < tol_.bridge_tol) {
            // Parts that touch (the line met the zone in one point) share that point once.
            const bool touch = growing.back() == next.front();
            growing.insert(growing.end(), next.begin() + (touch ? 1 : 0), next.end());
            continue;
        }
        out.push_back(std::move(growing));
        origins.push_back(origin);
        growing = next;
    }
    out.push_back(std::move(growing));
    origins.push_back(origin);
}

void Patch::cut()
{
    const std::size_t L = contours_.size();
    cut_count_.assign(L, 0);
    cut_origin_.assign(L, {});
    cut_quiet_.assign(L, {});
    anomaly_.assign(L, 0);
    single_.assign(L, 0);
    const Box quick = cut_.box.grown(tol_.merge_tol);
    Box quiet = quick;
    Box corners;
    for (const TriData& t : new_)
        for (const auto& v : t.v)
            corners.add(v[0], v[1]);
    for (const Box& b : {join_box_, snap_.box, clip_.box.grown(tol_.canon_match_tol), corners.grown(1.0)})
        quiet.cover(b);
    enum Kind : char { QUIET, KEPT, CUT, DROPPED };
    std::vector<char> kind;
    for (std::size_t li = 0; li < L; ++li) {
        std::vector<Polyline2D>& lines = contours_[li].polylines;
        if (lines.empty())
            continue;
        kind.assign(lines.size(), QUIET);
        bool changes = false;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            const Polyline2D& pl = lines[j];
            if (pl.size() < 2)
                kind[j] = DROPPED;
            else if (segments_meet(pl, quiet))
                kind[j] = segments_meet(pl, quick) ? CUT : KEPT;
            changes = changes || kind[j] == DROPPED || kind[j] == CUT;
        }
        if (!changes) {
            cut_count_[li] = lines.size();
            cut_origin_[li].resize(lines.size());
            for (std::size_t j = 0; j < lines.size(); ++j)
                cut_origin_[li][j] = static_cast<int>(j);
            cut_quiet_[li].resize(lines.size());
            for (std::size_t j = 0; j < lines.size(); ++j)
                cut_quiet_[li][j] = kind[j] == QUIET;
            continue;
        }
        touch(li);
        std::vector<Polyline2D> out;
        std::vector<int> origins;
        std::vector<char>& quiet_out = cut_quiet_[li];
        out.reserve(lines.size());
        origins.reserve(lines.size());
        bool anomaly = false;
        std::size_t changed = 0;
        for (std::size_t j = 0; j < lines.size(); ++j) {
            Polyline2D& pl = lines[j];
            if (kind[j] == DROPPED)
                continue;
            if (kind[j] != CUT) {
                out.push_back(std::move(pl));
                origins.push_back(static_cast<int>(j));
                quiet_out.resize(out.size(), kind[j] == QUIET);
                continue;
            }
            ++changed;
            cut_polyline(pl, static_cast<int>(j), out, origins, anomaly);
            quiet_out.resize(out.size(), 0);
        }
        if (changed && log_.on()) {
            QString ends;
            for (const Polyline2D& r : out)
                ends += QStringLiteral(" [(%1, %2) (%3, %4)]")
                            .arg(num(r.front().x()), num(r.front().y()), num(r.back().x()), num(r.back().y()));
            log_.line(QStringLiteral("cut level %1: %2 -> %3 lines%4")
                          .arg(num(level_of(li)))
                          .arg(lines.size())
                          .arg(out.size())
                          .arg(anomaly ? QStringLiteral(" (anomaly)") : QString()));
            log_.line(QStringLiteral("  remnant ends") + ends);
        }
        lines = std::move(out);
        cut_count_[li] = lines.size();
        cut_origin_[li] = std::move(origins);
        anomaly_[li] = anomaly ? 1 : 0;
    }
}

// ---- trace -------------------------------------------------------------------------------

std::vector<TinTriangle> Patch::window_triangles()
{
    TinWindowIndex& index = tin_window_index();
    index.ensure(host_.tin_triangles());
    std::vector<TinTriangle> tris;
    // The index keeps the TIN's points alive; these handles do not own them.
    auto alias = [](const Point* p) { return PointPtr(PointPtr(), const_cast<Point*>(p)); };
    for (const TinWindowIndex::Corners& c : index.query(window_.minx, window_.miny, window_.maxx, window_.maxy))
        tris.push_back(TinTriangle{{alias(c[0]), alias(c[1]), alias(c[2])}});
    if (!tris.empty())
        return tris;
    for (const TriData& t : new_) {
        TinTriangle tri;
        for (int k = 0; k < 3; ++k) {
            const auto& v = t.v[static_cast<std::size_t>(k)];
            own_points_.push_back(make_point(QString(), v[1], v[0], v[2]));
            tri[k] = own_points_.back();
        }
        tris.push_back(tri);
    }
    return tris;
}

void Patch::trace(const std::vector<TinTriangle>& tris)
{
    std::vector<double> levels;
    for (const ElevationContour& c : contours_)
        levels.push_back(c.elevation);
    // With the tolerances of the whole TIN, the pieces are those a regeneration gives.
    const double extent = own_points_.empty() ? tin_window_index().extent() : 0.0;
    const std::vector<std::vector<Polyline2D>> traced = trace_contour_levels(tris, levels, 1e-6, extent);
    auto passes = [](const Polyline2D& p) { return p.size() > 2 || (p.size() == 2 && dist(p[0], p[1]) >= 0.01); };
    for (std::size_t li = 0; li < contours_.size(); ++li) {
        std::vector<Polyline2D>& lines = contours_[li].polylines;
        std::size_t added = 0;
        for (const Polyline2D& chain : traced[li]) {
            if (!segments_meet(chain, clip_.box))
                continue;
            touch(li);
            geos::Geom line = geos::line_string(chain);
            geos::Geom inside = line ? geos::intersection(line.get(), clip_.g.get()) : geos::Geom();
            if (!inside) {
                lines.push_back(chain); // a failed clip adds the chain unclipped
                ++added;
                continue;
            }
            const std::optional<std::vector<Polyline2D>> parts = lines_of(inside.get());
            for (const Polyline2D& piece : parts ? *parts : std::vector<Polyline2D>{})
                if (passes(piece)) {
                    lines.push_back(piece);
                    ++added;
                }
        }
        if (added)
            log_.line(QStringLiteral("new pieces level %1: %2").arg(num(level_of(li))).arg(added));
        const auto short_line = [](const Polyline2D& p) { return p.size() < 2; };
        const auto first_short = std::find_if(lines.begin(), lines.end(), short_line);
        if (first_short != lines.end()) {
            touch(li);
            lines.erase(std::remove_if(first_short, lines.end(), short_line), lines.end());
        }
    }
}

// ---- outline, canonical crossings, snap ----------------------------------------------------

// A hash of plan positions that agrees with == (both zeros hash alike).
struct PosHash {
    static std::size_t of(double v) { return std::hash<double>()(v == 0.0 ? 0.0 : v); }
    std::size_t operator()(const std::pair<double, double>& p) const { return of(p.first) * 1000003u ^ of(p.second); }
    std::size_t operator()(const std::pair<std::pair<double, double>, std::pair<double, double>>& e) const
    {
        return (*this)(e.first) * 998244353u ^ (*this)(e.second);
    }
};

void Patch::find_outline(const std::vector<TinTriangle>& tris)
{
    using Pos = std::pair<double, double>;
    auto rounded = [](double e, double n) { return Pos{round_decimals(e, 6), round_decimals(n, 6)}; };
    std::unordered_map<std::pair<Pos, Pos>, int, PosHash> count;
    std::vector<std::pair<Pos, Pos>> order;
    for (const TriData& t : new_)
        for (int k = 0; k < 3; ++k) {
            const auto& a = t.v[static_cast<std::size_t>(k)];
            const auto& b = t.v[static_cast<std::size_t>((k + 1) % 3)];
            const Pos pa = rounded(a[0], a[1]), pb = rounded(b[0], b[1]);
            const auto key = pa < pb ? std::make_pair(pa, pb) : std::make_pair(pb, pa);
            if (count[key]++ == 0)
                order.push_back(key);
        }
    std::unordered_map<Pos, const Point*, PosHash> at;
    for (const TinTriangle& t : tris)
        for (int k = 0; k < 3; ++k)
            at.emplace(rounded(t[k]->east, t[k]->north), t[k].get());
    for (const auto& key : order) {
        if (count[key] != 1)
            continue;
        const auto p = at.find(key.first), q = at.find(key.second);
        if (p != at.end() && q != at.end())
            outline_.push_back({p->second, q->second});
    }
}

void Patch::canonical_points()
{
    canon_.assign(contours_.size(), {});
    std::size_t total = 0;
    for (std::size_t li = 0; li < contours_.size(); ++li) {
        const double z = level_of(li);
        if (!std::isfinite(z))
            continue;
        for (std::size_t e = 0; e < outline_.size(); ++e) {
            const Point& P = *outline_[e].p;
            const Point& Q = *outline_[e].q;
            if (z < std::min(P.height, Q.height) - 1e-6 || z > std::max(P.height, Q.height) + 1e-6)
                continue;
            const double sp = P.height - z, sq = Q.height - z;
            double t = std::abs(sq - sp) <= 1e-12 ? 0.5 : -sp / (sq - sp);
            t = std::clamp(t, 0.0, 1.0);
            canon_[li].push_back({static_cast<int>(e), QPointF(P.east + t * (Q.east - P.east), P.north + t * (Q.north - P.north))});
            ++total;
        }
    }
    log_.line(QStringLiteral("outline edges %1, canonical points %2").arg(outline_.size()).arg(total));
}

bool Patch::snap_end(QPointF& end, const std::vector<Canon>& canon)
{
    // Only loose ends move: those the cut or the clip left on the border of the clip
    // zone or outside it. A traced end well inside the new triangles is where the line
    // really ends (or turns), and moving it would cut a corner of the line.
    if (!snap_.strictly_inside(end) || clip_interior_.strictly_inside(end))
        return false;
    const Canon* best = nullptr;
    double best_d = 0.0;
    for (const Canon& c : canon) {
        const OutlineEdge& e = outline_[static_cast<std::size_t>(c.edge)];
        const QPointF a(e.p->east, e.p->north), b(e.q->east, e.q->north);
        if (segment_distance(end, a, b) > tol_.snap_edge_dist_max)
            continue;
        const double d = dist(end, c.at);
        if (d < tol_.snap_max_dist && (!best || d < best_d)) {
            best = &c;
            best_d = d;
        }
    }
    if (!best)
        return false;
    if (log_.on())
        log_.line(QStringLiteral("snap (%1, %2) by %3").arg(num(end.x()), num(end.y()), num(best_d)));
    end = best->at;
    return true;
}

// A piece clipped a little outside the outline runs from its end over the crossing
// it now starts on: the stretch up to where the line passes that crossing again is
// dropped, so that the crossing is the joint point, once.
void Patch::trim_to_snapped_start(Polyline2D& pl, bool piece) const
{
    double run = 0.0;
    for (std::size_t k = 1; k + 1 < pl.size(); ++k) {
        run += dist(pl[k - 1], pl[k]);
        if (run > 2.0 * tol_.snap_max_dist)
            break;
        if (pl[k] == pl[0]) {
            pl.erase(pl.begin() + 1, pl.begin() + static_cast<std::ptrdiff_t>(k) + 1);
            return;
        }
    }
    // A new piece's stretch between the outline and the border of the clip zone lies
    // where the remnant it joins now runs to the crossing: it goes.
    run = 0.0;
    while (piece && pl.size() > 2 && run <= 2.0 * tol_.snap_max_dist &&
           (dist(pl[1], pl[0]) < 1e-6 || !new_area_.covers(pl[1]))) {
        run += dist(pl[0], pl[1]);
        pl.erase(pl.begin() + 1);
    }
}

bool point_less(const QPointF& a, const QPointF& b) { return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y()); }

// Ends of the level's lines that lie on another line's end: a remnant and the new piece
// that continues it outside the new triangles, where the surface did not change, end on
// the same point of the clip zone's border and need no crossing point to meet. Sorted.
std::vector<QPointF> ends_that_meet(const std::vector<Polyline2D>& lines)
{
    std::vector<std::pair<QPointF, std::size_t>> ends;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() >= 2 && lines[i].front() != lines[i].back()) {
            ends.emplace_back(lines[i].front(), i);
            ends.emplace_back(lines[i].back(), i);
        }
    std::sort(ends.begin(), ends.end(), [](const auto& a, const auto& b) { return point_less(a.first, b.first); });
    std::vector<QPointF> met;
    for (std::size_t k = 0; k < ends.size(); ++k)
        for (std::size_t m = k + 1; m < ends.size() && ends[m].first.x() - ends[k].first.x() <= 1e-6; ++m)
            if (ends[m].second != ends[k].second && dist(ends[m].first, ends[k].first) <= 1e-6) {
                met.push_back(ends[k].first);
                met.push_back(ends[m].first);
            }
    std::sort(met.begin(), met.end(), point_less);
    return met;
}

void Patch::snap()
{
    if (outline_.empty())
        return;
    for (std::size_t li = 0; li < contours_.size(); ++li) {
        if (canon_[li].empty())
            continue;
        std::vector<Polyline2D>& lines = contours_[li].polylines;
        const std::vector<QPointF> met = ends_that_meet(lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Polyline2D& line = lines[i];
            if (line.size() < 2)
                continue;
            // An end outside the snap zone never moves.
            const bool spike = line.size() == 3 && line[0] == line[2];
            if (!spike && !snap_.box.holds(line.front()) && !snap_.box.holds(line.back()))
                continue;
            Polyline2D pl = line;
            const bool piece = i >= cut_count_[li];
            for (int side = 0; side < 2; ++side) { // the start, then the end
                const bool paired = std::binary_search(met.begin(), met.end(), pl.front(), point_less);
                if (!paired && snap_end(pl.front(), canon_[li]))
                    trim_to_snapped_start(pl, piece);
                std::reverse(pl.begin(), pl.end());
            }
            // Out to one vertex and back onto the same crossing: no line, a spike.
            if (pl.size() == 3 && pl[0] == pl[2])
                pl.erase(pl.begin() + 1);
            if (pl.size() != line.size() || !std::equal(pl.begin(), pl.end(), line.begin(), same_point)) {
                touch(li);
                line = std::move(pl);
            }
        }
    }
}

} // namespace

namespace {

// ---- join --------------------------------------------------------------------------------

std::set<int> Patch::keys_of(const Polyline2D& l, const std::vector<Canon>& canon) const
{
    std::set<int> keys;
    for (const QPointF& end : {l.front(), l.back()}) {
        const Canon* best = nullptr;
        double best_d = 0.0;
        for (const Canon& c : canon) {
            const double d = dist(end, c.at);
            if (d <= tol_.canon_match_tol && (!best || d < best_d)) {
                best = &c;
                best_d = d;
            }
        }
        if (best)
            keys.insert(best->edge);
    }
    return keys;
}

bool is_ring(const Polyline2D& l) { return l.size() >= 4 && l.front() == l.back(); }

// The ends the joined line would have, for the four ways of joining a to b.
std::pair<QPointF, QPointF> joined_ends(const Polyline2D& a, const Polyline2D& b, int kind)
{
    switch (kind) {
    case 0: return {a.front(), b.back()};
    case 1: return {a.front(), b.front()};
    case 2: return {b.back(), a.back()};
    default: return {b.front(), a.back()};
    }
}

// a and b joined the given way; the meeting point is kept once, and where the ends do
// not meet (bridge) both are kept, so that no vertex of either line is lost.
Polyline2D joined(const Polyline2D& a, const Polyline2D& b, int kind, bool bridge)
{
    const std::ptrdiff_t skip = bridge ? 0 : 1;
    Polyline2D out;
    out.reserve(a.size() + b.size());
    switch (kind) {
    case 0:
        out = a;
        out.insert(out.end(), b.begin() + skip, b.end());
        break;
    case 1:
        out = a;
        out.insert(out.end(), b.rbegin() + skip, b.rend());
        break;
    case 2:
        out.assign(b.rbegin(), b.rend());
        out.insert(out.end(), a.begin() + skip, a.end());
        break;
    default:
        out = b;
        out.insert(out.end(), a.begin() + skip, a.end());
        break;
    }
    return out;
}

bool Patch::guard_allows(const Candidate& a, const Candidate& b, int kind, std::size_t li)
{
    const auto [s, e] = joined_ends(a.line, b.line, kind);
    const double L = dist(s, e);
    bool allowed;
    if (L < tol_.merge_tol) {
        // Closing a loop of two different lines: only a small one.
        allowed = length_of(a.line) + length_of(b.line) <= std::max(60.0, 4.0 * std::sqrt(clip_area_));
    } else {
        const std::size_t na = a.line.size(), nb = b.line.size();
        allowed = !((L < 30 && na <= 10 && nb <= 10) || (L < 35 && (na <= 30 || nb <= 30)));
    }
    if (log_.on())
        log_.line(QStringLiteral("guard level %1 origins %2/%3 ends %4 m: %5")
                      .arg(num(level_of(li)))
                      .arg(*a.origin)
                      .arg(*b.origin)
                      .arg(num(L), allowed ? "allowed" : "refused"));
    return allowed;
}

bool Patch::join_loop(std::vector<Candidate>& c, bool guard, const std::vector<Canon>* shared_keys, std::size_t li)
{
    struct Best {
        std::size_t i, j;
        int kind;
        double d;
    };
    bool any = false;
    for (;;) {
        // The nearest allowed pair first: ends that meet exactly join before a loose
        // end 1 m away can take them (the first pair in scan order on equal distances).
        std::optional<Best> best;
        for (std::size_t i = 0; i < c.size(); ++i)
            for (std::size_t j = i + 1; j < c.size(); ++j) {
                const Polyline2D& a = c[i].line;
                const Polyline2D& b = c[j].line;
                if (is_ring(a) || is_ring(b))
                    continue; // a closed line is whole: opening it joins a ring to its neighbour
                const double d[4] = {dist(a.back(), b.front()), dist(a.back(), b.back()), dist(a.front(), b.front()),
                                     dist(a.front(), b.back())};
                const int kind = static_cast<int>(std::min_element(d, d + 4) - d);
                if (d[kind] > tol_.merge_tol || (best && d[kind] >= best->d))
                    continue;
                if (shared_keys) {
                    const std::set<int> ka = keys_of(a, *shared_keys), kb = keys_of(b, *shared_keys);
                    if (std::none_of(ka.begin(), ka.end(), [&](int k) { return kb.count(k) > 0; }))
                        continue;
                }
                if (guard && c[i].origin && c[j].origin && *c[i].origin != *c[j].origin &&
                    !guard_allows(c[i], c[j], kind, li))
                    continue;
                best = Best{i, j, kind, d[kind]};
            }
        if (!best)
            return any;
        Candidate& a = c[best->i];
        a.line = joined(a.line, c[best->j].line, best->kind, best->d > 1e-6);
        if (!a.origin)
            a.origin = c[best->j].origin;
        c.erase(c.begin() + static_cast<std::ptrdiff_t>(best->j));
        log_.line(QStringLiteral("join level %1 (%2, %3 m)").arg(num(level_of(li))).arg(best->kind).arg(num(best->d)));
        any = true;
    }
}

void Patch::log_candidates(std::size_t li, const std::vector<Candidate>& c)
{
    if (!log_.on())
        return;
    for (std::size_t i = 0; i < c.size(); ++i)
        for (std::size_t j = i + 1; j < c.size(); ++j) {
            const Polyline2D& a = c[i].line;
            const Polyline2D& b = c[j].line;
            const double d = std::min({dist(a.back(), b.front()), dist(a.back(), b.back()), dist(a.front(), b.front()),
                                       dist(a.front(), b.back())});
            if (d < tol_.merge_tol)
                log_.line(QStringLiteral("candidates level %1: %2 and %3, ends %4 m apart")
                              .arg(num(level_of(li)))
                              .arg(i)
                              .arg(j)
                              .arg(num(d)));
        }
}

// Rest lines that belong with the candidates: those sharing a crossing key (one pass),
// then those with an end within merge_tol of a candidate's end (until none is added).
void Patch::promote(std::vector<std::size_t>& cands, std::vector<std::size_t>& rest, std::size_t li) const
{
    const std::vector<Polyline2D>& lines = contours_[li].polylines;
    // Canonical promotion: one pass, from the last to the first.
    std::set<int> keys;
    for (std::size_t c : cands)
        for (int k : keys_of(lines[c], canon_[li]))
            keys.insert(k);
    if (!cands.empty() && !rest.empty() && !keys.empty())
        for (std::size_t r = rest.size(); r-- > 0;) {
            if (quiet(li, rest[r]))
                continue; // its ends keep clear of every crossing
            const std::set<int> rk = keys_of(lines[rest[r]], canon_[li]);
            if (std::none_of(rk.begin(), rk.end(), [&](int k) { return keys.count(k) > 0; }))
                continue;
            keys.insert(rk.begin(), rk.end());
            cands.push_back(rest[r]);
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(r));
        }
    // Touch promotion: passes until one promotes nothing.
    for (bool promoted = !cands.empty(); promoted && !rest.empty();) {
        promoted = false;
        for (std::size_t r = rest.size(); r-- > 0;) {
            const Polyline2D& l = lines[rest[r]];
            const bool touches = std::any_of(cands.begin(), cands.end(), [&](std::size_t c) {
                for (const QPointF& x : {l.front(), l.back()})
                    for (const QPointF& y : {lines[c].front(), lines[c].back()})
                        if (dist(x, y) <= tol_.merge_tol)
                            return true;
                return false;
            });
            if (!touches)
                continue;
            cands.push_back(rest[r]);
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(r));
            promoted = true;
        }
    }
}

void Patch::join_level(std::size_t li)
{
    std::vector<Polyline2D>& lines = contours_[li].polylines;
    if (lines.size() < 2)
        return;
    std::vector<std::size_t> near_ones, rest;
    bool collapsed = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Polyline2D& l = lines[i];
        // A short piece whose both ends snapped onto one crossing is a point now: it
        // joins nothing (and goes with the cleanup).
        if (l.size() == 2 && l[0] == l[1]) {
            collapsed = true;
            continue;
        }
        const bool near = !quiet(li, i) && (join_box_.holds(l.front()) || join_box_.holds(l.back()) ||
                                            clip_.crossed_by(l));
        (near ? near_ones : rest).push_back(i);
    }
    promote(near_ones, rest, li);
    std::vector<Candidate> cands;
    for (std::size_t i : near_ones)
        cands.push_back({lines[i], i < cut_count_[li] ? std::optional<int>(cut_origin_[li][i]) : std::nullopt});
    log_candidates(li, cands);
    if (cands.size() <= 1) {
        single_[li] = cands.size() == 1 ? 1 : 0;
        return;
    }
    if (!join_loop(cands, true, nullptr, li) && !collapsed)
        return;
    touch(li);
    std::vector<Polyline2D> out;
    out.reserve(rest.size() + cands.size());
    for (std::size_t i : rest)
        out.push_back(std::move(lines[i]));
    for (Candidate& c : cands)
        if (c.line.size() >= 2)
            out.push_back(std::move(c.line));
    lines = std::move(out);
}

void Patch::reconcile()
{
    std::set<double> marked;
    for (std::size_t li = 0; li < contours_.size(); ++li)
        if (anomaly_[li] || single_[li])
            marked.insert(level_of(li));
    for (double z : marked) {
        std::size_t li = 0;
        while (li < contours_.size() && level_of(li) != z)
            ++li;
        std::vector<Polyline2D>& lines = contours_[li].polylines;
        if (lines.size() < 2)
            continue;
        std::vector<Candidate> cands;
        std::vector<std::size_t> others;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Polyline2D& l = lines[i];
            if (l.size() < 2 || (l.size() == 2 && l[0] == l[1]))
                continue;
            const bool near = reconcile_.box.holds(l.front()) || reconcile_.box.holds(l.back());
            if (near || reconcile_.crossed_by(l))
                cands.push_back({l, std::nullopt});
            else
                others.push_back(i);
        }
        if (cands.size() < 2 || !join_loop(cands, false, &canon_[li], li))
            continue;
        log_.line(QStringLiteral("reconcile level %1: %2 candidates left").arg(num(z)).arg(cands.size()));
        touch(li);
        std::vector<Polyline2D> out;
        out.reserve(others.size() + cands.size());
        for (std::size_t i : others)
            out.push_back(std::move(lines[i]));
        for (Candidate& c : cands)
            if (c.line.size() >= 2)
                out.push_back(std::move(c.line));
        lines = std::move(out);
    }
}

// ---- cleanup -----------------------------------------------------------------------------

bool Patch::removable(const Polyline2D& l) const
{
    if (l.size() < 2)
        return true;
    if (l.size() == 2 && dist(l[0], l[1]) < 0.01)
        return true;
    if (l.size() <= 3 && length_of(l, tol_.tiny_fragment_len) < tol_.tiny_fragment_len && cleanup_.holds_all(l))
        return true;
    if (l.size() >= 3 && dist(l.front(), l.back()) < tol_.tiny_loop_close_dist &&
        length_of(l, tol_.tiny_loop_len) < tol_.tiny_loop_len) {
        const Box b = Box::of(l);
        return std::hypot(b.maxx - b.minx, b.maxy - b.miny) < tol_.tiny_loop_diag && cleanup_.holds_all(l);
    }
    return false;
}

void Patch::cleanup()
{
    for (std::size_t li = 0; li < contours_.size(); ++li) {
        std::vector<Polyline2D>& lines = contours_[li].polylines;
        const std::size_t before = lines.size();
        const auto gone = [this](const Polyline2D& l) { return removable(l); };
        const auto first = std::find_if(lines.begin(), lines.end(), gone);
        if (first == lines.end())
            continue;
        touch(li);
        lines.erase(std::remove_if(first, lines.end(), gone), lines.end());
        if (lines.size() != before)
            log_.line(QStringLiteral("cleanup level %1: %2 removed").arg(num(level_of(li))).arg(before - lines.size()));
    }
}

// ---- the run -----------------------------------------------------------------------------

std::size_t polyline_count(const ModelList<ElevationContour>& contours)
{
    std::size_t n = 0;
    for (const ElevationContour& c : contours)
        n += c.polylines.size();
    return n;
}

void Patch::run()
{
    if (contours_.empty() || (old_.empty() && new_.empty()))
        return;
    try {
        if (!build_zones())
            return;
    } catch (...) {
        return;
    }
    log_.line(QStringLiteral("start: %1 old, %2 new triangles, %3 polylines")
                  .arg(old_.size())
                  .arg(new_.size())
                  .arg(polyline_count(contours_)));
    cut();
    if (new_.empty()) {
        _invalidate_contour_display_caches(host_);
        log_.line(QStringLiteral("remove only: %1 polylines").arg(polyline_count(contours_)));
        return;
    }
    const std::vector<TinTriangle> tris = window_triangles();
    trace(tris);
    find_outline(tris);
    canonical_points();
    snap();
    try {
        for (std::size_t li = 0; li < contours_.size(); ++li)
            join_level(li);
        if (tol_.reconcile_on_anomaly)
            reconcile();
    } catch (const std::exception& e) {
        log_.line(QStringLiteral("ERROR join: %1").arg(QString::fromUtf8(e.what())));
    }
    try {
        cleanup();
    } catch (const std::exception& e) {
        log_.line(QStringLiteral("ERROR cleanup: %1").arg(QString::fromUtf8(e.what())));
    }
    log_.line(QStringLiteral("end: %1 polylines").arg(polyline_count(contours_)));
    _invalidate_contour_display_caches(host_);
}

} // namespace

void _patch_contours_locally(SurfaceHost& host, const std::vector<TriData>& old_tri_data,
                             const std::vector<TriData>& new_tri_data, ContourEdit* edit)
{
    Patch patch(host, old_tri_data, new_tri_data);
    try {
        patch.run();
    } catch (...) {
        if (edit)
            *edit = patch.take_edit();
        throw;
    }
    if (edit)
        *edit = patch.take_edit();
}

namespace {

bool apply_contour_edit(ModelList<ElevationContour>& contours, const ContourEdit& edit, bool back)
{
    for (const ContourLevelEdit& e : edit.levels)
        if (e.level >= contours.size() ||
            contours[e.level].polylines.size() != (back ? e.source.size() : e.old_count))
            return false;
    for (const ContourLevelEdit& e : edit.levels) {
        std::vector<Polyline2D>& now = contours[e.level].polylines;
        std::vector<Polyline2D> out(back ? e.old_count : e.source.size());
        for (std::size_t i = 0; i < e.source.size(); ++i) {
            const int j = e.source[i];
            if (j >= 0)
                (back ? out[static_cast<std::size_t>(j)] : out[i]) = std::move(back ? now[i] : now[static_cast<std::size_t>(j)]);
        }
        for (const auto& [at, line] : back ? e.removed : e.added)
            out[static_cast<std::size_t>(at)] = line;
        now = std::move(out);
    }
    // A list put back or made again is a new list for the caches, as an assigned one is.
    std::vector<ElevationContour> levels;
    levels.reserve(contours.size());
    for (ElevationContour& c : contours)
        levels.push_back(std::move(c));
    contours = std::move(levels);
    return true;
}

} // namespace

bool undo_contour_edit(ModelList<ElevationContour>& contours, const ContourEdit& edit)
{
    return apply_contour_edit(contours, edit, true);
}

bool redo_contour_edit(ModelList<ElevationContour>& contours, const ContourEdit& edit)
{
    return apply_contour_edit(contours, edit, false);
}

void note_local_tin_edit(SurfaceHost& host, const ListHandle& before, const std::vector<TinTriangle>& removed,
                         const std::vector<TinTriangle>& added)
{
    tin_window_index().apply_edit(host.tin_triangles(), before, removed, added);
}

void invalidate_tin_window_index() { tin_window_index().invalidate(); }
