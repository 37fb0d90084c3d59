#include "canvas/view_centre_keeper_gui.h"

#include "canvas/drawing_widget.h"

#include <QEvent>
#include <QObject>
#include <QResizeEvent>

#include <algorithm>

namespace {

class ViewCentreKeeper : public QObject {
public:
    explicit ViewCentreKeeper(DrawingWidget& canvas) : QObject(&canvas), canvas_(canvas) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &canvas_ && event->type() == QEvent::Resize) {
            const auto* resize = static_cast<QResizeEvent*>(event);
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
    const double base0 = std::min(std::max(w0 - 2.0 * pad, 1.0) / now.east_range,
                                  std::max(h0 - 2.0 * pad, 1.0) / now.north_range);
    const double scale0 = std::max(base0 * canvas.zoom_factor, 1e-9);
    const double east = now.min_east + (w0 / 2.0 - pad - canvas.offset_x) / scale0;
    const double north = now.min_north + (h0 / 2.0 - pad - canvas.offset_y) / scale0;
    canvas.offset_x = now.width / 2.0 - pad - (east - now.min_east) * now.scale;
    canvas.offset_y = now.height / 2.0 - pad - (north - now.min_north) * now.scale;
}
