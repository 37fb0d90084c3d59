// The six COGO point modes: picks of survey points with their prompts, the values
// dialog, the side chosen by the cursor, the one new point and the right-button menu.
#include "cogo/cogo_point_modes_gui.h"
#include "cogo/cogo_tools.h"

#include "app/point_commands.h"
#include "canvas/mode_canvas.h"
#include "cogo/cogo_geometry.h"
#include "cogo/cogo_services_gui.h"
#include "input/canvas_input_state.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"

#include <QMenu>
#include <QMouseEvent>

namespace {

// ---- texts ---------------------------------------------------------------------------------
constexpr Tr3 start_fourth{"Режим COGO: выберите 3 точки для построения 4-й (параллелограмм). ПКМ - меню.",
                           "COGO mode: select 3 points to create 4th (parallelogram). RMB - menu.",
                           "COGO 模式：選擇3個點以創建第4個（平行四邊形）。右鍵 - 菜單。"};
// Both the perpendicular and the polar mode point at this prompt, so a change of wording here
// shows in both.
constexpr Tr3 start_base{"Режим COGO: выберите 2 точки для базовой линии. ПКМ - меню.",
                         "COGO mode: select 2 points for base line. RMB - menu.", "COGO 模式：選擇2個點作為基線。右鍵 - 菜單。"};
constexpr Tr3 start_line{"Режим COGO: выберите 2 точки для линии. ПКМ - меню.",
                         "COGO mode: select 2 points for line. RMB - menu.", "COGO 模式：選擇2個點作為線。右鍵 - 菜單。"};
constexpr Tr3 start_linear{"Режим COGO: выберите 2 точки. ПКМ - меню.", "COGO mode: select 2 points. RMB - menu.",
                           "COGO 模式：選擇2個點。右鍵 - 菜單。"};
constexpr Tr3 start_lines{"Режим COGO: выберите 4 точки (2 для линии 1, 2 для линии 2). ПКМ - меню.",
                          "COGO mode: select 4 points (2 for line 1, 2 for line 2). RMB - menu.",
                          "COGO 模式：選擇4個點（線1的2個點，線2的2個點）。右鍵 - 菜單。"};
// The names in braces are keys that show_progress replaces through cogo::fill, so a placeholder
// has to be spelt the same in all three languages and in the fill call.
constexpr Tr3 pick_fourth{"Выбрано точек: {count}/3. Осталось: {remaining}",
                          "Points selected: {count}/3. Remaining: {remaining}", "已選擇點：{count}/3。剩餘：{remaining}"};
// Of the two-point modes this text is seen after the first pick only, as 1/2 with 1 remaining; the
// second pick goes to after_last_pick instead.
constexpr Tr3 pick_two{"Выбрано точек: {count}/2. Осталось: {remaining}",
                       "Points selected: {count}/2. Remaining: {remaining}", "已選擇點：{count}/2。剩餘：{remaining}"};
constexpr Tr3 pick_lines{"Линия {line_num}: выбрано точек {point_in_line}/2. Всего: {count}/4",
                         "Line {line_num}: points selected {point_in_line}/2. Total: {count}/4",
                         "線 {line_num}：已選擇點 {point_in_line}/2。總計：{count}/4"};
constexpr Tr3 confirm_lines{"ПКМ/Enter - подтвердить создание точки на пересечении.",
                            "RMB/Enter - confirm point creation at intersection.", "右鍵/Enter - 確認在交點處創建點。"};
constexpr Tr3 side_perpendicular{"Укажите сторону перпендикуляра (двигайте мышь). ПКМ/Enter - подтвердить.",
                                 "Specify perpendicular side (move mouse). RMB/Enter - confirm.",
                                 "指定垂直方向（移動鼠標）。右鍵/Enter - 確認。"};
constexpr Tr3 side_generic{"Укажите сторону (двигайте мышь). ПКМ/Enter - подтвердить.",
                           "Specify side (move mouse). RMB/Enter - confirm.", "指定方向（移動鼠標）。右鍵/Enter - 確認。"};
constexpr Tr3 confirm_line{"ПКМ/Enter - подтвердить создание точки.", "RMB/Enter - confirm point creation.",
                           "右鍵/Enter - 確認創建點。"};
// The cancelled texts are shown when the values dialog is refused. By then reset has dropped the
// picks, so they ask for the full number of points again.
constexpr Tr3 cancelled_base{"Выберите 2 точки для базовой линии.", "Select 2 points for base line.", "選擇2個點作為基線。"};
constexpr Tr3 cancelled_line{"Выберите 2 точки для линии.", "Select 2 points for line.", "選擇2個點作為線。"};
constexpr Tr3 cancelled_linear{"Выберите 2 точки.", "Select 2 points.", "選擇2個點。"};
// The fourth-point mode uses this text even when its last pick goes, giving "Remaining: 3"; the
// other modes switch to removed_none at that moment.
constexpr Tr3 removed_remaining{"Точка {name} удалена. Осталось: {remaining}", "Point {name} removed. Remaining: {remaining}",
                                "點 {name} 已刪除。剩餘：{remaining}"};
constexpr Tr3 removed_lines{"Точка {name} удалена. Линия {line_num}: {point_in_line}/2. Всего: {count}/4",
                            "Point {name} removed. Line {line_num}: {point_in_line}/2. Total: {count}/4",
                            "點 {name} 已刪除。線 {line_num}：{point_in_line}/2。總計：{count}/4"};
constexpr Tr3 removed_none{"Точка {name} удалена. Выберите точки.", "Point {name} removed. Select points.",
                           "點 {name} 已刪除。選擇點。"};
// In the made texts {new_name} is filled by conclude with the freshly allocated point name.
constexpr Tr3 made_fourth{"Создана точка {new_name} (параллелограмм)", "Point {new_name} created (parallelogram)",
                          "已創建點 {new_name}（平行四邊形）"};
constexpr Tr3 made_perpendicular{"Создана точка {new_name} (перпендикуляр)", "Point {new_name} created (perpendicular)",
                                 "已創建點 {new_name}（垂直）"};
constexpr Tr3 made_polar{"Создана точка {new_name} (полярная)", "Point {new_name} created (polar)",
                         "已創建點 {new_name}（極坐標）"};
constexpr Tr3 made_line{"Создана точка {new_name} (по линии)", "Point {new_name} created (by line)",
                        "已創建點 {new_name}（按線）"};
constexpr Tr3 made_linear{"Создана точка {new_name} (линейная засечка)", "Point {new_name} created (linear intersection)",
                          "已創建點 {new_name}（線性交點）"};
constexpr Tr3 made_lines{"Создана точка {new_name} (пересечение линий)", "Point {new_name} created (line intersection)",
                         "已創建點 {new_name}（線交點）"};
constexpr Tr3 error_title{"Ошибка", "Error", "錯誤"};
constexpr Tr3 circles_apart{"Окружности не пересекаются. Проверьте расстояния.", "Circles do not intersect. Check distances.",
                            "圓不相交。檢查距離。"};
// Used twice for one refusal: as the text of the warning box and as the reason at the start of the
// status line.
constexpr Tr3 lines_parallel{"Линии параллельны, пересечения нет.", "Lines are parallel, no intersection.",
                             "線平行，沒有交點。"};
// After a refused construction the picks stay and only the menu acts.
constexpr Tr3 no_result{"Построение невозможно для этих точек.", "No construction from these points.",
                        "無法由這些點構造。"};
// show_refusal appends this to a reason with one space between, so it has to read as a sentence of
// its own.
constexpr Tr3 menu_after_refusal{"ПКМ - меню: отменить точку или выйти.", "RMB - menu: undo a point or exit.",
                                 "右鍵 - 菜單：撤銷點或退出。"};
constexpr Tr3 menu_undo{"Отменить", "Undo", "撤銷"};
constexpr Tr3 menu_continue{"Продолжить", "Continue", "繼續"};
constexpr Tr3 menu_exit{"Выйти", "Exit", "退出"};

// ---- the modes -------------------------------------------------------------------------------
enum class Progress { fourth, two, lines };

struct PointMode {
    ToolId flag;
    CogoPointTool& (*tool)(ModeCanvas&);
    bool state;                    // false for the fourth point
    int needed;
    const char* creation_state;    // null for the fourth point
    Progress progress;
    void (*clear_values)(ModeCanvas&);
    void (*request)(ModeCanvas&); // the values dialog; null without values
    void (*create)(ModeCanvas&);
    const Tr3* start_prompt;
};

// The table below needs these functions before their bodies can appear, because the bodies in turn
// refer to the table's rows; hence the declarations ahead of it.
void no_values(ModeCanvas&) {}
void request_perpendicular(ModeCanvas& w);
void request_polar(ModeCanvas& w);
void request_line(ModeCanvas& w);
void request_linear(ModeCanvas& w);

void _create_4th_point_from_3(ModeCanvas& w);

// The tool objects holding each mode's picks and stage.
CogoPointTool& fourth_tool(ModeCanvas& w) { return w.tools().get<Cogo4thTool>(); }
CogoPointTool& perpendicular_tool(ModeCanvas& w) { return w.tools().get<CogoPerpendicularTool>(); }
CogoPointTool& polar_tool(ModeCanvas& w) { return w.tools().get<CogoPolarTool>(); }
CogoPointTool& line_tool(ModeCanvas& w) { return w.tools().get<CogoLineTool>(); }
CogoPointTool& linear_tool(ModeCanvas& w) { return w.tools().get<CogoLinearIntersectionTool>(); }
CogoPointTool& lines_tool(ModeCanvas& w) { return w.tools().get<CogoLineIntersectionTool>(); }

// With no creation state and no request, the third pick creates the point at once: after_last_pick
// falls through to create, and ready skips the state test.
const PointMode fourth{ToolId::cogo_4th, fourth_tool, false, 3, nullptr, Progress::fourth,
                       no_values, nullptr, _create_4th_point_from_3, &start_fourth};
// The state string is compared as text with the tool's state, so any other code testing for this
// stage depends on the exact literal.
const PointMode perpendicular{ToolId::cogo_perpendicular, perpendicular_tool, true, 2, "selecting_side",
                              Progress::two,
                              [](ModeCanvas& w) { w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_distance.reset(); },
                              request_perpendicular, _create_perpendicular_point, &start_base};
const PointMode polar{ToolId::cogo_polar, polar_tool, true, 2, "selecting_side", Progress::two,
                      [](ModeCanvas& w) {
                          w.tools().get<CogoPolarTool>().cogo_polar_angle.reset();
                          w.tools().get<CogoPolarTool>().cogo_polar_distance.reset();
                      },
                      request_polar, _create_polar_point, &start_base};
// The stage is "confirming" and not "selecting_side" because line_point takes no side: the cursor
// has no influence on the result, only the confirmation is awaited.
const PointMode along_line{ToolId::cogo_line, line_tool, true, 2, "confirming", Progress::two,
                           [](ModeCanvas& w) { w.tools().get<CogoLineTool>().cogo_line_distance.reset(); }, request_line,
                           _create_line_point, &start_line};
const PointMode linear{ToolId::cogo_linear_intersection, linear_tool, true, 2, "selecting_side",
                       Progress::two,
                       [](ModeCanvas& w) {
                           w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance1.reset();
                           w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance2.reset();
                       },
                       request_linear, _create_linear_intersection_point, &start_linear};
// Four picks and no dialog: after_last_pick itself puts this mode in its confirming stage, a step
// that values_answered does for the modes with values.
const PointMode lines{ToolId::cogo_line_intersection, lines_tool, true, 4, "confirming",
                      Progress::lines, no_values, nullptr, _create_line_intersection_point, &start_lines};

QString number(std::size_t n) { return QString::number(n); }

// Testing m.state first keeps the fourth-point mode, whose creation_state is null, from ever
// reaching the string comparison.
bool in_creation_state(ModeCanvas& w, const PointMode& m)
{
    return m.state && m.tool(w).state == QLatin1String(m.creation_state);
}

// Does nothing for a mode without stages, so the shared code can call it for all six rows.
void set_state(ModeCanvas& w, const PointMode& m, const char* state)
{
    if (m.state)
        m.tool(w).state = QString::fromUtf8(state);
}

// Brings the mode back to its first stage: picks, values and state go together, since values left
// behind would satisfy the result functions as soon as two new points were picked.
void reset(ModeCanvas& w, const PointMode& m)
{
    m.tool(w).points.clear();
    m.clear_values(w);
    set_state(w, m, "selecting_points");
}

void start(ModeCanvas& w, const PointMode& m)
{
    // Other modes are ended before this one is switched on; in the opposite order the call would
    // take the new mode down with them.
    w._deactivate_all_modes();
    w.tools().start(m.flag);
    // Clears whatever an earlier run left in the tool object, so that a restart counts its picks
    // from zero.
    reset(w, m);
    w._update_hardware_cursor_for_modes();
    cogo::status(w, *m.start_prompt);
    w.update();
}

void stop(ModeCanvas& w, const PointMode& m)
{
    // The flag goes off before the picks are cleared, and the cursor update comes after both, so
    // it sees the mode as already ended.
    w.tools().stop(m.flag);
    reset(w, m);
    w._update_hardware_cursor_for_modes();
    cogo::status(w, QString());
    w.update();
}

// The status after a refusal: the reason, then what the buttons still do (the picks are
// complete, so a press picks nothing and Enter confirms nothing).
void show_refusal(ModeCanvas& w, const Tr3& reason)
{
    cogo::status(w, cogo::tr(w, reason) + QLatin1Char(' ') + cogo::tr(w, menu_after_refusal));
}

// Line number and picks of that line for the line intersection's texts.
std::pair<QString, QString> line_of(std::size_t count)
{
    return count <= 2 ? std::make_pair(QStringLiteral("1"), number(count))
                      : std::make_pair(QStringLiteral("2"), number(count - 2));
}

void show_progress(ModeCanvas& w, const PointMode& m)
{
    const std::size_t n = m.tool(w).points.size();
    // The subtraction is unsigned and would wrap if there were more picks than needed. press calls
    // this only while the count is below needed, so the result is at least 1; in the fourth-point
    // mode one pick gives 3 - 1 = 2.
    const QString remaining = number(std::size_t(m.needed) - n);
    if (m.progress == Progress::lines) {
        const auto [line, in_line] = line_of(n);
        cogo::status(w, cogo::fill(cogo::tr(w, pick_lines),
                                   {{"{line_num}", line}, {"{point_in_line}", in_line}, {"{count}", number(n)}}));
        return;
    }
    const Tr3& text = m.progress == Progress::fourth ? pick_fourth : pick_two;
    cogo::status(w, cogo::fill(cogo::tr(w, text), {{"{count}", number(n)}, {"{remaining}", remaining}}));
}

void after_last_pick(ModeCanvas& w, const PointMode& m)
{
    if (m.request) {
        m.request(w);
    } else if (m.progress == Progress::lines) {
        set_state(w, m, "confirming");
        cogo::status(w, confirm_lines);
    } else {
        m.create(w);
    }
}

// A left press: the confirmation in a creation state, else a pick. A pick beyond the
// mode's count is refused, as is one without a new survey point within reach.
void press(ModeCanvas& w, const PointMode& m, QMouseEvent* event)
{
    if (!w.tools().is(m.flag) || event->button() != Qt::LeftButton)
        return;
    if (in_creation_state(w, m)) {
        m.create(w);
        return;
    }
    std::vector<DrawingPick>& picks = m.tool(w).points;
    if (int(picks.size()) >= m.needed)
        return;
    const auto hit = w.find_nearest_point(QPointF(event->pos()));
    if (!hit || !hit->point)
        return;
    for (const DrawingPick& p : picks)
        if (cogo::pick_point(p) == hit->point)
            return;
    picks.emplace_back(hit->point);
    w.update();
    if (int(picks.size()) < m.needed)
        show_progress(w, m);
    else
        after_last_pick(w, m);
}

void undo_last_pick(ModeCanvas& w, const PointMode& m)
{
    std::vector<DrawingPick>& picks = m.tool(w).points;
    if (picks.empty())
        return;
    // The point and its name are taken out before pop_back, since the status text needs the name
    // after the pick is gone. A pick that yields no point leaves the name empty.
    const PointPtr removed = cogo::pick_point(picks.back());
    const QString name = removed ? removed->name : QString();
    picks.pop_back();
    w.update();
    const std::size_t n = picks.size();
    // With no picks left the values are dropped too and the text asks for points afresh. The
    // fourth-point mode has neither state nor values, so it stays with the plain count.
    if (n == 0 && m.progress != Progress::fourth) {
        set_state(w, m, "selecting_points");
        m.clear_values(w);
        cogo::status(w, cogo::fill(cogo::tr(w, removed_none), {{"{name}", name}}));
    } else if (m.progress == Progress::lines) {
        const auto [line, in_line] = line_of(n);
        cogo::status(w, cogo::fill(cogo::tr(w, removed_lines), {{"{name}", name}, {"{line_num}", line},
                                                                {"{point_in_line}", in_line}, {"{count}", number(n)}}));
    } else {
        cogo::status(w, cogo::fill(cogo::tr(w, removed_remaining),
                                   {{"{name}", name}, {"{remaining}", number(std::size_t(m.needed) - n)}}));
    }
}

void show_menu(ModeCanvas& w, const PointMode& m, const QPoint& pos)
{
    QMenu* menu = cogo::new_menu(w);
    ModeCanvas* cw = &w;
    // The menu actions run after this function may have returned and hold only this pointer. That
    // works because the rows are namespace-scope constants; a PointMode built on the stack would
    // be gone by then.
    const PointMode* mode = &m;
    cogo::add_item(menu, w, menu_undo, [cw, mode] { undo_last_pick(*cw, *mode); }, !m.tool(w).points.empty());
    // Continue has an empty action: closing the menu is all it takes, as opening it changed
    // neither the picks nor the stage.
    cogo::add_item(menu, w, menu_continue, [] {});
    menu->addSeparator();
    cogo::add_item(menu, w, menu_exit, [cw, mode] { stop(*cw, *mode); });
    cogo::popup(menu, w, pos);
}

// ---- values ----------------------------------------------------------------------------------

// After the dialog: the side or confirm stage on OK, no picks on Cancel. A mode another
// mode ended while the dialog was open is left alone.
void values_answered(ModeCanvas& w, const PointMode& m, bool accepted, const Tr3& next_prompt,
                     const Tr3& cancelled)
{
    if (!w.tools().is(m.flag))
        return;
    if (accepted) {
        // The caller must have stored the values before this point. Once the creation state is
        // set, a left press goes straight to create, and the result functions return nothing
        // without them.
        set_state(w, m, m.creation_state);
        cogo::status(w, next_prompt);
    } else {
        // Cancelling drops the picks as well as the values, so the user begins again with the
        // first point.
        reset(w, m);
        cogo::status(w, cancelled);
    }
    w.update();
}

constexpr Tr3 perpendicular_title{"Расстояние перпендикуляра", "Perpendicular distance", "垂直距離"};
constexpr Tr3 perpendicular_label{"Введите расстояние (длину) перпендикуляра:", "Enter perpendicular distance (length):",
                                  "輸入垂直距離（長度）："};
constexpr Tr3 polar_title{"Полярные координаты", "Polar coordinates", "極坐標"};
constexpr Tr3 polar_angle{"Угол (градусы):", "Angle (degrees):", "角度（度）："};
constexpr Tr3 distance_label{"Расстояние:", "Distance:", "距離："};
constexpr Tr3 line_title{"Расстояние по линии", "Line distance", "線距離"};
constexpr Tr3 line_label{"Введите расстояние до 3-й точки:", "Enter distance to 3rd point:", "輸入到第3個點的距離："};
constexpr Tr3 linear_title{"Линейная засечка", "Linear intersection", "線性交點"};
constexpr Tr3 linear_d1{"Расстояние от точки 1:", "Distance from point 1:", "從點1的距離："};
constexpr Tr3 linear_d2{"Расстояние от точки 2:", "Distance from point 2:", "從點2的距離："};

// The one distance of the perpendicular and the line modes.
void request_distance(ModeCanvas& w, const PointMode& m, std::optional<double>& (*field)(ModeCanvas&),
                      const Tr3& title, const Tr3& label, const Tr3& next_prompt, const Tr3& cancelled)
{
    const auto d = cogo::input_distance_dialog(w, cogo::tr(w, title), cogo::tr(w, label));
    // The dialog may outlive the mode, so the flag is tested again before writing; otherwise a
    // value would be left in a tool that is no longer running.
    if (d && w.tools().is(m.flag))
        field(w) = *d;
    // A distance of zero or less counts as a cancel: it may have been stored just above, but reset
    // clears it again on that path.
    values_answered(w, m, d && *d > 0, next_prompt, cancelled);
}

void request_perpendicular(ModeCanvas& w)
{
    const auto field = [](ModeCanvas& c) -> std::optional<double>& {
        return c.tools().get<CogoPerpendicularTool>().cogo_perpendicular_distance;
    };
    request_distance(w, perpendicular, field, perpendicular_title,
                     perpendicular_label, side_perpendicular, cancelled_base);
}

void request_polar(ModeCanvas& w)
{
    const auto v = cogo::input_values_dialog(w, cogo::tr(w, polar_title),
                                             {{"angle", cogo::tr(w, polar_angle), -360.0, 360.0, 90.0},
                                              {"distance", cogo::tr(w, distance_label), 0.01, 100000.0, 10.0}});
    const bool ok = v && (*v)[1] > 0;
    if (ok && w.tools().is(ToolId::cogo_polar)) {
        w.tools().get<CogoPolarTool>().cogo_polar_angle = (*v)[0];
        w.tools().get<CogoPolarTool>().cogo_polar_distance = (*v)[1];
    }
    values_answered(w, polar, ok, side_generic, cancelled_base);
}

void request_line(ModeCanvas& w)
{
    const auto field = [](ModeCanvas& c) -> std::optional<double>& { return c.tools().get<CogoLineTool>().cogo_line_distance; };
    request_distance(w, along_line, field, line_title, line_label, confirm_line,
                     cancelled_line);
}

void request_linear(ModeCanvas& w)
{
    const auto v = cogo::input_values_dialog(w, cogo::tr(w, linear_title),
                                             {{"distance1", cogo::tr(w, linear_d1), 0.01, 100000.0, 10.0},
                                              {"distance2", cogo::tr(w, linear_d2), 0.01, 100000.0, 10.0}});
    if (!w.tools().is(ToolId::cogo_linear_intersection))
        return;
    const std::vector<QPointF> p = cogo::pick_positions(w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_points);
    if (v && p.size() == 2 && !cogo::circles_meet(p[0], p[1], (*v)[0], (*v)[1])) {
        // Refused: both picks stay, without values, for Undo in the menu.
        cogo::warn(w, error_title, circles_apart);
        show_refusal(w, circles_apart);
        w.update();
        return;
    }
    if (v) {
        w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance1 = (*v)[0];
        w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance2 = (*v)[1];
    }
    values_answered(w, linear, bool(v), side_generic, cancelled_linear);
}

// ---- creation ----------------------------------------------------------------------------------

double pick_height(const DrawingPick& p)
{
    // A pick without a survey point counts as height 0, which then also enters the mean taken for
    // the linear intersection.
    const PointPtr pt = cogo::pick_point(p);
    return pt ? pt->height : 0.0;
}

// Without a result the mode goes back to picking, its picks kept and its values
// cleared, and says so; with one the point is added, the mode stops and the message
// follows.
void conclude(ModeCanvas& w, const PointMode& m, const std::optional<QPointF>& xy, double fallback,
              const Tr3& made, const Tr3& refusal = no_result)
{
    // The state returns to picking so that the next press does not run the same failing
    // construction again; with the picks kept, press then stops at its count test.
    if (!xy) {
        m.clear_values(w);
        set_state(w, m, "selecting_points");
        show_refusal(w, refusal);
        w.update();
        return;
    }
    // Without a main window there is nothing for the command to work on; the function returns
    // before a name is allocated and leaves mode and picks as they are.
    MainWindow* mw = w.parent_window();
    if (!mw)
        return;
    const QString name = cogo::allocate_point_names(w, 1).front();
    // The result has x first, but point_height_at and make_point are both given y before x.
    // Swapping them would mirror the new point across the diagonal.
    const double h = cogo::point_height_at(w, xy->y(), xy->x(), fallback);
    const bool applied =
        cogo::execute(w, std::make_unique<CreatePointCommand>(mw, make_point(name, xy->y(), xy->x(), h), true));
    // stop is handed over as a callback because it blanks the status line: the text about the
    // created point must be set after it or it would be wiped.
    cogo::finish_after_creation(w, applied, [&] { stop(w, m); }, cogo::fill(cogo::tr(w, made), {{"{new_name}", name}}));
}

// The guard of a confirmation: the mode on, its picks complete and (with a state) the
// creation state.
bool ready(ModeCanvas& w, const PointMode& m)
{
    // The creators can be called directly as well as from press, so they test everything again.
    // The exact pick count is also what allows them to index their picks without further checks.
    return w.tools().is(m.flag) && int(m.tool(w).points.size()) == m.needed && (!m.state || in_creation_state(w, m));
}

void _create_4th_point_from_3(ModeCanvas& w)
{
    if (!ready(w, fourth))
        return;
    const std::vector<QPointF> p = cogo::pick_positions(w.tools().get<Cogo4thTool>().selected_cogo_points);
    conclude(w, fourth, cogo::fourth_point(p[0], p[1], p[2]), pick_height(w.tools().get<Cogo4thTool>().selected_cogo_points[2]), made_fourth);
}

} // namespace

