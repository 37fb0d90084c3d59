/*
 * Finds the drawing element nearest to a screen position. pick_geometry turns an element into
 * segments, rings, rectangles and points in plan coordinates, and pick_distance measures them on
 * screen against the element's reach. find_nearest_by_scan does this for a whole list, while
 * DrawElementPickIndex files the reach boxes of the parts in a grid, so that its find_nearest
 * measures only elements near the position. Both go through measure_into and keep_nearer, so they
 * measure and break ties alike. The grid holds boxes computed by rebuild, which must run first and
 * again whenever the elements or k change.
 */
#include "selection/draw_element_pick.h"

#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "model/element_keys.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace draw_element_pick {

namespace ek = element_keys;
using namespace element_geometry;

namespace {

constexpr double R = kPickRadiusPx;

// Characters as code points (a surrogate pair counts once).
int chars_of(const QString& s)
{
    // Subtracting the low half of each pair leaves one per character: a letter and one pair have
    // size 3 and count 2.
    int n = s.size();
    for (QChar c : s)
        n -= c.isLowSurrogate() ? 1 : 0;
    return n;
}

void add_segment(PickGeometry& g, const QPointF& a, const QPointF& b)
{
    PickShape s;
    s.kind = PickShape::segment;
    s.a = a;
    s.b = b;
    g.shapes.push_back(s);
}

// A negative limit_px means that the point has no limit of its own; otherwise shape_distance drops
// it beyond the larger of limit_px and limit_m on screen.
void add_point(PickGeometry& g, const QPointF& p, double limit_px = -1.0, double limit_m = 0.0)
{
    PickShape s;
    s.kind = PickShape::point;
    s.a = p;
    s.limit_px = limit_px;
    s.limit_m = limit_m;
    g.shapes.push_back(s);
}

void add_ring(PickGeometry& g, const QPointF& c, double r)
{
    PickShape s;
    s.kind = PickShape::ring;
    s.a = c;
    s.r = r;
    g.shapes.push_back(s);
}

// Each end falls back by itself, so a line may hold its first end under p1 and its second under
// end.
std::optional<QPointF> end_of(const DataMap& d, const QString& key, const QString& fallback)
{
    if (auto p = xy_at(d, key))
        return p;
    return xy_at(d, fallback);
}

bool line_geometry(const DataMap& d, PickGeometry& g)
{
    const auto a = end_of(d, ek::p1, ek::start), b = end_of(d, ek::p2, ek::end);
    if (!a || !b)
        return false;
    add_segment(g, *a, *b);
    return true;
}

// The segments of the vertices, and the closing one for three or more (a stored closing
// vertex counted once).
bool polyline_geometry(const DataMap& d, PickGeometry& g)
{
    std::vector<QPointF> pts;
    for (const DataValue* v : items_of(d.find(ek::points)))
        if (auto p = xy_of(v))
            pts.push_back(*p);
    // Without dropping the stored closing vertex, the closing segment below would have no length.
    // A, B, C, A becomes A, B, C and gives AB, BC and CA; A, B, A becomes the single segment AB.
    if (pts.size() > 2 && std::abs(pts.back().x() - pts.front().x()) <= 1e-6 &&
        std::abs(pts.back().y() - pts.front().y()) <= 1e-6)
        pts.pop_back();
    if (pts.size() < 2)
        return false;
    for (std::size_t i = 1; i < pts.size(); ++i)
        add_segment(g, pts[i - 1], pts[i]);
    if (pts.size() >= 3)
        add_segment(g, pts.back(), pts.front());
    return true;
}

bool circle_geometry(const DataMap& d, PickGeometry& g)
{
    const auto c = xy_at(d, ek::center);
    const auto r = number_at(d, ek::radius);
    // The negated comparison also turns away a radius that is not a number.
    if (!c || !r || !(*r > 0.0))
        return false;
    add_ring(g, *c, *r);
    return true;
}

bool arc_geometry(const DataMap& d, PickGeometry& g)
{
    const auto a = arc_geometry_from_data(d);
    if (!a)
        return false;
    // The arc is measured along the chords between its computed points, so the distance is to that
    // polyline and not to the exact curve.
    const std::vector<QPointF> pts = build_arc_points(a->cx, a->cy, a->radius, a->start_deg, a->end_deg);
    if (pts.size() < 2)
        return false;
    for (std::size_t i = 1; i < pts.size(); ++i)
        add_segment(g, pts[i - 1], pts[i]);
    return true;
}

bool text_geometry(const DrawElement& e, double k, PickGeometry& g)
{
    const DataMap& d = e.data;
    const auto pos = xy_at(d, ek::position);
    const QString text = text_at(d, ek::text);
    if (!pos || text.isEmpty())
        return false;
    // Only dimension texts bring their own height; a plain text, or a dimension text without one,
    // is taken as 2k high. The reach is half the estimated width around the position: 10
    // characters at k = 0.5 give 10 * 1.0 * 0.6 = 6 m, so 3 m on each side.
    std::optional<double> h;
    if (e.element_type == ek::type_dimension_text)
        h = number_at(d, ek::font_size_m);
    const double width_m = chars_of(text) * h.value_or(2.0 * k) * 0.6;
    add_point(g, *pos);
    g.accept_m = width_m * 0.5;
    return true;
}

bool stationing_text_geometry(const DataMap& d, PickGeometry& g)
{
    const auto pos = xy_at(d, ek::position);
    const QString text = text_at(d, ek::text);
    if (!pos || text.isEmpty())
        return false;
    // The size comes from the data and does not follow k. Five characters at the default 3.0 are 9
    // m wide and reach 0.7 * 9 = 6.3 m from the position.
    const double width_m = chars_of(text) * number_at(d, ek::font_size).value_or(3.0) * 0.6;
    add_point(g, *pos);
    g.accept_m = width_m * 0.7;
    return true;
}

bool stationing_mark_geometry(const DataMap& d, PickGeometry& g)
{
    const auto a = xy_at(d, ek::start), b = xy_at(d, ek::end);
    if (!a || !b)
        return false;
    add_segment(g, *a, *b);
    return true;
}

// A text point of an annotation: it counts within max(2R or R, 0.7 of its width).
void add_text_point(PickGeometry& g, const std::optional<QPointF>& p, const QString& text, double k,
                    double limit_px)
{
    if (p)
        add_point(g, *p, limit_px, chars_of(text) * 2.0 * k * 0.6 * 0.7);
}

bool coord_leader_geometry(const DataMap& d, double k, PickGeometry& g)
{
    const auto point = xy_at(d, ek::point);
    // A leader without a text position can't be picked at all, even though its point is known.
    // Past this check the leader line, underline and texts are each optional, and the point itself
    // is added in every case.
    if (!point || !xy_at(d, ek::text_position))
        return false;
    if (const auto end = _coord_leader_leader_end_world(d))
        add_segment(g, *point, *end);
    const auto [us, ue] = _coord_leader_underline_world_endpoints(d, k);
    if (us && ue)
        add_segment(g, *us, *ue);
    add_text_point(g, _coord_leader_north_text_world(d, k), text_at(d, ek::north_text), k, 2.0 * R);
    add_text_point(g, _coord_leader_east_text_world(d, k), text_at(d, ek::east_text), k, 2.0 * R);
    add_point(g, *point);
    g.accept_px = 2.0 * R;
    return true;
}

bool height_mark_geometry(const DrawElement& e, double k, PickGeometry& g)
{
    const DataMap& d = e.data;
    const auto pos = xy_at(d, ek::position);
    if (!pos)
        return false;
    // A floor mark's ring grows with k (k = 0.5 gives 0.3 m), while a slope mark keeps its stored
    // radius, or 0.4 without one.
    const double r = e.element_type == ek::type_floor_height_mark ? 1.2 * k * 0.5
                                                                   : number_at(d, ek::circle_radius).value_or(0.4);
    add_ring(g, *pos, r);
    add_text_point(g, _floor_slope_mark_text_world(d), text_at(d, ek::text), k, R);
    g.accept_px = 2.0 * R;
    return true;
}

bool water_edge_geometry(const DataMap& d, double k, PickGeometry& g)
{
    const auto l = _get_water_edge_layout_from_data(d, k);
    if (!l)
        return false;
    add_ring(g, l->center, l->circle_radius);
    add_segment(g, l->line_start, l->line_end);
    // The rectangle runs from the anchor by the text's width and height in plan units; a text
    // without width adds no part.
    auto rect = [&](const QPointF& anchor, double width) {
        if (!(width > 0.0))
            return;
        PickShape s;
        s.kind = PickShape::rect;
        s.a = anchor;
        s.b = anchor + QPointF(width, l->text_height);
        g.shapes.push_back(s);
    };
    rect(l->top_text_pos, l->top_text_width);
    rect(l->bottom_text_pos, l->bottom_text_width);
    g.accept_px = 2.0 * R;
    return true;
}

// Clamping t keeps the nearest point on the segment: from (13, 4) to the segment (0, 0)-(10, 0), t
// = 1.3 becomes 1 and the distance is 5. A segment without length keeps t = 0 and is measured as
// its first point, which avoids a division by zero.
double segment_distance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF ab = b - a;
    const double len2 = ab.x() * ab.x() + ab.y() * ab.y();
    double t = 0.0;
    if (len2 > 0.0)
        t = std::clamp(((p.x() - a.x()) * ab.x() + (p.y() - a.y()) * ab.y()) / len2, 0.0, 1.0);
    return std::hypot(p.x() - (a.x() + t * ab.x()), p.y() - (a.y() + t * ab.y()));
}

