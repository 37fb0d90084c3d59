#include "project/project_document.h"

#include "model/json_value.h"
#include "project/document_layout.h"
#include "project/record_scan.h"
#include "project/project_read_values.h"
#include "surface/mapped_file.h"
#include "surface/parallel_read.h"
#include "surface/parallel_tasks.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <cerrno>
#include <cmath>
#include <functional>
#include <future>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <QHash>
#include <QSet>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace project {

using rapidjson::Value;

// ---------------------------------------------------------------- reading

namespace {

const Value kEmptyObject(rapidjson::kObjectType);
const Value kEmptyArray(rapidjson::kArrayType);

QString qstr(const Value& v) { return QString::fromUtf8(v.GetString(), static_cast<int>(v.GetStringLength())); }

[[noreturn]] void fail(const QString& what) { throw ProjectReadError(what.toStdString()); }

// A record that lacks a value it cannot do without (a point's position).
struct IncompleteRecord : ProjectReadError {
    using ProjectReadError::ProjectReadError;
};
// A coordinate that is not finite or lies beyond kMaxCoordinate.
struct OutOfRangeRecord : ProjectReadError {
    using ProjectReadError::ProjectReadError;
};

LoadReport::Why why_skipped(const std::exception& e)
{
    if (dynamic_cast<const OutOfRangeRecord*>(&e))
        return LoadReport::Why::out_of_range;
    if (dynamic_cast<const IncompleteRecord*>(&e))
        return LoadReport::Why::incomplete;
    return LoadReport::Why::damaged;
}

bool usable_coordinate(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

double checked_coordinate(double v, const char* key)
{
    if (!usable_coordinate(v))
        throw OutOfRangeRecord(QStringLiteral("'%1' is out of range").arg(QLatin1String(key)).toStdString());
    return v;
}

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

// A position or height: a number (or numeric text) within kMaxCoordinate; 0 when missing.
double coordinate(const Value& obj, const char* key) { return checked_coordinate(number(obj, key), key); }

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
    return make_point(text(r, "name"), coordinate(r, "north"), coordinate(r, "east"), coordinate(r, "height"));
}

// A list of graphics; absent or null reads as empty. Any other value that is not a list
// is named in the load report, kept as read for Save, and reads as empty.
const Value& list_member(const Value& g, const char* key, ProjectModel& m)
{
    const Value& v = member(g, key, kEmptyArray);
    if (v.IsArray())
        return v;
    if (!v.IsNull()) {
        m.load_report.unreadable_list(key);
        try {
            m.kept_lists.push_back({QString::fromLatin1(key), json_value::from_json(v)});
        } catch (const std::runtime_error&) {
            // nested too deep to keep: named all the same
        }
    }
    return kEmptyArray;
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
// Whether a record's position has no digits below the millimetre, as a writer that
// rounds vertex records leaves it. This writer puts every vertex's exact coordinates:
// a record with finer digits is linked only to a point exactly there, so a vertex whose
// point left the list is not taken by a namesake a rounding error away (a mirrored or
// merged copy of the point).
bool mm_rounded(double east, double north)
{
    return std::nearbyint(east * 1000.0) / 1000.0 == east && std::nearbyint(north * 1000.0) / 1000.0 == north;
}

// Points by millimetre key. A vertex record is linked only to a point of its own name
// under its key (another point on the same spot, such as a construction point, is not
// the one the vertex stood on); where several of that name share the key, the one the
// record describes exactly (position, then height) is taken, the later on a tie. A
// record of finer digits than millimetres takes only a point at its exact position.
class MmLookup {
public:
    explicit MmLookup(const std::vector<PointPtr>& pts)
    {
        last_.reserve(pts.size() * 2);
        for (const auto& p : pts)
            add(p);
    }
    void add(const PointPtr& p)
    {
        const MmKey k = mm_key(p->east, p->north);
        auto [it, fresh] = last_.try_emplace(k, p);
        if (fresh)
            return;
        std::vector<PointPtr>& same = shared_[k];
        if (same.empty())
            same.push_back(it->second);
        same.push_back(p);
        it->second = p;
    }
    // The point for a vertex record at (e, n), or null. A record of a height other than
    // the point's is another point (the writer puts the vertex's own height): a deleted
    // survey point a boundary still holds, beside a listed one of its name and place,
    // stays a point of its own and is written back as it was read.
    PointPtr find(const Value& vertex, double e, double n) const
    {
        const MmKey k = mm_key(e, n);
        const auto it = last_.find(k);
        if (it == last_.end())
            return nullptr;
        const QString name = text(vertex, "name");
        // Only read to choose: a value of another type matches nothing here.
        const auto hv = vertex.FindMember("height");
        const bool has_height = hv != vertex.MemberEnd() && hv->value.IsNumber();
        const double h = has_height ? hv->value.GetDouble() : std::nan("");
        const bool rounded = mm_rounded(e, n);
        const auto same = [&](const PointPtr& p) {
            return p->name == name && (!has_height || p->height == h) && (rounded || (p->east == e && p->north == n));
        };
        const auto shared = shared_.find(k);
        if (shared == shared_.end())
            return same(it->second) ? it->second : nullptr;
        PointPtr best;
        int best_score = -1;
        for (const PointPtr& p : shared->second) {
            if (!same(p))
                continue;
            const int score = p->east == e && p->north == n;
            if (score >= best_score) {
                best = p;
                best_score = score;
            }
        }
        return best;
    }

private:
    std::unordered_map<MmKey, PointPtr, MmKeyHash> last_;
    std::unordered_map<MmKey, std::vector<PointPtr>, MmKeyHash> shared_;
};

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

// ---------------------------------------------------------------- points and names

// The name of a point or vertex as the key of the name lookups: its text in UTF-8. A
// name that is text in the file is viewed where it stands; one that is not (a number, a
// flag) is converted as text() converts it and kept in an arena.
using NameArena = std::deque<std::string>;
using NameViews = std::vector<std::string_view>;

std::string_view name_key(const Value& r, NameArena& arena)
{
    auto it = r.FindMember("name");
    if (it == r.MemberEnd() || it->value.IsNull())
        return std::string_view();
    if (it->value.IsString())
        return std::string_view(it->value.GetString(), it->value.GetStringLength());
    arena.push_back(text(r, "name").toUtf8().toStdString());
    return arena.back();
}

bool has_value(const Value& r, const char* key)
{
    const auto it = r.FindMember(key);
    return it != r.MemberEnd() && !it->value.IsNull();
}

// A survey point needs its position: one without north or east is no point at N 0, E 0.
PointPtr point_from_record(const Value& v)
{
    const Value& r = record(v);
    if (!has_value(r, "north") || !has_value(r, "east"))
        throw IncompleteRecord("a point without coordinates");
    auto p = make_point(text(r, "name"), coordinate(r, "north"), coordinate(r, "east"), coordinate(r, "height"),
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
    return p;
}

// A name key as the name table holds it: its hash, its first eight bytes and its head
// (24 bits of the hash and the key's length up to 255). Each slot of the table is two
// words: the head above the point's index + 1, and the key's first eight bytes. A key of up to eight bytes, as survey names are, is thus compared
// within its slot; the lookups of the TIN's vertices then miss the caches once, not
// also on the key list and on the file's text.
struct NameCode {
    std::uint64_t hash = 0, word = 0, head = 0;
};
inline std::uint64_t first_bytes(std::string_view k)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(k.data());
    const std::size_t n = k.size();
    auto load32 = [](const unsigned char* q) {
        std::uint32_t w;
        std::memcpy(&w, q, 4);
        return std::uint64_t(w);
    };
    std::uint64_t w = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n >= 8)
        std::memcpy(&w, p, 8);
    else if (n >= 4) // two loads that overlap in the middle
        w = load32(p) | load32(p + n - 4) << (8 * (n - 4));
    else if (n > 0)
        w = std::uint64_t(p[0]) | std::uint64_t(p[n / 2]) << (8 * (n / 2)) | std::uint64_t(p[n - 1]) << (8 * (n - 1));
#else
    (void)load32;
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 8); ++i)
        w |= std::uint64_t(p[i]) << (8 * i);
#endif
    return w;
}
inline NameCode name_code(std::string_view k)
{
    NameCode c;
    c.word = first_bytes(k);
    std::uint64_t h = k.size() <= 8 ? c.word ^ (std::uint64_t(k.size()) << 59)
                                    : std::hash<std::string_view>()(k);
    // Every bit of the key reaches every bit of the hash (the finalizer of MurmurHash3).
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    c.hash = h;
    c.head = (h >> 40) << 8 | std::min<std::size_t>(k.size(), 255);
    return c;
}
// Points of one run of the points array, with their name keys.
struct PointPiece {
    std::vector<PointPtr> points;
    NameViews keys;
    // The keys' codes, made at the end of a run while its names are still in the cache.
    std::vector<NameCode> codes;
    NameArena arena;
    std::unique_ptr<char[]> key_text; // the keys' bytes when the run's text is gone
    // Records skipped as damaged: the name each gave (empty when it gave none as text)
    // and its position in the file's list. Only the whole read skips; a run meeting
    // damage ends, and the file is then read whole.
    std::vector<std::pair<QString, std::size_t>> skipped;
};

void read_points(const Value& g, PointPiece& out, const ReadProgress& progress, ProjectModel& m)
{
    const Value& arr = list_member(g, "points", m);
    const rapidjson::SizeType n = arr.Size();
    out.points.reserve(n);
    out.keys.reserve(n);
    const rapidjson::SizeType batch = std::max<rapidjson::SizeType>(100, n / 20);
    for (rapidjson::SizeType i = 0; i < n; ++i) {
        const Value& r = arr[i];
        try {
            out.points.push_back(point_from_record(r));
        } catch (const ProjectReadError& e) {
            // This record alone: the survey opens without it.
            m.load_report.skip("points", i, why_skipped(e));
            QString name;
            if (r.IsObject()) {
                const auto it = r.FindMember("name");
                if (it != r.MemberEnd() && it->value.IsString())
                    name = qstr(it->value);
            }
            out.skipped.emplace_back(name, i);
            continue;
        }
        out.keys.push_back(name_key(r, out.arena));
        if (progress && (i + 1) % batch == 0)
            progress(static_cast<int>(100.0 * (i + 1) / n));
    }
}

// Whether the text at p is s, p then advanced past it. Compared eight bytes at a time in
// place: a call to memcmp for each of the many fixed pieces of a record cost more than
// the compare.
TESKAR_SCAN_INLINE bool written_at(const char*& p, const char* end, const std::string& s)
{
    const std::size_t n = s.size();
    if (static_cast<std::size_t>(end - p) < n)
        return false;
#if defined(__SSE2__)
    // The keys with their indent are 14 to 36 bytes: sixteen at a time.
    if (n >= 16) {
        auto same = [](const char* a, const char* b) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) == 0xffff;
        };
        for (std::size_t i = 0; i + 16 < n; i += 16)
            if (!same(p + i, s.data() + i))
                return false;
        if (!same(p + n - 16, s.data() + n - 16))
            return false;
        p += n;
        return true;
    }
#endif
    if (n < 8) {
        if (std::memcmp(p, s.data(), n) != 0)
            return false;
    } else {
        auto word = [](const char* q) {
            std::uint64_t w;
            std::memcpy(&w, q, 8);
            return w;
        };
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (word(p + i) != word(s.data() + i))
                return false;
        if (word(p + n - 8) != word(s.data() + n - 8))
            return false;
    }
    p += n;
    return true;
}

// Element indent of the graphics arrays in the writer's layout.
constexpr int kElementIndent = 12;

// A point record exactly as the writer lays out the common one at the element indent:
// name, position, height and description, nothing else, its keys and blanks matched as
// whole strings; plain_point reads any other form.
// The fields of a point record as the writer lays them out at `indent`, each key with
// the separator and blanks before it.
struct WrittenPointKeys {
    explicit WrittenPointKeys(int indent)
    {
        const std::string in(indent, ' ');
        name = "{\n" + in + "\"name\": ";
        north = ",\n" + in + "\"north\": ";
        east = ",\n" + in + "\"east\": ";
        height = ",\n" + in + "\"height\": ";
        annotation = ",\n" + in + "\"annotation\": ";
    }
    std::string name, north, east, height, annotation;
};

