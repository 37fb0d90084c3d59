#include "selection/selection_index.h"

#include "canvas/workers.h"
#include "model/surface_records.h"
#include "selection/scene_object_key.h"
#include "surface/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

std::uint32_t spread(uint h)
{
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(h) * 0x9E3779B97F4A7C15ULL) >> 32);
}

bool is_label_part(const QString& part)
{
    return part == QLatin1String("name") || part == QLatin1String("height") || part == QLatin1String("desc");
}

// The name and part of a label part key; nothing for any other key.
std::optional<std::pair<QString, QString>> label_part_of(const SceneObjectKey& key)
{
    if (key.kind != QLatin1String("point_label") || key.items.size() < 2)
        return std::nullopt;
    const auto name = key_text(key, 0), part = key_text(key, 1);
    if (!name || !part || !is_label_part(*part))
        return std::nullopt;
    return std::make_pair(*name, *part);
}

// The keys of the kind, in order, are the same in both lists.
bool same_keys_of_kind(const std::vector<SceneObjectKey>& a, const std::vector<SceneObjectKey>& b,
                       const QString& kind)
{
    std::size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && a[i].kind != kind)
            ++i;
        while (j < b.size() && b[j].kind != kind)
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (!(a[i] == b[j]))
            return false;
        ++i;
        ++j;
    }
}

} // namespace

namespace {

// Runs f(begin, end) over n items in one run per worker (one run under 4096 items).
template <typename F>
void in_runs(std::size_t n, const F& f)
{
    const int workers = n < 4096 ? 1 : canvas_worker_count();
    run_on_workers(workers, [&](int t) {
        f(n * std::size_t(t) / std::size_t(workers), n * std::size_t(t + 1) / std::size_t(workers));
    });
}

// Every frame asks whether the selection changed: 10^6 keys are compared in runs.
bool same_lists(const std::vector<SceneObjectKey>& a, const std::vector<SceneObjectKey>& b)
{
    if (a.size() != b.size())
        return false;
    std::atomic<bool> same{true};
    in_runs(a.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && same.load(std::memory_order_relaxed); ++i)
            if (!(a[i] == b[i]))
                same.store(false, std::memory_order_relaxed);
    });
    return same.load();
}

} // namespace

// The keys are copied (and the copy's surplus freed) in runs: each key owns its items.
// Each copied key is hashed and looked at while it is at hand.
SelectionIndex::CopiedKeys SelectionIndex::copy_selection(const std::vector<SceneObjectKey>& selection)
{
    const std::size_t n = selection.size(), had = selection_copy_.size();
    if (n < had) {
        in_runs(had - n, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = n + begin; i < n + end; ++i)
                selection_copy_[i] = SceneObjectKey();
        });
    }
    selection_copy_.resize(n);
    CopiedKeys copied;
    copied.hashes.resize(n);
    copied.contour.assign(n, 0);
    std::atomic<std::size_t> wholes{0}, labels{0};
    in_runs(n, [&](std::size_t begin, std::size_t end) {
        std::size_t whole = 0, label = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const SceneObjectKey& key = selection_copy_[i] = selection[i];
            copied.hashes[i] = spread(qHash(key));
            const bool is_label = key.kind == QLatin1String("point_label");
            label += is_label;
            whole += is_label && key.items.size() == 1;
            copied.contour[i] = key.kind == QLatin1String("contour");
        }
        wholes += whole;
        labels += label;
    });
    whole_labels_ = wholes.load();
    label_keys_ = labels.load();
    return copied;
}

bool SelectionIndex::sync(const std::vector<SceneObjectKey>& selection, const ZOrders& z_orders)
{
    bool changed = false;
    if (!same_lists(selection, selection_copy_)) {
        bump_changed_kinds(selection);
        rebuild_selection(copy_selection(selection));
        changed = true;
    }
    if (z_orders != z_copy_) {
        z_copy_ = z_orders;
        order_revision_ = revision_ + 1;
        z_.clear();
        z_.reserve(static_cast<int>(z_orders.size()));
        for (const auto& [key, bucket] : z_orders)
            z_.insert(key, bucket);
        changed = true;
    }
    if (changed)
        ++revision_;
    return changed;
}

