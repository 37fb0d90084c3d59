// The CAD drawing tools, driven on the canvas: picks on free places and on survey
// points, typed sizes (some refused or cancelled), and the tools' own menus.
#include "history_harness.h"

#include "app/dialog_service.h"
#include "canvas/drawing_widget.h"
#include "signs/line_sign_catalogs.h"

#include <QAction>

#include <QDialog>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;


// The tool is started from its menu item, the site framed, then `picks` clicks; now and
// then the picking is given up through the tool's menu.
void start(Driver& d, void (MainWindow::*starter)())
{
    (d.window().*starter)();
    d.view_site();
}

void clicks(Driver& d, Rng& rng, int picks)
{
    for (int k = 0; k < picks; ++k) {
        if (k > 0 && chance(rng, 5)) {
            d.right_click_choosing(QStringLiteral("Выйти"));
            return;
        }
        d.click(Qt::LeftButton, d.somewhere(rng));
    }
}

void draw_line(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_drawing_line);
    clicks(d, rng, 2);
}

void draw_arc(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_drawing_arc_3points);
    clicks(d, rng, 3);
}

void draw_circle_3points(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_drawing_circle_3points);
    clicks(d, rng, 3);
}

void draw_circle_center(Driver& d, Rng& rng)
{
    if (!chance(rng, 15)) // no answer: the radius dialog is cancelled
        d.dialogs().number_answers.push_back(chance(rng, 10) ? 0.0 : 0.5 + below(rng, 200) / 10.0);
    start(d, &MainWindow::menu_cad_drawing_circle_center_radius);
    clicks(d, rng, 1);
}

// n vertices clicked; their screen positions.
std::vector<QPoint> vertices(Driver& d, Rng& rng, int n)
{
    std::vector<QPoint> at;
    for (int k = 0; k < n; ++k) {
        at.push_back(d.somewhere(rng));
        d.click(Qt::LeftButton, at.back());
    }
    return at;
}

void draw_polyline(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_drawing_polyline);
    const std::vector<QPoint> at = vertices(d, rng, 1 + below(rng, 5));
    if (at.size() >= 3 && chance(rng, 30))
        d.click(Qt::LeftButton, at.front()); // closed on its first vertex
    d.right_click_choosing(QStringLiteral("Завершить"));
}

// A vertex snapped onto the survey point of the first one closes the polygon and ends
// the tool: the clicks after it would be idle clicks of Select mode, which change the
// selection outside the history, so the step ends there.
void draw_polygon(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_drawing_polygon);
    const std::size_t entries = d.window().project().undo_stack.size();
    const auto made = [&] { return d.window().project().undo_stack.size() != entries; };
    std::vector<QPoint> at;
    for (int k = 0, n = 2 + below(rng, 4); k < n && !made(); ++k) {
        at.push_back(d.somewhere(rng));
        d.click(Qt::LeftButton, at.back());
    }
    if (made())
        return;
    d.click(Qt::LeftButton, at.front());
    d.key(Qt::Key_Return);
}

// Rectangle and stairs: two corners, the side chosen by the pointer, Enter.
void side_figure(Driver& d, Rng& rng, void (MainWindow::*starter)())
{
    start(d, starter);
    const QPoint a = d.somewhere(rng), b = d.somewhere(rng);
    d.click(Qt::LeftButton, a);
    d.click(Qt::LeftButton, b);
    d.move((a + b) / 2 + QPoint(below(rng, 41) - 20, below(rng, 41) - 20));
    d.key(chance(rng, 50) ? Qt::Key_Return : Qt::Key_Enter);
}

void draw_rectangle(Driver& d, Rng& rng)
{
    if (!chance(rng, 10))
        d.dialogs().number_answers.push_back(1.0 + below(rng, 20));
    side_figure(d, rng, &MainWindow::menu_cad_drawing_rectangle);
}

void draw_stairs(Driver& d, Rng& rng)
{
    const bool accept = !chance(rng, 10);
    d.dialogs().dialog_answers.push_back([accept](QDialog*) { return accept ? int(QDialog::Accepted) : int(QDialog::Rejected); });
    side_figure(d, rng, &MainWindow::menu_cad_drawing_stairs);
}

void draw_text(Driver& d, Rng& rng)
{
    start(d, &MainWindow::menu_cad_drawing_text);
    const QPoint anchor = d.somewhere(rng);
    d.click(Qt::LeftButton, anchor);
    static const char* words[] = {"ручей", "wall", " ", "栅栏", "КНС-2"};
    const QString text = QString::fromUtf8(words[below(rng, 5)]);
    for (const QChar c : text)
        d.key(Qt::Key_unknown, QString(c));
    if (chance(rng, 30))
        d.key(Qt::Key_Return);
    if (chance(rng, 10)) {
        d.key(Qt::Key_Escape); // dropped
        return;
    }
    d.click(Qt::LeftButton, anchor + QPoint(0, 300)); // leaves the frame: rotation
    d.click(Qt::LeftButton, anchor + QPoint(below(rng, 200) - 100, 300));
}


// A line sign of a random family through survey points (now and then one twice in a row,
// or a pick taken back through the menu), finished through its menu.
void draw_line_sign(Driver& d, Rng& rng)
{
    MainWindow& mw = d.window();
    std::map<QString, QAction*>* maps[] = {&mw._lines_networks_menu_actions, &mw._lines_fences_menu_actions,
                                           &mw._lines_vegetation_menu_actions, &mw._lines_walls_menu_actions,
                                           &mw._lines_railways_menu_actions};
    const LineFamily family = LINE_FAMILIES[static_cast<std::size_t>(below(rng, 5))];
    const auto& rows = line_catalog(family);
    const SignCatalogRow& row = rows[static_cast<std::size_t>(below(rng, int(rows.size())))];
    maps[static_cast<std::size_t>(family)]->at(row.symbol_id)->trigger();
    d.view_site();
    const auto& pts = mw.project().points.vec();
    if (pts.empty())
        return;
    PointPtr last;
    for (int k = 1 + below(rng, 4); k > 0; --k) {
        const PointPtr p = last && chance(rng, 15) ? last : pts[static_cast<std::size_t>(below(rng, int(pts.size())))];
        d.left_click_point(p);
        last = p;
        if (chance(rng, 10))
            d.right_click_choosing(QStringLiteral("Отменить"));
    }
    d.right_click_choosing(QStringLiteral("Завершить"));
}

} // namespace

std::vector<Action> drawing_actions()
{
    return {
        {"draw_line", 3, StepKind::command, plain(draw_line)},
        {"draw_polyline", 3, StepKind::command, plain(draw_polyline)},
        {"draw_circle_center", 2, StepKind::command, plain(draw_circle_center)},
        {"draw_circle_3points", 2, StepKind::command, plain(draw_circle_3points)},
        {"draw_arc", 2, StepKind::command, plain(draw_arc)},
        {"draw_rectangle", 2, StepKind::command, plain(draw_rectangle)},
        {"draw_stairs", 2, StepKind::command, plain(draw_stairs)},
        {"draw_polygon", 2, StepKind::command, plain(draw_polygon)},
        {"draw_text", 2, StepKind::command, plain(draw_text)},
        {"draw_line_sign", 2, StepKind::command, plain(draw_line_sign)},
    };
}

} // namespace undo_history
