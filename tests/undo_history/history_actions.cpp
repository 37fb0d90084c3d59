// The edits a run draws from: every command the program has, started the way the user
// starts it (menus, canvas clicks, dialog answers), with valid and invalid arguments;
// the point commands also straight through the executor.
#include "history_harness.h"

#include "app/dialog_service.h"
#include "app/point_commands.h"
#include "canvas/drawing_widget.h"
#include "project/project_operations.h"
#include "project/project_properties_dialog.h"
#include "surface/boundary_tools_gui.h"
#include "surface/main_window_surface_host.h"
#include "surface/structural_line_tools_gui.h"
#include "surface/tin_build_scope_dialog.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStringList>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <limits>
#include <set>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

// Both bounds are reals and b must not be below a. The result falls in [a, b) and takes its draws
// from the run's own generator, so the same seed gives the same value.
double uniform(Rng& rng, double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }

// Replaces the content of a file that exists. If the file can't be opened nothing is written and
// no error is raised, so the import that follows would be handed a path without the expected
// content.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A height on a contour level half the time.
double some_height(Rng& rng)
{
    // Heights run from 92 to 112. The rounding doubles, rounds to a whole number and halves, which
    // gives multiples of 0.5: 97.37 becomes 194.74, then 195, then 97.5.
    const double h = uniform(rng, 92.0, 112.0);
    return chance(rng, 50) ? std::nearbyint(h * 2.0) / 2.0 : h;
}

// A position inside the site, or exactly on a surveyed point.
std::pair<double, double> some_position(Driver& d, Rng& rng)
{
    // Returns east first, then north. Callers unpack it in that order, while the text import and
    // make_point take north first, so the two must be swapped there.
    const Survey& s = d.survey();
    // An empty project falls through to the free position, which keeps below() from being asked
    // for an index into an empty list.
    if (chance(rng, 20) && !d.window().project().points.empty()) {
        const PointPtr& p = d.window().project().points[static_cast<std::size_t>(below(rng, int(d.window().project().points.size())))];
        return {p->east, p->north};
    }
    // The range starts 4 units before the survey origin and ends nx (or ny) spacings past it. With
    // nx = 12 and a spacing of 10, for instance, east lies between east0 - 4 and east0 + 120.
    return {s.east0 + uniform(rng, -4.0, s.nx * s.spacing), s.north0 + uniform(rng, -4.0, s.ny * s.spacing)};
}

// ---- imports -------------------------------------------------------------------------

void open_file_answer(Driver& d, const QString& path) { d.dialogs().file_answers.push_back(path); }

// Now and then the file arrives damaged: cut short, a byte flipped, NUL bytes inside.
QByteArray damaged(QByteArray bytes, Rng& rng)
{
    // About one file in eight is damaged. The empty case is tested first, since there would be no
    // byte to pick below.
    if (bytes.isEmpty() || !chance(rng, 12))
        return bytes;
    // The position lies between 0 and size - 1, so the cut takes off at least one byte and may
    // leave an empty file, and the byte changed by the flip exists.
    const int at = below(rng, bytes.size());
    switch (below(rng, 3)) {
    case 0:
        bytes.truncate(at);
        break;
    case 1:
        // The xor changes a single bit of one byte. Flipping bit 0 of the digit '0' gives '1', so
        // a damaged file may still parse and merely carry a different number.
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << below(rng, 8)));
        break;
    default:
        // Inserts one to three NUL bytes before the chosen byte; nothing is lost, the file just
        // grows.
        bytes.insert(at, QByteArray(1 + below(rng, 3), '\0'));
    }
    return bytes;
}

// Writes the survey text unchanged, so this step depends on the survey alone and the generator
// goes unused. The file answer must be queued before the load command, which asks for the file
// while it runs.
void import_survey(Driver& d, Rng&)
{
    const QString path = d.new_file_path(QStringLiteral("txt"));
    write_file(path, d.survey().text.toUtf8());
    open_file_answer(d, path);
    d.window().load_points_from_txt();
}

