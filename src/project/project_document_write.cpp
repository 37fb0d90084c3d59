#include "project/project_document.h"

#include "model/json_emitter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>

namespace project {

namespace {

// ---------------------------------------------------------------- writing

enum class VertexOrder { NorthFirst, NameFirst, NameFirstWithAnnotation };

void append_indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth * 4), ' '); }

// The text of one vertex record laid out for the given depth.
std::string vertex_text(const Point& p, VertexOrder order, int depth)
{
    std::string t;
    t.reserve(160);
    t.append("{");
    auto member = [&](const char* k) {
        if (t.size() > 1)
            t.push_back(',');
        t.push_back('\n');
        append_indent(t, depth + 1);
        t.push_back('"');
        t.append(k);
        t.append("\": ");
    };
    auto name = [&] { member("name"); JsonEmitter::append_string(t, p.name); };
    auto coords = [&] {
        member("north"); JsonEmitter::append_double(t, p.north);
        member("east"); JsonEmitter::append_double(t, p.east);
        member("height"); JsonEmitter::append_double(t, p.height);
    };
    if (order == VertexOrder::NorthFirst) {
        coords();
        name();
    } else {
        name();
        coords();
        if (order == VertexOrder::NameFirstWithAnnotation) {
            member("annotation");
            JsonEmitter::append_string(t, p.annotation);
        }
    }
    t.push_back('\n');
    append_indent(t, depth);
    t.push_back('}');
    return t;
}

void vertex(JsonEmitter& w, const Point& p, VertexOrder order) { w.raw_value(vertex_text(p, order, w.depth())); }

void vertex_list(JsonEmitter& w, const char* key, const std::vector<PointPtr>& pts, VertexOrder order)
{
    w.key(key);
    w.begin_array();
    for (const auto& p : pts)
        vertex(w, *p, order);
    w.end_array();
}

void point_record(JsonEmitter& w, const Point& p)
{
    w.begin_object();
    w.key("name"); w.value(p.name);
    w.key("north"); w.value(p.north);
    w.key("east"); w.value(p.east);
    w.key("height"); w.value(p.height);
    w.key("annotation"); w.value(p.annotation);
    if (p.point_format) { w.key("point_format"); w.value(*p.point_format); }
    if (p.point_size_mm) { w.key("point_size_mm"); w.value(*p.point_size_mm); }
    if (p.point_color) { w.key("point_color"); w.value(*p.point_color); }
    if (p.situational.value_or(false)) { w.key("situational"); w.value(true); }
    w.end_object();
}

void data_value(JsonEmitter& w, const DataValue& d)
{
    switch (d.type()) {
    case DataValue::Type::Null: w.null(); break;
    case DataValue::Type::Bool: w.value(d.as_bool()); break;
    case DataValue::Type::Int: w.value(d.as_int()); break;
    case DataValue::Type::Real: w.value(d.as_real()); break;
    case DataValue::Type::Text: w.value(d.as_text()); break;
    case DataValue::Type::Pair:
        w.begin_array();
        data_value(w, d.first());
        data_value(w, d.second());
        w.end_array();
        break;
    case DataValue::Type::List:
        w.begin_array();
        for (const auto& x : d.as_list())
            data_value(w, x);
        w.end_array();
        break;
    case DataValue::Type::Map:
        w.begin_object();
        for (const auto& e : d.as_map()) {
            w.key(e.first);
            data_value(w, e.second);
        }
        w.end_object();
        break;
    }
}

// An array of flat records under a key, each written by `fields`.
template <typename T, typename Fields>
void record_array(JsonEmitter& w, const char* key, const std::vector<T>& items, Fields fields)
{
    w.key(key);
    w.begin_array();
    for (const auto& item : items) {
        w.begin_object();
        fields(item);
        w.end_object();
    }
    w.end_array();
}

void write_structural_lines(JsonEmitter& w, const ProjectModel& m)
{
    if (m.structural_lines.empty())
        return;
    w.key("structural_lines");
    w.begin_array();
    static const std::vector<PointPtr> none;
    for (const auto& entry : m.structural_lines) {
        // A cliff entry has neither list: kept as an empty record at its position.
        const auto* s = std::get_if<StructuralLine>(&entry);
        w.begin_object();
        vertex_list(w, "base", s ? s->base : none, VertexOrder::NameFirst);
        vertex_list(w, "generated", s ? s->generated : none, VertexOrder::NameFirst);
        w.end_object();
    }
    w.end_array();
}

