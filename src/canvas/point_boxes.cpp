// The point layer after a patch of a few points: at 10^6 points a dense site shows a
// label at almost every pixel, and the frame rows a deleted point reaches hold 10^5
// labels. Only the boxes its dot and label reach are drawn again, from the points whose
// dots and labels can reach them, in list order, each box in bands as the layer image is
// drawn: every pixel comes out as a whole redraw makes it.
#include "canvas/point_boxes.h"

#include "canvas/list_runs.h"
#include "canvas/paint_pipeline.h"
#include "canvas/point_label_font.h"
#include "canvas/workers.h"
#include "model/numbers.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Past a quarter of the image the rows (or a whole image) cost about the same.
constexpr long long kMostBoxArea = 4;
constexpr std::size_t kMostBoxes = 16;

// Characters of fixed(v, 2): sign, integer digits, point, two decimals; 0 when it is
// not a plain number.
int height_chars(double v)
{
    if (!std::isfinite(v) || std::abs(v) >= 1e15)
        return 0;
    int digits = 1;
    for (double a = std::abs(v) + 0.005; a >= 10.0; a /= 10.0)
        ++digits;
    return (v < 0 ? 1 : 0) + digits + 3;
}

// The widest advance of the characters a height text is written in.
double digit_advance(LabelFace& face)
{
    double w = 0.0;
    for (char16_t c : u"-0123456789.")
        if (c)
            w = std::max(w, face.glyph(c).advance);
    return w;
}

void merge_touching(std::vector<QRect>& boxes)
{
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < boxes.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (boxes[i].adjusted(-1, -1, 1, 1).intersects(boxes[j])) {
                    boxes[i] = boxes[i].united(boxes[j]);
                    boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                    break;
                }
    }
}

} // namespace

QFont plain_point_label_font(const PaintFrameInputs& in)
{
    const double denom = survey_scale_denominator(in.survey_scale);
    const double h = 1.6 * (std::isfinite(denom) ? denom : 1000.0) / 1000.0;
    return _point_label_font_from_merged_style(DataMap(), h, std::max(in.state.scale, 1e-6));
}

std::optional<std::pair<double, double>> point_row_reach(const PaintFrameInputs& in)
{
    const double denom = survey_scale_denominator(in.survey_scale);
    const double size_mm = in.point_format == QLatin1String("point") ? 0.3 : in.point_size_mm;
    const double dot = std::max(1.0, size_mm * denom / 1000.0 * in.state.scale);
    const double h = 1.6 * denom / 1000.0, ppm = std::max(in.state.scale, 1e-6);
    const double label = point_label_pixel_size(h, ppm);
    const double up = 0.3 * h * ppm + 2.0 * label + dot + 8.0, down = label + dot + 8.0;
    if (!std::isfinite(up) || !std::isfinite(down))
        return std::nullopt;
    return std::make_pair(up, down);
}

double PointReach::label_width(const QString& name, const QString& annotation, double height) const
{
    const int chars = height_chars(height);
    if (chars == 0)
        return std::numeric_limits<double>::infinity();
    return face->advance(name) + chars * digit + face->advance(annotation) + 2.0 * face->separator();
}

std::pair<double, double> PointReach::columns(double x, const QString& name, const QString& annotation,
                                              double height) const
{
    const double width = label_width(name, annotation, height);
    const double left = std::min(x - dot_half, x + label_start - em) - 4.0;
    const double right = std::max(x + dot_half, x + label_start + width + em) + 4.0;
    return {left, right};
}

std::optional<std::vector<QRect>> point_footprint_boxes(const SceneState& state, const PointReach& reach,
                                                        const std::vector<QPointF>& places,
                                                        const std::vector<PointFootprint>& footprints)
{
    if (places.size() != footprints.size())
        return std::nullopt;
    const QRect frame(0, 0, state.width, state.height);
    std::vector<QRect> boxes;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const PointFootprint& f = footprints[i];
        if (!f.known)
            return std::nullopt;
        const QPointF s = state.to_screen_coords(places[i].x(), places[i].y());
        const auto [left, right] = reach.columns(s.x(), f.name, f.annotation, f.height);
        const double top = s.y() - reach.up, bottom = s.y() + reach.down;
        if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom))
            return std::nullopt;
        if (right < 0.0 || left >= state.width || bottom < 0.0 || top >= state.height)
            continue;
        const int x0 = static_cast<int>(std::floor(std::max(0.0, left)));
        const int x1 = static_cast<int>(std::ceil(std::min<double>(state.width, right)));
        const int y0 = static_cast<int>(std::floor(std::max(0.0, top)));
        const int y1 = static_cast<int>(std::ceil(std::min<double>(state.height, bottom)));
        const QRect r = QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)).intersected(frame);
        if (!r.isEmpty())
            boxes.push_back(r);
    }
    merge_touching(boxes);
    return boxes;
}