// Writes one to six lines in the order name, north, east, height. Names restart at t0 in each
// file, so repeated imports bring the same names again.
void import_txt(Driver& d, Rng& rng)
{
    QStringList lines;
    const int n = 1 + below(rng, 6);
    // In this case each line of the file gets the bad form, which leaves the import without a
    // single well-formed line. Otherwise about one line in seven is bad, mixed in with good ones.
    const bool broken_only = chance(rng, 15);
    for (int k = 0; k < n; ++k) {
        const auto [e, nn] = some_position(d, rng);
        // The bad form puts the text x7 where east belongs and moves east into the height column,
        // so the line has the right number of fields but one of them is not a number.
        if (broken_only || chance(rng, 15))
            lines << QStringLiteral("bad%1 %2 x7 %3").arg(k).arg(nn, 0, 'f', 3).arg(e, 0, 'f', 3);
        else
            lines << QStringLiteral("t%1 %2 %3 %4").arg(k).arg(nn, 0, 'f', 3).arg(e, 0, 'f', 3).arg(some_height(rng), 0, 'f', 3);
    }
    const QString path = d.new_file_path(QStringLiteral("txt"));
    write_file(path, damaged(lines.join(QLatin1Char('\n')).toUtf8(), rng));
    open_file_answer(d, chance(rng, 5) ? QString() : path); // now and then the dialog is cancelled
    d.window().load_points_from_txt();
}

// DXF is a sequence of group codes and values, one per line: code 0 names the entity, 8 its layer,
// and 10, 20 and 30 carry x, y and z. Here x is east and y is north.
QByteArray dxf_point(double e, double n, double z)
{
    return QStringLiteral("0\nPOINT\n8\n0\n10\n%1\n20\n%2\n30\n%3\n").arg(e, 0, 'f', 3).arg(n, 0, 'f', 3).arg(z, 0, 'f', 3).toUtf8();
}

// Builds the smallest drawing that holds points: a single ENTITIES section with one to five POINT
// entities, then the end marks. The text may still be damaged before it is written.
void import_dxf(Driver& d, Rng& rng)
{
    QByteArray text = "0\nSECTION\n2\nENTITIES\n";
    const bool flat = chance(rng, 20); // z = 0 only: nothing to take
    for (int k = 0, n = 1 + below(rng, 5); k < n; ++k) {
        const auto [e, nn] = some_position(d, rng);
        text += dxf_point(e, nn, flat ? 0.0 : some_height(rng));
    }
    text += "0\nENDSEC\n0\nEOF\n";
    const QString path = d.new_file_path(QStringLiteral("dxf"));
    write_file(path, damaged(text, rng));
    open_file_answer(d, path);
    d.window().menu_points_load_dxf();
}

// Coordinates go out as east, north and, for about 70% of the points, a height. The rest are plain
// two-number positions, so one file can mix points with and without a height.
void import_geojson(Driver& d, Rng& rng)
{
    QStringList features;
    for (int k = 0, n = 1 + below(rng, 4); k < n; ++k) {
        const auto [e, nn] = some_position(d, rng);
        const QString z = chance(rng, 70) ? QStringLiteral(", %1").arg(some_height(rng), 0, 'f', 3) : QString();
        features << QStringLiteral("{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[%1, %2%3]}}")
                        .arg(e, 0, 'f', 3)
                        .arg(nn, 0, 'f', 3)
                        .arg(z);
    }
    // One file in ten is valid JSON but a collection without its "features" member, a different
    // failure from the byte damage that may be applied afterwards.
    const QString body = chance(rng, 10) ? QStringLiteral("{\"type\":\"FeatureCollection\"}")
                                         : QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[%1]}")
                                               .arg(features.join(QLatin1Char(',')));
    const QString path = d.new_file_path(QStringLiteral("geojson"));
    write_file(path, damaged(body.toUtf8(), rng));
    open_file_answer(d, path);
    d.window().menu_points_load_geojson();
}

// ---- boundaries ----------------------------------------------------------------------

