/*
 * Turns survey points, TIN edges, structural lines, grid nodes and boundaries into payloads in
 * plane coordinates, paints them for a given SceneState, and indexes TIN edges for picking. The
 * build functions drop null points and keep ground coordinates; the painters map them to the
 * screen at draw time, so a pan or zoom needs no new payload. The point layer works out its look,
 * sieves the points that can reach the target, then draws dots and, above them, labels.
 * walk_point_bands() can do that sieving once for a stack of horizontal bands; render_points()
 * takes a band's lists when their rows match its target and otherwise sieves for itself. Layers
 * may be drawn in parts, so the culling tests are generous: an object near a seam is drawn by both
 * neighbours, each clipped to its own area.
 */
#include "canvas/paint_layers.h"

#include "canvas/line_raster.h"
#include "canvas/pixel_blend.h"
#include "canvas/point_label_font.h"
#include "canvas/point_label_render.h"
#include "canvas/workers.h"
#include "model/numbers.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// Two overloads build a one-item key, by name or by index. The item's type is part of the key, so
// a caller with an int index casts it to qint64 to pick the right overload.
PaintKey key_of(const char* kind, const QString& name)
{
    PaintKey k;
    k.kind = QString::fromLatin1(kind);
    k.items.emplace_back(name);
    return k;
}

PaintKey key_of(const char* kind, qint64 index)
{
    PaintKey k;
    k.kind = QString::fromLatin1(kind);
    k.items.emplace_back(index);
    return k;
}

std::optional<double> number_of(const DataValue& v)
{
    if (v.is_number())
        return v.to_double();
    // Numbers stored as text count too, so a coordinate or colour part saved as "12.5" is still
    // read; anything else gives an empty optional rather than zero.
    if (v.is_text())
        return parse_real(v.as_text());
    return std::nullopt;
}

// Identity of a TIN edge: both ends rounded to 6 decimals, smaller end first.
struct EdgeKey {
    double x1, y1, x2, y2;
    bool operator==(const EdgeKey& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};
struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& k) const noexcept
    {
        std::hash<double> h;
        std::size_t s = h(k.x1);
        s ^= h(k.y1) + 0x9e3779b97f4a7c15ULL + (s << 6) + (s >> 2);
        s ^= h(k.x2) + 0x9e3779b97f4a7c15ULL + (s << 6) + (s >> 2);
        s ^= h(k.y2) + 0x9e3779b97f4a7c15ULL + (s << 6) + (s >> 2);
        return s;
    }
};

// Orders by x, then by y, which gives both directions of an edge the same first end.
bool pt_less(const QPointF& a, const QPointF& b)
{
    return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
}

QColor parse_colour_text(const QString& text)
{
    const QColor c(text.trimmed());
    // Text that Qt cannot read as a colour falls back to black, which draw_dots() then shows white
    // in the dark theme.
    return c.isValid() ? c : QColor(0, 0, 0);
}

// A w x w (square) or circle dot of the point colour, drawn once and blitted per point.
QImage make_dot_sprite(const QString& format, double s, const QColor& colour, int* origin)
{
    if (format == QLatin1String("point")) {
        // At least one pixel, so a dot stays visible however far the view is zoomed out. A size of
        // 3 gives a 3 x 3 block with its origin at 1.
        const int w = std::max(1, static_cast<int>(round_half_even(s)));
        QImage img(w, w, QImage::Format_ARGB32_Premultiplied);
        img.fill(colour);
        *origin = w / 2;
        return img;
    }
    const double r = std::max(0.5, s / 2.0);
    // Room for the outline and its antialiased rim around the circle: a size of 3 has radius 1.5,
    // so the side is ceil(5) + 1 = 6, with the centre at 3 and the origin at 3.
    const int side = static_cast<int>(std::ceil(2.0 * r + 2.0)) + 1;
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colour, 1));
    if (format == QLatin1String("filled-circle"))
        p.setBrush(colour);
    else
        p.setBrush(Qt::NoBrush);
    const double c = side / 2.0;
    p.drawEllipse(QPointF(c, c), r, r);
    p.end();
    *origin = side / 2;
    return img;
}

} // namespace

// --- Small helpers ---

double survey_scale_denominator(const QString& survey_scale)
{
    // Empty or unreadable text gives 1000, so the factor becomes 1. A readable value is passed on
    // as it is, zero and negatives included; the lower limit is applied in _survey_scale_factor().
    const std::optional<double> v = parse_real(survey_scale);
    if (!v || !std::isfinite(*v))
        return 1000.0;
    return *v;
}

// Ground metres per millimetre on paper: 500 gives 0.5 and 2000 gives 2. The denominator is held
// at 1 or more, so the factor does not fall below 0.001 and can be divided by.
double _survey_scale_factor(const QString& survey_scale)
{
    return std::max(1.0, survey_scale_denominator(survey_scale)) / 1000.0;
}

// Accepts three shapes: a pair, a list whose first two items are used, or a map with "east" and
// "north". Both numbers must be readable; one bad half makes the whole answer empty, so a caller
// does not get a half-filled point.
std::optional<QPointF> _xy_from_pair_or_point(const DataValue& value)
{
    if (value.is_pair()) {
        const auto a = number_of(value.first());
        const auto b = number_of(value.second());
        if (a && b)
            return QPointF(*a, *b);
        return std::nullopt;
    }
    if (value.is_list()) {
        const DataList& l = value.as_list();
        if (l.size() < 2)
            return std::nullopt;
        const auto a = number_of(l[0]);
        const auto b = number_of(l[1]);
        if (a && b)
            return QPointF(*a, *b);
        return std::nullopt;
    }
    if (value.is_map()) {
        const DataMap& m = value.as_map();
        const DataValue* e = m.find(QStringLiteral("east"));
        const DataValue* n = m.find(QStringLiteral("north"));
        if (!e || !n)
            return std::nullopt;
        const auto a = number_of(*e);
        const auto b = number_of(*n);
        if (a && b)
            return QPointF(*a, *b);
    }
    return std::nullopt;
}

std::optional<QPointF> _xy_from_pair_or_point(const Point& point)
{
    return QPointF(point.east, point.north);
}

// Any defect in the entry (missing, not a list, fewer than three parts, a part that is no number
// or out of 0..255) gives default_color unchanged, so a damaged style still draws. Parts after the
// third are ignored.
QColor _color_from_style(const DataMap& data, const QColor& default_color, bool dark)
{
    const DataValue* entry = data.find(QStringLiteral("color"));
    if (!entry)
        return default_color;
    std::vector<DataValue> parts;
    if (entry->is_list()) {
        parts = entry->as_list();
    } else if (entry->is_pair()) {
        return default_color;
    } else {
        return default_color;
    }
    if (parts.size() < 3)
        return default_color;
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        const auto v = number_of(parts[static_cast<std::size_t>(i)]);
        if (!v || !std::isfinite(*v))
            return default_color;
        // Fractions are cut off, not rounded, before the range test: 254.9 becomes 254.
        const int c = static_cast<int>(*v);
        if (c < 0 || c > 255)
            return default_color;
        rgb[i] = c;
    }
    QColor c(rgb[0], rgb[1], rgb[2]);
    // Explicit black would vanish on the dark background, so it turns white; a default colour
    // returned earlier does not pass through here and must already suit the theme.
    if (dark && rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0)
        c = QColor(255, 255, 255);
    return c;
}

