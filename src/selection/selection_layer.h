#pragma once
// The selection's outlines, marks and grips as one image for the view: drawn when the
// selection, the view or the objects change and laid over the frame in their place
// otherwise. While the view moves by whole pixels at one scale the image is moved and
// only the strips it uncovers are drawn, as the TIN image is. The image is always drawn
// antialiased, so a preview frame of a new view draws what the settled frame reuses.
#include "model/scene_state.h"

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

class SelectionLayer {
public:
    // What the selection shows besides the view (the objects, the keys, the switches).
    using Content = std::vector<std::uint64_t>;
    // Draws the selection at the frame's view with the painter given (clipped to a strip
    // when the image was moved).
    using Draw = std::function<void(QPainter&)>;

    // Off: the selection is drawn straight onto every frame, as tests compare.
    bool enabled = true;
    // Images drawn whole and moved by a pan step, for tests.
    std::size_t redraws = 0, shifts = 0;

    // Lays the selection over the frame from the image, moved or drawn anew as needed;
    // false (nothing drawn) when the painter's device does not take an image of the view
    // one to one: the caller draws the selection directly then.
    bool paint(QPainter& painter, const SceneState& state, const Content& content, bool moving, const Draw& draw);
    // The image is stale (the objects may have changed in place).
    void drop() { valid_ = false; }
    // The image as last laid (for tests).
    const QImage& image() const { return image_; }

private:
    bool same_view(const SceneState& s) const;
    bool shift(const SceneState& state, const Draw& draw);
    void draw_whole(const SceneState& state, const Draw& draw);

    QImage image_, spare_;  // spare_: the other buffer of a shift
    Content content_;
    SceneState state_;
    bool valid_ = false;
};
