#pragma once
// Capturing a vegetation area: one tool class for the sixteen vegetation kinds picks
// survey points (the project's own objects, compared by identity) and closes the contour
// on a click at the first pick, storing it as one undoable command named after the kind.
#include "app/menu_texts.h"
#include "areas/vegetation_blocks.h"
#include "input/canvas_tool.h"
#include "model/point.h"
#include "model/symbol_records.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// One row per captured area kind (the sixteen vegetation kinds, the five soils and the
// surface kind): everything that differs between the captures.
struct VegetationCaptureRow {
    const char* kind;       // the scene-key kind, "forest"
    const char* areas_attr; // its list, "forest_areas"
    const char* title_ru;   // the command's name; empty for block families (the symbol's label)
    bool finish_item = false;       // the third menu item reads "Завершить" instead of "Выйти"
    bool esc_leaves = false;        // Esc leaves the capture
    bool plain_cross = false;       // shown with the canvas's plain cross cursor
    bool drops_layer_caches = false; // its fill lives in every layer cache (reed)
    VegetationBlockFamily family = VegetationBlockFamily::none;
    bool surface_symbols = false; // the surface kind: the pending surface symbol's block and label
    bool talus_circles = false;   // the talus pattern is generated once, when the contour closes
};

// The fixed table, in menu order.
const std::vector<VegetationCaptureRow>& VEGETATION_CAPTURE_ROWS();
const VegetationCaptureRow* vegetation_capture_row(const QString& kind);

// A survey point is in reach of a click this many pixels away, bound included.
inline constexpr double AREA_PICK_REACH_PX = 15.0;

class Workbench;
// The survey point nearest to a click on the workbench's canvas, within the reach; null
// without a canvas or with none in reach. Ties go to the earlier point.
PointPtr survey_point_in_reach(Workbench* wb, const QPoint& pos);

// The capture menu's items, in order.
inline const Tr3 AREA_MENU_UNDO{"Отменить", "Undo", "撤銷"};
inline const Tr3 AREA_MENU_CONTINUE{"Продолжить", "Continue", "繼續"};
inline const Tr3 AREA_MENU_EXIT{"Выйти", "Exit", "退出"};
inline const Tr3 AREA_MENU_FINISH{"Завершить", "Finish", "完成"};

// What the status bar says when a capture ends or a closing click is refused without
// storing.
inline const Tr3 AREA_NOT_STORED_FEW_POINTS{"Контур не сохранён: нужно не менее трёх точек.",
                                            "Boundary not stored: at least three points are needed.",
                                            "邊界未保存：至少需要三個點。"};
inline const Tr3 AREA_NOT_STORED_NO_AREA{"Контур не сохранён: он не охватывает площади (точки на одной линии).",
                                         "Boundary not stored: it encloses no area (the points lie on one line).",
                                         "邊界未保存：其不包圍任何面積（各點共線）。"};
inline const Tr3 AREA_NOT_CLOSED_NO_AREA{"Контур не замкнут: он не охватывает площади. Укажите точку вне линии.",
                                         "Boundary not closed: it encloses no area. Pick a point off the line.",
                                         "邊界未閉合：其不包圍任何面積。請選擇線外的點。"};

// Said after a stored area whose pattern figure file is missing or unreadable: the area
// shows its outline only ({file} is the figure's file name).
inline const Tr3 AREA_NO_PATTERN_FIGURE{"Узор не нарисован: файл фигуры «{file}» не найден или не читается; "
                                        "показан только контур.",
                                        "Pattern not drawn: the figure file «{file}» is missing or unreadable; "
                                        "the outline only is shown.",
                                        "未繪製圖案：圖形檔「{file}」缺失或無法讀取；僅顯示輪廓。"};

// Said after a stored area whose pattern the node cap refused ({nodes}: the cap).
inline const Tr3 AREA_FILL_OVER_NODE_CAP{"Узор не нарисован: площадь слишком велика для узора в этом масштабе "
                                         "(более {nodes} узлов сетки); показан только контур.",
                                         "Pattern not drawn: the area is too large for its pattern at this scale "
                                         "(more than {nodes} grid nodes); the outline only is shown.",
                                         "未繪製圖案：在此比例尺下面積對圖案而言過大（超過 {nodes} 個網格節點）；"
                                         "僅顯示輪廓。"};
// Said after a stored area whose pattern a survey scale larger than 1:100 refused.
inline const Tr3 AREA_FILL_SCALE_TOO_LARGE{"Узор не нарисован: масштаб съёмки крупнее 1:100, узор был бы слишком "
                                           "частым; показан только контур.",
                                           "Pattern not drawn: the survey scale is larger than 1:100 and the "
                                           "pattern would be too dense; the outline only is shown.",
                                           "未繪製圖案：測量比例尺大於 1:100，圖案會過於密集；僅顯示輪廓。"};

// True when the contour encloses an area: twice its signed area is more than 2 mm² (the
// rounding of collinear survey points at six- and seven-digit coordinates stays far below).
bool contour_encloses_area(const std::vector<PointPtr>& contour);

// True when the picks make a closable contour: at least 3 distinct points and a non-zero
// area (A, B, A encloses nothing).
bool area_contour_closable(const std::vector<PointPtr>& picks);

class AreaCaptureTool : public CanvasTool {
public:
    AreaCaptureTool(Workbench* workbench, CanvasToolView& view, const VegetationCaptureRow& row);

    // The capture menu at a widget position: the index of the chosen item, or -1 when
    // closed without a choice. Without it a right press only is consumed.
    std::function<int(const QPoint& pos, const std::vector<QString>& items)> run_menu;
    // Run after a stored area's command was recorded (the canvas registers the repeat).
    std::function<void(const QString& title)> on_created;

    // Enters the capture with no picks. A block family or the surface kind copies the
    // pending symbol id; without one nothing starts (false).
    bool begin(const QString& pending_symbol_id = {});
    void stop() override;
    // Left: picks or closes; right: the menu. Middle and others are the canvas's (panning).
    bool press(const QMouseEvent& event) override;
    bool key(const QKeyEvent& event) override;
    void undo_pick();
    // Stores the picks; true when the command was recorded. Otherwise the picks stay.
    bool finalize();
    // The menu's Finish: stores a closable contour as the closing click does (stored), or
    // says on the status bar why there is nothing to store (nothing; the caller leaves).
    // A store the executor refused keeps the picks (refused).
    enum class Finish { stored, nothing, refused };
    Finish finish();

    bool active() const { return active_; }
    const VegetationCaptureRow& row() const { return row_; }
    const std::vector<PointPtr>& picks() const { return picks_; }
    const QString& active_symbol_id() const { return active_symbol_id_; }
    // The menu item texts in the current language.
    std::vector<QString> menu_items() const;
    // The nearest survey point within reach of a widget position (earlier point on ties).
    PointPtr point_at(const QPoint& pos) const;

private:
    // The status bar says why the stored area shows its outline only: its pattern figure
    // cannot be read, or the node cap or the scale refuses its pattern.
    void tell_outline_only(const AreaSymbolRecord& stored) const;

    const VegetationCaptureRow& row_;
    bool active_ = false;
    std::vector<PointPtr> picks_;
    QString active_symbol_id_;
};

// The capture of a vegetation kind, or null for a kind that has none.
std::unique_ptr<AreaCaptureTool> make_area_capture_tool(Workbench* workbench, CanvasToolView& view,
                                                        const QString& kind);
