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

class QPainter;

class PointSignSprites {
public:
    // Signs reaching further than this from their anchor (device pixels) are drawn as vectors.
    static constexpr double kMaxReachPx = 24.0;

    // Sprites only for raster devices whose world transform neither turns nor shears.
    explicit PointSignSprites(QPainter& p);
    ~PointSignSprites();
    PointSignSprites(const PointSignSprites&) = delete;
    PointSignSprites& operator=(const PointSignSprites&) = delete;
    bool usable() const { return usable_; }
    // Signs are blitted in runs that differ only in their anchors. select() takes the
    // sprites of one block at one scale, turn, centre dot and colours (`reach` is the
    // block's reach from its origin in block units) and is false when such a sign is not
    // blitted; blit() then draws each sign of the run and is false when it cannot (the
    // caller draws that sign as vectors).
    bool select(const std::shared_ptr<const BlockGraphics>& g, double reach, double k, double rotation_deg,
                const SignColors& colors, std::optional<double> center_dot, bool skip_underlay);
    bool blit(QPainter& p, double east, double north);
    // The painter's transform was set by someone else since the last blit.
    void transform_changed();
    // Restores the world transform the painter had when the batch began.
    void finish(QPainter& p);

    // Sprites held by the cache of this thread, and all of it dropped (tests).
    static std::size_t cached_count();
    static void clear_cache();

private:
    struct Run;

    bool usable_ = false;
    bool selected_ = false;
    bool identity_set_ = false;
    QTransform world_, device_, identity_world_;
    double dpr_ = 1.0, device_scale_ = 1.0;
    bool antialias_ = false;
    // The painter's image, when sprites are blended into it directly.
    uchar* target_bits_ = nullptr;
    qsizetype target_line_ = 0;
    QRect target_rect_;
    // The device transform's scale and offset (it neither turns nor shears).
    double m11_ = 1.0, m22_ = 1.0, dx_ = 0.0, dy_ = 0.0;
    // The selected run, held apart from the thread's cache, which may drop it.
    std::unique_ptr<Run> run_;
};