// The grid points around a rectangle of grid cells, counter-clockwise.
std::vector<PointPtr> ring_of(Driver& d, int i0, int j0, int i1, int j1)
{
    // Needs i0 < i1 and j0 < j1. Grid places where no point is found are left out, so after
    // deletions the ring may be shorter than the rectangle's outline, or even empty.
    std::vector<PointPtr> ring;
    const auto add = [&](int i, int j) {
        if (PointPtr p = d.grid_point(i, j))
            ring.push_back(p);
    };
    // Each of the four loops stops before its far corner, which the next loop adds, so no corner
    // comes twice. For the rectangle 1, 1, 6, 5 the sides give 5 + 4 + 5 + 4 = 18 points.
    for (int i = i0; i < i1; ++i)
        add(i, j0);
    for (int j = j0; j < j1; ++j)
        add(i1, j);
    for (int i = i1; i > i0; --i)
        add(i, j1);
    for (int j = j1; j > j0; --j)
        add(i0, j);
    return ring;
}

// Picks the ring on the canvas and closes it on its first point.
void capture_boundary(Driver& d, const std::vector<PointPtr>& ring, Rng* rng)
{
    // A null rng asks for a capture without missteps, as boundary_layout does; with a generator,
    // stray clicks and giving up are mixed in. The view is set before any point is turned into a
    // screen position, because those positions depend on it.
    d.window().menu_surface_create_contour_manual();
    d.view_site();
    const DrawingWidget& canvas = *d.window().drawing_widget;
    // A pick near the first point closes the ring early: the clicks after it would be
    // idle clicks changing the selection outside the history.
    const auto pick = [&](const PointPtr& p) {
        if (canvas.tools().is(ToolId::contour_selection))
            d.left_click_point(p);
    };
    for (std::size_t k = 0; k < ring.size() && canvas.tools().is(ToolId::contour_selection); ++k) {
        // The stray click lands one and a half spacings south-west of the survey origin, outside
        // the grid.
        if (rng && chance(*rng, 5)) // a click on nothing
            d.click(Qt::LeftButton, d.screen_of(d.survey().east0 - 1.5 * d.survey().spacing, d.survey().north0 - 1.5 * d.survey().spacing));
        // Giving up comes after two picks, while the ring is still open. The return matters: the
        // closing pick below must not follow an abandoned capture.
        if (rng && k == 2 && chance(*rng, 10)) {
            d.right_click_choosing(QStringLiteral("Выйти")); // given up
            return;
        }
        pick(ring[k]);
    }
    // The loop ends by itself when the tool has been left, so this closing click goes through the
    // same check as the others and is dropped if the ring has closed already.
    if (!ring.empty())
        pick(ring.front());
}

// Takes its rectangle from the step's number instead of the generator, so a test can name the
// boundary it wants.
void boundary_layout(Driver& d, Rng&, std::uint64_t which)
{
    // Two boundaries sharing the edge at column 6, and one nested in the first.
    static const int rects[3][4] = {{1, 1, 6, 5}, {6, 1, 11, 5}, {2, 2, 4, 4}};
    // The four values are first column, first row, last column and last row. The remainder lets
    // any step number choose: 4 gives 1, the rectangle from column 6 to column 11.
    const int* r = rects[which % 3];
    capture_boundary(d, ring_of(d, r[0], r[1], r[2], r[3]), nullptr);
}

void boundary_manual(Driver& d, Rng& rng)
{
    const Survey& s = d.survey();
    // Leaves room for at least one cell, so the grid needs two or more points each way. With nx =
    // 12 the first column is at most 10; then below(rng, 1) gives 0 and the last column is 11,
    // still inside the grid.
    const int i0 = below(rng, s.nx - 1), j0 = below(rng, s.ny - 1);
    const int i1 = i0 + 1 + below(rng, s.nx - 1 - i0), j1 = j0 + 1 + below(rng, s.ny - 1 - j0);
    std::vector<PointPtr> ring = ring_of(d, i0, j0, i1, j1);
    // Swapping the second point with the middle one makes edges cross: a ring of 18 swaps places 1
    // and 9, a ring of 4 swaps 1 and 2 and becomes a bow tie. Three points can't cross, hence the
    // size test.
    if (chance(rng, 10) && ring.size() > 3)
        std::swap(ring[1], ring[ring.size() / 2]); // a ring that crosses itself
    capture_boundary(d, ring, &rng);
}