class WrittenPoint {
public:
    WrittenPoint() : keys_(kElementIndent + 4), close_("\n" + std::string(kElementIndent, ' ') + "}") {}
    bool read(const char*& p, const char* end, std::string_view& name, double& north, double& east, double& height,
              std::string_view& annotation) const
    {
        return written_at(p, end, keys_.name) && scan::plain_string(p, end, name) &&
               written_at(p, end, keys_.north) && scan::plain_number(p, end, north) &&
               written_at(p, end, keys_.east) && scan::plain_number(p, end, east) &&
               written_at(p, end, keys_.height) && scan::plain_number(p, end, height) &&
               written_at(p, end, keys_.annotation) && scan::plain_string(p, end, annotation) &&
               written_at(p, end, close_);
    }

private:
    WrittenPointKeys keys_;
    std::string close_;
};

// A point record in the writer's plain form; anything else is read by the full parser.
bool plain_point(const char*& p, const char* end, PointPiece& out)
{
    std::string_view name, annotation;
    double north = 0, east = 0, height = 0;
    static const WrittenPoint written;
    const char* start = p;
    if (written.read(p, end, name, north, east, height, annotation) && usable_coordinate(north) &&
        usable_coordinate(east) && usable_coordinate(height)) {
        // The texts moved in: make_point copies them, a locked count up and down each.
        out.points.push_back(std::make_shared<Point>(scan::qstring(name), north, east, height, scan::qstring(annotation)));
        out.keys.push_back(name);
        return true;
    }
    p = start;
    name = annotation = std::string_view();
    north = east = height = 0;
    std::optional<std::string_view> format, color;
    std::optional<double> size;
    bool situational = false;
    unsigned seen = 0;
    const bool ok = scan::plain_object(p, end, [&](std::string_view k, const char*& q) {
        auto once = [&](unsigned bit) {
            if (seen & bit)
                return false;
            seen |= bit;
            return true;
        };
        if (k == "name")
            return once(1) && scan::plain_string(q, end, name);
        if (k == "north")
            return once(2) && scan::plain_number(q, end, north);
        if (k == "east")
            return once(4) && scan::plain_number(q, end, east);
        if (k == "height")
            return once(8) && scan::plain_number(q, end, height);
        if (k == "annotation")
            return once(16) && scan::plain_string(q, end, annotation);
        if (k == "point_format" || k == "point_color") {
            if (!once(k == "point_format" ? 32 : 64))
                return false;
            if (scan::literal(q, end, "null"))
                return true;
            std::string_view s;
            if (!scan::plain_string(q, end, s))
                return false;
            (k == "point_format" ? format : color) = s;
            return true;
        }
        if (k == "point_size_mm") {
            if (!once(128))
                return false;
            if (scan::literal(q, end, "null"))
                return true;
            double d = 0;
            if (!scan::plain_number(q, end, d))
                return false;
            size = d;
            return true;
        }
        if (k == "situational") {
            if (!once(256))
                return false;
            if (scan::literal(q, end, "true"))
                situational = true;
            else if (!scan::literal(q, end, "false") && !scan::literal(q, end, "null"))
                return false;
            return true;
        }
        return false;
    });
    // Without a position, or with one out of range, the full parser reads it (and refuses it).
    if (!ok || (seen & 6u) != 6u || !usable_coordinate(north) || !usable_coordinate(east) ||
        !usable_coordinate(height))
        return false;
    auto pt = std::make_shared<Point>(scan::qstring(name), north, east, height, scan::qstring(annotation));
    if (format)
        pt->point_format = scan::qstring(*format);
    if (size)
        pt->point_size_mm = *size;
    if (color)
        pt->point_color = scan::qstring(*color);
    if (situational)
        pt->situational = true;
    out.points.push_back(std::move(pt));
    out.keys.push_back(name);
    return true;
}

void piece_point(const char*& p, const char* end, PointPiece& out)
{
    const char* start = p;
    if (plain_point(p, end, out))
        return;
    p = start;
    rapidjson::Document doc;
    p += scan::parse_element(p, end, doc);
    out.points.push_back(point_from_record(doc));
    std::string_view k = name_key(doc, out.arena);
    // A text name views the element's own document, which goes now: keep a copy.
    if (!k.empty() && (out.arena.empty() || k.data() != out.arena.back().data())) {
        out.arena.emplace_back(k);
        k = out.arena.back();
    }
    out.keys.push_back(k);
}

