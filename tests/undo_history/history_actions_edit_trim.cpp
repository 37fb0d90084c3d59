// Editing > Trim to line and Extend to line on the canvas: a boundary picked on some linear object
// (or on nothing), then a few targets clicked on others, each click on a random place
// along the object; the mode ends by Esc or the right button.
#include "history_harness.h"

#include "canvas/drawing_widget.h"
#include "model/element_keys.h"

#include <QKeyEvent>

namespace undo_history {

namespace {

using Rng = std::mt19937_64;
namespace ek = element_keys;

double unit(Rng& rng) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

std::optional<QPointF> pair_at(const DataMap& d, const QString& key)
{
    const DataValue* v = d.find(key);
    if (!v || !v->is_pair())
        return std::nullopt;
    return QPointF(v->first().to_double(), v->second().to_double());
}

// Segments of the plan's linear objects in (east, north).
std::vector<std::pair<QPointF, QPointF>> linear_segments(MainWindow& w)
{
    std::vector<std::pair<QPointF, QPointF>> out;
    const auto path = [&](const std::vector<QPointF>& pts) {
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            out.emplace_back(pts[i], pts[i + 1]);
    };
    for (const DrawElementPtr& e : w.project().draw_elements) {
        if (!e)
            continue;
        if (e->element_type == ek::type_line) {
            const auto a = pair_at(e->data, ek::p1), b = pair_at(e->data, ek::p2);
            if (a && b)
                out.emplace_back(*a, *b);
        } else if (e->element_type == ek::type_polyline) {
            std::vector<QPointF> pts;
            if (const DataValue* v = e->data.find(ek::points); v && v->is_list())
                for (const DataValue& p : v->as_list())
                    if (p.is_pair())
                        pts.emplace_back(p.first().to_double(), p.second().to_double());
            path(pts);
        } else if (e->element_type == ek::type_circle) {
            const auto c = pair_at(e->data, ek::center);
            const DataValue* r = e->data.find(ek::radius);
            if (c && r)
                out.emplace_back(*c + QPointF(r->to_double(), 0), *c + QPointF(r->to_double(), 0));
        }
    }
    for (const ElevationContour& level : w.project().elevation_contours)
        for (const Polyline2D& line : level.polylines)
            path(line);
    for (const StructuralLineEntry& entry : w.project().structural_lines)
        if (const StructuralLine* line = std::get_if<StructuralLine>(&entry)) {
            std::vector<QPointF> pts;
            for (const PointPtr& p : line->base)
                if (p)
                    pts.emplace_back(p->east, p->north);
            path(pts);
        }
    return out;
}

// A place on some linear object, now and then anywhere on the site; near_end keeps to
// the outer fifths of the segment (where Extend takes its end).
QPoint on_some_line(Driver& d, Rng& rng, bool near_end = false)
{
    const auto segments = linear_segments(d.window());
    if (segments.empty() || chance(rng, 10))
        return d.somewhere(rng);
    const auto& [a, b] = segments[static_cast<std::size_t>(below(rng, int(segments.size())))];
    const double u = unit(rng);
    const double t = near_end ? (u < 0.5 ? u * 0.4 : 0.6 + (u - 0.5) * 0.8) : u;
    return d.screen_of(a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()));
}

void run_boundary_mode(Driver& d, Rng& rng, void (MainWindow::*menu)(), bool near_end)
{
    (d.window().*menu)();
    d.view_site();
    d.click(Qt::LeftButton, on_some_line(d, rng));
    for (int k = 1 + below(rng, 3); k > 0; --k)
        d.click(Qt::LeftButton, on_some_line(d, rng, near_end));
    if (chance(rng, 50))
        d.key(Qt::Key_Escape);
    else
        d.click(Qt::RightButton, d.somewhere(rng));
}

void trim(Driver& d, Rng& rng) { run_boundary_mode(d, rng, &MainWindow::menu_cad_edit_trim, false); }
void extend(Driver& d, Rng& rng) { run_boundary_mode(d, rng, &MainWindow::menu_cad_edit_extend, true); }

} // namespace

std::vector<Action> edit_trim_actions()
{
    return {
        {"edit_trim", 6, StepKind::command, plain(trim)},
        {"edit_extend", 5, StepKind::command, plain(extend)},
    };
}

} // namespace undo_history