double shape_distance(const PickShape& s, const SceneState& view, const QPointF& pos)
{
    const QPointF a = view.to_screen_coords(s.a.x(), s.a.y());
    switch (s.kind) {
    case PickShape::segment:
        return segment_distance(pos, a, view.to_screen_coords(s.b.x(), s.b.y()));
    case PickShape::ring:
        // The distance is to the circumference, so a position at the centre is a full screen
        // radius away and not a hit on the centre.
        return std::abs(std::hypot(pos.x() - a.x(), pos.y() - a.y()) - s.r * view.scale);
    case PickShape::rect: {
        // Screen y runs against north, so the two corners arrive upside down and have to be
        // normalised before left, right, top and bottom can be compared. Inside the rectangle both
        // dx and dy are 0.
        const QRectF r = QRectF(a, view.to_screen_coords(s.b.x(), s.b.y())).normalized();
        const double dx = std::max({r.left() - pos.x(), 0.0, pos.x() - r.right()});
        const double dy = std::max({r.top() - pos.y(), 0.0, pos.y() - r.bottom()});
        return std::hypot(dx, dy);
    }
    case PickShape::point:
        break;
    }
    const double d = std::hypot(pos.x() - a.x(), pos.y() - a.y());
    // Infinity takes the point out of the minimum in pick_distance, so the element's other parts
    // still decide. A point within its limit must still pass the element's own reach there.
    if (s.limit_px >= 0.0 && !(d <= std::max(s.limit_px, s.limit_m * view.scale)))
        return std::numeric_limits<double>::infinity();
    return d;
}

