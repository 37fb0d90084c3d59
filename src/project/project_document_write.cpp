#include "project/project_document.h"

#include "model/json_emitter.h"

#include <rapidjson/internal/dtoa.h>

#include <QFileDevice>
#include <QSaveFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <algorithm>
#include <exception>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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

// A list of the file that was not a list, written back as read while the model's list of
// that key is still empty (Open could not read it, so nothing of it is lost). True when
// it wrote it.
bool write_kept(JsonEmitter& w, const ProjectModel& m, const char* key)
{
    for (const KeptList& k : m.kept_lists)
        if (k.key == QLatin1String(key)) {
            w.key(key);
            data_value(w, k.value);
            return true;
        }
    return false;
}

// Whether the model's list under a file key holds nothing (a kept list is then written).
bool model_list_empty(const ProjectModel& m, const QString& key)
{
    const auto is = [&](const char* k) { return key == QLatin1String(k); };
    if (is("points"))
        return m.point_list().empty();
    if (is("contours"))
        return m.boundaries.empty();
    if (is("tin_triangles"))
        return m.tin_list().empty();
    if (is("contour_lines"))
        return m.elevation_contours.empty();
    if (is("structural_lines"))
        return m.structural_lines.empty();
    if (is("grid_nodes"))
        return !m.grid_nodes || m.grid_nodes->empty();
    if (is("draw_elements"))
        return m.draw_elements.empty();
    if (is("scene_object_style_overrides"))
        return m.style_overrides.empty();
    for (std::size_t i = 0; i < SIGN_LIST_KEYS.size(); ++i)
        if (is(SIGN_LIST_KEYS[i]))
            return i < 8 ? m.point_signs[i].empty() : m.line_signs[i - 8].empty();
    for (std::size_t i = 0; i < RELIEF_LIST_KEYS.size(); ++i)
        if (is(RELIEF_LIST_KEYS[i]))
            return m.relief[i].empty();
    for (std::size_t i = 0; i < AREA_LIST_KEYS.size(); ++i)
        if (is(AREA_LIST_KEYS[i]))
            return m.areas[i].empty();
    return true;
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
    // A cliff's companion entry lives only with the cliff captured in this session: it is
    // not written, so it never comes back as an empty structural line.
    std::vector<StructuralLine> lines;
    for (const StructuralLineEntry& entry : m.structural_lines)
        if (const auto* s = std::get_if<StructuralLine>(&entry))
            lines.push_back(*s);
    if (lines.empty()) {
        write_kept(w, m, "structural_lines");
        return;
    }
    record_array(w, "structural_lines", lines, [&](const StructuralLine& s) {
        vertex_list(w, "base", s.base, VertexOrder::NameFirst);
        vertex_list(w, "generated", s.generated, VertexOrder::NameFirst);
    });
}

bool same_sign(const PointSignPlacement& a, const PointSignPlacement& b)
{
    return a.symbol_id == b.symbol_id && a.block_name == b.block_name && a.point_name == b.point_name &&
           a.east == b.east && a.north == b.north && a.height == b.height && a.rotation_deg == b.rotation_deg &&
           a.block_scale == b.block_scale;
}

bool same_sign(const LineSignRecord& a, const LineSignRecord& b)
{
    return a.symbol_id == b.symbol_id && a.block_name == b.block_name &&
           std::equal(a.vertices.begin(), a.vertices.end(), b.vertices.begin(), b.vertices.end(),
                      [](const LineSignVertex& x, const LineSignVertex& y) {
                          return x.point_name == y.point_name && x.east == y.east && x.north == y.north;
                      });
}

// The object the record was read from, while the record is still the one read from it.
template <typename Record>
const DataMap* object_as_read(const std::vector<DataMap>& objects, const std::vector<Record>& read, std::size_t j,
                              const Record& now)
{
    if (j >= objects.size() || j >= read.size() || objects[j].empty() || !same_sign(read[j], now))
        return nullptr;
    return &objects[j];
}

