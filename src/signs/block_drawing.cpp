/*
 * Draws map signs from block graphics made of fills, discs, lines and arcs in the block's own
 * coordinates. draw_block_gfx_local() paints one block in a fixed layer order, and
 * draw_block_placement() wraps it in a transform for a single sign. For many signs
 * SignBatch::State keeps looked-up blocks and the current sprite choice, passes over signs out of
 * view, tries a sprite and otherwise falls back to the same local drawing. A batch takes the
 * painter's transform when it is made and puts it back after each run, so the caller must not
 * change it between runs.
 */
#include "signs/block_drawing.h"

#include "signs/point_sign_sprites.h"

#include <QPainter>
#include <QHash>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <deque>
#include <cmath>

namespace {

QPolygonF qpoly(const BlockPoly& p)
{
    QPolygonF q;
    q.reserve(int(p.size()));
    for (const auto& [x, y] : p)
        q << QPointF(x, y);
    return q;
}

// Distance of the farthest vertex from the block's origin, not from the polygon's own centre; an
// empty polygon gives 0.
double reach(const BlockPoly& p)
{
    double r = 0.0;
    for (const auto& [x, y] : p)
        r = std::max(r, std::hypot(x, y));
    return r;
}

void draw_arc(QPainter& p, const ArcSeg& a)
{
    // An arc from 350 to 10 degrees has a difference of -340 and so spans 20; equal angles give a
    // full circle. QPainter counts in sixteenths of a degree.
    double span = a.end_deg - a.start_deg;
    if (span <= 0)
        span += 360.0;
    const QRectF box(a.cx - a.r, a.cy - a.r, 2 * a.r, 2 * a.r);
    // The world transform mirrors y, so the angles are given negated.
    p.drawArc(box, int(-a.start_deg * 16), int(-span * 16));
}

// A scale of 0 stands for one not set and becomes 1; a negative one passes through, so callers
// that need a size take its absolute value.
double block_scale_of(const PointSignPlacement& s) { return s.block_scale == 0.0 ? 1.0 : s.block_scale; }

} // namespace

SignColors sign_theme_colors(bool dark)
{
    if (dark)
        return {QColor(220, 220, 220), QColor(220, 220, 220), QColor(30, 30, 30)};
    return {QColor(0, 0, 0), QColor(0, 0, 0), QColor(255, 255, 255)};
}

bool block_skips_white_underlay(const QString& block_name)
{
    return block_name == QString::fromUtf8("294_Пляжи_оборудованные");
}

std::pair<std::vector<BlockPoly>, std::vector<BlockPoly>> split_hatch_fills(const std::vector<BlockPoly>& fills,
                                                                            double background_radius)
{
    if (fills.size() <= 1)
        return {fills, {}};
    const double threshold = std::max(0.3, 0.38 * std::max(background_radius, 1e-9));
    std::vector<BlockPoly> large, small;
    for (const BlockPoly& f : fills)
        (reach(f) < threshold ? small : large).push_back(f);
    return {large, small};
}

bool has_layered_center_hatch(const BlockGraphics& g)
{
    const auto [large, small] = split_hatch_fills(g.fills, g.background_radius);
    return !large.empty() && !small.empty();
}

// Arcs that are pieces of one circle yield one full disc, in order of first appearance; radii
// under 0.2 are ignored. Values are compared after rounding to five decimals, so 1.000001 and
// 1.000004 match while 1.000004 and 1.000006 do not.
std::vector<Disc> unique_arc_circles(const std::vector<ArcSeg>& arcs)
{
    std::vector<Disc> out;
    auto r5 = [](double v) { return std::nearbyint(v * 1e5); };
    for (const ArcSeg& a : arcs) {
        if (a.r < 0.2)
            continue;
        const bool seen = std::any_of(out.begin(), out.end(), [&](const Disc& d) {
            return r5(d.cx) == r5(a.cx) && r5(d.cy) == r5(a.cy) && r5(d.r) == r5(a.r);
        });
        if (!seen)
            out.push_back({a.cx, a.cy, a.r});
    }
    return out;
}

