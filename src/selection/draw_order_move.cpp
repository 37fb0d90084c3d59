// Select's draw-order move: the selected keys into the "above_points" or "below_contours"
// bucket of the project's keyed state.
#include "selection/select_tool.h"

#include "app/debug_log.h"
#include "model/numbers.h"
#include "project/project.h"
#include "selection/selection.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

namespace {

const Tr3 z_move{"Z-перенос '{bucket}': выбрано={n}, перенесено={m}, время={t} мс",
                 "Z-move '{bucket}': selected={n}, moved={m}, time={t} ms",
                 "Z 轉移 '{bucket}'：已選={n}，已移動={m}，耗時={t} 毫秒"};

// The stored bucket of a requested one; empty for none.
QString stored_bucket(const QString& requested)
{
    if (requested == QLatin1String("front") || requested == QLatin1String("above_points"))
        return QStringLiteral("above_points");
    if (requested == QLatin1String("back") || requested == QLatin1String("below_contours"))
        return QStringLiteral("below_contours");
    // An unknown name gives the empty string, on which move_to_bucket returns before it touches
    // the project.
    return QString();
}

} // namespace

void SelectTool::move_to_bucket(const QString& requested)
{
    QElapsedTimer clock;
    clock.start();
    const QString bucket = stored_bucket(requested);
    Selection* sel = selection();
    if (bucket.isEmpty() || !sel || !workbench())
        return;
    auto& z_orders = workbench()->project().scene_object_z_orders;
    QSet<SceneObjectKey> seen;
    // Finds a key's entry without scanning z_orders for each selected key. It holds positions
    // rather than references because emplace_back below may relocate the entries.
    QHash<SceneObjectKey, std::size_t> at;
    for (std::size_t i = 0; i < z_orders.size(); ++i)
        at.insert(z_orders[i].first, i);
    for (const SceneObjectKey& key : sel->selected_scene_object_keys) {
        if (seen.contains(key))
            continue;
        seen.insert(key);
        const auto it = at.constFind(key);
        if (it != at.constEnd()) {
            z_orders[*it].second = bucket;
        } else {
            // The size is read before the append, so it is the new entry's index: with 5 entries
            // stored, the new one gets 5.
            at.insert(key, z_orders.size());
            z_orders.emplace_back(key, bucket);
        }
    }
    view().invalidate_scene_order();
    view().invalidate_selectable_objects();
    view().selection_changed();
    const double ms = clock.nsecsElapsed() / 1e6;
    // m counts the distinct keys handled, including those that already had this bucket, while n is
    // the size the selection reports.
    const QString n = QString::number(sel->size()), m = QString::number(seen.size());
    // The buckets are already written by now. An exception while the message is built or shown is
    // dropped here, and the log line below still follows.
    try {
        status(fill_placeholders(tr(z_move), {{"{bucket}", bucket}, {"{n}", n}, {"{m}", m}, {"{t}", fixed(ms, 1)}}));
    } catch (...) {
    }
    debug_log(QStringLiteral("edgeflip_debug.log"),
              QStringLiteral("[Z-MOVE] bucket=%1 selected=%2 moved=%3 elapsed_ms=%4\n").arg(bucket, n, m, fixed(ms, 3)));
}