void write_point_sign(JsonEmitter& w, const PointSignPlacement& p)
{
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

void write_line_sign(JsonEmitter& w, const LineSignRecord& r)
{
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

// Each record as the file had it when it is unchanged since Open, else as the list holds it.
template <typename Record, typename Write>
void write_sign_list(JsonEmitter& w, const char* key, const std::vector<Record>& list,
                     const std::vector<DataMap>& objects, const std::vector<Record>& read, Write write)
{
    w.key(key);
    w.begin_array();
    for (std::size_t j = 0; j < list.size(); ++j) {
        if (const DataMap* o = object_as_read(objects, read, j, list[j]))
            data_value(w, DataValue(*o));
        else
            write(w, list[j]);
    }
    w.end_array();
}

void write_sign_lists(JsonEmitter& w, const ProjectModel& m)
{
    const SignRecordsAsRead& as_read = m.signs_as_read;
    for (std::size_t i = 0; i < SIGN_LIST_KEYS.size(); ++i) {
        if (i < 8 && !m.point_signs[i].empty())
            write_sign_list(w, SIGN_LIST_KEYS[i], m.point_signs[i], as_read.objects[i], as_read.point_signs[i],
                            write_point_sign);
        else if (i >= 8 && !m.line_signs[i - 8].empty())
            write_sign_list(w, SIGN_LIST_KEYS[i], m.line_signs[i - 8], as_read.objects[i], as_read.line_signs[i - 8],
                            write_line_sign);
        else
            write_kept(w, m, SIGN_LIST_KEYS[i]);
    }
}

void write_relief(JsonEmitter& w, const ProjectModel& m)
{
    for (std::size_t i = 0; i < RELIEF_LIST_KEYS.size(); ++i) {
        if (m.relief[i].empty()) {
            write_kept(w, m, RELIEF_LIST_KEYS[i]);
            continue;
        }
        record_array(w, RELIEF_LIST_KEYS[i], m.relief[i], [&](const auto& rec) {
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
        });
    }
}

void write_grid_nodes(JsonEmitter& w, const ProjectModel& m, WriteForm form)
{
    if ((!m.grid_nodes || m.grid_nodes->empty()) && write_kept(w, m, "grid_nodes"))
        return;
    if (!m.grid_nodes || (form == WriteForm::SaveAs && m.grid_nodes->empty()))
        return;
    record_array(w, "grid_nodes", *m.grid_nodes, [&](const GridNode& n) {
        w.key("east"); w.value(n.x());
        w.key("north"); w.value(n.y());
    });
}

void write_draw_elements(JsonEmitter& w, const ProjectModel& m)
{
    if (m.draw_elements.empty()) {
        write_kept(w, m, "draw_elements");
        return;
    }
    w.key("draw_elements");
    w.begin_array();
    for (const auto& e : m.draw_elements)
        if (e)
            data_value(w, DataValue(e->to_dict()));
    w.end_array();
}

void key_entry(JsonEmitter& w, const DataList& key, bool by_position)
{
    w.key("key");
    data_value(w, DataValue(key));
    if (by_position) {
        w.key("by_position");
        w.value(true);
    }
}

// Cliff companions are not written (write_structural_lines): the structural-line keys
// after them move down so that they still name their lines in the file. Nothing when
// there is no companion.
std::optional<std::vector<std::optional<std::int64_t>>> written_line_positions(const ProjectModel& m)
{
    std::vector<std::optional<std::int64_t>> out;
    std::int64_t next = 0;
    bool any = false;
    for (const StructuralLineEntry& e : m.structural_lines) {
        if (std::holds_alternative<StructuralLine>(e)) {
            out.emplace_back(next++);
        } else {
            out.emplace_back(std::nullopt);
            any = true;
        }
    }
    if (!any)
        return std::nullopt;
    return out;
}

// The key as written, or nothing for a key of a companion.
template <typename Entry>
std::optional<Entry> written_entry(const Entry& e, const std::optional<std::vector<std::optional<std::int64_t>>>& lines)
{
    if (!lines || e.key.size() < 2 || !e.key[0].is_text() || e.key[0].as_text() != QLatin1String("struct_line") ||
        !e.key[1].is_int())
        return e;
    const std::int64_t at = e.key[1].as_int();
    if (at < 0 || at >= static_cast<std::int64_t>(lines->size()))
        return e;
    if (!(*lines)[static_cast<std::size_t>(at)])
        return std::nullopt;
    Entry out = e;
    out.key[1] = DataValue(static_cast<std::int64_t>(*(*lines)[static_cast<std::size_t>(at)]));
    return out;
}

template <typename Entry>
std::vector<Entry> written_entries(const std::vector<Entry>& entries,
                                   const std::optional<std::vector<std::optional<std::int64_t>>>& lines)
{
    if (!lines)
        return entries;
    std::vector<Entry> out;
    for (const Entry& e : entries)
        if (std::optional<Entry> w = written_entry(e, lines))
            out.push_back(std::move(*w));
    return out;
}

// Right after the drawing elements, whose positions the marked keys name.
void write_scene_state(JsonEmitter& w, const ProjectModel& m)
{
    const auto lines = written_line_positions(m);
    const std::vector<StyleOverrideEntry> style_overrides = written_entries(m.style_overrides, lines);
    const std::vector<HiddenKeyEntry> hidden_keys = written_entries(m.hidden_keys, lines);
    if (style_overrides.empty())
        write_kept(w, m, "scene_object_style_overrides");
    else
        record_array(w, "scene_object_style_overrides", style_overrides, [&](const auto& e) {
            w.key("key");
            data_value(w, DataValue(e.key));
            w.key("style");
            data_value(w, DataValue(e.style));
            if (e.by_position) {
                w.key("by_position");
                w.value(true);
            }
        });
    if (!hidden_keys.empty())
        record_array(w, "hidden_scene_object_keys", hidden_keys,
                     [&](const auto& e) { key_entry(w, e.key, e.by_position); });
    if (!m.label_offsets.empty())
        record_array(w, "point_label_offsets", m.label_offsets, [&](const auto& e) {
            w.key("name");
            w.value(e.name);
            w.key("offset");
            w.begin_array();
            w.value(e.offset.x());
            w.value(e.offset.y());
            w.end_array();
        });
}

void point_pair(JsonEmitter& w, const QPointF& p)
{
    w.begin_array();
    w.value(p.x());
    w.value(p.y());
    w.end_array();
}

void ring_array(JsonEmitter& w, const char* key, const std::vector<FillRing>& rings)
{
    w.key(key);
    w.begin_array();
    for (const FillRing& r : rings) {
        w.begin_array();
        for (const QPointF& p : r)
            point_pair(w, p);
        w.end_array();
    }
    w.end_array();
}

void segment_array(JsonEmitter& w, const char* key, const std::vector<FillSegment>& segs)
{
    w.key(key);
    w.begin_array();
    for (const FillSegment& s : segs) {
        w.begin_array();
        for (double v : {s.a.x(), s.a.y(), s.b.x(), s.b.y()})
            w.value(v);
        w.end_array();
    }
    w.end_array();
}

// The fill lists a record holds of its own (each only when present, an empty one too).
void write_stored_fill(JsonEmitter& w, const AreaStoredFill& f, bool talus)
{
    if (f.lines)
        segment_array(w, "lines", *f.lines);
    if (f.strokes)
        segment_array(w, "strokes", *f.strokes);
    if (f.circles && !talus)
        record_array(w, "circles", *f.circles, [&](const FillCircle& c) {
            w.key("east"); w.value(c.east);
            w.key("north"); w.value(c.north);
            w.key("radius"); w.value(c.radius);
            w.key("filled"); w.value(c.filled);
        });
    if (f.polygons)
        ring_array(w, "polygons", *f.polygons);
    if (f.triangles)
        ring_array(w, "triangles", *f.triangles);
    if (f.trees) {
        w.key("trees");
        w.begin_array();
        for (const QPointF& p : *f.trees)
            point_pair(w, p);
        w.end_array();
    }
    if (f.placements)
        record_array(w, "placements", *f.placements, [&](const FillBlockPlacement& p) {
            w.key("east"); w.value(p.east);
            w.key("north"); w.value(p.north);
            w.key("block_name"); w.value(p.block_name);
            if (p.rotation_deg) {
                w.key("rotation_deg");
                w.value(*p.rotation_deg);
            }
        });
    if (f.outline_marks)
        record_array(w, "outline_marks", *f.outline_marks, [&](const SurfaceOutlineMark& m) {
            w.key("kind"); w.value(m.kind);
            w.key("east"); w.value(m.east);
            w.key("north"); w.value(m.north);
            w.key("size_m"); w.value(m.size_m);
            w.key("width_m"); w.value(m.width_m);
            w.key("height_m"); w.value(m.height_m);
            w.key("rotation_deg"); w.value(m.rotation_deg);
        });
    if (f.tree_radius) {
        w.key("tree_radius");
        w.value(*f.tree_radius);
    }
}

void write_areas(JsonEmitter& w, const ProjectModel& m)
{
    for (std::size_t i = 0; i < AREA_LIST_KEYS.size(); ++i) {
        const char* key = AREA_LIST_KEYS[i];
        if (m.areas[i].empty()) {
            write_kept(w, m, key);
            continue;
        }
        const bool block = is_block_area_list(key);
        const bool talus = std::strcmp(key, "talus_areas") == 0;
        record_array(w, key, m.areas[i], [&](const auto& rec) {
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
            write_stored_fill(w, rec.stored, talus);
        });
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

// The TIN written record by record through the emitter; small models take this way.
void write_tin(JsonEmitter& w, const ProjectModel& m, VertexOrder order)
{
    record_array(w, "tin_triangles", m.tin_list(), [&](const TinTriangle& t) {
        w.key("point_a"); vertex(w, *t[0], order);
        w.key("point_b"); vertex(w, *t[1], order);
        w.key("point_c"); vertex(w, *t[2], order);
    });
}

// ------------------------------------------------------- parallel layout
//
// A large project is mostly its point list and its TIN. Both are laid out by worker
// threads in chunks of about a megabyte while the calling thread writes the finished
// chunks in order, so formatting overlaps the kernel's copy. The chunk buffers come from
// a small ring kept between saves: the first touch of fresh memory costs about as much
// as writing it out, and a ring that stays in the cache is copied out faster.

// A growable byte buffer written through a raw cursor (no zero-filling on growth).
class TextBuf {
public:
    void clear() { len_ = 0; }
    std::size_t size() const { return len_; }
    std::size_t capacity() const { return cap_; }
    const char* data() const { return mem_.get(); }
    // Room for n more bytes; returns the write position.
    char* need(std::size_t n)
    {
        if (cap_ - len_ < n)
            grow(n);
        return mem_.get() + len_;
    }
    void commit(char* end) { len_ = static_cast<std::size_t>(end - mem_.get()); }
    void put(const char* s, std::size_t n)
    {
        std::memcpy(need(n), s, n);
        len_ += n;
    }
    void put(const std::string& s) { put(s.data(), s.size()); }
    void reserve(std::size_t n)
    {
        if (cap_ < n)
            grow(n - len_);
    }

private:
    void grow(std::size_t n)
    {
        const std::size_t cap = std::max(cap_ * 2, len_ + n + 4096);
        std::unique_ptr<char[]> mem(new char[cap]);
        if (len_)
            std::memcpy(mem.get(), mem_.get(), len_);
        mem_ = std::move(mem);
        cap_ = cap;
    }
    std::unique_ptr<char[]> mem_;
    std::size_t cap_ = 0, len_ = 0;
};

// Where the laid-out text goes, in the document's order.
class TextSink {
public:
    virtual ~TextSink() = default;
    // Text copied from the caller's memory.
    virtual void put(const char* s, std::size_t n) = 0;
    // A finished chunk handed over whole; returns the buffer to lay out the next one in.
    virtual std::unique_ptr<TextBuf> hand(std::unique_ptr<TextBuf> b) = 0;
};

// A sink that takes the text at once (a device, a byte array): chunks are given back.
class DirectSink : public TextSink {
public:
    explicit DirectSink(std::function<void(const char*, std::size_t)> write) : write_(std::move(write)) {}
    void put(const char* s, std::size_t n) override { write_(s, n); }
    std::unique_ptr<TextBuf> hand(std::unique_ptr<TextBuf> b) override
    {
        write_(b->data(), b->size());
        return b;
    }

private:
    std::function<void(const char*, std::size_t)> write_;
};

char* copy(char* o, const std::string& s)
{
    std::memcpy(o, s.data(), s.size());
    return o + s.size();
}

// Upper bound of a double's text, as written by put_double.
constexpr std::size_t kDoubleMax = 32;

char* put_double(char* o, double d)
{
    if (std::isnan(d))
        return static_cast<char*>(std::memcpy(o, "NaN", 3)) + 3;
    if (std::isinf(d)) {
        const char* w = d > 0 ? "Infinity" : "-Infinity";
        const std::size_t n = std::strlen(w);
        return static_cast<char*>(std::memcpy(o, w, n)) + n;
    }
    return rapidjson::internal::dtoa(d, o);
}

// A point's three coordinates spelled once for both of its records.
struct CoordinateTexts {
    explicit CoordinateTexts(const Point& p)
    {
        const double v[3] = {p.north, p.east, p.height};
        for (int i = 0; i < 3; ++i)
            size[i] = static_cast<std::size_t>(put_double(text[i], v[i]) - text[i]);
    }
    char* put(char* o, int i) const
    {
        std::memcpy(o, text[i], size[i]);
        return o + size[i];
    }
    char text[3][kDoubleMax];
    std::size_t size[3];
};

// Upper bound of a QString's quoted text: six bytes per UTF-16 unit ("\u001F").
std::size_t string_max(const QString& s) { return 6 * static_cast<std::size_t>(s.size()) + 2; }

// The quoted UTF-8 text of s, escaped as JsonEmitter::append_string does; converted
// here directly, without the temporary UTF-8 copy, except for text with surrogates.
char* put_string(char* o, const QString& s)
{
    static const char hex[] = "0123456789ABCDEF";
    char* const start = o;
    const ushort* u = s.utf16();
    const int n = s.size();
    *o++ = '"';
    for (int i = 0; i < n; ++i) {
        const unsigned c = u[i];
        if (c < 0x80) {
            if (c >= 0x20 && c != '"' && c != '\\') {
                *o++ = static_cast<char>(c);
                continue;
            }
            *o++ = '\\';
            switch (c) {
            case '"': *o++ = '"'; break;
            case '\\': *o++ = '\\'; break;
            case '\b': *o++ = 'b'; break;
            case '\f': *o++ = 'f'; break;
            case '\n': *o++ = 'n'; break;
            case '\r': *o++ = 'r'; break;
            case '\t': *o++ = 't'; break;
            default:
                *o++ = 'u'; *o++ = '0'; *o++ = '0';
                *o++ = hex[c >> 4];
                *o++ = hex[c & 15];
            }
        } else if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Pairs and stray halves: Qt's own conversion decides, as in the plain path.
            std::string t;
            JsonEmitter::append_string(t, s);
            return static_cast<char*>(std::memcpy(start, t.data(), t.size())) + t.size();
        } else {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    *o++ = '"';
    return o;
}

std::string spaces(int depth) { return std::string(static_cast<std::size_t>(depth * 4), ' '); }

// The member prefixes of one record at element depth d: "{\n<in>"k": " for the first
// member, ",\n<in>"k": " for the others, and the closing "\n<out>}".
struct RecordLayout {
    explicit RecordLayout(int d) : inner(spaces(d + 1)), close("\n" + spaces(d) + "}"), separator(",\n" + spaces(d)) {}
    std::string first(const char* k) const { return "{\n" + inner + "\"" + k + "\": "; }
    std::string next(const char* k) const { return ",\n" + inner + "\"" + k + "\": "; }
    std::string inner, close, separator;
};

// The name and the three coordinates that open both point and vertex records.
struct NamedCoordinates {
    explicit NamedCoordinates(const RecordLayout& l)
        : name(l.first("name")), north(l.next("north")), east(l.next("east")), height(l.next("height"))
    {
    }
    std::size_t fixed() const { return name.size() + north.size() + east.size() + height.size() + 3 * kDoubleMax; }
    char* put(char* o, const Point& p, const CoordinateTexts& xyz) const
    {
        o = put_string(copy(o, name), p.name);
        o = xyz.put(copy(o, north), 0);
        o = xyz.put(copy(o, east), 1);
        return xyz.put(copy(o, height), 2);
    }
    std::string name, north, east, height;
};

// Vertex records (TIN corners) at a fixed depth.
struct VertexLayout {
    VertexLayout(int depth, VertexOrder order) : VertexLayout(RecordLayout(depth), order) {}
    VertexLayout(const RecordLayout& l, VertexOrder order)
        : order(order), head(l), annotation(l.next("annotation")), close(l.close)
    {
        fixed = head.fixed() + annotation.size() + close.size();
    }
    std::size_t max_size(const Point& p) const
    {
        return fixed + string_max(p.name) + (order == VertexOrder::NameFirstWithAnnotation ? string_max(p.annotation) : 0);
    }
    // Writes the record; room for max_size(p) bytes is the caller's.
    char* put(char* o, const Point& p) const { return put(o, p, CoordinateTexts(p)); }
    char* put(char* o, const Point& p, const CoordinateTexts& xyz) const
    {
        o = head.put(o, p, xyz);
        if (order == VertexOrder::NameFirstWithAnnotation)
            o = put_string(copy(o, annotation), p.annotation);
        return copy(o, close);
    }
    VertexOrder order;
    NamedCoordinates head;
    std::string annotation, close;
    std::size_t fixed;
};

// Point list records at a fixed depth, as point_record writes them.
struct PointLayout {
    explicit PointLayout(int depth) : PointLayout(RecordLayout(depth)) {}
    explicit PointLayout(const RecordLayout& l)
        : head(l), annotation(l.next("annotation")), format(l.next("point_format")), size(l.next("point_size_mm")),
          color(l.next("point_color")), situational(l.next("situational") + "true"), close(l.close),
          separator(l.separator)
    {
        fixed = separator.size() + head.fixed() + annotation.size() + format.size() + size.size() + color.size() +
                situational.size() + close.size() + kDoubleMax;
    }
    void put(TextBuf& b, const Point& p, const CoordinateTexts& xyz, bool first) const
    {
        std::size_t n = fixed + string_max(p.name) + string_max(p.annotation);
        if (p.point_format)
            n += string_max(*p.point_format);
        if (p.point_color)
            n += string_max(*p.point_color);
        char* o = b.need(n);
        if (!first)
            o = copy(o, separator);
        o = put_string(copy(head.put(o, p, xyz), annotation), p.annotation);
        if (p.point_format)
            o = put_string(copy(o, format), *p.point_format);
        if (p.point_size_mm)
            o = put_double(copy(o, size), *p.point_size_mm);
        if (p.point_color)
            o = put_string(copy(o, color), *p.point_color);
        if (p.situational.value_or(false))
            o = copy(o, situational);
        b.commit(copy(o, close));
    }
    NamedCoordinates head;
    std::string annotation, format, size, color, situational, close, separator;
    std::size_t fixed;
};

// Point* -> index in the point list: open addressing, filled by the workers at once.
class PointIndex {
public:
    explicit PointIndex(std::size_t n)
    {
        std::size_t size = 16;
        shift_ = 60;
        while (size < 2 * n) {
            size *= 2;
            --shift_;
        }
        mask_ = size - 1;
        // calloc: the zero pages are first touched by the workers, in parallel.
        slots_.reset(static_cast<Slot*>(std::calloc(size, sizeof(Slot))));
        if (!slots_)
            throw std::bad_alloc();
    }
    // Only the first index of a point listed twice is kept; its texts are the same.
    void insert(const Point* p, std::uint32_t index)
    {
        const auto key = reinterpret_cast<std::uintptr_t>(p);
        for (std::size_t i = hash(key);; i = (i + 1) & mask_) {
            std::uintptr_t expected = 0;
            if (__atomic_compare_exchange_n(&slots_[i].key, &expected, key, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
                __atomic_store_n(&slots_[i].index, index, __ATOMIC_RELEASE);
                return;
            }
            if (expected == key)
                return;
        }
    }
    // After all inserts have finished. -1 for a point not in the list.
    long find(const Point* p) const
    {
        const auto key = reinterpret_cast<std::uintptr_t>(p);
        for (std::size_t i = hash(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key)
                return slots_[i].index;
            if (slots_[i].key == 0)
                return -1;
        }
    }

private:
    struct Slot {
        std::uintptr_t key;
        std::uint32_t index;
    };
    struct Free {
        void operator()(Slot* s) const { std::free(s); }
    };
    std::size_t hash(std::uintptr_t k) const { return static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> shift_); }
    std::unique_ptr<Slot[], Free> slots_;
    std::size_t mask_ = 0;
    int shift_ = 60;
};

// Text kept by a worker for the rest of a save: blocks that never move.
class Arena {
public:
    char* need(std::size_t n)
    {
        // A record larger than a block gets a block of its own size.
        if (blocks_.empty() || block_size_ - used_ < n) {
            block_size_ = std::max(n, kBlock);
            blocks_.emplace_back(new char[block_size_]);
            used_ = 0;
        }
        return blocks_.back().get() + used_;
    }
    void commit(char* end)
    {
        bytes += static_cast<std::size_t>(end - (blocks_.back().get() + used_));
        used_ = static_cast<std::size_t>(end - blocks_.back().get());
    }
    std::size_t bytes = 0; // written in all

private:
    static constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_size_ = 0;
    std::size_t used_ = 0;
};

struct Span {
    const char* text;
    std::size_t size;
};

// Chunk buffers kept between saves.
class BufferPool {
public:
    std::unique_ptr<TextBuf> take()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty())
            return std::make_unique<TextBuf>();
        auto b = std::move(free_.back());
        free_.pop_back();
        return b;
    }
    void give(std::unique_ptr<TextBuf> b, std::size_t keep_below)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (b->capacity() <= keep_below && free_.size() < 64)
            free_.push_back(std::move(b));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<TextBuf>> free_;
};

BufferPool& buffer_pool()
{
    static BufferPool pool;
    return pool;
}

int worker_count()
{
    const unsigned hw = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp<unsigned>(hw > 1 ? hw - 1 : 1, 2, 8));
}

// Lays out `chunks` chunks on worker threads (format(buf, k, worker) appends chunk k) and
// hands them to `put` in order on the calling thread as they are finished.
template <typename Format>
void run_chunks(std::size_t chunks, int workers, const Format& format, TextSink& sink)
{
    if (chunks == 0)
        return;
    const std::size_t ring_size = std::min<std::size_t>(chunks, 2 * static_cast<std::size_t>(workers));
    std::vector<std::unique_ptr<TextBuf>> ring;
    for (std::size_t i = 0; i < ring_size; ++i)
        ring.push_back(buffer_pool().take());
    std::vector<std::size_t> held(ring_size, std::size_t(-1)); // the finished chunk in each slot
    std::mutex mutex;
    std::condition_variable finished, freed;
    std::size_t written = 0;
    std::atomic<std::size_t> next{0};

    // A fault on either side (a worker out of memory, a device refusing a write) stops
    // both and is rethrown here once every thread has finished.
    bool abort = false;
    std::exception_ptr error;
    auto fail = [&](std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!error)
            error = e;
        abort = true;
    };
    auto work = [&](int worker) {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= chunks)
                return;
            const std::size_t slot = k % ring_size;
            {
                std::unique_lock<std::mutex> lock(mutex);
                freed.wait(lock, [&] { return abort || k < written + ring_size; });
                if (abort)
                    return;
            }
            try {
                TextBuf& b = *ring[slot];
                b.clear();
                format(b, k, worker);
            } catch (...) {
                fail(std::current_exception());
                finished.notify_all();
                freed.notify_all();
                return;
            }
            {
                std::lock_guard<std::mutex> lock(mutex);
                held[slot] = k;
            }
            finished.notify_all();
        }
    };
    std::vector<std::thread> pool;
    const int used = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), chunks));
    for (int i = 0; i < used; ++i)
        pool.emplace_back(work, i);
    try {
        for (std::size_t k = 0; k < chunks; ++k) {
            const std::size_t slot = k % ring_size;
            {
                std::unique_lock<std::mutex> lock(mutex);
                finished.wait(lock, [&] { return abort || held[slot] == k; });
                if (abort)
                    break;
            }
            std::unique_ptr<TextBuf> full;
            {
                std::lock_guard<std::mutex> lock(mutex);
                full = std::move(ring[slot]);
            }
            std::unique_ptr<TextBuf> next_buf = sink.hand(std::move(full));
            {
                std::lock_guard<std::mutex> lock(mutex);
                ring[slot] = std::move(next_buf);
                ++written;
            }
            freed.notify_all();
        }
    } catch (...) {
        fail(std::current_exception());
        freed.notify_all();
    }
    for (auto& t : pool)
        t.join();
    for (auto& b : ring)
        if (b)
            buffer_pool().give(std::move(b), 4 * parallel_write_chunk_bytes + 65536);
    if (error)
        std::rethrow_exception(error);
}