void write_sign_lists(JsonEmitter& w, const ProjectModel& m)
{
    for (std::size_t i = 0; i < SIGN_LIST_KEYS.size(); ++i) {
        if (i < 8 ? m.point_signs[i].empty() : m.line_signs[i - 8].empty())
            continue;
        w.key(SIGN_LIST_KEYS[i]);
        w.begin_array();
        if (i < 8) {
            for (const auto& p : m.point_signs[i]) {
                w.begin_object();
                w.key("symbol_id"); w.value(p.symbol_id);
                w.key("block_name"); w.value(p.block_name);
                w.key("point_name"); w.value(p.point_name);
                w.key("east"); w.value(p.east);
                w.key("north"); w.value(p.north);
                w.key("height"); w.value(p.height);
                if (p.rotation_deg) { w.key("rotation_deg"); w.value(*p.rotation_deg); }
                if (p.block_scale != 1.0) { w.key("block_scale"); w.value(p.block_scale); }
                w.end_object();
            }
        } else {
            for (const auto& r : m.line_signs[i - 8]) {
                w.begin_object();
                w.key("symbol_id"); w.value(r.symbol_id);
                w.key("block_name"); w.value(r.block_name);
                record_array(w, "vertices", r.vertices, [&](const LineSignVertex& x) {
                    w.key("point_name"); w.value(x.point_name);
                    w.key("east"); w.value(x.east);
                    w.key("north"); w.value(x.north);
                });
                w.end_object();
            }
        }
        w.end_array();
    }
}

void write_relief(JsonEmitter& w, const ProjectModel& m)
{
    for (std::size_t i = 0; i < RELIEF_LIST_KEYS.size(); ++i) {
        if (m.relief[i].empty())
            continue;
        w.key(RELIEF_LIST_KEYS[i]);
        w.begin_array();
        for (const auto& rec : m.relief[i]) {
            w.begin_object();
            vertex_list(w, "upper", rec.upper, VertexOrder::NameFirst);
            vertex_list(w, "lower", rec.lower, VertexOrder::NameFirst);
            record_array(w, "strokes", rec.strokes, [&](const ReliefStroke& st) {
                w.key("e1"); w.value(st.e1);
                w.key("n1"); w.value(st.n1);
                w.key("e2"); w.value(st.e2);
                w.key("n2"); w.value(st.n2);
            });
            if (i == 3)
                record_array(w, "circles", rec.circles, [&](const ReliefCircle& c) {
                    w.key("e"); w.value(c.e);
                    w.key("n"); w.value(c.n);
                    w.key("r"); w.value(c.r);
                });
            w.end_object();
        }
        w.end_array();
    }
}

void write_grid_nodes(JsonEmitter& w, const ProjectModel& m, WriteForm form)
{
    if (!m.grid_nodes || (form == WriteForm::SaveAs && m.grid_nodes->empty()))
        return;
    record_array(w, "grid_nodes", *m.grid_nodes, [&](const GridNode& n) {
        w.key("east"); w.value(n.x());
        w.key("north"); w.value(n.y());
    });
}

