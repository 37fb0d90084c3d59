#include "canvas/drawing_widget.h"

#include "app/main_window.h"

DrawingWidget::DrawingWidget(MainWindow* parent)
    : QWidget(parent), parent_window(parent)
{
    setMinimumSize(800, 600);
}

DrawingWidget::~DrawingWidget() = default;
