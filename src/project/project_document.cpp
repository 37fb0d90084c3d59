#include "project/project_document.h"

#include "model/json_value.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include <QHash>

namespace project {

const std::array<const char*, 13> SIGN_LIST_KEYS = {
    "geodetic_symbols", "geological_symbols", "structure_symbols", "networks_symbols", "roads_symbols",
    "hydro_symbols", "landmark_symbols", "trees_symbols", "lines_networks_symbols", "lines_fences_symbols",
    "lines_vegetation_symbols", "lines_walls_symbols", "lines_railways_symbols"};

const std::array<const char*, 4> RELIEF_LIST_KEYS = {"cliff_symbols", "rock_symbols", "slope_symbols",
                                                     "slope_fortified_symbols"};

const std::array<const char*, 23> AREA_LIST_KEYS = {
    "forest_areas", "sparse_forest_areas", "forest_regrowth_areas", "windfall_areas", "clearcut_areas",
    "forest_dxf_areas", "bush_dxf_areas", "herb_dxf_areas", "garden_dxf_areas", "aquatic_dxf_areas",
    "surface_dxf_areas", "grass_areas", "garden_areas", "bog_areas", "tall_grass_areas", "reed_areas",
    "lawn_areas", "stone_areas", "gravel_areas", "boulder_areas", "talus_areas", "landslide_areas",
    "bush_areas"};

bool is_block_area_list(const char* key)
{
    static const char* const kinds[] = {"forest_dxf_areas", "bush_dxf_areas", "herb_dxf_areas",
                                        "garden_dxf_areas", "aquatic_dxf_areas", "surface_dxf_areas"};
    for (const char* k : kinds)
        if (std::strcmp(k, key) == 0)
            return true;
    return false;
}

namespace {

using rapidjson::Value;
using Alloc = rapidjson::Document::AllocatorType;

// ---------------------------------------------------------------- writing

class Out {
public:
    explicit Out(Alloc& a) : a_(a) {}
    Value str(const QString& s) const
    {
        const QByteArray u = s.toUtf8();
        Value v;
        v.SetString(u.constData(), static_cast<rapidjson::SizeType>(u.size()), a_);
        return v;
    }
    void add(Value& obj, const char* key, Value v) const
    {
        obj.AddMember(Value(rapidjson::StringRef(key)), v, a_);
    }
    void add(Value& obj, const char* key, const QString& s) const { add(obj, key, str(s)); }
    void add(Value& obj, const char* key, double d) const { add(obj, key, Value(d)); }
    Alloc& a_;
};

enum class VertexOrder { NorthFirst, NameFirst, NameFirstWithAnnotation };

Value vertex(const Out& o, const Point& p, VertexOrder order)
{
    Value v(rapidjson::kObjectType);
    if (order == VertexOrder::NorthFirst) {
        o.add(v, "north", p.north);
        o.add(v, "east", p.east);
        o.add(v, "height", p.height);
        o.add(v, "name", p.name);
    } else {
        o.add(v, "name", p.name);
        o.add(v, "north", p.north);
        o.add(v, "east", p.east);
        o.add(v, "height", p.height);
        if (order == VertexOrder::NameFirstWithAnnotation)
            o.add(v, "annotation", p.annotation);
    }
    return v;
}

Value vertex_list(const Out& o, const std::vector<PointPtr>& pts, VertexOrder order)
{
    Value a(rapidjson::kArrayType);
    a.Reserve(static_cast<rapidjson::SizeType>(pts.size()), o.a_);
    for (const auto& p : pts)
        a.PushBack(vertex(o, *p, order), o.a_);
    return a;
}

Value point_record(const Out& o, const Point& p)
{
    Value v(rapidjson::kObjectType);
    o.add(v, "name", p.name);
    o.add(v, "north", p.north);
    o.add(v, "east", p.east);
    o.add(v, "height", p.height);
    o.add(v, "annotation", p.annotation);
    if (p.point_format)
        o.add(v, "point_format", *p.point_format);
    if (p.point_size_mm)
        o.add(v, "point_size_mm", *p.point_size_mm);
    if (p.point_color)
        o.add(v, "point_color", *p.point_color);
    if (p.situational.value_or(false))
        o.add(v, "situational", Value(true));
    return v;
}

Value data_value(const Out& o, const DataValue& d)
{
    Value v;
    json_value::to_json(d, v, o.a_);
    return v;
}

void write_structural_lines(const Out& o, Value& g, const ProjectModel& m)
{
    if (m.structural_lines.empty())
        return;
    Value a(rapidjson::kArrayType);
    for (const auto& entry : m.structural_lines) {
        Value r(rapidjson::kObjectType);
        if (const auto* s = std::get_if<StructuralLine>(&entry)) {
            o.add(r, "base", vertex_list(o, s->base, VertexOrder::NameFirst));
            o.add(r, "generated", vertex_list(o, s->generated, VertexOrder::NameFirst));
        } else {
            // A cliff entry has neither list: kept as an empty record at its position.
            o.add(r, "base", Value(rapidjson::kArrayType));
            o.add(r, "generated", Value(rapidjson::kArrayType));
        }
        a.PushBack(r, o.a_);
    }
    o.add(g, "structural_lines", std::move(a));
}

Value point_sign(const Out& o, const PointSignPlacement& p)
{
    Value v(rapidjson::kObjectType);
    o.add(v, "symbol_id", p.symbol_id);
    o.add(v, "block_name", p.block_name);
    o.add(v, "point_name", p.point_name);
    o.add(v, "east", p.east);
    o.add(v, "north", p.north);
    o.add(v, "height", p.height);
    if (p.rotation_deg)
        o.add(v, "rotation_deg", *p.rotation_deg);
    if (p.block_scale != 1.0)
        o.add(v, "block_scale", p.block_scale);
    return v;
}

Value line_sign(const Out& o, const LineSignRecord& r)
{
    Value v(rapidjson::kObjectType);
    o.add(v, "symbol_id", r.symbol_id);
    o.add(v, "block_name", r.block_name);
    Value verts(rapidjson::kArrayType);
    for (const auto& x : r.vertices) {
        Value xv(rapidjson::kObjectType);
        o.add(xv, "point_name", x.point_name);
        o.add(xv, "east", x.east);
        o.add(xv, "north", x.north);
        verts.PushBack(xv, o.a_);
    }
    o.add(v, "vertices", std::move(verts));
    return v;
}

void write_sign_lists(const Out& o, Value& g, const ProjectModel& m)
{
    for (std::size_t i = 0; i < SIGN_LIST_KEYS.size(); ++i) {
        Value a(rapidjson::kArrayType);
        if (i < 8)
            for (const auto& rec : m.point_signs[i])
                a.PushBack(point_sign(o, rec), o.a_);
        else
            for (const auto& rec : m.line_signs[i - 8])
                a.PushBack(line_sign(o, rec), o.a_);
        if (!a.Empty())
            o.add(g, SIGN_LIST_KEYS[i], std::move(a));
    }
}

void write_relief(const Out& o, Value& g, const ProjectModel& m)
{
    for (std::size_t i = 0; i < RELIEF_LIST_KEYS.size(); ++i) {
        if (m.relief[i].empty())
            continue;
        const bool fortified = i == 3;
        Value a(rapidjson::kArrayType);
        for (const auto& rec : m.relief[i]) {
            Value r(rapidjson::kObjectType);
            o.add(r, "upper", vertex_list(o, rec.upper, VertexOrder::NameFirst));
            o.add(r, "lower", vertex_list(o, rec.lower, VertexOrder::NameFirst));
            Value strokes(rapidjson::kArrayType);
            for (const auto& s : rec.strokes) {
                Value sv(rapidjson::kObjectType);
                o.add(sv, "e1", s.e1);
                o.add(sv, "n1", s.n1);
                o.add(sv, "e2", s.e2);
                o.add(sv, "n2", s.n2);
                strokes.PushBack(sv, o.a_);
            }
            o.add(r, "strokes", std::move(strokes));
            if (fortified) {
                Value circles(rapidjson::kArrayType);
                for (const auto& c : rec.circles) {
                    Value cv(rapidjson::kObjectType);
                    o.add(cv, "e", c.e);
                    o.add(cv, "n", c.n);
                    o.add(cv, "r", c.r);
                    circles.PushBack(cv, o.a_);
                }
                o.add(r, "circles", std::move(circles));
            }
            a.PushBack(r, o.a_);
        }
        o.add(g, RELIEF_LIST_KEYS[i], std::move(a));
    }
}

void write_grid_nodes(const Out& o, Value& g, const ProjectModel& m, WriteForm form)
{
    if (!m.grid_nodes)
        return;
    if (form == WriteForm::SaveAs && m.grid_nodes->empty())
        return;
    Value a(rapidjson::kArrayType);
    for (const auto& n : *m.grid_nodes) {
        Value r(rapidjson::kObjectType);
        o.add(r, "east", n.x());
        o.add(r, "north", n.y());
        a.PushBack(r, o.a_);
    }
    o.add(g, "grid_nodes", std::move(a));
}

void write_draw_elements(const Out& o, Value& g, const ProjectModel& m)
{
    if (m.draw_elements.empty())
        return;
    Value a(rapidjson::kArrayType);
    for (const auto& e : m.draw_elements)
        if (e)
            a.PushBack(data_value(o, DataValue(e->to_dict())), o.a_);
    o.add(g, "draw_elements", std::move(a));
}

// Keys of kind "draw" and "dimension" name objects by run-time identity, which does
// not survive a reopen: such overrides are not written.
bool override_is_saved(const StyleOverrideEntry& e)
{
    if (e.key.empty() || !e.key.front().is_text())
        return true;
    const QString& kind = e.key.front().as_text();
    return kind != QLatin1String("draw") && kind != QLatin1String("dimension");
}

void write_overrides(const Out& o, Value& g, const ProjectModel& m)
{
    Value a(rapidjson::kArrayType);
    for (const auto& e : m.style_overrides) {
        if (!override_is_saved(e))
            continue;
        Value r(rapidjson::kObjectType);
        o.add(r, "key", data_value(o, DataValue(e.key)));
        o.add(r, "style", data_value(o, DataValue(e.style)));
        a.PushBack(r, o.a_);
    }
    if (!a.Empty())
        o.add(g, "scene_object_style_overrides", std::move(a));
}

void write_areas(const Out& o, Value& g, const ProjectModel& m)
{
    for (std::size_t i = 0; i < AREA_LIST_KEYS.size(); ++i) {
        if (m.areas[i].empty())
            continue;
        const char* key = AREA_LIST_KEYS[i];
        const bool block = is_block_area_list(key);
        const bool talus = std::strcmp(key, "talus_areas") == 0;
        Value a(rapidjson::kArrayType);
        for (const auto& rec : m.areas[i]) {
            Value r(rapidjson::kObjectType);
            if (block) {
                o.add(r, "symbol_id", rec.symbol_id);
                o.add(r, "block_name", rec.block_name);
            }
            o.add(r, "contour", vertex_list(o, rec.contour, VertexOrder::NameFirst));
            if (talus) {
                Value circles(rapidjson::kArrayType);
                for (const auto& c : rec.circles) {
                    Value cv(rapidjson::kObjectType);
                    o.add(cv, "x", c.x);
                    o.add(cv, "y", c.y);
                    o.add(cv, "radius", c.radius);
                    circles.PushBack(cv, o.a_);
                }
                o.add(r, "circles", std::move(circles));
            }
            a.PushBack(r, o.a_);
        }
        o.add(g, key, std::move(a));
    }
}

Value view_settings(const Out& o, const ProjectViewSettings& v)
{
    Value r(rapidjson::kObjectType);
    o.add(r, "show_points", Value(v.show_points));
    o.add(r, "show_point_names", Value(v.show_point_names));
    o.add(r, "show_point_heights", Value(v.show_point_heights));
    o.add(r, "show_point_descriptions", Value(v.show_point_descriptions));
    o.add(r, "show_structure_lines", Value(v.show_structure_lines));
    o.add(r, "show_surface_contours", Value(v.show_surface_contours));
    o.add(r, "show_tin_surface", Value(v.show_tin_surface));
    o.add(r, "show_contours", Value(v.show_contours));
    o.add(r, "show_symbols", Value(v.show_symbols));
    o.add(r, "show_grid", Value(v.show_grid));
    o.add(r, "show_draw", Value(v.show_draw));
    const Viewport vp = v.viewport.value_or(Viewport{});
    Value cam(rapidjson::kObjectType);
    o.add(cam, "zoom_factor", vp.zoom_factor == 0.0 ? 1.0 : vp.zoom_factor);
    o.add(cam, "offset_x", vp.offset_x);
    o.add(cam, "offset_y", vp.offset_y);
    o.add(r, "viewport", std::move(cam));
    return r;
}

} // namespace

QByteArray write_project_document(const ProjectModel& m, WriteForm form, const QString& created)
{
    rapidjson::Document doc(rapidjson::kObjectType);
    Alloc& alloc = doc.GetAllocator();
    Out o(alloc);
    const bool save_as = form == WriteForm::SaveAs;

    Value info(rapidjson::kObjectType);
    o.add(info, "name", m.header.name);
    o.add(info, "folder", m.header.folder);
    o.add(info, "survey_scale", m.header.survey_scale);
    o.add(info, "contour_height", m.header.contour_height);
    o.add(info, "thick_contour_step", m.header.thick_contour_step);
    o.add(info, "msk_name", m.header.msk_name);
    o.add(info, "msk_prj", m.header.msk_prj);
    o.add(info, "created_date", created);
    o.add(info, "modified_date", created);
    o.add(info, "version", QStringLiteral("1.0"));

    Value g(rapidjson::kObjectType);
    Value pts(rapidjson::kArrayType);
    pts.Reserve(static_cast<rapidjson::SizeType>(m.points.size()), alloc);
    for (const auto& p : m.points)
        pts.PushBack(point_record(o, *p), alloc);
    o.add(g, "points", std::move(pts));
    for (const char* k : {"lines", "polylines", "polygons", "arcs", "circles", "fills", "texts"})
        o.add(g, k, Value(rapidjson::kArrayType));

    Value bounds(rapidjson::kArrayType);
    for (const auto& b : m.boundaries) {
        if (save_as && b.size() < 3)
            continue;
        Value r(rapidjson::kObjectType);
        o.add(r, "points", vertex_list(o, b, save_as ? VertexOrder::NameFirst : VertexOrder::NorthFirst));
        bounds.PushBack(r, alloc);
    }
    o.add(g, "contours", std::move(bounds));

    Value tin(rapidjson::kArrayType);
    tin.Reserve(static_cast<rapidjson::SizeType>(m.tin_triangles.size()), alloc);
    const VertexOrder tv = save_as ? VertexOrder::NameFirst : VertexOrder::NameFirstWithAnnotation;
    for (const auto& t : m.tin_triangles) {
        Value r(rapidjson::kObjectType);
        o.add(r, "point_a", vertex(o, *t[0], tv));
        o.add(r, "point_b", vertex(o, *t[1], tv));
        o.add(r, "point_c", vertex(o, *t[2], tv));
        tin.PushBack(r, alloc);
    }
    o.add(g, "tin_triangles", std::move(tin));

    Value levels(rapidjson::kArrayType);
    for (const auto& c : m.elevation_contours) {
        Value r(rapidjson::kObjectType);
        o.add(r, "elevation", c.elevation);
        Value polys(rapidjson::kArrayType);
        for (const auto& pl : c.polylines) {
            Value line(rapidjson::kArrayType);
            line.Reserve(static_cast<rapidjson::SizeType>(pl.size()), alloc);
            for (const auto& q : pl) {
                Value xy(rapidjson::kArrayType);
                xy.PushBack(q.x(), alloc);
                xy.PushBack(q.y(), alloc);
                line.PushBack(xy, alloc);
            }
            polys.PushBack(line, alloc);
        }
        o.add(r, "polylines", std::move(polys));
        o.add(r, "thick", Value(c.thick));
        levels.PushBack(r, alloc);
    }
    o.add(g, "contour_lines", std::move(levels));

    write_structural_lines(o, g, m);
    if (!save_as) {
        write_sign_lists(o, g, m);
        write_relief(o, g, m);
        write_grid_nodes(o, g, m, form);
        write_draw_elements(o, g, m);
        write_overrides(o, g, m);
        write_areas(o, g, m);
    } else {
        write_draw_elements(o, g, m);
        write_overrides(o, g, m);
        // Save as writes the same complete model as Save: the sign lists too.
        write_sign_lists(o, g, m);
        write_relief(o, g, m);
        write_grid_nodes(o, g, m, form);
        write_areas(o, g, m);
    }

    doc.AddMember("project_info", info, alloc);
    doc.AddMember("graphics", g, alloc);
    doc.AddMember("view_settings", view_settings(o, m.view), alloc);
    if (save_as) {
        Value s(rapidjson::kObjectType);
        o.add(s, "autosave_path", m.settings.autosave_path);
        o.add(s, "autosave_interval", Value(m.settings.autosave_interval));
        o.add(s, "cursor_size", Value(m.settings.cursor_size));
        o.add(s, "language", m.settings.language);
        doc.AddMember("settings", s, alloc);
    }
    return json_value::write_pretty(doc, 4);
}

// ---------------------------------------------------------------- reading

namespace {

const Value kEmptyObject(rapidjson::kObjectType);
const Value kEmptyArray(rapidjson::kArrayType);

QString qstr(const Value& v) { return QString::fromUtf8(v.GetString(), static_cast<int>(v.GetStringLength())); }

[[noreturn]] void fail(const QString& what) { throw ProjectReadError(what.toStdString()); }

const Value& member(const Value& obj, const char* key, const Value& def)
{
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? def : it->value;
}

const Value& object_member(const Value& obj, const char* key)
{
    const Value& v = member(obj, key, kEmptyObject);
    if (!v.IsObject())
        fail(QStringLiteral("'%1' is not an object").arg(QLatin1String(key)));
    return v;
}

// An array member; an absent one reads as empty. A present non-array is an error.
const Value& array_member(const Value& obj, const char* key)
{
    const Value& v = member(obj, key, kEmptyArray);
    if (!v.IsArray())
        fail(QStringLiteral("'%1' is not an array").arg(QLatin1String(key)));
    return v;
}

double number(const Value& obj, const char* key, double def = 0.0)
{
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd())
        return def;
    const Value& v = it->value;
    if (v.IsNumber())
        return v.GetDouble();
    if (v.IsString()) {
        bool ok = false;
        const double d = qstr(v).trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    fail(QStringLiteral("'%1' is not a number").arg(QLatin1String(key)));
}

QString text(const Value& obj, const char* key, const QString& def = QString())
{
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || it->value.IsNull())
        return def;
    const Value& v = it->value;
    if (v.IsString())
        return qstr(v);
    if (v.IsInt64())
        return QString::number(v.GetInt64());
    if (v.IsNumber())
        return QString::number(v.GetDouble(), 'g', 17);
    if (v.IsBool())
        return v.GetBool() ? QStringLiteral("True") : QStringLiteral("False");
    fail(QStringLiteral("'%1' is not a text").arg(QLatin1String(key)));
}

QString strict_text(const Value& obj, const char* key, const QString& def)
{
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd())
        return def;
    if (!it->value.IsString())
        fail(QStringLiteral("'%1' is not a text").arg(QLatin1String(key)));
    return qstr(it->value);
}

