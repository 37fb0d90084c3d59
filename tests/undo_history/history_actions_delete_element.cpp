// CAD tools > Delete CAD element: clicks on drawing elements (their anchor points) and on
// nothing, then the mode's menu deletes what was collected, drops the last pick or exits.
// Editing > Connect: two picks in its mode, or two selected objects joined at once.
// Editing > Smooth polyline: one selected object or one pick. Editing > Split: a target
// pick (or one selected object) and two picks. The selection they start from is set by a
// step of its own.
#include "history_harness.h"
#include "edit/edit_tools.h"

#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "canvas/element_geometry.h"
#include "model/element_keys.h"
#include "selection/scene_object_key.h"

#include <QLineF>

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
    if (!w.project().draw_elements.empty() && chance(rng, 75)) {
        const DrawElementPtr& e = w.project().draw_elements[static_cast<std::size_t>(below(rng, int(w.project().draw_elements.size())))];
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
    if (!w.drawing_widget->tools().is(ToolId::delete_draw_element))
        return;
    const int clicks = 1 + below(rng, 4);
    for (int i = 0; i < clicks; ++i)
        pick_some(d, rng);
    if (chance(rng, 25))
        d.right_click_choosing(QStringLiteral("Отменить последний выбор"));
    d.right_click_choosing(chance(rng, 85) ? QStringLiteral("Удалить выбранные элементы")
                                           : QStringLiteral("Выйти из режима"));
    if (w.drawing_widget->tools().is(ToolId::delete_draw_element))
        d.right_click_choosing(QStringLiteral("Выйти из режима"));
}

// The ends of a drawing line or polyline, and the middle of its first segment.
std::vector<QPointF> line_places(const DrawElement& e)
{
    std::vector<QPointF> pts;
    if (const auto a = element_geometry::xy_at(e.data, ek::p1), b = element_geometry::xy_at(e.data, ek::p2); a && b)
        pts = {*a, *b};
    for (const DataValue* v : element_geometry::items_of(e.data.find(ek::points)))
        if (const std::optional<QPointF> p = element_geometry::pair_of(v))
            pts.push_back(*p);
    if (pts.size() < 2)
        return {};
    return {pts.front(), pts.back(), (pts[0] + pts[1]) / 2};
}

// A place of some line or polyline (0, 1: its ends, 2: on its first segment), if any.
std::optional<QPointF> some_line_place(MainWindow& w, std::mt19937_64& rng, int which)
{
    if (w.project().draw_elements.empty())
        return std::nullopt;
    const DrawElementPtr& e = w.project().draw_elements[static_cast<std::size_t>(below(rng, int(w.project().draw_elements.size())))];
    const std::vector<QPointF> places = e ? line_places(*e) : std::vector<QPointF>{};
    return places.empty() ? std::nullopt : std::optional<QPointF>(places[std::size_t(which)]);
}

// A pick on a line or polyline now and then, else somewhere.
void pick_a_line(Driver& d, std::mt19937_64& rng)
{
    const std::optional<QPointF> on = chance(rng, 70) ? some_line_place(d.window(), rng, 2) : std::nullopt;
    d.click(Qt::LeftButton, on ? d.screen_of(on->x(), on->y()) : d.somewhere(rng));
}

// A line drawn from an end of another (the tool snaps to it), as Connect wants them.
void draw_line_from_an_end(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    const std::optional<QPointF> end = some_line_place(w, rng, below(rng, 2));
    if (!end)
        return;
    w.menu_cad_drawing_line();
    d.view_site();
    d.click(Qt::LeftButton, d.screen_of(end->x(), end->y()));
    d.click(Qt::LeftButton, d.somewhere(rng));
}