namespace {

// The kinds of the list, each once. A handful of kinds over up to 10^6 keys: a short list
// beats hashing every key's kind, and keys made from one literal share its text, so most
// are told by the text's address. Large lists are read in runs on the workers.
std::vector<QString> kinds_of(const std::vector<SceneObjectKey>& list)
{
    constexpr std::size_t kMostAddresses = 16;
    const std::size_t n = list.size(), runs = std::size_t(n < 4096 ? 1 : canvas_worker_count());
    std::vector<std::vector<QString>> found(runs);
    run_on_workers(int(runs), [&](int t) {
        const std::size_t begin = n * std::size_t(t) / runs, end = n * std::size_t(t + 1) / runs;
        std::vector<QString>& kinds = found[std::size_t(t)];
        std::vector<const QChar*> seen;  // texts of kinds already noted
        for (std::size_t i = begin; i < end; ++i) {
            const QString& kind = list[i].kind;
            if (std::find(seen.begin(), seen.end(), kind.constData()) != seen.end())
                continue;
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                kinds.push_back(kind);
            if (seen.size() < kMostAddresses)
                seen.push_back(kind.constData());
        }
    });
    std::vector<QString> kinds;
    for (const auto& run : found)
        for (const QString& kind : run)
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
                kinds.push_back(kind);
    return kinds;
}

} // namespace

void SelectionIndex::bump_changed_kinds(const std::vector<SceneObjectKey>& selection)
{
    std::vector<QString> kinds = copy_kinds_;
    copy_kinds_ = kinds_of(selection);  // the copy is made of the new list next
    for (const QString& kind : copy_kinds_)
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    const std::uint64_t next = revision_ + 1;  // the revision this change is counted as
    // Against an empty list every kind the other holds changed: nothing to compare.
    const bool one_empty = selection_copy_.empty() || selection.empty();
    for (const QString& kind : kinds)
        if (one_empty || !same_keys_of_kind(selection_copy_, selection, kind))
            kind_revisions_.insert(kind, next);
}

