/*
 * Draws a plain-text caption and, with auto-size on, refits the label through fitToText. Text,
 * font and auto-size changes all lead there, and it reads the current geometry to decide which
 * edge stays put.
 */
#include "forms/ClickableLabel.h"

#include "forms/ClickFilter.h"
#include "forms/Twips.h"

#include <QEvent>
#include <cmath>

namespace {
// The space that VB leaves around an auto-sized caption, in pixels.
constexpr int kAutoSizeSlack = 2;
}  // namespace

ClickableLabel::ClickableLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The label owns the filter as its child.
    connect(new ClickFilter(this), &ClickFilter::clicked, this, &ClickableLabel::clicked);
}

void ClickableLabel::setText(const QString& text) {
    QLabel::setText(text);
    if (autoSize_) {
        fitToText();
    }
}

void ClickableLabel::setAutoSize(bool on) {
    autoSize_ = on;
    if (on) {
        fitToText();
    }
}

void ClickableLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && autoSize_) {
        fitToText();
    }
}

void ClickableLabel::fitToText() {
    // Measured without wrapping, and rounded up so that no fraction of a pixel is cut off.
    const QSizeF text = QFontMetricsF(font()).size(0, QLabel::text());
    const double width = pixelsToTwips(std::ceil(text.width()) + kAutoSizeSlack);
    const double height = pixelsToTwips(std::ceil(text.height()));
    const QRectF was = twipsGeometry(this);
    double left = was.left();
    if (alignment().testFlag(Qt::AlignHCenter)) {
        // Left 100 and width 400 have their centre at 300; a new width of 200 moves left to 200.
        left = was.center().x() - width / 2;
    } else if (alignment().testFlag(Qt::AlignRight)) {
        left = was.right() - width;
    }
    setTwipsGeometry(this, QRectF(left, was.top(), width, height));
}
