/*
 * Switches the contour interval and index step, rebuilds the contours, and can put both back. The
 * first execute has to come before undo, since it fills the copy of the contours that undo
 * restores.
 */
#include "surface/contour_settings_command.h"

#include "surface/contour_generation.h"
#include "surface/surface_host.h"

QString contour_settings_command_name()
{
    return QStringLiteral("Изменить сечение рельефа");
}

ContourSettingsCommand::ContourSettingsCommand(SurfaceHost* host, QString old_interval, QString old_step,
                                               QString new_interval, QString new_step, SetTexts set_texts)
    : Command(contour_settings_command_name()),
      host_(host),
      old_interval_(std::move(old_interval)),
      old_step_(std::move(old_step)),
      new_interval_(std::move(new_interval)),
      new_step_(std::move(new_step)),
      set_texts_(std::move(set_texts))
{
}

void ContourSettingsCommand::execute()
{
    // A repeated execute keeps the copy of the first run, so undo returns to the same contours
    // each time.
    if (!snapshot_taken_) {
        old_contours_ = host_->elevation_contours().vec();
        snapshot_taken_ = true;
    }
    // The texts go in before the regeneration, which works with them.
    set_texts_(new_interval_, new_step_);
    // The regeneration of a toolbar edit: nothing for a text that is no number.
    bool capped = false;
    const bool regenerated = refresh_elevation_contours_from_tin(*host_, &capped);
    if (regenerated)
        drop_contour_keys(*host_, keyed_);
    if (regenerated && capped)
        show_levels_capped_warning(*host_);
}

void ContourSettingsCommand::undo()
{
    set_texts_(old_interval_, old_step_);
    host_->elevation_contours().assign(old_contours_);
    // Keyed state is put back once the old contours it belongs to are in place.
    keyed_.restore(host_->scene_keyed_state());
    _invalidate_contour_display_caches(*host_);
    refresh_surface_canvas(*host_);
}