// The file's points by name key; on equal names the last in list order wins, unless a
// vertex record gives its position: then the point of that name at exactly that place
// (and height) is taken, so that points sharing a name keep their own triangles.
class NameIndex {
public:
    static constexpr std::uint32_t npos = 0xffffffffu;
    // `coded`, when given, holds the keys' codes in runs that follow one another.
    void build(const NameViews& keys, unsigned threads, const std::vector<PointPtr>* points = nullptr,
               std::vector<const std::vector<NameCode>*> coded = {})
    {
        keys_ = &keys;
        points_ = points;
        repeated_.clear();
        // One table per part of the hashes, each filled by its own thread walking the
        // names in list order, so that a name's slot and its repeats are as one pass gives.
        const std::size_t parts = keys.size() < 65536 ? 1 : std::max(1u, std::min(threads, 8u));
        std::size_t cap = 16;
        while (cap * parts < keys.size() * 2)
            cap <<= 1;
        mask_ = cap - 1;
        parts_ = parts;
        slots_ = WordTable(2 * cap * parts);
        std::vector<NameCode> codes;
        if (coded.empty()) {
            codes.resize(keys.size());
            parallel_tasks((keys.size() + 65535) / 65536, threads, [&](std::size_t t) {
                const std::size_t b = t * 65536, e = std::min(keys.size(), b + 65536);
                for (std::size_t i = b; i < e; ++i)
                    codes[i] = name_code(keys[i]);
            });
            coded = {&codes};
        }
        std::vector<std::unordered_map<std::string_view, std::vector<std::uint32_t>>> repeated(parts);
        parallel_tasks(parts, static_cast<unsigned>(parts), [&](std::size_t part) {
            std::uint64_t* table = slots_.data() + 2 * part * cap;
            std::size_t i = 0;
            for (const std::vector<NameCode>* run : coded) {
                const std::size_t n = run->size();
                for (std::size_t j = 0; j < n; ++j, ++i) {
                    // The slot of a key some way on is asked for first: the inserts land
                    // anywhere in a table far larger than the caches.
                    constexpr std::size_t ahead = 16;
                    if (j + ahead < n && part_of((*run)[j + ahead].hash) == part)
                        __builtin_prefetch(table + 2 * ((*run)[j + ahead].hash & mask_), 1);
                    if (part_of((*run)[j].hash) == part)
                        insert(table, (*run)[j], i, repeated[part]);
                }
            }
        });
        for (auto& r : repeated)
            repeated_.insert(std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
    }
    // Asks for the table line a find of k starts at: the table is far larger than the
    // caches, and the three vertices of a triangle are looked up one after another.
    void prefetch(std::string_view k) const
    {
        if (slots_.empty())
            return;
        const std::uint64_t h = name_code(k).hash;
        __builtin_prefetch(slots_.data() + 2 * (part_of(h) * (mask_ + 1) + (h & mask_)));
    }
    std::uint32_t find(std::string_view k) const { return find(k, name_code(k)); }
    std::uint32_t find(std::string_view k, const NameCode& c) const
    {
        if (slots_.empty())
            return npos;
        const std::uint64_t* table = slots_.data() + 2 * part_of(c.hash) * (mask_ + 1);
        for (std::size_t s = c.hash & mask_;; s = (s + 1) & mask_) {
            const std::uint64_t* slot = table + 2 * s;
            if (slot[0] == 0)
                return npos;
            if (same(slot, c, k))
                return static_cast<std::uint32_t>(slot[0] & 0xffffffffu) - 1;
        }
    }

    // The point for a vertex record of that name, at (north, east, height) when it gave
    // its position; among points of one name at one place (a point measured twice with
    // its own description) the record's description decides. Read only: safe from
    // several threads.
    // coords() gives the record's {north, east, height}; it is asked only where a name
    // is shared.
    template <typename Coords>
    std::uint32_t find_vertex(std::string_view k, bool placed, const Coords& coords,
                              std::string_view annotation = {}) const
    {
        const std::uint32_t i = find(k);
        if (i == npos || !placed || repeated_.empty())
            return i;
        const auto it = repeated_.find(k);
        if (it == repeated_.end())
            return i;
        const auto [north, east, height] = coords();
        std::uint32_t best = i;
        int best_score = 0;
        for (const std::uint32_t j : it->second) {
            const Point& p = *(*points_)[j];
            const bool same_text =
                p.annotation.toUtf8() == QByteArray::fromRawData(annotation.data(), static_cast<int>(annotation.size()));
            const int score = p.north == north && p.east == east ? 4 + 2 * (p.height == height) + same_text : 0;
            if (score > 0 && score >= best_score) {
                best = j;
                best_score = score;
            }
        }
        return best;
    }

    // Names of point records skipped as damaged: a vertex of such a name is linked to a
    // listed namesake only where that one stands, else it puts the point back.
    void set_skipped(const std::vector<std::pair<QString, std::size_t>>& skipped)
    {
        for (const auto& s : skipped)
            if (!s.first.isEmpty())
                skipped_.insert(s.first.toUtf8().toStdString());
    }
    bool names_skipped(std::string_view k) const { return !skipped_.empty() && skipped_.count(std::string(k)); }
    // Whether every vertex takes the point its name alone finds: no name is shared and
    // no point record was skipped.
    bool by_name_alone() const { return repeated_.empty() && skipped_.empty(); }
    const Point& point(std::uint32_t i) const { return *(*points_)[i]; }

private:
    // Key i in its part's table; a repeat of a name is noted with the first of it.
    void insert(std::uint64_t* table, const NameCode& c, std::size_t i,
                std::unordered_map<std::string_view, std::vector<std::uint32_t>>& same_of)
    {
        const std::string_view k = (*keys_)[i];
        for (std::size_t s = c.hash & mask_;; s = (s + 1) & mask_) {
            std::uint64_t* slot = table + 2 * s;
            if (slot[0] != 0 && !same(slot, c, k))
                continue;
            if (slot[0] != 0 && points_) {
                std::vector<std::uint32_t>& same = same_of[k];
                if (same.empty())
                    same.push_back(static_cast<std::uint32_t>((slot[0] & 0xffffffffu) - 1));
                same.push_back(static_cast<std::uint32_t>(i));
            }
            slot[0] = c.head << 32 | (i + 1);
            slot[1] = c.word;
            return;
        }
    }
    bool same(const std::uint64_t* slot, const NameCode& c, std::string_view k) const
    {
        if ((slot[0] >> 32) != c.head || slot[1] != c.word)
            return false;
        return k.size() <= 8 || (*keys_)[(slot[0] & 0xffffffffu) - 1] == k;
    }
    const std::vector<PointPtr>* points_ = nullptr;
    std::unordered_set<std::string> skipped_;
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> repeated_;
    // The part of a hash: bits above the slot index, below the head's.
    std::size_t part_of(std::uint64_t h) const { return static_cast<std::size_t>(((h >> 24) & 0xff) * parts_ >> 8); }
    const NameViews* keys_ = nullptr;
    WordTable slots_;
    std::size_t mask_ = 0, parts_ = 1;
};

std::vector<PointPtr> boundary_record(const Value& v, const MmLookup& lookup)
{
    const Value& r = record(v);
    std::vector<PointPtr> b;
    for (const auto& vv : array_member(r, "points").GetArray()) {
        const Value& vr = record(vv);
        const double e = coordinate(vr, "east"), n = coordinate(vr, "north");
        PointPtr p = lookup.find(vr, e, n);
        b.push_back(p ? p : make_point(text(vr, "name"), n, e, coordinate(vr, "height")));
    }
    return b;
}

void read_boundaries(const Value& g, ReadResult& res)
{
    const Value& arr = list_member(g, "contours", res.model);
    if (arr.Empty())
        return;
    res.has_boundaries = true;
    const MmLookup lookup(res.model.points);
    rapidjson::SizeType i = 0;
    for (const auto& v : arr.GetArray()) {
        try {
            std::vector<PointPtr> b = boundary_record(v, lookup);
            if (!b.empty())
                res.model.boundaries.push_back(std::move(b));
        } catch (const ProjectReadError& e) {
            res.model.load_report.skip("contours", i, why_skipped(e)); // this boundary alone
        }
        ++i;
    }
}

// ---------------------------------------------------------------- TIN

// A triangle vertex as a code: the index of a listed point, or kPending | the index of
// a vertex record that named no listed point (resolved afterwards, in file order).
constexpr std::uint32_t kPending = 0x80000000u;

struct PendingVertex {
    QString name;
    double north = 0, east = 0, height = 0;
    QString annotation; // kept only for a point put back in place of a skipped record
};

// The numbers are converted only when asked: a vertex whose name no other point shares
// is linked by its name alone.
struct PlainVertex {
    std::string_view name;
    std::string_view annotation;
    scan::LazyNumber north, east, height;
    unsigned seen = 0;
    // Its text in the writer's layout, from '{' to '}' (size 0 in another form).
    const char* text = nullptr;
    std::uint32_t size = 0;
    // When its text is that of a vertex read before: the triangle (its place in the
    // run's list) and corner whose point it takes; npos when it was read itself.
    std::uint32_t same_corner = 0;
    std::size_t same_triangle = npos;
    static constexpr std::size_t npos = std::size_t(-1);
    bool placed() const { return (seen & 6u) == 6u; }
    // A missing number reads as 0, as number() reads it.
    std::array<double, 3> coords() const
    {
        auto v = [](const scan::LazyNumber& n) { return n.present() ? n.value() : 0.0; };
        return {v(north), v(east), v(height)};
    }
};

// Triangles of a run wait a few places between their reading and their lookups, so that
// the table lines their names need, asked for when they are read, have arrived.
constexpr std::size_t kLookAhead = 8;

// Vertex texts of a run's recent triangles. The writer gives every use of a point the
// same text, and a triangle's neighbours in the list share its corners: a vertex whose
// bytes are those of one read before is that vertex again, and takes its point without
// its numbers and keys being read or its name looked up. Equal bytes read alike, so
// nothing but the bytes is compared.
struct SeenVertices {
    struct Entry {
        const char* text = nullptr;
        std::uint32_t size = 0, corner = 0;
        std::size_t triangle = 0;
    };
    std::array<Entry, 256> at{};
    // The slot of the vertex text whose name starts at q (eight bytes readable there).
    static std::size_t slot(const char* q)
    {
        std::uint64_t w;
        std::memcpy(&w, q, 8);
        return static_cast<std::size_t>((w * 0x9e3779b97f4a7c15ULL) >> 56);
    }
};

struct TinPiece {
    std::vector<std::array<std::uint32_t, 3>> tris;
    std::vector<PendingVertex> pending;
    NameArena arena;
    // Read and not yet looked up, oldest first from `first`; their names view the run's text.
    std::array<std::array<PlainVertex, 3>, kLookAhead> waiting;
    std::size_t first = 0, count = 0;
    // The last short name looked up at each of 64 places, with its point's index + 1:
    // triangles next to each other in the list share corners, whose names are then
    // found here instead of in the table, far larger than the caches.
    struct Recent {
        std::uint64_t word = 0, head = 0;
        std::uint32_t index = 0;
    };
    std::array<Recent, 64> recent{};
    SeenVertices seen;
};

template <typename Coords>
std::uint32_t vertex_code(std::string_view key, bool placed, const Coords& coords, std::string_view annotation,
                          const NameIndex& names, TinPiece& out)
{
    std::uint32_t i = names.find_vertex(key, placed, coords, annotation);
    if (i != NameIndex::npos && placed && names.names_skipped(key)) {
        const auto [north, east, height] = coords();
        if (names.point(i).north != north || names.point(i).east != east)
            i = NameIndex::npos;
    }
    if (i != NameIndex::npos)
        return i;
    // A vertex that names no listed point becomes a point: it needs a usable position.
    if (!placed)
        throw IncompleteRecord("a TIN vertex names no point and has no position");
    const auto [north, east, height] = coords();
    checked_coordinate(north, "north");
    checked_coordinate(east, "east");
    checked_coordinate(height, "height");
    out.pending.push_back({scan::qstring(key), north, east, height,
                           names.names_skipped(key) ? scan::qstring(annotation) : QString()});
    return kPending | static_cast<std::uint32_t>(out.pending.size() - 1);
}

void dom_triangle(const Value& v, const NameIndex& names, TinPiece& out)
{
    static const char* const keys[3] = {"point_a", "point_b", "point_c"};
    const Value& r = record(v);
    std::array<std::uint32_t, 3> t{};
    for (int i = 0; i < 3; ++i) {
        const Value& vr = record(member(r, keys[i], kEmptyObject));
        const double north = number(vr, "north"), east = number(vr, "east"), height = number(vr, "height");
        const bool placed = vr.HasMember("north") && vr.HasMember("east");
        const auto a = vr.FindMember("annotation");
        const std::string_view annotation = a != vr.MemberEnd() && a->value.IsString()
                                                ? std::string_view(a->value.GetString(), a->value.GetStringLength())
                                                : std::string_view();
        t[static_cast<std::size_t>(i)] =
            vertex_code(name_key(vr, out.arena), placed,
                        [&] { return std::array<double, 3>{north, east, height}; }, annotation, names, out);
    }
    out.tris.push_back(t);
}

bool plain_vertex(const char*& p, const char* end, PlainVertex& v)
{
    unsigned& seen = v.seen;
    return scan::plain_object(p, end, [&](std::string_view k, const char*& q) {
        const unsigned bit = k == "name" ? 1 : k == "north" ? 2 : k == "east" ? 4 : k == "height" ? 8
                           : k == "annotation" ? 16 : 0;
        if (bit == 0 || (seen & bit))
            return false;
        seen |= bit;
        switch (bit) {
        case 1: return scan::plain_string(q, end, v.name);
        case 2: return v.north.scan(q, end);
        case 4: return v.east.scan(q, end);
        case 8: return v.height.scan(q, end);
        default: return scan::plain_string(q, end, v.annotation);
        }
    });
}

// A triangle exactly as the writer lays it out at the element indent, its keys and
// blanks matched as whole strings; plain_triangle reads any other plain form.
class WrittenTriangle {
public:
    WrittenTriangle() : keys_(kElementIndent + 8)
    {
        const std::string in(kElementIndent + 4, ' ');
        corner_[0] = "{\n" + in + "\"point_a\": ";
        corner_[1] = ",\n" + in + "\"point_b\": ";
        corner_[2] = ",\n" + in + "\"point_c\": ";
        vertex_close_ = "\n" + in + "}";
        close_ = "\n" + std::string(kElementIndent, ' ') + "}";
    }
    bool read(const char*& p, const char* end, std::array<PlainVertex, 3>& v, const SeenVertices& seen) const
    {
        for (std::size_t i = 0; i < 3; ++i) {
            if (!at(p, end, corner_[i]))
                return false;
            const char* start = p;
            v[i].same_triangle = PlainVertex::npos;
            if (seen_before(p, end, seen, v[i]))
                continue;
            if (!vertex(p, end, v[i]))
                return false;
            v[i].text = start;
            v[i].size = static_cast<std::uint32_t>(p - start);
        }
        return at(p, end, close_);
    }
    // Notes the vertices of the triangle just read, its place in the run's list given.
    void note(const std::array<PlainVertex, 3>& v, std::size_t triangle, SeenVertices& seen) const
    {
        for (std::uint32_t i = 0; i < 3; ++i)
            if (v[i].same_triangle == PlainVertex::npos && v[i].size > 0)
                seen.at[SeenVertices::slot(v[i].text + keys_.name.size())] = {v[i].text, v[i].size, i, triangle};
    }

private:
    static bool at(const char*& p, const char* end, const std::string& s) { return written_at(p, end, s); }
    // Whether the vertex at p is one of the seen texts, byte for byte; p then past it.
    bool seen_before(const char*& p, const char* end, const SeenVertices& seen, PlainVertex& v) const
    {
        const std::size_t name_at = keys_.name.size();
        if (static_cast<std::size_t>(end - p) < name_at + 8)
            return false;
        const SeenVertices::Entry& e = seen.at[SeenVertices::slot(p + name_at)];
        if (e.size == 0 || static_cast<std::size_t>(end - p) < e.size || std::memcmp(p, e.text, e.size) != 0)
            return false;
        p += e.size;
        v.same_triangle = e.triangle;
        v.same_corner = e.corner;
        return true;
    }
    bool vertex(const char*& p, const char* end, PlainVertex& v) const
    {
        if (!at(p, end, keys_.name) || !scan::plain_string(p, end, v.name) || !at(p, end, keys_.north) ||
            !v.north.scan(p, end) || !at(p, end, keys_.east) || !v.east.scan(p, end) ||
            !at(p, end, keys_.height) || !v.height.scan(p, end))
            return false;
        v.seen = 15;
        v.annotation = std::string_view();
        if (at(p, end, keys_.annotation)) {
            if (!scan::plain_string(p, end, v.annotation))
                return false;
            v.seen |= 16;
        }
        return at(p, end, vertex_close_);
    }
    WrittenPointKeys keys_;
    std::string corner_[3], vertex_close_, close_;
};

void look_up_triangle(const std::array<PlainVertex, 3>& v, const NameIndex& names, TinPiece& out)
{
    std::array<std::uint32_t, 3> t{};
    const bool by_name = names.by_name_alone();
    for (std::size_t i = 0; i < 3; ++i) {
        if (v[i].same_triangle != PlainVertex::npos) { // read before: looked up before
            t[i] = out.tris[v[i].same_triangle][v[i].same_corner];
            continue;
        }
        const std::string_view k = v[i].name;
        // A name of up to eight bytes is the same name when its first bytes and head are.
        if (by_name && k.size() <= 8) {
            const NameCode c = name_code(k);
            TinPiece::Recent& r = out.recent[c.hash & (out.recent.size() - 1)];
            if (r.index != 0 && r.word == c.word && r.head == c.head) {
                t[i] = r.index - 1;
                continue;
            }
            const std::uint32_t at = names.find(k, c);
            if (at != NameIndex::npos) {
                r = {c.word, c.head, at + 1};
                t[i] = at;
                continue;
            }
        }
        t[i] = vertex_code(k, v[i].placed(), [&v, i] { return v[i].coords(); }, v[i].annotation, names, out);
    }
    out.tris.push_back(t);
}

// Looks up the waiting triangles, in file order, until `keep` wait.
void look_up_waiting(const NameIndex& names, TinPiece& out, std::size_t keep = 0)
{
    for (; out.count > keep; --out.count, out.first = (out.first + 1) % kLookAhead)
        look_up_triangle(out.waiting[out.first], names, out);
}

bool plain_triangle(const char*& p, const char* end, const NameIndex& names, TinPiece& out)
{
    static const WrittenTriangle written;
    look_up_waiting(names, out, kLookAhead - 1);
    std::array<PlainVertex, 3>& v = out.waiting[(out.first + out.count) % kLookAhead];
    const char* start = p;
    if (written.read(p, end, v, out.seen)) {
        // Its place in the list once the triangles waiting before it are looked up.
        written.note(v, out.tris.size() + out.count, out.seen);
    } else {
        p = start;
        for (PlainVertex& x : v)
            x = PlainVertex();
        unsigned seen = 0;
        const bool ok = scan::plain_object(p, end, [&](std::string_view k, const char*& q) {
            const int i = k == "point_a" ? 0 : k == "point_b" ? 1 : k == "point_c" ? 2 : -1;
            if (i < 0 || (seen & (1u << i)))
                return false;
            seen |= 1u << i;
            return plain_vertex(q, end, v[static_cast<std::size_t>(i)]);
        });
        if (!ok)
            return false;
    }
    for (const PlainVertex& x : v)
        if (x.same_triangle == PlainVertex::npos)
            names.prefetch(x.name);
    ++out.count;
    return true;
}

void piece_triangle(const char*& p, const char* end, const NameIndex& names, TinPiece& out)
{
    const char* start = p;
    if (plain_triangle(p, end, names, out))
        return;
    p = start;
    look_up_waiting(names, out);
    rapidjson::Document doc;
    p += scan::parse_element(p, end, doc);
    dom_triangle(doc, names, out);
}

// Asks for the line of a point's use count with the intent to write it. The count of a
// point made by make_point shares its allocation, just before the point.
inline void prefetch_count(const PointPtr& p)
{
    __builtin_prefetch(reinterpret_cast<const char*>(p.get()) - 8, 1);
}

// Resolves the vertices that named no listed point, in file order: each becomes a new
// point appended to the list and found by later vertices of that name. Every triangle
// is kept as saved: Build TIN keeps outline triangles longer than its side limit, and
// a filter here would lose them between Save and Open.
void commit_tin(std::vector<TinPiece>& pieces, ReadResult& res, unsigned threads)
{
    auto& pts = res.model.points;
    QHash<QString, std::uint32_t> created;
    for (auto& pc : pieces) {
        if (pc.pending.empty())
            continue;
        for (auto& t : pc.tris)
            for (auto& c : t) {
                if (!(c & kPending))
                    continue;
                const PendingVertex& pv = pc.pending[c & ~kPending];
                auto it = created.find(pv.name);
                if (it != created.end()) {
                    c = it.value();
                    continue;
                }
                if (pts.size() >= kPending)
                    fail(QStringLiteral("too many points"));
                c = static_cast<std::uint32_t>(pts.size());
                pts.push_back(make_point(pv.name, pv.north, pv.east, pv.height, pv.annotation));
                created.insert(pv.name, c);
            }
    }
    std::vector<std::size_t> offset(pieces.size() + 1, 0);
    for (std::size_t k = 0; k < pieces.size(); ++k)
        offset[k + 1] = offset[k] + pieces[k].tris.size();
    auto& out = res.model.tin_triangles;
    auto& corners = res.tin_corners;
    out.clear();
    corners.clear();
    reserve_touched(out, offset.back(), threads);
    reserve_touched(corners, offset.back(), threads);
    out.resize(offset.back());
    corners.resize(offset.back());
    parallel_tasks(pieces.size(), threads, [&](std::size_t k) {
        const auto& tris = pieces[k].tris;
        std::size_t o = offset[k];
        // Each corner's count is raised by a locked add, which waits for its line:
        // the lines of the corners a few triangles on are asked for first, and the
        // entries of the point list that lead to them a few triangles before that.
        constexpr std::size_t ahead = 8, entries_ahead = 16;
        for (std::size_t i = 0; i < tris.size(); ++i, ++o) {
            if (i + entries_ahead < tris.size())
                for (const std::uint32_t c : tris[i + entries_ahead])
                    __builtin_prefetch(&pts[c]);
            if (i + ahead < tris.size())
                for (const std::uint32_t c : tris[i + ahead])
                    prefetch_count(pts[c]);
            const auto& t = tris[i];
            out[o] = TinTriangle{{pts[t[0]], pts[t[1]], pts[t[2]]}};
            corners[o] = t;
        }
    });
}

void read_tin(const Value& arr, const NameIndex& names, ReadResult& res, unsigned threads)
{
    if (arr.Empty())
        return;
    res.has_tin = true;
    std::vector<TinPiece> pieces(1);
    pieces[0].tris.reserve(arr.Size());
    rapidjson::SizeType i = 0;
    for (const auto& v : arr.GetArray()) {
        const std::size_t before = pieces[0].tris.size();
        try {
            dom_triangle(v, names, pieces[0]);
        } catch (const ProjectReadError& e) {
            pieces[0].tris.resize(before); // this triangle alone
            res.model.load_report.skip("tin_triangles", i, why_skipped(e));
        }
        ++i;
    }
    commit_tin(pieces, res, threads);
}

// Skipped point records that the TIN put back (a vertex of their name and position)
// return to their places in the point list, so that Save writes the list in its order.
// True when it moved any point.
bool put_back_rebuilt_points(ProjectModel& m, const std::vector<std::pair<QString, std::size_t>>& skipped,
                             std::size_t kept)
{
    if (skipped.empty() || m.points.size() == kept)
        return false;
    QHash<QString, std::size_t> at; // name -> file position of the first skipped record
    for (const auto& s : skipped)
        if (!s.first.isEmpty() && !at.contains(s.first))
            at.insert(s.first, s.second);
    std::vector<std::pair<std::size_t, PointPtr>> rebuilt; // file position, point
    std::vector<PointPtr> others;
    for (std::size_t j = kept; j < m.points.size(); ++j) {
        const auto it = at.find(m.points[j]->name);
        if (it != at.end()) {
            rebuilt.emplace_back(it.value(), m.points[j]);
            at.erase(it);
        } else {
            others.push_back(m.points[j]);
        }
    }
    if (rebuilt.empty())
        return false;
    m.load_report.points_rebuilt += rebuilt.size();
    // The file's positions: the kept points fill those not skipped, in order.
    std::vector<PointPtr> by_position(kept + skipped.size());
    std::vector<char> gone(by_position.size(), 0);
    for (const auto& sk : skipped)
        gone[sk.second] = 1;
    for (std::size_t pos = 0, next = 0; pos < by_position.size(); ++pos)
        if (!gone[pos])
            by_position[pos] = m.points[next++];
    for (auto& [pos, p] : rebuilt)
        by_position[pos] = std::move(p);
    std::vector<PointPtr> out;
    out.reserve(m.points.size());
    for (PointPtr& p : by_position)
        if (p)
            out.push_back(std::move(p));
    out.insert(out.end(), others.begin(), others.end());
    m.points = std::move(out);
    return true;
}

// The object of an accepted record as read; an empty map when it cannot be kept (nested
// too deep), the typed record then standing alone.
DataMap object_as_read(const Value& v)
{
    try {
        return json_value::from_json(v).as_map();
    } catch (const std::runtime_error&) {
        return DataMap();
    }
}

PointSignPlacement point_sign(const Value& v, const Value& block_name)
{
    PointSignPlacement p;
    p.symbol_id = text(v, "symbol_id");
    p.block_name = qstr(block_name);
    p.point_name = text(v, "point_name");
    p.east = coordinate(v, "east");
    p.north = coordinate(v, "north");
    p.height = coordinate(v, "height");
    auto rot = v.FindMember("rotation_deg");
    if (rot != v.MemberEnd() && !rot->value.IsNull())
        p.rotation_deg = number(v, "rotation_deg");
    p.block_scale = number(v, "block_scale", 1.0);
    return p;
}

LineSignRecord line_sign(const Value& v, const Value& block_name)
{
    LineSignRecord r;
    r.symbol_id = text(v, "symbol_id");
    r.block_name = qstr(block_name);
    for (const auto& x : array_member(v, "vertices").GetArray()) {
        const Value& xr = record(x);
        r.vertices.push_back({text(xr, "point_name"), coordinate(xr, "east"), coordinate(xr, "north")});
    }
    return r;
}

void read_sign_lists(const Value& g, ProjectModel& m)
{
    SignRecordsAsRead& as_read = m.signs_as_read;
    for (std::size_t i = 0; i < SIGN_LIST_KEYS.size(); ++i) {
        const Value& arr = list_member(g, SIGN_LIST_KEYS[i], m);
        for (rapidjson::SizeType at = 0; at < arr.Size(); ++at) {
            const Value& v = arr[at];
            if (!v.IsObject()) {
                m.load_report.skip(SIGN_LIST_KEYS[i], at);
                continue;
            }
            auto bn = v.FindMember("block_name");
            // A sign without its block cannot be drawn: dropped, and counted in the load box.
            if (bn == v.MemberEnd() || !bn->value.IsString() || bn->value.GetStringLength() == 0) {
                m.load_report.skip(SIGN_LIST_KEYS[i], at, LoadReport::Why::incomplete);
                continue;
            }
            // A bad record is skipped alone; the records after it still load.
            try {
                if (i < 8)
                    m.point_signs[i].push_back(point_sign(v, bn->value));
                else
                    m.line_signs[i - 8].push_back(line_sign(v, bn->value));
            } catch (const ProjectReadError& e) {
                m.load_report.skip(SIGN_LIST_KEYS[i], at, why_skipped(e));
                continue;
            }
            as_read.objects[i].push_back(object_as_read(v));
        }
    }
    for (std::size_t i = 0; i < 8; ++i)
        as_read.point_signs[i] = m.point_signs[i];
    for (std::size_t i = 0; i < 5; ++i)
        as_read.line_signs[i] = m.line_signs[i];
}

// The record's "circles": three numbers each, under the given keys.
template <typename Circle>
void read_circles(const Value& r, std::vector<Circle>& out, const char* a, const char* b, const char* c)
{
    const Value& arr = member(r, "circles", kEmptyArray);
    if (!arr.IsArray())
        return;
    for (const auto& v : arr.GetArray()) {
        const Value& cr = record(v);
        out.push_back({number(cr, a), number(cr, b), number(cr, c)});
    }
}

// A finite number of a fill list.
double fill_number(const Value& v)
{
    if (!v.IsNumber() || !std::isfinite(v.GetDouble()))
        fail(QStringLiteral("a fill coordinate is not a finite number"));
    return v.GetDouble();
}

QPointF fill_point(const Value& v)
{
    if (!v.IsArray() || v.Size() != 2)
        fail(QStringLiteral("a fill point is not a pair of numbers"));
    return {fill_number(v[0]), fill_number(v[1])};
}

double finite_number(const Value& r, const char* key, double def)
{
    const double d = number(r, key, def);
    if (!std::isfinite(d))
        fail(QStringLiteral("'%1' is not finite").arg(QLatin1String(key)));
    return d;
}

// A stored list of the record: absent stays absent; present (an empty one too) is read
// whole, and one bad item makes the record bad.
template <typename T, typename Item>
void read_fill_list(const Value& r, const char* key, std::optional<std::vector<T>>& out, Item item)
{
    const auto it = r.FindMember(key);
    if (it == r.MemberEnd() || it->value.IsNull())
        return;
    if (!it->value.IsArray())
        fail(QStringLiteral("'%1' is not an array").arg(QLatin1String(key)));
    std::vector<T> v;
    v.reserve(it->value.Size());
    for (const Value& x : it->value.GetArray())
        v.push_back(item(x));
    out = std::move(v);
}

void read_stored_fill(const Value& r, AreaStoredFill& f, bool talus)
{
    const auto segment = [](const Value& x) {
        if (!x.IsArray() || x.Size() != 4)
            fail(QStringLiteral("a fill segment is not four numbers"));
        return FillSegment{QPointF(fill_number(x[0]), fill_number(x[1])), QPointF(fill_number(x[2]), fill_number(x[3]))};
    };
    const auto ring = [](std::size_t min_size, std::size_t max_size) {
        return [=](const Value& x) {
            if (!x.IsArray() || x.Size() < min_size || x.Size() > max_size)
                fail(QStringLiteral("a fill polygon has the wrong number of points"));
            FillRing out;
            for (const Value& p : x.GetArray())
                out.push_back(fill_point(p));
            return out;
        };
    };
    read_fill_list(r, "lines", f.lines, segment);
    read_fill_list(r, "strokes", f.strokes, segment);
    if (!talus)
        read_fill_list(r, "circles", f.circles, [](const Value& x) {
            const Value& c = record(x);
            FillCircle out{finite_number(c, "east", 0), finite_number(c, "north", 0), finite_number(c, "radius", 0),
                           false};
            const Value& filled = member(c, "filled", kEmptyObject);
            out.filled = filled.IsBool() && filled.GetBool();
            if (out.radius < 0)
                fail(QStringLiteral("a fill circle has a negative radius"));
            return out;
        });
    read_fill_list(r, "polygons", f.polygons, ring(0, std::numeric_limits<rapidjson::SizeType>::max()));
    read_fill_list(r, "triangles", f.triangles, ring(3, 3));
    read_fill_list(r, "trees", f.trees, fill_point);
    read_fill_list(r, "placements", f.placements, [](const Value& x) {
        const Value& p = record(x);
        FillBlockPlacement out{finite_number(p, "east", 0), finite_number(p, "north", 0), text(p, "block_name"),
                               std::nullopt};
        if (p.HasMember("rotation_deg") && !p["rotation_deg"].IsNull())
            out.rotation_deg = finite_number(p, "rotation_deg", 0);
        return out;
    });
    read_fill_list(r, "outline_marks", f.outline_marks, [](const Value& x) {
        const Value& c = record(x);
        SurfaceOutlineMark m;
        m.kind = text(c, "kind");
        m.east = finite_number(c, "east", 0);
        m.north = finite_number(c, "north", 0);
        m.size_m = finite_number(c, "size_m", 1);
        m.width_m = finite_number(c, "width_m", 1);
        m.height_m = finite_number(c, "height_m", 1);
        m.rotation_deg = finite_number(c, "rotation_deg", 0);
        return m;
    });
    if (r.HasMember("tree_radius") && !r["tree_radius"].IsNull())
        f.tree_radius = finite_number(r, "tree_radius", 0);
}

void read_areas(const Value& g, ProjectModel& m, bool first_group)
{
    for (std::size_t i = 0; i < AREA_LIST_KEYS.size(); ++i) {
        // The file's first eleven lists are read before the draw elements, the rest after.
        if ((i < 11) != first_group)
            continue;
        const char* key = AREA_LIST_KEYS[i];
        const Value& arr = list_member(g, key, m);
        const bool block = is_block_area_list(key);
        const bool talus = std::strcmp(key, "talus_areas") == 0;
        for (rapidjson::SizeType at = 0; at < arr.Size(); ++at) {
            const Value& v = arr[at];
            // A bad record is skipped alone; the records after it still load.
            try {
                const Value& r = record(v);
                AreaSymbolRecord rec;
                rec.contour = free_vertices(member(r, "contour", kEmptyArray));
                // Fewer than three vertices enclose nothing: dropped, and counted.
                if (rec.contour.size() < 3) {
                    m.load_report.skip(key, at, LoadReport::Why::incomplete);
                    continue;
                }
                if (block) {
                    rec.symbol_id = text(r, "symbol_id");
                    rec.block_name = text(r, "block_name");
                }
                if (talus)
                    read_circles(r, rec.circles, "x", "y", "radius");
                read_stored_fill(r, rec.stored, talus);
                m.areas[i].push_back(std::move(rec));
            } catch (const ProjectReadError& e) {
                m.load_report.skip(key, at, why_skipped(e));
            }
        }
    }
}

// A stroke is {e1, n1, e2, n2} (a missing key reads as 0) or a list whose first four of at
// least four items are numbers; any other form gives nothing.
std::optional<ReliefStroke> stroke_coords(const Value& s)
{
    if (s.IsObject())
        return ReliefStroke{number(s, "e1"), number(s, "n1"), number(s, "e2"), number(s, "n2")};
    if (s.IsArray() && s.Size() >= 4) {
        double c[4];
        for (rapidjson::SizeType i = 0; i < 4; ++i) {
            if (!s[i].IsNumber())
                return std::nullopt;
            c[i] = s[i].GetDouble();
        }
        return ReliefStroke{c[0], c[1], c[2], c[3]};
    }
    return std::nullopt;
}

// An edge vertex is the survey point of its name when that point lies within 1 mm of
// it, so that a moved survey point still carries the edge after reopening. Only the
// points of the names the vertices carry are tabled: a survey of 10^6 points with a
// few relief signs (or none) is not hashed whole.
class SurveyPointRelink {
public:
    SurveyPointRelink(const std::vector<PointPtr>& points, const QSet<QString>& names)
    {
        if (names.isEmpty())
            return;
        for (const PointPtr& p : points)
            if (p && names.contains(p->name))
                by_name_[p->name].push_back(p);
    }
    void relink(std::vector<PointPtr>& vertices) const
    {
        for (PointPtr& v : vertices) {
            const auto it = v ? by_name_.constFind(v->name) : by_name_.constEnd();
            if (it == by_name_.constEnd())
                continue;
            for (const PointPtr& p : it.value())
                if (std::hypot(p->east - v->east, p->north - v->north) <= 0.001) {
                    v = p;
                    break;
                }
        }
    }

private:
    QHash<QString, std::vector<PointPtr>> by_name_;
};

// Vertex lists read from the file, relinked to the survey points (relief edges, area
// contours), so that an edit of a point moves what stands on it after reopening too.
void relink_to_survey_points(const std::vector<PointPtr>& points, const std::vector<std::vector<PointPtr>*>& lists)
{
    QSet<QString> names;
    for (const std::vector<PointPtr>* list : lists)
        for (const PointPtr& v : *list)
            if (v)
                names.insert(v->name);
    const SurveyPointRelink survey(points, names);
    for (std::vector<PointPtr>* list : lists)
        survey.relink(*list);
}

void relink_relief(ProjectModel& m)
{
    std::vector<std::vector<PointPtr>*> lists;
    for (auto& list : m.relief)
        for (ReliefSymbolRecord& rec : list) {
            lists.push_back(&rec.upper);
            lists.push_back(&rec.lower);
        }
    relink_to_survey_points(m.points, lists);
}

void relink_areas(ProjectModel& m)
{
    std::vector<std::vector<PointPtr>*> lists;
    for (auto& list : m.areas)
        for (AreaSymbolRecord& rec : list)
            lists.push_back(&rec.contour);
    relink_to_survey_points(m.points, lists);
}

void read_relief(const Value& g, ProjectModel& m)
{
    for (std::size_t i = 0; i < RELIEF_LIST_KEYS.size(); ++i) {
        const Value& arr = list_member(g, RELIEF_LIST_KEYS[i], m);
        for (rapidjson::SizeType at = 0; at < arr.Size(); ++at) {
            const Value& v = arr[at];
            try {
                const Value& r = record(v);
                ReliefSymbolRecord rec;
                rec.upper = free_vertices(member(r, "upper", kEmptyArray));
                rec.lower = free_vertices(member(r, "lower", kEmptyArray));
                const Value& strokes = member(r, "strokes", kEmptyArray);
                // A stroke of another form is dropped alone; the sign keeps the rest.
                if (strokes.IsArray())
                    for (const auto& s : strokes.GetArray())
                        if (const std::optional<ReliefStroke> k = stroke_coords(s))
                            rec.strokes.push_back(*k);
                if (i == 3)
                    read_circles(r, rec.circles, "e", "n", "r");
                m.relief[i].push_back(std::move(rec));
            } catch (const ProjectReadError& e) {
                m.load_report.skip(RELIEF_LIST_KEYS[i], at, why_skipped(e)); // this record alone
            }
        }
    }
    relink_relief(m);
}

void read_draw_elements(const Value& g, ProjectModel& m)
{
    const Value& arr = list_member(g, "draw_elements", m);
    for (rapidjson::SizeType at = 0; at < arr.Size(); ++at) {
        try {
            m.draw_elements.push_back(
                std::make_shared<DrawElement>(DrawElement::from_dict(json_value::from_json(arr[at]))));
            m.draw_elements_at_file_positions.push_back(m.draw_elements.back());
        } catch (const std::exception&) {
            // An element without a dictionary form is skipped alone.
            m.draw_elements_at_file_positions.push_back(nullptr);
            m.load_report.skip("draw_elements", at);
        }
    }
}

bool by_position_flag(const Value& entry)
{
    const auto b = entry.FindMember("by_position");
    return b != entry.MemberEnd() && b->value.IsBool() && b->value.GetBool();
}

void read_overrides(const Value& g, ProjectModel& m)
{
    const char* key = "scene_object_style_overrides";
    const Value& arr = list_member(g, key, m);
    std::vector<StyleOverrideEntry> out;
    for (rapidjson::SizeType at = 0; at < arr.Size(); ++at) {
        const Value& v = arr[at];
        // A bad entry is skipped alone: the good ones keep their styles.
        if (!v.IsObject()) {
            m.load_report.skip(key, at);
            continue;
        }
        auto k = v.FindMember("key");
        auto s = v.FindMember("style");
        if (k == v.MemberEnd() || s == v.MemberEnd() || !k->value.IsArray() || !s->value.IsObject()) {
            m.load_report.skip(key, at);
            continue;
        }
        try {
            out.push_back({json_value::from_json(k->value).as_list(), json_value::from_json(s->value).as_map(),
                           by_position_flag(v)});
        } catch (const std::runtime_error&) {
            m.load_report.skip(key, at); // nested too deep
        }
    }
    m.style_overrides = std::move(out);
}

// Hidden keys and label offsets: entries of the wrong shape are skipped one by one.
void read_hidden_keys(const Value& g, ProjectModel& m)
{
    const Value& arr = member(g, "hidden_scene_object_keys", kEmptyArray);
    if (!arr.IsArray())
        return;
    for (const auto& v : arr.GetArray()) {
        if (!v.IsObject())
            continue;
        const auto k = v.FindMember("key");
        if (k == v.MemberEnd() || !k->value.IsArray() || k->value.Size() > 8)
            continue;
        try {
            m.hidden_keys.push_back({json_value::from_json(k->value).as_list(), by_position_flag(v)});
        } catch (const std::runtime_error&) {
        }
    }
}

void read_label_offsets(const Value& g, ProjectModel& m)
{
    const Value& arr = member(g, "point_label_offsets", kEmptyArray);
    if (!arr.IsArray())
        return;
    for (const auto& v : arr.GetArray()) {
        if (!v.IsObject())
            continue;
        const auto n = v.FindMember("name");
        const auto o = v.FindMember("offset");
        if (n == v.MemberEnd() || o == v.MemberEnd() || !n->value.IsString() || !o->value.IsArray() ||
            o->value.Size() != 2 || !o->value[0].IsNumber() || !o->value[1].IsNumber())
            continue;
        const double de = o->value[0].GetDouble(), dn = o->value[1].GetDouble();
        if (!std::isfinite(de) || !std::isfinite(dn))
            continue;
        m.label_offsets.push_back(
            {QString::fromUtf8(n->value.GetString(), static_cast<int>(n->value.GetStringLength())), QPointF(de, dn)});
    }
}

void read_grid_nodes(const Value& g, ProjectModel& m)
{
    std::vector<GridNode> nodes;
    const Value& arr = list_member(g, "grid_nodes", m);
    for (rapidjson::SizeType at = 0; at < arr.Size(); ++at) {
        try {
            const Value& r = record(arr[at]);
            nodes.emplace_back(coordinate(r, "east"), coordinate(r, "north"));
        } catch (const ProjectReadError& e) {
            m.load_report.skip("grid_nodes", at, why_skipped(e)); // this node alone
        }
    }
    m.grid_nodes = std::move(nodes);
}

// Throws for a structural-line record that cannot be read, before any of its vertices
// has added a point to the list.
void check_structural_record(const Value& v)
{
    const Value& r = record(v);
    for (const char* key : {"base", "generated"})
        for (const auto& x : array_member(r, key).GetArray()) {
            const Value& vr = record(x);
            text(vr, "name");
            for (const char* c : {"north", "east", "height"})
                coordinate(vr, c);
        }
}

void read_structural_lines(const Value& g, ProjectModel& m)
{
    const Value& arr = list_member(g, "structural_lines", m);
    if (arr.Empty())
        return;
    auto& pts = m.points;
    QHash<QString, std::vector<PointPtr>> by_name; // in list order
    for (const auto& p : pts)
        by_name[p->name].push_back(p);
    // A base vertex is the first point of its name that stands exactly where the record
    // says (a copied or mirrored line keeps the names of its source's points elsewhere),
    // else, for a record rounded to millimetres, the first under its millimetre key; a
    // record without a position takes the first of its name. As for boundary vertices, a
    // record of another height than the point's (to the millimetre where it is rounded)
    // is a point of its own: the writer puts the vertex's own height.
    const auto base_point = [&by_name](const Value& vr) -> PointPtr {
        const auto it = by_name.find(text(vr, "name"));
        if (it == by_name.end())
            return nullptr;
        if (!vr.HasMember("east") || !vr.HasMember("north"))
            return it.value().front();
        const double e = number(vr, "east"), n = number(vr, "north");
        const auto hv = vr.FindMember("height");
        const bool has_height = hv != vr.MemberEnd() && hv->value.IsNumber();
        const double h = has_height ? hv->value.GetDouble() : 0.0;
        for (const PointPtr& p : it.value())
            if (p->east == e && p->north == n && (!has_height || p->height == h))
                return p;
        if (!mm_rounded(e, n))
            return nullptr;
        const MmKey k = mm_key(e, n);
        const auto mm = [](double v) { return std::nearbyint(v * 1000.0); };
        for (const PointPtr& p : it.value())
            if (mm_key(p->east, p->north) == k && (!has_height || mm(p->height) == mm(h)))
                return p;
        return nullptr;
    };
    MmLookup lookup(pts);
    for (rapidjson::SizeType at = 0; at < arr.Size(); ++at) {
        const Value& v = arr[at];
        try {
            check_structural_record(v);
        } catch (const ProjectReadError& e) {
            m.load_report.skip("structural_lines", at, why_skipped(e)); // this line alone
            continue;
        }
        const Value& r = v;
        StructuralLine line;
        for (const auto& bv : array_member(r, "base").GetArray()) {
            const Value& vr = record(bv);
            const PointPtr found = base_point(vr);
            line.base.push_back(found ? found : vertex_point(vr));
        }
        for (const auto& gv : array_member(r, "generated").GetArray()) {
            const Value& vr = record(gv);
            const double e = number(vr, "east"), n = number(vr, "north");
            if (PointPtr found = lookup.find(vr, e, n)) {
                line.generated.push_back(found);
            } else {
                auto p = make_point(text(vr, "name"), n, e, number(vr, "height"));
                pts.push_back(p);
                lookup.add(p);
                line.generated.push_back(p);
            }
        }
        m.structural_lines.emplace_back(std::move(line));
    }
}

ElevationContour contour_from_record(const Value& v)
{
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
            line.emplace_back(checked_coordinate(q[0].GetDouble(), "east"),
                              checked_coordinate(q[1].GetDouble(), "north"));
        }
        c.polylines.push_back(std::move(line));
    }
    return c;
}