const Value& record(const Value& v)
{
    if (!v.IsObject())
        fail(QStringLiteral("a record is not an object"));
    return v;
}

PointPtr vertex_point(const Value& v)
{
    const Value& r = record(v);
    return make_point(text(r, "name"), number(r, "north"), number(r, "east"), number(r, "height"));
}

struct MmKey {
    std::int64_t e, n;
    bool operator==(const MmKey& o) const { return e == o.e && n == o.n; }
};
struct MmKeyHash {
    std::size_t operator()(const MmKey& k) const
    {
        return std::hash<std::int64_t>()(k.e * 1000003 ^ k.n);
    }
};
MmKey mm_key(double east, double north)
{
    return {static_cast<std::int64_t>(std::nearbyint(east * 1000.0)),
            static_cast<std::int64_t>(std::nearbyint(north * 1000.0))};
}
using MmLookup = std::unordered_map<MmKey, PointPtr, MmKeyHash>;
MmLookup build_mm_lookup(const std::vector<PointPtr>& pts)
{
    MmLookup m;
    m.reserve(pts.size() * 2);
    for (const auto& p : pts)
        m[mm_key(p->east, p->north)] = p; // the last in list order wins
    return m;
}

std::vector<PointPtr> free_vertices(const Value& arr)
{
    if (!arr.IsArray())
        fail(QStringLiteral("a vertex list is not an array"));
    std::vector<PointPtr> out;
    out.reserve(arr.Size());
    for (const auto& v : arr.GetArray())
        out.push_back(vertex_point(v));
    return out;
}

