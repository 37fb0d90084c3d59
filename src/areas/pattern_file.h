#pragma once
// Reading the small JSON pattern files of the symbol data folder: the document and the
// [x, y] point arrays they hold. Every failure is an empty optional.
#include <QPointF>
#include <QString>

#include <rapidjson/document.h>

#include <optional>
#include <vector>

// The file's top-level object; nothing for a missing, unreadable or non-object file.
std::optional<rapidjson::Document> read_pattern_json_object(const QString& path);
// An array of [x, y] number pairs; nothing when any item is of another shape.
std::optional<std::vector<QPointF>> read_pattern_points(const rapidjson::Value& value);