// With arcs present, only fills reaching 0.85 of the largest radius remain: for a radius of 2 that
// is 1.7 from the origin. Without arcs all of them are returned.
std::vector<BlockPoly> interior_fills_for_underlay(const BlockGraphics& g)
{
    double largest = 0.0;
    for (const ArcSeg& a : g.arcs)
        largest = std::max(largest, a.r);
    if (largest <= 0.0)
        return g.interior_fills;
    std::vector<BlockPoly> out;
    for (const BlockPoly& f : g.interior_fills)
        if (reach(f) >= 0.85 * largest)
            out.push_back(f);
    return out;
}

// Dividing by k cancels the scale applied when drawing, so the dot keeps its size on the map
// whatever the sign's own scale: with k twice the survey factor it is 0.075 block units, which
// scale back to 0.15 times that factor. The lower bound avoids a division by zero.
double astronomical_center_dot_radius_block(double k, const QString& survey_scale)
{
    return 0.15 * geodetic_display_scale_k(survey_scale) / std::max(k, 1e-9);
}

// Works in block units under whatever transform the caller has set, and leaves the pen and brush
// changed. Later layers cover earlier ones, so the order is fills and underlay first, outlines
// last.
void draw_block_gfx_local(QPainter& p, const BlockGraphics& g, const SignColors& c,
                          std::optional<double> center_dot_radius, bool skip_white_underlay, double stroke_width)
{
    p.setPen(Qt::NoPen);
    // In the layered case the small fills are not drawn; the optional dot takes their place over
    // the background discs. skip_white_underlay has no effect on this branch.
    if (has_layered_center_hatch(g)) {
        const auto [large, small] = split_hatch_fills(g.fills, g.background_radius);
        p.setBrush(c.fill);
        for (const BlockPoly& f : large)
            if (f.size() >= 3)
                p.drawPolygon(qpoly(f));
        p.setBrush(c.background);
        for (const Disc& d : g.interior_circles)
            p.drawEllipse(QPointF(d.cx, d.cy), d.r, d.r);
        if (center_dot_radius && *center_dot_radius > 0) {
            p.setBrush(c.fill);
            p.drawEllipse(QPointF(0, 0), *center_dot_radius, *center_dot_radius);
        }
    } else {
        // The underlay goes down before the fills, or the background colour would cover them.
        if (!skip_white_underlay) {
            p.setBrush(c.background);
            for (const Disc& d : unique_arc_circles(g.arcs))
                p.drawEllipse(QPointF(d.cx, d.cy), d.r, d.r);
            for (const BlockPoly& f : interior_fills_for_underlay(g))
                if (f.size() >= 3)
                    p.drawPolygon(qpoly(f));
            for (const Disc& d : g.interior_circles)
                p.drawEllipse(QPointF(d.cx, d.cy), d.r, d.r);
        }
        p.setBrush(c.fill);
        for (const BlockPoly& f : g.fills)
            if (f.size() >= 3)
                p.drawPolygon(qpoly(f));
    }
    QPen pen(c.stroke);
    // A cosmetic pen keeps its width in device pixels, so the block's scale does not thicken the
    // outlines.
    pen.setCosmetic(true);
    pen.setWidthF(stroke_width);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    for (const LineSeg& l : g.lines)
        p.drawLine(QPointF(l.x0, l.y0), QPointF(l.x1, l.y1));
    for (const BlockPoly& s : g.strokes)
        p.drawPolyline(qpoly(s));
    for (const ArcSeg& a : g.arcs)
        draw_arc(p, a);
}

void draw_block_placement(QPainter& p, const BlockGraphics& g, double east, double north, double k,
                          double rotation_deg, bool dark, const QString* survey_scale, bool skip_white_underlay)
{
    p.save();
    try {
        // The calls apply to a point in reverse: scale, then turn, then move. With k = 2 and 90
        // degrees the block point (1, 0) becomes (2, 0), then (0, 2), and lands at (east, north +
        // 2).
        QTransform t;
        t.translate(east, north);
        t.rotate(rotation_deg);
        t.scale(k, k);
        p.setTransform(t, true);
        std::optional<double> dot;
        if (survey_scale && has_layered_center_hatch(g))
            dot = astronomical_center_dot_radius_block(k, *survey_scale);
        draw_block_gfx_local(p, g, sign_theme_colors(dark), dot, skip_white_underlay);
    } catch (...) {
        // Every save needs its restore, also when drawing throws, or the caller's later painting
        // would run under this sign's transform.
        p.restore();
        throw;
    }
    p.restore();
}

