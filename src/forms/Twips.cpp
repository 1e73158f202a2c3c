/*
 * Keeps a widget's exact twips in a dynamic property beside its rounded pixel geometry.
 */
#include "forms/Twips.h"

#include <QVariant>
#include <QWidget>
#include <cmath>

namespace {
constexpr const char* kTwipsProperty = "paginoraTwipsGeometry";
}

int twipsToPixels(double twips) {
    // Halves round away from zero: 22.5 twips is 1.5 pixels and gives 2.
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

QRectF twipsGeometry(const QWidget* widget) {
    const QVariant stored = widget->property(kTwipsProperty);
    // Once stored, the twips win over the widget's actual geometry, even if that is later changed
    // directly.
    if (stored.isValid()) {
        return stored.toRectF();
    }
    const QRect px = widget->geometry();
    return {pixelsToTwips(px.x()), pixelsToTwips(px.y()), pixelsToTwips(px.width()),
            pixelsToTwips(px.height())};
}

void setTwipsGeometry(QWidget* widget, const QRectF& twips) {
    // Stored before the widget moves, so handlers run by setGeometry already read the new twips. A
    // negative width is stored as given; only the pixel size is held at 0.
    widget->setProperty(kTwipsProperty, twips);
    widget->setGeometry(twipsToPixels(twips.x()), twipsToPixels(twips.y()),
                        std::max(0, twipsToPixels(twips.width())),
                        std::max(0, twipsToPixels(twips.height())));
}