// Even-odd test: counts the ring's sides crossed by a ray running towards larger x. The ring
// closes by itself because j starts at the last corner, so a repeated first point is not needed.
// An empty ring must leave before n - 1 wraps around.
bool _point_in_poly_coords(const QPointF& pt, const std::vector<QPointF>& ring)
{
    bool inside = false;
    const std::size_t n = ring.size();
    if (n == 0)
        return false;
    const double x = pt.x(), y = pt.y();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double x1 = ring[j].x(), y1 = ring[j].y();
        const double x2 = ring[i].x(), y2 = ring[i].y();
        // The strict comparison on one side only makes a corner at exactly the ray's height belong
        // to one of its two sides when the ring passes through it, so the crossing is not counted
        // twice.
        if ((y1 > y) != (y2 > y)) {
            if (x < (x2 - x1) * (y - y1) / (y2 - y1 + 1e-12) + x1)
                inside = !inside;
        }
    }
    return inside;
}

// --- Payloads ---

PointsPayload build_points_payload(const std::vector<PointPtr>& points)
{
    // On the workers: after an Open the first frame waits for this, and each entry's copy
    // of its point touches the point's scattered control block.
    const std::size_t n = points.size();
    // Below 65536 points a single part is used. The ranges tile the list without gaps: 10 points
    // in 3 parts give 0..3, 3..6 and 6..10, upper ends excluded.
    const int parts = n < 65536 ? 1 : canvas_worker_count();
    auto range = [&](int p) {
        return std::make_pair(n * static_cast<std::size_t>(p) / static_cast<std::size_t>(parts),
                              n * static_cast<std::size_t>(p + 1) / static_cast<std::size_t>(parts));
    };
    // Each part counts its non-null points into the slot after its own, and the running sum then
    // turns counts into start positions: counts 5, 4, 6 become 0, 5, 9, 15. Each part can thus
    // write its stretch of entries without a lock, and the list order is kept.
    std::vector<std::size_t> at(static_cast<std::size_t>(parts) + 1, 0);
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = range(p);
        at[static_cast<std::size_t>(p) + 1] = static_cast<std::size_t>(
            std::count_if(points.begin() + static_cast<std::ptrdiff_t>(b), points.begin() + static_cast<std::ptrdiff_t>(e),
                          [](const PointPtr& q) { return q != nullptr; }));
    });
    for (int p = 0; p < parts; ++p)
        at[static_cast<std::size_t>(p) + 1] += at[static_cast<std::size_t>(p)];
    PointsPayload out;
    // Sized before the second pass, because the workers assign by index and must not make the
    // vector grow under each other.
    out.entries.resize(at.back());
    run_on_workers(parts, [&](int p) {
        const auto [b, e] = range(p);
        std::size_t o = at[static_cast<std::size_t>(p)];
        for (std::size_t i = b; i < e; ++i)
            if (const PointPtr& q = points[i])
                out.entries[o++] = {q, QPointF(q->east, q->north)};
    });
    return out;
}

const QSet<QString>& PointsPayload::point_names() const
{
    // Built on the first request and kept. Entries changed after that are not picked up, and that
    // first call writes to the payload although the method is const, so it should not be made from
    // several threads at once.
    if (!names) {
        QSet<QString> set;
        set.reserve(static_cast<int>(entries.size()));
        for (const PointsCacheEntry& e : entries)
            set.insert(e.point->name);
        names = std::move(set);
    }
    return *names;
}

// The index stored with a base is its position in the full input list, counting entries skipped
// here, because selection and style keys refer to that position. A base needs two non-null points
// to be kept, while generated points are collected whether or not their base is.
StructuralPayload build_structural_payload(const std::vector<StructuralLineEntry>& lines)
{
    StructuralPayload out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const StructuralLine* line = std::get_if<StructuralLine>(&lines[i]);
        if (!line)
            continue;
        QPolygonF poly;
        for (const PointPtr& p : line->base)
            if (p)
                poly << QPointF(p->east, p->north);
        if (poly.size() >= 2)
            out.bases.emplace_back(static_cast<int>(i), poly);
        for (const PointPtr& p : line->generated) {
            if (!p)
                continue;
            out.generated.push_back({p->name, p->height, QPointF(p->east, p->north)});
            out.generated_names.insert(p->name);
        }
    }
    return out;
}

std::vector<GridCross> build_grid_crosses(const std::vector<GridNode>& nodes, const QString& survey_scale)
{
    const double k = survey_scale_denominator(survey_scale) / 1000.0;
    // Half the arm of a cross in ground metres, scaled with the survey so its size on paper stays
    // the same: 3 m at a denominator of 1000, 1.5 m at 500.
    const double half = 3.0 * k;
    std::vector<GridCross> out;
    out.reserve(nodes.size());
    for (const GridNode& n : nodes)
        out.push_back({n, half});
    return out;
}

// --- Painters ---

std::optional<QRectF> plane_view_box(const SceneState& state, double margin_px)
{
    bool invertible = false;
    const QTransform inv = state.transform().inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    // The margin is in pixels, so it covers less ground the closer the zoom. An 800 x 600 view
    // with a margin of 100 maps back the rectangle from (-100, -100) of size 1000 x 800. Without
    // an inverse transform the answer is empty and callers draw nothing.
    const QRectF r(-margin_px, -margin_px, state.width + 2 * margin_px, state.height + 2 * margin_px);
    return inv.mapRect(r);
}

namespace {

// Declared ahead of its body so the three public variants can call it; the default range, meaning
// the whole list, has to stand on this first declaration.
void draw_tin_edges_in_box(QPainter& painter, const SceneState& state, bool dark, const TinEdgeSpans& edges,
                           const std::optional<QRectF>& box, std::size_t begin = 0,
                           std::size_t end = static_cast<std::size_t>(-1));

} // namespace

void render_tin_surface(QPainter& painter, const SceneState& state, bool dark, const TinEdgeSpans& edges)
{
    if (!state.valid || edges.empty())
        return;
    draw_tin_edges_in_box(painter, state, dark, edges, plane_view_box(state, 100.0));
}

// Draws the edges that can touch the frame rows from top to bottom, so that a frame can be painted
// in horizontal strips. An edge crossing a seam is drawn for both strips.
void render_tin_surface_rows(QPainter& painter, const SceneState& state, bool dark, const TinEdgeSpans& edges,
                             double top, double bottom)
{
    if (!state.valid || edges.empty())
        return;
    std::optional<QRectF> box = plane_view_box(state, 100.0);
    bool invertible = false;
    const QTransform inv = state.transform().inverted(&invertible);
    if (!box || !invertible)
        return;
    // Edges whose box misses the rows (less a pixel for antialiasing) add nothing here.
    const QRectF rows = inv.mapRect(QRectF(-100.0, top - 2.0, state.width + 200.0, bottom - top + 4.0));
    box = box->intersected(rows);
    if (box->isEmpty())
        return;
    draw_tin_edges_in_box(painter, state, dark, edges, box, 0, edges.size());
}

