// The free-placed annotation marks: floor height and slope height (click, type, turn with
// the mouse, confirm) and the water edge (click, elevation and date). Each mark is one
// command through the executor; its message shows only when the command was applied.
#include "cogo/annotation_modes_gui.h"
#include "cogo/annotation_tools.h"

#include "app/dialog_service.h"
#include "app/light_theme.h"
#include "app/starter_services.h"
#include "app/workbench.h"
#include "canvas/annotation_layout.h"
#include "canvas/mode_canvas.h"
#include "cogo/annotation_builders.h"
#include "cogo/annotation_commands.h"
#include "input/mode_services.h"
#include "input/tool_registry.h"
#include "input/tools/drawing_tools_gui.h"
#include "project/project.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace dt = drawing_tools;
namespace ab = annotation_builders;
namespace am = annotation_modes;

namespace {

// Runs the annotation marks that are placed at a free point of the canvas. Floor and slope marks
// share one set of helpers, told apart by a TurnedMark: a first left press stores the point and
// asks for the text, a later one builds the element from point, text and rotation. The water edge
// has no turning step, so its mark is built once both texts are accepted. Between presses the
// input lives in the canvas's tool objects. A mode may end while its dialog is open, so it is
// checked again afterwards; cancelled input keeps the mode on and waits for a new point.
const Tr3 kFloorPrompt{"Режим отметки высоты пола: выберите точку вставки (произвольная точка на экране). ПКМ - меню.",
                       "Floor height mark mode: select insertion point (arbitrary point on screen). RMB - menu.",
                       "樓面高度標記模式：選擇插入點（屏幕上的任意點）。右鍵 - 菜單。"};
const Tr3 kSlopePrompt{"Режим высоты откоса: выберите точку вставки (произвольная точка на экране). ПКМ - меню.",
                       "Slope height mode: select insertion point (arbitrary point on screen). RMB - menu.",
                       "斜坡高度模式：選擇插入點（屏幕上的任意點）。右鍵 - 菜單。"};
const Tr3 kWaterPrompt{"Режим 'Урез воды': выберите точку (ЛКМ). ПКМ - меню.",
                       "'Water edge' mode: pick a point with LMB. RMB opens menu.",
                       "“水位邊標”模式：左鍵選點，右鍵打開菜單。"};
const Tr3 kFloorTitle{"Ввод текста", "Text input", "文本輸入"};
const Tr3 kSlopeTitle{"Высота откоса, стены, парапета", "Slope, wall, parapet height", "斜坡、牆、護欄高度"};
const Tr3 kEnterText{"Введите текст:", "Enter text:", "輸入文本："};
const Tr3 kFloorRotate{"Переместите курсор для выбора угла поворота. ЛКМ/ПКМ/Enter - подтвердить.",
                       "Move cursor to select rotation angle. LMB/RMB/Enter - confirm.",
                       "移動光標以選擇旋轉角度。左鍵/右鍵/Enter - 確認。"};
const Tr3 kSlopeRotate{"Текст введен. Выберите направление наклона (двигайте мышь). ЛКМ - подтвердить, ПКМ - отменить.",
                       "Text entered. Select rotation direction (move mouse). LMB - confirm, RMB - cancel.",
                       "已輸入文本。選擇旋轉方向（移動鼠標）。左鍵 - 確認，右鍵 - 取消。"};
const Tr3 kFloorMade{"Отметка высоты пола создана", "Floor height mark created", "樓面高度標記已創建"};
const Tr3 kSlopeMade{"Высота откоса создана", "Slope height mark created", "斜坡高度標記已創建"};
const Tr3 kWaterTitle{"Урез воды", "Water edge mark", "水位邊標"};
const Tr3 kWaterElevation{"Высотная отметка:", "Elevation value:", "高程值："};
const Tr3 kWaterDate{"Дата:", "Date:", "日期："};
const Tr3 kWaterBothFields{"Заполните оба поля.", "Fill in both fields.", "請填寫兩個欄位。"};
const Tr3 kWaterMade{"Урез воды создан", "Water edge mark created", "水位邊標已建立"};

// The fields of one of the two turned marks.
struct TurnedMark {
    ToolId flag;
    // A function rather than a reference, because the tool object belongs to a canvas that is
    // known only at the call.
    TurnedMarkTool& (*tool)(ModeCanvas&);
};

TurnedMarkTool& floor_tool(ModeCanvas& w) { return w.tools().get<AnnotationFloorHeightTool>(); }
TurnedMarkTool& slope_tool(ModeCanvas& w) { return w.tools().get<AnnotationSlopeHeightTool>(); }

const TurnedMark kFloor{ToolId::annotation_floor_height, floor_tool};
const TurnedMark kSlope{ToolId::annotation_slope_height, slope_tool};

// Run on both start and stop, so a mark begins without point or text and with rotation 0, whatever
// the last one left.
void reset_mark(ModeCanvas& w, const TurnedMark& m)
{
    m.tool(w).position.reset();
    m.tool(w).content.reset();
    m.tool(w).rotation = 0.0;
}

// True while the mark is being turned. It guards the dereferences in create_mark and decides
// whether a right press on a slope mark cancels the input or opens the menu.
bool holds_text(ModeCanvas& w, const TurnedMark& m) { return m.tool(w).position && m.tool(w).content; }

// The insertion point and text dropped, the mode waits for a new point.
void drop_mark_input(ModeCanvas& w, const TurnedMark& m)
{
    // The rotation keeps its value here; with the point gone, the next left press sets a new point
    // instead of creating a mark.
    m.tool(w).position.reset();
    m.tool(w).content.reset();
    dt::status(w, am::kSelectInsertionPoint);
    w.update();
}

// Left press without an insertion point: it becomes the point and the text is asked for.
// True when the press was taken so.
bool take_insertion_point(ModeCanvas& w, std::optional<QPointF>& position, const QPoint& pos,
                          void (*request)(ModeCanvas&))
{
    // False tells the floor and slope handlers that a point is already held, and they go on to
    // create the mark.
    if (position)
        return false;
    const std::optional<QPointF> world = w._screen_to_world_east_north(QPointF(pos));
    // A press without a world position is used up without effect; false would send the caller on
    // to the create step.
    if (!world)
        return true;
    // Stored before the request, which works on this field: on cancel it clears the point, and for
    // the water edge it builds the mark from it.
    position = world;
    w.update();
    request(w);
    return true;
}

// Asks for the text of a mark whose point is already stored. An accepted text leads to the turning
// step; a cancelled or empty one drops the point too.
void request_mark_text(ModeCanvas& w, const TurnedMark& m, const Tr3& title, const Tr3& rotate_prompt)
{
    if (!w.workbench())
        return;
    bool ok = false;
    Workbench& host = *w.workbench();
    const QString text =
        host.dialog_service()->get_text(host.dialog_parent(), dt::tr(w, title), dt::tr(w, kEnterText), QString(), &ok);
    // Tested before the answer is looked at, since dropping the input or setting a prompt would
    // overwrite the status line of whatever mode came after.
    if (!w.tools().is(m.flag))
        return; // the mode ended while the dialog was open
    if (!ok || text.isEmpty()) {
        drop_mark_input(w, m);
        return;
    }
    m.tool(w).content = text;
    dt::status(w, rotate_prompt);
    w.update();
}

using MarkBuilder = DrawElementPtr (*)(const QPointF&, const QString&, double, double);
using MarkCommand = std::unique_ptr<AnnotationElementsCommand> (*)(std::shared_ptr<DrawElementHost>, DrawElementPtr);

// Builds the element from the held input, runs its command and passes the outcome to finish_tool.
// A press that comes while point or text is missing does nothing.
void create_mark(ModeCanvas& w, const TurnedMark& m, MarkBuilder build, MarkCommand command,
                 void (*stop)(ModeCanvas&), const Tr3& made)
{
    MainWindow* mw = w.parent_window();
    if (!mw || !holds_text(w, m))
        return;
    // The scale is read now, so the mark is sized for the survey scale in force when it is
    // confirmed. A denominator of 500 gives k 0.5, and the floor triangle of side 1.2 k measures
    // 0.6 m on the ground.
    const DrawElementPtr e = build(*m.tool(w).position, *m.tool(w).content, m.tool(w).rotation, am::mark_k(w));
    // The executor runs the command, so execute() must not be called here as well.
    const bool applied = w.workbench()->execute_command(command(dt::workbench_draw_host(w.workbench()), e));
    dt::finish_tool(w, applied, stop, made);
}

void reset_water(ModeCanvas& w)
{
    w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_position.reset();
    w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_top_text.reset();
    w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_bottom_text.reset();
}

// The dialog owns the label and the field and deletes them, so the returned pointer is good only
// while the dialog lives.
QLineEdit* add_line_field(QDialog& dlg, QVBoxLayout* column, const QString& label, const char* name)
{
    column->addWidget(new QLabel(label, &dlg));
    auto* field = new QLineEdit(&dlg);
    field->setObjectName(QString::fromUtf8(name));
    column->addWidget(field);
    return field;
}

// The two-field dialog; false when cancelled.
bool ask_water_edge_texts(ModeCanvas& w, Workbench& host, QString& top, QString& bottom)
{
    QDialog dlg(host.dialog_parent());
    dlg.setWindowTitle(dt::tr(w, kWaterTitle));
    auto* column = new QVBoxLayout(&dlg);
    QLineEdit* elevation = add_line_field(dlg, column, dt::tr(w, kWaterElevation), "water_edge_elevation");
    QLineEdit* date = add_line_field(dlg, column, dt::tr(w, kWaterDate), "water_edge_date");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    column->addWidget(buttons);
    apply_light_theme_to_window(&dlg);
    if (host.dialog_service()->exec_dialog(&dlg) != QDialog::Accepted)
        return false;
    // Trimmed here so that a field of blanks counts as empty in the caller's check, while " 12.50
    // " becomes "12.50".
    top = elevation->text().trimmed();
    bottom = date->text().trimmed();
    return true;
}

void drop_water_input(ModeCanvas& w)
{
    reset_water(w);
    dt::status(w, am::kSelectInsertionPoint);
    w.update();
}

} // namespace

