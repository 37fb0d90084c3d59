#pragma once
// Base layers of the canvas: survey points with labels, TIN edges, structural lines,
// grid crosses and surface boundaries; their prepared geometry (the payloads of the
// layer caches); the interior-edge grid index of the edge pick; small painting helpers.
// Painters take the painter, the frame's SceneState, the dark flag and what they draw.
#include "canvas/paint_hooks.h"
#include "model/data_value.h"
#include "model/scene_state.h"
#include "model/surface_records.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <unordered_map>
#include <set>
#include <optional>
#include <utility>
#include <vector>

class QPainter;

// --- Small helpers ---

// Float of a survey-scale text; 1000 when missing, unreadable or not finite.
double survey_scale_denominator(const QString& survey_scale);
// k = max(1, denominator) / 1000.
double _survey_scale_factor(const QString& survey_scale);
// (east, north) from a list or pair of at least two numbers, or a map with "east" and "north".
std::optional<QPointF> _xy_from_pair_or_point(const DataValue& value);
std::optional<QPointF> _xy_from_pair_or_point(const Point& point);
// The "color" entry of a style map as (r, g, b) 0..255; black shows white in the dark
// theme; an unreadable entry gives default_color unchanged.
QColor _color_from_style(const DataMap& data, const QColor& default_color, bool dark = false);
// Even-odd ray test; the closing edge is implied.
bool _point_in_poly_coords(const QPointF& pt, const std::vector<QPointF>& ring);

// --- Layer cache payloads ---

struct PointsCacheEntry {
    PointPtr point;
    QPointF pos;  // (east, north)
};
struct PointsPayload {
    std::vector<PointsCacheEntry> entries;
    // Every point name, for the generated points of structural lines; filled on first use
    // (a set of 10^5 names is most of the cost of the payload).
    mutable std::optional<QSet<QString>> names;
    const QSet<QString>& point_names() const;
};
PointsPayload build_points_payload(const std::vector<PointPtr>& points);

struct TinEdge {
    QPointF a, b;  // (east, north), unrounded ends of the first occurrence
};
// Distinct edges in triangle order; ends rounded to 6 decimals decide the identity.
std::vector<TinEdge> build_tin_edges(const std::vector<TinTriangle>& triangles);
// An edge list as the painters read it: its stretches in order (one for a plain list, one
// per block of the canvas's blocked list).
struct TinEdgeSpans {
    TinEdgeSpans() = default;
    TinEdgeSpans(const std::vector<TinEdge>& edges) { add(edges.data(), edges.size()); }
    void add(const TinEdge* data, std::size_t n)
    {
        if (n > 0)
            parts.emplace_back(data, n);
        total += n;
    }
    std::size_t size() const { return total; }
    bool empty() const { return total == 0; }
    std::vector<std::pair<const TinEdge*, std::size_t>> parts;
    std::size_t total = 0;
};

struct StructuralGenerated {
    QString name;
    double height = 0.0;
    QPointF pos;
};
struct StructuralPayload {
    std::vector<std::pair<int, QPolygonF>> bases;  // line index, base polygon (>= 2 points)
    std::vector<StructuralGenerated> generated;
    QSet<QString> generated_names;
};
StructuralPayload build_structural_payload(const std::vector<StructuralLineEntry>& lines);

struct GridCross {
    QPointF center;
    double half = 0.0;  // half arm, metres
};
// k = denominator / 1000 (not floored): arms of 6 * k metres.
std::vector<GridCross> build_grid_crosses(const std::vector<GridNode>& nodes, const QString& survey_scale);

// --- Painters ---

// View box: the widget rectangle grown by margin px, mapped to the plane; empty when the
// state's transform cannot be inverted.
std::optional<QRectF> plane_view_box(const SceneState& state, double margin_px);

void render_tin_surface(QPainter& painter, const SceneState& state, bool dark, const TinEdgeSpans& edges);
// Only the edges that reach the frame rows [top, bottom): a layer drawn in parallel bands.
void render_tin_surface_rows(QPainter& painter, const SceneState& state, bool dark, const TinEdgeSpans& edges,
                             double top, double bottom);
// Only the edges that reach the given screen rectangle (a strip uncovered by a pan step).
void render_tin_surface_in(QPainter& painter, const SceneState& state, bool dark, const TinEdgeSpans& edges,
                           const QRectF& screen_rect);

void render_grid(QPainter& painter, const SceneState& state, bool dark, const std::vector<GridCross>& crosses);

struct StructuralLayerOptions {
    bool delete_highlight = false;   // struct_line_delete_active
    std::optional<int> selected_index;  // struct_line_selected_index
    const QSet<QString>* point_names = nullptr;  // names of the state's points
};
void render_structural_lines(QPainter& painter, const SceneState& state, bool dark, const StructuralPayload& lines,
                             const StructuralLayerOptions& options, const PaintHooks& hooks);