// Redraws one screen rectangle. The clip keeps the antialiased rim of edges out of the
// surroundings, and the search box is a pixel larger on each side so that edges just outside still
// leave their part of the rim inside.
void render_tin_surface_in(QPainter& painter, const SceneState& state, bool dark, const TinEdgeSpans& edges,
                           const QRectF& screen_rect)
{
    if (!state.valid || edges.empty())
        return;
    bool invertible = false;
    const QTransform inv = state.transform().inverted(&invertible);
    if (!invertible)
        return;
    painter.save();
    painter.setClipRect(screen_rect, Qt::IntersectClip);
    draw_tin_edges_in_box(painter, state, dark, edges, inv.mapRect(screen_rect.adjusted(-1, -1, 1, 1)));
    painter.restore();
}

namespace {

void draw_tin_edges_in_box(QPainter& painter, const SceneState& state, bool dark, const TinEdgeSpans& edges,
                           const std::optional<QRectF>& box, std::size_t begin, std::size_t end)
{
    if (!box)
        return;
    const double bx0 = box->left(), bx1 = box->right(), by0 = box->top(), by1 = box->bottom();
    // Mapped here rather than through the painter transform: the same result with one
    // multiply per end, and no transform on the stroker's hot path.
    const double s = state.scale;
    // These two offsets repeat the state's own mapping, with north pointing up and screen y down,
    // and must stay in step with to_screen_coords(). With scale 2, padding 10, no offset and
    // min_east 100, ox is -190, so east 105 lands at -190 + 210 = 20.
    const double ox = state.padding + state.offset_x - state.min_east * s;
    const double oy = state.height - state.padding - state.offset_y + state.min_north * s;
    const QColor colour = dark ? QColor(173, 216, 230) : QColor(100, 149, 237);
    // The own raster takes the lines in pieces (a band of 10^6 edges made one list of
    // 30 MB, fresh pages each frame); Qt's pen takes them in one call.
    const std::optional<LineRasterTarget> target = line_raster_target(painter);
    // With the raster a full piece is flushed at 4096 lines and the buffer reused; with Qt's pen
    // the piece is the whole list and the single call comes after the loop.
    const std::size_t piece = target ? 4096 : edges.size();
    std::vector<QLineF> lines;
    lines.reserve(std::min(piece, edges.size()));
    end = std::min(end, edges.size());
    std::size_t at = 0;  // the list position of the span's first edge
    for (const auto& [data, n] : edges.parts) {
        // begin and end count through all spans as if they were one list, and the clamp cuts out
        // this span's share. For spans of 100 and 50 edges and a range of 80..120, the first gives
        // 80..100 and the second 0..20; a span outside the range gives an empty loop.
        const std::size_t from = std::clamp(begin, at, at + n) - at, to = std::clamp(end, at, at + n) - at;
        at += n;
        for (std::size_t i = from; i < to; ++i) {
            const TinEdge& e = data[i];
            const double ex0 = std::min(e.a.x(), e.b.x()), ex1 = std::max(e.a.x(), e.b.x());
            const double ey0 = std::min(e.a.y(), e.b.y()), ey1 = std::max(e.a.y(), e.b.y());
            // Compares bounding boxes, so a slanted edge that passes a corner of the box without
            // entering it is still drawn; an edge that does enter is not lost.
            if (ex1 < bx0 || ex0 > bx1 || ey1 < by0 || ey0 > by1)
                continue;
            lines.emplace_back(ox + e.a.x() * s, oy - e.a.y() * s, ox + e.b.x() * s, oy - e.b.y() * s);
            if (target && lines.size() == piece) {
                raster_lines(*target, lines, colour);
                lines.clear();
            }
        }
    }
    if (lines.empty())
        return;
    if (target) {
        raster_lines(*target, lines, colour);
        return;
    }
    painter.save();
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    painter.restore();
}

} // namespace

