// The stairs on one picked side, on the canvas: the values box; the picks, the corner
// points and the figure with its step lines are the tool's (input/tools/side_figure_tool.h).
#include "app/dialog_service.h"
#include "input/tools/side_figure_tool.h"
#include "app/light_theme.h"
#include "app/starter_services.h"
#include "input/tool_registry.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "input/tools/side_figure_tools_gui.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QVBoxLayout>

namespace dt = drawing_tools;

namespace {

// The dialog is the parent of both the label and the field, so the returned pointer is valid only
// while dlg lives.
QDoubleSpinBox* add_field(QDialog& dlg, QVBoxLayout* column, const QString& label, double value, const char* name)
{
    column->addWidget(new QLabel(label, &dlg));
    auto* field = new QDoubleSpinBox(&dlg);
    field->setObjectName(QString::fromUtf8(name));
    field->setDecimals(2);
    // Set before the value, because setValue clamps to the range in force. With a minimum of 0.01
    // the field cannot return zero or a negative width.
    field->setRange(0.01, 100000.0);
    field->setValue(value);
    column->addWidget(field);
    return field;
}

std::optional<std::pair<double, double>> request_stairs_values(DrawingWidget& w)
{
    // Without a workbench or a dialog service there is nothing to show the box with, so the
    // request ends as if it had been cancelled.
    Workbench* wb = canvas_tools(w).get<StairsTool>().workbench();
    DialogService* dialogs = wb ? wb->dialog_service() : nullptr;
    if (!dialogs)
        return std::nullopt;
    QDialog dlg(wb->dialog_parent());
    dlg.setWindowTitle(dt::tr(w, draw_text::stairs_title));
    auto* column = new QVBoxLayout(&dlg);
    QDoubleSpinBox* width = add_field(dlg, column, dt::tr(w, draw_text::stairs_width_label), 2.0, "stairs_width");
    QDoubleSpinBox* step = add_field(dlg, column, dt::tr(w, draw_text::step_width_label), 0.3, "step_width");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    column->addWidget(buttons);
    apply_light_theme_to_window(&dlg);
    if (dialogs->exec_dialog(&dlg) != QDialog::Accepted)
        return std::nullopt;
    // Read here while dlg still exists; its fields are destroyed on return.
    return std::make_pair(width->value(), step->value());
}

// Installs the values box on each lookup, so a start, press or menu that comes through the
// SideTool record finds ask_values set. The callback holds w by reference, so the canvas must
// outlive its use.
SideFigureTool& stairs_of(DrawingWidget& w)
{
    StairsTool& tool = canvas_tools(w).get<StairsTool>();
    tool.ask_values = [&w] { return request_stairs_values(w); };
    return tool;
}

// Built once on first use and then shared. Its stop pointer is what on_finished calls, so a tool
// that finishes by itself takes the same path as stop_drawing_stairs_mode.
const side_tools::SideTool& stairs_tool()
{
    static const side_tools::SideTool t{ToolId::drawing_stairs, stairs_of, stop_drawing_stairs_mode,
                                        &draw_text::stairs_prompt};
    return t;
}

} // namespace

void _create_drawing_stairs(DrawingWidget& w) { canvas_tools(w).get<StairsTool>().create(); }

void start_drawing_stairs_mode(DrawingWidget& w) { side_tools::start(w, stairs_tool()); }
void stop_drawing_stairs_mode(DrawingWidget& w) { side_tools::stop(w, stairs_tool()); }

bool handle_drawing_stairs_press(DrawingWidget& w, QMouseEvent* event)
{
    return side_tools::press(w, event, stairs_tool());
}

void show_drawing_stairs_context_menu(DrawingWidget& w, const QPoint& pos)
{
    side_tools::show_menu(w, pos, stairs_tool());
}