// ---- floor height --------------------------------------------------------------------------

void start_annotation_floor_height_mode(ModeCanvas& w)
{
    am::start_mode(w, kFloor.flag, [&] { reset_mark(w, kFloor); }, kFloorPrompt);
}

void stop_annotation_floor_height_mode(ModeCanvas& w)
{
    dt::stop_tool(w, kFloor.flag, [&] { reset_mark(w, kFloor); });
}

void show_annotation_floor_height_context_menu(ModeCanvas& w, const QPoint& pos)
{
    am::show_exit_menu(w, pos, stop_annotation_floor_height_mode);
}

// Fits request_mark_text to the one-argument form that take_insertion_point calls.
void _request_floor_height_text_input(ModeCanvas& w) { request_mark_text(w, kFloor, kFloorTitle, kFloorRotate); }

void _create_floor_height_mark(ModeCanvas& w)
{
    // Builder and command must belong to the same mark; their types would also accept the floor
    // builder with the slope command.
    create_mark(w, kFloor, ab::floor_height_mark, _CreateFloorHeightMark, stop_annotation_floor_height_mode,
                kFloorMade);
}

void _press_annotation_floor_height_mode(ModeCanvas& w, QMouseEvent* event)
{
    // The press stores the point under the floor tool's own field name, while the shared helpers
    // read it as position, so both names have to reach the same value.
    if (!take_insertion_point(w, w.tools().get<AnnotationFloorHeightTool>().annotation_floor_height_position, event->pos(), _request_floor_height_text_input))
        _create_floor_height_mark(w);
}