void boundary_auto(Driver& d, Rng&) { d.window().menu_surface_create_contour_auto(); }

// Marks one or two boundaries by clicking on an edge, then deletes through the context menu. The
// same boundary may be drawn twice, and a skipped draw may leave nothing marked when the menu is
// opened.
void boundary_delete(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    w.menu_surface_delete_contour();
    d.view_site();
    const auto& bs = w.drawing_widget->project().completed_contours;
    for (int k = 0, n = 1 + below(rng, 2); k < n && !bs.empty(); ++k) {
        const auto& b = bs[static_cast<std::size_t>(below(rng, int(bs.size())))];
        if (b.size() < 2 || chance(rng, 10))
            continue;
        const std::size_t e = static_cast<std::size_t>(below(rng, int(b.size())));
        const PointPtr& p = b[e];
        // The remainder brings the last edge back to the first point: in a ring of 18, edge 17
        // joins points 17 and 0.
        const PointPtr& q = b[(e + 1) % b.size()];
        // Clicks 3 pixels below the middle of the edge, so the pick depends on the tool's
        // tolerance and not on an exact hit.
        d.click(Qt::LeftButton, d.screen_of((p->east + q->east) / 2, (p->north + q->north) / 2) + QPoint(0, 3));
    }
    d.right_click_choosing(QStringLiteral("Удалить выбранные контуры"));
}

// ---- Build TIN -----------------------------------------------------------------------

// Answers the scope dialog when it shows: whole project, a subset, a canvas pick, or
// Cancel.
void answer_scope(Driver& d, int mode, std::vector<int> subset, std::shared_ptr<bool> alive)
{
    // Must be called before the build command: the timer is queued first and fires once the event
    // loop runs, with the dialog open. Tying the timers to the window drops them if it is
    // destroyed, and the subset is copied because the caller's list may be gone by then.
    MainWindow& w = d.window();
    QTimer::singleShot(0, &w, [&d, &w, mode, subset, alive] {
        if (!*alive)
            return;
        // A guarded pointer, since the dialog may be destroyed while the answers below run; it
        // then turns null and the later checks fail harmlessly.
        QPointer<TinBuildScopeDialog> dlg = w.findChild<TinBuildScopeDialog*>();
        if (!dlg || !dlg->isVisible())
            return;
        if (mode == 0) {
            // The message box answer is queued before OK is pressed, because a question raised by
            // OK would be asked inside that call.
            d.dialogs().box_answers.push_back(QMessageBox::Yes);
            dlg->radio_all->setChecked(true);
            dlg->_on_ok();
        } else if (mode == 1) {
            // Hands over the subset as though a canvas pick had just ended, so this mode covers
            // the chosen boundaries without any clicks.
            dlg->_on_pick_finished(subset);
            dlg->radio_selected->setChecked(true);
            dlg->_on_ok();
        } else if (mode == 2) {
            dlg->radio_selected->setChecked(true);
            // Takes the long way round: the button starts the pick on the canvas, each chosen
            // boundary is clicked, and the context menu ends the pick. The view is set after the
            // button and before the positions are computed.
            dlg->pick_button->click();
            d.view_site();
            for (int i : subset) {
                const auto& b = w.drawing_widget->project().completed_contours[static_cast<std::size_t>(i)];
                double e = 0, n = 0;
                for (const PointPtr& p : b) {
                    // Adds up the average of the vertices, dividing term by term: corners at 0,
                    // 10, 10 and 0 give 5.
                    e += p->east / b.size();
                    n += p->north / b.size();
                }
                d.click(Qt::LeftButton, d.screen_of(e, n));
            }
            d.right_click_choosing(QStringLiteral("Завершить"));
            // OK waits another 30 ms so that events posted by the end of the pick can run first.
            // By then the step may be over or the dialog gone, so both are checked again.
            QTimer::singleShot(30, &w, [dlg, alive] {
                if (*alive && dlg && dlg->isVisible())
                    dlg->_on_ok();
            });
        } else {
            dlg->reject();
        }
        // The canvas pick is left out here because its OK is still waiting on the timer above;
        // rejecting now would cancel that answer.
        if (dlg && dlg->isVisible() && mode != 2)
            dlg->reject(); // refused answers (an empty pick) end as a cancel
    });
    QTimer::singleShot(3000, &w, [&w, alive] {
        if (!*alive)
            return;
        if (auto* dlg = w.findChild<TinBuildScopeDialog*>())
            dlg->reject(); // a wait that never ends would hang the run
    });
}