namespace {

// The payload positions in [top, bottom) x (-inf, right) of the frame, ascending, from
// the blocks whose boxes reach there; none when the block boxes are not the payload's.
std::optional<std::vector<std::size_t>> entries_near_by_blocks(const SceneState& state, const PointsPayload& points,
                                                               const PointsBase* base, double top, double bottom,
                                                               double right)
{
    const std::size_t n = points.entries.size();
    if (!base || !base->valid || base->prints.size() != n ||
        base->blocks.size() != (n + kPointBlock - 1) / kPointBlock)
        return std::nullopt;
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < base->blocks.size(); ++k) {
        const PointBlockBox& b = base->blocks[k];
        if (!b.any)
            continue;
        // The frame box of the block's corners (the mapping is affine), a pixel wider for
        // rounding.
        const QPointF c0 = state.to_screen_coords(b.min_east, b.min_north);
        const QPointF c1 = state.to_screen_coords(b.max_east, b.max_north);
        const double x0 = std::min(c0.x(), c1.x()) - 1.0;
        const double y0 = std::min(c0.y(), c1.y()) - 1.0, y1 = std::max(c0.y(), c1.y()) + 1.0;
        if (!(x0 < right && y1 >= top && y0 < bottom))
            continue;
        for (std::size_t i = k * kPointBlock, e = std::min(n, i + kPointBlock); i < e; ++i) {
            const QPointF& pos = points.entries[i].pos;
            const QPointF s = state.to_screen_coords(pos.x(), pos.y());
            if (s.y() >= top && s.y() < bottom && s.x() < right)
                out.push_back(i);
        }
    }
    return out;
}

} // namespace

std::vector<std::size_t> point_entries_for_box(const SceneState& state, const PointsPayload& points,
                                               const PointsBase* base, const PointReach& reach, const QRect& box)
{
    // Rows first, on the workers: a point reaches rows [y - up, y + down].
    const double top = box.top() - reach.down - 4.0, bottom = box.bottom() + 1.0 + reach.up + 4.0;
    // Its leftmost pixel lies no further left than the dot or a bearing before its label.
    const double reach_left = reach.dot_half + reach.em + 4.0;
    const double right = box.right() + 1.0 + reach_left;
    // A point this far right of the box's left side reaches it with its dot alone.
    const double sure = box.left() - reach.dot_half - 4.0;
    std::vector<std::size_t> near;
    if (std::optional<std::vector<std::size_t>> by_blocks =
            entries_near_by_blocks(state, points, base, top, bottom, right)) {
        near = std::move(*by_blocks);
    } else {
        near = gather_on_workers<std::size_t>(points.entries.size(), [&](std::size_t i, std::vector<std::size_t>& out) {
            const QPointF& pos = points.entries[i].pos;
            const QPointF s = state.to_screen_coords(pos.x(), pos.y());
            if (s.y() >= top && s.y() < bottom && s.x() < right)
                out.push_back(i);
        });
    }
    // Points left of it reach it with their labels only: their widths are measured here.
    std::vector<std::size_t> out;
    out.reserve(near.size());
    for (std::size_t i : near) {
        const PointsCacheEntry& e = points.entries[i];
        const double x = state.to_screen_coords(e.pos.x(), e.pos.y()).x();
        if (x >= sure) {
            out.push_back(i);
            continue;
        }
        const Point& p = *e.point;
        // A situational point shows the TIN's height: its label width is not told here.
        if (p.situational.value_or(false) ||
            x + reach.label_start + reach.label_width(p.name, p.annotation, p.height) + reach.em + 4.0 >= box.left())
            out.push_back(i);
    }
    return out;
}