void write_draw_elements(JsonEmitter& w, const ProjectModel& m)
{
    if (m.draw_elements.empty())
        return;
    w.key("draw_elements");
    w.begin_array();
    for (const auto& e : m.draw_elements)
        if (e)
            data_value(w, DataValue(e->to_dict()));
    w.end_array();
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

void write_overrides(JsonEmitter& w, const ProjectModel& m)
{
    bool any = false;
    for (const auto& e : m.style_overrides) {
        if (!override_is_saved(e))
            continue;
        if (!any) {
            w.key("scene_object_style_overrides");
            w.begin_array();
            any = true;
        }
        w.begin_object();
        w.key("key"); data_value(w, DataValue(e.key));
        w.key("style"); data_value(w, DataValue(e.style));
        w.end_object();
    }
    if (any)
        w.end_array();
}

void write_areas(JsonEmitter& w, const ProjectModel& m)
{
    for (std::size_t i = 0; i < AREA_LIST_KEYS.size(); ++i) {
        if (m.areas[i].empty())
            continue;
        const char* key = AREA_LIST_KEYS[i];
        const bool block = is_block_area_list(key);
        const bool talus = std::strcmp(key, "talus_areas") == 0;
        w.key(key);
        w.begin_array();
        for (const auto& rec : m.areas[i]) {
            w.begin_object();
            if (block) {
                w.key("symbol_id"); w.value(rec.symbol_id);
                w.key("block_name"); w.value(rec.block_name);
            }
            vertex_list(w, "contour", rec.contour, VertexOrder::NameFirst);
            if (talus)
                record_array(w, "circles", rec.circles, [&](const TalusCircle& c) {
                    w.key("x"); w.value(c.x);
                    w.key("y"); w.value(c.y);
                    w.key("radius"); w.value(c.radius);
                });
            w.end_object();
        }
        w.end_array();
    }
}

void write_view_settings(JsonEmitter& w, const ProjectViewSettings& v)
{
    w.key("view_settings");
    w.begin_object();
    w.key("show_points"); w.value(v.show_points);
    w.key("show_point_names"); w.value(v.show_point_names);
    w.key("show_point_heights"); w.value(v.show_point_heights);
    w.key("show_point_descriptions"); w.value(v.show_point_descriptions);
    w.key("show_structure_lines"); w.value(v.show_structure_lines);
    w.key("show_surface_contours"); w.value(v.show_surface_contours);
    w.key("show_tin_surface"); w.value(v.show_tin_surface);
    w.key("show_contours"); w.value(v.show_contours);
    w.key("show_symbols"); w.value(v.show_symbols);
    w.key("show_grid"); w.value(v.show_grid);
    w.key("show_draw"); w.value(v.show_draw);
    const Viewport vp = v.viewport.value_or(Viewport{});
    w.key("viewport");
    w.begin_object();
    w.key("zoom_factor"); w.value(vp.zoom_factor == 0.0 ? 1.0 : vp.zoom_factor);
    w.key("offset_x"); w.value(vp.offset_x);
    w.key("offset_y"); w.value(vp.offset_y);
    w.end_object();
    w.end_object();
}

// One triangle record laid out for depth `depth` (the depth of the array's elements),
// with the vertex texts taken from a cache: every point stands in about six triangles.
void triangle_text(std::string& out, const TinTriangle& t, VertexOrder order, int depth,
                   std::unordered_map<const Point*, std::string>& cache)
{
    static const char* const keys[3] = {"\"point_a\": ", "\"point_b\": ", "\"point_c\": "};
    out.push_back('{');
    for (int i = 0; i < 3; ++i) {
        out.append(i == 0 ? "\n" : ",\n");
        append_indent(out, depth + 1);
        out.append(keys[i]);
        auto it = cache.find(t[i].get());
        if (it == cache.end())
            it = cache.emplace(t[i].get(), vertex_text(*t[i], order, depth + 1)).first;
        out.append(it->second);
    }
    out.push_back('\n');
    append_indent(out, depth);
    out.push_back('}');
}

void write_tin(JsonEmitter& w, const ProjectModel& m, VertexOrder order)
{
    w.key("tin_triangles");
    w.begin_array();
    const auto& tris = m.tin_triangles;
    const int depth = w.depth();
    const std::size_t n = tris.size();
    // Large TINs are laid out in parallel, batch by batch, and written in order.
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(8, std::thread::hardware_concurrency()));
    const std::size_t per_worker = 16384;
    std::vector<std::string> parts(workers);
    std::vector<std::unordered_map<const Point*, std::string>> caches(workers);
    for (std::size_t begin = 0; begin < n; begin += workers * per_worker) {
        auto work = [&](std::size_t k) {
            std::string& out = parts[k];
            out.clear();
            const std::size_t b = begin + k * per_worker, e = std::min(n, b + per_worker);
            if (caches[k].size() > 200000)
                caches[k].clear();
            for (std::size_t i = b; i < e; ++i) {
                if (i > b) {
                    out.append(",\n");
                    append_indent(out, depth);
                }
                triangle_text(out, tris[i], order, depth, caches[k]);
            }
        };
        std::vector<std::thread> pool;
        const std::size_t used = std::min(workers, (n - begin + per_worker - 1) / per_worker);
        for (std::size_t k = 1; k < used; ++k)
            pool.emplace_back(work, k);
        work(0);
        for (auto& t : pool)
            t.join();
        for (std::size_t k = 0; k < used; ++k) {
            const std::size_t b = begin + k * per_worker, e = std::min(n, b + per_worker);
            w.raw_elements(parts[k], static_cast<int>(e - b));
        }
    }
    w.end_array();
}

} // namespace