// A number of 0 builds the whole project without drawing a mode, which gives tests a fixed build.
// Any other number draws one.
void build_tin(Driver& d, Rng& rng, std::uint64_t arg)
{
    MainWindow& w = d.window();
    const int count = static_cast<int>(w.drawing_widget->project().completed_contours.size());
    int mode = 0;
    if (arg != 0) {
        const int r = below(rng, 100);
        // Of 100 draws, 40 take the whole project, 35 a given subset, 15 a canvas pick and 10
        // cancel. For example 74 still gives the subset and 90 is the first to cancel.
        mode = r < 40 ? 0 : r < 75 ? 1 : r < 90 ? 2 : 3;
    }
    std::vector<int> subset;
    for (int i = 0; i < count; ++i)
        if (chance(rng, 50))
            subset.push_back(i);
    // The coin flips may all fail, so one boundary is then forced in. The subset stays empty just
    // when the project has no boundaries.
    if (subset.empty() && count > 0)
        subset.push_back(below(rng, count));
    // The timers hold copies of this flag and may outlive the step. Clearing it at the end turns a
    // late one, such as the three-second guard, into a no-op, so it can't reject the dialog of a
    // later build.
    auto alive = std::make_shared<bool>(true);
    answer_scope(d, mode, subset, alive);
    w.menu_surface_build_tin();
    d.settle();
    *alive = false;
}

// ---- structural lines ----------------------------------------------------------------

void struct_line_create(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    w.menu_surface_create_structural_line();
    d.view_site();
    const Survey& s = d.survey();
    // Picks one to five grid places with repeats possible, so the tool also meets a line of a
    // single point and one that returns to a point it already has.
    for (int k = 0, n = 1 + below(rng, 5); k < n; ++k)
        d.left_click_point(d.grid_point(below(rng, s.nx), below(rng, s.ny)));
    d.right_click_choosing(QStringLiteral("Завершить"));
}

void struct_line_delete(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    w.menu_surface_delete_structural_line();
    d.view_site();
    if (!w.project().structural_lines.empty()) {
        const auto& e = w.project().structural_lines[static_cast<std::size_t>(below(rng, int(w.project().structural_lines.size())))];
        // The list holds variants, and just those that are a StructuralLine with two or more base
        // points can be clicked. One time in ten even such a line is left alone, so the tool is
        // also ended without a pick.
        if (const auto* line = std::get_if<StructuralLine>(&e); line && line->base.size() >= 2 && !chance(rng, 10)) {
            const PointPtr& p = line->base[0];
            const PointPtr& q = line->base[1];
            // Aims at the middle of the first segment, away from the end points, which other lines
            // may share.
            d.click(Qt::LeftButton, d.screen_of((p->east + q->east) / 2, (p->north + q->north) / 2));
        }
    }
    d.click(Qt::RightButton, QPoint(5, 5));
}

// ---- window commands -----------------------------------------------------------------

void refresh(Driver& d, Rng&) { d.window().action_refresh_view->trigger(); }