namespace {

using Slots = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Emptied for n entries in place: a table's memory is kept from one selection to the
// next (fresh pages cost more than clearing old ones).
void empty_slots(Slots& table, std::size_t n)
{
    std::size_t cap = 16;
    while (cap < 2 * n)
        cap *= 2;
    if (cap > table.capacity() && cap > (std::size_t(1) << 16)) {
        // Tens of MB of fresh pages: first touched on several threads.
        Slots().swap(table);
        reserve_touched(table, cap, unsigned(canvas_worker_count()));
    }
    table.assign(cap, {0u, 0u});
}

// An entry's home slot is the top bits of its hash, so that entries sorted by hash prefix
// fill the table from front to back.
std::size_t home_of(std::uint32_t h, std::size_t cap)
{
    return std::size_t((std::uint64_t(h) * cap) >> 32);
}

// Places position i under hash h unless an equal entry is there already; true when placed.
template <typename Same>
bool place(Slots& table, std::uint32_t h, std::uint32_t i, const Same& same)
{
    const std::size_t mask = table.size() - 1;
    std::size_t at = home_of(h, table.size());
    for (; table[at].second != 0; at = (at + 1) & mask)
        if (table[at].first == h && same(table[at].second - 1))
            return false;
    table[at] = {h, i + 1};
    return true;
}

template <typename Same>
bool find(const Slots& table, std::uint32_t h, const Same& same)
{
    if (table.empty())
        return false;
    const std::size_t mask = table.size() - 1;
    for (std::size_t at = home_of(h, table.size()); table[at].second != 0; at = (at + 1) & mask)
        if (table[at].first == h && same(table[at].second - 1))
            return true;
    return false;
}

// Places the entries marked in `take` (all when empty) on the workers. The entries are
// first sorted by their hash's top bits into buckets, each in list order (a stable
// counting sort, its runs on the workers): a bucket's homes are one short stretch of the
// table, so placing them touches the table from front to back, not at 10^6 random spots.
// Each worker then places the buckets of its own stretch of the table, in list order
// within a bucket, so the first of equal entries (equal entries share a hash) is the one
// kept; an entry whose probe runs past its stretch is placed after the workers, in list
// order. Returns the count placed.
template <typename Same>
std::size_t place_in_stretches(Slots& table, const std::vector<std::uint32_t>& hashes, const std::vector<char>& take,
                               const Same& same)
{
    const std::size_t n = hashes.size(), cap = table.size();
    const auto taken = [&](std::size_t i) { return take.empty() || take[i]; };
    if (n < 4096) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (taken(i))
                count += place(table, hashes[i], std::uint32_t(i), [&](std::uint32_t j) { return same(j, std::uint32_t(i)); });
        return count;
    }
    const std::size_t workers = std::size_t(canvas_worker_count());
    constexpr unsigned kBucketBits = 10;
    constexpr std::size_t kBuckets = std::size_t(1) << kBucketBits;
    const auto bucket_of = [](std::uint32_t h) { return std::size_t(h >> (32 - kBucketBits)); };
    const auto run_begin = [&](std::size_t t) { return n * t / workers; };
    // Per run of the list, its count in each bucket, then where its entries of each
    // bucket go: bucket by bucket, run by run.
    std::vector<std::size_t> at(workers * kBuckets, 0);
    run_on_workers(int(workers), [&](int t) {
        std::size_t* counts = at.data() + std::size_t(t) * kBuckets;
        for (std::size_t i = run_begin(std::size_t(t)); i < run_begin(std::size_t(t) + 1); ++i)
            if (taken(i))
                ++counts[bucket_of(hashes[i])];
    });
    std::vector<std::size_t> bucket_begin(kBuckets + 1, 0);
    std::size_t sum = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        bucket_begin[b] = sum;
        for (std::size_t t = 0; t < workers; ++t) {
            const std::size_t c = at[t * kBuckets + b];
            at[t * kBuckets + b] = sum;
            sum += c;
        }
    }
    bucket_begin[kBuckets] = sum;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted(sum);  // (hash, position)
    run_on_workers(int(workers), [&](int t) {
        std::size_t* next = at.data() + std::size_t(t) * kBuckets;
        for (std::size_t i = run_begin(std::size_t(t)); i < run_begin(std::size_t(t) + 1); ++i)
            if (taken(i))
                sorted[next[bucket_of(hashes[i])]++] = {hashes[i], std::uint32_t(i)};
    });
    std::vector<std::vector<std::uint32_t>> spilled(workers);
    std::vector<std::size_t> placed(workers, 0);
    run_on_workers(int(workers), [&](int t) {
        const std::size_t b0 = kBuckets * std::size_t(t) / workers, b1 = kBuckets * std::size_t(t + 1) / workers;
        // The end of the slots whose homes are in these buckets (a home is the hash's top
        // bits).
        const std::size_t hi = b1 == kBuckets ? cap : home_of(std::uint32_t(b1 << (32 - kBucketBits)), cap);
        for (std::size_t k = bucket_begin[b0]; k < bucket_begin[b1]; ++k) {
            const auto [h, i] = sorted[k];
            std::size_t slot = home_of(h, cap);
            for (; slot < hi && table[slot].second != 0; ++slot)
                if (table[slot].first == h && same(table[slot].second - 1, i))
                    break;
            if (slot == hi)
                spilled[std::size_t(t)].push_back(i);
            else if (table[slot].second == 0) {
                table[slot] = {h, i + 1};
                ++placed[std::size_t(t)];
            }
        }
    });
    std::vector<std::uint32_t> rest;
    for (const auto& list : spilled)
        rest.insert(rest.end(), list.begin(), list.end());
    std::sort(rest.begin(), rest.end());
    std::size_t count = 0;
    for (const std::size_t p : placed)
        count += p;
    for (const std::uint32_t i : rest)
        count += place(table, hashes[i], i, [&](std::uint32_t j) { return same(j, i); });
    return count;
}

} // namespace

const QString& SelectionIndex::label_name_at(std::uint32_t i) const
{
    return std::get<QString>(selection_copy_[i].items[0]);
}

void SelectionIndex::rebuild_selection(const CopiedKeys& copied)
{
    contour_levels_.clear();
    const std::size_t n = selection_copy_.size();
    const std::vector<std::uint32_t>& hashes = copied.hashes;
    const std::vector<char>& contour = copied.contour;
    make_filter(hashes);
    empty_slots(keys_, n);
    distinct_ = place_in_stretches(keys_, hashes, {}, [&](std::uint32_t j, std::uint32_t i) {
        return selection_copy_[j] == selection_copy_[i];
    });
    contour_keys_ = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!contour[i])
            continue;
        ++contour_keys_;
        const auto ci = key_int(selection_copy_[i], 0), pi = key_int(selection_copy_[i], 1);
        if (ci && pi)
            contour_levels_[*ci].push_back(*pi);
    }
    label_part_names_.clear();
    label_part_names_made_.store(false);
}