// ---- constructions shared with the previews -------------------------------------------------------

namespace cogo {

// Both points are converted to screen coordinates because the mouse position is in pixels and the
// side has to be the one the user sees. The direction runs from p1 to p2, so the order of the
// picks decides which side is the right one.
bool cursor_right(ModeCanvas& w, const QPointF& p1, const QPointF& p2)
{
    const SceneState s = w._build_scene_state();
    return cursor_right_of(s.to_screen_coords(p1.x(), p1.y()), s.to_screen_coords(p2.x(), p2.y()),
                           QPointF(w._input().mouse_position));
}

// Computes afresh from the picks, the distance and the present cursor, storing nothing, so a
// preview and the confirmation agree as long as the mouse has not moved. It is empty until the
// dialog has supplied the distance.
std::optional<QPointF> perpendicular_result(ModeCanvas& w)
{
    const std::vector<QPointF> p = pick_positions(w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_points);
    if (p.size() != 2 || !w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_distance)
        return std::nullopt;
    return perpendicular_point(p[0], p[1], *w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_distance, cursor_right(w, p[0], p[1]));
}

// Needs both values as well as two picks. The cursor's side is passed on with the angle, so moving
// the mouse across the line changes the result without changing the stored angle.
std::optional<QPointF> polar_result(ModeCanvas& w)
{
    const std::vector<QPointF> p = pick_positions(w.tools().get<CogoPolarTool>().cogo_polar_points);
    if (p.size() != 2 || !w.tools().get<CogoPolarTool>().cogo_polar_angle || !w.tools().get<CogoPolarTool>().cogo_polar_distance)
        return std::nullopt;
    return polar_point(p[0], p[1], *w.tools().get<CogoPolarTool>().cogo_polar_angle, *w.tools().get<CogoPolarTool>().cogo_polar_distance, cursor_right(w, p[0], p[1]));
}

std::optional<QPointF> line_result(ModeCanvas& w)
{
    const std::vector<QPointF> p = pick_positions(w.tools().get<CogoLineTool>().cogo_line_points);
    if (p.size() != 2 || !w.tools().get<CogoLineTool>().cogo_line_distance)
        return std::nullopt;
    return line_point(p[0], p[1], *w.tools().get<CogoLineTool>().cogo_line_distance);
}

// Two circles generally cross at two points; the side of the cursor relative to the line from pick
// 1 to pick 2 selects one of them. Distance 1 belongs to the first pick and distance 2 to the
// second.
std::optional<QPointF> linear_intersection_result(ModeCanvas& w)
{
    const std::vector<QPointF> p = pick_positions(w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_points);
    if (p.size() != 2 || !w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance1 || !w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance2)
        return std::nullopt;
    return linear_intersection_point(p[0], p[1], *w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance1,
                                     *w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_distance2, cursor_right(w, p[0], p[1]));
}

// Picks 0 and 1 form the first line and picks 2 and 3 the second, the same split that line_of
// shows in the status. No result is reported to the user as parallel lines.
std::optional<QPointF> line_intersection_result(ModeCanvas& w)
{
    const std::vector<QPointF> p = pick_positions(w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_points);
    if (p.size() != 4)
        return std::nullopt;
    return line_intersection_point(p[0], p[1], p[2], p[3]);
}

} // namespace cogo