// Mixes usable values with ones that are no number, empty, zero or negative. The choices are made
// before the dialog opens, so the draws stay the same whatever the dialog does.
void properties(Driver& d, Rng& rng)
{
    static const char* scales[] = {"500", "1000", "2000", "abc", ""};
    static const char* heights[] = {"0.5", "1", "0.25", "-1", "x", "2"};
    static const char* steps[] = {"5", "2.5", "10", "0"};
    const QString scale = QString::fromUtf8(scales[below(rng, 5)]);
    const QString height = QString::fromUtf8(heights[below(rng, 6)]);
    const QString step = QString::fromUtf8(steps[below(rng, 4)]);
    const bool cancel = chance(rng, 15);
    d.dialogs().dialog_answers.push_back([=](QDialog* dialog) {
        auto* dlg = qobject_cast<ProjectPropertiesDialog*>(dialog);
        if (!dlg || cancel)
            return int(QDialog::Rejected);
        dlg->scale_input->setText(scale);
        dlg->height_input->setText(height);
        dlg->step_input->setText(step);
        dlg->validate_and_accept();
        // Returns the result the dialog itself holds and does not assume success. A QDialog starts
        // out as rejected, so input that does not lead to acceptance is reported as a cancel.
        return dlg->result();
    });
    d.window().project_properties();
}

void save(Driver& d, Rng&) { project::save_project(d.window()); }

// ---- point commands (through the executor) -------------------------------------------

void point_create(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    const auto [e, n] = some_position(d, rng);
    // make_point takes north before east. The name is one of n0 to n999 and is not checked against
    // the project, so duplicate names do occur.
    auto p = make_point(QStringLiteral("n%1").arg(below(rng, 1000)), n, e, some_height(rng));
    w.execute_command(std::make_unique<CreatePointCommand>(&w, p, chance(rng, 20)));
}

// Draws one to `most` points with replacement, so the same point may be in the result twice. The
// result is empty just when the project has no points.
std::vector<PointPtr> some_points(Driver& d, Rng& rng, int most)
{
    std::vector<PointPtr> out;
    const auto& pts = d.window().project().points;
    for (int k = 0, n = 1 + below(rng, most); k < n && !pts.empty(); ++k)
        out.push_back(pts[static_cast<std::size_t>(below(rng, int(pts.size())))]);
    return out;
}

void point_delete(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    // A repeated draw puts the same point into the command twice, so the command is also run on
    // lists with duplicates.
    const std::vector<PointPtr> pts = some_points(d, rng, 4);
    if (!pts.empty())
        w.execute_command(std::make_unique<DeleteSelectedPointsCommand>(&w, pts));
}

void point_delete_rect(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    const auto [e0, n0] = some_position(d, rng);
    // The rectangle grows 2 to 30 units east and north from its first corner. The comparisons
    // below include the edges, so when that corner was taken from an existing point, the point
    // itself is inside.
    const double e1 = e0 + uniform(rng, 2.0, 30.0), n1 = n0 + uniform(rng, 2.0, 30.0);
    std::vector<PointPtr> inside;
    for (const PointPtr& p : w.project().points)
        if (p->east >= e0 && p->east <= e1 && p->north >= n0 && p->north <= n1)
            inside.push_back(p);
    if (!inside.empty())
        w.execute_command(std::make_unique<DeletePointsInRectCommand>(&w, inside));
}

void height_edit(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    const std::vector<PointPtr> pts = some_points(d, rng, 1);
    if (pts.empty())
        return;
    // One edit in twenty carries NaN, which the command may answer with an exception. It is caught
    // below so that the run goes on with the next step.
    const double h = chance(rng, 5) ? std::numeric_limits<double>::quiet_NaN() : some_height(rng);
    try {
        w.execute_command(std::make_unique<EditPointHeightCommand>(pts.front(), h));
    } catch (const std::exception&) {
        // Not a number: the height dialog never hands such a value over.
    }
}

// ---- point tools and Delete TIN on the canvas -------------------------------------------

