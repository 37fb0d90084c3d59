/*
 * Builds reflected copies of scene objects about an axis, and the matching on-screen preview. The
 * point reflection is plain geometry; texts need more, because a copy keeps its rotation and so
 * must start from a different end of the source. That anchor is worked out in screen pixels, where
 * the text width is measured, and then converted back to plan coordinates. The command names the
 * texts whose screen layout it needs, lets its base class make the copies, and corrects the text
 * positions in the hooks that run around each copy. The preview uses the same anchor rule directly
 * on screen.
 */
#include "transform/mirror_scene_objects_gui.h"

#include "app/workbench.h"
#include "canvas/point_label_font.h"
#include "edit/edit_targets_gui.h"
#include "model/element_keys.h"
#include "selection/scene_object.h"
#include "selection/scene_object_key.h"
#include "surface/surface_host.h"
#include "transform/transform_draw_rules_gui.h"
#include "transform/transform_snap_gui.h"

#include <QFontMetricsF>

#include <cmath>

namespace ek = element_keys;

// Splits p - a into a part along the axis and a part across it, and flips the second. With a = (0,
// 0), b = (10, 0) and p = (3, 2), along is 3 and across is 2, which gives (3, -2). The length is a
// divisor, so callers rule out a zero axis first.
QPointF reflect_about(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len = std::hypot(ab.x(), ab.y());
    const QPointF u = ab / len, v(-u.y(), u.x());
    const QPointF d = p - a;
    const double along = QPointF::dotProduct(d, u), across = QPointF::dotProduct(d, v);
    return a + along * u - across * v;
}

QFont mirror_measure_font(double font_px, bool italic)
{
    install_label_font_substitutions();
    QFont f(QStringLiteral("Arial Narrow"));
    f.setItalic(italic);
    // Zero is replaced before the floor of 4 applies, so it gives 12. In the default rounding mode
    // an exact half goes to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
    f.setPixelSize(static_cast<int>(std::nearbyint(std::max(4.0, font_px == 0.0 ? 12.0 : font_px))));
    return f;
}

// Example: a level text 40 px wide at (100, 50), mirrored about the vertical line x = 200. Its
// direction (1, 0) reflects to (-1, 0), so the far end (140, 50) is the source and lands at (260,
// 50). Read from there the copy covers 260 to 300, the image of 100 to 140.
std::optional<QPointF> mirrored_text_anchor_screen(const SceneObject& text, QPointF axis_a, QPointF axis_b)
{
    const QPointF ab = axis_b - axis_a;
    if (text.shape != QLatin1String("text") || QPointF::dotProduct(ab, ab) <= 1e-12)
        return std::nullopt;
    const double w = QFontMetricsF(mirror_measure_font(text.font_px, text.italic)).horizontalAdvance(text.text);
    const double r = text.rotation_deg * M_PI / 180.0;
    const QPointF t(std::cos(r), std::sin(r));
    // The reflected reading direction: a direction reflects like a point about the origin.
    const QPointF t_mirrored = reflect_about(t, QPointF(0, 0), ab);
    // Only the sign of the product matters: a direction reflected to exactly a right angle gives 0
    // and keeps the anchor.
    const QPointF source = QPointF::dotProduct(t_mirrored, t) < 0 ? text.anchor + w * t : text.anchor;
    return reflect_about(source, axis_a, axis_b);
}

// The base class gets a zero displacement; the reflection set in the body replaces the shift.
MirrorCopySceneObjectsCommand::MirrorCopySceneObjectsCommand(Workbench* mw, std::vector<SceneObjectKey> keys_,
                                                             QPointF p1, QPointF p2)
    : CopySceneObjectsCommand(mw, std::move(keys_), QPointF(0, 0)), axis_p1(p1), axis_p2(p2)
{
    description = QStringLiteral("Зеркальное отражение выбранных объектов");
    transform = PlanTransform::reflection(p1, p2);
    _ux = transform.axis_direction().x();
    _uy = transform.axis_direction().y();
}

namespace {

bool is_plain_text(const QString& type) { return type == ek::type_text || type == ek::type_stationing_text; }
bool is_height_mark(const QString& type)
{
    return type == ek::type_floor_height_mark || type == ek::type_slope_height_mark;
}

// Blank text counts as none, so a height mark holding only spaces gets no text position of its
// own.
bool has_text(const DataMap& d)
{
    const DataValue* t = d.find(ek::text);
    return t && t->is_text() && !t->as_text().trimmed().isEmpty();
}

// Copied deeply, so that source and copy share no value. A source without a rotation leaves the
// copy as it is.
void keep_rotation(const DrawElement& source, DrawElement& copy)
{
    if (const DataValue* r = source.data.find(ek::rotation))
        copy.data.set(ek::rotation, r->deep_copy());
}

} // namespace