namespace {

void emit_document(JsonEmitter& w, const ProjectModel& m, WriteForm form, const QString& created)
{
    const bool save_as = form == WriteForm::SaveAs;
    w.begin_object();

    w.key("project_info");
    w.begin_object();
    w.key("name"); w.value(m.header.name);
    w.key("folder"); w.value(m.header.folder);
    w.key("survey_scale"); w.value(m.header.survey_scale);
    w.key("contour_height"); w.value(m.header.contour_height);
    w.key("thick_contour_step"); w.value(m.header.thick_contour_step);
    w.key("msk_name"); w.value(m.header.msk_name);
    w.key("msk_prj"); w.value(m.header.msk_prj);
    w.key("created_date"); w.value(created);
    w.key("modified_date"); w.value(created);
    w.key("version"); w.value(QStringLiteral("1.0"));
    w.end_object();

    w.key("graphics");
    w.begin_object();
    w.key("points");
    w.begin_array();
    for (const auto& p : m.points)
        point_record(w, *p);
    w.end_array();
    for (const char* k : {"lines", "polylines", "polygons", "arcs", "circles", "fills", "texts"}) {
        w.key(k);
        w.begin_array();
        w.end_array();
    }
    w.key("contours");
    w.begin_array();
    for (const auto& b : m.boundaries) {
        if (save_as && b.size() < 3)
            continue;
        w.begin_object();
        vertex_list(w, "points", b, save_as ? VertexOrder::NameFirst : VertexOrder::NorthFirst);
        w.end_object();
    }
    w.end_array();
    write_tin(w, m, save_as ? VertexOrder::NameFirst : VertexOrder::NameFirstWithAnnotation);
    w.key("contour_lines");
    w.begin_array();
    for (const auto& c : m.elevation_contours) {
        w.begin_object();
        w.key("elevation"); w.value(c.elevation);
        w.key("polylines");
        w.begin_array();
        for (const auto& pl : c.polylines) {
            w.begin_array();
            for (const auto& q : pl) {
                w.begin_array();
                w.value(q.x());
                w.value(q.y());
                w.end_array();
            }
            w.end_array();
        }
        w.end_array();
        w.key("thick"); w.value(c.thick);
        w.end_object();
    }
    w.end_array();

    write_structural_lines(w, m);
    if (!save_as) {
        write_sign_lists(w, m);
        write_relief(w, m);
        write_grid_nodes(w, m, form);
        write_draw_elements(w, m);
        write_overrides(w, m);
        write_areas(w, m);
    } else {
        write_draw_elements(w, m);
        write_overrides(w, m);
        // Save as writes the same complete model as Save: the sign lists too.
        write_sign_lists(w, m);
        write_relief(w, m);
        write_grid_nodes(w, m, form);
        write_areas(w, m);
    }
    w.end_object();

    write_view_settings(w, m.view);
    if (save_as) {
        w.key("settings");
        w.begin_object();
        w.key("autosave_path"); w.value(m.settings.autosave_path);
        w.key("autosave_interval"); w.value(m.settings.autosave_interval);
        w.key("cursor_size"); w.value(m.settings.cursor_size);
        w.key("language"); w.value(m.settings.language);
        w.end_object();
    }
    w.end_object();
}

} // namespace

QByteArray write_project_document(const ProjectModel& m, WriteForm form, const QString& created)
{
    JsonEmitter w(4);
    emit_document(w, m, form, created);
    return w.to_bytes();
}

bool write_project_document(const ProjectModel& m, WriteForm form, const QString& created, QIODevice& out)
{
    bool ok = true;
    JsonEmitter w(4, [&](const char* data, std::size_t n) {
        if (ok && out.write(data, static_cast<qint64>(n)) != static_cast<qint64>(n))
            ok = false;
    });
    emit_document(w, m, form, created);
    w.flush();
    return ok;
}


} // namespace project