std::size_t chunk_count(std::size_t items, std::size_t per_chunk) { return (items + per_chunk - 1) / per_chunk; }

// The state shared by the point list and TIN layouts of one save.
struct ParallelLayout {
    ParallelLayout(const ProjectModel& m, VertexOrder tin_order)
        : m(m), workers(worker_count()), tin_order(tin_order), arenas(static_cast<std::size_t>(workers))
    {
        if (!m.tin_list().empty()) {
            index = std::make_unique<PointIndex>(m.point_list().size());
            vertex_texts.reset(new Span[m.point_list().size()]);
        }
    }

    // The point list's elements at depth d; the TIN's vertex texts are made on the way.
    void points(int d, TextSink& sink)
    {
        const PointLayout layout(d);
        // The TIN array's elements sit at the same depth, their vertices one deeper.
        const VertexLayout vertex(d + 1, tin_order);
        const std::size_t n = m.point_list().size();
        const std::size_t per = std::max<std::size_t>(1, parallel_write_chunk_bytes / 200);
        run_chunks(chunk_count(n, per), workers, [&](TextBuf& b, std::size_t k, int worker) {
            const std::size_t begin = k * per, end = std::min(n, begin + per);
            Arena& arena = arenas[static_cast<std::size_t>(worker)];
            for (std::size_t i = begin; i < end; ++i) {
                const Point& p = *m.point_list()[i];
                const CoordinateTexts xyz(p);
                layout.put(b, p, xyz, i == 0);
                if (index) {
                    char* t = arena.need(vertex.max_size(p));
                    char* e = vertex.put(t, p, xyz);
                    arena.commit(e);
                    vertex_texts[i] = {t, static_cast<std::size_t>(e - t)};
                    index->insert(&p, static_cast<std::uint32_t>(i));
                }
            }
        }, sink);
    }