// A contour level in the writer's plain form: "elevation" a number, "polylines" lists of
// [east, north] pairs, "thick" true or false, each key at most once (a missing one reads
// as contour_from_record reads it). Anything else is read by the full parser.
bool plain_contour(const char*& p, const char* end, ElevationContour& c)
{
    using layout::skip_ws;
    auto pair = [&](Polyline2D& line) {
        double x = 0, y = 0;
        if (p == end || *p != '[')
            return false;
        p = skip_ws(p + 1, end);
        if (!scan::plain_number(p, end, x))
            return false;
        p = skip_ws(p, end);
        if (p == end || *p != ',')
            return false;
        p = skip_ws(p + 1, end);
        if (!scan::plain_number(p, end, y) || !usable_coordinate(x) || !usable_coordinate(y))
            return false;
        p = skip_ws(p, end);
        if (p == end || *p != ']')
            return false;
        ++p;
        line.emplace_back(x, y);
        return true;
    };
    // A list of items, each read by item(); p stands at its '['.
    auto list = [&](auto&& item) {
        if (p == end || *p != '[')
            return false;
        p = skip_ws(p + 1, end);
        if (p < end && *p == ']') {
            ++p;
            return true;
        }
        for (;;) {
            if (!item())
                return false;
            p = skip_ws(p, end);
            if (p == end)
                return false;
            if (*p == ']') {
                ++p;
                return true;
            }
            if (*p != ',')
                return false;
            p = skip_ws(p + 1, end);
        }
    };
    unsigned seen = 0;
    return scan::plain_object(p, end, [&](std::string_view k, const char*& q) {
        const unsigned bit = k == "elevation" ? 1 : k == "polylines" ? 2 : k == "thick" ? 4 : 0;
        if (bit == 0 || (seen & bit))
            return false;
        seen |= bit;
        if (bit == 1)
            return scan::plain_number(q, end, c.elevation);
        if (bit == 4) {
            if (scan::literal(q, end, "true"))
                c.thick = true;
            else if (scan::literal(q, end, "false"))
                c.thick = false;
            else
                return false;
            return true;
        }
        p = q;
        const bool ok = list([&] {
            Polyline2D line;
            if (!list([&] { return pair(line); }))
                return false;
            c.polylines.push_back(std::move(line));
            return true;
        });
        q = p;
        return ok;
    });
}