void read_points(const Value& g, ProjectModel& m)
{
    const Value& arr = array_member(g, "points");
    std::vector<PointPtr> pts;
    pts.reserve(arr.Size());
    for (const auto& v : arr.GetArray()) {
        const Value& r = record(v);
        auto p = make_point(text(r, "name"), number(r, "north"), number(r, "east"), number(r, "height"),
                            text(r, "annotation"));
        auto it = r.FindMember("point_format");
        if (it != r.MemberEnd() && !it->value.IsNull())
            p->point_format = text(r, "point_format");
        it = r.FindMember("point_size_mm");
        if (it != r.MemberEnd() && !it->value.IsNull())
            p->point_size_mm = number(r, "point_size_mm");
        it = r.FindMember("point_color");
        if (it != r.MemberEnd() && !it->value.IsNull())
            p->point_color = text(r, "point_color");
        it = r.FindMember("situational");
        if (it != r.MemberEnd() && it->value.IsBool() && it->value.GetBool())
            p->situational = true;
        pts.push_back(std::move(p));
    }
    m.points = std::move(pts);
}

void read_boundaries(const Value& g, ReadResult& res)
{
    const Value& arr = array_member(g, "contours");
    if (arr.Empty())
        return;
    res.has_boundaries = true;
    const MmLookup lookup = build_mm_lookup(res.model.points);
    for (const auto& v : arr.GetArray()) {
        const Value& r = record(v);
        const Value& verts = array_member(r, "points");
        std::vector<PointPtr> b;
        for (const auto& vv : verts.GetArray()) {
            const Value& vr = record(vv);
            const double e = number(vr, "east"), n = number(vr, "north");
            auto it = lookup.find(mm_key(e, n));
            b.push_back(it != lookup.end() ? it->second : make_point(text(vr, "name"), n, e, number(vr, "height")));
        }
        if (!b.empty())
            res.model.boundaries.push_back(std::move(b));
    }
}

