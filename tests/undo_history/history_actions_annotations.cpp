// The survey annotations, driven on the canvas: grid crosses (or nothing) clicked, leaders
// from survey points, stationing of a drawn line from either end, and the three marks with
// typed texts, some cancelled, blank or refused.
#include "history_harness.h"

#include "app/dialog_service.h"
#include "canvas/drawing_widget.h"
#include "model/element_keys.h"

#include <QDialog>
#include <QLineEdit>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;
namespace ek = element_keys;

// Starts a tool through its menu handler, then sets the view. Call it before computing any screen
// position, and queue dialog answers before the clicks that ask for them.
void start(Driver& d, void (MainWindow::*starter)())
{
    (d.window().*starter)();
    d.view_site();
}

void coord_cross(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_annotation_coord_cross);
    const auto& nodes = d.window().project().grid_nodes;
    for (int k = 1 + below(rng, 3); k > 0; --k) {
        // The node list may be absent or empty, so both are tested before a node is drawn. A
        // quarter of the clicks go elsewhere on purpose, where there may be no node.
        if (nodes && !nodes->empty() && !chance(rng, 25)) {
            const GridNode& n = (*nodes)[static_cast<std::size_t>(below(rng, int(nodes->size())))];
            // Misses the node by up to 4 pixels each way, since below(rng, 9) - 4 runs from -4 to
            // 4.
            d.click(Qt::LeftButton, d.screen_of(n.x(), n.y()) + QPoint(below(rng, 9) - 4, below(rng, 9) - 4));
        } else {
            d.click(Qt::LeftButton, d.somewhere(rng));
        }
    }
}

void coord_leader(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_annotation_coord_leader);
    const auto& pts = d.window().project().points;
    // Each leader takes two clicks: its point, then the place of its label. A first click at a
    // random place may find no point, and the label click then reaches a tool still waiting for
    // one.
    for (int k = 1 + below(rng, 2); k > 0 && !pts.empty(); --k) {
        if (chance(rng, 80))
            d.left_click_point(pts[static_cast<std::size_t>(below(rng, int(pts.size())))]);
        else
            d.click(Qt::LeftButton, d.somewhere(rng));
        const QPoint label = d.somewhere(rng);
        // The cursor is moved to the label place before the click, as a real mouse would be.
        d.move(label);
        d.click(Qt::LeftButton, label);
    }
}

// A drawn line or polyline of the plan, by its vertices; empty when there is none.
std::vector<QPointF> some_line(Driver& d, Rng& rng)
{
    // Collects the lines first and then draws one, so each has the same chance. Vertices that are
    // missing or not pairs are dropped, and a line with fewer than two left is passed over; that
    // is why stationing may read line[0] and line[1] unchecked.
    std::vector<std::vector<QPointF>> lines;
    for (const DrawElementPtr& e : d.window().project().draw_elements) {
        std::vector<QPointF> v;
        auto add = [&v](const DataValue* p) {
            if (p && p->is_pair())
                v.emplace_back(p->first().to_double(), p->second().to_double());
        };
        if (e->element_type == ek::type_line) {
            add(e->data.find(ek::p1));
            add(e->data.find(ek::p2));
        } else if (e->element_type == ek::type_polyline) {
            if (const DataValue* pts = e->data.find(ek::points); pts && pts->is_list())
                for (const DataValue& p : pts->as_list())
                    add(&p);
        }
        if (v.size() >= 2)
            lines.push_back(std::move(v));
    }
    if (lines.empty())
        return {};
    return lines[static_cast<std::size_t>(below(rng, int(lines.size())))];
}

