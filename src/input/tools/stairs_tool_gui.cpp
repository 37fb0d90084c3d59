// The stairs on one picked side: a closed polyline with its step lines, and two corner
// points.
#include "app/light_theme.h"
#include "app/main_window.h"
#include "app/starter_services.h"
#include "canvas/drawing_widget.h"
#include "input/mode_services.h"
#include "input/tools/drawing_tools_gui.h"
#include "input/tools/side_figure_tools_gui.h"
#include "model/element_keys.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QVBoxLayout>

namespace dt = drawing_tools;
namespace df = drawing_figures;
namespace ek = element_keys;

namespace {

QDoubleSpinBox* add_field(QDialog& dlg, QVBoxLayout* column, const QString& label, double value, const char* name)
{
    column->addWidget(new QLabel(label, &dlg));
    auto* field = new QDoubleSpinBox(&dlg);
    field->setObjectName(QString::fromUtf8(name));
    field->setDecimals(2);
    field->setRange(0.01, 100000.0);
    field->setValue(value);
    column->addWidget(field);
    return field;
}

bool request_stairs_values(DrawingWidget& w)
{
    MainWindow* mw = w.parent_window;
    if (!mw)
        return false;
    QDialog dlg(mw);
    dlg.setWindowTitle(dt::tr(w, draw_text::stairs_title));
    auto* column = new QVBoxLayout(&dlg);
    QDoubleSpinBox* width = add_field(dlg, column, dt::tr(w, draw_text::stairs_width_label), 2.0, "stairs_width");
    QDoubleSpinBox* step = add_field(dlg, column, dt::tr(w, draw_text::step_width_label), 0.3, "step_width");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    column->addWidget(buttons);
    apply_light_theme_to_window(&dlg);
    if (mw->dialogs().exec_dialog(&dlg) != QDialog::Accepted)
        return false;
    w.drawing_stairs_width = width->value();
    w.drawing_stairs_step_width = step->value();
    return true;
}

const side_tools::SideTool& stairs_tool()
{
    static const side_tools::SideTool t{
        &DrawingWidget::drawing_stairs_mode,
        &DrawingWidget::drawing_stairs_points,
        &DrawingWidget::drawing_stairs_state,
        "entering_values",
        request_stairs_values,
        [](const DrawingWidget& w) { return w.drawing_stairs_width && w.drawing_stairs_step_width; },
        [](DrawingWidget& w) {
            w.drawing_stairs_width.reset();
            w.drawing_stairs_step_width.reset();
        },
        _create_drawing_stairs,
        stop_drawing_stairs_mode,
        &draw_text::stairs_prompt,
        &draw_text::stairs_side,
        &draw_text::stairs_cancelled,
    };
    return t;
}

DataValue step_lines(const df::SideFigure& f, double step_width)
{
    DataList lines;
    for (const auto& [from, to] : df::stairs_step_lines(f, step_width))
        lines.push_back(DataValue::pair(df::xy_value(from), df::xy_value(to)));
    return DataValue(std::move(lines));
}

} // namespace

void _create_drawing_stairs(DrawingWidget& w)
{
    if (!w.drawing_stairs_width || !w.drawing_stairs_step_width)
        return;
    const double step = *w.drawing_stairs_step_width;
    if (const auto f = side_tools::figure(w, stairs_tool(), *w.drawing_stairs_width);
        f && df::stairs_step_count(f->side_length, step) > df::max_stairs_steps) {
        dt::status(w, draw_text::stairs_too_many_steps);
        return; // the side stays to be chosen again, or the tool left
    }
    side_tools::create_figure(w, stairs_tool(), *w.drawing_stairs_width,
                              {"Создать лестницу", "_CreateDrawingStairs", false, &draw_text::stairs_made},
                              [step](DataMap& data, const df::SideFigure& f) {
                                  data.set(ek::hatching, step_lines(f, step));
                              });
}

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