struct Box {
    double e0 = 0.0, n0 = 0.0, e1 = 0.0, n1 = 0.0;
    bool finite() const { return std::isfinite(e0) && std::isfinite(n0) && std::isfinite(e1) && std::isfinite(n1); }
    void unite(const Box& b)
    {
        e0 = std::min(e0, b.e0);
        n0 = std::min(n0, b.n0);
        e1 = std::max(e1, b.e1);
        n1 = std::max(n1, b.n1);
    }
};

// Plan box of one part, widened by the element's plan reach.
Box shape_box(const PickShape& s, double pad_m)
{
    Box b{std::min(s.a.x(), s.b.x()), std::min(s.a.y(), s.b.y()), std::max(s.a.x(), s.b.x()),
          std::max(s.a.y(), s.b.y())};
    // add_point and add_ring leave s.b unset, so only s.a may shape their box. The ring's radius
    // is added as padding: centre (10, 20), radius 3 and no other padding give 7 to 13 by 17 to
    // 23.
    if (s.kind == PickShape::point || s.kind == PickShape::ring)
        b = Box{s.a.x(), s.a.y(), s.a.x(), s.a.y()};
    double pad = std::max(0.0, pad_m);
    if (s.kind == PickShape::ring)
        pad += std::max(0.0, s.r);
    b.e0 -= pad;
    b.n0 -= pad;
    b.e1 += pad;
    b.n1 += pad;
    return b;
}

