#pragma once
// The scene-object state a project file keeps, in the file's own form: style overrides,
// hidden keys and point-label offsets. Keys stay as the file's arrays here; the selection
// code turns them into keys (and drawing-element positions into live elements).
#include "model/data_value.h"

#include <QPointF>
#include <QString>

#include <vector>

namespace project {

// A key that names a drawing element carries the element's 0-based position among the
// written draw_elements in place of its run-time serial, and by_position says so.
struct StyleOverrideEntry {
    DataList key;
    DataMap style;
    bool by_position = false;
};

struct HiddenKeyEntry {
    DataList key;
    bool by_position = false;
};

struct LabelOffsetEntry {
    QString name;
    QPointF offset; // (d_east, d_north) in metres
};

} // namespace project
