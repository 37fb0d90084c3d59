#pragma once
// The canvas's input chains: which tool or overlay a press, a move or a key goes to, in
// the canvas's order (input/press_chain_gui.cpp, input/move_chain_gui.cpp, input/key_chain_gui.cpp),
// and the view steps they share (input/view_pan_zoom_gui.cpp). The canvas's event handlers
// (input/drawing_widget_input.cpp) only forward to them.
#include <QLatin1String>
#include <QString>

#include <optional>

class DrawingWidget;
class QKeyEvent;
class QMouseEvent;
class QPoint;
class QWheelEvent;

// True when the press goes on to the base handling.
bool dispatch_press(DrawingWidget& w, QMouseEvent* event);
// True when the move goes on to the base handling.
bool dispatch_move(DrawingWidget& w, QMouseEvent* event);
// True when a row finished the key without the base handling.
bool dispatch_key(DrawingWidget& w, QKeyEvent* event);

// Presses, releases and keys may start what moves points in place, so the snap grid is
// built again after them.
void note_input_event(DrawingWidget& w);

// The wheel zoom about the cursor; the rubber bands keep their ground corners.
void wheel_zoom(DrawingWidget& w, QWheelEvent* event);
// The end of a middle-button pan: the view change is executed, never recorded.
void end_pan(DrawingWidget& w);
// The zoom window's screen corners follow its ground corners after the view moved.
void keep_zoom_window_on_plan(DrawingWidget& w);

namespace input_chain {

inline bool tag_is(const QString& v, const char* t) { return v == QLatin1String(t); }
inline bool tag_is(const std::optional<QString>& v, const char* t) { return v && *v == QLatin1String(t); }
inline bool has_text(const QString& v) { return !v.isEmpty(); }
inline bool has_text(const std::optional<QString>& v) { return v && !v->isEmpty(); }
void status(DrawingWidget& w, const QString& text, int ms = 0);
QString tr3(const DrawingWidget& w, const char* ru, const char* en, const char* zh);
// Whether the text tool's and the floor mark's anchors are set (the move chain turns
// them, the key chain creates them).
bool text_anchor_set(const DrawingWidget& w);
bool floor_mark_anchor_set(const DrawingWidget& w);

} // namespace input_chain