// One contour level of a run: the plain form, else the full parser's.
void piece_contour(const char*& p, const char* end, std::vector<ElevationContour>& out)
{
    const char* start = p;
    ElevationContour c;
    if (plain_contour(p, end, c)) {
        out.push_back(std::move(c));
        return;
    }
    p = start;
    rapidjson::Document d;
    p += scan::parse_element(p, end, d);
    out.push_back(contour_from_record(d));
}

void read_contour_lines(const Value& g, ReadResult& res)
{
    const Value& arr = list_member(g, "contour_lines", res.model);
    if (arr.Empty())
        return;
    res.has_contour_lines = true;
    for (rapidjson::SizeType at = 0; at < arr.Size(); ++at) {
        try {
            res.model.elevation_contours.push_back(contour_from_record(arr[at]));
        } catch (const ProjectReadError& e) {
            res.model.load_report.skip("contour_lines", at, why_skipped(e)); // this level alone
        }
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
            // NaN or Infinity (readable words in our files) would poison the mapping.
            const double d = it->value.GetDouble();
            return std::isfinite(d) ? d : def;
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

// ---------------------------------------------------------------- large arrays in pieces

// The pieces did not meet end to end: the layout was not the writer's.
struct LayoutMismatch {};

unsigned reader_threads() { return std::min(16u, usable_cores()); }


// Where the runs of the large arrays are read from: the document's text in memory, or
// the file itself, each run read when it is parsed into a buffer that later runs reuse.
// A large file is thus never held whole: its first touch of 2 GB of fresh memory cost
// as long as the parse, and a run parsed right after its read is still in the cache.
class RunText {
public:
    explicit RunText(const char* text) : text_(text) {}
    explicit RunText(int fd) : fd_(fd) {}

    // Calls f(p, lim, target) with the text of [from, to) at p: lim bounds the reading of
    // one element (the array's close in memory, the run's end from the file), target is
    // where the run ends.
    template <typename F>
    void with(std::size_t from, std::size_t to, std::size_t close, F&& f) const
    {
        if (text_) {
            f(text_ + from, text_ + close, text_ + to);
            return;
        }
        Buffer b = take(to - from);
        if (!read_range(fd_, b.data.get(), from, to))
            throw LayoutMismatch(); // the file changed: the whole read tells why
        f(b.data.get(), b.data.get() + (to - from), b.data.get() + (to - from));
        give(std::move(b));
    }
    bool in_memory() const { return text_ != nullptr; }

    // Reads [from, to) of the file into out; false when the file is shorter.
    static bool read_range(int fd, char* out, std::size_t from, std::size_t to)
    {
#ifdef Q_OS_UNIX
        std::size_t at = from;
        while (at < to) {
            const ssize_t r = ::pread(fd, out + (at - from), to - at, static_cast<off_t>(at));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            at += static_cast<std::size_t>(r);
        }
        return true;
#else
        Q_UNUSED(fd); Q_UNUSED(out); Q_UNUSED(from); Q_UNUSED(to);
        return false;
#endif
    }

private:
    struct Buffer {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
    };
    Buffer take(std::size_t n) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < free_.size(); ++i)
            if (free_[i].size >= n) {
                Buffer b = std::move(free_[i]);
                free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
                return b;
            }
        // Not value-initialised: every byte is read into it.
        return Buffer{std::unique_ptr<char[]>(new char[std::max<std::size_t>(n, 1)]), n};
    }
    void give(Buffer b) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(b));
    }

    const char* text_ = nullptr;
    int fd_ = -1;
    mutable std::mutex mutex_;
    mutable std::vector<Buffer> free_;
};

