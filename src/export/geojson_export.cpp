/*
 * Turns a survey project into a GeoJSON FeatureCollection and streams it to disk.
 * export_model_to_geojson runs the layer functions one after another; they build coordinate values
 * and pass them to add_feature, which checks, rounds and flattens them into the exporter's feature
 * list. Nothing is written until that list is complete. write_document then emits the collection,
 * with worker threads spelling batches of features as text while the calling thread passes them on
 * in order. Flattening and emitting must agree on the nesting depth that geometry_depth gives for
 * a type, because the flat arrays don't record it.
 */
#include "export/geojson_export.h"

#include "app/autosave_document.h"
#include "canvas/annotation_layout.h"
#include "canvas/element_geometry.h"
#include "model/element_keys.h"
#include "model/json_emitter.h"
#include "model/numbers.h"
#include "project/project.h"

#include <QSaveFile>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif

#include <charconv>
#include <cmath>
#include <exception>
#include <algorithm>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ek = element_keys;
namespace eg = element_geometry;

namespace {

bool is_number(const DataValue& v) { return v.is_number(); }

// round_decimals without its text round trip: the same correctly rounded fixed digits,
// read straight back.
double rounded_fixed(double v, int n)
{
    // Fast path: v * 10^n rounded to an integer m, then m / 10^n, is the same double as
    // the text round trip whenever m is exact. The product's exact error (fma) can only
    // move the rounding when the product lies within it of a half: those go the long way.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11};
    // With v = 12.3456784 and n = 6, p is about 12345678.4, m is 12345678 and off is about 0.4,
    // well away from a half, so m / 1e6 is returned. With v = 0.5 and n = 0, off is exactly 0.5
    // and the text route decides.
    if (n >= 0 && n <= 11 && std::fabs(v) < 1e15) {
        const double scale = kPow10[n];
        const double p = v * scale;
        if (std::fabs(p) < 4.0e15) {
            const double err = std::fma(v, scale, -p);
            const double m = std::nearbyint(p);
            const double off = std::fabs(p - m);
            if (std::fabs(off - 0.5) > 1e-3 + std::fabs(err) * 2.0)
                return m / scale;
        }
    }
    // The limit on n keeps the text inside buf: the largest double has 309 integer digits, and
    // with a sign, a point and 40 decimals that makes 351 characters, below 400. Infinities, NaN
    // and a negative n are left to round_decimals.
    if (!std::isfinite(v) || n < 0 || n > 40)
        return round_decimals(v, n);
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, n);
    double out = 0.0;
    if (res.ec != std::errc() || std::from_chars(buf, res.ptr, out).ec != std::errc())
        return round_decimals(v, n);
    return out;
}

// A pair, or a list of at least two numbers.
bool is_position(const DataValue& v)
{
    // A pair is a type of its own and not a list, so it has to be tested before the list branch.
    if (v.is_pair())
        return is_number(v.first()) && is_number(v.second());
    if (!v.is_list() || v.as_list().size() < 2)
        return false;
    // Numbers past the third are checked too, although flatten stores just the first three; one
    // non-numeric entry rejects the position.
    for (const DataValue& x : v.as_list())
        if (!is_number(x))
            return false;
    return true;
}

// True for a list of at least min_count items that are all positions. A line asks for 2 and a
// polygon ring for 3; one bad item rejects the whole list.
bool positions(const DataValue& v, std::size_t min_count)
{
    if (!v.is_list() || v.as_list().size() < min_count)
        return false;
    for (const DataValue& p : v.as_list())
        if (!is_position(p))
            return false;
    return true;
}

// The coordinates of one polygon: a non-empty list of rings. One ring with fewer than three
// positions rejects the polygon as a whole.
bool rings(const DataValue& v)
{
    if (!v.is_list() || v.as_list().empty())
        return false;
    for (const DataValue& r : v.as_list())
        if (!positions(r, 3))
            return false;
    return true;
}

// Recurses through lists, pairs and maps, so nested property values keep their structure. JSON has
// no pair, so a pair becomes an array of two.
void emit_value(JsonEmitter& out, const DataValue& v)
{
    switch (v.type()) {
    case DataValue::Type::Null:
        out.null();
        break;
    case DataValue::Type::Bool:
        out.value(v.as_bool());
        break;
    case DataValue::Type::Int:
        out.value(v.as_int());
        break;
    case DataValue::Type::Real:
        out.value(v.as_real());
        break;
    case DataValue::Type::Text:
        out.value(v.as_text());
        break;
    case DataValue::Type::Pair:
        out.begin_array();
        emit_value(out, v.first());
        emit_value(out, v.second());
        out.end_array();
        break;
    case DataValue::Type::List:
        out.begin_array();
        for (const DataValue& x : v.as_list())
            emit_value(out, x);
        out.end_array();
        break;
    case DataValue::Type::Map:
        out.begin_object();
        for (const auto& [k, x] : v.as_map()) {
            out.key(k);
            emit_value(out, x);
        }
        out.end_object();
        break;
    }
}