// ---- slope height --------------------------------------------------------------------------

void start_annotation_slope_height_mode(ModeCanvas& w)
{
    am::start_mode(w, kSlope.flag, [&] { reset_mark(w, kSlope); }, kSlopePrompt);
}

void stop_annotation_slope_height_mode(ModeCanvas& w)
{
    dt::stop_tool(w, kSlope.flag, [&] { reset_mark(w, kSlope); });
}

void show_annotation_slope_height_context_menu(ModeCanvas& w, const QPoint& pos)
{
    am::show_exit_menu(w, pos, stop_annotation_slope_height_mode);
}

void _request_slope_height_text_input(ModeCanvas& w) { request_mark_text(w, kSlope, kSlopeTitle, kSlopeRotate); }

void _create_slope_height_mark(ModeCanvas& w)
{
    create_mark(w, kSlope, ab::slope_height_mark, _CreateSlopeHeightMark, stop_annotation_slope_height_mode,
                kSlopeMade);
}

void _press_annotation_slope_height_mode(ModeCanvas& w, QMouseEvent* event)
{
    if (!take_insertion_point(w, w.tools().get<AnnotationSlopeHeightTool>().annotation_slope_height_position, event->pos(), _request_slope_height_text_input))
        _create_slope_height_mark(w);
}