// Reads the elements of one array in parallel runs starting at `starts`. elem(p, end,
// piece) reads one element at p and advances p; finish(piece, b, e) is called at the end
// of each run while its text [b, e) can still be read. Each run must end exactly where
// the next one starts and the last one at the closing ']'; otherwise LayoutMismatch.
template <typename Piece, typename Elem, typename Finish>
std::vector<Piece> read_pieces(const RunText& src, const layout::ArrayExtent& a, const std::vector<std::size_t>& starts,
                               unsigned threads, Elem&& elem, Finish&& finish, const ReadProgress& progress = {})
{
    const std::size_t span = a.close - a.open;
    std::vector<Piece> pieces(starts.size());
    std::vector<char> met(starts.size(), 0);
    std::atomic<std::size_t> done_bytes{0};
    auto run = [&](std::size_t k) {
        const bool last = k + 1 == starts.size();
        const std::size_t to = last ? a.close : starts[k + 1];
        src.with(starts[k], to, a.close, [&](const char* from, const char* lim, const char* target) {
            const char* p = layout::skip_ws(from, lim);
            if (k == 0 && last && p == lim) { // an empty array
                met[k] = 1;
                return;
            }
            // Filled apart and moved in at the end: neighbouring pieces share cache lines,
            // and the runs beside each other are read at the same time.
            Piece piece;
            for (;;) {
                elem(p, lim, piece);
                p = layout::skip_ws(p, lim);
                if (p == lim) {
                    met[k] = last;
                    break;
                }
                if (*p != ',')
                    break;
                p = layout::skip_ws(p + 1, lim);
                if (!last && p >= target) {
                    met[k] = p == target;
                    break;
                }
            }
            finish(piece, from, target);
            pieces[k] = std::move(piece);
        });
        done_bytes += to - starts[k];
    };
    if (progress) {
        int shown = -1;
        parallel_tasks_polled(starts.size(), threads, run, [&] {
            const int pct = static_cast<int>(100.0 * static_cast<double>(done_bytes) / static_cast<double>(span));
            if (pct / 5 > shown / 5) {
                shown = pct;
                progress(pct);
            }
        });
    } else {
        parallel_tasks(starts.size(), threads, run);
    }
    for (char m : met)
        if (!m)
            throw LayoutMismatch();
    return pieces;
}

// Element starts of an array in memory: runs of about a sixteenth of the threshold,
// several per thread for balance.
std::vector<std::size_t> memory_starts(const char* text, const layout::ArrayExtent& a, unsigned threads)
{
    const std::size_t span = a.close - a.open;
    const std::size_t run_bytes = std::max<std::size_t>(1, parallel_array_threshold_bytes / 16);
    const std::size_t want = std::max<std::size_t>(1, std::min<std::size_t>(threads * 8, span / run_bytes));
    return layout::split_points(text, a, kElementIndent, want);
}

// Where the three large arrays come from: the document tree, or runs of the text.
struct LargeArrays {
    const RunText* src = nullptr;
    std::optional<layout::ArrayExtent> points, tin, contours;
    // Where each array's runs start.
    std::vector<std::size_t> point_starts, tin_starts, contour_starts;
};

// A point run's name keys view its text, which a run read from the file gives back
// once it is parsed: the keys are copied out first.
void own_keys(PointPiece& pc, const char* b, const char* e)
{
    const std::less<const char*> before;
    auto in_run = [&](std::string_view k) { return !k.empty() && !before(k.data(), b) && before(k.data(), e); };
    std::size_t total = 0;
    for (std::string_view k : pc.keys)
        if (in_run(k))
            total += k.size();
    if (total == 0)
        return;
    pc.key_text.reset(new char[total]);
    char* o = pc.key_text.get();
    for (std::string_view& k : pc.keys)
        if (in_run(k)) {
            std::memcpy(o, k.data(), k.size());
            k = std::string_view(o, k.size());
            o += k.size();
        }
}

