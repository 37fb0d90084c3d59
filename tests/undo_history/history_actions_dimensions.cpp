// The dimension tools, driven on the canvas: two picks for a linear dimension (now and
// then the same place twice), two edges and a side for an angular one, picks on nothing,
// and the tools' Finish item.
#include "history_harness.h"

#include "canvas/drawing_widget.h"

namespace undo_history {

namespace {

using Rng = std::mt19937_64;

void dimension_linear(Driver& d, Rng& rng)
{
    d.window().menu_cad_dimension_linear();
    d.view_site();
    const QPoint first = d.somewhere(rng);
    d.click(Qt::LeftButton, first);
    if (chance(rng, 5)) {
        d.right_click_choosing(QStringLiteral("Завершить"));
        return;
    }
    d.move(d.somewhere(rng));
    d.click(Qt::LeftButton, chance(rng, 10) ? first : d.somewhere(rng));
}

// An edge of a drawing line or polyline when the plan has one, else a free place.
QPoint on_an_edge(Driver& d, Rng& rng)
{
    std::vector<QPointF> ends;
    for (const DrawElementPtr& e : d.window().draw_elements) {
        if (!e || e->data.contains(QStringLiteral("dim_parent_id")) || e->element_type != QLatin1String("line"))
            continue;
        const DataValue* a = e->data.find(QStringLiteral("p1"));
        const DataValue* b = e->data.find(QStringLiteral("p2"));
        if (a && b && a->is_pair() && b->is_pair()) {
            ends.push_back(QPointF(a->first().to_double(), a->second().to_double()));
            ends.push_back(QPointF(b->first().to_double(), b->second().to_double()));
        }
    }
    if (ends.empty() || chance(rng, 10))
        return d.somewhere(rng);
    const int i = 2 * below(rng, int(ends.size() / 2));
    const double t = 0.2 + below(rng, 60) / 100.0;
    const QPointF p = ends[i] + (ends[i + 1] - ends[i]) * t;
    return d.screen_of(p.x(), p.y());
}

void dimension_angular(Driver& d, Rng& rng)
{
    d.window().menu_cad_dimension_angular();
    d.view_site();
    d.click(Qt::LeftButton, on_an_edge(d, rng));
    d.click(Qt::LeftButton, on_an_edge(d, rng));
    d.move(d.somewhere(rng));
    d.click(Qt::LeftButton, d.somewhere(rng));
    if (d.window().drawing_widget->drawing_dimension_angular_mode)
        d.right_click_choosing(QStringLiteral("Завершить"));
}

} // namespace

std::vector<Action> dimension_actions()
{
    return {
        {"dimension_linear", 3, StepKind::command, plain(dimension_linear)},
        {"dimension_angular", 3, StepKind::command, plain(dimension_angular)},
    };
}

} // namespace undo_history