void read_tin(const Value& g, ReadResult& res)
{
    const Value& arr = array_member(g, "tin_triangles");
    if (arr.Empty())
        return;
    res.has_tin = true;
    auto& pts = res.model.points;
    QHash<QString, PointPtr> by_name;
    by_name.reserve(static_cast<int>(pts.size() * 2));
    for (const auto& p : pts)
        by_name[p->name] = p; // the last in list order wins

    double limit = 500.0;
    if (!pts.empty()) {
        double mine = pts[0]->east, maxe = mine, minn = pts[0]->north, maxn = minn;
        for (const auto& p : pts) {
            mine = std::min(mine, p->east);
            maxe = std::max(maxe, p->east);
            minn = std::min(minn, p->north);
            maxn = std::max(maxn, p->north);
        }
        limit = std::max(50.0, 0.3 * std::hypot(maxe - mine, maxn - minn));
    }
    const double limit2 = limit * limit;

    res.model.tin_triangles.reserve(arr.Size());
    for (const auto& v : arr.GetArray()) {
        const Value& r = record(v);
        TinTriangle t;
        const char* keys[3] = {"point_a", "point_b", "point_c"};
        for (int i = 0; i < 3; ++i) {
            const Value& vr = record(member(r, keys[i], kEmptyObject));
            const QString name = text(vr, "name");
            auto it = by_name.find(name);
            if (it != by_name.end()) {
                t[i] = it.value();
            } else {
                auto p = make_point(name, number(vr, "north"), number(vr, "east"), number(vr, "height"));
                pts.push_back(p);
                by_name[name] = p;
                t[i] = p;
            }
        }
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            const Point& a = *t[i];
            const Point& b = *t[(i + 1) % 3];
            const double de = a.east - b.east, dn = a.north - b.north;
            ok = de * de + dn * dn <= limit2;
        }
        if (ok)
            res.model.tin_triangles.push_back(std::move(t));
    }
}