// Plan position under a screen position (the inverse of the view's mapping).
QPointF plan_of(const SceneState& v, const QPointF& pos)
{
    return QPointF(v.min_east + (pos.x() - v.padding - v.offset_x) / v.scale,
                   v.min_north + (v.height - pos.y() - v.padding - v.offset_y) / v.scale);
}

// The better of two hits: the smaller distance, of equal ones the earlier element.
void keep_nearer(std::optional<PickHit>& best, int index, double d)
{
    if (!best || d < best->distance_px || (d == best->distance_px && index < best->index))
        best = PickHit{index, d};
}

} // namespace

// The caller's g is cleared first, so one object can serve a whole loop. False means that the
// element can't be picked: it is not drawn, its data is incomplete or its type has no geometry
// here.
bool pick_geometry(const DrawElement& e, double k, PickGeometry& g)
{
    g.clear();
    if (!e.draw)
        return false;
    const QString& t = e.element_type;
    const DataMap& d = e.data;
    if (t == ek::type_line)
        return line_geometry(d, g);
    if (t == ek::type_polyline)
        return polyline_geometry(d, g);
    if (t == ek::type_circle)
        return circle_geometry(d, g);
    if (t == ek::type_arc)
        return arc_geometry(d, g);
    if (t == ek::type_text || t == ek::type_dimension_text)
        return text_geometry(e, k, g);
    if (t == ek::type_coord_leader)
        return coord_leader_geometry(d, k, g);
    if (t == ek::type_stationing_text)
        return stationing_text_geometry(d, g);
    if (t == ek::type_stationing_mark)
        return stationing_mark_geometry(d, g);
    if (t == ek::type_floor_height_mark || t == ek::type_slope_height_mark)
        return height_mark_geometry(e, k, g);
    if (t == ek::type_water_edge_mark)
        return water_edge_geometry(d, k, g);
    return false;
}

std::optional<double> pick_distance(const PickGeometry& g, const SceneState& view, const QPointF& pos)
{
    double best = std::numeric_limits<double>::infinity();
    for (const PickShape& s : g.shapes)
        best = std::min(best, shape_distance(s, view, pos));
    // The reach is the larger of a fixed screen distance and a plan distance at the current zoom,
    // so a text stays pickable when zoomed far out. Written as a negation, the test also rejects
    // the infinity left when no part counted.
    if (!(best <= std::max(g.accept_px, g.accept_m * view.scale)))
        return std::nullopt;
    return best;
}

namespace {

// Measures one element into best; an element whose data can't be measured is skipped.
void measure_into(std::optional<PickHit>& best, const std::vector<DrawElementPtr>& elements, int i,
                  const SceneState& view, const QPointF& pos, double k, PickGeometry& g)
{
    const DrawElementPtr& e = elements[static_cast<std::size_t>(i)];
    try {
        // The hit is recorded last, so an element that throws while being measured leaves best as
        // it was.
        if (!e || !pick_geometry(*e, k, g))
            return;
        if (const auto d = pick_distance(g, view, pos))
            keep_nearer(best, i, *d);
    } catch (...) {
    }
}

} // namespace

std::optional<PickHit> find_nearest_by_scan(const std::vector<DrawElementPtr>& elements, const SceneState& view,
                                            const QPointF& pos, double k)
{
    if (!view.valid || elements.empty())
        return std::nullopt;
    std::optional<PickHit> best;
    PickGeometry g;
    for (int i = 0; i < static_cast<int>(elements.size()); ++i)
        measure_into(best, elements, i, view, pos, k, g);
    return best;
}

