// Vegetation areas: a capture of a random kind on 3 to 5 survey points closed on its first
// pick (a degenerate pick order stores nothing), and the deletion of a random area
// record, both through the window's history.
#include "history_harness.h"

#include "areas/area_capture_tool.h"
#include "areas/area_commands.h"
#include "areas/landslide_capture_tool.h"
#include "areas/relief_capture_tool.h"
#include "project/project.h"
#include "surface/main_window_surface_host.h"

#include <QMouseEvent>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

// A view that finds no position and offers no draw host. The tools here are fed mouse events made
// from the workbench canvas's own mapping, so they need nothing more from it.
class NoView : public CanvasToolView {
public:
    std::optional<QPointF> pick_world(const QPoint&) override { return std::nullopt; }
    std::shared_ptr<DrawElementHost> draw_host() override { return nullptr; }
};

// A symbol each block family sets pending.
QString pending_symbol(VegetationBlockFamily f)
{
    // There is no default branch, so a compiler can warn when a family is added. The family none
    // leaves the switch and yields an empty name.
    switch (f) {
    case VegetationBlockFamily::forest: return QStringLiteral("forest_crooked");
    case VegetationBlockFamily::shrub: return QStringLiteral("thorn_shrub_thicket");
    case VegetationBlockFamily::herb: return QStringLiteral("steppe_grass");
    case VegetationBlockFamily::garden: return QStringLiteral("vineyard");
    case VegetationBlockFamily::aquatic: return QStringLiteral("algae");
    case VegetationBlockFamily::none: break;
    }
    return {};
}

// The sixteen vegetation rows of the capture table (the soil and surface rows after them
// are left to tests of their own, so the seeded runs keep their sequences).
std::vector<const VegetationCaptureRow*> vegetation_rows()
{
    std::vector<const VegetationCaptureRow*> out;
    // areas_attr is wrapped in QLatin1String so that the text is compared and not the pointer. The
    // result points into the capture table and owns nothing.
    for (const VegetationCaptureRow& r : VEGETATION_CAPTURE_ROWS())
        if (!r.surface_symbols && !r.talus_circles && QLatin1String(r.areas_attr) != QLatin1String("bog_areas") &&
            QLatin1String(r.areas_attr) != QLatin1String("stone_areas") &&
            QLatin1String(r.areas_attr) != QLatin1String("gravel_areas") &&
            QLatin1String(r.areas_attr) != QLatin1String("boulder_areas"))
            out.push_back(&r);
    return out;
}