void read_header(const Value& doc, const QString& file_folder, ProjectModel& m)
{
    const Value& info = object_member(doc, "project_info");
    m.header.name = text(info, "name", QStringLiteral("Безымянный проект"));
    // A header of a file moved or written by another tool may hold no folder: the project
    // then lives where its file was opened from.
    m.header.folder = text(info, "folder", file_folder);
    if (m.header.folder.trimmed().isEmpty())
        m.header.folder = file_folder;
    m.header.survey_scale = strict_text(info, "survey_scale", QStringLiteral("1000"));
    m.header.contour_height = strict_text(info, "contour_height", QStringLiteral("0.5"));
    m.header.thick_contour_step = strict_text(info, "thick_contour_step", QStringLiteral("5"));
    m.header.msk_name = text(info, "msk_name");
    m.header.msk_prj = text(info, "msk_prj");
}

void read_model(const Value& doc, const LargeArrays& large, const QString& file_folder,
                const ReadProgress& progress, ReadResult& res)
{
    if (!doc.IsObject())
        fail(QStringLiteral("the document is not an object"));
    const unsigned threads = reader_threads();
    ProjectModel& m = res.model;
    read_header(doc, file_folder, m);
    const Value& g = object_member(doc, "graphics");
    const Value& vs = object_member(doc, "view_settings");

    // The contour lines name no point: they are read beside the points and the TIN, on
    // a share of the cores, and fill the moments those leave the cores idle.
    std::future<std::vector<std::vector<ElevationContour>>> contour_pieces;
    if (large.contours)
        contour_pieces = std::async(std::launch::async, [&large, threads] {
            return read_pieces<std::vector<ElevationContour>>(
                *large.src, *large.contours, large.contour_starts, std::max(1u, threads / 2),
                [](const char*& p, const char* end, std::vector<ElevationContour>& out) { piece_contour(p, end, out); },
                [](std::vector<ElevationContour>&, const char*, const char*) {});
        });

    // Points, with their name keys for the TIN (kept until the TIN is read).
    std::vector<PointPiece> point_pieces;
    if (large.points) {
        const bool copy_keys = !large.src->in_memory();
        point_pieces = read_pieces<PointPiece>(
            *large.src, *large.points, large.point_starts, threads,
            [](const char*& p, const char* end, PointPiece& out) { piece_point(p, end, out); },
            [copy_keys](PointPiece& pc, const char* b, const char* e) {
                pc.codes.reserve(pc.keys.size());
                for (const std::string_view k : pc.keys)
                    pc.codes.push_back(name_code(k));
                if (copy_keys)
                    own_keys(pc, b, e);
            },
            progress);
    } else {
        point_pieces.resize(1);
        read_points(g, point_pieces[0], progress, m);
    }
    // Damaged point records are met only by the whole read (one piece).
    const std::vector<std::pair<QString, std::size_t>> skipped_points = std::move(point_pieces[0].skipped);
    NameViews keys;
    {
        std::size_t n = 0;
        for (const auto& pc : point_pieces)
            n += pc.points.size();
        if (n >= kPending)
            fail(QStringLiteral("too many points"));
        m.points.reserve(n);
        keys.reserve(n);
        for (auto& pc : point_pieces) {
            m.points.insert(m.points.end(), std::make_move_iterator(pc.points.begin()),
                            std::make_move_iterator(pc.points.end()));
            keys.insert(keys.end(), pc.keys.begin(), pc.keys.end());
            pc.points = {};
        }
    }
    read_boundaries(g, res);

    const std::size_t kept_points = m.points.size();
    const Value& tin = large.tin ? kEmptyArray : list_member(g, "tin_triangles", m);
    if (large.tin || !tin.Empty()) {
        NameIndex names;
        std::vector<const std::vector<NameCode>*> coded;
        for (const PointPiece& pc : point_pieces)
            if (pc.codes.size() == pc.keys.size())
                coded.push_back(&pc.codes);
        if (coded.size() != point_pieces.size())
            coded.clear();
        names.build(keys, threads, &m.points, coded);
        names.set_skipped(skipped_points);
        if (large.tin) {
            std::vector<TinPiece> pieces = read_pieces<TinPiece>(
                *large.src, *large.tin, large.tin_starts, threads,
                [&names](const char*& p, const char* end, TinPiece& out) { piece_triangle(p, end, names, out); },
                [&names](TinPiece& out, const char*, const char*) { look_up_waiting(names, out); });
            std::size_t count = 0;
            for (const auto& pc : pieces)
                count += pc.tris.size();
            if (count > 0) {
                res.has_tin = true;
                commit_tin(pieces, res, threads);
            }
        } else {
            read_tin(tin, names, res, threads);
        }
        if (put_back_rebuilt_points(m, skipped_points, kept_points))
            res.tin_corners = {};
    }
    point_pieces.clear();

    read_sign_lists(g, m);
    read_areas(g, m, true);
    read_relief(g, m);
    read_draw_elements(g, m);
    read_overrides(g, m);
    read_hidden_keys(g, m);
    read_label_offsets(g, m);
    read_grid_nodes(g, m);
    read_areas(g, m, false);
    relink_areas(m);
    read_structural_lines(g, m);
    if (large.contours) {
        auto pieces = contour_pieces.get();
        for (auto& pc : pieces)
            for (auto& c : pc)
                m.elevation_contours.push_back(std::move(c));
        res.has_contour_lines = !m.elevation_contours.empty();
    } else {
        read_contour_lines(g, res);
    }
    read_view_settings(vs, m);
}

// One ordinary parse of the whole text.
ReadResult read_whole(const char* text, std::size_t size, const QString& file_folder, const ReadProgress& progress)
{
    rapidjson::Document doc;
    doc.Parse<json_value::kParseFlags>(text, size);
    if (doc.HasParseError())
        fail(QStringLiteral("%1 (offset %2)")
                 .arg(QString::fromUtf8(rapidjson::GetParseError_En(doc.GetParseError())))
                 .arg(doc.GetErrorOffset()));
    ReadResult res;
    read_model(doc, LargeArrays{}, file_folder, progress, res);
    return res;
}

const std::vector<std::string_view>& large_array_keys()
{
    static const std::vector<std::string_view> keys = {"points", "tin_triangles", "contour_lines"};
    return keys;
}

// The large arrays of graphics, by key index, where the writer's layout shows them and
// they are long enough to be worth reading in runs; `cut` lists them in file order.
struct LargeCut {
    std::vector<std::optional<layout::ArrayExtent>> found;
    std::vector<std::pair<layout::ArrayExtent, std::size_t>> cut;
};

// The arrays found long enough to be read in runs, or nothing.
std::optional<LargeCut> large_cut(std::vector<std::optional<layout::ArrayExtent>> found)
{
    LargeCut c;
    c.found = std::move(found);
    for (std::size_t j = 0; j < c.found.size(); ++j)
        if (c.found[j] && c.found[j]->close - c.found[j]->open >= parallel_array_threshold_bytes)
            c.cut.emplace_back(*c.found[j], j);
        else
            c.found[j].reset();
    if (c.cut.empty())
        return std::nullopt;
    std::sort(c.cut.begin(), c.cut.end(),
              [](const auto& a, const auto& b) { return a.first.open < b.first.open; });
    return c;
}

// The large arrays of a text in memory: by a walk that crosses them unread (`skip`), or
// by a scan of every line.
std::optional<LargeCut> find_large_arrays(const char* text, std::size_t size, bool skip = true)
{
    if (size < parallel_array_threshold_bytes)
        return std::nullopt; // no array can be large enough
    if (skip)
        if (auto found = layout::find_graphics_arrays_skipping(text, size, large_array_keys(), kElementIndent))
            return large_cut(std::move(*found));
    return large_cut(layout::find_graphics_arrays(text, size, large_array_keys(), reader_threads()));
}

bool same_cut(const std::optional<LargeCut>& a, const std::optional<LargeCut>& b)
{
    if (!a || !b)
        return !a && !b;
    if (a->cut.size() != b->cut.size())
        return false;
    for (std::size_t i = 0; i < a->cut.size(); ++i)
        if (a->cut[i].first.open != b->cut[i].first.open || a->cut[i].first.close != b->cut[i].first.close ||
            a->cut[i].second != b->cut[i].second)
            return false;
    return true;
}

// The document with each cut array replaced by a marker, parsed; the markers are
// checked and their arrays left empty. False when the text does not fit.
// append(from, to, out) appends bytes [from, to) of the text to out.
template <typename Append>
bool parse_rest(std::size_t size, const LargeCut& c, rapidjson::Document& doc, Append&& append)
{
    const auto& keys = large_array_keys();
    // A marker the file cannot foresee: a control character and a random number.
    const QByteArray nonce = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    auto marker = [&](std::size_t j) { return "\x01" + nonce.toStdString() + "#" + std::to_string(j); };
    std::string rest;
    std::size_t at = 0;
    for (const auto& [a, j] : c.cut) {
        if (!append(at, a.open + 1, rest))
            return false;
        rest.append("\"\\u0001" + nonce.toStdString() + "#" + std::to_string(j) + "\"");
        at = a.close;
    }
    if (!append(at, size, rest))
        return false;
    doc.Parse<json_value::kParseFlags>(rest.data(), rest.size());
    if (doc.HasParseError() || !doc.IsObject())
        return false;
    const auto g = doc.FindMember("graphics");
    if (g == doc.MemberEnd() || !g->value.IsObject())
        return false;
    for (const auto& [a, j] : c.cut) {
        const auto it = g->value.FindMember(keys[j].data());
        if (it == g->value.MemberEnd() || !it->value.IsArray() || it->value.Size() != 1 ||
            !it->value[0].IsString() || it->value[0].GetString() != marker(j))
            return false;
        it->value.SetArray(); // read from the runs instead
    }
    return true;
}

bool parse_rest(const char* text, std::size_t size, const LargeCut& c, rapidjson::Document& doc)
{
    return parse_rest(size, c, doc, [text](std::size_t from, std::size_t to, std::string& out) {
        out.append(text + from, to - from);
        return true;
    });
}

// The model from the rest's tree and the large arrays' runs.
ReadResult read_cut_model(const rapidjson::Document& doc, const LargeCut& c, LargeArrays& large,
                          const QString& file_folder, const ReadProgress& progress)
{
    large.points = c.found[0];
    large.tin = c.found[1];
    large.contours = c.found[2];
    ReadResult res;
    res.read_in_pieces = true;
    read_model(doc, large, file_folder, progress, res);
    return res;
}

