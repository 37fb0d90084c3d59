/*
 * Turns clicks on survey points into a stored area contour, with the differences between kinds
 * read from one table row. begin() opens a capture, press() collects picks or closes the contour,
 * and stop() clears everything; until begin() succeeds, press() and key() pass events on. The
 * closing click and the menu's Finish both end in finalize(), which builds the record, runs the
 * undoable command and stops the capture only once the command is recorded. A stored area's fill
 * is then checked, so that the status bar can explain a missing pattern.
 */
#include "areas/area_capture_tool.h"

#include "areas/area_commands.h"
#include "areas/area_fill_cache.h"
#include "areas/area_fill_hooks.h"
#include "areas/boulder_pattern.h"
#include "areas/reed_pattern.h"
#include "areas/surface_fills.h"
#include "canvas/paint_layers.h"
#include "project/project.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <limits>
#include <unordered_set>

const std::vector<VegetationCaptureRow>& VEGETATION_CAPTURE_ROWS()
{
    using F = VegetationBlockFamily;
    // Rows are filled by position, so a new member belongs at the end of the row type or these
    // flags shift. The static table is never changed, which keeps the rows' addresses valid for
    // the tools that hold them.
    static const std::vector<VegetationCaptureRow> rows = {
        {"forest", "forest_areas", "Лес высокоствольный", false, true},
        {"sparse_forest", "sparse_forest_areas", "Редколесье"},
        {"forest_regrowth", "forest_regrowth_areas", "Поросль леса", false, true},
        {"windfall", "windfall_areas", "Бурелом", false, true},
        {"clearcut", "clearcut_areas", "Вырубка"},
        {"grass", "grass_areas", "Трава"},
        {"tall_grass", "tall_grass_areas", "Высокотравье", false, false, true},
        {"reed", "reed_areas", "Заросли камыша, тростника", false, false, false, true},
        {"garden", "garden_areas", "Сад"},
        {"bush", "bush_areas", "Заросли кустарника", true},
        {"lawn", "lawn_areas", "Газон", true},
        {"forest_dxf", "forest_dxf_areas", "", false, false, false, false, F::forest},
        {"bush_dxf", "bush_dxf_areas", "", false, false, false, false, F::shrub},
        {"herb_dxf", "herb_dxf_areas", "", false, false, false, false, F::herb},
        {"garden_dxf", "garden_dxf_areas", "", false, false, false, false, F::garden},
        {"aquatic_dxf", "aquatic_dxf_areas", "", false, false, false, false, F::aquatic},
        {"bog", "bog_areas", "Земли заболоченные"},
        {"stone", "stone_areas", "Поверхности щебеночные и каменистые россыпи", true},
        {"gravel", "gravel_areas", "Поверхности каменные монолитные", true, false, true},
        {"boulder", "boulder_areas", "Поверхности с валунами", true, false, true},
        {"talus", "talus_areas", "Осыпь", true, false, true, false, F::none, false, true},
        {"surface_dxf", "surface_dxf_areas", "", false, false, false, false, F::none, true},
    };
    return rows;
}

const VegetationCaptureRow* vegetation_capture_row(const QString& kind)
{
    for (const VegetationCaptureRow& r : VEGETATION_CAPTURE_ROWS())
        if (kind == QLatin1String(r.kind))
            return &r;
    return nullptr;
}

// Sums the cross products of the triangle fan from the first vertex. For (east, north) picks
// (0,0), (4,0), (4,3) the single step gives 4*3 - 4*0 = 12, twice the area of 6. Going round the
// other way gives -12, hence the absolute value at the end. A null vertex makes the contour
// enclose nothing.
bool contour_encloses_area(const std::vector<PointPtr>& contour)
{
    if (contour.size() < 3 || !contour[0])
        return false;
    // Twice the signed area about the first vertex (six- and seven-digit coordinates lose
    // nothing that way).
    const double e0 = contour[0]->east, n0 = contour[0]->north;
    double twice = 0.0;
    for (std::size_t i = 1; i + 1 < contour.size(); ++i) {
        const PointPtr& a = contour[i];
        const PointPtr& b = contour[i + 1];
        if (!a || !b)
            return false;
        twice += (a->east - e0) * (b->north - n0) - (b->east - e0) * (a->north - n0);
    }
    return std::abs(twice) > 2e-6;
}

bool area_contour_closable(const std::vector<PointPtr>& picks)
{
    // Distinct means distinct objects, not coordinates. Picks may repeat when not adjacent: A, B,
    // A, B has four picks but two distinct points and is refused.
    std::unordered_set<const Point*> distinct;
    for (const PointPtr& p : picks)
        distinct.insert(p.get());
    return picks.size() >= 3 && distinct.size() >= 3 && contour_encloses_area(picks);
}

