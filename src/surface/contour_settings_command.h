#pragma once
// A change of the contour interval or the index step as one undoable step: the header
// texts and the contours regenerated from the TIN with them.
#include "app/command.h"
#include "model/surface_records.h"
#include "selection/scene_key_remap.h"

#include <QString>

#include <functional>
#include <vector>

class SurfaceHost;

class ContourSettingsCommand : public Command {
public:
    // Writes the two header texts (contour interval, index step).
    using SetTexts = std::function<void(const QString& interval, const QString& index_step)>;
    ContourSettingsCommand(SurfaceHost* host, QString old_interval, QString old_step, QString new_interval,
                           QString new_step, SetTexts set_texts);
    void execute() override;
    void undo() override;
    QString className() const override { return QStringLiteral("ContourSettingsCommand"); }

private:
    SurfaceHost* host_;
    QString old_interval_, old_step_, new_interval_, new_step_;
    SetTexts set_texts_;
    std::vector<ElevationContour> old_contours_;
    SceneKeyedUndo keyed_;
    bool snapshot_taken_ = false;
};

QString contour_settings_command_name();
