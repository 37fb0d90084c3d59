#pragma once
// Records of the project file that no subsystem of the program uses yet, kept as the file
// had them (unknown keys, integers and reals as written) so that Open then Save writes
// them back unchanged. The window holds them beside its model
// (MainWindow::project_records_as_read); a subsystem that comes to own such records
// takes them from here and the writer then writes its own.
#include "model/data_value.h"
#include "model/symbol_records.h"

#include <array>
#include <vector>

namespace project {

// One scene-object style override: the key's items and the style as held.
struct StyleOverrideEntry {
    DataList key;
    DataMap style;
};

// The thirteen sign lists as read: for each record of a typed list, the object it came
// from (an empty map when it could not be kept) and the typed record as first read. Save
// writes the object while the typed record is still the one read from it.
struct SignRecordsAsRead {
    std::array<std::vector<DataMap>, 13> objects;        // by SIGN_LIST_KEYS
    std::array<std::vector<PointSignPlacement>, 8> point_signs;
    std::array<std::vector<LineSignRecord>, 5> line_signs;
};

struct RecordsAsRead {
    // scene_object_style_overrides of the file opened last, in file order. Until the
    // canvas keeps its own override map, Save writes these; New and Close keep them, as
    // they keep the canvas map.
    std::vector<StyleOverrideEntry> style_overrides;
    SignRecordsAsRead signs;
};

} // namespace project
