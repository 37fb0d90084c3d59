#pragma once
// The canvas's pointer state: the middle-button pan, the last pointer position, the
// crosshair cursors, the text caret's blink timer and the two snaps (survey points and
// the drawing tools' grips), with the survey-point snap index. The canvas owns one
// (DrawingWidget::_input()); the input chains (input/input_chains.h) keep it current.
#include "input/snap_index.h"

#include <QCursor>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <cstdint>
#include <optional>

class Project;
class QTimer;

struct CanvasInputState {
    // Middle-button pan: the press position (then the last step's) and the view offsets
    // it started from; the closed-hand cursor is shown while _panning_cursor holds.
    bool dragging = false;
    bool _panning_cursor = false;
    QPoint last_mouse_pos{0, 0};
    double pan_start_offset_x = 0.0;
    double pan_start_offset_y = 0.0;
    QPoint mouse_position{400, 300};
    // Crosshair size (px), copied from the settings at construction; the last cursor
    // repaint rectangle.
    int cross_cursor_size = 24;
    std::optional<QRect> last_cursor_rect;
    QCursor _cursor_cross;
    QCursor _cursor_cross_arrow;
    QTimer* _drawing_text_blink_timer = nullptr;
    // Survey-point snap radius (px) and the drawing tools' grip snap radius (px) with the
    // grip found at the last move (screen and (east, north)).
    int snap_distance = 15;
    double drawing_snap_distance = 5.0;
    std::optional<QPointF> _drawing_snap_screen;
    std::optional<QPointF> _drawing_snap_world;

    SurveyPointSnapIndex snap_index;
    // Bumped by every press, release and key, so that points moved in place by what
    // those events started are indexed again before the next snap.
    std::uint64_t snap_revision = 0;
    // A rebuild costs about three plain scans: a single query after a change (one click)
    // scans the list, a run of queries (mouse moves) builds the grid.
    SurveyPointSnapIndex::Handle pending_handle{};
    int pending_queries = 0;

    // The row of the press order and the route (PressRoute::What) that took the last
    // press.
    int last_press_row = 0;
    int last_press_route = 0;
};

// The survey point of the project nearest the screen position under that mapping, within
// the radius (the state's snap radius unless given), other than exclude; a null point for
// none. The first query after a change of the points or the history scans the list, the
// next ones build and use the state's index (input/survey_point_snap_gui.cpp).
SnapHit snap_to_survey_point(CanvasInputState& in, const Project& project, const SceneState& state,
                             const QPointF& screen_pos, std::optional<double> radius = std::nullopt,
                             const Point* exclude = nullptr);