// ---- the canvas operations of the six modes ------------------------------------------------------

void _create_perpendicular_point(ModeCanvas& w)
{
    if (ready(w, perpendicular))
        conclude(w, perpendicular, cogo::perpendicular_result(w), pick_height(w.tools().get<CogoPerpendicularTool>().cogo_perpendicular_points[1]),
                 made_perpendicular);
}

void _create_polar_point(ModeCanvas& w)
{
    if (ready(w, polar))
        conclude(w, polar, cogo::polar_result(w), pick_height(w.tools().get<CogoPolarTool>().cogo_polar_points[1]), made_polar);
}

void _create_line_point(ModeCanvas& w)
{
    if (ready(w, along_line))
        conclude(w, along_line, cogo::line_result(w), pick_height(w.tools().get<CogoLineTool>().cogo_line_points[1]), made_line);
}

void _create_linear_intersection_point(ModeCanvas& w)
{
    if (!ready(w, linear))
        return;
    const auto& picks = w.tools().get<CogoLinearIntersectionTool>().cogo_linear_intersection_points;
    conclude(w, linear, cogo::linear_intersection_result(w), (pick_height(picks[0]) + pick_height(picks[1])) / 2.0,
             made_linear);
}

void _create_line_intersection_point(ModeCanvas& w)
{
    if (!ready(w, lines))
        return;
    const std::optional<QPointF> xy = cogo::line_intersection_result(w);
    if (!xy) {
        cogo::warn(w, error_title, lines_parallel);
        conclude(w, lines, xy, 0.0, made_lines, lines_parallel);
        return;
    }
    const auto& picks = w.tools().get<CogoLineIntersectionTool>().cogo_line_intersection_points;
    const int nearest = cogo::nearest_index(cogo::pick_positions(picks), *xy);
    conclude(w, lines, xy, pick_height(picks[std::size_t(nearest)]), made_lines);
}

