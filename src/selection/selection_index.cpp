/*
 * Answers whether a key is selected, and in which draw-order bucket it lies, from hash tables over
 * a private copy of both lists. sync compares the lists with that copy and, on a difference,
 * stamps the changed kinds, copies and hashes the keys in parallel, and rebuilds the slot table
 * and its bit filter from those hashes. The tables hold positions in the copy, so they are good
 * only until the copy is next replaced.
 */
#include "selection/selection_index.h"

#include "canvas/workers.h"
#include "model/surface_records.h"
#include "selection/hash_slots.h"
#include "selection/scene_object_key.h"
#include "surface/parallel_tasks.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

using hash_slots::empty_slots;
using hash_slots::find;
using hash_slots::place_in_stretches;
using hash_slots::spread;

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
    // Both lists are walked at once, skipping keys of other kinds. For contours, [c1, p5, c2] and
    // [c1, c2] match, while [c2, c1] does not, since the order counts.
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
    // Neighbouring runs meet without gap or overlap: 10000 items on 3 workers give 0-3333,
    // 3333-6666 and 6666-10000. As f runs on several threads at once, it may write only its own
    // positions or atomics.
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
    const bool grows = n > selection_copy_.capacity() && n > (std::size_t(1) << 16);
    // Keys that will go are emptied on the workers, so the resize or swap below has no items left
    // to free one by one. Shrinking from 100000 to 30000 keys empties positions 30000 to 99999; a
    // replaced buffer is emptied whole.
    if (n < had || (grows && had > 0)) {
        const std::size_t kept = grows ? 0 : n;
        in_runs(had - kept, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = kept + begin; i < kept + end; ++i)
                selection_copy_[i] = SceneObjectKey();
        });
    }
    if (grows) {
        // Tens of MB of fresh pages, first touched on several threads (the old keys are
        // written over anyway).
        std::vector<SceneObjectKey>().swap(selection_copy_);
        reserve_touched(selection_copy_, n, unsigned(canvas_worker_count()));
    }
    selection_copy_.resize(n);
    CopiedKeys copied;
    copied.hashes.resize(n);
    copied.contour.assign(n, 0);
    std::atomic<std::size_t> wholes{0}, labels{0};
    in_runs(n, [&](std::size_t begin, std::size_t end) {
        std::size_t whole = 0, label = 0;
        hash_slots::KeyHasher hash;
        // The kind tested once per run of keys that share its text.
        const QChar* kind_text = nullptr;
        int kind_size = -1;
        bool is_label = false, is_contour = false;
        for (std::size_t i = begin; i < end; ++i) {
            const SceneObjectKey& key = selection[i];
            selection_copy_[i] = key;
            // contains looks keys up by spread(qHash(key)), so the hasher must give the same value
            // as qHash, or a selected key would not be found.
            copied.hashes[i] = spread(hash(key));
            // The same address and length mean the same text, so the flags of the previous key
            // still hold. The list keeps its strings alive during the run, so an address cannot
            // pass to another text.
            if (key.kind.constData() != kind_text || key.kind.size() != kind_size) {
                kind_text = key.kind.constData();
                kind_size = key.kind.size();
                is_label = key.kind == QLatin1String("point_label");
                is_contour = key.kind == QLatin1String("contour");
            }
            label += is_label;
            whole += is_label && key.items.size() == 1;
            copied.contour[i] = is_contour;
        }
        wholes += whole;
        labels += label;
    });
    whole_labels_ = wholes.load();
    label_keys_ = labels.load();
    return copied;
}

// Must not run while workers ask questions, since it replaces the tables they read. When both
// lists change at once the revision still rises by one: from 7, the changed kinds and the order
// are stamped 8 and the revision becomes 8.
bool SelectionIndex::sync(const std::vector<SceneObjectKey>& selection, const ZOrders& z_orders)
{
    bool changed = false;
    if (!same_lists(selection, selection_copy_)) {
        // Has to come before the copy, because it compares the new list with the old copy that
        // copy_selection writes over.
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
    // Once 16 addresses are noted, keys with other addresses are told by their text, which keeps
    // this search short when each key has a string of its own.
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
    // Starting from the old kinds and adding the new ones bumps a kind whose last key was
    // deselected too. Replacing contours by labels bumps both kinds; adding a label to them leaves
    // the contour revision alone.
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

// The key at i must be a label part: std::get throws when the first item is not text.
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
        // A contour key without two integers is counted but joins no level, so only an exact match
        // finds it.
        const auto ci = key_int(selection_copy_[i], 0), pi = key_int(selection_copy_[i], 1);
        if (ci && pi)
            contour_levels_[*ci].push_back(*pi);
    }
    // The names refer to positions of the old copy; clearing the flag makes the next question
    // about a whole label build them anew.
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
            // Only marked positions get a name hash. The others keep 0, so the mask has to go
            // along to the placing below.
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

// Takes the smallest power of two with 8 bits per key, from 64 up to 2^30 bits. 1000 keys ask for
// 8000 bits and get 2^13 = 8192, so the shift is 19 and the table 128 words. An empty list leaves
// one zero word, and may_hold then refuses every hash.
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
            // Hashes from different runs can fall into one word; a plain OR could lose a bit, and
            // a selected key would then be reported as not selected.
            __atomic_fetch_or(&filter_[bit >> 6], std::uint64_t(1) << (bit & 63), __ATOMIC_RELAXED);
        }
    });
}

// A clear filter bit proves the key absent. A set one may come from another key with the same top
// bits, so the table decides.
bool SelectionIndex::contains(const SceneObjectKey& key) const
{
    const std::uint32_t h = spread(qHash(key));
    return may_hold(h) && find(keys_, h, [&](std::uint32_t j) { return selection_copy_[j] == key; });
}

// The acquire load pairs with the release store, so a thread that sees the flag also sees the
// finished table. The second test, under the lock, keeps threads that waited from building it
// again.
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
    // The exact match comes first, so a selected contour is found even when contours is null.
    if (contains(key))
        return true;
    if (key.kind == QLatin1String("contour")) {
        const auto ci = key_int(key, 0), pi = key_int(key, 1);
        if (!ci || !pi || !contours || *ci < 0 || *ci >= static_cast<qint64>(contours->size()))
            return false;
        const auto it = contour_levels_.constFind(*ci);
        if (it == contour_levels_.constEnd())
            return false;
        // Only direct joins count: with polyline 1 selected, 2 touching 1 and 3 touching only 2,
        // polyline 2 is selected and 3 is not.
        for (const qint64 pj : *it)
            if (_contour_polylines_connected((*contours)[static_cast<std::size_t>(*ci)], pj, *pi))
                return true;
        return false;
    }
    if (key.kind == QLatin1String("point_label")) {
        const auto name = key_text(key, 0);
        if (!name)
            return false;
        // Parts do not select one another: with only the name part of P1 selected, the whole label
        // P1 gives true and its height part false.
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
    // A part's own bucket wins over its label's. Unlike selection, a whole label takes nothing
    // from its parts.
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
    // Each axis is tested alone and 0.25 itself passes: ends 0.2 apart both ways join, though
    // about 0.28 apart in a straight line.
    const auto near = [](const QPointF& p, const QPointF& q) {
        return std::abs(p.x() - q.x()) <= 0.25 && std::abs(p.y() - q.y()) <= 0.25;
    };
    // All four pairs of ends are tried, so the direction in which either polyline runs does not
    // matter.
    for (const QPointF& ea : {pa.front(), pa.back()})
        for (const QPointF& eb : {pb.front(), pb.back()})
            if (near(ea, eb))
                return true;
    return false;
}