// The row is kept by reference, so it must outlive the tool; rows of the static table do.
AreaCaptureTool::AreaCaptureTool(Workbench* workbench, CanvasToolView& view, const VegetationCaptureRow& row)
    : CanvasTool(workbench, view), row_(row)
{
}

bool AreaCaptureTool::begin(const QString& pending_symbol_id)
{
    const bool symbols = row_.family != VegetationBlockFamily::none || row_.surface_symbols;
    // Checked before any state changes, so a refused start leaves a running capture and its picks
    // as they were.
    if (symbols && pending_symbol_id.isEmpty())
        return false;
    picks_.clear();
    active_ = true;
    active_symbol_id_ = symbols ? pending_symbol_id : QString();
    view().repaint();
    return true;
}

void AreaCaptureTool::stop()
{
    active_ = false;
    picks_.clear();
    active_symbol_id_.clear();
    view().repaint();
}

PointPtr survey_point_in_reach(Workbench* wb, const QPoint& pos)
{
    WorkbenchCanvas* canvas = wb ? wb->canvas() : nullptr;
    if (!canvas)
        return nullptr;
    PointPtr best;
    // Starting from infinity lets the first point in reach win; the strict comparison below then
    // keeps the earlier of two equally near points.
    double best_d = std::numeric_limits<double>::infinity();
    for (const PointPtr& p : wb->project().points) {
        if (!p)
            continue;
        // North goes first, then east. A point without a screen position cannot be picked.
        const std::optional<QPointF> s = canvas->world_to_screen({p->north, p->east});
        if (!s)
            continue;
        // Distance is in screen pixels, so an offset of 9 by 12 gives exactly 15 and is still in
        // reach.
        const double d = std::hypot(s->x() - pos.x(), s->y() - pos.y());
        if (d <= AREA_PICK_REACH_PX && d < best_d) {
            best = p;
            best_d = d;
        }
    }
    return best;
}

PointPtr AreaCaptureTool::point_at(const QPoint& pos) const
{
    return survey_point_in_reach(workbench(), pos);
}

// Returns true when the event is consumed; false leaves it to the canvas.
bool AreaCaptureTool::press(const QMouseEvent& event)
{
    if (!active_)
        return false;
    if (event.button() == Qt::RightButton) {
        const int chosen = run_menu ? run_menu(event.pos(), menu_items()) : -1;
        // Indexes follow the order of menu_items(). Item 2 leaves at once for Exit kinds; for
        // Finish kinds it leaves here only when there was nothing to store, since a stored area
        // has already stopped the capture and a refused one must keep its picks. Continue and -1
        // change nothing.
        if (chosen == 0)
            undo_pick();
        else if (chosen == 2 && (!row_.finish_item || finish() == Finish::nothing))
            stop();
        return true;
    }
    if (event.button() != Qt::LeftButton)
        return false;
    const PointPtr p = point_at(event.pos());
    if (!p)
        return false;
    if (!picks_.empty() && p == picks_.front()) {
        // The closing click is not added: A, B, C and a click on A store three vertices. The click
        // is consumed even if the store is refused, and the picks remain for another try.
        if (area_contour_closable(picks_)) {
            finalize();
            return true;
        }
        // Three or more picks that enclose nothing are not closed: the click is taken as
        // an ordinary pick, and the status bar says why.
        if (picks_.size() >= 3)
            status(AREA_NOT_CLOSED_NO_AREA);
    }
    // Repeating the last pick would add an edge of zero length. This also catches a second click
    // on a lone first pick, while A, B and a click on A goes through as a third pick.
    if (!picks_.empty() && p == picks_.back())
        return false;
    picks_.push_back(p);
    view().repaint();
    return true;
}

bool AreaCaptureTool::key(const QKeyEvent& event)
{
    if (!active_ || !row_.esc_leaves || event.key() != Qt::Key_Escape)
        return false;
    stop();
    return true;
}

void AreaCaptureTool::undo_pick()
{
    if (picks_.empty())
        return;
    picks_.pop_back();
    view().repaint();
}

