#pragma once
// Small value types of the canvas state shared by the subsystems that keep mode state on
// the canvas.
#include "model/point.h"

#include <QHash>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <variant>
#include <vector>

// A plan position in the canvas conversions' order: north first. Everywhere else a plan
// position is (east, north), held as a QPointF.
struct NorthEast {
    double north = 0.0;
    double east = 0.0;
    bool operator==(const NorthEast& o) const { return north == o.north && east == o.east; }
    bool operator!=(const NorthEast& o) const { return !(*this == o); }
};

// Extent of the survey points, north first as the bounds cache keeps it.
struct PointsBounds {
    double min_north = 0.0;
    double max_north = 0.0;
    double min_east = 0.0;
    double max_east = 0.0;
    bool operator==(const PointsBounds& o) const
    {
        return min_north == o.min_north && max_north == o.max_north && min_east == o.min_east &&
               max_east == o.max_east;
    }
};

// (generation, length) of a model list: the identity of a list for the caches.
using ListHandle = std::pair<std::uint64_t, std::size_t>;

// A pick of a drawing or COGO tool: a survey point or an (east, north) position.
using DrawingPick = std::variant<PointPtr, QPointF>;

// The key of a scene object: its kind ("point", "draw", "contour", ...) and its items.
struct SceneObjectKey {
    using Item = std::variant<qint64, QString>;
    QString kind;
    std::vector<Item> items;

    bool operator==(const SceneObjectKey& o) const { return kind == o.kind && items == o.items; }
    bool operator!=(const SceneObjectKey& o) const { return !(*this == o); }
};

inline uint qHash(const SceneObjectKey& key, uint seed = 0)
{
    uint h = ::qHash(key.kind, seed);
    for (const SceneObjectKey::Item& item : key.items) {
        const uint part = std::holds_alternative<qint64>(item) ? ::qHash(std::get<qint64>(item), seed)
                                                                : ::qHash(std::get<QString>(item), seed);
        h = h * 31u + part;
    }
    return h;
}