bool PaintPipeline::redraw_point_boxes(const PaintFrameInputs& in, bool antialias, const ImageKey& key)
{
    LayerImage& li = layer_images_[kPoints];
    const Damage& d = damage_[kPoints];
    if (!redraw_changed_point_boxes || !li.valid || d.full || d.since != li.key.content || key.dpr != 1.0 ||
        li.image.devicePixelRatio() != 1.0 || !d.boxes.empty() || d.points.empty() || !in.state.valid)
        return false;
    ImageKey same = li.key;
    same.content = key.content;
    if (!(same == key))
        return false;
    // Labels of a layout of their own may lie anywhere about their point.
    if (hooks.layout_point_label_segments_screen && hooks.has_custom_point_label_layouts())
        return false;
    LabelFace face(plain_point_label_font(in));
    const std::optional<PointReach> reach = plain_point_reach(in, face);
    if (!reach)
        return false;
    const std::optional<std::vector<QRect>> boxes = point_footprint_boxes(in.state, *reach, d.points, d.footprints);
    if (!boxes || boxes->size() > kMostBoxes)
        return false;
    long long area = 0;
    for (const QRect& b : *boxes)
        area += static_cast<long long>(b.width()) * b.height();
    if (area * kMostBoxArea > static_cast<long long>(li.image.width()) * li.image.height())
        return false;
    try {
        draw_point_layer_boxes(in, antialias, *reach, *boxes);
    } catch (...) {
        li.valid = false;  // some boxes drawn again, some not
        throw;
    }
    li.key = key;
    li.state = in.state;
    note_label_region(li, in);
    damage_[kPoints] = Damage{key.content, false, {}, {}, {}, 0, false, {}};
    ++point_box_redraws;
    return true;
}

std::optional<PointReach> PaintPipeline::plain_point_reach(const PaintFrameInputs& in, LabelFace& face) const
{
    const std::optional<std::pair<double, double>> rows = point_row_reach(in);
    if (!rows)
        return std::nullopt;
    const double denom = survey_scale_denominator(in.survey_scale);
    const double h = 1.6 * (std::isfinite(denom) ? denom : 1000.0) / 1000.0, ppm = std::max(in.state.scale, 1e-6);
    const double size_mm = in.point_format == QLatin1String("point") ? 0.3 : in.point_size_mm;
    PointReach reach;
    reach.up = rows->first;
    reach.down = rows->second;
    reach.dot_half = std::max(1.0, size_mm * denom / 1000.0 * in.state.scale) / 2.0 + 3.0;
    reach.label_start = 0.6 * h * ppm;
    reach.em = point_label_pixel_size(h, ppm);
    reach.face = &face;
    reach.digit = digit_advance(face);
    if (!std::isfinite(reach.dot_half) || !std::isfinite(reach.label_start))
        return std::nullopt;
    return reach;
}

void PaintPipeline::draw_point_layer_boxes(const PaintFrameInputs& in, bool antialias, const PointReach& reach,
                                           const std::vector<QRect>& boxes_in)
{
    const std::vector<QRect>* boxes = &boxes_in;
    LayerImage& li = layer_images_[kPoints];
    const PointsPayload& payload = get_points_cache(in.points);
    std::vector<std::vector<std::size_t>> candidates;
    for (const QRect& b : *boxes)
        candidates.push_back(point_entries_for_box(in.state, payload, &points_base_, reach, b));
    // The bands of a redraw read the structural cache when generated points are hidden.
    if (!in.switches.structure_lines && in.structural_lines && !in.structural_lines->empty())
        get_structural_cache(in.structural_lines);
    struct Job {
        std::size_t box;
        int top, bottom;
    };
    std::vector<Job> jobs;
    const int workers = bands_for(1.0);
    for (std::size_t k = 0; k < boxes->size(); ++k) {
        const QRect& b = (*boxes)[k];
        const int piece = std::max(8, b.height() / std::max(1, workers) + 1);
        for (int t = b.top(); t <= b.bottom(); t += piece)
            jobs.push_back({k, t, std::min(b.bottom() + 1, t + piece)});
    }
    QImage& full = li.image;
    full.bits();  // detached here, once: the workers write into views of its boxes
    std::atomic<std::size_t> next{0};
    run_on_workers(std::min<int>(workers, static_cast<int>(jobs.size())), [&](int) {
        for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            const Job& j = jobs[i];
            const QRect& b = (*boxes)[j.box];
            uchar* at = const_cast<uchar*>(full.constBits()) + static_cast<qsizetype>(j.top) * full.bytesPerLine() +
                        static_cast<qsizetype>(b.left()) * 4;
            QImage view(at, b.width(), j.bottom - j.top, full.bytesPerLine(), full.format());
            view.fill(Qt::transparent);
            QPainter p(&view);
            p.setRenderHint(QPainter::Antialiasing, antialias);
            p.translate(-b.left(), -j.top);
            draw_points_direct(p, in, &view, j.top, &candidates[j.box], b.left());
            p.end();
        }
    });
}
