#pragma once
// The selection and the draw-order buckets as hash sets beside the canvas's lists. The
// layer images are drawn on worker threads that ask "is this key selected?" per object;
// they only read this index, which the interface thread refreshes from the lists before a
// frame (and after every change it makes itself). Each refresh that finds a change bumps
// the revision, which the layer images are keyed on.
#include "canvas/canvas_types.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

struct ElevationContour;

class SelectionIndex {
public:
    using ZOrders = std::vector<std::pair<SceneObjectKey, QString>>;

    // True when either list differed from the copy the index was built from.
    bool sync(const std::vector<SceneObjectKey>& selection, const ZOrders& z_orders);
    std::uint64_t revision() const { return revision_; }
    // Changes when the selected keys of that kind change (0 while none ever was).
    std::uint64_t kind_revision(const QString& kind) const { return kind_revisions_.value(kind, 0); }
    // Changes when the buckets change.
    std::uint64_t order_revision() const { return order_revision_; }

    bool empty() const { return distinct_ == 0; }
    bool contains(const SceneObjectKey& key) const;
    std::size_t distinct_count() const { return distinct_; }
    // The selection test of the renderers: the key itself, a contour polyline joined to a
    // selected polyline of its level, label parts through their whole label and back.
    bool is_selected(const SceneObjectKey& key, const std::vector<ElevationContour>* contours) const;

    // The bucket of the key, or of the whole label for a label part; empty for none.
    QString bucket(const SceneObjectKey& key) const;
    bool has_buckets() const { return !z_.isEmpty(); }
    // Some key of kind "contour" is selected.
    bool has_contour_keys() const { return contour_keys_ > 0; }
    // Some key of a whole label or of a label part is selected.
    bool has_label_keys() const { return label_keys_ > 0; }

private:
    // The copy's hashes (spread) and which of its keys are of kind "contour".
    struct CopiedKeys {
        std::vector<std::uint32_t> hashes;
        std::vector<char> contour;
    };
    CopiedKeys copy_selection(const std::vector<SceneObjectKey>& selection);
    void rebuild_selection(const CopiedKeys& copied);
    void make_filter(const std::vector<std::uint32_t>& hashes);
    // Whether some selected key's hash has the top bits of h: most keys that are not
    // selected are told so from this small table, without a fetch from the large one.
    bool may_hold(std::uint32_t h) const
    {
        const std::uint32_t bit = h >> filter_shift_;
        return (filter_[bit >> 6] >> (bit & 63)) & 1u;
    }
    // Bumps the kinds whose selected keys differ between the copy and the new list, and
    // notes the new list's kinds as the copy's.
    void bump_changed_kinds(const std::vector<SceneObjectKey>& selection);

    // The name of a label part key at that position of the copy.
    const QString& label_name_at(std::uint32_t i) const;
    bool has_label_part_of(const QString& name) const;

    std::vector<SceneObjectKey> selection_copy_;
    // The kinds of the copy's keys, each once.
    std::vector<QString> copy_kinds_;
    ZOrders z_copy_;
    // Open addressing over positions of the copy, (hash, position + 1), 0 for an empty
    // slot, size a power of two: a selection of 10^6 keys is neither copied again nor
    // allocated key by key. Read by the layer workers at once.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys_;
    std::size_t distinct_ = 0;
    // Level index -> selected polyline indices of that level.
    QHash<qint64, std::vector<qint64>> contour_levels_;
    std::size_t contour_keys_ = 0;
    // The names whose label has a part key in the selection, over positions of the copy
    // as above (a label part key's first item is its name). Made on the first question
    // about a whole label (the layers ask about parts only), under the lock.
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> label_part_names_;
    mutable std::atomic<bool> label_part_names_made_{false};
    mutable std::mutex label_part_names_lock_;
    void make_label_part_names() const;
    // One bit per value of the hash's top bits, at least 8 bits per key.
    std::vector<std::uint64_t> filter_ = std::vector<std::uint64_t>(1, 0);
    unsigned filter_shift_ = 26;
    // Keys of whole labels in the selection (the test of a label part asks for them), and
    // keys of labels and their parts.
    std::size_t whole_labels_ = 0, label_keys_ = 0;
    QHash<SceneObjectKey, QString> z_;
    std::uint64_t revision_ = 0;
    // The revision each kind's selected keys last changed at.
    QHash<QString, std::uint64_t> kind_revisions_;
    std::uint64_t order_revision_ = 0;
};

// Both polylines of a level have at least 2 vertices and an end of one lies within
// 0.25 m of an end of the other in east and in north.
bool _contour_polylines_connected(const ElevationContour& level, qint64 a, qint64 b);
