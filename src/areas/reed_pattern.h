#pragma once
// The reed tuft: three closed outlines in paper millimetres from "камыш.json" of the
// symbol data folder. Read at every call; a missing, unreadable or malformed file gives
// nothing, and so does a file without exactly three non-empty outlines.
#include <QPointF>
#include <QString>

#include <array>
#include <optional>
#include <vector>

using ReedPattern = std::array<std::vector<QPointF>, 3>;

std::optional<ReedPattern> load_reed_pattern_file(const QString& path);
// The program's own file (the resource folder's "условные_знаки/камыш.json").
std::optional<ReedPattern> load_reed_pattern();