// Number of list levels above a single position. The last case serves MultiPolygon but also takes
// in unknown names, so the type must be checked elsewhere: add_feature validates it first and
// add_flat_feature rejects it by shape.
int geometry_depth(const QString& type)
{
    if (type == QLatin1String("Point"))
        return 0;
    if (type == QLatin1String("LineString"))
        return 1;
    return type == QLatin1String("Polygon") ? 2 : 3;
}

// Appends the rounded numbers of checked coordinates to the feature: a position (a pair,
// or the first three numbers of a list) at depth 0, a list of depth - 1 items above.
void flatten(const DataValue& c, int depth, int precision, GeoJSONExporter::Feature& f)
{
    // The accessors here rely on _validate_coordinates having passed for the same geometry type;
    // the depth alone decides whether c is read as a position or as a list.
    if (depth == 0) {
        if (c.is_pair()) {
            f.values.push_back(rounded_fixed(c.first().to_double(), precision));
            f.values.push_back(rounded_fixed(c.second().to_double(), precision));
            f.dims.push_back(2);
            return;
        }
        const DataList& l = c.as_list();
        const std::size_t m = std::min<std::size_t>(3, l.size());
        for (std::size_t i = 0; i < m; ++i)
            f.values.push_back(rounded_fixed(l[i].to_double(), precision));
        f.dims.push_back(static_cast<std::uint8_t>(m));
        return;
    }
    const DataList& l = c.as_list();
    // A list's length is stored before those of its children, which is the order the readers
    // consume them in. A polygon with one ring of four 3D points gives sizes {1, 4}, dims {3, 3,
    // 3, 3} and 12 values.
    f.sizes.push_back(static_cast<std::uint32_t>(l.size()));
    for (const DataValue& x : l)
        flatten(x, depth - 1, precision, f);
}

// Read offsets into a feature's values, dims and sizes. One cursor is passed by reference through
// the whole recursion, so each sibling starts where the one before it ended; a walk has to begin
// with a fresh one.
struct FlatCursor {
    std::size_t value = 0, position = 0, size = 0;
};

// Reads the arrays in the order flatten filled them, so a change to the storage order there must
// be made here and in unflatten as well. The depth has to be the one used for flattening.
void emit_flat(JsonEmitter& out, const GeoJSONExporter::Feature& f, int depth, FlatCursor& at)
{
    out.begin_array();
    if (depth == 0) {
        for (int i = f.dims[at.position++]; i > 0; --i)
            out.value(f.values[at.value++]);
    } else {
        for (std::uint32_t n = f.sizes[at.size++]; n > 0; --n)
            emit_flat(out, f, depth - 1, at);
    }
    out.end_array();
}

// The same walk as emit_flat, but building nested lists. A position that came in as a pair comes
// back as a list of two numbers.
DataValue unflatten(const GeoJSONExporter::Feature& f, int depth, FlatCursor& at)
{
    DataList out;
    if (depth == 0) {
        for (int i = f.dims[at.position++]; i > 0; --i)
            out.emplace_back(f.values[at.value++]);
    } else {
        const std::uint32_t n = f.sizes[at.size++];
        out.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            out.push_back(unflatten(f, depth - 1, at));
    }
    return DataValue(std::move(out));
}

} // namespace

// Rebuilds the nested form from the stored numbers, so the result is already rounded and holds at
// most three numbers per position, whatever was passed to add_feature.
DataValue GeoJSONExporter::Feature::coordinates() const
{
    FlatCursor at;
    return unflatten(*this, geometry_depth(geometry_type), at);
}

GeoJSONExporter::GeoJSONExporter(std::optional<QString> author_, int precision, std::optional<QString> crs_)
    : author(std::move(author_)), coordinate_precision(precision), crs(std::move(crs_))
{
}

// Chooses the shape check by geometry type; an unsupported type is refused. An exception thrown
// while reading the value counts as invalid rather than reaching the caller.
bool GeoJSONExporter::_validate_coordinates(const QString& type, const DataValue& c) const
{
    try {
        if (type == QLatin1String("Point"))
            return is_position(c);
        if (type == QLatin1String("LineString"))
            return positions(c, 2);
        if (type == QLatin1String("Polygon"))
            return rings(c);
        if (type == QLatin1String("MultiPolygon")) {
            if (!c.is_list() || c.as_list().empty())
                return false;
            for (const DataValue& poly : c.as_list())
                if (!rings(poly))
                    return false;
            return true;
        }
    } catch (...) {
    }
    return false;
}

