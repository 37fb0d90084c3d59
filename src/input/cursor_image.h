#pragma once
// The canvas pointer: a green crosshair with a centre square, and with a short arrow
// at its lower right while an interaction mode is active. Built once; the same in
// both themes. The hot spot is the centre of the cross.
#include <QCursor>
#include <QImage>
#include <QPoint>

constexpr int kCursorImageSize = 96;
constexpr QPoint kCursorHotSpot{48, 48};

QImage build_cursor_image(bool with_arrow);
// The pointer of that image with its hot spot.
QCursor build_hardware_cursor(bool with_arrow);
