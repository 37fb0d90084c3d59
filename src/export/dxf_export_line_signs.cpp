// Line signs in the DXF plan: each record is drawn by the canvas's own drawer into a
// recording canvas (light theme) and the recording is written in the order it was drawn,
// so the file stacks fills, discs and strokes as the plan does. Signs are exploded into
// plain entities on the family's layer; no block is made.
#include "app/errors.h"
#include "export/dxf_export.h"
#include "signs/line_sign_patterns.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
const char* const kLetterStyle = "TESKAR_LINE_SIGN_TEXT";

// Turns the items of one recording into DXF entities on a single layer. The running count written
// lets the caller see whether a sign produced anything, so each branch that adds an entity must
// raise it.
struct Emitter {
    DxfWriterState& st;
    std::string layer;
    int aci = 7;
    std::string letter_style;
    std::size_t written = 0;

    // The recorded colour as true colour; white keeps the mask colour 9 in R2000, where
    // only the index is kept and 7 would print black.
    dxf::Style style(const QColor& c) const
    {
        dxf::Style s;
        s.layer = layer;
        // QColor::rgb() carries an opaque alpha in its top byte; without the mask white would be
        // 0xFFFFFFFF and the comparison with 0xFFFFFF would fail.
        const std::uint32_t rgb = static_cast<std::uint32_t>(c.rgb()) & 0xFFFFFFu;
        s.color = (rgb == 0xFFFFFFu && st.doc.version() == dxf::Version::R2000) ? 9 : aci;
        s.true_color = rgb;
        return s;
    }

    void polygon(const RecordingSignCanvas::Item& i)
    {
        if (i.points.size() < 3)
            return;
        std::vector<dxf::Point2> ring;
        for (const QPointF& p : i.points)
            ring.push_back({p.x(), p.y()});
        // The fill goes in before the outline, so the stroke stays visible on top. If the hatch
        // fails, a closed outline in the brush colour takes its place and counts as written.
        if (i.brush) {
            try {
                st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{ring}, style(*i.brush));
            } catch (...) {
                st.doc.add_lwpolyline(ring, true, style(*i.brush));
            }
            ++written;
        }
        if (i.pen) {
            std::vector<dxf::Point2> outline = ring;
            // Here the ring is closed by repeating its first point, with the closed flag left off.
            outline.push_back(ring.front());
            st.doc.add_lwpolyline(outline, false, style(i.pen->color()));
            ++written;
        }
    }

    void ellipse(const RecordingSignCanvas::Item& i)
    {
        const QPointF c = i.points.front();
        // Both radii become one mean, so the shape is written as a circle: 2 and 1 give 1.5. The
        // floor keeps the radius above zero.
        const double r = std::max((std::abs(i.rx) + std::abs(i.ry)) / 2.0, 1e-9);
        if (i.brush) {
            std::vector<dxf::Point2> ring;
            for (int j = 0; j < 48; ++j)
                ring.push_back({c.x() + r * std::cos(2 * kPi * j / 48), c.y() + r * std::sin(2 * kPi * j / 48)});
            st.doc.add_hatch(std::vector<std::vector<dxf::Point2>>{ring}, style(*i.brush));
            ++written;
        }
        if (i.pen) {
            st.doc.add_circle({c.x(), c.y(), 0.0}, r, style(i.pen->color()));
            ++written;
        }
    }

    // A letter centred on its line by an estimated width, turned never upside down.
    void letter(const RecordingSignCanvas::Item& i)
    {
        const double rot = line_geom::readable_rotation_deg(i.direction);
        const double h = i.height;
        // Estimated from 0.55 of the height per character, as the glyph widths are not known here.
        const double w = static_cast<double>(i.text.toUcs4().size()) * h * 0.55;
        const double a = rot * kPi / 180.0;
        const QPointF p = i.points.front();
        dxf::TextDef t;
        t.text = i.text.toStdString();
        // A TEXT entity is placed by its lower left corner, so half the width and half the height,
        // both turned by the angle, are taken off the centre. For one letter of height 2, w is
        // 1.1: at 0 degrees the corner is (-0.55, -1) from the centre, at 90 degrees (+1, -0.55).
        t.insert = {p.x() - (w / 2 * std::cos(a) - h / 2 * std::sin(a)),
                    p.y() - (w / 2 * std::sin(a) + h / 2 * std::cos(a)), 0.0};
        t.height = h;
        t.rotation = rot;
        t.style = letter_style;
        st.doc.add_text(t, style(i.text_color));
        ++written;
    }

    void item(const RecordingSignCanvas::Item& i)
    {
        using Kind = RecordingSignCanvas::Kind;
        switch (i.kind) {
        case Kind::line:
            if (i.pen && i.points.size() == 2) {
                st.doc.add_line({i.points[0].x(), i.points[0].y(), 0.0}, {i.points[1].x(), i.points[1].y(), 0.0},
                                style(i.pen->color()));
                ++written;
            }
            break;
        case Kind::polygon:
            polygon(i);
            break;
        case Kind::ellipse:
            if (!i.points.empty())
                ellipse(i);
            break;
        case Kind::world_text:
            if (!i.points.empty() && !i.text.isEmpty())
                letter(i);
            break;
        // Screen texts are not exported and do not raise the count, so a sign made of nothing else
        // is reported as empty.
        case Kind::screen_text:
            break;
        }
    }
};

