/*
 * Maps a world point to a widget pixel and delivers press, release and hover events there
 * synchronously, so the widget's handlers have run when a helper returns.
 */
#pragma once

// Real mouse events on the canvas for window tests, at the screen position of a world point.

#include "canvas/drawing_widget.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

inline QPoint canvas_pos_of(const DrawingWidget* w, double e, double n)
{
    const QPointF p = w->_build_scene_state().to_screen_coords(e, n);
    // Rounds to the nearest pixel: 10.6 gives 11 and -0.6 gives -1, where a bare int cast would
    // give 10 and 0.
    return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
}

inline void canvas_press_release(DrawingWidget* w, Qt::MouseButton b, const QPoint& pos)
{
    QMouseEvent e(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), b, b, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    // The held-buttons argument is the state after the event, so it names b on the press but none
    // here.
    QMouseEvent r(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &r);
}

inline void canvas_move(DrawingWidget* w, const QPoint& pos)
{
    // No button is held, so this is a hover, not a drag.
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
