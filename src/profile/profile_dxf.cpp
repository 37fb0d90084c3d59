// One entity per primitive in drawing order (a filled rectangle adds a solid hatch),
// colour 7 on every entity itself.
#include "profile/profile_dxf.h"

#include "dxf/dxf_writer.h"

#include <cmath>

namespace {

const char* const kStyle = "ARIALN_ITALIC";

// Hundredths of a millimetre as whole numbers, the DXF unit: 0.4 gives 40. Rounding is needed
// because 0.29 * 100 lies just below 29 and a bare cast would cut it to 28.
int lineweight_of(double lw_mm) { return static_cast<int>(std::nearbyint(lw_mm * 100.0)); }

// Texts and hatches get no lineweight of their own, so the widths set here are the ones they are
// drawn with.
void _ensure_layers(dxf::NewDocument& doc)
{
    for (const auto& [name, lw] : {std::pair<const char*, double>{"Real_Relief", 0.4}, {"Section", 0.1}}) {
        dxf::LayerDef& l = doc.layer(name);
        l.color = 7;
        l.linetype = "CONTINUOUS";
        l.lineweight = dxf::valid_lineweight(lineweight_of(lw));
    }
}

// Gives back the style name the texts must use. If setting up the style throws, the export goes on
// with "Standard" instead of failing.
std::string _ensure_text_style(dxf::NewDocument& doc)
{
    try {
        dxf::TextStyleDef& s = doc.text_style(kStyle);
        s.font_file = "ARIALN.TTF";
        s.oblique = 10.0;
        return kStyle;
    } catch (...) {
        return "Standard";
    }
}

// Visitor for std::visit with one call operator per primitive type; a new kind of primitive needs
// an overload here. It holds the document by reference, so the document must outlive it.
class PrimitiveWriter {
public:
    PrimitiveWriter(dxf::NewDocument& doc, std::string style) : doc_(doc), style_(std::move(style)) {}

    void operator()(const LinePrim& p) { doc_.add_line({p.x1, p.y1, 0.0}, {p.x2, p.y2, 0.0}, style(p.layer, p.lw_mm)); }

    void operator()(const PolylinePrim& p)
    {
        std::vector<dxf::Point2> v;
        v.reserve(p.points.size());
        for (const auto& q : p.points)
            v.push_back({q[0], q[1]});
        doc_.add_lwpolyline(v, p.closed, style(p.layer, p.lw_mm));
    }

    // An open five-vertex outline; a filled one also gets a solid hatch of its corners.
    void operator()(const RectPrim& p)
    {
        const std::vector<dxf::Point2> corners{{p.x, p.y}, {p.x + p.w, p.y}, {p.x + p.w, p.y + p.h}, {p.x, p.y + p.h}};
        std::vector<dxf::Point2> outline = corners;
        outline.push_back(corners.front());
        // The repeated first corner closes the shape, hence the closed flag stays false. A width
        // of zero or less is drawn as 0.1 mm.
        doc_.add_lwpolyline(outline, false, style(p.layer, p.lw_mm > 0 ? p.lw_mm : 0.1));
        if (p.filled)
            doc_.add_hatch(std::vector<std::vector<dxf::Point2>>{corners}, style(p.layer));
    }

    void operator()(const TextPrim& p)
    {
        dxf::TextDef t;
        t.text = p.text.toStdString();
        t.insert = {p.x, p.y, 0.0};
        t.height = p.height_mm;
        t.rotation = p.rotation_deg;
        t.style = style_;
        // Must follow the setting of t.insert, which it copies into the alignment point.
        _apply_text_alignment(t, p.align);
        doc_.add_text(t, style(p.layer));
    }

    void operator()(const CirclePrim& p) { doc_.add_circle({p.cx, p.cy, 0.0}, p.r, style(p.layer, p.lw_mm)); }

private:
    // Texts and hatches keep the layer's lineweight.
    static dxf::Style style(const QString& layer, std::optional<double> lw_mm = std::nullopt)
    {
        dxf::Style s;
        s.layer = layer.toStdString();
        s.color = 7;
        if (lw_mm)
            s.lineweight = lineweight_of(*lw_mm);
        return s;
    }

    // Baseline for every text; centred and right-aligned texts carry the alignment point
    // at the anchor too, so viewers that read either point agree.
    static void _apply_text_alignment(dxf::TextDef& t, const QString& align)
    {
        const QString a = align.toLower();
        t.valign = 0;
        // Upper and lower case are alike; a word other than "center" or "right", or an empty one,
        // means left.
        t.halign = a == QLatin1String("center") ? 1 : (a == QLatin1String("right") ? 2 : 0);
        if (t.halign != 0)
            t.align_point = t.insert;
    }

    dxf::NewDocument& doc_;
    std::string style_;
};

} // namespace

// The path is first used by the save at the end, so an error thrown earlier leaves an existing
// file as it was.
void export_profile_drawing_to_dxf(const ProfileDrawing& drawing, const QString& filename, const QString& dxf_version)
{
    const auto version = dxf::version_from_name(dxf_version.toStdString());
    if (!version)
        throw dxf::DxfError("DXF version not supported: " + dxf_version.toStdString());
    dxf::NewDocument doc(*version);
    _ensure_layers(doc);
    PrimitiveWriter writer(doc, _ensure_text_style(doc));
    for (const ProfilePrimitive& p : drawing.primitives)
        std::visit(writer, p);
    doc.save(filename);
}
