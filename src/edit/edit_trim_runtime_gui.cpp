// The canvas modes of Trim to line and Extend to line: pick the boundary, then any number
// of targets against it until the right button or Esc. Both modes share one shape; their
// texts and the operation differ.
#include "app/main_window.h"
#include "canvas/drawing_widget.h"
#include "canvas/edit_runtimes.h"
#include "edit/edit_model_gui.h"
#include "edit/edit_runtime_protocol_gui.h"
#include "edit/edit_trim_gui.h"
#include "selection/scene_object.h"

#include <QMouseEvent>

namespace {

using Operation = bool (*)(MainWindow&, DrawingWidget&, const BoundarySpec&, const SceneObjectKey&, QPointF);

// One of the two modes: where its state lives on the canvas and what it says.
struct BoundaryMode {
    bool DrawingWidget::*flag;
    std::optional<QString> DrawingWidget::*stage;
    std::shared_ptr<BoundarySpec> DrawingWidget::*spec;
    std::optional<SceneObjectKey> DrawingWidget::*key;
    Tr3 boundary_prompt;
    Tr3 targets_prompt;
    Tr3 failure;
    Operation operation;
};

const Tr3 NO_OBJECT{"Линейный объект не найден.", "No linear object found.", "未找到線對象。"};
const Tr3 NO_BOUNDARY{"Не удалось построить базовую линию.", "Could not build the boundary line.", "無法建立邊界線。"};
const Tr3 SAME_OBJECT{"Выберите другой объект (не базовую линию).", "Pick a different object (not the boundary line).",
                      "請選擇其他對象（非邊界線）。"};

const BoundaryMode TRIM{&DrawingWidget::edit_trim_mode,
                        &DrawingWidget::edit_trim_stage,
                        &DrawingWidget::edit_trim_boundary_spec,
                        &DrawingWidget::edit_trim_boundary_key,
                        {"Выберите базовую линию обрезки", "Select the boundary trim line", "請選擇修剪邊界線"},
                        {"Выберите объекты обрезания (ЛКМ — со стороны удаляемой части). ПКМ — завершить.",
                         "Pick objects to trim (LMB on the side to remove). RMB to finish.",
                         "請選擇要修剪的對象（左鍵在要刪除的一側）。右鍵結束。"},
                        {"Обрезка не выполнена: нет пересечения с базовой линией или объект не подходит.",
                         "Trim failed: no intersection with the boundary or unsupported object.",
                         "修剪失敗：與邊界無交點或不支援的對象。"},
                        &edit_trim::perform_trim_operation};

const BoundaryMode EXTEND{&DrawingWidget::edit_extend_mode,
                          &DrawingWidget::edit_extend_stage,
                          &DrawingWidget::edit_extend_boundary_spec,
                          &DrawingWidget::edit_extend_boundary_key,
                          {"Выберите базовую линию удлинения", "Select the boundary line to extend to",
                           "請選擇延伸邊界線"},
                          {"Выберите объекты удлинения (ЛКМ ближе к удлиняемому концу). ПКМ — завершить.",
                           "Pick objects to extend (LMB near the endpoint to extend). RMB to finish.",
                           "請選擇要延伸的對象（左鍵靠近要延伸的端點）。右鍵結束。"},
                          {"Удлинение не выполнено: нет пересечения с продолжением или объект не подходит.",
                           "Extend failed: no intersection with the extension or unsupported object.",
                           "延伸失敗：延伸線無交點或不支援的對象。"},
                          &edit_trim::perform_extend_operation};

bool in_stage(const DrawingWidget& w, const BoundaryMode& m, const char* stage)
{
    const std::optional<QString>& s = w.*m.stage;
    return s && *s == QLatin1String(stage);
}

void show_prompt(DrawingWidget& w, const BoundaryMode& m)
{
    if (!w.parent_window)
        return;
    if (in_stage(w, m, "boundary"))
        edit_runtime::show_status(w, m.boundary_prompt);
    else if (in_stage(w, m, "targets"))
        edit_runtime::show_status(w, m.targets_prompt);
}

void start(DrawingWidget& w, const BoundaryMode& m)
{
    edit_runtime::begin_mode(
        w,
        [&] {
            w.*m.flag = true;
            w.*m.stage = QStringLiteral("boundary");
            (w.*m.spec).reset();
            (w.*m.key).reset();
        },
        [&] { show_prompt(w, m); });
}

void stop(DrawingWidget& w, const BoundaryMode& m)
{
    edit_runtime::end_mode(w, [&] {
        w.*m.flag = false;
        (w.*m.stage).reset();
        (w.*m.spec).reset();
        (w.*m.key).reset();
    });
}

void pick_boundary(DrawingWidget& w, const BoundaryMode& m, const SceneObject& object)
{
    const std::optional<BoundarySpec> spec = boundary_from_picked_object(w, object);
    if (!spec) {
        edit_runtime::show_status(w, NO_BOUNDARY, 3000);
        return;
    }
    w.*m.spec = std::make_shared<BoundarySpec>(*spec);
    w.*m.key = object.key;
    w.*m.stage = QStringLiteral("targets");
    show_prompt(w, m);
    w.update();
}

void pick_target(DrawingWidget& w, const BoundaryMode& m, const SceneObject& object, QPointF screen)
{
    const SceneState state = w._build_scene_state();
    if (!state.valid)
        return;
    const std::optional<QPointF> world = edit_trim::screen_to_world_static(screen, &state);
    if (!world)
        return;
    if (w.*m.key && object.key == *(w.*m.key)) {
        edit_runtime::show_status(w, SAME_OBJECT, 3000);
        return;
    }
    const std::shared_ptr<BoundarySpec> spec = w.*m.spec;
    if (!spec || !w.parent_window)
        return;
    if (!m.operation(*w.parent_window, w, *spec, object.key, *world))
        edit_runtime::show_status(w, m.failure, 4000);
}

bool press(DrawingWidget& w, const BoundaryMode& m, QMouseEvent* event)
{
    if (edit_runtime::handle_press_head(w, event, [&] { stop(w, m); }))
        return true;
    const QPointF screen(event->localPos());
    const DrawingWidget::SceneObjectRef object = w._find_nearest_trim_scene_object(screen);
    if (!object || object->key.kind.isEmpty()) {
        edit_runtime::show_status(w, NO_OBJECT, 3000);
        return true;
    }
    if (in_stage(w, m, "boundary"))
        pick_boundary(w, m, *object);
    else if (in_stage(w, m, "targets"))
        pick_target(w, m, *object, screen);
    return true;
}

// The Editing menu runner: without a project or a canvas nothing starts.
void run_mode(MainWindow& window, void (MainWindow::*menu)(), const QString& title,
              void (*start_runtime)(DrawingWidget&))
{
    if (!window.check_project_exists() || !window.drawing_widget)
        return;
    start_runtime(*window.drawing_widget);
    try {
        window.set_last_command(title, std::function<void(MainWindow*)>([menu](MainWindow* mw) { (mw->*menu)(); }),
                                true);
    } catch (...) {
    }
}

} // namespace

void EditTrimRuntime::start_trim() { start(*widget, TRIM); }
void EditTrimRuntime::stop_trim() { stop(*widget, TRIM); }
void EditTrimRuntime::show_status() { show_prompt(*widget, TRIM); }
bool EditTrimRuntime::handle_mouse_press(QMouseEvent* event) { return press(*widget, TRIM, event); }

void EditExtendRuntime::start_extend() { start(*widget, EXTEND); }
void EditExtendRuntime::stop_extend() { stop(*widget, EXTEND); }
void EditExtendRuntime::show_status() { show_prompt(*widget, EXTEND); }
bool EditExtendRuntime::handle_mouse_press(QMouseEvent* event) { return press(*widget, EXTEND, event); }

void run_cad_edit_trim(MainWindow& window)
{
    run_mode(window, &MainWindow::menu_cad_edit_trim, edit_trim::trim_title(window),
             [](DrawingWidget& w) { w.edit_trim_runtime->start_trim(); });
}

void run_cad_edit_extend(MainWindow& window)
{
    run_mode(window, &MainWindow::menu_cad_edit_extend, edit_trim::extend_title(window),
             [](DrawingWidget& w) { w.edit_extend_runtime->start_extend(); });
}