void render_grid(QPainter& painter, const SceneState& state, bool dark, const std::vector<GridCross>& crosses)
{
    if (!state.valid || crosses.empty())
        return;
    std::vector<QLineF> lines;
    lines.reserve(crosses.size() * 2);
    for (const GridCross& c : crosses) {
        const QPointF& p = c.center;
        // Arms are laid out in ground units and mapped end by end, so crosses grow with the zoom
        // while the cosmetic pen keeps the line one pixel wide.
        lines.emplace_back(state.to_screen_coords(p.x() - c.half, p.y()), state.to_screen_coords(p.x() + c.half, p.y()));
        lines.emplace_back(state.to_screen_coords(p.x(), p.y() - c.half), state.to_screen_coords(p.x(), p.y() + c.half));
    }
    painter.save();
    QPen pen(dark ? QColor(144, 238, 144) : QColor(46, 125, 50), 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    painter.restore();
}

void render_structural_lines(QPainter& painter, const SceneState& state, bool dark, const StructuralPayload& lines,
                             const StructuralLayerOptions& options, const PaintHooks& hooks)
{
    if (!state.valid || (lines.bases.empty() && lines.generated.empty()))
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setTransform(state.transform());
    for (const auto& [index, poly] : lines.bases) {
        // The same index as in the payload, so exclusions and overrides meet the line they were
        // set for. A line held by a drag is left out here because the drag draws it.
        const PaintKey key = key_of("struct_line", static_cast<qint64>(index));
        if (hooks.is_edit_drag_background_key_excluded(key))
            continue;
        QPen pen(dark ? QColor(255, 105, 180) : QColor(255, 0, 255), 2);
        hooks.apply_pen_override(pen, key, state.scale);
        // Set after the override, so whatever width the override chose stays in pixels; under the
        // state transform a plain pen would grow with the zoom.
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(poly);
    }
    // A second pass, so the wide highlight lies above all the base lines and not just above those
    // before it in the list. Lines left out by a drag are not tested for here.
    if (options.delete_highlight && options.selected_index) {
        for (const auto& [index, poly] : lines.bases) {
            if (index != *options.selected_index)
                continue;
            QPen pen(QColor(255, 140, 0), 4);
            pen.setCosmetic(true);
            painter.setPen(pen);
            painter.drawPolyline(poly);
        }
    }
    // The circles are placed in screen coordinates from here on, so the plane transform has to go
    // first; otherwise they would be mapped twice.
    painter.resetTransform();
    QPen gpen(dark ? QColor(255, 255, 150) : QColor(255, 255, 0), 2);
    painter.setPen(gpen);
    const QRectF grown(-50, -50, state.width + 100, state.height + 100);
    for (const StructuralGenerated& g : lines.generated) {
        // A generated point is marked only while its name is in the given set of point names; with
        // no set given, none is marked.
        if (!options.point_names || !options.point_names->contains(g.name))
            continue;
        const QPointF sp = state.to_screen_coords(g.pos.x(), g.pos.y());
        if (!grown.contains(sp))
            continue;
        painter.drawEllipse(sp, 1.5, 1.5);
    }
    painter.restore();
}

PointLayerOptions point_layer_options_from_format(const QString& point_format, double point_size_mm,
                                                  const QString& point_color)
{
    PointLayerOptions o;
    if (point_format == QLatin1String("circle") || point_format == QLatin1String("filled-circle"))
        o.point_format = point_format;
    else
        o.point_format = QStringLiteral("point");
    // The limit of 0.1 mm keeps a zero or negative setting from producing an invisible dot, and a
    // size that is not finite falls back to 0.3 mm.
    o.point_size_mm = std::isfinite(point_size_mm) ? std::max(0.1, point_size_mm) : 0.3;
    o.point_color = parse_colour_text(point_color);
    return o;
}

// While the view is moving, about 1500 points are enough: 3000 give a step of 2 and 10000 a step
// of 6. The division rounds down, so 2000 points still have a step of 1 and are all drawn.
int point_decimation_step(std::size_t count, bool interacting)
{
    if (!interacting || count <= 1500)
        return 1;
    return std::max<int>(1, static_cast<int>(count / 1500));
}

namespace {

// A point the layer draws and its place on screen.
struct VisiblePoint {
    const PointsCacheEntry* entry;
    QPointF screen;
};

// QRectF::contains(QPointF) inline (edges included, a rect of no width or height holds
// nothing): it runs for every point of the list in each walk.
struct Bounds {
    double l, r, t, b;
    bool none;
    explicit Bounds(const QRectF& q)
        : l(std::min(q.left(), q.right())), r(std::max(q.left(), q.right())), t(std::min(q.top(), q.bottom())),
          b(std::max(q.top(), q.bottom())), none(q.width() == 0.0 || q.height() == 0.0)
    {
    }
    bool contains(QPointF p) const { return !none && p.x() >= l && p.x() <= r && p.y() >= t && p.y() <= b; }
};

// What the point layer draws at this scale, and how far about a point it reaches.
struct PointLayerLook {
    double dot_px = 1.0;
    bool labels = false;
    double h = 0.0;  // label height, metres
    bool free_layout = false, plain = false;
    double lift = 0.0, label_px = 0.0;
};

PointLayerLook point_layer_look(const SceneState& state, double survey_scale, const PointLayerOptions& options,
                                const PaintHooks& hooks)
{
    PointLayerLook k;
    const double denom = std::isfinite(survey_scale) ? survey_scale : 1000.0;
    // The "point" format has a fixed size of 0.3 mm; the size setting counts for the circle
    // formats alone.
    const double size_mm = options.point_format == QLatin1String("point") ? 0.3 : options.point_size_mm;
    // Millimetres on paper to metres on the ground to pixels: 0.3 mm at 1000 and 10 pixels per
    // metre is 3 px. At 2 pixels per metre it would be 0.6 and is raised to 1.
    k.dot_px = std::max(1.0, size_mm * denom / 1000.0 * state.scale);
    // Labels are dropped while the view is moving, whatever the switches say, which is why a
    // moving frame shows a thinned set of bare dots.
    k.labels = !options.interacting && (options.show_name || options.show_height || options.show_desc);
    k.h = 1.6 * denom / 1000.0;
    const double ppm = std::max(state.scale, 1e-6);
    // Custom layouts may place and turn their parts anywhere: every visible point then counts.
    k.free_layout =
        static_cast<bool>(hooks.layout_point_label_segments_screen) && hooks.has_custom_point_label_layouts();
    // When true, the sieve skips the exclusion query per point, so the owner's answer must cover
    // drag exclusions too. An unset hook counts as false, the slower and exact way.
    k.plain = hooks.point_layer_looks_plain && hooks.point_layer_looks_plain();
    k.lift = 0.3 * k.h * ppm;
    // Zero stands for "reach unknown": the sieve then lets labels touch any row, since a custom
    // layout may put its parts far from the point.
    k.label_px = k.free_layout ? 0.0 : point_label_pixel_size(k.h, ppm);
    return k;
}

// The tests of a walk of the list: the grown view, the rows a dot or label reaches, the
// hidden generated points and the drag's exclusions. A copy per thread (its key changes
// per point).
class PointSieve {
public:
    // Works out how far a point's drawing extends from its position. For a 3 px dot the reach is
    // 3.5 px each way; a lift of 4.8 with a 16 px label reaches 27.6 px above and 6.8 px below.
    // The sieve keeps references to the state, options and hooks, so those must outlive it and its
    // copies.
    PointSieve(const SceneState& state, const PointsPayload& points, const PointLayerOptions& options,
               const PaintHooks& hooks, const PointLayerLook& look)
        : state_(state), options_(options), hooks_(hooks), view_(plane_view_box(state, 50.0)),
          box_(view_.value_or(QRectF())), grown_(QRectF(-50, -50, state.width + 100, state.height + 100)),
          plain_(look.plain), labels_(look.labels), any_row_(look.label_px <= 0.0),
          dot_reach_(look.dot_px / 2.0 + 2.0),
          // A label's glyphs lie within about 1.25 em above and 0.6 em below its baseline.
          label_hi_(look.lift + 1.3 * look.label_px + 2.0), label_lo_(-look.lift + 0.6 * look.label_px + 2.0),
          hide_(options.hidden_names && !options.hidden_names->isEmpty()), point_key_(key_of("point", QString()))
    {
        const std::size_t n = points.entries.size();
        step = static_cast<std::size_t>(point_decimation_step(n, options.interacting));
        end = std::min(n, options.range_end);
        first = options.range_begin;
        // Moves the start up to a multiple of the step, so that ranges drawn separately choose the
        // same points as one walk over the whole list: a range starting at 10 with step 4 begins
        // at 12.
        if (first % step)
            first += step - first % step;
        up = std::max(dot_reach_, labels_ ? label_hi_ : 0.0);
        down = std::max(dot_reach_, labels_ ? label_lo_ : 0.0);
    }
    bool ok() const { return view_.has_value(); }
    bool every_row() const { return labels_ && any_row_; }
    // The screen place of e, when it lies in the grown view.
    bool place(const PointsCacheEntry& e, QPointF* sp) const
    {
        // Tested in ground coordinates first, which rejects far points without mapping them; the
        // second test on the screen place then decides.
        if (!box_.contains(e.pos))
            return false;
        *sp = state_.to_screen_coords(e.pos.x(), e.pos.y());
        return grown_.contains(*sp);
    }
    // Its dot or label reaches the frame rows [top, bottom).
    bool reaches(const QPointF& sp, double top, double bottom) const
    {
        // Rows are half open, yet a dot across a seam passes for both sides: at y 99 with a reach
        // of 3.5 it touches the rows before 100 and those from 100 on. Each target then shows its
        // own part.
        const bool dot_in = sp.y() + dot_reach_ >= top && sp.y() - dot_reach_ < bottom;
        const bool label_in = labels_ && (any_row_ || (sp.y() + label_lo_ >= top && sp.y() - label_hi_ < bottom));
        return dot_in || label_in;
    }
    // Not a hidden generated point nor left out of a drag.
    bool kept(const PointsCacheEntry& e)
    {
        if (hide_ && options_.hidden_names->contains(e.point->name))
            return false;
        if (!plain_) {
            // Reuses the key's single item rather than building a key per point. This changes the
            // sieve, so threads must not share one.
            point_key_.items[0] = e.point->name;
            if (hooks_.is_edit_drag_background_key_excluded(point_key_))
                return false;
        }
        return true;
    }
    std::size_t step = 1, first = 0, end = 0;
    double up = 0.0, down = 0.0;  // how far any reach goes above and below a point

private:
    const SceneState& state_;
    const PointLayerOptions& options_;
    const PaintHooks& hooks_;
    std::optional<QRectF> view_;
    Bounds box_, grown_;
    bool plain_, labels_, any_row_;
    double dot_reach_, label_hi_, label_lo_;
    bool hide_;
    PaintKey point_key_;  // one key, its name replaced per point
};

// Frame rows [top, bottom) that the target of this call covers.
std::pair<int, int> target_rows(const PointLayerOptions& options)
{
    // Without a direct target the rows are unlimited, so the row test rejects nothing and the
    // painter's own clip does the cutting.
    if (!options.direct_target)
        return {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
    return {options.origin_y, options.origin_y + options.direct_target->height()};
}

// Points inside the grown view, decimated while the view moves, in list order; only those
// whose dot or label can reach the target's rows.
std::vector<VisiblePoint> visible_points(const PointsPayload& points, const PointLayerOptions& options,
                                         PointSieve& sieve)
{
    std::vector<VisiblePoint> visible;
    if (!sieve.ok())
        return visible;
    const auto [top, bottom] = target_rows(options);
    const std::size_t step = sieve.step, end = sieve.end, first = sieve.first;
    visible.reserve(step == 1 ? end : points.entries.size() / step + 1);
    auto consider = [&](std::size_t i) {
        const PointsCacheEntry& e = points.entries[i];
        QPointF sp;
        if (sieve.place(e, &sp) && sieve.reaches(sp, top, bottom) && sieve.kept(e))
            visible.push_back({&e, sp});
    };
    // Two plain loops: one over the whole range, one over the candidates given (one
    // loop choosing between them per point cost a tenth of a dots-only layer).
    if (const std::vector<std::size_t>* only = step == 1 ? options.candidates : nullptr) {
        // The candidates must be in ascending order, both for this binary search and for keeping
        // the drawing order of the full loop. They are used at step 1; a decimated walk goes
        // through the range itself.
        for (auto it = std::lower_bound(only->begin(), only->end(), first); it != only->end() && *it < end; ++it)
            consider(*it);
    } else {
        for (std::size_t i = first; i < end; i += step)
            consider(i);
    }
    return visible;
}

// The points a layer target draws, in order: its own list, or the payload places of a
// walk's parts, each mapped to the screen as the walk mapped it.
struct VisibleSpans {
    const std::vector<VisiblePoint>* own = nullptr;
    std::vector<std::pair<const std::uint32_t*, std::size_t>> places;
    const PointsPayload* payload = nullptr;
    const SceneState* state = nullptr;
    bool empty() const { return own ? own->empty() : places.empty(); }
};

template <typename F>
void for_each_visible(const VisibleSpans& spans, const F& f)
{
    // The stored places are indexes into the payload, so the payload and the state must be those
    // the walk was made with; an index into a list changed since then would name another point.
    if (spans.own) {
        for (const VisiblePoint& v : *spans.own)
            f(v);
        return;
    }
    const PointsCacheEntry* entries = spans.payload->entries.data();
    for (const auto& [data, n] : spans.places)
        for (std::size_t i = 0; i < n; ++i) {
            const PointsCacheEntry& e = entries[data[i]];
            f(VisiblePoint{&e, spans.state->to_screen_coords(e.pos.x(), e.pos.y())});
        }
}

// Source-over of a premultiplied sprite onto the target at frame position (x, y). The
// images' rows and sizes are taken once per layer: each QImage query is a library call,
// and a scan line asked per dot and row a detach check too.
struct SpriteTarget {
    uchar* bits = nullptr;
    qsizetype bytes_per_line = 0;
    int width = 0, height = 0;
    QPoint origin;
};
struct SpriteRows {
    const uchar* bits = nullptr;
    qsizetype bytes_per_line = 0;
    int width = 0, height = 0;
};

// Takes a frame position and subtracts the target's origin, so a band starting at row 200 writes
// frame row 205 to its own row 5. The loops cover just the overlap of sprite and target, and a
// sprite wholly outside gives empty ranges.
void blit_sprite(const SpriteTarget& target, const SpriteRows& sprite, int x, int y, bool opaque)
{
    x -= target.origin.x();
    y -= target.origin.y();
    const int w = target.width, h = target.height;
    const int sw = sprite.width, sh = sprite.height;
    const qsizetype sprite_bpl = sprite.bytes_per_line;
    const uchar* sprite_bits = sprite.bits;
    const int x0 = std::max(0, x), x1 = std::min(w, x + sw);
    const int y0 = std::max(0, y), y1 = std::min(h, y + sh);
    for (int ty = y0; ty < y1; ++ty) {
        QRgb* row = reinterpret_cast<QRgb*>(target.bits + ty * target.bytes_per_line);
        const QRgb* src = reinterpret_cast<const QRgb*>(sprite_bits + (ty - y) * sprite_bpl);
        for (int tx = x0; tx < x1; ++tx) {
            const QRgb s = src[tx - x];
            if (opaque) {
                row[tx] = s;
                continue;
            }
            const quint32 sa = qAlpha(s);
            if (sa == 0)
                continue;
            const QRgb d = row[tx];
            const quint32 ia = 255 - sa;
            // The source is premultiplied already, so only the old value is weighted, rounded to
            // nearest. A half-covered white pixel (128) over white gives 128 + (255 * 127 + 127) /
            // 255 = 255.
            auto over = [ia](quint32 sc, quint32 dc) { return sc + (dc * ia + 127) / 255; };
            row[tx] = qRgba(over(qRed(s), qRed(d)), over(qGreen(s), qGreen(d)), over(qBlue(s), qBlue(d)),
                            over(sa, qAlpha(d)));
        }
    }
}

void draw_dots(QPainter& painter, const VisibleSpans& visible, const PointLayerOptions& options,
               double s, bool dark)
{
    int origin = 0;
    // Black drawing colours show white in the dark theme (a black dot on (30, 30, 30) is lost).
    QColor colour = options.point_color;
    // The alpha is kept, so a translucent black becomes an equally translucent white.
    if (dark && colour.red() == 0 && colour.green() == 0 && colour.blue() == 0)
        colour = QColor(255, 255, 255, colour.alpha());
    const QImage sprite = make_dot_sprite(options.point_format, s, colour, &origin);
    const bool square = options.point_format == QLatin1String("point");
    QImage* target = options.direct_target;
    // Direct writing assumes 32-bit premultiplied pixels and one image pixel per frame pixel; any
    // other target goes through QPainter.
    const bool direct = target && target->format() == QImage::Format_ARGB32_Premultiplied &&
                        target->devicePixelRatio() == 1.0;
    // A full copy per pixel is right for solid squares alone: circles have transparent corners
    // that would wipe out what lies below them.
    const bool opaque = square && colour.alpha() == 255;
    SpriteTarget rows;
    if (direct)
        rows = SpriteTarget{target->bits(), target->bytesPerLine(), target->width(), target->height(),
                            QPoint(options.origin_x, options.origin_y)};
    const SpriteRows sprite_rows{sprite.constBits(), sprite.bytesPerLine(), sprite.width(), sprite.height()};
    const double half_w = sprite.width() / 2.0, half_h = sprite.height() / 2.0;
    for_each_visible(visible, [&](const VisiblePoint& v) {
        // Square dots cover the pixels a square-cap pen of that width would; circles are
        // centred on the nearest pixel. (Visible points lie within the grown view, well
        // inside the int range.)
        const int x = square ? floor_to_int(v.screen.x() - half_w + 0.5) : floor_to_int(v.screen.x()) - origin;
        const int y = square ? floor_to_int(v.screen.y() - half_h + 0.5) : floor_to_int(v.screen.y()) - origin;
        if (direct)
            blit_sprite(rows, sprite_rows, x, y, opaque);
        else
            painter.drawImage(x, y, sprite);
    });
}

double display_height_of(const Point& p, const PointLayerOptions& options)
{
    if (options.display_heights && !options.display_heights->empty()) {
        // Looked up by the address of the point, so the map must have been filled from the same
        // point objects as the payload. A point missing from it shows its stored height.
        const auto it = options.display_heights->find(&p);
        if (it != options.display_heights->end())
            return it->second;
    }
    return p.height;
}

void draw_labels(QPainter& painter, const SceneState& state, bool dark, double h, const VisibleSpans& visible,
                 const PointLayerOptions& options, const PaintHooks& hooks, bool plain, bool custom)
{
    PointLabelPainter labels(painter, state, hooks, dark,
                             LabelTarget{options.direct_target, options.origin_y, options.origin_x});
    labels.plain_parts = plain;
    const PointLabelPainter::Parts parts{options.show_name, options.show_height, options.show_desc};
    for_each_visible(visible, [&](const VisiblePoint& v) {
        const Point& pt = *v.entry->point;
        if (custom) {
            // The hook may decline a point by returning nothing, and that point then falls through
            // to the plain layout below. A returned but empty list counts as an answer and draws
            // no label from here.
            if (const auto custom = hooks.layout_point_label_segments_screen(
                    pt, v.screen, state, h, display_height_of(pt, options),
                    PointLabelSwitches{options.show_name, options.show_height, options.show_desc})) {
                labels.draw_segments(*custom);
                return;
            }
        }
        labels.draw_plain(pt, display_height_of(pt, options), v.screen, h, parts);
    });
}

// The walk's lists of the target's band, when the walk was made for the target's rows.
std::optional<VisibleSpans> walked_spans(const PointLayerOptions& options, const SceneState& state,
                                         const PointsPayload& points)
{
    const PointBandWalk* walk = options.walk;
    const int b = options.walk_band;
    // A walk is used when its band index is valid, there is a direct target and the number of
    // lists fits parts times bands. Otherwise the empty answer sends render_points() to a sieve of
    // its own.
    if (!walk || b < 0 || b >= walk->bands() || !options.direct_target ||
        walk->lists.size() != static_cast<std::size_t>(walk->parts) * static_cast<std::size_t>(walk->bands()))
        return std::nullopt;
    const auto [top, bottom] = target_rows(options);
    // The band must cover exactly the target's rows. A list made for other rows could lack points
    // whose labels reach into this target.
    if (walk->band_tops[std::size_t(b)] != top || walk->band_tops[std::size_t(b) + 1] != bottom)
        return std::nullopt;
    VisibleSpans spans;
    spans.payload = &points;
    spans.state = &state;
    for (int p = 0; p < walk->parts; ++p) {
        // Lists lie part by part, band after band: with 3 bands, part 2 and band 1 is list 7.
        // Joining the parts in order gives back the order of the points, and with it which dot
        // covers which.
        const std::vector<std::uint32_t>& list = walk->lists[std::size_t(p * walk->bands() + b)];
        if (!list.empty())
            spans.places.emplace_back(list.data(), list.size());
    }
    return spans;
}

} // namespace

std::vector<PointLabelSegment> layout_point_label_segments_plain(const Point& point, QPointF screen_pos,
                                                                 const SceneState& state, double h,
                                                                 bool show_name, bool show_height, bool show_desc)
{
    return layout_point_label_segments_plain(point, screen_pos, state, h, show_name, show_height, show_desc,
                                             point.height);
}

void render_points(QPainter& painter, const SceneState& state, bool dark, double survey_scale,
                   const PointsPayload& points, const PointLayerOptions& options, const PaintHooks& hooks)
{
    if (!state.valid || points.entries.empty())
        return;
    const PointLayerLook look = point_layer_look(state, survey_scale, options, hooks);
    // Holds the points when no walk fits. The spans below keep a pointer to it, so it must live
    // until the labels are drawn.
    std::vector<VisiblePoint> own;
    std::optional<VisibleSpans> visible = walked_spans(options, state, points);
    if (!visible) {
        PointSieve sieve(state, points, options, hooks, look);
        own = visible_points(points, options, sieve);
        visible = VisibleSpans{};
        visible->own = &own;
    }
    if (visible->empty())
        return;
    painter.save();
    // All dots come before all labels, so no dot of this call covers a label.
    draw_dots(painter, *visible, options, look.dot_px, dark);
    if (look.labels)
        draw_labels(painter, state, dark, look.h, *visible, options, hooks, look.plain, look.free_layout);
    painter.restore();
}

// Sorts point indexes into lists per band in one pass, sparing each band a walk over the whole
// payload. Band b covers the rows from band_tops[b] up to but not including band_tops[b + 1], and
// the tops must ascend for the search below.
bool walk_point_bands(PointBandWalk& walk, const std::vector<int>& band_tops, const SceneState& state,
                      double survey_scale, const PointsPayload& points, const PointLayerOptions& options,
                      const PaintHooks& hooks)
{
    const std::size_t n = points.entries.size();
    // Places are stored as 32-bit indexes. On false the walk still holds its earlier lists, so it
    // must not be drawn from; each band then sieves for itself.
    if (n > std::numeric_limits<std::uint32_t>::max())
        return false;
    walk.band_tops = band_tops;
    const int bands = walk.bands();
    walk.parts = n < (std::size_t(1) << 15) ? 1 : canvas_worker_count();
    walk.lists.resize(static_cast<std::size_t>(walk.parts) * static_cast<std::size_t>(std::max(0, bands)));
    for (std::vector<std::uint32_t>& list : walk.lists)
        list.clear();  // their room is kept: fresh pages cost more than the walk
    // True with empty lists is a valid result: nothing is visible and the bands draw no points.
    if (bands <= 0 || !state.valid || n == 0)
        return true;
    const PointLayerLook look = point_layer_look(state, survey_scale, options, hooks);
    const PointSieve base(state, points, options, hooks, look);
    if (!base.ok())
        return true;
    // Number of points the step visits, rounded up: 10 points at step 3 are 0, 3, 6 and 9, so (10
    // + 2) / 3 = 4. Parts share these visits and not raw positions, so the decimation stays even
    // across them.
    const std::size_t count = base.end > base.first ? (base.end - base.first + base.step - 1) / base.step : 0;
    // The band that holds frame row y (the first or last one beyond them).
    const auto band_of = [&](double y) {
        // Clamped before the conversion to int, since a long reach can lie far outside the frame.
        // With tops 0, 100, 200, y = 100 is band 1, y = 250 is taken as row 199 and also gives
        // band 1, and y = -5 gives band 0.
        const int row = y < band_tops.front() ? band_tops.front() : y >= band_tops.back() ? band_tops.back() - 1 : floor_to_int(y);
        return std::clamp(static_cast<int>(std::upper_bound(band_tops.begin(), band_tops.end(), row) - band_tops.begin()) - 1,
                          0, bands - 1);
    };
    run_on_workers(walk.parts, [&](int p) {
        // A copy for each part, because kept() rewrites the key held inside the sieve.
        PointSieve sieve = base;
        // The part's lists are filled apart and moved back at the end: their headers side
        // by side in walk.lists would share cache lines with the next part's.
        std::vector<std::uint32_t>* const home = walk.lists.data() + static_cast<std::size_t>(p) * std::size_t(bands);
        std::vector<std::vector<std::uint32_t>> lists(static_cast<std::size_t>(bands));
        for (int b = 0; b < bands; ++b)
            lists[std::size_t(b)].swap(home[b]);
        const std::size_t k0 = count * std::size_t(p) / std::size_t(walk.parts);
        const std::size_t k1 = count * std::size_t(p + 1) / std::size_t(walk.parts);
        for (std::size_t k = k0; k < k1; ++k) {
            const std::size_t i = sieve.first + k * sieve.step;
            const PointsCacheEntry& e = points.entries[i];
            QPointF sp;
            if (!sieve.place(e, &sp))
                continue;
            // The bands the reach can touch, one more each side; each asked exactly as a
            // band's own walk asks.
            int lo = 0, hi = bands - 1;
            if (!sieve.every_row()) {
                lo = std::max(0, band_of(sp.y() - sieve.up) - 1);
                hi = std::min(bands - 1, band_of(sp.y() + sieve.down) + 1);
            }
            bool checked = false;
            for (int b = lo; b <= hi; ++b) {
                if (!sieve.reaches(sp, band_tops[std::size_t(b)], band_tops[std::size_t(b) + 1]))
                    continue;
                // The hidden and exclusion tests can cost a hook call, so they run once per point,
                // at the first band it reaches. A rejection holds for all bands, hence the break.
                if (!checked && !sieve.kept(e))
                    break;
                checked = true;
                lists[std::size_t(b)].push_back(static_cast<std::uint32_t>(i));
            }
        }
        for (int b = 0; b < bands; ++b)
            home[b].swap(lists[std::size_t(b)]);
    });
    return true;
}

// Draws in layers: completed boundaries first, then the picks of the contour being selected, then
// the boundaries picked for a TIN build, in green above the magenta of the same ring.
void draw_contour_selection(QPainter& painter, const SceneState& state, bool has_survey_points,
                            const BoundaryLayerInputs& in)
{
    if (!has_survey_points || !state.valid)
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    auto ring_of = [&](const std::vector<PointPtr>& pts) {
        QPolygonF poly;
        for (const PointPtr& p : pts)
            if (p)
                poly << state.to_screen_point(*p);
        return poly;
    };
    if (in.completed_contours) {
        painter.setPen(QPen(QColor(255, 0, 255), 2));
        for (const auto& boundary : *in.completed_contours) {
            if (boundary.size() <= 1)
                continue;
            painter.drawPolygon(ring_of(boundary));
        }
    }
    if (in.contour_selection_mode && in.selected_contour_points && !in.selected_contour_points->empty()) {
        const auto& picks = *in.selected_contour_points;
        QPolygonF sp;
        for (const PointPtr& p : picks)
            if (p)
                sp << state.to_screen_point(*p);
        painter.setPen(QPen(QColor(255, 0, 0), 3));
        painter.setBrush(QColor(255, 0, 0, 100));
        for (const QPointF& p : sp)
            painter.drawEllipse(p, 6.0, 6.0);
        painter.setBrush(Qt::NoBrush);
        if (sp.size() > 1) {
            painter.setPen(QPen(QColor(255, 0, 0), 2));
            painter.drawPolyline(sp);
        }
        // From three picks on, a dashed line from the last to the first shows how the ring would
        // close; with two it would just cover the line already drawn.
        if (sp.size() > 2) {
            painter.setPen(QPen(QColor(255, 0, 0), 1, Qt::DashLine));
            painter.drawLine(sp.front(), sp.back());
        }
    }
    if (in.tin_build_contour_pick_mode && in.tin_build_contour_pick_selected && in.completed_contours) {
        const std::set<int>& picked = *in.tin_build_contour_pick_selected;  // ascending
        painter.setPen(QPen(QColor(0, 180, 80), 3));
        for (int idx : picked) {
            // The picked indexes are kept apart from the list of boundaries, so one that no longer
            // fits the list is skipped rather than read out of range.
            if (idx < 0 || static_cast<std::size_t>(idx) >= in.completed_contours->size())
                continue;
            const auto& boundary = (*in.completed_contours)[static_cast<std::size_t>(idx)];
            if (boundary.size() < 2)
                continue;
            painter.drawPolygon(ring_of(boundary));
        }
    }
    painter.restore();
}

// Outlines each picked boundary as a closed red ring; one with fewer than two points is passed
// over.
void draw_boundary_delete_picks(QPainter& painter, const SceneState& state,
                                const std::vector<std::vector<PointPtr>>& picked)
{
    painter.save();
    painter.setPen(QPen(QColor(255, 0, 0), 3));
    painter.setBrush(Qt::NoBrush);
    for (const auto& boundary : picked) {
        if (boundary.size() <= 1)
            continue;
        QPolygonF poly;
        for (const PointPtr& p : boundary)
            if (p)
                poly << state.to_screen_point(*p);
        painter.drawPolygon(poly);
    }
    painter.restore();
}

// --- Edge grid index ---

void EdgeGridIndex::clear()
{
    // Everything goes together: the cells hold positions in candidates_, so neither may outlive
    // the other, and empty bounds make candidates() answer with nothing.
    candidates_.clear();
    cells_.clear();
    bounds_.reset();
    cell_.reset();
    columns_ = 0;
}

// Indexes the edges shared by exactly two triangles, those for which a flip has a second diagonal.
// Edges are gathered with their triangles first, then the shared ones are entered into a grid of
// square cells. Triangles with a null corner are skipped, but the stored numbers remain positions
// in the input list.
void EdgeGridIndex::build(const std::vector<TinTriangle>& triangles)
{
    clear();
    if (triangles.empty())
        return;
    struct EdgeRec {
        QPointF a, b;
        std::vector<int> tris;
        QPointF opp[2];
    };
    std::unordered_map<EdgeKey, std::size_t, EdgeKeyHash> index;
    std::vector<EdgeRec> edges;
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    bool any = false;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const TinTriangle& t = triangles[i];
        if (!t.p[0] || !t.p[1] || !t.p[2])
            continue;
        const QPointF v[3] = {QPointF(t.p[0]->east, t.p[0]->north), QPointF(t.p[1]->east, t.p[1]->north),
                              QPointF(t.p[2]->east, t.p[2]->north)};
        for (const QPointF& p : v) {
            if (!any) {
                minx = maxx = p.x();
                miny = maxy = p.y();
                any = true;
            }
            minx = std::min(minx, p.x());
            maxx = std::max(maxx, p.x());
            miny = std::min(miny, p.y());
            maxy = std::max(maxy, p.y());
        }
        for (int k = 0; k < 3; ++k) {
            QPointF a = v[k], b = v[(k + 1) % 3];
            if (pt_less(b, a))
                std::swap(a, b);
            // Neighbours usually run along a shared edge in opposite directions; with the ends
            // ordered they meet at one record. The coordinates are compared as they are, so
            // corners must be exactly equal to match.
            const EdgeKey key{a.x(), a.y(), b.x(), b.y()};
            auto it = index.find(key);
            std::size_t ei;
            if (it == index.end()) {
                ei = edges.size();
                index.emplace(key, ei);
                edges.push_back({a, b, {}, {}});
            } else {
                ei = it->second;
            }
            EdgeRec& rec = edges[ei];
            // There is room for two opposite corners, one per side. A third triangle on the same
            // edge is still counted, which later rules the edge out.
            if (rec.tris.size() < 2)
                rec.opp[rec.tris.size()] = v[(k + 2) % 3];
            rec.tris.push_back(static_cast<int>(i));
        }
    }
    if (!any)
        return;
    double width = maxx - minx, height = maxy - miny;
    // Points all on one vertical or horizontal line have no extent one way; 1.0 keeps the
    // divisions below from dividing by zero.
    if (!(width > 0))
        width = 1.0;
    if (!(height > 0))
        height = 1.0;
    const double E = static_cast<double>(edges.size());
    const int T = std::max(64, std::min(512, static_cast<int>(4.0 * std::sqrt(E))));
    // Shares about T x T cells according to the shape of the extent. 400 edges give T = 80; over
    // 1000 x 250 that makes sqrt(4) * 80 = 160 columns, a cell of 6.25 and so 40 rows. T stays
    // within 64..512, which bounds the grid for large models.
    const int columns = std::max(8, static_cast<int>(std::sqrt(width / height) * T));
    const double cell = width / columns;
    for (const EdgeRec& rec : edges) {
        // One triangle means an outer border, three or more an overlap; neither has a single pair
        // of opposite corners.
        if (rec.tris.size() != 2)
            continue;
        const int ci = static_cast<int>(candidates_.size());
        candidates_.push_back({rec.a, rec.b, rec.tris[0], rec.tris[1], rec.opp[0], rec.opp[1]});
        // An edge is entered in all cells its bounding box touches, so a long slanted one also
        // sits in cells it does not cross. Lookups may return extra edges, but do not miss one.
        const long long c0 = static_cast<long long>(std::floor((std::min(rec.a.x(), rec.b.x()) - minx) / cell));
        const long long c1 = static_cast<long long>(std::floor((std::max(rec.a.x(), rec.b.x()) - minx) / cell));
        const long long r0 = static_cast<long long>(std::floor((std::min(rec.a.y(), rec.b.y()) - miny) / cell));
        const long long r1 = static_cast<long long>(std::floor((std::max(rec.a.y(), rec.b.y()) - miny) / cell));
        for (long long c = c0; c <= c1; ++c)
            for (long long r = r0; r <= r1; ++r)
                cells_[{c, r}].push_back(ci);
    }
    bounds_ = QRectF(QPointF(minx, miny), QPointF(maxx, maxy));
    cell_ = cell;
    columns_ = columns;
}

// Returns the edges registered in the cells that the square of half-width tol around (x, y)
// touches. This is a rough choice: an edge in it can lie farther away than tol, so the caller has
// to measure. With cells of 12.5 from 0, x = 30 and tol = 5 look at column 2 alone.
std::vector<EdgeCandidate> EdgeGridIndex::candidates(double x, double y, double tol) const
{
    std::vector<EdgeCandidate> out;
    if (cells_.empty() || !bounds_ || !cell_ || !(*cell_ > 0))
        return out;
    const double minx = bounds_->left(), miny = bounds_->top(), cell = *cell_;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(tol))
        return out;
    // Cells outside the indexed extent hold nothing: clamp so a huge tolerance stays cheap.
    const double max_col = std::floor(bounds_->width() / cell) + 1.0;
    const double max_row = std::floor(bounds_->height() / cell) + 1.0;
    const double fc0 = std::floor((x - tol - minx) / cell), fc1 = std::floor((x + tol - minx) / cell);
    const double fr0 = std::floor((y - tol - miny) / cell), fr1 = std::floor((y + tol - miny) / cell);
    // Tested while still in floating point, so the casts below work on values already limited to
    // the grid. The extra column and row in the limits take in edges lying exactly on the far
    // border.
    if (fc1 < 0 || fr1 < 0 || fc0 > max_col || fr0 > max_row)
        return out;
    const long long c0 = static_cast<long long>(std::max(fc0, 0.0));
    const long long c1 = static_cast<long long>(std::min(fc1, max_col));
    const long long r0 = static_cast<long long>(std::max(fr0, 0.0));
    const long long r1 = static_cast<long long>(std::min(fr1, max_row));
    std::unordered_map<int, char> taken;
    for (long long r = r0; r <= r1; ++r) {
        for (long long c = c0; c <= c1; ++c) {
            auto it = cells_.find({c, r});
            if (it == cells_.end())
                continue;
            for (int ci : it->second) {
                // An edge spanning several cells is met once per cell; the first meeting counts,
                // so each comes out once, in the order of rows, then columns.
                if (!taken.emplace(ci, 0).second)
                    continue;
                out.push_back(candidates_[static_cast<std::size_t>(ci)]);
            }
        }
    }
    return out;
}