QPoint screen_of_point(Driver& d, Rng& rng)
{
    // With no points left it falls back to a random place, so the point tools are still clicked,
    // on whatever lies there.
    const auto& pts = d.window().project().points;
    if (pts.empty())
        return d.somewhere(rng);
    const PointPtr& p = pts[static_cast<std::size_t>(below(rng, int(pts.size())))];
    return d.screen_of(p->east, p->north);
}

void tool_point_create(Driver& d, Rng& rng)
{
    d.window().menu_points_create_new();
    d.view_site();
    for (int k = 0, n = 1 + below(rng, 3); k < n; ++k)
        d.click(Qt::LeftButton, d.somewhere(rng));
    d.right_click_choosing(QStringLiteral("Завершить"));
}

void tool_point_delete(Driver& d, Rng& rng)
{
    d.window().menu_points_delete();
    d.view_site();
    // Points are drawn independently, so a second click may hit a point that was already picked.
    for (int k = 0, n = 1 + below(rng, 4); k < n; ++k)
        d.click(Qt::LeftButton, screen_of_point(d, rng));
    d.right_click_choosing(QStringLiteral("Удалить выбранные точки"));
}

void tool_point_delete_rect(Driver& d, Rng& rng)
{
    // Queued before the tool starts, because the question comes up during the clicks. The 15% of
    // No answers cover a refused deletion.
    d.dialogs().box_answers.push_back(chance(rng, 85) ? QMessageBox::Yes : QMessageBox::No);
    d.window().menu_points_delete_in_contour();
    d.view_site();
    const QPoint a = d.somewhere(rng);
    d.click(Qt::LeftButton, a);
    // below(rng, 161) - 80 lies between -80 and 80 pixels, so the second corner may be on any side
    // of the first, and the rectangle can be very thin or have no area at all.
    d.click(Qt::LeftButton, a + QPoint(below(rng, 161) - 80, below(rng, 161) - 80));
}

void tool_height_edit(Driver& d, Rng& rng)
{
    if (!chance(rng, 10)) // no answer: the height dialog is cancelled
        d.dialogs().number_answers.push_back(some_height(rng));
    // The height must already be queued at this point: the dialog asks for it while the click
    // below is handled.
    d.window().menu_points_edit_height();
    d.view_site();
    d.click(Qt::LeftButton, screen_of_point(d, rng));
}

void delete_tin(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    w.menu_surface_delete_tin();
    d.view_site();
    const auto& bs = w.drawing_widget->project().completed_contours;
    // Without a boundary to aim at, or one time in ten, the click goes to a random place and may
    // hit no surface.
    if (bs.empty() || chance(rng, 10)) {
        d.click(Qt::LeftButton, d.somewhere(rng));
        return;
    }
    const auto& b = bs[static_cast<std::size_t>(below(rng, int(bs.size())))];
    double e = 0, n = 0;
    for (const PointPtr& p : b) {
        e += p->east / b.size();
        n += p->north / b.size();
    }
    // Aims at the average of the boundary's vertices, the same aim the canvas pick of the build
    // uses.
    d.click(Qt::LeftButton, d.screen_of(e, n));
}

// ---- history -------------------------------------------------------------------------

void rewind(Driver& d, Rng& rng)
{
    // Asks for one to three undos without looking at the history, so undo is also called when
    // nothing is left to undo.
    for (int k = 0, n = 1 + below(rng, 3); k < n; ++k)
        d.window().undo_last_action();
}

void forward(Driver& d, Rng& rng)
{
    // One or two redos, also unchecked: right after a new edit there may be nothing to redo.
    for (int k = 0, n = 1 + below(rng, 2); k < n; ++k)
        d.window().redo_last_action();
}


} // namespace

