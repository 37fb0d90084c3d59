#pragma once
// The boulder figure: one outline in paper millimetres at "polyline" -> "geometry" ->
// "coordinates" of "валун.json" in the symbol data folder. A missing, unreadable or
// malformed file, an empty array or a point that is not a pair of numbers gives nothing.
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

std::optional<std::vector<QPointF>> load_boulder_pattern_file(const QString& path);
// The program's own file (the resource folder's "условные_знаки/валун.json").
std::optional<std::vector<QPointF>> load_boulder_pattern();
