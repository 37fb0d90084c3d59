// Geometry that follows a grip edit: relief hachures from the two edges, area patterns
// dropped after a contour change, the generated points of a structural line put back on
// its base.
#include "selection/grip_edit.h"

#include "selection/grip_edit_internal.h"
#include "selection/scene_object_key.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace grip_edit {

namespace {

double seg_len(QPointF a, QPointF b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

QPointF lerp(QPointF a, QPointF b, double t) { return a + (b - a) * t; }

double stroke_factor(const QString& kind, std::size_t i, double gap, double cliff_factor)
{
    if (kind == QLatin1String("rock_symbol"))
        return 0.15;
    if (kind == QLatin1String("slope_symbol") || kind == QLatin1String("slope_fort_symbol")) {
        if (i % 2 == 0)
            return 0.9;
        return gap < 2.0 ? 0.5 : 0.2;
    }
    return cliff_factor;
}

std::vector<QPointF> plan_of(const std::vector<PointPtr>& pts)
{
    std::vector<QPointF> out;
    out.reserve(pts.size());
    for (const PointPtr& p : pts)
        if (p)
            out.emplace_back(p->east, p->north);
    return out;
}

// The base segment a generated point was made on: the i of its "SL_n_i_k" name, else the
// nearest segment of the press base.
std::size_t segment_of(const Point& g, const std::vector<VertexPositionCopy>& base)
{
    const auto off = [&](std::size_t i) {
        const QPointF a(base[i].east, base[i].north), b(base[i + 1].east, base[i + 1].north), p(g.east, g.north);
        const double l2 = std::pow(seg_len(a, b), 2);
        const double t = l2 > 0 ? std::clamp(QPointF::dotProduct(p - a, b - a) / l2, 0.0, 1.0) : 0.0;
        return seg_len(p, lerp(a, b, t));
    };
    // The name holds only while the base is the one it was made on: a vertex joined
    // later (a measured point on the line) shifts the segments after it.
    static const QRegularExpression re(QStringLiteral("^SL_\\d+_(\\d+)_\\d+$"));
    const QRegularExpressionMatch mt = re.match(g.name);
    if (mt.hasMatch()) {
        const std::size_t i = mt.captured(1).toULongLong();
        if (i + 1 < base.size() && off(i) <= 1e-6)
            return i;
    }
    std::size_t best = 0;
    double best_d = INFINITY;
    for (std::size_t i = 0; i + 1 < base.size(); ++i) {
        const QPointF a(base[i].east, base[i].north), b(base[i + 1].east, base[i + 1].north), p(g.east, g.north);
        const double l2 = std::pow(seg_len(a, b), 2);
        const double t = l2 > 0 ? std::clamp(QPointF::dotProduct(p - a, b - a) / l2, 0.0, 1.0) : 0.0;
        const double d = seg_len(p, lerp(a, b, t));
        if (d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

// True when the vertices differ from the copies of the press (objects or places): a
// press without a move leaves the derived geometry alone.
bool vertices_changed(const std::vector<PointPtr>& live, const std::vector<VertexPositionCopy>& press)
{
    if (live.size() != press.size())
        return true;
    for (std::size_t i = 0; i < live.size(); ++i)
        if (live[i] != press[i].ref || (live[i] && (live[i]->east != press[i].east || live[i]->north != press[i].north)))
            return true;
    return false;
}

} // namespace

std::vector<QPointF> _sample_polyline_by_spacing(const std::vector<QPointF>& poly, double step)
{
    if (poly.size() < 2 || !(step > 1e-9))
        return poly;
    std::vector<QPointF> out{poly.front()};
    double r = step;
    for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
        const double L = seg_len(poly[i], poly[i + 1]);
        if (!(L > 1e-12))
            continue;
        double t = 0.0;
        while (L - t >= r - 1e-9) {
            out.push_back(lerp(poly[i], poly[i + 1], std::min(1.0, (t + r) / L)));
            t += r;
            r = step;
        }
        r -= L - t;
    }
    if (out.size() < 2)
        return {poly.front(), poly.back()};
    return out;
}

std::vector<QPointF> _distribute_points_on_polyline(const std::vector<QPointF>& poly, int count)
{
    if (poly.size() < 2 || count <= 0)
        return {};
    if (count == 1)
        return {poly.front()};
    double total = 0.0;
    for (std::size_t i = 0; i + 1 < poly.size(); ++i)
        total += seg_len(poly[i], poly[i + 1]);
    if (!(total > 1e-12))
        return std::vector<QPointF>(static_cast<std::size_t>(count), poly.front());
    const double step = total / (count - 1);
    std::vector<QPointF> out{poly.front()};
    std::size_t si = 0;
    double acc = 0.0;
    for (int j = 1; j < count; ++j) {
        const double want = step * j;
        while (si + 1 < poly.size()) {
            const double L = seg_len(poly[si], poly[si + 1]);
            if (L > 1e-12 && acc + L >= want - 1e-9)
                break;
            acc += L;
            ++si;
        }
        if (si + 1 >= poly.size())
            break;
        const double L = seg_len(poly[si], poly[si + 1]);
        out.push_back(lerp(poly[si], poly[si + 1], std::clamp((want - acc) / L, 0.0, 1.0)));
    }
    out.push_back(poly.back());
    out.resize(static_cast<std::size_t>(count), out.back());
    return out;
}

void _recompute_symbol_strokes_after_contour_edit(const QString& kind, ReliefSymbolRecord& sym, double k,
                                                  double cliff_stroke_factor)
{
    const std::vector<QPointF> upper = plan_of(sym.upper);
    std::vector<QPointF> lower = plan_of(sym.lower);
    if (upper.size() < 2 || lower.size() < 2)
        return;
    // The edges are paired by their facing ends: a toe walked the other way round would
    // give strokes fanning across the band. The record keeps the edge as it was picked.
    if (seg_len(lower.front(), upper.back()) < seg_len(lower.front(), upper.front()))
        std::reverse(lower.begin(), lower.end());
    std::vector<QPointF> U = _sample_polyline_by_spacing(upper, 2.0 * k);
    if (U.size() < 2)
        U = {upper.front(), upper.back()};
    const std::vector<QPointF> L = _distribute_points_on_polyline(lower, static_cast<int>(U.size()));
    if (L.empty())
        return;
    const bool fort = kind == QLatin1String("slope_fort_symbol");
    std::vector<ReliefStroke> strokes;
    std::vector<ReliefCircle> circles;
    for (std::size_t i = 0; i < U.size(); ++i) {
        const QPointF u = U[i], d = L[std::min(i, L.size() - 1)] - u;
        const double gap = std::hypot(d.x(), d.y());
        if (gap <= 1e-12)
            continue;
        const QPointF sd = d * stroke_factor(kind, i, gap, cliff_stroke_factor), end = u + sd;
        strokes.push_back({u.x(), u.y(), end.x(), end.y()});
        if (fort && i % 2 == 1) {
            const double len = std::hypot(sd.x(), sd.y());
            const QPointF v = sd / (len > 0.0 ? len : 1.0);
            const QPointF c = end + v * (gap < 2.0 ? 0.25 * gap : 0.5);
            circles.push_back({c.x(), c.y(), 0.1 * k});
        }
    }
    sym.strokes = std::move(strokes);
    if (fort)
        sym.circles = std::move(circles);
}

void _reset_area_generated_geometry_on_contour_change(const GripModel& m, const QString& kind,
                                                      AreaSymbolRecord& area)
{
    // A fill edited element by element belongs to the old contour: the new one is
    // generated again.
    area.stored = AreaStoredFill{};
    if (kind != QLatin1String("talus")) {
        area.circles.clear();
        return;
    }
    if (m.generate_talus_circles)
        area.circles = m.generate_talus_circles(area.contour, m.survey_scale_factor());
}

// The points the lines other than the one at `index` hold.
std::unordered_set<const Point*> points_of_other_lines(const ModelList<StructuralLineEntry>& lines, qint64 index)
{
    std::unordered_set<const Point*> held;
    for (std::size_t j = 0; j < lines.size(); ++j)
        if (static_cast<qint64>(j) != index)
            if (const auto* l = std::get_if<StructuralLine>(&lines[j]))
                for (const std::vector<PointPtr>* list : {&l->base, &l->generated})
                    for (const PointPtr& p : *list)
                        held.insert(p.get());
    return held;
}

// The line's generated points follow its base segments at their fractions, from the
// base at the press (`before`) to as it stands. A point another line holds (`keep`: a
// crossing) stays on that line and leaves this one where its segment moved: the
// upkeep splits the line again where it crosses now.
void follow_base(StructuralLine& line, const std::vector<VertexPositionCopy>& before,
                 const std::unordered_set<const Point*>& keep)
{
    if (line.base.size() != before.size() || before.size() < 2)
        return;
    // A segment whose ends stayed keeps its generated points as they are: put back onto
    // it, a point a transform left a rounding step off would move, and a click on a grip
    // without a move would record that as an edit (and rebuild the TIN around it).
    const auto stayed = [&](std::size_t k) {
        return line.base[k] == before[k].ref && line.base[k]->east == before[k].east &&
               line.base[k]->north == before[k].north;
    };
    std::vector<PointPtr> kept;
    for (const PointPtr& g : line.generated) {
        if (!g)
            continue;
        const std::size_t i = segment_of(*g, before);
        const QPointF a0(before[i].east, before[i].north), b0(before[i + 1].east, before[i + 1].north);
        const double l2 = std::pow(seg_len(a0, b0), 2);
        if (!(l2 > 0.0) || !line.base[i] || !line.base[i + 1] || (stayed(i) && stayed(i + 1))) {
            kept.push_back(g);
            continue;
        }
        if (keep.count(g.get()))
            continue;
        const double t = std::clamp(QPointF::dotProduct(QPointF(g->east, g->north) - a0, b0 - a0) / l2, 0.0, 1.0);
        const QPointF p = lerp(QPointF(line.base[i]->east, line.base[i]->north),
                               QPointF(line.base[i + 1]->east, line.base[i + 1]->north), t);
        g->east = p.x();
        g->north = p.y();
        kept.push_back(g);
    }
    line.generated = std::move(kept);
}

// Another line through a moved vertex of the dragged one follows it: the vertex is one
// point of both. Where that line generated it, it becomes a vertex of its base instead,
// at the place it had, so that the line bends through it; the line's own points beside
// it follow its moved segments.
void follow_shared_vertex(StructuralLine& other, const std::vector<VertexPositionCopy>& moved,
                          const std::unordered_set<const Point*>& keep)
{
    std::vector<VertexPositionCopy> before = _copy_points_like(other.base);
    bool touched = false;
    for (const VertexPositionCopy& v : moved) {
        for (VertexPositionCopy& b : before)
            if (b.ref == v.ref) {
                b.east = v.east, b.north = v.north;
                touched = true;
            }
        if (std::find(other.generated.begin(), other.generated.end(), v.ref) == other.generated.end() ||
            std::find(other.base.begin(), other.base.end(), v.ref) != other.base.end())
            continue;
        for (std::size_t i = 0; i + 1 < before.size(); ++i) {
            const QPointF a(before[i].east, before[i].north), b(before[i + 1].east, before[i + 1].north);
            const QPointF p(v.east, v.north);
            const double l2 = std::pow(seg_len(a, b), 2);
            const double t = l2 > 0 ? std::clamp(QPointF::dotProduct(p - a, b - a) / l2, 0.0, 1.0) : 0.0;
            if (seg_len(p, lerp(a, b, t)) <= 1e-6) {
                other.generated.erase(std::find(other.generated.begin(), other.generated.end(), v.ref));
                other.base.insert(other.base.begin() + static_cast<std::ptrdiff_t>(i + 1), v.ref);
                before.insert(before.begin() + static_cast<std::ptrdiff_t>(i + 1), v);
                touched = true;
                break;
            }
        }
    }
    if (touched)
        follow_base(other, before, keep);
}

void redensify_structural_line(GripModel& m, const DragSnapshot& s)
{
    if (!m.structural_lines || s.index < 0 || static_cast<std::size_t>(s.index) >= m.structural_lines->size())
        return;
    auto* line = std::get_if<StructuralLine>(&(*m.structural_lines)[static_cast<std::size_t>(s.index)]);
    if (!line || line->base.size() != s.copies.size() || s.copies.size() < 2)
        return;
    std::vector<VertexPositionCopy> moved;
    for (std::size_t k = 0; k < s.copies.size(); ++k)
        if (line->base[k] && (line->base[k]->east != s.copies[k].east || line->base[k]->north != s.copies[k].north))
            moved.push_back(s.copies[k]);
    follow_base(*line, s.copies, points_of_other_lines(*m.structural_lines, s.index));
    if (moved.empty())
        return;
    for (std::size_t j = 0; j < m.structural_lines->size(); ++j)
        if (static_cast<qint64>(j) != s.index)
            if (auto* other = std::get_if<StructuralLine>(&(*m.structural_lines)[j]))
                follow_shared_vertex(*other, moved, points_of_other_lines(*m.structural_lines, static_cast<qint64>(j)));
}

void finalize_dependent_geometry(GripModel& m, const DragSnapshot& s)
{
    try {
        if (s.type.endsWith(QLatin1String("area_contour"))) {
            AreaSymbolRecord* rec = area_record(m, s.kind, s.index);
            if (rec && vertices_changed(rec->contour, s.copies))
                _reset_area_generated_geometry_on_contour_change(m, s.kind, *rec);
        } else if (s.type == QLatin1String("symbol_poly")) {
            ReliefSymbolRecord* rec = relief_record(m, s.kind, s.index);
            if (rec && vertices_changed(s.part == QLatin1String("upper") ? rec->upper : rec->lower, s.copies))
                _recompute_symbol_strokes_after_contour_edit(s.kind, *rec, m.survey_scale_factor(),
                                                             m.cliff_stroke_factor);
        } else if (s.type == QLatin1String("struct_line")) {
            redensify_structural_line(m, s);
        }
    } catch (...) {
        // The end of a drag always completes.
    }
}

} // namespace grip_edit