    // The TIN's elements at depth d, each vertex text taken from the point list's when
    // the point is listed, laid out on the spot otherwise.
    void tin(int d, TextSink& sink)
    {
        const RecordLayout l(d);
        const std::string keys[3] = {l.first("point_a"), l.next("point_b"), l.next("point_c")};
        const VertexLayout vertex(d + 1, tin_order);
        std::size_t text_bytes = 0;
        for (const Arena& a : arenas)
            text_bytes += a.bytes;
        const std::size_t vertex_guess = m.point_list().empty() ? 200 : text_bytes / m.point_list().size() + 1;
        const std::size_t fixed = l.separator.size() + keys[0].size() + keys[1].size() + keys[2].size() + l.close.size();
        const std::size_t per = std::max<std::size_t>(1, parallel_write_chunk_bytes / (fixed + 3 * vertex_guess));
        const std::size_t n = m.tin_list().size();
        run_chunks(chunk_count(n, per), workers, [&](TextBuf& b, std::size_t k, int) {
            const std::size_t begin = k * per, end = std::min(n, begin + per);
            for (std::size_t i = begin; i < end; ++i) {
                const TinTriangle& t = m.tin_list()[i];
                Span v[3];
                std::size_t size = fixed;
                for (int j = 0; j < 3; ++j) {
                    const long at = index->find(t[j].get());
                    v[j] = at >= 0 ? vertex_texts[static_cast<std::size_t>(at)] : Span{nullptr, 0};
                    size += v[j].text ? v[j].size : vertex.max_size(*t[j]);
                }
                char* o = b.need(size);
                if (i > 0)
                    o = copy(o, l.separator);
                for (int j = 0; j < 3; ++j) {
                    o = copy(o, keys[j]);
                    if (v[j].text) {
                        std::memcpy(o, v[j].text, v[j].size);
                        o += v[j].size;
                    } else {
                        o = vertex.put(o, *t[j]);
                    }
                }
                b.commit(copy(o, l.close));
            }
        }, sink);
    }

