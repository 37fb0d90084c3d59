#pragma once
// Painting library blocks: the underlay in the background colour, then fills, then
// outlines, placed at a survey point, turned and scaled to the survey scale.
#include "model/area_fill_types.h"
#include "model/symbol_records.h"
#include "signs/block_library.h"

#include <QColor>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

struct SignColors {
    QColor stroke, fill, background;
};
SignColors sign_theme_colors(bool dark);

bool block_skips_white_underlay(const QString& block_name);
// Fills split at the threshold radius into (large, small).
std::pair<std::vector<BlockPoly>, std::vector<BlockPoly>> split_hatch_fills(const std::vector<BlockPoly>& fills,
                                                                            double background_radius);
bool has_layered_center_hatch(const BlockGraphics& g);
std::vector<Disc> unique_arc_circles(const std::vector<ArcSeg>& arcs);
std::vector<BlockPoly> interior_fills_for_underlay(const BlockGraphics& g);
double astronomical_center_dot_radius_block(double k, const QString& survey_scale);

// Paints `g` in block coordinates through the painter's current transform.
void draw_block_gfx_local(QPainter& p, const BlockGraphics& g, const SignColors& c,
                          std::optional<double> center_dot_radius = std::nullopt, bool skip_white_underlay = false,
                          double stroke_width = 1.0);
// One sign at a world position; the painter already maps world metres to the device.
void draw_block_placement(QPainter& p, const BlockGraphics& g, double east, double north, double k,
                          double rotation_deg, bool dark, const QString* survey_scale = nullptr,
                          bool skip_white_underlay = false);
// Every placement in order; when `visible_world` is given, signs whose box lies outside
// it are passed over. On a raster device small signs are blitted from cached sprites
// unless `allow_sprites` is false.
void draw_geodetic_placements(QPainter& p, const std::vector<PointSignPlacement>& placements,
                              const QString& survey_scale, bool dark,
                              const std::optional<QRectF>& visible_world = std::nullopt, bool allow_sprites = true);
// The signs of an area fill, as draw_geodetic_placements draws them.
void draw_fill_placements(QPainter& p, const std::vector<FillBlockPlacement>& placements, const QString& survey_scale,
                          bool dark, const QRectF& visible_world);
// The signs of many fills drawn in a row through one painter, whose transform, clip and
// composition stay as they were when the batch was made: the blocks and their sprites
// are then looked up once for all of them.
class SignBatch {
public:
    SignBatch(QPainter& p, const QString& survey_scale, bool dark, bool allow_sprites = true);
    ~SignBatch();
    SignBatch(const SignBatch&) = delete;
    SignBatch& operator=(const SignBatch&) = delete;
    // One fill's signs, as draw_fill_placements draws them.
    void draw(const std::vector<FillBlockPlacement>& placements, const QRectF& visible_world);

    struct State;

private:
    std::unique_ptr<State> d_;
};
// The world box a placed sign covers (its local box turned and scaled), or nothing
// when its block is unavailable.
std::optional<QRectF> placement_world_box(const PointSignPlacement& s, double survey_k);