void read_sign_lists(const Value& g, ProjectModel& m)
{
    for (std::size_t i = 0; i < SIGN_LIST_KEYS.size(); ++i) {
        const Value& arr = member(g, SIGN_LIST_KEYS[i], kEmptyArray);
        if (!arr.IsArray())
            continue;
        try {
            for (const auto& v : arr.GetArray()) {
                if (!v.IsObject())
                    continue;
                auto bn = v.FindMember("block_name");
                if (bn == v.MemberEnd() || !bn->value.IsString() || bn->value.GetStringLength() == 0)
                    continue;
                if (i < 8) {
                    PointSignPlacement p;
                    p.symbol_id = text(v, "symbol_id");
                    p.block_name = qstr(bn->value);
                    p.point_name = text(v, "point_name");
                    p.east = number(v, "east");
                    p.north = number(v, "north");
                    p.height = number(v, "height");
                    auto rot = v.FindMember("rotation_deg");
                    if (rot != v.MemberEnd() && !rot->value.IsNull())
                        p.rotation_deg = number(v, "rotation_deg");
                    p.block_scale = number(v, "block_scale", 1.0);
                    m.point_signs[i].push_back(std::move(p));
                } else {
                    LineSignRecord r;
                    r.symbol_id = text(v, "symbol_id");
                    r.block_name = qstr(bn->value);
                    for (const auto& x : array_member(v, "vertices").GetArray()) {
                        const Value& xr = record(x);
                        r.vertices.push_back({text(xr, "point_name"), number(xr, "east"), number(xr, "north")});
                    }
                    m.line_signs[i - 8].push_back(std::move(r));
                }
            }
        } catch (const ProjectReadError&) {
            // A bad record ends this list alone; what was read before it stays.
        }
    }
}