// The symbol's block is looked up before the command is built, so an unknown symbol returns false
// with the capture still open.
bool AreaCaptureTool::finalize()
{
    Workbench* wb = workbench();
    if (!wb || !area_contour_closable(picks_))
        return false;
    AreaSymbolRecord record;
    QString title = QString::fromUtf8(row_.title_ru);
    if (row_.family != VegetationBlockFamily::none) {
        const std::optional<QString> block = vegetation_symbol_block_name(row_.family, active_symbol_id_);
        if (active_symbol_id_.isEmpty() || !block)
            return false;
        record.symbol_id = active_symbol_id_;
        record.block_name = *block;
        title = vegetation_symbol_label_ru(row_.family, active_symbol_id_);
    } else if (row_.surface_symbols) {
        const std::optional<QString> block = surface_symbol_block_name(active_symbol_id_);
        if (active_symbol_id_.isEmpty() || !block)
            return false;
        record.symbol_id = active_symbol_id_;
        record.block_name = *block;
        title = surface_symbol_label_ru(active_symbol_id_);
    }
    record.contour = picks_;
    // Generated once: redo appends the same circles.
    if (row_.talus_circles)
        record.circles = generate_talus_circles_of(record.contour, _survey_scale_factor(wb->project().survey_scale));
    // The record is moved into the command and stop() clears the picks, so tell_outline_only()
    // needs its own copy.
    const AreaSymbolRecord stored = record;
    auto command = std::make_unique<AreaCreateCommand>(*wb, QString::fromLatin1(row_.areas_attr), std::move(record), title);
    command->drop_layer_caches = row_.drops_layer_caches;
    bool recorded = false;
    // An exception from the executor counts as a refusal.
    try {
        recorded = wb->execute_command(std::move(command));
    } catch (...) {
        recorded = false;
    }
    // A refused store keeps the picks, so the user loses nothing and may try again.
    if (!recorded)
        return false;
    // Runs before stop(), while the picks and the active symbol id are still set. The area is
    // already recorded, so an exception here must not make the store look failed.
    if (on_created) {
        try {
            on_created(title);
        } catch (...) {
        }
    }
    stop();
    tell_outline_only(stored);
    return true;
}

void AreaCaptureTool::tell_outline_only(const AreaSymbolRecord& stored) const
{
    Workbench* wb = workbench();
    if (!wb)
        return;
    const QString kind = QString::fromLatin1(row_.kind);
    QString note;
    if (kind == QLatin1String("reed") && !load_reed_pattern())
        note = fill_placeholders(tr(AREA_NO_PATTERN_FIGURE), {{"{file}", QStringLiteral("камыш.json")}});
    else if (kind == QLatin1String("boulder") && !load_boulder_pattern())
        note = fill_placeholders(tr(AREA_NO_PATTERN_FIGURE), {{"{file}", QStringLiteral("валун.json")}});
    // Skipped when the figure is missing, as that already explains the bare outline.
    if (note.isEmpty()) {
        // The fill built once more, to hear whether its walk is refused.
        const FillRefusalWatch refused;
        const double k = _survey_scale_factor(wb->project().survey_scale);
        if (row_.talus_circles && stored.circles.empty())
            generate_talus_circles_of(stored.contour, k);
        else if (area_fill_kind_is_cached(kind))
            build_area_fill_entry(kind, stored, 0, k, load_area_fill_sources(kind));
        // The node cap is reported ahead of the scale when both were refused.
        if (refused.count(FillRefusal::node_cap))
            note = fill_placeholders(tr(AREA_FILL_OVER_NODE_CAP),
                                     {{"{nodes}", QString::number(qlonglong(AREA_FILL_NODE_CAP))}});
        else if (refused.count(FillRefusal::scale))
            note = tr(AREA_FILL_SCALE_TOO_LARGE);
    }
    if (note.isEmpty())
        return;
    // After the executor's report of the stored area.
    const QString done = wb->status_text();
    // Joined to the existing text, because a new status alone would replace the report of the
    // stored area.
    status(done.isEmpty() ? note : done + QStringLiteral(". ") + note);
}

AreaCaptureTool::Finish AreaCaptureTool::finish()
{
    if (!area_contour_closable(picks_)) {
        // Chosen by the number of picks, not of distinct points: two picks give the too-few
        // message, while A, B, A gives the no-area one.
        status(picks_.size() < 3 ? AREA_NOT_STORED_FEW_POINTS : AREA_NOT_STORED_NO_AREA);
        return Finish::nothing;
    }
    return finalize() ? Finish::stored : Finish::refused;
}

std::vector<QString> AreaCaptureTool::menu_items() const
{
    // press() acts on these positions, so the order must change in both places together.
    return {tr(AREA_MENU_UNDO), tr(AREA_MENU_CONTINUE), tr(row_.finish_item ? AREA_MENU_FINISH : AREA_MENU_EXIT)};
}

std::unique_ptr<AreaCaptureTool> make_area_capture_tool(Workbench* workbench, CanvasToolView& view,
                                                        const QString& kind)
{
    const VegetationCaptureRow* row = vegetation_capture_row(kind);
    return row ? std::make_unique<AreaCaptureTool>(workbench, view, *row) : nullptr;
}
