#pragma once
// Records of the project file that no subsystem of the program uses yet, kept as the file
// had them (unknown keys, integers and reals as written) so that Open then Save writes
// them back unchanged. The window holds them beside its model
// (MainWindow::project_records_as_read); a subsystem that comes to own such records
// takes them from here and the writer then writes its own.
#include "model/data_value.h"
#include "model/symbol_records.h"
#include "project/scene_state_entries.h"

#include <array>
#include <vector>

namespace project {

// The thirteen sign lists as read: for each record of a typed list, the object it came
// from (an empty map when it could not be kept) and the typed record as first read. Save
// writes the object while the typed record is still the one read from it.
struct SignRecordsAsRead {
    std::array<std::vector<DataMap>, 13> objects;        // by SIGN_LIST_KEYS
    std::array<std::vector<PointSignPlacement>, 8> point_signs;
    std::array<std::vector<LineSignRecord>, 5> line_signs;
};

// A list of the project file that was not a list (an object, a number, a text), kept as
// read so that Save does not write it away as empty.
struct KeptList {
    QString key;
    DataValue value;
};

struct RecordsAsRead {
    SignRecordsAsRead signs;
    std::vector<KeptList> kept_lists;
};

} // namespace project
