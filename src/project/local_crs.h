#pragma once
// The local coordinate systems offered by the project properties: "converter/msk_prj.json"
// beside the program.
#include <QString>

#include <utility>
#include <vector>

namespace project {

using LocalCrs = std::pair<QString, QString>; // name, PRJ text

// Path of the coordinate-system file, or an empty text when there is none. Looks in
// the resource folder (the working directory at run time), then in the source tree.
QString resolve_msk_prj_json_path();

// Reads the systems, sorted by their lower-case names (equal ones keep the file's
// order). A missing or malformed file gives what was read before the fault.
std::vector<LocalCrs> load_local_coordinate_systems(const QString& path);

} // namespace project