void read_areas(const Value& g, ProjectModel& m, bool first_group)
{
    for (std::size_t i = 0; i < AREA_LIST_KEYS.size(); ++i) {
        // The file's first eleven lists are read before the draw elements, the rest after.
        if ((i < 11) != first_group)
            continue;
        const char* key = AREA_LIST_KEYS[i];
        const Value& arr = member(g, key, kEmptyArray);
        if (!arr.IsArray())
            continue;
        const bool block = is_block_area_list(key);
        const bool talus = std::strcmp(key, "talus_areas") == 0;
        try {
            for (const auto& v : arr.GetArray()) {
                const Value& r = record(v);
                AreaSymbolRecord rec;
                rec.contour = free_vertices(member(r, "contour", kEmptyArray));
                if (rec.contour.size() < 3)
                    continue;
                if (block) {
                    rec.symbol_id = text(r, "symbol_id");
                    rec.block_name = text(r, "block_name");
                }
                if (talus) {
                    const Value& c = member(r, "circles", kEmptyArray);
                    if (c.IsArray())
                        for (const auto& cv : c.GetArray()) {
                            const Value& cr = record(cv);
                            rec.circles.push_back({number(cr, "x"), number(cr, "y"), number(cr, "radius")});
                        }
                }
                m.areas[i].push_back(std::move(rec));
            }
        } catch (const ProjectReadError&) {
            // A bad record ends this list alone; what was read before it stays.
        }
    }
}

// A stroke is {e1, n1, e2, n2} or four numbers.
ReliefStroke stroke_coords(const Value& s)
{
    if (s.IsObject())
        return {number(s, "e1"), number(s, "n1"), number(s, "e2"), number(s, "n2")};
    if (s.IsArray() && s.Size() == 4) {
        double c[4];
        for (rapidjson::SizeType i = 0; i < 4; ++i) {
            if (!s[i].IsNumber())
                fail(QStringLiteral("a stroke coordinate is not a number"));
            c[i] = s[i].GetDouble();
        }
        return {c[0], c[1], c[2], c[3]};
    }
    fail(QStringLiteral("a stroke is neither an object nor four numbers"));
}