// The axis is taken to the screen as two points one plan unit apart, however close the picked
// points were. The result is then converted back: with scale 2, padding 10, no offset and min_east
// 100, a screen x of 50 becomes 100 + (50 - 10) / 2 = 120. North is counted from the bottom, hence
// the height.
std::optional<QPointF> MirrorCopySceneObjectsCommand::_mirrored_text_anchor_world_from_scene_obj(
    const SceneObject& obj, const SceneState& state) const
{
    if (!state.valid || state.scale == 0.0)
        return std::nullopt;
    const QPointF a = state.to_screen_coords(axis_p1.x(), axis_p1.y());
    const QPointF b = state.to_screen_coords(axis_p1.x() + _ux, axis_p1.y() + _uy);
    const std::optional<QPointF> s = mirrored_text_anchor_screen(obj, a, b);
    if (!s)
        return std::nullopt;
    return QPointF(state.min_east + (s->x() - state.padding - state.offset_x) / state.scale,
                   state.min_north + (state.height - s->y() - state.padding - state.offset_y) / state.scale);
}

// Only whole drawing elements pass, that is, keys with a single item. A height mark is asked for
// by its text part, the same key _after_whole_copy looks up later.
std::vector<SceneObjectKey> MirrorCopySceneObjectsCommand::_prepared_keys(const std::vector<SceneObjectKey>& keys) const
{
    std::vector<SceneObjectKey> out;
    // Texts are mirrored as the canvas lays them out: nothing without one.
    if (!main_window || !main_window->drawing_widget())
        return out;
    for (const SceneObjectKey& k : keys) {
        if (k.kind != QLatin1String("draw") || k.items.size() != 1)
            continue;
        // A negative number is refused before the cast, which would turn it into a huge unsigned
        // uid.
        const std::optional<qint64> uid = key_int(k, 0);
        const DrawElementPtr e = uid && *uid >= 0 ? edit_trim::element_by_uid(*main_window, std::uint64_t(*uid)) : nullptr;
        if (!e)
            continue;
        if (is_plain_text(e->element_type))
            out.push_back(k);
        else if (is_height_mark(e->element_type))
            out.push_back(scene_key("draw", {*uid, QStringLiteral("text")}));
    }
    return out;
}

// Without a computed anchor the position stays as the base class made it.
void MirrorCopySceneObjectsCommand::_after_primitive(DrawElement& made, const SceneObject& source,
                                                     const SceneState& state)
{
    if (made.element_type != ek::type_text)
        return;
    if (const std::optional<QPointF> at = _mirrored_text_anchor_world_from_scene_obj(source, state))
        made.data.set(ek::position, DataValue::pair(at->x(), at->y()));
}

void MirrorCopySceneObjectsCommand::_before_whole_transform(DrawElement& copy)
{
    // A leader's and a water-edge mark's derived anchors and line ends, stored as drawn, so
    // that they are mirrored with the element instead of derived again on the copy.
    const QString type = canonical_draw_type(copy.element_type);
    if (main_window && (type == ek::type_coord_leader || type == ek::type_water_edge_mark))
        store_drawn_annotation_layout(copy.data, type, main_window->project().survey_scale);
}

void MirrorCopySceneObjectsCommand::_after_whole_copy(const DrawElement& source, DrawElement& copy)
{
    const std::optional<SceneState> state = _prepared_state();
    const qint64 uid = static_cast<qint64>(source.uid);
    if (is_plain_text(source.element_type)) {
        const auto obj = _prepared(scene_key("draw", {uid}));
        if (const auto at = obj && state ? _mirrored_text_anchor_world_from_scene_obj(*obj, *state) : std::nullopt)
            copy.data.set(ek::position, DataValue::pair(at->x(), at->y()));
        return;
    }
    if (is_height_mark(source.element_type) && has_text(source.data)) {
        const auto obj = _prepared(scene_key("draw", {uid, QStringLiteral("text")}));
        if (const auto at = obj && state ? _mirrored_text_anchor_world_from_scene_obj(*obj, *state) : std::nullopt) {
            copy.data.set(QStringLiteral("text_world_position"), DataValue::pair(at->x(), at->y()));
            // The rotation is restored only along with the new text position, since that position
            // was computed for an unturned text.
            keep_rotation(source, copy);
        }
    }
}

std::optional<SceneObject> mirrored_preview_object(const SceneObject& obj, QPointF axis_p1, QPointF axis_p2)
{
    const QPointF ab = axis_p2 - axis_p1;
    if (QPointF::dotProduct(ab, ab) <= 1e-12)
        return std::nullopt;
    const auto m = [&](QPointF p) { return reflect_about(p, axis_p1, axis_p2); };
    SceneObject out = obj;
    // The preview carries no key, so it cannot be taken for the source object.
    out.key = SceneObjectKey();
    const QString& s = obj.shape;
    if (s == QLatin1String("line")) {
        out.p1 = m(obj.p1);
        out.p2 = m(obj.p2);
    } else if (s == QLatin1String("polyline") || s == QLatin1String("polygon")) {
        for (QPointF& p : out.points)
            p = m(p);
    } else if (s == QLatin1String("circle") || s == QLatin1String("point")) {
        out.center = m(obj.center);
    } else if (s == QLatin1String("text")) {
        out.anchor = mirrored_text_anchor_screen(obj, axis_p1, axis_p2).value_or(m(obj.anchor));
    }
    // Control points are reflected for every shape, including those with no branch above. A
    // circle's radius needs no change, as a reflection keeps lengths.
    for (QPointF& g : out.control_points)
        g = m(g);
    _apply_transform_preview_pen(out, obj);
    return out;
}