// Two keys of one kind, of objects that exist now.
std::vector<SceneObjectKey> two_keys(MainWindow& w, std::mt19937_64& rng)
{
    const auto at = [&](std::size_t n) { return qint64(below(rng, int(n))); };
    switch (below(rng, 3)) {
    case 0:
        if (w.project().draw_elements.size() >= 2)
            return {scene_key("draw", {qint64(w.project().draw_elements[std::size_t(at(w.project().draw_elements.size()))]->uid)}),
                    scene_key("draw", {qint64(w.project().draw_elements[std::size_t(at(w.project().draw_elements.size()))]->uid)})};
        break;
    case 1:
        if (w.project().structural_lines.size() >= 2)
            return {scene_key("struct_line", {at(w.project().structural_lines.size())}),
                    scene_key("struct_line", {at(w.project().structural_lines.size())})};
        break;
    default:
        if (!w.project().elevation_contours.empty()) {
            const qint64 level = at(w.project().elevation_contours.size());
            const std::size_t n = w.project().elevation_contours[std::size_t(level)].polylines.size();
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
    w.drawing_widget->selection().selected_scene_object_keys = keys;
}

// The middles of two lines or polylines that share an end, as a user picks them to join.
std::vector<QPointF> touching_pair(MainWindow& w, std::mt19937_64& rng)
{
    std::vector<std::pair<QPointF, QPointF>> pairs;
    for (const DrawElementPtr& a : w.project().draw_elements)
        for (const DrawElementPtr& b : w.project().draw_elements) {
            const std::vector<QPointF> pa = a ? line_places(*a) : std::vector<QPointF>{};
            const std::vector<QPointF> pb = b ? line_places(*b) : std::vector<QPointF>{};
            if (a == b || pa.empty() || pb.empty())
                continue;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    if (QLineF(pa[std::size_t(i)], pb[std::size_t(j)]).length() < 0.002)
                        pairs.emplace_back(pa[2], pb[2]);
        }
    if (pairs.empty())
        return {};
    const auto& [first, second] = pairs[static_cast<std::size_t>(below(rng, int(pairs.size())))];
    return {first, second};
}

// With two objects selected they join at once; otherwise two picks in the mode (on two
// lines that touch, on some lines or anywhere).
void connect_lines(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    const bool at_once = w.drawing_widget->selection().selected_scene_object_keys.size() == 2;
    const std::vector<QPointF> touching = chance(rng, 60) ? touching_pair(w, rng) : std::vector<QPointF>{};
    w.menu_cad_edit_connect();
    if (at_once)
        return;
    for (const QPointF& p : touching)
        d.click(Qt::LeftButton, d.screen_of(p.x(), p.y()));
    for (int i = 0; i < 2 && w.drawing_widget->tools().is(ToolId::edit_connect) && touching.empty(); ++i)
        pick_a_line(d, rng);
    if (w.drawing_widget->tools().is(ToolId::edit_connect))
        d.click(Qt::RightButton, d.somewhere(rng));
}

// One selected object is smoothed at once; otherwise one pick in the mode.
void smooth_polyline(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    w.menu_cad_edit_smooth_polyline();
    if (w.drawing_widget->tools().is(ToolId::edit_smooth_polyline))
        pick_a_line(d, rng);
    if (w.drawing_widget->tools().is(ToolId::edit_smooth_polyline))
        d.click(Qt::RightButton, d.somewhere(rng));
}

// A target pick (or the one selected object) and two picks on it; now and then the right
// button instead of the last pick.
void split_line(Driver& d, std::mt19937_64& rng)
{
    MainWindow& w = d.window();
    w.menu_cad_edit_split();
    for (int i = 0; i < 3 && w.drawing_widget->tools().is(ToolId::edit_split); ++i) {
        if (i == 2 && chance(rng, 15))
            break;
        i == 0 && *w.drawing_widget->tools().get<SplitTool>().edit_split_stage == QLatin1String("target") ? pick_some(d, rng)
                                                                                 : d.click(Qt::LeftButton, d.somewhere(rng));
    }
    if (w.drawing_widget->tools().is(ToolId::edit_split))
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
            {"draw_line_from_an_end", 0, StepKind::command, plain(draw_line_from_an_end)},
            {"smooth_polyline", 2, StepKind::command, plain(smooth_polyline)},
            {"split", 3, StepKind::command, plain(split_line)}};
}

} // namespace undo_history
