// Keyed canvas state laid on existing records (style overrides, hidden keys, label
// offsets), so that every later insert and delete must carry its positional keys along
// and every undo bring them back. Set directly: the dialogs that set them are not
// commands of their own.
#include "history_harness.h"

#include "canvas/drawing_widget.h"
#include "selection/scene_object_key.h"

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

int pick(Rng& rng, std::size_t n) { return n == 0 ? 0 : static_cast<int>(rng() % n); }

// A key of a record that exists now, or nothing.
std::optional<SceneObjectKey> some_key(MainWindow& w, Rng& rng)
{
    DrawingWidget& dw = *w.drawing_widget;
    switch (pick(rng, 5)) {
    case 0:
        if (!dw.project().completed_contours.empty())
            return scene_key("surface_contour", {qint64(pick(rng, dw.project().completed_contours.size()))});
        break;
    case 1:
        if (!w.project().structural_lines.empty())
            return scene_key("struct_line", {qint64(pick(rng, w.project().structural_lines.size()))});
        break;
    case 2:
        if (!w.project().draw_elements.empty())
            return scene_key("draw", {qint64(w.project().draw_elements[static_cast<std::size_t>(pick(rng, w.project().draw_elements.size()))]->uid)});
        break;
    case 3:
        if (!w.project().elevation_contours.empty()) {
            const std::size_t level = static_cast<std::size_t>(pick(rng, w.project().elevation_contours.size()));
            if (!w.project().elevation_contours[level].polylines.empty())
                return scene_key("contour", {qint64(level), qint64(pick(rng, w.project().elevation_contours[level].polylines.size()))});
        }
        break;
    default:
        if (!w.project().points.empty())
            return scene_key("point", {w.project().points[static_cast<std::size_t>(pick(rng, w.project().points.size()))]->name});
    }
    return std::nullopt;
}

void plant_keys(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    DrawingWidget& dw = *w.drawing_widget;
    for (int k = 0; k < 3; ++k) {
        const std::optional<SceneObjectKey> key = some_key(w, rng);
        if (!key)
            continue;
        if (rng() % 4 == 0) {
            dw.project().deleted_scene_object_keys.insert(*key);
            ++dw.project()._deleted_scene_keys_revision;
        } else {
            static const char* colors[] = {"#ff0000", "#00a000", "#0000ff"};
            dw.project().scene_object_style_overrides.set(*key, DataMap{{QStringLiteral("color"), DataValue(QString::fromLatin1(colors[rng() % 3]))}});
        }
    }
}

} // namespace

std::vector<Action> scene_actions()
{
    return {{"plant_keys", 3, StepKind::outside, [](Driver& d, Rng& rng, std::uint64_t) { plant_keys(d, rng); }}};
}

} // namespace undo_history
