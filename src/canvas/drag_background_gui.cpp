// The still picture of the plan under a grip drag: the canvas drawn once at the press
// without the selection, the drag and the grabbed object, shown while the drag runs.
#include "canvas/drawing_widget.h"
#include "selection/scene_canvas.h"
#include "selection/grip_drag_state.h"
#include "selection/scene_object_key.h"
#include "selection/select_tool.h"

#include <QImage>

namespace {

// Returns a reference to the tool's own pointer, not a copy, so that the guard below can move the
// drag out and later put it back in place.
std::shared_ptr<EditDragState>& drag_state(DrawingWidget& w)
{
    return w.tools().get<SelectTool>().grip_drag().edit_drag_state;
}

// The paint fields that a capture of the background changes for its own paint.
class BackgroundPaintGuard {
public:
    // The initialisers take the old values and the body then sets the fields for the capture.
    // Moving from a container does not promise to leave it empty, hence the explicit clears.
    BackgroundPaintGuard(DrawingWidget& w, const std::optional<SceneObjectKey>& excluded)
        : w_(w), selection_(std::move(w.selection().selected_scene_object_keys)), interacting_(w._interacting),
          fast_(w.scene()._edit_drag_fast_active), drag_(std::move(drag_state(w))),
          excluded_(std::move(w.scene()._edit_drag_background_excluded_keys))
    {
        w.selection().selected_scene_object_keys.clear();
        w._interacting = false;
        w.scene()._edit_drag_fast_active = false;
        drag_state(w).reset();
        w.scene()._edit_drag_background_excluded_keys.clear();
        if (excluded)
            w.scene()._edit_drag_background_excluded_keys.insert(*excluded);
        // Raised after the key set is final, here and again in the destructor, so that a reader
        // comparing revisions notices both the switch to the capture's keys and the return.
        ++w.scene()._edit_drag_exclusion_revision;
    }
    // Being a destructor, this also runs when the render throws, so selection, drag and excluded
    // keys come back before the catch block of the capture is entered.
    ~BackgroundPaintGuard()
    {
        w_.selection().selected_scene_object_keys = std::move(selection_);
        w_._interacting = interacting_;
        w_.scene()._edit_drag_fast_active = fast_;
        drag_state(w_) = std::move(drag_);
        w_.scene()._edit_drag_background_excluded_keys = std::move(excluded_);
        ++w_.scene()._edit_drag_exclusion_revision;
    }
    BackgroundPaintGuard(const BackgroundPaintGuard&) = delete;
    BackgroundPaintGuard& operator=(const BackgroundPaintGuard&) = delete;

private:
    DrawingWidget& w_;
    std::vector<SceneObjectKey> selection_;
    bool interacting_;
    bool fast_;
    std::shared_ptr<EditDragState> drag_;
    QSet<SceneObjectKey> excluded_;
};

} // namespace

void CanvasScene::_capture_edit_drag_static_background(const std::optional<SceneObjectKey>& excluded_key)
{
    // The former picture goes first: an empty widget or a failed capture then leaves no picture at
    // all instead of an outdated one.
    _edit_drag_background_pixmap.reset();
    _edit_drag_background_size.reset();
    if (canvas().widget().width() <= 0 || canvas().widget().height() <= 0)
        return;
    try {
        // Must stand before the render and live past it; the widget paints from the very fields
        // that the guard has changed.
        const BackgroundPaintGuard guard(canvas().widget(), excluded_key);
        const qreal dpr = canvas().widget().devicePixelRatioF();
        // Device pixels, rounded: 801 wide at a ratio of 1.25 gives 1001.25, so 1001. With the
        // ratio set on the image, painting still uses widget coordinates.
        QImage image(QSize(qRound(canvas().widget().width() * dpr), qRound(canvas().widget().height() * dpr)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(canvas().widget().workbench() && canvas().widget().workbench()->is_dark_theme() ? QColor(30, 30, 30) : QColor(255, 255, 255));
        // DrawChildren without DrawWindowBackground leaves out the widget's own background, so the
        // fill above provides the ground colour.
        canvas().widget().render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        _edit_drag_background_pixmap = QPixmap::fromImage(std::move(image));
        // Kept in widget units, unlike the image size, which is multiplied by the pixel ratio.
        _edit_drag_background_size = canvas().widget().size();
    } catch (...) {
        _edit_drag_background_pixmap.reset();
        _edit_drag_background_size.reset();
    }
}

void CanvasScene::_clear_edit_drag_static_background()
{
    _edit_drag_background_pixmap.reset();
    _edit_drag_background_size.reset();
    // The revision rises only if keys were really dropped, so repeated clears do not count as
    // changes.
    if (!_edit_drag_background_excluded_keys.isEmpty()) {
        _edit_drag_background_excluded_keys.clear();
        ++_edit_drag_exclusion_revision;
    }
}

bool CanvasScene::_is_edit_drag_background_key_excluded(const SceneObjectKey& key) const
{
    if (_edit_drag_background_excluded_keys.isEmpty() || key.kind.isEmpty())
        return false;
    if (_edit_drag_background_excluded_keys.contains(key))
        return true;
    // A label key with items {a, b} is also left out when the set holds the shorter key {a} of the
    // same kind, so one entry covers all labels that begin with a.
    if (key.kind == QLatin1String("point_label") && key.items.size() >= 2)
        return _edit_drag_background_excluded_keys.contains(SceneObjectKey{key.kind, {key.items[0]}});
    return false;
}

bool CanvasScene::_is_edit_drag_background_symbol_excluded(const QString& kind, qint64 area_idx) const
{
    // Asked for every area of every frame: no key is made while nothing is dragged.
    return !_edit_drag_background_excluded_keys.isEmpty() &&
           _edit_drag_background_excluded_keys.contains(scene_key(kind, {area_idx}));
}