    const ProjectModel& m;
    int workers;
    VertexOrder tin_order;
    std::vector<Arena> arenas;
    std::unique_ptr<PointIndex> index;     // only with a TIN
    std::unique_ptr<Span[]> vertex_texts; // by point list index
};

void write_contours_plain(JsonEmitter& w, const ProjectModel& m)
{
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
}

// The contour lines at element depth d, laid out in parallel: the work is cut into
// runs of vertices (a long polyline is split), each run writing the structure around it
// (the level's head before its first polyline, its tail after the last).
class ContourLayout {
public:
    ContourLayout(const std::vector<ElevationContour>& contours, int d)
        : c_(contours), sep_(",\n" + spaces(d)), head_("{\n" + spaces(d + 1) + "\"elevation\": "),
          polylines_(",\n" + spaces(d + 1) + "\"polylines\": ["), line_open_("\n" + spaces(d + 2) + "["),
          line_close_("\n" + spaces(d + 2) + "]"), pair_open_("\n" + spaces(d + 3) + "[\n" + spaces(d + 4)),
          pair_mid_(",\n" + spaces(d + 4)), pair_close_("\n" + spaces(d + 3) + "]"),
          thick_(",\n" + spaces(d + 1) + "\"thick\": "), polylines_close_("\n" + spaces(d + 1) + "]"),
          close_("\n" + spaces(d) + "}")
    {
        for (std::size_t k = 0; k < c_.size(); ++k) {
            const auto& lines = c_[k].polylines;
            if (lines.empty())
                runs_.push_back({k, -1, 0, 0});
            for (std::size_t j = 0; j < lines.size(); ++j) {
                const std::size_t n = lines[j].size();
                if (n == 0)
                    runs_.push_back({k, static_cast<long>(j), 0, 0});
                for (std::size_t a = 0; a < n; a += kRunVertices)
                    runs_.push_back({k, static_cast<long>(j), a, std::min(n, a + kRunVertices)});
            }
        }
    }
    std::size_t vertices() const
    {
        std::size_t n = 0;
        for (const Run& r : runs_)
            n += r.end - r.begin;
        return n;
    }
    void write(int workers, TextSink& sink) const
    {
        // Runs grouped into chunks of about the chunk size (a vertex takes about 90 bytes).
        std::vector<std::size_t> first{0};
        std::size_t acc = 0;
        for (std::size_t i = 0; i < runs_.size(); ++i) {
            acc += runs_[i].end - runs_[i].begin + 1;
            if (acc * 90 >= parallel_write_chunk_bytes && i + 1 < runs_.size()) {
                first.push_back(i + 1);
                acc = 0;
            }
        }
        first.push_back(runs_.size());
        run_chunks(first.size() - 1, workers, [&](TextBuf& b, std::size_t k, int) {
            for (std::size_t i = first[k]; i < first[k + 1]; ++i)
                put_run(b, runs_[i]);
        }, sink);
    }

private:
    static constexpr std::size_t kRunVertices = 4096;
    struct Run {
        std::size_t contour;
        long line; // -1: a level without polylines
        std::size_t begin, end;
    };
    void put_run(TextBuf& b, const Run& r) const
    {
        const ElevationContour& c = c_[r.contour];
        const bool level_head = r.line <= 0 && r.begin == 0;
        if (level_head) {
            char* o = b.need(sep_.size() + head_.size() + kDoubleMax + polylines_.size() + 2);
            if (r.contour > 0)
                o = copy(o, sep_);
            o = put_double(copy(o, head_), c.elevation);
            o = copy(o, polylines_);
            if (r.line < 0)
                *o++ = ']';
            b.commit(o);
        }
        if (r.line >= 0) {
            const Polyline2D& line = c.polylines[static_cast<std::size_t>(r.line)];
            if (r.begin == 0) {
                char* o = b.need(line_open_.size() + 3);
                if (r.line > 0)
                    *o++ = ',';
                o = copy(o, line_open_);
                if (line.empty())
                    *o++ = ']';
                b.commit(o);
            }
            const std::size_t per = 1 + pair_open_.size() + pair_mid_.size() + pair_close_.size() + 2 * kDoubleMax;
            char* o = b.need(per * (r.end - r.begin));
            for (std::size_t i = r.begin; i < r.end; ++i) {
                if (i > 0)
                    *o++ = ',';
                o = put_double(copy(o, pair_open_), line[i].x());
                o = put_double(copy(o, pair_mid_), line[i].y());
                o = copy(o, pair_close_);
            }
            b.commit(o);
            if (!line.empty() && r.end == line.size())
                b.put(line_close_);
        }
        const bool level_tail = r.line < 0 || (static_cast<std::size_t>(r.line) + 1 == c.polylines.size() &&
                                               r.end == c.polylines.back().size());
        if (level_tail) {
            if (r.line >= 0)
                b.put(polylines_close_);
            b.put(thick_);
            b.put(c.thick ? std::string("true") : std::string("false"));
            b.put(close_);
        }
    }
    const std::vector<ElevationContour>& c_;
    const std::string sep_, head_, polylines_, line_open_, line_close_, pair_open_, pair_mid_, pair_close_, thick_,
        polylines_close_, close_;
    std::vector<Run> runs_;
};

} // namespace

