/*
 * Keeps the painted selection in an off-screen image and lays it over the frame, painting again
 * only what changed. paint() checks that the frame and device suit a one-to-one image, then reuses
 * the image as it stands, has shift() move it, or has draw_whole() fill it anew. Both painting
 * paths clear valid_ before they call the draw callback and set it again with state_ afterwards,
 * so a callback that throws leads to a whole redraw on the next frame.
 */
#include "selection/selection_layer.h"

#include <QPainter>
#include <QPaintDevice>
#include <QRect>
#include <QRegion>

#include <cmath>
#include <cstdlib>

namespace {

bool takes_image(const QPainter& painter, const SceneState& state)
{
    const QPaintDevice* d = painter.device();
    // Even a plain translation fails the TxNone test, so no world transform displaces the point
    // (0, 0) at which paint() lays the image.
    return d && d->devicePixelRatioF() == 1.0 && painter.transform().type() == QTransform::TxNone &&
           state.width > 0 && state.height > 0;
}

QPainter& prepared(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    return p;
}

} // namespace

bool SelectionLayer::same_view(const SceneState& s) const
{
    return state_.width == s.width && state_.height == s.height && state_.scale == s.scale &&
           state_.offset_x == s.offset_x && state_.offset_y == s.offset_y && state_.min_east == s.min_east &&
           state_.min_north == s.min_north && state_.padding == s.padding;
}

void SelectionLayer::draw_whole(const SceneState& state, const Draw& draw)
{
    const QSize size(state.width, state.height);
    if (image_.size() != size || image_.format() != QImage::Format_ARGB32_Premultiplied)
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image_.fill(Qt::transparent);
    valid_ = false;  // until drawn whole: a failing painter leaves no half image
    {
        QPainter p(&image_);
        draw(prepared(p));
    }
    state_ = state;
    valid_ = true;
    ++redraws;
}

bool SelectionLayer::shift(const SceneState& state, const Draw& draw)
{
    if (state_.width != state.width || state_.height != state.height || state_.scale != state.scale ||
        state_.min_east != state.min_east || state_.min_north != state.min_north || state_.padding != state.padding)
        return false;
    const double dx = state.offset_x - state_.offset_x;
    // Offsets grow upwards while rows count downwards, hence the sign: offset_y going from 5 to 7
    // gives dy = -2, and the picture moves up two rows.
    const double dy = -(state.offset_y - state_.offset_y);
    // Tested before the casts: NaN fails the floor comparison and infinity the size one, so ix and
    // iy fit an int and some of the old picture stays in view.
    if (dx != std::floor(dx) || dy != std::floor(dy) || std::abs(dx) >= state.width || std::abs(dy) >= state.height)
        return false;
    const int ix = static_cast<int>(dx), iy = static_cast<int>(dy);
    const int w = state.width, h = state.height;
    if (spare_.size() != image_.size() || spare_.format() != image_.format())
        spare_ = QImage(image_.size(), image_.format());
    // After a swap the spare holds an older frame; image_ is laid source-over, so old marks would
    // show through its transparent parts.
    spare_.fill(Qt::transparent);
    valid_ = false;
    {
        QPainter p(&spare_);
        p.drawImage(QPoint(ix, iy), image_);
        // The strips the move uncovers, each drawn alone within its bounds; the row strip
        // leaves out the columns of the other (a corner drawn twice would be twice as dark).
        std::vector<QRect> strips;
        // With w = 100, h = 50, ix = 3, iy = -2 the column strip is (0, 0, 3, 50) and the row
        // strip (3, 48, 97, 2).
        int left = 0, right = w;
        if (ix > 0) {
            strips.emplace_back(0, 0, ix, h);
            left = ix;
        } else if (ix < 0) {
            strips.emplace_back(w + ix, 0, -ix, h);
            right = w + ix;
        }
        if (iy > 0)
            strips.emplace_back(left, 0, right - left, iy);
        else if (iy < 0)
            strips.emplace_back(left, h + iy, right - left, -iy);
        // One pass over the selection for both strips.
        QRegion uncovered;
        for (const QRect& strip : strips)
            uncovered += strip;
        // The callback draws at the new view and relies on this clip to stay within the strips, so
        // it must not replace it.
        p.setClipRegion(uncovered);
        draw(prepared(p));
    }
    std::swap(image_, spare_);
    state_ = state;
    valid_ = true;
    ++shifts;
    return true;
}

bool SelectionLayer::paint(QPainter& painter, const SceneState& state, const Content& content, bool moving,
                           const Draw& draw)
{
    if (!enabled || !state.valid || !takes_image(painter, state)) {
        valid_ = false;
        return false;
    }
    const bool same_content = valid_ && content_ == content;
    if (!(same_content && same_view(state))) {
        // content_ is left alone after a shift because a shift is tried only when the content is
        // equal.
        if (!(same_content && moving && shift(state, draw))) {
            content_ = content;
            draw_whole(state, draw);
        }
    }
    painter.drawImage(QPoint(0, 0), image_);
    return true;
}