// ---- the grid -------------------------------------------------------------------------------

namespace {

struct PartBox {
    std::uint32_t element;
    Box box;
};

// The reach boxes of every part of every pickable element, in list order, and their extent.
std::vector<PartBox> part_boxes(const std::vector<DrawElementPtr>& elements, double k, Box& extent)
{
    std::vector<PartBox> items;
    // The first box has to replace the extent. Uniting it with the zero box would stretch the grid
    // from the plan origin to the drawing and make its cells far too coarse.
    bool first = true;
    PickGeometry g;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        try {
            if (!elements[i] || !pick_geometry(*elements[i], k, g))
                continue;
        } catch (...) {
            continue;
        }
        for (const PickShape& s : g.shapes) {
            const Box b = shape_box(s, g.accept_m);
            // A box with an infinite or undefined side would spoil the extent and could not be
            // turned into a cell number.
            if (!b.finite())
                continue;
            items.push_back({static_cast<std::uint32_t>(i), b});
            if (first)
                extent = b;
            else
                extent.unite(b);
            first = false;
        }
    }
    return items;
}

} // namespace

void DrawElementPickIndex::rebuild(const std::vector<DrawElementPtr>& elements, double k, const Handle& handle)
{
    built_ = true;
    handle_ = handle;
    k_ = k;
    wide_.clear();
    // One stamp per element; its size also records the length of the list, which find_nearest
    // compares.
    stamp_.assign(elements.size(), 0);
    epoch_ = 0;
    Box extent;
    const std::vector<PartBox> items = part_boxes(elements, k, extent);
    // Cells of about two parts' share of the extent, at most 4096 a side.
    const double w = std::max(extent.e1 - extent.e0, 1e-6), h = std::max(extent.n1 - extent.n0, 1e-6);
    const double n = std::max<double>(1.0, static_cast<double>(items.size()));
    // A 100 by 100 m extent with 100 parts gives 20 m cells, 5 by 5. The second term matters for
    // flat extents: 10 km by 1e-6 m with 100 parts would give 0.02 m cells, and 4096 columns of
    // those would cover only some 82 m.
    cell_ = std::max(2.0 * std::sqrt(w * h / n), std::max(w, h) / 4096.0);
    cols_ = std::max(1, std::min(4096, static_cast<int>(std::ceil(w / cell_))));
    rows_ = std::max(1, std::min(4096, static_cast<int>(std::ceil(h / cell_))));
    origin_e_ = extent.e0;
    origin_n_ = extent.n0;
    // (cell, element) of each part; parts over very many cells are measured on every query.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(items.size() * 2);
    // Clamping puts the far edge of the extent, which can fall exactly on cols_ or rows_, into the
    // last cell.
    auto col = [&](double e) { return std::clamp(static_cast<int>(std::floor((e - origin_e_) / cell_)), 0, cols_ - 1); };
    auto row = [&](double nn) { return std::clamp(static_cast<int>(std::floor((nn - origin_n_) / cell_)), 0, rows_ - 1); };
    for (const PartBox& it : items) {
        const int c0 = col(it.box.e0), c1 = col(it.box.e1), r0 = row(it.box.n0), r1 = row(it.box.n1);
        // A box over 16 by 16 cells is still filed in the grid, one over 20 by 20 goes to wide_.
        // The parts of an element are consecutive in items, so looking at the last entry is enough
        // to list it there once.
        if (static_cast<long long>(c1 - c0 + 1) * (r1 - r0 + 1) > 256) {
            if (wide_.empty() || wide_.back() != static_cast<int>(it.element))
                wide_.push_back(static_cast<int>(it.element));
            continue;
        }
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                pairs.emplace_back(static_cast<std::uint32_t>(r * cols_ + c), it.element);
    }
    _fill_cells(pairs);
}