void read_relief(const Value& g, ProjectModel& m)
{
    for (std::size_t i = 0; i < RELIEF_LIST_KEYS.size(); ++i) {
        const Value& arr = member(g, RELIEF_LIST_KEYS[i], kEmptyArray);
        if (!arr.IsArray())
            continue;
        try {
            for (const auto& v : arr.GetArray()) {
                const Value& r = record(v);
                ReliefSymbolRecord rec;
                rec.upper = free_vertices(member(r, "upper", kEmptyArray));
                rec.lower = free_vertices(member(r, "lower", kEmptyArray));
                const Value& strokes = member(r, "strokes", kEmptyArray);
                if (strokes.IsArray())
                    for (const auto& s : strokes.GetArray())
                        rec.strokes.push_back(stroke_coords(s));
                if (i == 3) {
                    const Value& circles = member(r, "circles", kEmptyArray);
                    if (circles.IsArray())
                        for (const auto& c : circles.GetArray()) {
                            const Value& cr = record(c);
                            rec.circles.push_back({number(cr, "e"), number(cr, "n"), number(cr, "r")});
                        }
                }
                m.relief[i].push_back(std::move(rec));
            }
        } catch (const ProjectReadError&) {
        }
    }
}

void read_draw_elements(const Value& g, ProjectModel& m)
{
    const Value& arr = member(g, "draw_elements", kEmptyArray);
    if (!arr.IsArray())
        return;
    for (const auto& v : arr.GetArray()) {
        try {
            m.draw_elements.push_back(std::make_shared<DrawElement>(DrawElement::from_dict(json_value::from_json(v))));
        } catch (const std::exception&) {
            // An element without a dictionary form is skipped alone.
        }
    }
}

void read_overrides(const Value& g, ProjectModel& m)
{
    const Value& arr = member(g, "scene_object_style_overrides", kEmptyArray);
    if (!arr.IsArray())
        return;
    std::vector<StyleOverrideEntry> out;
    for (const auto& v : arr.GetArray()) {
        if (!v.IsObject())
            return; // any bad entry leaves the whole map empty
        auto k = v.FindMember("key");
        auto s = v.FindMember("style");
        if (k == v.MemberEnd() || s == v.MemberEnd() || !k->value.IsArray() || !s->value.IsObject())
            continue;
        out.push_back({json_value::from_json(k->value).as_list(), json_value::from_json(s->value).as_map()});
    }
    m.style_overrides = std::move(out);
}

void read_grid_nodes(const Value& g, ProjectModel& m)
{
    std::vector<GridNode> nodes;
    const Value& arr = member(g, "grid_nodes", kEmptyArray);
    try {
        if (!arr.IsArray())
            fail(QStringLiteral("'grid_nodes' is not an array"));
        for (const auto& v : arr.GetArray()) {
            const Value& r = record(v);
            nodes.emplace_back(number(r, "east"), number(r, "north"));
        }
    } catch (const ProjectReadError&) {
        nodes.clear(); // any bad node leaves the list empty
    }
    m.grid_nodes = std::move(nodes);
}

void read_structural_lines(const Value& g, ProjectModel& m)
{
    const Value& arr = array_member(g, "structural_lines");
    if (arr.Empty())
        return;
    auto& pts = m.points;
    QHash<QString, PointPtr> first_by_name;
    for (const auto& p : pts)
        if (!first_by_name.contains(p->name))
            first_by_name.insert(p->name, p); // the first in list order wins
    MmLookup lookup = build_mm_lookup(pts);
    for (const auto& v : arr.GetArray()) {
        const Value& r = record(v);
        StructuralLine line;
        for (const auto& bv : array_member(r, "base").GetArray()) {
            const Value& vr = record(bv);
            auto it = first_by_name.find(text(vr, "name"));
            line.base.push_back(it != first_by_name.end() ? it.value() : vertex_point(vr));
        }
        for (const auto& gv : array_member(r, "generated").GetArray()) {
            const Value& vr = record(gv);
            const double e = number(vr, "east"), n = number(vr, "north");
            const MmKey key = mm_key(e, n);
            auto it = lookup.find(key);
            if (it != lookup.end()) {
                line.generated.push_back(it->second);
            } else {
                auto p = make_point(text(vr, "name"), n, e, number(vr, "height"));
                pts.push_back(p);
                lookup[key] = p;
                line.generated.push_back(p);
            }
        }
        m.structural_lines.emplace_back(std::move(line));
    }
}