void SelectionIndex::make_label_part_names() const
{
    const std::size_t n = selection_copy_.size();
    std::vector<std::uint32_t> name_hashes(n, 0);
    std::vector<char> label_part(n, 0);
    std::atomic<std::size_t> count{0};
    in_runs(n, [&](std::size_t begin, std::size_t end) {
        std::size_t parts = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const SceneObjectKey& key = selection_copy_[i];
            label_part[i] = key.kind == QLatin1String("point_label") && label_part_of(key);
            if (label_part[i])
                name_hashes[i] = spread(qHash(label_name_at(std::uint32_t(i))));
            parts += label_part[i];
        }
        count += parts;
    });
    if (count.load() == 0)
        return;
    empty_slots(label_part_names_, count.load());
    place_in_stretches(label_part_names_, name_hashes, label_part, [&](std::uint32_t j, std::uint32_t i) {
        return label_name_at(j) == label_name_at(i);
    });
}

void SelectionIndex::make_filter(const std::vector<std::uint32_t>& hashes)
{
    unsigned bits = 6;
    while (bits < 30 && (std::size_t(1) << bits) < 8 * hashes.size())
        ++bits;
    filter_shift_ = 32 - bits;
    filter_.assign((std::size_t(1) << bits) / 64, 0);
    in_runs(hashes.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t bit = hashes[i] >> filter_shift_;
            __atomic_fetch_or(&filter_[bit >> 6], std::uint64_t(1) << (bit & 63), __ATOMIC_RELAXED);
        }
    });
}

bool SelectionIndex::contains(const SceneObjectKey& key) const
{
    const std::uint32_t h = spread(qHash(key));
    return may_hold(h) && find(keys_, h, [&](std::uint32_t j) { return selection_copy_[j] == key; });
}

bool SelectionIndex::has_label_part_of(const QString& name) const
{
    if (!label_part_names_made_.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> hold(label_part_names_lock_);
        if (!label_part_names_made_.load(std::memory_order_relaxed)) {
            make_label_part_names();
            label_part_names_made_.store(true, std::memory_order_release);
        }
    }
    return find(label_part_names_, spread(qHash(name)), [&](std::uint32_t j) { return label_name_at(j) == name; });
}

bool SelectionIndex::is_selected(const SceneObjectKey& key, const std::vector<ElevationContour>* contours) const
{
    if (distinct_ == 0)
        return false;
    // A label part is selected only through a label key: without one, a frame's 10^6
    // parts are not hashed.
    if (label_keys_ == 0 && key.kind == QLatin1String("point_label"))
        return false;
    if (contains(key))
        return true;
    if (key.kind == QLatin1String("contour")) {
        const auto ci = key_int(key, 0), pi = key_int(key, 1);
        if (!ci || !pi || !contours || *ci < 0 || *ci >= static_cast<qint64>(contours->size()))
            return false;
        const auto it = contour_levels_.constFind(*ci);
        if (it == contour_levels_.constEnd())
            return false;
        for (const qint64 pj : *it)
            if (_contour_polylines_connected((*contours)[static_cast<std::size_t>(*ci)], pj, *pi))
                return true;
        return false;
    }
    if (key.kind == QLatin1String("point_label")) {
        const auto name = key_text(key, 0);
        if (!name)
            return false;
        if (key.items.size() >= 2)
            return whole_labels_ > 0 && contains(scene_key("point_label", {*name}));
        return has_label_part_of(*name);
    }
    return false;
}

QString SelectionIndex::bucket(const SceneObjectKey& key) const
{
    if (z_.isEmpty())
        return QString();
    const auto it = z_.constFind(key);
    if (it != z_.constEnd())
        return *it;
    if (const auto part = label_part_of(key))
        return z_.value(scene_key("point_label", {part->first}));
    return QString();
}

bool _contour_polylines_connected(const ElevationContour& level, qint64 a, qint64 b)
{
    const auto n = static_cast<qint64>(level.polylines.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return false;
    const auto& pa = level.polylines[static_cast<std::size_t>(a)];
    const auto& pb = level.polylines[static_cast<std::size_t>(b)];
    if (pa.size() < 2 || pb.size() < 2)
        return false;
    const auto near = [](const QPointF& p, const QPointF& q) {
        return std::abs(p.x() - q.x()) <= 0.25 && std::abs(p.y() - q.y()) <= 0.25;
    };
    for (const QPointF& ea : {pa.front(), pa.back()})
        for (const QPointF& eb : {pb.front(), pb.back()})
            if (near(ea, eb))
                return true;
    return false;
}
