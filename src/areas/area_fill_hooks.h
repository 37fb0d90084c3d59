#pragma once
// What the edit and grip code asks of the area fills: the record behind an area key's
// number, and the talus circles of a changed contour.
#include "areas/area_fill_cache.h"
#include "model/point.h"
#include "model/symbol_records.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class Project;

// The record index of cache entry `index` of a cached kind (nothing outside the entries,
// or when the entry's record no longer has 3 contour points).
std::function<std::optional<std::size_t>(const QString& kind, qint64 index)> area_record_index_hook(const Project& project);
// The fill cache entry of an area key's index (cache entry for the cached kinds, the
// entry of the record itself for gravel and boulder).
std::function<std::optional<AreaFillEntry>(const QString& kind, qint64 index)> area_fill_entry_hook(const Project& project);
// The talus pattern of a contour of survey points at scale factor k.
std::vector<TalusCircle> generate_talus_circles_of(const std::vector<PointPtr>& contour, double k);
