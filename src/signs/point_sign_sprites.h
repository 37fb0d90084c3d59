#pragma once
// Small signs drawn as cached raster sprites: a sign a few pixels across costs one blit
// instead of half a dozen vector primitives. A sprite is the vector drawing of the block
// at the sign's device scale, its turn in whole degrees and its anchor's sub-pixel phase
// in eighths of a pixel, so it differs from the vector drawing only along edges.
#include "signs/block_drawing.h"

#include <QImage>
#include <QTransform>

#include <memory>
#include <optional>
#include <unordered_map>

class QPainter;

class PointSignSprites {
public:
    // Signs reaching further than this from their anchor (device pixels) are drawn as vectors.
    static constexpr double kMaxReachPx = 24.0;

    // Sprites only for raster devices whose world transform neither turns nor shears.
    explicit PointSignSprites(QPainter& p);
    bool usable() const { return usable_; }
    // Blits the sign when it is small enough and returns true; otherwise draws nothing.
    // `reach` is the block's reach from its origin in block units.
    bool draw(QPainter& p, const std::shared_ptr<const BlockGraphics>& g, double reach, double east, double north,
              double k, double rotation_deg, const SignColors& colors, std::optional<double> center_dot,
              bool skip_underlay);
    // The painter's transform was set by someone else since the last blit.
    void transform_changed();
    // Restores the world transform the painter had when the batch began.
    void finish(QPainter& p);

    // Sprites held by the cache of this thread, and all of it dropped (tests).
    static std::size_t cached_count();
    static void clear_cache();

private:
    bool usable_ = false;
    bool identity_set_ = false;
    QTransform world_, device_, identity_world_;
    double dpr_ = 1.0, device_scale_ = 1.0;
    bool antialias_ = false;
    // The painter's image, when sprites are blended into it directly.
    uchar* target_bits_ = nullptr;
    qsizetype target_line_ = 0;
    QRect target_rect_;
};