namespace {

// The document through `w`, whose own text goes to `sink`; the large lists go to `sink`
// straight from the workers.
void emit_document(JsonEmitter& w, TextSink& sink, const ProjectModel& m, WriteForm form, const QString& created)
{
    const bool save_as = form == WriteForm::SaveAs;
    const VertexOrder tin_order = save_as ? VertexOrder::NameFirst : VertexOrder::NameFirstWithAnnotation;
    std::unique_ptr<ParallelLayout> fast;
    if (m.point_list().size() + m.tin_list().size() > parallel_write_threshold_items)
        fast = std::make_unique<ParallelLayout>(m, tin_order);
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
    if (!m.point_list().empty() || !write_kept(w, m, "points")) {
        w.key("points");
        w.begin_array();
        if (fast) {
            const int d = w.depth();
            w.raw_elements(m.point_list().size(), [&](const JsonEmitter::Sink&) { fast->points(d, sink); });
        } else {
            for (const auto& p : m.point_list())
                point_record(w, *p);
        }
        w.end_array();
    }
    for (const char* k : {"lines", "polylines", "polygons", "arcs", "circles", "fills", "texts"}) {
        w.key(k);
        w.begin_array();
        w.end_array();
    }
    if (!m.boundaries.empty() || !write_kept(w, m, "contours")) {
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
    }
    if (m.tin_list().empty() && write_kept(w, m, "tin_triangles")) {
    } else if (fast) {
        w.key("tin_triangles");
        w.begin_array();
        const int d = w.depth();
        w.raw_elements(m.tin_list().size(), [&](const JsonEmitter::Sink&) { fast->tin(d, sink); });
        w.end_array();
    } else {
        write_tin(w, m, tin_order);
    }
    if (!m.elevation_contours.empty() || !write_kept(w, m, "contour_lines")) {
        w.key("contour_lines");
        w.begin_array();
        const ContourLayout contour_layout(m.elevation_contours, w.depth());
        const std::size_t contour_vertices = contour_layout.vertices();
        if (contour_vertices > parallel_write_threshold_items) {
            w.raw_elements(m.elevation_contours.size(),
                           [&](const JsonEmitter::Sink&) { contour_layout.write(worker_count(), sink); });
        } else {
            write_contours_plain(w, m);
        }
        w.end_array();
    }

    write_structural_lines(w, m);
    if (!save_as) {
        write_sign_lists(w, m);
        write_relief(w, m);
        write_grid_nodes(w, m, form);
        write_draw_elements(w, m);
        write_scene_state(w, m);
        write_areas(w, m);
    } else {
        write_draw_elements(w, m);
        write_scene_state(w, m);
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

std::vector<QString> kept_lists_replaced(const ProjectModel& m)
{
    std::vector<QString> out;
    for (const KeptList& k : m.kept_lists)
        if (!model_list_empty(m, k.key))
            out.push_back(k.key);
    return out;
}

std::size_t parallel_write_threshold_items = 50000;
std::size_t parallel_write_chunk_bytes = 1u << 20;
std::size_t background_write_held_bytes = 0;

QByteArray write_project_document(const ProjectModel& m, WriteForm form, const QString& created)
{
    QByteArray out;
    DirectSink sink([&](const char* data, std::size_t n) { out.append(data, static_cast<int>(n)); });
    JsonEmitter w(4, [&](const char* data, std::size_t n) { sink.put(data, n); });
    emit_document(w, sink, m, form, created);
    w.flush();
    return out;
}

QString write_failure_reason(const QIODevice& out, int system_error)
{
    const auto* file = qobject_cast<const QFileDevice*>(&out);
    if (file && file->error() != QFileDevice::NoError)
        return file->errorString();
    if (system_error != 0)
        return QString::fromLocal8Bit(std::strerror(system_error));
    return out.errorString();
}

#ifdef Q_OS_LINUX
namespace {

// Hands the written pages of a file to the disk on a thread of its own, so that the
// sync that makes the save atomic finds most of them done. On ext4 each request first
// allocates the blocks of the range, which costs about as long as the write itself: on
// the writing thread it would double the time of a large save. Requests that pile up
// while one runs are joined into one.
class BackgroundFlush {
public:
    explicit BackgroundFlush(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~BackgroundFlush()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

    // Bytes up to `end` have reached the file.
    void written_up_to(qint64 end)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            asked_ = end;
        }
        wake_.notify_one();
    }

private:
    void run()
    {
        qint64 done = 0;
        for (;;) {
            qint64 end = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || asked_ > done; });
                if (asked_ <= done)
                    return; // stopped with nothing left
                end = asked_;
            }
            ::sync_file_range(fd_, done, end - done, SYNC_FILE_RANGE_WRITE);
            done = end;
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    qint64 asked_ = 0;
    bool stop_ = false;
    std::thread thread_; // last: started once the rest is set up
};

} // namespace
#endif

namespace {

// A refused write ends the layout at once: nothing after it could be written.
struct Refused {};

// Writes the text to the device in order; throws Refused, with the reason kept, when the
// device refuses a write.
class DeviceOut {
public:
    DeviceOut(QIODevice& out, bool early_flush) : out_(out)
    {
#ifdef Q_OS_LINUX
        // Only a save file is synced when it is committed; a plain file's pages are left to
        // the system.
        file_ = early_flush ? qobject_cast<QSaveFile*>(&out) : nullptr;
        fd_ = file_ ? file_->handle() : -1;
#else
        (void)early_flush;
#endif
    }
    void write(const char* data, std::size_t n)
    {
        errno = 0;
        if (out_.write(data, static_cast<qint64>(n)) != static_cast<qint64>(n)) {
            reason = write_failure_reason(out_, errno);
            throw Refused();
        }
#ifdef Q_OS_LINUX
        written_ += static_cast<qint64>(n);
        if (fd_ >= 0 && written_ - started_ >= (qint64(32) << 20) && file_->flush()) {
            if (!flush_)
                flush_.emplace(fd_);
            flush_->written_up_to(written_);
            started_ = written_;
        }
#endif
    }
    QString reason;

private:
    QIODevice& out_;
#ifdef Q_OS_LINUX
    QSaveFile* file_ = nullptr;
    int fd_ = -1;
    qint64 started_ = 0, written_ = 0;
    std::optional<BackgroundFlush> flush_;
#endif
};

// Text held for the device until a thread of its own has written it, so that the layout
// need not wait for the device. Past `held_max` bytes held the layout waits; after a
// refused write it is stopped (Refused) and the rest is dropped.
class QueuedSink : public TextSink {
public:
    QueuedSink(DeviceOut& out, std::size_t held_max) : out_(out), held_max_(held_max), thread_([this] { run(); }) {}
    ~QueuedSink() override { finish(); }
    QueuedSink(const QueuedSink&) = delete;
    QueuedSink& operator=(const QueuedSink&) = delete;