namespace {

// Rows give name, weight, kind of step and function. Being local, the table is built on the first
// call, before any user can see it. plain() adapts functions that take no step number;
// boundary_layout and build_tin use that number and are entered directly.
std::vector<Action>& action_table()
{
    static std::vector<Action> table = {
        {"import_survey", 0, StepKind::command, plain(import_survey)},
        {"boundary_layout", 0, StepKind::command, boundary_layout},
        {"build_tin", 10, StepKind::command, build_tin},
        {"import_txt", 6, StepKind::command, plain(import_txt)},
        {"import_dxf", 4, StepKind::command, plain(import_dxf)},
        {"import_geojson", 4, StepKind::command, plain(import_geojson)},
        {"boundary_manual", 8, StepKind::command, plain(boundary_manual)},
        {"boundary_auto", 2, StepKind::command, plain(boundary_auto)},
        {"boundary_delete", 6, StepKind::command, plain(boundary_delete)},
        {"struct_line_create", 5, StepKind::command, plain(struct_line_create)},
        {"struct_line_delete", 3, StepKind::command, plain(struct_line_delete)},
        {"refresh", 3, StepKind::command, plain(refresh)},
        {"point_create", 5, StepKind::command, plain(point_create)},
        {"point_delete", 4, StepKind::command, plain(point_delete)},
        {"point_delete_rect", 3, StepKind::command, plain(point_delete_rect)},
        {"height_edit", 6, StepKind::command, plain(height_edit)},
        {"delete_tin", 3, StepKind::command, plain(delete_tin)},
        // The point tools on the canvas.
        {"tool_point_create", 4, StepKind::command, plain(tool_point_create)},
        {"tool_point_delete", 4, StepKind::command, plain(tool_point_delete)},
        {"tool_point_delete_rect", 4, StepKind::command, plain(tool_point_delete_rect)},
        {"tool_height_edit", 4, StepKind::command, plain(tool_height_edit)},
        {"properties", 3, StepKind::outside, plain(properties)},
        {"save", 2, StepKind::save, plain(save)},
        {"rewind", 4, StepKind::rewind, plain(rewind)},
        {"forward", 2, StepKind::rewind, plain(forward)},
    };
    // The initialiser of a local static runs once, so the groups of the other action files are
    // appended on the first call and not again on later ones. The rows are moved out of the
    // temporary lists, which are gone after their loops.
    static const bool extended = [] {
        for (Action& a : drawing_actions())
            table.push_back(std::move(a));
        for (Action& a : scene_actions())
            table.push_back(std::move(a));
        for (Action& a : output_actions())
            table.push_back(std::move(a));
        for (Action& a : delete_actions())
            table.push_back(std::move(a));
        for (Action& a : annotation_actions())
            table.push_back(std::move(a));
        for (Action& a : edit_trim_actions())
            table.push_back(std::move(a));
        for (Action& a : dimension_actions())
            table.push_back(std::move(a));
        for (Action& a : dimension_drag_actions())
            table.push_back(std::move(a));
        for (Action& a : surface_edit_actions())
            table.push_back(std::move(a));
        for (Action& a : grip_actions())
            table.push_back(std::move(a));
        for (Action& a : delete_element_actions())
            table.push_back(std::move(a));
        for (Action& a : move_actions())
            table.push_back(std::move(a));
        for (Action& a : copy_mirror_actions())
            table.push_back(std::move(a));
        for (Action& a : cogo_actions())
            table.push_back(std::move(a));
        for (Action& a : selection_actions())
            table.push_back(std::move(a));
        for (Action& a : connect_actions())
            table.push_back(std::move(a));
        for (Action& a : edit_offset_actions())
            table.push_back(std::move(a));
        for (Action& a : edit_text_actions())
            table.push_back(std::move(a));
        for (Action& a : rotate_scale_actions())
            table.push_back(std::move(a));
        for (Action& a : sign_actions())
            table.push_back(std::move(a));
        for (Action& a : area_actions())
            table.push_back(std::move(a));
        return true;
    }();
    (void)extended;
    return table;
}

} // namespace

// The reference is to the live table, so actions added later show up in it too.
const std::vector<Action>& actions() { return action_table(); }

// Goes through action_table(), so the built-in rows are in place before the new one is put at the
// end. The push may move the table's storage; don't hold a reference or iterator to a row across
// this call.
void add_action(Action action) { action_table().push_back(std::move(action)); }

} // namespace undo_history