std::optional<QRectF> placement_world_box(const PointSignPlacement& s, double survey_k)
{
    const std::optional<std::array<double, 4>> box = block_local_bbox(s.block_name);
    if (!box)
        return std::nullopt;
    QTransform t;
    t.translate(s.east, s.north);
    t.rotate(s.rotation_deg.value_or(0.0));
    const double k = survey_k * block_scale_of(s);
    t.scale(k, k);
    // mapRect() returns the upright box around the turned one, so the result can be larger than
    // the sign: a 2 x 2 box at 45 degrees becomes about 2.83 wide.
    return t.mapRect(QRectF(QPointF((*box)[0], (*box)[1]), QPointF((*box)[2], (*box)[3])));
}

namespace {

// What the painter needs of one placed sign, whichever record it comes from.
struct PlacedSign {
    // Refers into the placement record, so a PlacedSign must not outlive it; the name is not
    // copied per sign.
    const QString& block_name;
    double east, north, scale;
    std::optional<double> rotation_deg;
};
PlacedSign placed(const PointSignPlacement& s)
{
    return {s.block_name, s.east, s.north, block_scale_of(s), s.rotation_deg};
}
PlacedSign placed(const FillBlockPlacement& s) { return {s.block_name, s.east, s.north, 1.0, s.rotation_deg}; }

} // namespace

// What a run of placements shares: the library's blocks by name (a plan holds many signs
// of few blocks), the colours, the sprites. Kept over the fills of a pass, so that each
// block is looked up once per pass rather than once per fill.
struct SignBatch::State {
    struct Block {
        // Stays null when the lookup throws, which draw() takes as a block to pass over.
        std::shared_ptr<const BlockGraphics> g;
        std::array<double, 4> box{};
        double reach = 0.0; // largest distance of the box from the origin, block units
        bool layered_hatch = false, skip_underlay = false;
    };
    QPainter& p;
    QString survey_scale;
    double sk;
    SignColors colors;
    QTransform base;
    PointSignSprites sprites;
    bool allow_sprites;
    // Few blocks a pass: a list, whose items stay put as it grows.
    std::deque<std::pair<QString, Block>> blocks;
    // The run the sprites are selected for: a fill's signs share block, scale and turn.
    const Block* run_block = nullptr;
    double run_k = 0.0, run_turn = 0.0;
    bool run_sprites = false;

    // The check in allow_sprites calls sprites.usable(), so sprites has to be declared, and
    // thereby constructed, before it.
    State(QPainter& painter, const QString& scale, bool dark, bool sprites_allowed)
        : p(painter), survey_scale(scale), sk(geodetic_display_scale_k(scale)), colors(sign_theme_colors(dark)),
          base(painter.transform()), sprites(painter), allow_sprites(sprites_allowed && sprites.usable())
    {
    }

    // Failed lookups are stored as well, so a missing block is tried once per State and not for
    // each sign.
    const Block& block_named(const QString& name)
    {
        auto it = std::find_if(blocks.begin(), blocks.end(),
                               [&](const std::pair<QString, Block>& b) { return b.first == name; });
        if (it != blocks.end())
            return it->second;
        Block b;
        try {
            b.g = get_block_graphics(name);
            b.box = graphics_local_bbox(*b.g);
            // The farthest corner bounds the box at any rotation: for corners (-1, -1) and (2, 1)
            // it is hypot(2, 1), about 2.24.
            for (double x : {b.box[0], b.box[2]})
                for (double y : {b.box[1], b.box[3]})
                    b.reach = std::max(b.reach, std::hypot(x, y));
            b.layered_hatch = has_layered_center_hatch(*b.g);
            b.skip_underlay = block_skips_white_underlay(name);
        } catch (...) {
        }
        blocks.emplace_back(name, b);
        return blocks.back().second;
    }