    void put(const char* s, std::size_t n) override
    {
        std::unique_ptr<TextBuf> b = spare();
        b->put(s, n);
        push(std::move(b));
    }
    std::unique_ptr<TextBuf> hand(std::unique_ptr<TextBuf> b) override
    {
        push(std::move(b));
        return spare();
    }
    // No more text: waits until all of it is written. False when a write was refused.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
        for (auto& b : free_)
            buffer_pool().give(std::move(b), 4 * parallel_write_chunk_bytes + 65536);
        free_.clear();
        return !refused_;
    }

private:
    // An empty buffer with room for a chunk: one the device is done with, or a new one.
    std::unique_ptr<TextBuf> spare()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                auto b = std::move(free_.back());
                free_.pop_back();
                b->clear();
                return b;
            }
        }
        auto b = std::make_unique<TextBuf>();
        b->reserve(parallel_write_chunk_bytes + parallel_write_chunk_bytes / 2);
        return b;
    }
    void push(std::unique_ptr<TextBuf> b)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return refused_ || held_ < held_max_; });
        if (refused_)
            throw Refused();
        held_ += b->size();
        queue_.push_back(std::move(b));
        changed_.notify_all();
    }
    void run()
    {
        for (;;) {
            std::unique_ptr<TextBuf> b;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                b = std::move(queue_.front());
                queue_.pop_front();
            }
            bool ok = true;
            try {
                out_.write(b->data(), b->size());
            } catch (const Refused&) {
                ok = false;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                held_ -= b->size();
                if (!ok) {
                    refused_ = true;
                    for (const auto& q : queue_)
                        held_ -= q->size();
                    queue_.clear();
                }
                // A few buffers are kept for the layout to reuse; the rest is let go.
                if (free_.size() < 32)
                    free_.push_back(std::move(b));
            }
            room_.notify_all();
            if (!ok)
                return;
        }
    }

    DeviceOut& out_;
    const std::size_t held_max_;
    std::mutex mutex_;
    std::condition_variable changed_, room_;
    std::deque<std::unique_ptr<TextBuf>> queue_;
    std::vector<std::unique_ptr<TextBuf>> free_;
    std::size_t held_ = 0;
    bool closed_ = false;
    bool refused_ = false;
    std::thread thread_; // last: started once the rest is set up
};