void read_contour_lines(const Value& g, ReadResult& res)
{
    const Value& arr = array_member(g, "contour_lines");
    if (arr.Empty())
        return;
    res.has_contour_lines = true;
    for (const auto& v : arr.GetArray()) {
        const Value& r = record(v);
        ElevationContour c;
        c.elevation = number(r, "elevation");
        const Value& t = member(r, "thick", kEmptyObject);
        c.thick = t.IsBool() ? t.GetBool() : (t.IsNumber() && t.GetDouble() != 0.0);
        for (const auto& pl : array_member(r, "polylines").GetArray()) {
            if (!pl.IsArray())
                fail(QStringLiteral("a contour polyline is not an array"));
            Polyline2D line;
            line.reserve(pl.Size());
            for (const auto& q : pl.GetArray()) {
                if (!q.IsArray() || q.Size() < 2 || !q[0].IsNumber() || !q[1].IsNumber())
                    fail(QStringLiteral("a contour vertex is not a pair of numbers"));
                line.emplace_back(q[0].GetDouble(), q[1].GetDouble());
            }
            c.polylines.push_back(std::move(line));
        }
        res.model.elevation_contours.push_back(std::move(c));
    }
}

bool flag(const Value& obj, const char* key, bool def)
{
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || it->value.IsNull())
        return def;
    const Value& v = it->value;
    if (v.IsBool())
        return v.GetBool();
    if (v.IsNumber())
        return v.GetDouble() != 0.0;
    if (v.IsString())
        return v.GetStringLength() > 0;
    return true;
}

void read_view_settings(const Value& vs, ProjectModel& m)
{
    ProjectViewSettings v;
    v.show_points = flag(vs, "show_points", true);
    v.show_point_names = flag(vs, "show_point_names", true);
    v.show_point_heights = flag(vs, "show_point_heights", false);
    v.show_point_descriptions = flag(vs, "show_point_descriptions", false);
    v.show_structure_lines = flag(vs, "show_structure_lines", true);
    v.show_surface_contours = flag(vs, "show_surface_contours", true);
    v.show_tin_surface = flag(vs, "show_tin_surface", true);
    v.show_contours = flag(vs, "show_contours", true);
    v.show_symbols = flag(vs, "show_symbols", true);
    v.show_grid = flag(vs, "show_grid", true);
    v.show_draw = flag(vs, "show_draw", true);
    const Value& cam = member(vs, "viewport", kEmptyObject);
    if (cam.IsObject() && cam.MemberCount() > 0) {
        auto num_or = [&](const char* key, double def, bool& ok) {
            auto it = cam.FindMember(key);
            if (it == cam.MemberEnd() || it->value.IsNull())
                return def;
            if (!it->value.IsNumber()) {
                ok = false;
                return def;
            }
            return it->value.GetDouble();
        };
        bool ok = true;
        Viewport vp;
        vp.zoom_factor = num_or("zoom_factor", 1.0, ok);
        if (vp.zoom_factor == 0.0)
            vp.zoom_factor = 1.0;
        vp.offset_x = num_or("offset_x", 0.0, ok);
        vp.offset_y = num_or("offset_y", 0.0, ok);
        if (ok)
            v.viewport = vp;
    }
    m.view = v;
}

} // namespace

ReadResult read_project_document(const QByteArray& text_bytes, const QString& file_folder)
{
    rapidjson::Document doc;
    try {
        json_value::parse_document(text_bytes, doc);
    } catch (const std::runtime_error& e) {
        throw ProjectReadError(e.what());
    }
    if (!doc.IsObject())
        fail(QStringLiteral("the document is not an object"));

    ReadResult res;
    ProjectModel& m = res.model;
    const Value& info = object_member(doc, "project_info");
    const Value& g = object_member(doc, "graphics");
    const Value& vs = object_member(doc, "view_settings");

    m.header.name = text(info, "name", QStringLiteral("Безымянный проект"));
    m.header.folder = text(info, "folder", file_folder);
    m.header.survey_scale = strict_text(info, "survey_scale", QStringLiteral("1000"));
    m.header.contour_height = strict_text(info, "contour_height", QStringLiteral("0.5"));
    m.header.thick_contour_step = strict_text(info, "thick_contour_step", QStringLiteral("5"));
    m.header.msk_name = text(info, "msk_name");
    m.header.msk_prj = text(info, "msk_prj");

    read_points(g, m);
    read_boundaries(g, res);
    read_tin(g, res);
    read_sign_lists(g, m);
    read_areas(g, m, true);
    read_relief(g, m);
    read_draw_elements(g, m);
    read_overrides(g, m);
    read_grid_nodes(g, m);
    read_areas(g, m, false);
    read_structural_lines(g, m);
    read_contour_lines(g, res);
    read_view_settings(vs, m);
    return res;
}

QString safe_project_file_name(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || QStringLiteral("/\\:*?\"<>|").contains(c))
            out += QLatin1Char('_');
        else
            out += c;
    }
    while (out.contains(QLatin1String("..")))
        out.replace(QLatin1String(".."), QLatin1String("_"));
    out = out.trimmed();
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    if (out.isEmpty())
        out = QStringLiteral("project");
    return out;
}

} // namespace project