struct PointBandWalk;
struct PointLayerOptions {
    QString point_format = QStringLiteral("point");  // "point", "circle", "filled-circle"
    double point_size_mm = 0.3;
    QColor point_color = QColor(0, 0, 0);
    bool interacting = false;
    bool show_name = true;
    bool show_height = true;
    bool show_desc = true;
    const QSet<QString>* hidden_names = nullptr;  // generated points of structural lines, when hidden
    // Part of the point list to draw, [range_begin, range_end): a layer drawn in parallel
    // parts keeps the list order when the parts are composited in order.
    std::size_t range_begin = 0;
    std::size_t range_end = static_cast<std::size_t>(-1);
    // The painter draws onto this image (ARGB32 premultiplied, device pixel ratio 1, no
    // clip, translated by (-origin_x, -origin_y)): dots and plain label glyphs are then
    // blended into it directly. Its pixel (0, 0) is the frame's (origin_x, origin_y) (one
    // band or box of a layer image), and only points that reach its rows are visited.
    QImage* direct_target = nullptr;
    int origin_y = 0;
    int origin_x = 0;
    // The heights labels show where they differ from the stored one (situational points
    // over a TIN).
    const std::unordered_map<const Point*, double>* display_heights = nullptr;
    // When set (ascending list positions), only these points are looked at: a redraw of a
    // few rows passes the points that can reach them.
    const std::vector<std::size_t>* candidates = nullptr;
    // When set, the points of this band of the walk are drawn (they were found for the
    // target's rows by walk_point_bands) and the list is not walked again.
    const PointBandWalk* walk = nullptr;
    int walk_band = 0;
};
// The points each band of a layer image draws, found in one walk of the list shared out
// to the workers (each band's own walk of 10^6 points is an eighth of its work). Band b
// covers the frame rows [band_tops[b], band_tops[b + 1]); lists[part * bands + b] holds
// the payload places of its points in one part of the list, in list order, so the parts
// in turn are the list order (places rather than screen points: a sixth of the memory
// written, and the band maps each point again by the same arithmetic). The lists keep
// their room between frames.
struct PointBandWalk {
    std::vector<int> band_tops;
    int parts = 0;
    std::vector<std::vector<std::uint32_t>> lists;
    int bands() const { return band_tops.empty() ? 0 : static_cast<int>(band_tops.size()) - 1; }
};
// Fills walk with the points render_points would visit for each band of band_tops (at
// least two entries, ascending) under these options (a walk, candidates or a direct
// target among them are not read). False, and no walk, for payloads of 2^32 points or more.
bool walk_point_bands(PointBandWalk& walk, const std::vector<int>& band_tops, const SceneState& state,
                      double survey_scale, const PointsPayload& points, const PointLayerOptions& options,
                      const PaintHooks& hooks);
// Parses the drawing-format fields as the point layer reads them.
PointLayerOptions point_layer_options_from_format(const QString& point_format, double point_size_mm,
                                                  const QString& point_color);
// Every n-th point while interacting above 1500 points (n = count / 1500), else 1.
int point_decimation_step(std::size_t count, bool interacting);
void render_points(QPainter& painter, const SceneState& state, bool dark, double survey_scale,
                   const PointsPayload& points, const PointLayerOptions& options, const PaintHooks& hooks);
// The plain label layout: name, height (two decimals), description, on one baseline from
// 0.6 h east and 0.3 h north of the point, " | " apart (not drawn).
std::vector<PointLabelSegment> layout_point_label_segments_plain(const Point& point, QPointF screen_pos,
                                                                 const SceneState& state, double h,
                                                                 bool show_name, bool show_height, bool show_desc);

struct BoundaryLayerInputs {
    const std::vector<std::vector<PointPtr>>* completed_contours = nullptr;
    bool contour_selection_mode = false;
    const std::vector<PointPtr>* selected_contour_points = nullptr;
    bool tin_build_contour_pick_mode = false;
    const std::set<int>* tin_build_contour_pick_selected = nullptr;
};
// Surface boundaries and the boundary-tool picks, in screen coordinates; nothing while
// the project has no survey points.
void draw_contour_selection(QPainter& painter, const SceneState& state, bool has_survey_points,
                            const BoundaryLayerInputs& in);
// Closed red rings of the boundaries picked for deletion.
void draw_boundary_delete_picks(QPainter& painter, const SceneState& state,
                                const std::vector<std::vector<PointPtr>>& picked);

// --- Interior-edge grid index (edge-flip pick) ---

struct EdgeCandidate {
    QPointF a, b;          // ends, ascending (east, then north)
    int tri1 = -1, tri2 = -1;
    QPointF opp1, opp2;    // vertex of each triangle opposite the edge
};

class EdgeGridIndex {
public:
    void build(const std::vector<TinTriangle>& triangles);
    void clear();
    bool empty() const { return cells_.empty(); }
    std::vector<EdgeCandidate> candidates(double x, double y, double tol) const;
    std::optional<QRectF> bounds() const { return bounds_; }
    std::optional<double> cell() const { return cell_; }
    int columns() const { return columns_; }
    std::size_t candidate_count() const { return candidates_.size(); }

private:
    std::vector<EdgeCandidate> candidates_;
    std::map<std::pair<long long, long long>, std::vector<int>> cells_;
    std::optional<QRectF> bounds_;  // min east, min north .. max east, max north
    std::optional<double> cell_;
    int columns_ = 0;
};
