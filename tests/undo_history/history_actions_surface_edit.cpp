// Surface edits that work on the built TIN and its contours (edge flip, smoothing a
// stretch of a contour) and Merge projects, driven as a user would.
#include "history_harness.h"

#include "app/dialog_service.h"
#include "canvas/drawing_widget.h"
#include "project/project_document.h"
#include "project/project_operations.h"
#include "surface/boundary_tools_gui.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QStatusBar>

#include <cstdio>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

void wait_for_edge_pick(DrawingWidget& dw)
{
    QElapsedTimer t;
    t.start();
    while (dw._edge_pick.busy && t.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
}

// Click near the middle of a TIN edge (or somewhere), then confirm or cancel the flip.
void edit_edge(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    DrawingWidget& dw = *w.drawing_widget;
    const QString answer = chance(rng, 80) ? QStringLiteral("Изменить ребро") : QStringLiteral("Отмена");
    boundary_tools_menu_hook = [answer](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == answer && a->isEnabled()) {
                a->trigger();
                return;
            }
    };
    w.on_edit_edge_action_triggered();
    d.view_site();
    QPoint at = d.somewhere(rng);
    if (!w.project().tin_triangles.empty() && chance(rng, 85)) {
        const TinTriangle& t = w.project().tin_triangles[static_cast<std::size_t>(below(rng, int(w.project().tin_triangles.size())))];
        const int k = below(rng, 3);
        const Point& a = *t[static_cast<std::size_t>(k)];
        const Point& b = *t[static_cast<std::size_t>((k + 1) % 3)];
        at = d.screen_of((a.east + b.east) / 2, (a.north + b.north) / 2);
    }
    d.click(Qt::LeftButton, at);
    wait_for_edge_pick(dw);
    boundary_tools_menu_hook = nullptr;
    if (dw.tools().is(ToolId::edit_edge))
        d.key(Qt::Key_Escape);
}

// Two picks on one contour polyline (now and then anywhere), then the bulge.
void smooth_contour_segment(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    w.menu_surface_smooth_contour_segment();
    if (!w.drawing_widget->tools().is(ToolId::smooth_contour_segment))
        return; // no contours: refused with its message
    d.view_site();
    const ElevationContour& c = w.project().elevation_contours[static_cast<std::size_t>(below(rng, int(w.project().elevation_contours.size())))];
    const Polyline2D* line = c.polylines.empty() ? nullptr : &c.polylines[static_cast<std::size_t>(below(rng, int(c.polylines.size())))];
    const auto vertex = [&]() -> QPoint {
        if (!line || line->empty() || chance(rng, 10))
            return d.somewhere(rng);
        const QPointF p = (*line)[static_cast<std::size_t>(below(rng, int(line->size())))];
        return d.screen_of(p.x(), p.y());
    };
    const QPoint first = vertex(), second = vertex();
    d.click(Qt::LeftButton, first);
    d.click(Qt::LeftButton, second);
    d.click(Qt::LeftButton, (first + second) / 2 + QPoint(below(rng, 41) - 20, below(rng, 41) - 20));
    if (qEnvironmentVariableIsSet("TESKAR_UNDO_TRACE"))
        std::fprintf(stderr, "  smoothing: %s\n", qPrintable(w.statusBar->currentMessage()));
    d.key(Qt::Key_Escape);
}

// Merges the project as it stands (every name then meets itself), a damaged copy of it,
// or nothing when the file dialog is cancelled.
void merge_projects(Driver& d, Rng& rng)
{
    MainWindow& w = d.window();
    const int variant = below(rng, 10);
    QString path;
    if (variant < 8) {
        QByteArray bytes = project::write_project_document(project::collect_project_model(w), project::WriteForm::SaveAs,
                                                           QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        // A merge with itself doubles the project: past 1 MB only the damaged copy is
        // merged, so repeated merges keep the run small.
        if (variant == 7 || bytes.size() > (1 << 20))
            bytes.truncate(bytes.size() / 2);
        path = d.new_file_path(QStringLiteral("merge.json"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return;
    }
    d.dialogs().file_answers.push_back(path);
    w.merge_projects();
    d.settle();
    if (qEnvironmentVariableIsSet("TESKAR_UNDO_TRACE"))
        for (const auto& c : d.dialogs().calls)
            std::fprintf(stderr, "  merge: %s %s\n", qPrintable(c.kind), qPrintable(c.text.left(120)));
}

} // namespace

std::vector<Action> surface_edit_actions()
{
    return {
        {"edit_edge", 3, StepKind::command, plain(edit_edge)},
        {"smooth_contour_segment", 3, StepKind::command, plain(smooth_contour_segment)},
        {"merge_projects", 2, StepKind::command, plain(merge_projects)},
    };
}

} // namespace undo_history
