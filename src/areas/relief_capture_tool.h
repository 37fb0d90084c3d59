#pragma once
// Capturing a relief symbol (cliff, rock, slope, fortified slope): the upper edge is
// picked on survey points, Finish moves to the lower edge, the second Finish generates
// the hachures and stores the record as one undo step. Picks are the project's own point
// objects: cliff and rock keep a point picked twice in a row, slopes skip it.
#include "app/menu_texts.h"
#include "areas/relief_commands.h"
#include "input/canvas_tool.h"
#include "model/point.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

// The hachures and (fortified slope) dots of a record from its two edges, at the scale
// factor k (max(1, denominator) / 1000).
void generate_relief_hachures(ReliefKind kind, ReliefSymbolRecord& record, double k, double cliff_stroke_factor = 0.75);

class ReliefCaptureTool : public CanvasTool {
public:
    ReliefCaptureTool(Workbench* workbench, CanvasToolView& view, ReliefKind kind);

    // The menu at a widget position: the chosen item's index, or -1 when closed without a
    // choice. Without it a right press only is consumed.
    std::function<int(const QPoint& pos, const std::vector<QString>& items)> run_menu;
    // Run after the record's command was recorded (the canvas registers the repeat).
    std::function<void()> on_created;
    // Run when the tool leaves on its own (a completing Finish), after the status stays.
    std::function<void()> on_left;

    // Enters the upper edge with no picks and shows the start prompt.
    void begin();
    // Leaves and clears the status bar; the picks stay until the next begin.
    void stop() override;
    bool press(const QMouseEvent& event) override;
    void undo_pick();
    // Upper edge: moves to the lower one (2 points needed). Lower edge: stores the record
    // and leaves, keeping the executor's status. Fewer than 2 points: nothing.
    void finish();

    bool active() const { return active_; }
    bool on_lower() const { return lower_; }
    ReliefKind kind() const { return kind_; }
    const std::vector<PointPtr>& upper() const { return upper_; }
    const std::vector<PointPtr>& lower() const { return lower_points_; }
    std::vector<QString> menu_items() const;
    PointPtr point_at(const QPoint& pos) const;
    double cliff_stroke_factor = 0.75;

private:
    void store();

    ReliefKind kind_;
    bool active_ = false;
    bool lower_ = false;
    std::vector<PointPtr> upper_;
    std::vector<PointPtr> lower_points_;
};

// The start prompt of a kind.
const Tr3& relief_start_prompt(ReliefKind kind);
inline const Tr3 RELIEF_LOWER_PROMPT{"Постройте нижнюю бровку. ПКМ — меню.", "Build lower edge. RMB — menu.",
                                     "建立下邊緣。右鍵菜單。"};
