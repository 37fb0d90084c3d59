/*
 * Keeps the world point under the canvas centre in place when the canvas is resized or the extent
 * of the survey points changes. Both functions rebuild the mapping as it was, read the world point
 * at the centre from it, then write the offsets that put that point back. A screen position is
 * padding + offset + (world - minimum) * scale, so the canvas must still hold its old offsets and
 * zoom factor when they run.
 */
#include "canvas/view_centre_keeper_gui.h"

#include "canvas/drawing_widget.h"

#include <QEvent>
#include <QObject>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace {

class ViewCentreKeeper : public QObject {
public:
    explicit ViewCentreKeeper(DrawingWidget& canvas) : QObject(&canvas), canvas_(canvas) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &canvas_ && event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
            // A widget's first resize carries no valid old size, so there is no earlier view to
            // keep.
            if (resize->oldSize().isValid() && resize->oldSize() != resize->size())
                try {
                    keep_view_centre_on_resize(canvas_, resize->oldSize());
                } catch (...) {
                }
        }
        return false;
    }

private:
    DrawingWidget& canvas_;
};

} // namespace

void install_view_centre_keeper(DrawingWidget& canvas) { canvas.installEventFilter(new ViewCentreKeeper(canvas)); }

void keep_view_centre_on_resize(DrawingWidget& canvas, const QSize& before)
{
    const SceneState now = canvas._build_scene_state();
    if (!now.valid)
        return;
    // The mapping as it was at the old size: the same extent and zoom factor.
    const double w0 = std::max(1, before.width()), h0 = std::max(1, before.height());
    const double pad = now.padding;
    // The tighter axis sets the fit; the floor of 1 pixel keeps it above zero when the padding
    // takes up the whole canvas.
    const double base0 = std::min(std::max(w0 - 2.0 * pad, 1.0) / now.east_range,
                                  std::max(h0 - 2.0 * pad, 1.0) / now.north_range);
    const double scale0 = std::max(base0 * canvas.zoom_factor, 1e-9);
    const double east = now.min_east + (w0 / 2.0 - pad - canvas.offset_x) / scale0;
    const double north = now.min_north + (h0 / 2.0 - pad - canvas.offset_y) / scale0;
    // Where width limits the fit, going from 800 to 1000 with padding 20, extent 100 and zoom 1:
    // offset 76 at scale 7.6 has 40 units east of the minimum at the centre, and scale 9.6 then
    // needs 480 - 384 = 96.
    canvas.offset_x = now.width / 2.0 - pad - (east - now.min_east) * now.scale;
    canvas.offset_y = now.height / 2.0 - pad - (north - now.min_north) * now.scale;
}

namespace {

struct Mapping {
    double min_east, min_north, scale;
};

Mapping mapping_of(const PointsBounds& b, double width, double height, double pad, double zoom)
{
    const double base = std::min(std::max(width - 2.0 * pad, 1.0) / std::max(b.max_east - b.min_east, 1.0),
                                 std::max(height - 2.0 * pad, 1.0) / std::max(b.max_north - b.min_north, 1.0));
    return {b.min_east, b.min_north, std::max(base * zoom, 1e-9)};
}

} // namespace

void keep_view_on_extent_change(DrawingWidget& canvas, const PointsBounds& before, const PointsBounds& after)
{
    // Extents that do not meet belong to another survey (a new project's points): that
    // one is shown by the mapping as it stands.
    const bool meet = before.min_east <= after.max_east && after.min_east <= before.max_east &&
                      before.min_north <= after.max_north && after.min_north <= before.max_north;
    if (before == after || !meet)
        return;
    const double w = std::max(1, canvas.width()), h = std::max(1, canvas.height());
    const double pad = canvas._scene_padding;
    const Mapping old = mapping_of(before, w, h, pad, canvas.zoom_factor);
    // Zoom 1 gives the bare fit of the new extent. With 1000 usable pixels, zoom 2 and an extent
    // growing from 100 to 200, the old scale 20 over the new fit 5 gives zoom 4.
    const Mapping now = mapping_of(after, w, h, pad, 1.0);
    const double east = old.min_east + (w / 2.0 - pad - canvas.offset_x) / old.scale;
    const double north = old.min_north + (h / 2.0 - pad - canvas.offset_y) / old.scale;
    if (!std::isfinite(east) || !std::isfinite(north) || !(now.scale > 0.0))
        return;
    canvas.zoom_factor = old.scale / now.scale;
    // The new zoom factor brings the scale back to old.scale, so the offsets are worked out with
    // that and not with now.scale.
    canvas.offset_x = w / 2.0 - pad - (east - now.min_east) * old.scale;
    canvas.offset_y = h / 2.0 - pad - (north - now.min_north) * old.scale;
}
