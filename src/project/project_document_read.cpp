#include "project/project_document.h"

#include "model/json_value.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include <QHash>

namespace project {

using rapidjson::Value;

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

// Names of the file's points as they stand in the parsed text, for the TIN lookup.
using NameViews = std::vector<std::string_view>;
// Stands for a point whose name is not text in the file.
const std::string_view kNonTextName("\x01", 1);

std::string_view name_view(const Value& r)
{
    auto it = r.FindMember("name");
    if (it == r.MemberEnd() || !it->value.IsString())
        return std::string_view();
    return std::string_view(it->value.GetString(), it->value.GetStringLength());
}

void read_points(const Value& g, ProjectModel& m, NameViews& views)
{
    const Value& arr = array_member(g, "points");
    std::vector<PointPtr> pts;
    pts.reserve(arr.Size());
    views.reserve(arr.Size());
    for (const auto& v : arr.GetArray()) {
        const Value& r = record(v);
        auto nit = r.FindMember("name");
        views.push_back(nit != r.MemberEnd() && nit->value.IsString() ? name_view(r) : kNonTextName);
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

// Where graphics.tin_triangles stands in the text: found by one structural scan so
// that a large TIN can be parsed in parallel pieces. Empty when not found or when the
// text does not scan cleanly (then the whole document is parsed as one).
struct TinSplit {
    std::size_t open = 0, close = 0;       // offsets of '[' and ']'
    std::vector<std::size_t> element_ends; // offset just past each element
};

std::optional<TinSplit> find_tin_array(const char* b, std::size_t n)
{
    std::vector<std::string_view> last_key(8);
    std::size_t depth = 0;
    std::optional<TinSplit> out;
    bool in_tin = false;
    std::size_t elem_start = 0;
    // Only quotes, brackets, braces and commas matter; runs of other bytes (mostly the
    // indentation) are skipped in a tight loop.
    static const auto interesting = [] {
        std::array<bool, 256> t{};
        for (unsigned char c : {'"', '{', '}', '[', ']', ','})
            t[c] = true;
        return t;
    }();
    constexpr std::uint64_t kEightSpaces = 0x2020202020202020ULL;
    for (std::size_t i = 0; i < n; ++i) {
        for (;;) {
            // Indentation comes in long runs of blanks: eight at a time.
            while (i + 8 <= n) {
                std::uint64_t w;
                std::memcpy(&w, b + i, 8);
                if (w != kEightSpaces)
                    break;
                i += 8;
            }
            if (i >= n || interesting[static_cast<unsigned char>(b[i])])
                break;
            ++i;
        }
        if (i >= n)
            break;
        const char c = b[i];
        if (c == '"') {
            const std::size_t start = i + 1;
            for (++i; i < n && b[i] != '"'; ++i)
                if (b[i] == '\\')
                    ++i;
            if (i >= n)
                return std::nullopt;
            std::size_t j = i + 1;
            while (j < n && (b[j] == ' ' || b[j] == '\n' || b[j] == '\r' || b[j] == '\t'))
                ++j;
            if (j < n && b[j] == ':' && depth < last_key.size())
                last_key[depth] = std::string_view(b + start, i - start);
            continue;
        }
        if (c == '{' || c == '[') {
            if (c == '[' && depth == 2 && !out && last_key[1] == "graphics" && last_key[2] == "tin_triangles") {
                out = TinSplit();
                out->open = i;
                in_tin = true;
                elem_start = i + 1;
            }
            ++depth;
            if (depth < last_key.size())
                last_key[depth] = std::string_view();
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return std::nullopt;
            --depth;
            if (in_tin && depth == 2) {
                if (c != ']')
                    return std::nullopt;
                // The last element, unless the array is empty.
                bool blank = true;
                for (std::size_t k = elem_start; k < i && blank; ++k)
                    blank = b[k] == ' ' || b[k] == '\n' || b[k] == '\r' || b[k] == '\t';
                if (!blank)
                    out->element_ends.push_back(i);
                out->close = i;
                in_tin = false;
            }
        } else if (c == ',' && in_tin && depth == 3) {
            out->element_ends.push_back(i);
            elem_start = i + 1;
        }
    }
    if (depth != 0 || in_tin)
        return std::nullopt;
    return out;
}

// The file's points by name, for the TIN: UTF-8 views into the parsed text, so that no
// text is converted per vertex. A point whose name is not text in the file is found
// through its converted name instead.
struct TinLookup {
    std::unordered_map<std::string_view, PointPtr> by_name;
    QHash<QString, PointPtr> by_odd_name;
    double limit2 = 500.0 * 500.0;
};

TinLookup build_tin_lookup(const std::vector<PointPtr>& pts, const NameViews& views)
{
    TinLookup l;
    l.by_name.reserve(pts.size() * 2);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (views[i] == kNonTextName)
            l.by_odd_name[pts[i]->name] = pts[i];
        else
            l.by_name[views[i]] = pts[i]; // the last in list order wins
    }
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
    l.limit2 = limit * limit;
    return l;
}

// One vertex of a triangle record: a point of the file's list, or the record itself
// when no such point exists yet (resolved afterwards, in file order).
struct PendingVertex {
    PointPtr point;
    QString name;
    double north = 0, east = 0, height = 0;
    bool text_name = true;
};

PendingVertex pending_vertex(const Value& vr, const TinLookup& l)
{
    PendingVertex pv;
    auto nit = vr.FindMember("name");
    pv.text_name = nit == vr.MemberEnd() || nit->value.IsString();
    if (pv.text_name) {
        auto it = l.by_name.find(name_view(vr));
        if (it != l.by_name.end()) {
            pv.point = it->second;
            return pv;
        }
    } else {
        auto it = l.by_odd_name.find(text(vr, "name"));
        if (it != l.by_odd_name.end()) {
            pv.point = it.value();
            return pv;
        }
    }
    pv.name = text(vr, "name");
    pv.north = number(vr, "north");
    pv.east = number(vr, "east");
    pv.height = number(vr, "height");
    return pv;
}

using PendingTriangle = std::array<PendingVertex, 3>;

void pending_triangles(const Value& arr, const TinLookup& l, std::vector<PendingTriangle>& out)
{
    static const char* const keys[3] = {"point_a", "point_b", "point_c"};
    out.reserve(out.size() + arr.Size());
    for (const auto& v : arr.GetArray()) {
        const Value& r = record(v);
        PendingTriangle t;
        for (int i = 0; i < 3; ++i)
            t[static_cast<std::size_t>(i)] = pending_vertex(record(member(r, keys[i], kEmptyObject)), l);
        out.push_back(std::move(t));
    }
}

// Resolves the vertices that named no listed point, in file order: each becomes a new
// point appended to the list and found by later triangles; then drops triangles with a
// side over the limit.
void commit_triangles(std::vector<PendingTriangle>& pending, const TinLookup& l, ReadResult& res)
{
    auto& pts = res.model.points;
    QHash<QString, PointPtr> created;
    res.model.tin_triangles.reserve(res.model.tin_triangles.size() + pending.size());
    for (auto& pt : pending) {
        TinTriangle t;
        for (int i = 0; i < 3; ++i) {
            PendingVertex& pv = pt[static_cast<std::size_t>(i)];
            if (!pv.point) {
                auto it = created.find(pv.name);
                if (it != created.end()) {
                    pv.point = it.value();
                } else {
                    pv.point = make_point(pv.name, pv.north, pv.east, pv.height);
                    pts.push_back(pv.point);
                    created.insert(pv.name, pv.point);
                }
            }
            t[i] = pv.point;
        }
        bool ok = true;
        for (int i = 0; i < 3 && ok; ++i) {
            const Point& a = *t[i];
            const Point& b = *t[(i + 1) % 3];
            const double de = a.east - b.east, dn = a.north - b.north;
            ok = de * de + dn * dn <= l.limit2;
        }
        if (ok)
            res.model.tin_triangles.push_back(std::move(t));
    }
}

void read_tin(const Value& g, ReadResult& res, const NameViews& views)
{
    const Value& arr = array_member(g, "tin_triangles");
    if (arr.Empty())
        return;
    res.has_tin = true;
    const TinLookup l = build_tin_lookup(res.model.points, views);
    std::vector<PendingTriangle> pending;
    pending_triangles(arr, l, pending);
    commit_triangles(pending, l, res);
}

// Reads one piece of the TIN array straight from the parser's events, without a
// document tree: each record becomes a PendingTriangle, with the same checks as the
// tree reader (a record or vertex that is not an object, a coordinate that is not a
// number, a name that is not a plain value refuse the file).
class TinPieceHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TinPieceHandler> {
public:
    TinPieceHandler(const TinLookup& l, std::vector<PendingTriangle>& out) : l_(l), out_(out) {}
    std::string error;

    bool Default() { return scalar(nullptr, 0, Kind::Other, 0.0); }
    bool Null() { return scalar(nullptr, 0, Kind::Null, 0.0); }
    bool Bool(bool b) { return scalar(b ? "True" : "False", b ? 4 : 5, Kind::Bool, b ? 1.0 : 0.0); }
    bool Int(int i) { return integer(i); }
    bool Uint(unsigned u) { return integer(static_cast<std::int64_t>(u)); }
    bool Int64(int64_t i) { return integer(i); }
    bool Uint64(uint64_t u) { return number_value(static_cast<double>(u), nullptr); }
    bool Double(double d) { return number_value(d, nullptr); }
    bool String(const char* str, rapidjson::SizeType len, bool) { return scalar(str, len, Kind::String, 0.0); }
    bool Key(const char* str, rapidjson::SizeType len, bool)
    {
        key_ = std::string_view(str, len);
        return true;
    }
    bool StartObject()
    {
        ++depth_;
        if (skip_ > 0 || depth_ > 3) {
            ++skip_;
            return true;
        }
        if (depth_ == 2) { // a triangle record
            tri_ = PendingTriangle();
            for (auto& f : have_vertex_)
                f = false;
        } else if (depth_ == 3) { // a vertex record under a key
            vi_ = vertex_index(key_);
            if (vi_ < 0) {
                ++skip_;
                return true;
            }
            v_ = VertexFields();
        }
        return true;
    }
    bool EndObject(rapidjson::SizeType)
    {
        --depth_;
        if (skip_ > 0) {
            --skip_;
            return true;
        }
        if (depth_ == 2 && vi_ >= 0) {
            have_vertex_[vi_] = true;
            tri_[static_cast<std::size_t>(vi_)] = resolve(v_);
            vi_ = -1;
        } else if (depth_ == 1) {
            for (int i = 0; i < 3; ++i)
                if (!have_vertex_[i])
                    tri_[static_cast<std::size_t>(i)] = resolve(VertexFields()); // an empty record
            out_.push_back(std::move(tri_));
        }
        return true;
    }
    bool StartArray()
    {
        ++depth_;
        if (depth_ == 1)
            return true;
        if (skip_ == 0 && (depth_ == 2 || (depth_ == 3 && vertex_index(key_) >= 0)))
            return fail_with("a TIN record is not an object");
        ++skip_;
        return true;
    }
    bool EndArray(rapidjson::SizeType)
    {
        --depth_;
        if (skip_ > 0)
            --skip_;
        return true;
    }

private:
    enum class Kind { Null, Bool, Int, Number, String, Other };
    struct VertexFields {
        std::string_view name;
        bool name_is_text = true;
        QString odd_name;
        double north = 0, east = 0, height = 0;
    };

    static int vertex_index(std::string_view k)
    {
        if (k == "point_a")
            return 0;
        if (k == "point_b")
            return 1;
        if (k == "point_c")
            return 2;
        return -1;
    }
    bool fail_with(const char* what)
    {
        error = what;
        return false;
    }
    bool integer(std::int64_t i)
    {
        const std::string t = std::to_string(i);
        if (in_vertex() && key_ == "name") {
            v_.name_is_text = false;
            v_.odd_name = QString::fromStdString(t);
            return true;
        }
        return number_value(static_cast<double>(i), nullptr);
    }
    bool in_vertex() const { return skip_ == 0 && depth_ == 3 && vi_ >= 0; }
    bool number_value(double d, const char*)
    {
        if (skip_ > 0)
            return true;
        if (depth_ == 1)
            return fail_with("a TIN record is not an object");
        if (depth_ == 2 && vertex_index(key_) >= 0)
            return fail_with("a TIN vertex is not an object");
        if (!in_vertex())
            return true;
        if (key_ == "north")
            v_.north = d;
        else if (key_ == "east")
            v_.east = d;
        else if (key_ == "height")
            v_.height = d;
        else if (key_ == "name") {
            v_.name_is_text = false;
            v_.odd_name = QString::number(d, 'g', 17);
        }
        return true;
    }
    bool scalar(const char* str, rapidjson::SizeType len, Kind kind, double num)
    {
        if (skip_ > 0)
            return true;
        if (depth_ == 1)
            return fail_with("a TIN record is not an object");
        if (depth_ == 2 && vertex_index(key_) >= 0)
            return fail_with("a TIN vertex is not an object");
        if (!in_vertex())
            return true;
        const bool coord = key_ == "north" || key_ == "east" || key_ == "height";
        if (key_ == "name") {
            if (kind == Kind::String) {
                v_.name = std::string_view(str, len);
            } else if (kind == Kind::Null) {
                v_.name = std::string_view();
            } else if (kind == Kind::Bool) {
                v_.name_is_text = false;
                v_.odd_name = QString::fromLatin1(str, static_cast<int>(len));
            } else {
                return fail_with("'name' is not a text");
            }
        } else if (coord) {
            double d = num;
            if (kind == Kind::String) {
                bool ok = false;
                d = QString::fromUtf8(str, static_cast<int>(len)).trimmed().toDouble(&ok);
                if (!ok)
                    return fail_with("a TIN coordinate is not a number");
            } else if (kind != Kind::Bool) {
                return fail_with("a TIN coordinate is not a number");
            }
            (key_ == "north" ? v_.north : key_ == "east" ? v_.east : v_.height) = d;
        }
        return true;
    }
    PendingVertex resolve(const VertexFields& f) const
    {
        PendingVertex pv;
        pv.text_name = f.name_is_text;
        if (f.name_is_text) {
            auto it = l_.by_name.find(f.name);
            if (it != l_.by_name.end()) {
                pv.point = it->second;
                return pv;
            }
            pv.name = QString::fromUtf8(f.name.data(), static_cast<int>(f.name.size()));
        } else {
            auto it = l_.by_odd_name.find(f.odd_name);
            if (it != l_.by_odd_name.end()) {
                pv.point = it.value();
                return pv;
            }
            pv.name = f.odd_name;
        }
        pv.north = f.north;
        pv.east = f.east;
        pv.height = f.height;
        return pv;
    }

    const TinLookup& l_;
    std::vector<PendingTriangle>& out_;
    PendingTriangle tri_;
    bool have_vertex_[3] = {false, false, false};
    VertexFields v_;
    std::string_view key_;
    int depth_ = 0;
    int skip_ = 0;
    int vi_ = -1;
};

// The TIN array parsed in pieces on worker threads, in place in the original text: the
// separator before each piece becomes '[' and the one after it ']'.
void read_tin_parallel(char* original, const TinSplit& split, ReadResult& res, const NameViews& views)
{
    const std::size_t count = split.element_ends.size();
    if (count == 0)
        return;
    res.has_tin = true;
    const TinLookup l = build_tin_lookup(res.model.points, views);
    const std::size_t workers = std::max<std::size_t>(1, std::min<std::size_t>(8, std::thread::hardware_concurrency()));
    const std::size_t per = (count + workers - 1) / workers;
    // Piece k runs from its opening mark to its closing one. A piece's opening mark is
    // the first byte after the previous piece's separating comma, which must be blank
    // (the writer puts a line break there).
    std::vector<std::size_t> opens;
    for (std::size_t first = 0; first < count; first += per) {
        std::size_t at = first == 0 ? split.open : split.element_ends[first - 1] + 1;
        if (first > 0) {
            const char c = original[at];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                fail(QStringLiteral("the TIN cannot be read in pieces"));
        }
        opens.push_back(at);
    }
    for (std::size_t k = 0; k < opens.size(); ++k) {
        const std::size_t last = std::min(count, (k + 1) * per);
        original[opens[k]] = '[';
        original[split.element_ends[last - 1]] = ']';
    }
    std::vector<std::vector<PendingTriangle>> parts(opens.size());
    std::vector<std::string> errors(opens.size());
    auto work = [&](std::size_t k) {
        parts[k].reserve(per);
        TinPieceHandler handler(l, parts[k]);
        rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> stream(original + opens[k]);
        rapidjson::Reader reader;
        constexpr unsigned flags = json_value::kParseFlags | rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseInsituFlag;
        const rapidjson::ParseResult ok = reader.Parse<flags>(stream, handler);
        if (!ok)
            errors[k] = handler.error.empty()
                            ? std::string(rapidjson::GetParseError_En(ok.Code())) + " (in the TIN)"
                            : handler.error;
    };
    std::vector<std::thread> pool;
    for (std::size_t k = 1; k < opens.size(); ++k)
        pool.emplace_back(work, k);
    work(0);
    for (auto& t : pool)
        t.join();
    for (const auto& e : errors)
        if (!e.empty())
            throw ProjectReadError(e); // the first faulty piece in file order
    std::vector<PendingTriangle> pending;
    pending.reserve(count);
    for (auto& part : parts)
        for (auto& t : part)
            pending.push_back(std::move(t));
    commit_triangles(pending, l, res);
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

std::size_t parallel_tin_threshold_bytes = 8u << 20;

ReadResult read_project_document(QByteArray text_bytes, const QString& file_folder)
{
    // Parsed in place: the strings of the document point into the text itself (taken by
    // value, so a caller that moves its file contents in pays no copy).
    if (text_bytes.startsWith("\xEF\xBB\xBF"))
        fail(QStringLiteral("Unexpected UTF-8 BOM at the start of the file"));
    char* raw = text_bytes.data(); // null-terminated
    const std::size_t size = static_cast<std::size_t>(text_bytes.size());
    rapidjson::Document doc;
    // A large TIN is left in the text and read there in pieces on worker threads; the
    // main document is parsed from a copy of the rest with an empty TIN array.
    std::optional<TinSplit> split;
    std::vector<char> rest;
    char* main_text = raw;
    if (size > parallel_tin_threshold_bytes) {
        split = find_tin_array(raw, size);
        if (split && split->close - split->open > parallel_tin_threshold_bytes / 2) {
            rest.reserve(size - (split->close - split->open) + 2);
            rest.assign(raw, raw + split->open + 1);
            rest.insert(rest.end(), raw + split->close, raw + size);
            rest.push_back('\0');
            main_text = rest.data();
        } else {
            split.reset();
        }
    }
    doc.ParseInsitu<json_value::kParseFlags>(main_text);
    if (doc.HasParseError())
        fail(QStringLiteral("%1 (offset %2)")
                 .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())))
                 .arg(doc.GetErrorOffset()));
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

    NameViews views;
    read_points(g, m, views);
    read_boundaries(g, res);
    if (split)
        read_tin_parallel(raw, *split, res, views);
    else
        read_tin(g, res, views);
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


} // namespace project
