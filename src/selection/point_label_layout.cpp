/*
 * Lays one point's label out from left to right: the switched-on parts are gathered first, then
 * each gets its font, its anchor and its measured advance. Points without style records share one
 * font and face through the caller's PlainLabelFace, while a styled point merges its style and
 * looks up a face for each part. The template for_each_plain_label_part places the same parts
 * without segments, so part order, texts and separators must change in both together.
 */
#include "selection/point_label_layout.h"

#include "canvas/element_geometry.h"
#include "canvas/point_label_font.h"
#include "model/numbers.h"
#include "selection/scene_object_key.h"
#include "selection/scene_style_overrides.h"

#include <algorithm>
#include <cmath>

double point_label_height_for(const SceneStyleOverrideMap& overrides, const QString& name, double h)
{
    if (!overrides.has_point_label_records(name))
        return h;
    const DataMap* whole = overrides.find(scene_key("point_label", {name}));
    if (!whole)
        return h;
    const DataValue* size = whole->find(QStringLiteral("font_size_m"));
    // A number stored as text counts too. A missing, unreadable or non-finite size falls back to
    // h, but zero and negative sizes pass through.
    std::optional<double> v = element_geometry::number_of(size);
    if (!v && size && size->is_text())
        v = parse_real(size->as_text());
    return v && std::isfinite(*v) ? *v : h;
}

int plain_height_text(double v, QChar (&out)[kHeightTextRoom])
{
    char buf[kTwoDecimalsRoom];
    const int n = std::min(kHeightTextRoom, fixed2_text(v, buf));
    for (int i = 0; i < n; ++i)
        out[i] = QLatin1Char(buf[i]);
    return n;
}

std::vector<PointLabelSegment> layout_point_label_segments(const SceneStyleOverrideMap& overrides,
                                                           const PointLabelLayoutInput& in, LabelFaces& faces,
                                                           PlainLabelFace* plain)
{
    const bool styled = overrides.has_point_label_records(in.name);
    // Refilled only when height or scale changes; the LabelFaces is not compared, so one
    // PlainLabelFace must stay with one LabelFaces.
    if (plain && !styled &&
        (plain->height_m != in.label_height_m || plain->pixels_per_meter != in.pixels_per_meter || !plain->face)) {
        plain->height_m = in.label_height_m;
        plain->pixels_per_meter = in.pixels_per_meter;
        plain->font = _point_label_font_from_merged_style(DataMap(), in.label_height_m, in.pixels_per_meter);
        plain->face = &faces.get(plain->font);
    }
    // Static, so keys share these texts and KeyHasher can recognise them by address.
    static const QString kind = QStringLiteral("point_label");
    static const QString names[3] = {QStringLiteral("name"), QStringLiteral("height"), QStringLiteral("desc")};
    struct Part {
        const QString* part;
        QString text;
    };
    Part parts[3];
    int count = 0;
    if (in.switches.name)
        parts[count++] = {&names[0], in.name};
    if (in.switches.height)
        parts[count++] = {&names[1], fixed(in.display_height, 2)};
    if (in.switches.desc && !in.annotation.isEmpty())
        parts[count++] = {&names[2], in.annotation};
    std::vector<PointLabelSegment> out;
    out.reserve(static_cast<std::size_t>(count));
    double x = in.anchor_screen.x();
    LabelFace* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        Part& p = parts[i];
        PointLabelSegment seg;
        seg.key.kind = kind;
        seg.key.items.reserve(2);
        seg.key.items.emplace_back(in.name);
        seg.key.items.emplace_back(*p.part);
        // The edit buffer replaces the text before measuring, so later parts move as it grows.
        seg.text = in.edit_key && *in.edit_key == seg.key ? in.edit_buffer : p.text;
        // The gap is measured in the left part's face: from x 100, an advance of 30 and a
        // separator of 8 anchor the next part at 138.
        if (previous)
            x += previous->separator();
        const bool fast = plain && !styled;
        const DataMap style =
            fast ? DataMap() : point_label_merged_style(overrides, in.name, *p.part);
        const QFont font =
            fast ? plain->font : _point_label_font_from_merged_style(style, in.label_height_m, in.pixels_per_meter);
        LabelFace& face = fast ? *plain->face : faces.get(font);
        seg.anchor = QPointF(x, in.anchor_screen.y());
        // The floor changes only the reported size; the advance still comes from the font's own
        // face.
        seg.font_px = std::max(4, font.pixelSize());
        seg.italic = font.italic();
        seg.bold = font.bold();
        seg.underline = font.underline();
        seg.font_family = font.family();
        if (!fast)
            seg.rotation_deg = element_geometry::number_at(style, QStringLiteral("rotation_deg")).value_or(0.0);
        x += face.advance(seg.text);
        previous = &face;
        out.push_back(std::move(seg));
    }
    return out;
}