void stationing(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_annotation_stationing);
    const std::vector<QPointF> line = some_line(d, rng);
    if (line.empty() || chance(rng, 10)) {
        d.click(Qt::LeftButton, d.somewhere(rng));
        return;
    }
    // The first click takes the line by the middle of its first segment, clear of both ends.
    const QPointF mid = (line[0] + line[1]) / 2.0;
    d.click(Qt::LeftButton, d.screen_of(mid.x(), mid.y()));
    if (chance(rng, 5)) {
        d.right_click_choosing(QStringLiteral("Выйти из режима"));
        return;
    }
    // The second click chooses the end to start from, missing it by up to 3 pixels. For a closed
    // polyline front and back may be the same place.
    const QPointF end = chance(rng, 50) ? line.front() : line.back();
    d.click(Qt::LeftButton, d.screen_of(end.x(), end.y()) + QPoint(below(rng, 7) - 3, below(rng, 7) - 3));
}

void turned_mark(Driver& d, Rng& rng, void (MainWindow::*starter)())
{
    // Includes a blank text and one outside ASCII, which is why the bytes are decoded as UTF-8.
    static const char* texts[] = {"+12.35", "h=2.5", " ", "一層", "0.80"};
    if (!chance(rng, 15)) // no answer: the text dialog is cancelled
        d.dialogs().text_answers.push_back(QString::fromUtf8(texts[below(rng, 5)]));
    start(d, starter);
    const QPoint at = d.somewhere(rng);
    d.click(Qt::LeftButton, at);
    // Turns the mark toward a cursor up to 100 pixels away each way; an offset of zero, which
    // gives no direction, is possible.
    d.move(at + QPoint(below(rng, 201) - 100, below(rng, 201) - 100));
    // Three ways to end: a click at a fixed offset, the right button, or Return. The last leaves
    // the cursor where the move put it.
    switch (below(rng, 3)) {
    case 0:
        d.click(Qt::LeftButton, at + QPoint(40, 40));
        break;
    case 1:
        d.click(Qt::RightButton, at + QPoint(40, 40)); // floor: confirms; slope: cancels
        break;
    default:
        d.key(Qt::Key_Return);
        break;
    }
}

void floor_height(Driver& d, Rng& rng) { turned_mark(d, rng, &MainWindow::menu_cad_annotation_floor_height); }

void slope_height(Driver& d, Rng& rng) { turned_mark(d, rng, &MainWindow::menu_cad_annotation_slope_wall_height); }

void water_edge(Driver& d, Rng& rng)
{
    // Covers usable values, blanks, a date in another order and a full-width digit, to be accepted
    // or refused by the program.
    static const char* tops[] = {"123.45", "  ", "98.7", "０.5"};
    static const char* dates[] = {"12.05.2024", "", "2024-07-01", " 1.1 "};
    const QString top = QString::fromUtf8(tops[below(rng, 4)]);
    const QString date = QString::fromUtf8(dates[below(rng, 4)]);
    const bool accept = !chance(rng, 15);
    // Captured by value because the function runs later, when the dialog opens. Fields are found
    // by object name and skipped if absent. The returned code stands for the user's OK or Cancel.
    d.dialogs().dialog_answers.push_back([top, date, accept](QDialog* dlg) {
        if (auto* f = dlg->findChild<QLineEdit*>(QStringLiteral("water_edge_elevation")))
            f->setText(top);
        if (auto* f = dlg->findChild<QLineEdit*>(QStringLiteral("water_edge_date")))
            f->setText(date);
        return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    start(d, &MainWindow::menu_cad_annotation_water_edge);
    d.click(Qt::LeftButton, d.somewhere(rng));
}

} // namespace

std::vector<Action> annotation_actions()
{
    return {
        {"annotate_coord_cross", 2, StepKind::command, plain(coord_cross)},
        {"annotate_coord_leader", 2, StepKind::command, plain(coord_leader)},
        {"annotate_stationing", 2, StepKind::command, plain(stationing)},
        {"annotate_floor_height", 2, StepKind::command, plain(floor_height)},
        {"annotate_slope_height", 2, StepKind::command, plain(slope_height)},
        {"annotate_water_edge", 2, StepKind::command, plain(water_edge)},
    };
}

} // namespace undo_history
