/*
 * Draws a rectangle's outline and lets mouse events pass through.
 */
#include "forms/RectangleShape.h"

#include <QPainter>

RectangleShape::RectangleShape(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RectangleShape::setBorderColor(const QColor& colour) {
    borderColor_ = colour;
    update();
}

void RectangleShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(borderColor_);
    // drawRect's outline reaches one pixel past the given size: a width of 100 needs 99 to keep
    // the right edge visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