// The large arrays read in parallel runs, the rest of the document as one tree in
// which each of them stands as a marker. Empty when the text does not have the
// writer's layout, or anything in it is faulty: the caller then reads it whole, which
// gives the authoritative result or error.
std::optional<ReadResult> read_cut_in_pieces(const char* text, std::size_t size, const std::optional<LargeCut>& c,
                                             const QString& file_folder, const ReadProgress& progress)
{
    if (!c)
        return std::nullopt;
    try {
        rapidjson::Document doc;
        if (!parse_rest(text, size, *c, doc))
            return std::nullopt;
        const RunText src(text);
        const unsigned threads = reader_threads();
        LargeArrays large;
        large.src = &src;
        for (auto [a, starts] : {std::pair{c->found[0], &large.point_starts}, std::pair{c->found[1], &large.tin_starts},
                                 std::pair{c->found[2], &large.contour_starts}})
            if (a)
                *starts = memory_starts(text, *a, threads);
        return read_cut_model(doc, *c, large, file_folder, progress);
    } catch (const LayoutMismatch&) {
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<ReadResult> read_in_pieces(const char* text, std::size_t size, const QString& file_folder,
                                         const ReadProgress& progress)
{
    const std::optional<LargeCut> quick = find_large_arrays(text, size, true);
    if (auto r = read_cut_in_pieces(text, size, quick, file_folder, progress))
        return r;
    // The walk's probes may have been misled by an unusual text that every line's scan
    // still reads in runs.
    const std::optional<LargeCut> full = find_large_arrays(text, size, false);
    if (same_cut(quick, full))
        return std::nullopt;
    return read_cut_in_pieces(text, size, full, file_folder, progress);
}

#ifdef Q_OS_UNIX
// The file's top-level lines and, per block, the first element start, found by reading
// the file in blocks on several threads (each block read into a buffer that the next
// one reuses).
struct FileLayout {
    std::vector<layout::StructureLine> lines;
    std::vector<std::size_t> element_starts; // increasing
};

FileLayout scan_file(const RunText& src, std::size_t size, unsigned threads)
{
    const std::size_t block = std::clamp<std::size_t>(parallel_array_threshold_bytes / 2, 64, 2u << 20);
    const std::size_t blocks = (size + block - 1) / block;
    std::vector<std::vector<layout::StructureLine>> lines(blocks);
    std::vector<std::size_t> first(blocks, std::size_t(-1));
    parallel_tasks(blocks, threads, [&](std::size_t k) {
        const std::size_t b = k * block, e = std::min(size, b + block);
        src.with(b, std::min(size, e + layout::kBlockOverlap), 0, [&](const char* text, const char*, const char*) {
            layout::scan_block(text, b, e, size, kElementIndent, lines[k], first[k]);
        });
    });
    FileLayout out;
    for (std::size_t k = 0; k < blocks; ++k) {
        for (auto& l : lines[k])
            out.lines.push_back(std::move(l));
        if (first[k] != std::size_t(-1))
            out.element_starts.push_back(first[k]);
    }
    return out;
}

// Run starts of an array from the file's element starts.
std::vector<std::size_t> file_starts(const FileLayout& f, const layout::ArrayExtent& a)
{
    std::vector<std::size_t> starts{a.open + 1};
    // Not the first element itself: the run before it would hold only its indent.
    auto it = std::upper_bound(f.element_starts.begin(), f.element_starts.end(), a.open + 64);
    for (; it != f.element_starts.end() && *it < a.close; ++it)
        starts.push_back(*it);
    return starts;
}

// read_in_pieces straight from the open file fd of `size` bytes, the runs read as they
// are parsed; the same result, or empty where read_in_pieces would be.
std::optional<ReadResult> read_file_in_pieces(int fd, std::size_t size, const QString& file_folder,
                                              const ReadProgress& progress)
{
    if (size < parallel_array_threshold_bytes)
        return std::nullopt;
    try {
        char bom[3] = {};
        if (size >= 3 && (!RunText::read_range(fd, bom, 0, 3) || std::memcmp(bom, "\xEF\xBB\xBF", 3) == 0))
            return std::nullopt; // refused by the whole read
        const RunText src(fd);
        const unsigned threads = reader_threads();
        const FileLayout f = scan_file(src, size, threads);
        const std::optional<LargeCut> c = large_cut(layout::find_graphics_arrays(f.lines, large_array_keys()));
        if (!c)
            return std::nullopt;
        rapidjson::Document doc;
        const bool rest = parse_rest(size, *c, doc, [fd](std::size_t from, std::size_t to, std::string& out) {
            const std::size_t at = out.size();
            out.resize(at + (to - from));
            return RunText::read_range(fd, out.data() + at, from, to);
        });
        if (!rest)
            return std::nullopt;
        LargeArrays large;
        large.src = &src;
        for (auto [a, starts] : {std::pair{c->found[0], &large.point_starts}, std::pair{c->found[1], &large.tin_starts},
                                 std::pair{c->found[2], &large.contour_starts}})
            if (a)
                *starts = file_starts(f, *a);
        ReadResult res = read_cut_model(doc, *c, large, file_folder, progress);
        res.from_file = true;
        return res;
    } catch (const LayoutMismatch&) {
    } catch (const std::exception&) {
    }
    return std::nullopt;
}
#endif

// One run of a large array, from an element start to the next run's start (or the
// closing ']'), parsed as an array of its own. False when it is not a whole, non-empty
// list of elements: the split fell inside an element, or the text is faulty.
bool cut_run(const char* text, std::size_t from, std::size_t to, bool last, PiecedDocument::Run& run)
{
    const char* b = layout::skip_ws(text + from, text + to);
    const char* e = text + to;
    while (e > b && (e[-1] == ' ' || e[-1] == '\n' || e[-1] == '\r' || e[-1] == '\t'))
        --e;
    if (!last) {
        if (e == b || e[-1] != ',')
            return false;
        --e;
    }
    if (e == b)
        return false;
    run.text.reserve(static_cast<std::size_t>(e - b) + 3);
    run.text.push_back('[');
    run.text.append(b, e);
    run.text.append("]");
    return true;
}

bool parse_run(PiecedDocument::Run& run)
{
    run.doc.ParseInsitu<json_value::kParseFlags>(run.text.data());
    return !run.doc.HasParseError() && run.doc.IsArray();
}

// The array's runs with their own texts, not parsed yet.
bool cut_array_runs(const char* text, const layout::ArrayExtent& a, std::deque<PiecedDocument::Run>& runs)
{
    const unsigned threads = reader_threads();
    const std::size_t run_bytes = std::max<std::size_t>(1, parallel_array_threshold_bytes / 16);
    const std::size_t want = std::max<std::size_t>(1, std::min<std::size_t>(threads * 8, (a.close - a.open) / run_bytes));
    const std::vector<std::size_t> starts = layout::split_points(text, a, kElementIndent, want);
    const std::size_t first = runs.size();
    runs.resize(first + starts.size());
    std::vector<char> ok(starts.size(), 0);
    parallel_tasks(starts.size(), threads, [&](std::size_t k) {
        const bool last = k + 1 == starts.size();
        ok[k] = cut_run(text, starts[k], last ? a.close : starts[k + 1], last, runs[first + k]);
    });
    return std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; });
}

} // namespace

bool parse_document_in_pieces(const char* text, std::size_t size, PiecedDocument& out,
                              const std::function<void()>& text_read)
{
    const std::optional<LargeCut> c = find_large_arrays(text, size);
    if (!c || !parse_rest(text, size, *c, out.doc))
        return false;
    std::vector<std::size_t> firsts;
    for (const auto& cut : c->cut) {
        firsts.push_back(out.runs.size());
        if (!cut_array_runs(text, cut.first, out.runs))
            return false;
    }
    firsts.push_back(out.runs.size());
    // Every value is read from the runs' texts and the rest's tree from here on.
    if (text_read)
        text_read();
    std::vector<char> ok(out.runs.size(), 0);
    parallel_tasks(out.runs.size(), reader_threads(), [&](std::size_t k) { ok[k] = parse_run(out.runs[k]); });
    if (!std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; }))
        return false;
    rapidjson::Value& g = out.doc["graphics"];
    auto& alloc = out.doc.GetAllocator();
    for (std::size_t i = 0; i < c->cut.size(); ++i) {
        rapidjson::Value& arr = g[large_array_keys()[c->cut[i].second].data()];
        std::size_t n = 0;
        for (std::size_t k = firsts[i]; k < firsts[i + 1]; ++k)
            n += out.runs[k].doc.Size();
        arr.Reserve(static_cast<rapidjson::SizeType>(n), alloc);
        // Moved, not copied: the values stay in their run's pool and text.
        for (std::size_t k = firsts[i]; k < firsts[i + 1]; ++k)
            for (rapidjson::Value& v : out.runs[k].doc.GetArray())
                arr.PushBack(v, alloc);
    }
    return true;
}

std::size_t parallel_array_threshold_bytes = 4u << 20;

ReadResult read_project_document(const char* text, std::size_t size, const QString& file_folder,
                                 const ReadProgress& progress)
{
    if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
        fail(QStringLiteral("Unexpected UTF-8 BOM at the start of the file"));
    if (auto r = read_in_pieces(text, size, file_folder, progress))
        return std::move(*r);
    return read_whole(text, size, file_folder, progress);
}

ReadResult read_project_document(const QByteArray& text, const QString& file_folder)
{
    return read_project_document(text.constData(), static_cast<std::size_t>(text.size()), file_folder);
}


namespace {

// The document of a mapped file. A file cut short while it is read shows zeros past the
// cut, which the parsers refuse; either way it is refused as changed.
ReadResult read_mapped(const MappedFile& map, const QString& file_folder, const ReadProgress& progress)
{
    const ProjectReadError changed("the file changed while it was read");
    ReadResult r;
    try {
        r = read_project_document(map.data(), map.size(), file_folder, progress);
    } catch (const ProjectReadError&) {
        if (map.changed())
            throw changed;
        throw;
    }
    if (map.changed())
        throw changed;
    r.from_file = r.read_in_pieces;
    return r;
}

} // namespace

ReadResult read_project_file(const QString& path, const ReadProgress& progress)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ProjectReadError(f.errorString().toStdString());
    const qint64 size = f.size();
    if (size < 0 || static_cast<quint64>(size) >= static_cast<quint64>(std::numeric_limits<std::size_t>::max() / 2))
        throw ProjectReadError(QStringLiteral("the file is too large").toStdString());
    const std::size_t n = static_cast<std::size_t>(size);
#ifdef Q_OS_UNIX
    // A large file is read where the page cache holds it, not copied out first.
    if (f.handle() >= 0 && n >= parallel_array_threshold_bytes)
        if (std::unique_ptr<MappedFile> map = MappedFile::map(f.handle(), n)) {
            ReadResult r = read_mapped(*map, QFileInfo(path).absolutePath(), progress);
            // Nothing read points into the mapping; taking down the page tables of a
            // file of gigabytes kept Open's caller waiting some tens of milliseconds.
            std::thread([m = std::move(map)]() mutable { m.reset(); }).detach();
            return r;
        }
    // A file in the writer's layout is read run by run as it is parsed; any other is
    // read whole below.
    if (f.handle() >= 0)
        if (auto r = read_file_in_pieces(f.handle(), n, QFileInfo(path).absolutePath(), progress))
            return std::move(*r);
#endif
    const std::unique_ptr<FileTextBuffer> buf = read_file_text(f, n);
    f.close();
    return read_project_document(buf->get(), n, QFileInfo(path).absolutePath(), progress);
}

std::unique_ptr<FileTextBuffer> read_file_text(QFile& f, std::size_t n)
{
    // Not value-initialised: every byte is read into it. Fresh memory is expensive to
    // touch the first time, so large files are read by several threads at once.
    auto buf = std::make_unique<FileTextBuffer>(n);
    std::size_t got = 0;
#ifdef Q_OS_UNIX
    const int fd = f.handle();
    if (fd >= 0 && n >= (64u << 20)) {
        const std::size_t parts = std::min<std::size_t>(reader_threads(), n >> 24);
        got = pread_in_parts(fd, buf->get(), n, parts, reader_threads());
    } else
#endif
    {
        while (got < n) {
            const qint64 r = f.read(buf->get() + got, static_cast<qint64>(n - got));
            if (r <= 0)
                break;
            got += static_cast<std::size_t>(r);
        }
    }
    if (got != n)
        throw ProjectReadError((f.error() != QFileDevice::NoError ? f.errorString()
                                                                  : QStringLiteral("the file changed while it was read"))
                                   .toStdString());
    (*buf)[n] = '\0';
    return buf;
}

namespace read_values {

const Value& record(const Value& v) { return project::record(v); }
const Value& object_member(const Value& obj, const char* key) { return project::object_member(obj, key); }
const Value& array_member(const Value& obj, const char* key) { return project::array_member(obj, key); }
const Value& member_or_empty(const Value& obj, const char* key) { return member(obj, key, kEmptyObject); }
double number(const Value& obj, const char* key) { return project::number(obj, key); }
QString text(const Value& obj, const char* key) { return project::text(obj, key); }
PointPtr point_record(const Value& v) { return point_from_record(v); }
ElevationContour contour_record(const Value& v) { return contour_from_record(v); }
ReliefStroke stroke_record(const Value& v)
{
    const std::optional<ReliefStroke> k = stroke_coords(v);
    if (!k)
        fail(QStringLiteral("a stroke is neither an object nor four numbers"));
    return *k;
}
std::vector<TalusCircle> talus_circles(const Value& r)
{
    std::vector<TalusCircle> out;
    read_circles(r, out, "x", "y", "radius");
    return out;
}
std::vector<ReliefCircle> relief_circles(const Value& r)
{
    std::vector<ReliefCircle> out;
    read_circles(r, out, "e", "n", "r");
    return out;
}

} // namespace read_values

} // namespace project
