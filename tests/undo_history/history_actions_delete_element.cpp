// CAD tools > Delete CAD element: clicks on drawing elements (their anchor points) and on
// nothing, then the mode's menu deletes what was collected, drops the last pick or exits.
#include "history_harness.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "canvas/element_geometry.h"
#include "model/element_keys.h"

namespace undo_history {

namespace {

namespace ek = element_keys;

std::optional<QPointF> anchor_of(const DrawElement& e)
{
    for (const QString& key : {ek::p1, ek::position, ek::start, ek::center, ek::point})
        if (const std::optional<QPointF> p = element_geometry::xy_at(e.data, key))
            return p;
    return std::nullopt;
}

void pick_some(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    if (!w.draw_elements.empty() && chance(rng, 75)) {
        const DrawElementPtr& e = w.draw_elements[static_cast<std::size_t>(below(rng, int(w.draw_elements.size())))];
        if (const std::optional<QPointF> p = e ? anchor_of(*e) : std::nullopt) {
            d.click(Qt::LeftButton, d.screen_of(p->x(), p->y()));
            return;
        }
    }
    d.click(Qt::LeftButton, d.somewhere(rng));
}

void delete_elements(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    w.menu_cad_delete_draw_element();
    if (!w.drawing_widget->delete_draw_element_mode)
        return;
    const int clicks = 1 + below(rng, 4);
    for (int i = 0; i < clicks; ++i)
        pick_some(d, rng);
    if (chance(rng, 25))
        d.right_click_choosing(QStringLiteral("Отменить последний выбор"));
    d.right_click_choosing(chance(rng, 85) ? QStringLiteral("Удалить выбранные элементы")
                                           : QStringLiteral("Выйти из режима"));
    if (w.drawing_widget->delete_draw_element_mode)
        d.right_click_choosing(QStringLiteral("Выйти из режима"));
}

} // namespace

std::vector<Action> delete_element_actions()
{
    return {{"delete_cad_elements", 3, StepKind::command, plain(delete_elements)}};
}

} // namespace undo_history