// Rounds like flatten but keeps the nesting. It needs no geometry type: the recursion stops at the
// first level that looks like a position, so [1, 2, 3, 4] becomes [1, 2, 3]. A value that is
// neither a position nor a list turns into an empty list.
DataValue GeoJSONExporter::_normalize_coordinates(const DataValue& c) const
{
    if (is_position(c)) {
        DataList out;
        if (c.is_pair()) {
            out.reserve(2);
            out.emplace_back(rounded_fixed(c.first().to_double(), coordinate_precision));
            out.emplace_back(rounded_fixed(c.second().to_double(), coordinate_precision));
        } else {
            const DataList& l = c.as_list();
            const std::size_t m = std::min<std::size_t>(3, l.size());
            out.reserve(m);
            for (std::size_t i = 0; i < m; ++i)
                out.emplace_back(rounded_fixed(l[i].to_double(), coordinate_precision));
        }
        return DataValue(std::move(out));
    }
    DataList out;
    if (c.is_list()) {
        out.reserve(c.as_list().size());
        for (const DataValue& x : c.as_list())
            out.push_back(_normalize_coordinates(x));
    }
    return DataValue(std::move(out));
}

namespace {

// "layer" first, then "type" and "name" when given, then the caller's own (a key already
// there keeps its place).
DataMap feature_properties(const QString& layer, const QString* type_name, const QString* name,
                           const DataMap& properties)
{
    DataMap out;
    out.set(QStringLiteral("layer"), layer);
    // Empty strings are treated like absent ones, so the output carries no blank "type" or "name"
    // from these arguments.
    if (type_name && !type_name->isEmpty())
        out.set(QStringLiteral("type"), *type_name);
    if (name && !name->isEmpty())
        out.set(QStringLiteral("name"), *name);
    for (const auto& [k, v] : properties)
        out.set(k, v);
    return out;
}

} // namespace

// Returns false, with the list of features unchanged, when the coordinates don't fit the type or
// something throws. The feature is built in a local and appended as the last step, so a
// half-filled one never gets into the list.
bool GeoJSONExporter::add_feature(const QString& geometry_type, const DataValue& coordinates, const QString& layer,
                                  const std::optional<QString>& type_name, const std::optional<QString>& name,
                                  const DataMap& properties)
{
    try {
        if (!_validate_coordinates(geometry_type, coordinates))
            return false;
        Feature f{geometry_type, {}, {}, {}, DataMap()};
        flatten(coordinates, geometry_depth(geometry_type), coordinate_precision, f);
        f.properties = feature_properties(layer, type_name ? &*type_name : nullptr, name ? &*name : nullptr, properties);
        features.push_back(std::move(f));
        return true;
    } catch (...) {
        return false;
    }
}

