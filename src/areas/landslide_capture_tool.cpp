/*
 * Gathers survey points picked on the canvas into a closed contour and stores it in the project as
 * one undoable command. A left press adds a pick or closes the ring on the first one; a right
 * press opens the menu. Closing and Finish both end in finalize, which hands the picks to the
 * command, reports the outcome and leaves. The command's execute and undo each change the
 * landslide list, mark the project dirty and drop the cached fills.
 */
#include "areas/landslide_capture_tool.h"

#include "areas/area_capture_tool.h"
#include "project/project.h"

#include <QMouseEvent>

#include <cmath>
#include <limits>
#include <stdexcept>

bool landslide_same_place(const Point& a, const Point& b)
{
    return std::abs(a.east - b.east) < 1e-9 && std::abs(a.north - b.north) < 1e-9;
}

LandslideAddCommand::LandslideAddCommand(Workbench& workbench, std::vector<PointPtr> contour)
    : Command(LANDSLIDE_TITLE), workbench_(workbench), contour_(std::move(contour))
{
}

void LandslideAddCommand::drop_cache()
{
    // Only the landslide slot: the other fills stay valid.
    workbench_.project().area_fill_caches.invalidate(QStringLiteral("landslide"));
    if (WorkbenchCanvas* c = workbench_.canvas()) {
        // Without the catch, a throwing repaint would leave execute or undo by exception after the
        // list had already changed.
        try {
            c->refresh_view();
        } catch (...) {
        }
    }
}

void LandslideAddCommand::execute()
{
    AreaSymbolRecord record;
    record.contour = contour_;
    workbench_.project().landslide_areas.push_back(std::move(record));
    workbench_.project().project_dirty = true;
    drop_cache();
}

void LandslideAddCommand::undo()
{
    ModelList<AreaSymbolRecord>& list = workbench_.project().landslide_areas;
    // Searches from the newest record back, so of two equal contours the later one goes. The index
    // is decremented right after the test: three records are visited as 2, 1, 0, and an empty list
    // goes straight to the throw.
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i].contour == contour_) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            workbench_.project().project_dirty = true;
            drop_cache();
            return;
        }
    // Its record is gone: nothing is removed, and the executor says the undo failed.
    throw std::runtime_error("оползень уже удалён");
}

void LandslideCaptureTool::begin()
{
    active_ = true;
    picks_.clear();
    view().repaint();
}

void LandslideCaptureTool::stop()
{
    active_ = false;
    picks_.clear();
    view().repaint();
}

void LandslideCaptureTool::leave()
{
    stop();
    if (on_left)
        on_left();
}

PointPtr LandslideCaptureTool::point_at(const QPoint& pos) const
{
    return survey_point_in_reach(workbench(), pos);
}

bool LandslideCaptureTool::press(const QMouseEvent& event)
{
    if (!active_)
        return false;
    if (event.button() == Qt::RightButton) {
        const int chosen = run_menu ? run_menu(event.pos(), menu_items()) : -1;
        // The capture may have ended while the menu was open; its choice must not then act on the
        // cleared picks.
        if (!active_)
            return true;
        // The numbers are positions in menu_items: 0 undoes, 2 finishes, while 1 (continue) and -1
        // (no menu) change nothing.
        if (chosen == 0)
            undo_pick();
        else if (chosen == 2)
            finish();
        return true;
    }
    if (event.button() != Qt::LeftButton)
        return event.button() != Qt::MiddleButton;
    const PointPtr p = point_at(event.pos());
    if (!p)
        return true;
    // The closing press is not stored as a pick: A, B, C and then A again gives a contour of three
    // points, not four.
    if (picks_.size() >= 3 && landslide_same_place(*p, *picks_.front())) {
        finalize();
        return true;
    }
    if (picks_.empty() || !landslide_same_place(*p, *picks_.back())) {
        picks_.push_back(p);
        view().repaint();
    }
    return true;
}

void LandslideCaptureTool::undo_pick()
{
    if (picks_.empty())
        return;
    picks_.pop_back();
    view().repaint();
}

void LandslideCaptureTool::finish()
{
    if (!active_)
        return;
    if (picks_.size() >= 3) {
        finalize();
        return;
    }
    // Leaves first, so that nothing on_left writes to the status bar can replace the message.
    leave();
    status(AREA_NOT_STORED_FEW_POINTS);
}

void LandslideCaptureTool::finalize()
{
    Workbench* wb = workbench();
    bool recorded = false;
    if (wb && picks_.size() >= 3) {
        try {
            // The command receives its own copy of the picks, so clearing them in leave does not
            // touch the stored contour.
            recorded = wb->execute_command(std::make_unique<LandslideAddCommand>(*wb, picks_));
        } catch (...) {
            recorded = false;
        }
    }
    if (recorded && on_created) {
        try {
            on_created();
        } catch (...) {
        }
    }
    // Must be worked out before leave, which empties the picks.
    const bool flat = recorded && !contour_encloses_area(picks_);
    leave();
    // After the executor's report of the stored landslide.
    if (flat) {
        const QString done = wb->status_text();
        status(done.isEmpty() ? tr(LANDSLIDE_STORED_WITHOUT_AREA)
                              : done + QStringLiteral(". ") + tr(LANDSLIDE_STORED_WITHOUT_AREA));
    }
}

std::vector<QString> LandslideCaptureTool::menu_items() const
{
    return {tr(AREA_MENU_UNDO), tr(AREA_MENU_CONTINUE), tr(AREA_MENU_FINISH)};
}