// Defines the slanted letter style shared by the signs; if that fails, the letters use STANDARD
// and the export goes on.
std::string ensure_letter_style(DxfWriterState& st)
{
    try {
        dxf::TextStyleDef& s = st.doc.text_style(kLetterStyle);
        s.font_file = "ariali.ttf";
        s.oblique = 10.0;
        return kLetterStyle;
    } catch (...) {
        return "STANDARD";
    }
}

// Looks up the override by prefix and the record's place in the list, so reordering the records
// would move the overrides to other signs. A record with neither a usable colour nor a finite
// numeric width gives nothing.
std::optional<LineSignOverride> override_of(const SceneStyleOverrideMap& map, const QString& prefix, std::size_t i)
{
    const DataMap* r = map.find(SceneObjectKey{prefix, {static_cast<qint64>(i)}});
    if (!r || r->empty())
        return std::nullopt;
    LineSignOverride o;
    o.color = record_colour(*r);
    if (const DataValue* w = r->find(QStringLiteral("line_width_mm")); w && w->is_number() && std::isfinite(w->to_double()))
        o.line_width_mm = w->to_double();
    if (o.empty())
        return std::nullopt;
    return o;
}

} // namespace

// Returns the number of signs drawn, not of entities. The layer name also serves as the section
// for skipped signs.
std::size_t export_line_sign_records_to_dxf(DxfWriterState& st, const std::vector<LineSignRecord>& records,
                                            const std::string& layer, const QString& prefix, int aci,
                                            const SceneStyleOverrideMap& overrides)
{
    const QString section = QString::fromStdString(layer);
    Emitter out{st, layer, aci, ensure_letter_style(st)};
    std::size_t count = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const LineSignRecord& r = records[i];
        // A record without a block name or with fewer than two vertices is passed over unreported;
        // i still advances, so the override keys of later records stay right.
        if (r.block_name.isEmpty() || r.vertices.size() < 2)
            continue;
        try {
            std::vector<QPointF> pts;
            for (const LineSignVertex& v : r.vertices)
                pts.emplace_back(v.east, v.north);
            // A fresh recording for each sign: if the drawer throws halfway, none of that sign has
            // reached the document yet.
            RecordingSignCanvas rec(true);
            draw_line_sign_polyline(rec, r.block_name, pts, st.k_plain, false, std::nullopt,
                                    override_of(overrides, prefix, i));
            const std::size_t before = out.written;
            for (const RecordingSignCanvas::Item& item : rec.items())
                out.item(item);
            // An unchanged count means the drawer recorded nothing that can be exported; the sign
            // is then reported instead of counted.
            if (out.written == before) {
                st.skip(section, QStringLiteral("\"%1\" %2: nothing drawn").arg(r.block_name).arg(i));
                continue;
            }
            ++count;
        } catch (...) {
            // An error while items are being written leaves the earlier ones in the document,
            // though the sign is not counted.
            st.skip(section, QStringLiteral("\"%1\" %2: ").arg(r.block_name).arg(i) + describe_current_exception());
        }
    }
    return count;
}