#define TESKAR_COGO_MODE(start_fn, stop_fn, menu_fn, flag, mode)                                      \
    void start_fn(ModeCanvas& w) { start(w, mode); }                                     \
    void stop_fn(ModeCanvas& w) { stop(w, mode); }                                       \
    void menu_fn(ModeCanvas& w, const QPoint& pos) { show_menu(w, mode, pos); }          \
    void _press_##flag(ModeCanvas& w, QMouseEvent* event) { press(w, mode, event); }

// Expands to four complete function definitions, among them _press_cogo_4th_mode, which is why no
// semicolon follows.
TESKAR_COGO_MODE(start_cogo_4th_mode, stop_cogo_4th_mode, show_cogo_4th_context_menu, cogo_4th_mode, fourth)
TESKAR_COGO_MODE(start_cogo_perpendicular_mode, stop_cogo_perpendicular_mode, show_cogo_perpendicular_context_menu,
                 cogo_perpendicular_mode, perpendicular)
TESKAR_COGO_MODE(start_cogo_polar_mode, stop_cogo_polar_mode, show_cogo_polar_context_menu, cogo_polar_mode, polar)
TESKAR_COGO_MODE(start_cogo_line_mode, stop_cogo_line_mode, show_cogo_line_context_menu, cogo_line_mode, along_line)
TESKAR_COGO_MODE(start_cogo_linear_intersection_mode, stop_cogo_linear_intersection_mode,
                 show_cogo_linear_intersection_context_menu, cogo_linear_intersection_mode, linear)
TESKAR_COGO_MODE(start_cogo_line_intersection_mode, stop_cogo_line_intersection_mode,
                 show_cogo_line_intersection_context_menu, cogo_line_intersection_mode, lines)

#undef TESKAR_COGO_MODE