// As its prompt says, the right button cancels once the text is held.
void _press_right_annotation_slope_height_mode(ModeCanvas& w, QMouseEvent* event)
{
    // Dropping the input leaves the mode running, so the next left press sets a new point. Before
    // a text is held, the right button offers the exit menu.
    if (holds_text(w, kSlope))
        drop_mark_input(w, kSlope);
    else
        show_annotation_slope_height_context_menu(w, event->pos());
}

// ---- water edge --------------------------------------------------------------------------------

void start_annotation_water_edge_mode(ModeCanvas& w)
{
    am::start_mode(w, ToolId::annotation_water_edge, [&] { reset_water(w); }, kWaterPrompt);
}

void stop_annotation_water_edge_mode(ModeCanvas& w)
{
    dt::stop_tool(w, ToolId::annotation_water_edge, [&] { reset_water(w); });
}

void show_annotation_water_edge_context_menu(ModeCanvas& w, const QPoint& pos)
{
    am::show_exit_menu(w, pos, stop_annotation_water_edge_mode);
}

void _press_annotation_water_edge_mode(ModeCanvas& w, QMouseEvent* event)
{
    // The result is not needed: the request creates the mark itself once the texts are in, so a
    // press with the point already held has nothing to do.
    take_insertion_point(w, w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_position, event->pos(), _request_water_edge_input);
}

// Leads from the dialog to the finished mark. Cancelled or incomplete input drops the point;
// complete input is stored and built at once.
void _request_water_edge_input(ModeCanvas& w)
{
    if (!w.workbench())
        return;
    QString top, bottom;
    const bool accepted = ask_water_edge_texts(w, *w.workbench(), top, bottom);
    if (!w.tools().is(ToolId::annotation_water_edge))
        return; // the mode ended while the dialog was open
    if (!accepted) {
        drop_water_input(w);
        return;
    }
    if (top.isEmpty() || bottom.isEmpty()) {
        Workbench& host = *w.workbench();
        host.dialog_service()->warning(host.dialog_parent(), dt::tr(w, kWaterTitle), dt::tr(w, kWaterBothFields));
        // The warning is a dialog too, so the mode may have ended under it; the tool is then left
        // alone.
        if (w.tools().is(ToolId::annotation_water_edge))
            drop_water_input(w);
        return;
    }
    // Both texts are stored before the call, because _create_water_edge_mark reads its input from
    // the tool and returns when one is missing.
    w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_top_text = top;
    w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_bottom_text = bottom;
    _create_water_edge_mark(w);
}

void _create_water_edge_mark(ModeCanvas& w)
{
    MainWindow* mw = w.parent_window();
    if (!mw || !w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_position || !w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_top_text ||
        !w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_bottom_text)
        return;
    const QPointF at = *w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_position;
    const DataValue position = DataValue::pair(at.x(), at.y());
    const std::optional<WaterEdgeLayout> layout =
        _compute_water_edge_layout(&position, *w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_top_text, *w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_bottom_text,
                                   water_edge_scale_k(w.project().survey_scale));
    // Without a layout no command is made, and the mode stays on with its input held.
    if (!layout)
        return;
    // The element gets the centre that the layout worked out rather than the pressed point.
    const DrawElementPtr e =
        ab::water_edge_mark(layout->center, *w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_top_text, *w.tools().get<AnnotationWaterEdgeTool>().annotation_water_edge_bottom_text);
    const bool applied = w.workbench()->execute_command(_CreateWaterEdgeMark(dt::workbench_draw_host(w.workbench()), e));
    dt::finish_tool(w, applied, stop_annotation_water_edge_mode, kWaterMade);
}