    template <typename Placement>
    void draw(const std::vector<Placement>& placements, const std::optional<QRectF>& visible_world);
};

template <typename Placement>
void SignBatch::State::draw(const std::vector<Placement>& placements, const std::optional<QRectF>& visible_world)
{
    // The last sign's block by the address of its name's characters: a fill's signs share
    // one name, which is then neither compared nor copied per sign (copies would share
    // its count between workers). The placements stay as they are through the call.
    const QChar* last_name = nullptr;
    const Block* last = nullptr;
    for (const Placement& record : placements) {
        const PlacedSign s = placed(record);
        if (s.block_name.isEmpty() || !std::isfinite(s.east) || !std::isfinite(s.north))
            continue;
        try {
            if (!last || last_name != s.block_name.constData()) {
                last = &block_named(s.block_name);
                last_name = s.block_name.constData();
            }
            const Block& block = *last;
            if (!block.g)
                continue;
            const double k = sk * s.scale;
            if (visible_world) {
                // The sign lies within `reach` of its anchor whatever its rotation.
                const double r = block.reach * std::fabs(k);
                if (s.east + r < visible_world->left() || s.east - r > visible_world->right()
                    || s.north + r < visible_world->top() || s.north - r > visible_world->bottom())
                    continue;
            }
            std::optional<double> dot;
            if (block.layered_hatch)
                dot = astronomical_center_dot_radius_block(k, survey_scale);
            const bool skip = block.skip_underlay;
            const double turn = s.rotation_deg.value_or(0.0);
            if (allow_sprites) {
                // These three settle the choice: the dot follows from block and scale, the
                // underlay switch from the block, and the colours are fixed for the State.
                if (&block != run_block || k != run_k || turn != run_turn) {
                    run_block = &block;
                    run_k = k;
                    run_turn = turn;
                    run_sprites = sprites.select(block.g, block.reach, k, turn, colors, dot, skip);
                }
                if (run_sprites && sprites.blit(p, s.east, s.north))
                    continue;
            }
            // The same transform as draw_block_placement, set without a save and restore
            // of the whole painter state per sign.
            QTransform t;
            t.translate(s.east, s.north);
            t.rotate(turn);
            t.scale(k, k);
            // The sign's transform is applied first, then base. It replaces the current one
            // instead of combining with it, so signs do not pile their transforms up.
            p.setTransform(t * base, false);
            sprites.transform_changed();
            draw_block_gfx_local(p, *block.g, colors, dot, skip);
        } catch (...) {
            // a sign that cannot be drawn is passed over
            sprites.transform_changed();
        }
    }
    // Puts back the caller's transform, which the last sign drawn without a sprite may have
    // replaced; the sprites are told, as after each change made here.
    p.setTransform(base, false);
    sprites.transform_changed();
}

// The State keeps a reference to the painter, which therefore has to outlive the batch.
SignBatch::SignBatch(QPainter& p, const QString& survey_scale, bool dark, bool allow_sprites)
    : d_(std::make_unique<State>(p, survey_scale, dark, allow_sprites))
{
}

// Defined here because deleting State needs its complete type.
SignBatch::~SignBatch() = default;

void SignBatch::draw(const std::vector<FillBlockPlacement>& placements, const QRectF& visible_world)
{
    d_->draw(placements, visible_world);
}

// The State lives for this one call, so blocks are looked up again on the next. Without a visible
// rectangle every sign is tried.
void draw_geodetic_placements(QPainter& p, const std::vector<PointSignPlacement>& placements,
                              const QString& survey_scale, bool dark, const std::optional<QRectF>& visible_world,
                              bool allow_sprites)
{
    SignBatch::State(p, survey_scale, dark, allow_sprites).draw(placements, visible_world);
}

// Makes a batch for a single fill; a pass over many fills shares the lookups by keeping one
// SignBatch instead.
void draw_fill_placements(QPainter& p, const std::vector<FillBlockPlacement>& placements, const QString& survey_scale,
                          bool dark, const QRectF& visible_world)
{
    SignBatch(p, survey_scale, dark).draw(placements, visible_world);
}
