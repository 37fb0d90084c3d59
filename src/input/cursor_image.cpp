/*
 * Draws the canvas pointer on a transparent square image and wraps it as a cursor whose hot spot
 * is the crossing of its lines.
 */
#include "input/cursor_image.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPolygon>

QImage build_cursor_image(bool with_arrow)
{
    QImage img(kCursorImageSize, kCursorImageSize, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QColor green(0, 200, 0);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(green, 1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(16, 48, 80, 48);
    p.drawLine(48, 16, 48, 80);
    p.drawRect(44, 44, 8, 8);
    if (with_arrow) {
        QPen shaft(green, 3);
        shaft.setCapStyle(Qt::RoundCap);
        p.setPen(shaft);
        p.drawLine(53, 53, 67, 67);
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        // The tip lies at (53, 53), and the base corners average to (67, 67), the shaft's end, so
        // the head sits centred on the shaft.
        p.drawPolygon(QPolygon({QPoint(53, 53), QPoint(64, 70), QPoint(70, 64)}));
    }
    p.end();
    return img;
}

QCursor build_hardware_cursor(bool with_arrow)
{
    return QCursor(QPixmap::fromImage(build_cursor_image(with_arrow)), kCursorHotSpot.x(), kCursorHotSpot.y());
}
