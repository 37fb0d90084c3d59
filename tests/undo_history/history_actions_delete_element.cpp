// CAD tools > Delete CAD element: clicks on drawing elements (their anchor points) and on
// nothing, then the mode's menu deletes what was collected, drops the last pick or exits.
// Editing > Connect: two picks in its mode, or two selected objects joined at once.
// Editing > Smooth polyline: one selected object or one pick. Editing > Split: a target
// pick (or one selected object) and two picks. The selection they start from is set by a
// step of its own.
#include "history_harness.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "canvas/element_geometry.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"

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

// Two keys of one kind, of objects that exist now.
std::vector<SceneObjectKey> two_keys(MainWindow& w, std::mt19937_64& rng)
{
    const auto at = [&](std::size_t n) { return qint64(below(rng, int(n))); };
    switch (below(rng, 3)) {
    case 0:
        if (w.draw_elements.size() >= 2)
            return {scene_key("draw", {qint64(w.draw_elements[std::size_t(at(w.draw_elements.size()))]->uid)}),
                    scene_key("draw", {qint64(w.draw_elements[std::size_t(at(w.draw_elements.size()))]->uid)})};
        break;
    case 1:
        if (w.structural_lines.size() >= 2)
            return {scene_key("struct_line", {at(w.structural_lines.size())}),
                    scene_key("struct_line", {at(w.structural_lines.size())})};
        break;
    default:
        if (!w.elevation_contours.empty()) {
            const qint64 level = at(w.elevation_contours.size());
            const std::size_t n = w.elevation_contours[std::size_t(level)].polylines.size();
            if (n >= 2)
                return {scene_key("contour", {level, at(n)}), scene_key("contour", {level, at(n)})};
        }
    }
    return {};
}

// Set directly, as the Delete actions do: one or two objects of one kind (two of them
// join at once in Connect, one starts Split at its first point or is smoothed at once).
void select_for_line_edit(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    std::vector<SceneObjectKey> keys = two_keys(w, rng);
    if (keys.size() == 2 && chance(rng, 50))
        keys.pop_back();
    w.drawing_widget->selected_scene_object_keys = keys;
}

// With two objects selected they join at once; otherwise two picks in the mode.
void connect_lines(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    const bool at_once = w.drawing_widget->selected_scene_object_keys.size() == 2;
    w.menu_cad_edit_connect();
    if (at_once)
        return;
    for (int i = 0; i < 2 && w.drawing_widget->edit_connect_mode; ++i)
        pick_some(d, rng);
    if (w.drawing_widget->edit_connect_mode)
        d.click(Qt::RightButton, d.somewhere(rng));
}

// One selected object is smoothed at once; otherwise one pick in the mode.
void smooth_polyline(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    w.menu_cad_edit_smooth_polyline();
    if (w.drawing_widget->edit_smooth_polyline_mode)
        pick_some(d, rng);
    if (w.drawing_widget->edit_smooth_polyline_mode)
        d.click(Qt::RightButton, d.somewhere(rng));
}

// A target pick (or the one selected object) and two picks on it; now and then the right
// button instead of the last pick.
void split_line(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    w.menu_cad_edit_split();
    for (int i = 0; i < 3 && w.drawing_widget->edit_split_mode; ++i) {
        if (i == 2 && chance(rng, 15))
            break;
        i == 0 && *w.drawing_widget->edit_split_stage == QLatin1String("target") ? pick_some(d, rng)
                                                                                 : d.click(Qt::LeftButton, d.somewhere(rng));
    }
    if (w.drawing_widget->edit_split_mode)
        d.click(Qt::RightButton, d.somewhere(rng));
}

} // namespace

std::vector<Action> delete_element_actions()
{
    return {{"delete_cad_elements", 3, StepKind::command, plain(delete_elements)}};
}

std::vector<Action> connect_actions()
{
    return {{"select_for_line_edit", 2, StepKind::outside, plain(select_for_line_edit)},
            {"connect", 3, StepKind::command, plain(connect_lines)},
            {"smooth_polyline", 2, StepKind::command, plain(smooth_polyline)},
            {"split", 3, StepKind::command, plain(split_line)}};
}

} // namespace undo_history