// Counting sort by cell; stable, so each cell lists its elements in list order.
void DrawElementPickIndex::_fill_cells(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs)
{
    cell_start_.assign(static_cast<std::size_t>(cols_) * rows_ + 1, 0);
    // Counting one place further on makes the running sum the start of each cell, and cell c owns
    // cell_start_[c] up to cell_start_[c + 1]. For three cells, the pairs (0,7), (2,7), (2,9) give
    // starts 0, 1, 1, 3 and items 7, 7, 9.
    for (const auto& p : pairs)
        ++cell_start_[p.first + 1];
    for (std::size_t i = 1; i < cell_start_.size(); ++i)
        cell_start_[i] += cell_start_[i - 1];
    cell_items_.assign(pairs.size(), 0);
    // The write positions are a copy, because cell_start_ must keep the starts for the queries.
    std::vector<std::uint32_t> fill(cell_start_.begin(), cell_start_.end() - 1);
    for (const auto& p : pairs)
        cell_items_[fill[p.first]++] = p.second;
}

void DrawElementPickIndex::_collect(double e0, double n0, double e1, double n1, std::vector<int>& out) const
{
    // A new epoch makes all stamps stale without clearing them. Only when the counter wraps to 0
    // are they reset, as old marks could otherwise equal a new epoch and hide elements. The stamps
    // change although the method is const, so queries on one index must not overlap.
    if (++epoch_ == 0) {
        std::fill(stamp_.begin(), stamp_.end(), 0);
        epoch_ = 1;
    }
    // An element may lie in several cells and in wide_ as well; the stamp lets it out once per
    // query.
    auto take = [&](std::uint32_t i) {
        if (i < stamp_.size() && stamp_[i] != epoch_) {
            stamp_[i] = epoch_;
            out.push_back(static_cast<int>(i));
        }
    };
    for (int i : wide_)
        take(static_cast<std::uint32_t>(i));
    // Outside the grid only the wide elements remain. The negated comparisons also return for
    // coordinates that are not numbers, before they reach the conversion to int.
    if (cell_start_.empty() || !(e1 >= origin_e_) || !(n1 >= origin_n_) || !(e0 <= origin_e_ + cols_ * cell_) ||
        !(n0 <= origin_n_ + rows_ * cell_))
        return;
    // The clamp comes before the conversion, since a far zoomed-out query can give a cell number
    // beyond the range of int.
    auto clampi = [](double v, int hi) { return static_cast<int>(std::clamp(std::floor(v), 0.0, double(hi))); };
    const int c0 = clampi((e0 - origin_e_) / cell_, cols_ - 1), c1 = clampi((e1 - origin_e_) / cell_, cols_ - 1);
    const int r0 = clampi((n0 - origin_n_) / cell_, rows_ - 1), r1 = clampi((n1 - origin_n_) / cell_, rows_ - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const std::size_t cell = static_cast<std::size_t>(r) * cols_ + c;
            for (std::uint32_t j = cell_start_[cell]; j < cell_start_[cell + 1]; ++j)
                take(cell_items_[j]);
        }
}

std::optional<PickHit> DrawElementPickIndex::find_nearest(const std::vector<DrawElementPtr>& elements,
                                                          const SceneState& view, const QPointF& pos) const
{
    // The length check only notices a list that grew or shrank; elements replaced, reordered or
    // edited in place need a rebuild by the caller.
    if (!built_ || !view.valid || elements.empty() || !(view.scale > 0.0) || elements.size() != stamp_.size())
        return std::nullopt;
    const QPointF c = plan_of(view, pos);
    // 2R is the largest accept_px set by the geometry functions here, and accept_m is already in
    // the boxes. A type with a larger screen reach would need a larger value here, or the grid
    // would miss hits that the scan finds. The tiny additions absorb rounding.
    const double reach = 2.0 * R / view.scale * (1.0 + 1e-9) + 1e-9;
    std::vector<int> candidates;
    _collect(c.x() - reach, c.y() - reach, c.x() + reach, c.y() + reach, candidates);
    std::optional<PickHit> best;
    PickGeometry g;
    // Candidates come wide ones first and then cell by cell, not in list order; the index
    // comparison in keep_nearer still gives ties to the earlier element.
    for (int i : candidates)
        measure_into(best, elements, i, view, pos, k_, g);
    return best;
}

} // namespace draw_element_pick