// The text a background write may hold: an eighth of the memory, at most 1 GB.
std::size_t held_text_max()
{
    if (background_write_held_bytes > 0)
        return background_write_held_bytes;
    std::size_t max = std::size_t(1) << 30;
#ifdef Q_OS_UNIX
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0)
        max = std::min(max, static_cast<std::size_t>(pages) / 8 * static_cast<std::size_t>(page));
#endif
    return std::max(max, std::size_t(64) << 20);
}

} // namespace

struct BackgroundDocumentWrite::State {
    State(QIODevice& device, bool early_flush) : out(device, early_flush), sink(out, held_text_max()) {}
    DeviceOut out;
    QueuedSink sink;
    qint64 size = 0;
    bool done = false, ok = false;
};

BackgroundDocumentWrite::BackgroundDocumentWrite(const ProjectModel& m, WriteForm form, const QString& created,
                                                 QIODevice& out, bool early_flush)
    : s_(std::make_unique<State>(out, early_flush))
{
    // The size counts what the layout made, written or not.
    struct Counting : TextSink {
        explicit Counting(State& s) : s(s) {}
        void put(const char* t, std::size_t n) override
        {
            s.size += static_cast<qint64>(n);
            s.sink.put(t, n);
        }
        std::unique_ptr<TextBuf> hand(std::unique_ptr<TextBuf> b) override
        {
            s.size += static_cast<qint64>(b->size());
            return s.sink.hand(std::move(b));
        }
        State& s;
    } sink(*s_);
    JsonEmitter w(4, [&](const char* data, std::size_t n) { sink.put(data, n); });
    try {
        emit_document(w, sink, m, form, created);
        w.flush();
    } catch (const Refused&) {
        // Shown by finish().
    } catch (...) {
        finish(nullptr);
        throw;
    }
}

BackgroundDocumentWrite::~BackgroundDocumentWrite() { finish(nullptr); }

qint64 BackgroundDocumentWrite::size() const { return s_->size; }

bool BackgroundDocumentWrite::finish(QString* reason)
{
    if (!s_->done) {
        s_->ok = s_->sink.finish();
        s_->done = true;
    }
    if (!s_->ok && reason)
        *reason = s_->out.reason;
    return s_->ok;
}

bool write_project_document(const ProjectModel& m, WriteForm form, const QString& created, QIODevice& out,
                            QString* reason, bool early_flush)
{
    DeviceOut device(out, early_flush);
    DirectSink sink([&](const char* data, std::size_t n) { device.write(data, n); });
    JsonEmitter w(4, [&](const char* data, std::size_t n) { sink.put(data, n); });
    try {
        emit_document(w, sink, m, form, created);
        w.flush();
    } catch (const Refused&) {
        if (reason)
            *reason = device.reason;
        return false;
    }
    return true;
}

} // namespace project
