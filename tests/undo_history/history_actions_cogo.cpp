// The COGO tools, driven on the canvas: survey points picked (now and then a free place
// or a point picked twice), values typed or cancelled, the side chosen by the pointer,
// Enter or a press to confirm; Divide line and Perpendicular to line on whatever lies
// under random places.
#include "history_harness.h"

#include "app/dialog_service.h"
#include "canvas/drawing_widget.h"

#include <QDialog>
#include <QDoubleSpinBox>
#include <QSpinBox>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

void start(Driver& d, void (MainWindow::*starter)())
{
    (d.window().*starter)();
    d.view_site();
}

// A survey point most of the time, else a free place.
void pick(Driver& d, Rng& rng)
{
    const auto& pts = d.window().project().points;
    if (pts.empty() || chance(rng, 10))
        d.click(Qt::LeftButton, d.somewhere(rng));
    else
        d.left_click_point(pts[std::size_t(below(rng, int(pts.size())))]);
}

// The values dialog: each named field set to its value, or the dialog cancelled.
void answer(Driver& d, Rng& rng, std::vector<std::pair<const char*, double>> values)
{
    const bool ok = !chance(rng, 10);
    d.dialogs().dialog_answers.push_back([values, ok](QDialog* dlg) {
        for (const auto& [name, v] : values) {
            if (auto* b = dlg->findChild<QDoubleSpinBox*>(QString::fromLatin1(name)))
                b->setValue(v);
            else if (auto* i = dlg->findChild<QSpinBox*>(QString::fromLatin1(name)))
                i->setValue(int(v));
        }
        return ok ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
}

bool point_mode_on(Driver& d)
{
    const DrawingWidget* w = d.window().drawing_widget;
    return w->tools().is(ToolId::cogo_4th) || w->tools().is(ToolId::cogo_perpendicular) || w->tools().is(ToolId::cogo_polar) || w->tools().is(ToolId::cogo_line) ||
           w->tools().is(ToolId::cogo_linear_intersection) || w->tools().is(ToolId::cogo_line_intersection);
}

double length(Rng& rng) { return 0.5 + below(rng, 300) / 10.0; }

// Picks, the pointer somewhere for the side, then a confirmation; a mode still on
// afterwards (refused values, no result) is left through its menu.
void picks_and_confirm(Driver& d, Rng& rng, void (MainWindow::*starter)(), int picks)
{
    start(d, starter);
    for (int k = 0; k < picks; ++k)
        pick(d, rng);
    d.move(d.somewhere(rng));
    if (!point_mode_on(d))
        return;
    // A right press confirms in the creation state and opens the menu otherwise.
    switch (below(rng, 3)) {
    case 0: d.key(Qt::Key_Return); break;
    case 1: d.right_click_choosing(QStringLiteral("Продолжить")); break;
    default: d.click(Qt::LeftButton, d.somewhere(rng)); break;
    }
    if (point_mode_on(d))
        d.right_click_choosing(QStringLiteral("Выйти"));
}

void cogo_fourth(Driver& d, Rng& rng) { picks_and_confirm(d, rng, &MainWindow::menu_cad_cogo_4th_from_3, 3); }

void cogo_perpendicular(Driver& d, Rng& rng)
{
    answer(d, rng, {{"distance", length(rng)}});
    picks_and_confirm(d, rng, &MainWindow::menu_cad_cogo_perpendicular, 2);
}

void cogo_polar(Driver& d, Rng& rng)
{
    answer(d, rng, {{"angle", below(rng, 721) - 360.0}, {"distance", length(rng)}});
    picks_and_confirm(d, rng, &MainWindow::menu_cad_cogo_polar, 2);
}

void cogo_line(Driver& d, Rng& rng)
{
    answer(d, rng, {{"distance", length(rng)}});
    picks_and_confirm(d, rng, &MainWindow::menu_cad_cogo_line, 2);
}

void cogo_linear_intersection(Driver& d, Rng& rng)
{
    answer(d, rng, {{"distance1", length(rng)}, {"distance2", length(rng)}});
    picks_and_confirm(d, rng, &MainWindow::menu_cad_cogo_linear_intersection, 2);
}

void cogo_line_intersection(Driver& d, Rng& rng)
{
    picks_and_confirm(d, rng, &MainWindow::menu_cad_cogo_line_intersection, 4);
}

void cogo_divide(Driver& d, Rng& rng)
{
    answer(d, rng, {{"segment_count", 1 + below(rng, 12)}});
    start(d, &MainWindow::menu_cad_cogo_divide_line_equal);
    for (int k = 0; k < 3 && d.window().drawing_widget->tools().is(ToolId::cogo_divide_equal); ++k)
        d.click(Qt::LeftButton, d.somewhere(rng));
    if (d.window().drawing_widget->tools().is(ToolId::cogo_divide_equal))
        d.key(Qt::Key_Escape);
}

void cogo_perpendicular_to_line(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_cogo_perpendicular_to_line);
    pick(d, rng);
    const QPoint at = d.somewhere(rng);
    d.move(at);
    d.click(Qt::LeftButton, at);
    if (d.window().drawing_widget->tools().is(ToolId::cogo_perp_to_line))
        d.click(Qt::RightButton, at);
}

} // namespace

std::vector<Action> cogo_actions()
{
    return {
        {"cogo_fourth", 2, StepKind::command, plain(cogo_fourth)},
        {"cogo_perpendicular", 2, StepKind::command, plain(cogo_perpendicular)},
        {"cogo_polar", 2, StepKind::command, plain(cogo_polar)},
        {"cogo_line", 2, StepKind::command, plain(cogo_line)},
        {"cogo_linear_intersection", 2, StepKind::command, plain(cogo_linear_intersection)},
        {"cogo_line_intersection", 2, StepKind::command, plain(cogo_line_intersection)},
        {"cogo_divide", 3, StepKind::command, plain(cogo_divide)},
        {"cogo_perpendicular_to_line", 2, StepKind::command, plain(cogo_perpendicular_to_line)},
    };
}

} // namespace undo_history