// Shortcut for coordinates already laid out as x, y, z triples: xyz must hold 3 * positions
// doubles. It handles a point, a line or a polygon of a single ring; a MultiPolygon is refused
// because its ring sizes can't be told from one count.
bool GeoJSONExporter::add_flat_feature(const QString& geometry_type, const double* xyz, std::size_t positions,
                                       const QString& layer, const QString& type_name, const DataMap& properties)
{
    try {
        const int depth = geometry_depth(geometry_type);
        const bool shaped = geometry_type == QLatin1String("Point") ? positions == 1
                            : geometry_type == QLatin1String("LineString") ? positions >= 2
                            : geometry_type == QLatin1String("Polygon") && positions >= 3;
        // The count is stored in sizes as a 32-bit number, so a larger one is refused instead of
        // being cut short.
        if (!shaped || positions > UINT32_MAX)
            return false;
        Feature f{geometry_type, {}, {}, {}, DataMap()};
        f.values.reserve(3 * positions);
        for (std::size_t i = 0; i < 3 * positions; ++i)
            f.values.push_back(rounded_fixed(xyz[i], coordinate_precision));
        f.dims.assign(positions, 3);
        // Must match the order in which flatten writes sizes, outer list first. A polygon ring of
        // 5 positions gives sizes {1, 5}, five dims of 3 and 15 values.
        if (depth == 2)
            f.sizes.push_back(1);
        if (depth >= 1)
            f.sizes.push_back(static_cast<std::uint32_t>(positions));
        f.properties = feature_properties(layer, &type_name, nullptr, properties);
        features.push_back(std::move(f));
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

// Reads the feature without changing it and starts its own cursor, so several threads can lay out
// features of the same list, each with its own emitter.
void emit_feature(JsonEmitter& out, const GeoJSONExporter::Feature& f)
{
    out.begin_object();
    out.key("type");
    out.value(QStringLiteral("Feature"));
    out.key("geometry");
    out.begin_object();
    out.key("type");
    out.value(f.geometry_type);
    out.key("coordinates");
    FlatCursor at;
    emit_flat(out, f, geometry_depth(f.geometry_type), at);
    out.end_object();
    out.key("properties");
    out.begin_object();
    for (const auto& [k, v] : f.properties) {
        out.key(k);
        emit_value(out, v);
    }
    out.end_object();
    out.end_object();
}

// Lays out batches of features as elements of the collection's array at its depth, each
// batch's text beginning with the separator the array puts before an element.
class FeatureBatches {
public:
    FeatureBatches() : e_(2)
    {
        e_.begin_object();
        e_.key("features");
        e_.begin_array();
        // The null stands in for an earlier element, so that even the first feature laid out gets
        // a separator before it. The swap then discards this opening text while the emitter stays
        // inside the array.
        e_.null();
        std::string before;
        e_.swap_text(before);
    }
    // The text of features [begin, end) into `into`, whose old buffer is taken for the next.
    void lay_out(const std::vector<GeoJSONExporter::Feature>& features, std::size_t begin, std::size_t end,
                 std::string& into)
    {
        for (std::size_t i = begin; i < end; ++i)
            emit_feature(e_, features[i]);
        e_.swap_text(into);
    }

private:
    JsonEmitter e_;
};

// Spelling some 10^7 numbers is most of the work: batches of features are laid out on a
// few threads into a ring of buffers while this thread hands the finished ones to `put`
// in order, so the layout goes on while the file is written.
void put_features_in_order(const std::vector<GeoJSONExporter::Feature>& features, const JsonEmitter::Sink& put)
{
    constexpr std::size_t kBatch = 512;
    // Rounds up: 1025 features make (1025 + 511) / 512 = 3 batches, the last with one feature.
    // With no features there are 0 batches, and the workers return at once.
    const std::size_t n = features.size(), batches = (n + kBatch - 1) / kBatch;
    // hardware_concurrency may return 0 when the count is unknown, hence the lower bound of 1.
    // Eight cores give 4 workers and a ring of 8 slots, which also limits how much finished text
    // waits in memory.
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    const std::size_t ring = 2 * workers;
    // A ring slot. The batch number tells the writer whose text is in it; SIZE_MAX matches no
    // batch, so an unfilled slot is never taken for a finished one.
    struct DoneBatch {
        std::string text;
        std::size_t batch = SIZE_MAX;
    };
    std::vector<DoneBatch> done_batches(ring);
    std::mutex m;
    std::condition_variable cv;
    // next is the first batch not yet claimed and written counts those handed to put. Both, like
    // stop, failed and the slots' batch numbers, are shared between the threads and changed under
    // m.
    std::size_t next = 0, written = 0;
    bool stop = false;
    std::exception_ptr failed;
    auto work = [&] {
        try {
            FeatureBatches layout;
            std::string buffer;
            for (;;) {
                std::size_t i = 0;
                {
                    std::unique_lock<std::mutex> lock(m);
                    if (stop || next >= batches)
                        return;
                    // With a ring of 8, batch 8 shares slot 0 with batch 0, so its worker waits
                    // until written is at least 1. Claiming in ascending order means the batch the
                    // writer needs next is already claimed before any later one.
                    i = next++;
                    // The batch's slot is free once the batch a ring before it is written.
                    cv.wait(lock, [&] { return stop || written + ring > i; });
                    if (stop)
                        return;
                }
                // Done without the lock, since this is the slow part and the workers would
                // otherwise take turns. The buffer belongs to this worker alone.
                layout.lay_out(features, i * kBatch, std::min(n, (i + 1) * kBatch), buffer);
                {
                    std::lock_guard<std::mutex> lock(m);
                    // The swap hands over the text without copying and gives the worker the slot's
                    // old buffer to reuse. Text and number change under one lock, so a writer that
                    // sees number i also sees the complete text.
                    done_batches[i % ring].text.swap(buffer);
                    done_batches[i % ring].batch = i;
                }
                // The writer and the workers wait on the same condition variable for different
                // things; waking just one could pick a thread that can't go on yet.
                cv.notify_all();
            }
        } catch (...) {
            // An exception leaving a thread function would end the program, so it is stored for
            // the calling thread. The first one is kept, and stop makes the other workers give up.
            std::lock_guard<std::mutex> lock(m);
            if (!failed)
                failed = std::current_exception();
            stop = true;
            cv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    // Has to run on each way out once threads exist: they use the locals of this function, and
    // destroying a joinable std::thread calls std::terminate. After a normal run the stop flag
    // changes nothing, because no batch is left to claim.
    auto stop_and_join = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_all();
        for (std::thread& t : pool)
            t.join();
    };
    try {
        for (std::size_t w = 0; w < workers; ++w)
            pool.emplace_back(work);
    } catch (...) {
        // If the system refuses further threads, the ones already started do the work. It is an
        // error only when there are none, because nobody would then fill the slots.
        if (pool.empty())
            throw;
    }
    try {
        for (std::size_t i = 0; i < batches; ++i) {
            const DoneBatch& s = done_batches[i % ring];
            {
                std::unique_lock<std::mutex> lock(m);
                // A batch that is already finished is still written after a failure elsewhere; the
                // loop ends at the first one that isn't there.
                cv.wait(lock, [&] { return s.batch == i || failed; });
                if (s.batch != i)
                    break;
            }
            // Each batch starts with the separator that follows an earlier element. Batch 0 has
            // none before it, so its text is cut to begin at the first brace.
            const std::size_t skip = i == 0 ? s.text.find('{') : 0;
            // The slot can be read here without the lock: the next batch to use it is i + ring,
            // whose worker waits until written exceeds i, and written is raised only after put
            // returns.
            put(s.text.data() + skip, s.text.size() - skip);
            {
                std::lock_guard<std::mutex> lock(m);
                ++written;
            }
            cv.notify_all();
        }
    } catch (...) {
        // put may throw, and the workers must be joined before the exception leaves and the data
        // they refer to goes away.
        stop_and_join();
        throw;
    }
    stop_and_join();
    if (failed)
        std::rethrow_exception(failed);
}

} // namespace

void GeoJSONExporter::write_document(JsonEmitter& out) const
{
    out.begin_object();
    out.key("type");
    out.value(QStringLiteral("FeatureCollection"));
    out.key("features");
    out.begin_array();
    // The feature texts bypass this emitter's own formatting. FeatureBatches opens the same object
    // and array with the same indent of 2, so a change to the nesting or indent here needs the
    // same change there.
    out.raw_elements(features.size(), [&](const JsonEmitter::Sink& put) { put_features_in_order(features, put); });
    out.end_array();
    out.key("metadata");
    out.begin_object();
    out.key("author");
    // An unset author and an empty one both get the default name, whereas crs is written as null
    // when unset.
    out.value(author && !author->isEmpty() ? *author : QStringLiteral("Teskar"));
    out.key("created");
    out.value(autosave_created_now());
    out.key("crs");
    if (crs)
        out.value(*crs);
    else
        out.null();
    out.end_object();
    out.end_object();
}

// Builds the whole text in memory through the same write_document that export_to_file uses, so
// both give the same structure.
QByteArray GeoJSONExporter::document() const
{
    JsonEmitter out(2);
    write_document(out);
    return out.to_bytes();
}

// QSaveFile writes to a temporary file and replaces the target on commit, so a failed export
// leaves an existing file as it was. An exception from the layout threads also ends here as false.
bool GeoJSONExporter::export_to_file(const QString& filepath) const
{
    try {
        QSaveFile file(filepath);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // Streamed in chunks: a large collection is never held as one text.
        bool ok = true;
#ifdef Q_OS_LINUX
        // The pages are handed to the disk as they are written, so that the sync of the
        // commit finds most of them done.
        const int fd = file.handle();
        // started is the offset up to which write-out has been requested, written the number of
        // bytes handed to the file so far.
        qint64 started = 0, written = 0;
#endif
        JsonEmitter out(2, [&](const char* data, std::size_t n) {
            // Once a write fails, ok stays false and the remaining chunks are dropped; the result
            // is looked at after the document has been laid out.
            ok = ok && file.write(data, static_cast<qint64>(n)) == static_cast<qint64>(n);
#ifdef Q_OS_LINUX
            written += static_cast<qint64>(n);
            // Acts after each 8 MiB (8388608 bytes) or more. The flush comes first because bytes
            // still in Qt's buffer are unknown to the kernel. The call starts the write-out
            // without waiting for it, and its result is ignored because the commit doesn't depend
            // on it.
            if (ok && fd >= 0 && written - started >= (qint64(8) << 20) && file.flush()) {
                ::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
                started = written;
            }
#endif
        });
        write_document(out);
        // The emitter may still hold the end of the text, so ok is final only after this.
        out.flush();
        if (!ok) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------
// Model layers

namespace {

DataValue pos(double x, double y, double z) { return DataValue(DataList{DataValue(x), DataValue(y), DataValue(z)}); }

DataValue pos_of(const PointPtr& p)
{
    // Throwing ends the layer being exported, since guarded catches it there. One null point
    // inside a line therefore drops that line and the records after it in the layer.
    if (!p)
        throw std::runtime_error("a point without coordinates");
    return pos(p->east, p->north, p->height);
}

DataValue line_of(const std::vector<PointPtr>& pts)
{
    DataList out;
    for (const PointPtr& p : pts)
        out.push_back(pos_of(p));
    return DataValue(std::move(out));
}

// (east, north, height) of an element position: a pair, or a list whose third entry,
// when there is one, is the height.
std::optional<DataValue> element_pos(const DataValue* v)
{
    const std::optional<QPointF> xy = eg::xy_of(v);
    if (!xy)
        return std::nullopt;
    double z = 0.0;
    // A third entry that isn't a number doesn't reject the position; its height stays 0.
    if (v->is_list() && v->as_list().size() >= 3 && v->as_list()[2].is_number())
        z = v->as_list()[2].to_double();
    return pos(xy->x(), xy->y(), z);
}

// A missing position is the origin; one that is there but is no pair of numbers makes
// the element malformed: it is left out and counted, not drawn to (0, 0).
DataValue element_pos_or_origin(const DataMap& d, const QString& key)
{
    const DataValue* v = d.find(key);
    if (!v || v->is_null())
        return pos(0.0, 0.0, 0.0);
    const std::optional<DataValue> p = element_pos(v);
    if (!p)
        throw std::runtime_error("an element position is not a pair of numbers");
    return *p;
}

double rotation_of(const DataMap& d)
{
    const std::optional<double> r = eg::number_at(d, ek::rotation);
    return r ? *r : 0.0;
}

DataValue two(DataValue a, DataValue b) { return DataValue(DataList{std::move(a), std::move(b)}); }

// Maps one drawing element to at most one feature. Malformed positions throw, and the caller
// counts the element as skipped; an unknown type, a polyline with fewer than two points or a
// circle without a positive radius adds nothing and isn't counted. Coordinates are worked out
// before add_feature is called, so an element that throws leaves no feature behind.
void add_draw_element(const DrawElement& e, GeoJSONExporter& ex)
{
    const DataMap& d = e.data;
    const QString type = e.element_type.isEmpty() ? ek::type_line : e.element_type;
    const QString layer = e.layer.isEmpty() ? QStringLiteral("Draw") : e.layer;
    const QString annotations = QStringLiteral("Annotations");
    DataMap props{{QStringLiteral("element_type"), type}};
    // Must be called before add_feature, which takes the properties as they are at that moment.
    auto text_props = [&] {
        props.set(ek::text, eg::text_at(d, ek::text));
        props.set(ek::rotation, rotation_of(d));
    };
    if (type == ek::type_line) {
        ex.add_feature("LineString", two(element_pos_or_origin(d, ek::p1), element_pos_or_origin(d, ek::p2)), layer,
                       std::nullopt, std::nullopt, props);
    } else if (type == ek::type_polyline) {
        DataList pts;
        // One bad vertex rejects the whole polyline, because leaving it out would silently change
        // the shape.
        for (const DataValue* v : eg::items_of(d.find(ek::points))) {
            const std::optional<DataValue> p = element_pos(v);
            if (!p)
                throw std::runtime_error("a polyline vertex is not a pair of numbers");
            pts.push_back(*p);
        }
        if (pts.size() >= 2)
            ex.add_feature("LineString", DataValue(std::move(pts)), layer, std::nullopt, std::nullopt, props);
    } else if (type == ek::type_circle) {
        const DataValue c = element_pos_or_origin(d, ek::center);
        const double r = eg::number_at(d, ek::radius).value_or(0.0);
        if (r > 0.0) {
            // The centre comes from pos, which makes a list of three reals, so indexes 0 to 2
            // exist and as_real fits.
            const DataList& cl = c.as_list();
            ex.add_feature("Polygon", geojson_circle_polygon(cl[0].as_real(), cl[1].as_real(), cl[2].as_real(), r, 32), layer,
                           std::nullopt, std::nullopt, props);
        }
    } else if (type == ek::type_text || type == ek::type_stationing_text) {
        text_props();
        ex.add_feature("Point", element_pos_or_origin(d, ek::position),
                       type == ek::type_text ? layer : annotations, std::nullopt, std::nullopt, props);
    } else if (type == ek::type_arc) {
        const std::optional<eg::ArcGeometry> g = eg::arc_geometry_from_data(d);
        if (!g)
            return;
        DataList pts;
        // The arc is computed in plan, so its points are written with height 0.
        for (const QPointF& p : eg::build_arc_points(g->cx, g->cy, g->radius, g->start_deg, g->end_deg))
            pts.push_back(pos(p.x(), p.y(), 0.0));
        ex.add_feature("LineString", DataValue(std::move(pts)), layer, std::nullopt, std::nullopt, props);
    } else if (type == ek::type_stationing_mark) {
        // Unlike a line, a mark doesn't fall back to the origin: if either end can't be read as a
        // position it is left out and not counted as skipped.
        const std::optional<DataValue> a = element_pos(d.find(ek::start)), b = element_pos(d.find(ek::end));
        if (a && b)
            ex.add_feature("LineString", two(*a, *b), annotations, std::nullopt, std::nullopt, props);
    } else if (type == ek::type_floor_height_mark || type == ek::type_slope_height_mark ||
               type == ek::type_water_edge_mark) {
        ex.add_feature("Point", element_pos_or_origin(d, ek::position), annotations, std::nullopt, std::nullopt,
                       props);
    } else if (type == ek::type_coord_leader) {
        // From the surveyed point to where the leader line ends, as the DXF draws it.
        const DataValue start = element_pos_or_origin(d, ek::point);
        // Without a leader end the surveyed point is still exported, as a Point. The leader end is
        // a plan position, hence its height of 0.
        if (const std::optional<QPointF> end = _coord_leader_leader_end_world(d))
            ex.add_feature("LineString", two(start, pos(end->x(), end->y(), 0.0)), annotations, std::nullopt,
                           std::nullopt, props);
        else
            ex.add_feature("Point", start, annotations, std::nullopt, std::nullopt, props);
    }
}

// One layer: an error ends it at the record where it happened; what it added stays.
void guarded(const std::function<void()>& layer)
{
    try {
        layer();
    } catch (...) {
    }
}

} // namespace

// Size of symbols relative to scale 1:1000: a scale number of 500 gives 0.5 and 2000 gives 2. Text
// that isn't a finite number counts as 1000, giving 1, and numbers below 1 are raised to 1, so the
// factor is at least 0.001.
double geojson_scale_factor(const QString& survey_scale)
{
    const std::optional<double> v = parse_real(survey_scale);
    const double n = v && std::isfinite(*v) ? *v : 1000.0;
    return std::max(1.0, n) / 1000.0;
}

void _export_points(const Project& project, GeoJSONExporter& ex)
{
    for (const PointPtr& p : project.points) {
        DataMap props;
        if (!p)
            throw std::runtime_error("a point without coordinates");
        if (!p->name.isEmpty())
            props.set(QStringLiteral("name"), p->name);
        if (!p->annotation.isEmpty())
            props.set(QStringLiteral("description"), p->annotation);
        ex.add_feature("Point", pos_of(p), QStringLiteral("Points"), std::nullopt, std::nullopt, props);
    }
}

// Writes each contour as a line through its stored points without adding a closing vertex.
// Contours with fewer than two points are passed over, as add_feature would refuse them.
void _export_contours(const Project& project, GeoJSONExporter& ex)
{
    for (const std::vector<PointPtr>& b : project.completed_contours)
        if (b.size() >= 2)
            ex.add_feature("LineString", line_of(b), QStringLiteral("Boundary"));
}

void _export_contours_elevation(const Project& project, GeoJSONExporter& ex)
{
    for (const ElevationContour& level : project.elevation_contours) {
        const QString layer = level.thick ? QStringLiteral("Index") : QStringLiteral("Contour");
        for (const Polyline2D& line : level.polylines) {
            if (line.size() < 2)
                continue;
            DataList pts;
            // The polylines are two-dimensional, so each vertex gets the height of its level.
            for (const QPointF& p : line)
                pts.push_back(pos(p.x(), p.y(), level.elevation));
            ex.add_feature("LineString", DataValue(std::move(pts)), layer);
        }
    }
}

void _export_tin(const Project& project, GeoJSONExporter& ex)
{
    const DataMap props{{QStringLiteral("color"), QStringLiteral("#808080")}};
    for (const TinTriangle& t : project.tin_triangles) {
        DataList ring{pos_of(t[0]), pos_of(t[1]), pos_of(t[2])};
        // A GeoJSON ring ends on the position it starts with, so the first corner is repeated and
        // three corners give four positions. The extra list around the ring is there because a
        // polygon is a list of rings.
        ring.push_back(ring.front());
        ex.add_feature("Polygon", DataValue(DataList{DataValue(std::move(ring))}), QStringLiteral("TIN_surface"),
                       std::nullopt, std::nullopt, props);
    }
}

void _export_structural_lines(const Project& project, GeoJSONExporter& ex)
{
    for (const StructuralLineEntry& entry : project.structural_lines)
        if (const StructuralLine* line = std::get_if<StructuralLine>(&entry))
            if (line->base.size() >= 2)
                ex.add_feature("LineString", line_of(line->base), QStringLiteral("Structural"));
}

// Returns how many elements were malformed. Null elements and those with draw switched off are
// left out without being counted.
int _export_draw_elements(const Project& project, GeoJSONExporter& ex)
{
    int skipped = 0;
    for (const DrawElementPtr& e : project.draw_elements) {
        if (!e || !e->draw)
            continue;
        try {
            add_draw_element(*e, ex);
        } catch (const std::exception&) {
            ++skipped; // a malformed element alone
        }
    }
    return skipped;
}

void _export_grid(const Project& project, GeoJSONExporter& ex, double k)
{
    if (!project.grid_nodes)
        return;
    const DataMap props{{QStringLiteral("symbol"), QStringLiteral("grid_cross")}};
    // h is half the length of a cross arm: with k = 0.5 it is 1.5, so each of the two lines at a
    // node is 3 units long.
    const double h = 3.0 * k;
    for (const GridNode& n : *project.grid_nodes) {
        const double e = n.x(), no = n.y();
        ex.add_feature("LineString", two(pos(e - h, no, 0.0), pos(e + h, no, 0.0)), QStringLiteral("Grid"),
                       std::nullopt, std::nullopt, props);
        ex.add_feature("LineString", two(pos(e, no - h, 0.0), pos(e, no + h, 0.0)), QStringLiteral("Grid"),
                       std::nullopt, std::nullopt, props);
    }
}

// Even-odd test: counts the contour edges that a ray going east from the point crosses, and an odd
// count means inside. For the square (0,0), (10,0), (10,10), (0,10) and the point (5,5), just the
// edge at east 10 is crossed, giving true. The contour must hold no null points; an empty one
// gives false.
bool _point_in_poly(double px, double py, const std::vector<PointPtr>& contour)
{
    bool inside = false;
    const std::size_t n = contour.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = *contour[i];
        // The modulo joins the last point to the first, so the contour needn't repeat its first
        // point.
        const Point& b = *contour[(i + 1) % n];
        // Comparing both ends with the same strict test makes an edge include one end and not the
        // other, so a ray through a shared vertex isn't counted twice where the contour passes on
        // upwards. Horizontal edges never pass the test.
        if ((a.north > py) != (b.north > py)) {
            const double x_cross = (b.east - a.east) * (py - a.north) / (b.north - a.north + 1e-12) + a.east;
            if (px < x_cross)
                inside = !inside;
        }
    }
    return inside;
}

// Runs each layer under its own guard, so an error in one doesn't stop the next; the call order is
// the order of features in the file. True therefore means that the file was written, not that each
// record got into it.
bool export_model_to_geojson(const Project& project, const QString& filepath, int* skipped_records)
{
    try {
        const QString msk = project.msk_name.trimmed();
        // A blank msk_name becomes an unset crs, which write_document emits as null.
        GeoJSONExporter ex(QStringLiteral("Teskar"), 6, msk.isEmpty() ? std::nullopt : std::optional<QString>(msk));
        const double k = geojson_scale_factor(project.survey_scale);
        guarded([&] { _export_points(project, ex); });
        guarded([&] { _export_contours(project, ex); });
        guarded([&] { _export_contours_elevation(project, ex); });
        guarded([&] { _export_tin(project, ex); });
        guarded([&] { _export_structural_lines(project, ex); });
        int skipped = 0;
        guarded([&] { skipped += _export_draw_elements(project, ex); });
        guarded([&] { skipped += _export_vegetation(project, ex, k); });
        guarded([&] { skipped += _export_ground_signs(project, ex, k); });
        // Set before the file is written, so the caller gets the count even when the export then
        // returns false. The pointer may be null.
        if (skipped_records)
            *skipped_records = skipped;
        guarded([&] { _export_grid(project, ex, k); });
        return ex.export_to_file(filepath);
    } catch (...) {
        return false;
    }
}
