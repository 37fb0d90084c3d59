#pragma once
// Keeps the settings file of the windows a test builds in a folder of its own, so that
// no test sees what another one saved; the previous override comes back at the end.
#include "app/settings_document.h"

#include <QTemporaryDir>

#include <optional>

struct IsolatedSettings {
    QTemporaryDir dir;
    std::optional<SettingsLocations> previous = settings_locations_override();
    IsolatedSettings()
    {
        SettingsLocations l;
        l.candidate_folders << dir.path();
        l.per_user_folder = dir.path();
        settings_locations_override() = l;
    }
    ~IsolatedSettings() { settings_locations_override() = previous; }
};
