#pragma once

#include <QRectF>

class QWidget;

// Forms are designed in twips; the window system works in logical pixels.
inline constexpr double kTwipsPerPixel = 15.0;

constexpr double pixelsToTwips(double pixels) {
    return pixels * kTwipsPerPixel;
}
int twipsToPixels(double twips);

// A control's geometry in twips. The value last set through setTwipsGeometry is
// kept exactly (fractions included), so reading gives back what was written
// while the widget itself sits on the nearest whole pixels.
QRectF twipsGeometry(const QWidget* widget);
void setTwipsGeometry(QWidget* widget, const QRectF& twips);