// Drives the tool directly instead of through a menu. Fewer than three points can't form an area,
// so the step then does nothing.
void area_capture(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    if (w.project().points.size() < 3)
        return;
    Workbench& wb = surface_host(w);
    const std::vector<const VegetationCaptureRow*> rows = vegetation_rows();
    const VegetationCaptureRow& row = *rows[std::size_t(below(rng, int(rows.size())))];
    NoView view;
    AreaCaptureTool tool(&wb, view, row);
    tool.begin(pending_symbol(row.family));
    std::vector<PointPtr> picks;
    // Three to five draws with repeats allowed, so an area may have fewer distinct corners than
    // picks. Repeating the first pick at the end closes it.
    for (int k = 3 + below(rng, 3); k > 0; --k)
        picks.push_back(w.project().points[std::size_t(below(rng, int(w.project().points.size())))]);
    picks.push_back(picks.front());
    for (const PointPtr& p : picks) {
        // world_to_screen takes north first, unlike the driver's screen_of, which takes east
        // first. Swapping them would put the press on the wrong place. A point without a screen
        // position is skipped.
        const std::optional<QPointF> s = wb.canvas() ? wb.canvas()->world_to_screen({p->north, p->east}) : std::nullopt;
        if (!s)
            continue;
        const QMouseEvent e(QEvent::MouseButtonPress, *s, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        tool.press(e);
        // A repeated point may end the capture early; the remaining picks must not go to a tool
        // that has finished.
        if (!tool.active())
            break;
    }
    // The tool is local to this step, so a capture still open is ended before it is destroyed.
    tool.stop();
}

void area_delete(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    Workbench& wb = surface_host(w);
    std::vector<const VegetationCaptureRow*> filled;
    // Keeps the kinds whose list exists and has at least one record. That makes the unchecked
    // dereference and the random index below valid.
    for (const VegetationCaptureRow* r : vegetation_rows())
        if (const ModelList<AreaSymbolRecord>* l = area_list_by_attr(wb.project(), r->areas_attr); l && !l->empty())
            filled.push_back(r);
    if (filled.empty())
        return;
    const VegetationCaptureRow& r = *filled[std::size_t(below(rng, int(filled.size())))];
    const auto size = int(area_list_by_attr(wb.project(), r.areas_attr)->size());
    delete_area_by_index_with_undo(wb, below(rng, size), QString::fromLatin1(r.areas_attr));
}

// Builds a left press at the point's screen position and hands it straight to the tool, past the
// widget's event handling. Without a canvas or a position nothing is pressed.
void press_at(Workbench& wb, CanvasTool& tool, const PointPtr& p)
{
    const std::optional<QPointF> s = wb.canvas() ? wb.canvas()->world_to_screen({p->north, p->east}) : std::nullopt;
    if (!s)
        return;
    const QMouseEvent e(QEvent::MouseButtonPress, *s, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    tool.press(e);
}

// A relief symbol of a random kind: 2 to 3 picks per edge (repeats possible).
void relief_capture(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    if (w.project().points.size() < 2)
        return;
    Workbench& wb = surface_host(w);
    NoView view;
    // The cast relies on the kinds being numbered 0 to 3 without gaps. relief_delete counts to the
    // same 4, so a new kind means changing both.
    ReliefCaptureTool tool(&wb, view, static_cast<ReliefKind>(below(rng, 4)));
    tool.begin();
    // finish() closes one edge, so it is called once after each set of picks. If the tool ends
    // after the first edge, the second is not started.
    for (int edge = 0; edge < 2 && tool.active(); ++edge) {
        for (int k = 2 + below(rng, 2); k > 0; --k)
            press_at(wb, tool, w.project().points[std::size_t(below(rng, int(w.project().points.size())))]);
        tool.finish();
    }
    // A refused edge may leave the tool waiting; it is stopped before it goes out of scope.
    if (tool.active())
        tool.stop();
}

// Looks for kinds that have records first and then draws among them, so the step deletes something
// whenever any relief symbol exists. The deletion goes through the workbench as a command.
void relief_delete(Driver& d, Rng& rng)
{
    Workbench& wb = surface_host(d.window());
    std::vector<ReliefKind> filled;
    for (int k = 0; k < 4; ++k)
        if (!relief_list(wb.project(), static_cast<ReliefKind>(k)).empty())
            filled.push_back(static_cast<ReliefKind>(k));
    if (filled.empty())
        return;
    const ReliefKind kind = filled[std::size_t(below(rng, int(filled.size())))];
    const int size = int(relief_list(wb.project(), kind).size());
    wb.execute_command(std::make_unique<ReliefDeleteCommand>(wb, kind, below(rng, size)));
}

// 3 to 5 presses, then Finish (fewer than 3 distinct places store nothing).
void landslide_capture(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    if (w.project().points.size() < 3)
        return;
    Workbench& wb = surface_host(w);
    NoView view;
    LandslideCaptureTool tool(&wb, view);
    tool.begin();
    // Repeated draws can leave fewer than three distinct places even after five presses.
    for (int k = 3 + below(rng, 3); k > 0 && tool.active(); --k)
        press_at(wb, tool, w.project().points[std::size_t(below(rng, int(w.project().points.size())))]);
    tool.finish();
}

void landslide_delete(Driver& d, Rng& rng)
{
    Workbench& wb = surface_host(d.window());
    const int size = int(wb.project().landslide_areas.size());
    // The size test guards the draw: with an empty list there is no valid index to pick.
    if (size > 0)
        delete_area_by_index_with_undo(wb, below(rng, size), QStringLiteral("landslide_areas"));
}

} // namespace

std::vector<Action> area_actions()
{
    // Weight 0: drawn only by the runs of their own, so the shared random runs stay as
    // they were.
    return {{"area_capture", 0, StepKind::command, plain(area_capture)},
            {"area_delete", 0, StepKind::command, plain(area_delete)},
            {"relief_capture", 0, StepKind::command, plain(relief_capture)},
            {"relief_delete", 0, StepKind::command, plain(relief_delete)},
            {"landslide_capture", 0, StepKind::command, plain(landslide_capture)},
            {"landslide_delete", 0, StepKind::command, plain(landslide_delete)}};
}

} // namespace undo_history
