#pragma once
// One profile sheet from the project's TIN and a selection, in the order of the settings
// dialog's build: index, line, start, orientation, walk, ordinates, layout. Also the
// start values of the dialog's fields.
#include "model/point.h"
#include "model/surface_records.h"
#include "profile/profile_selection.h"
#include "profile/profile_sheet.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

enum class ProfileBuildFailure { none, no_tin, no_index, bad_line, no_start, too_short, outside_surface };

struct ProfileBuildResult {
    std::optional<ProfileDrawing> drawing;
    ProfileBuildFailure failure = ProfileBuildFailure::none;
    bool reached_end = false; // false: the sheet ends where the line leaves the surface
};

ProfileBuildResult build_profile_sheet(const std::vector<TinTriangle>& tin_triangles, const ProfileSelection& selection,
                                       const ProfileDrawingSettings& settings);

// The horizontal scale from the project's survey scale text: truncated to a whole number
// and kept within 1..1000000; 1000 when it is not a finite number.
int initial_horizontal_scale(const QString& survey_scale);
// The lowest and highest point heights; 0 and 10 without points or with a height that is
// not a finite number.
std::pair<double, double> initial_levels(const std::vector<PointPtr>& points);
// The profile name trimmed ("profile" when blank), "/" and "\" made "_", and ".dxf".
QString suggested_profile_file_name(const QString& profile_name);
// The sheet's name: trimmed, "Продольный профиль" when blank.
QString profile_sheet_name(const QString& profile_name);
