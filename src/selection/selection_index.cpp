#include "selection/selection_index.h"

#include "model/surface_records.h"
#include "selection/scene_object_key.h"

#include <cmath>

namespace {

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

} // namespace

bool SelectionIndex::sync(const std::vector<SceneObjectKey>& selection, const ZOrders& z_orders)
{
    bool changed = false;
    if (selection != selection_copy_) {
        selection_copy_ = selection;
        rebuild_selection();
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

void SelectionIndex::split_by_kind()
{
    QHash<QString, std::vector<SceneObjectKey>> parts;
    for (const SceneObjectKey& key : selection_copy_)
        parts[key.kind].push_back(key);
    const std::uint64_t next = revision_ + 1;  // the revision this change is counted as
    for (auto it = by_kind_.constBegin(); it != by_kind_.constEnd(); ++it)
        if (!parts.contains(it.key()))
            kind_revisions_.insert(it.key(), next);
    for (auto it = parts.constBegin(); it != parts.constEnd(); ++it) {
        const auto old = by_kind_.constFind(it.key());
        if (old == by_kind_.constEnd() || *old != *it)
            kind_revisions_.insert(it.key(), next);
    }
    by_kind_ = std::move(parts);
}

void SelectionIndex::rebuild_selection()
{
    set_.clear();
    contour_levels_.clear();
    label_part_names_.clear();
    set_.reserve(static_cast<int>(selection_copy_.size()));
    for (const SceneObjectKey& key : selection_copy_) {
        set_.insert(key);
        if (key.kind == QLatin1String("contour")) {
            const auto ci = key_int(key, 0), pi = key_int(key, 1);
            if (ci && pi)
                contour_levels_[*ci].push_back(*pi);
        } else if (const auto part = label_part_of(key)) {
            label_part_names_.insert(part->first);
        }
    }
    split_by_kind();
}

bool SelectionIndex::is_selected(const SceneObjectKey& key, const std::vector<ElevationContour>* contours) const
{
    if (set_.isEmpty())
        return false;
    if (set_.contains(key))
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
            return set_.contains(scene_key("point_label", {*name}));
        return label_part_names_.contains(*name);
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
