/*
 * Paints the square icon in three layers, back to front: the tile, the two pages, then the ribbon,
 * which comes last so that it covers the fold between the pages. The measures are fractions of the
 * side length, so the proportions hold at different sizes.
 */
#include "Icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

void drawTile(QPainter& p, qreal s) {
    QLinearGradient blue(0, 0, 0, s);
    blue.setColorAt(0, QColor(44, 92, 178));
    blue.setColorAt(1, QColor(14, 34, 84));
    p.setPen(QPen(QColor(232, 188, 72), s * 0.02));
    p.setBrush(blue);
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);
}

void drawPages(QPainter& p, qreal s) {
    // Both pages hang from this point. `side` mirrors one outline to left and right, each reaching
    // 0.34 of the size, so the book spans 0.16 to 0.84 of the width.
    const QPointF spine(s * 0.5, s * 0.34);
    const qreal half = s * 0.34;
    const qreal height = s * 0.4;
    for (int side : {-1, 1}) {
        QPainterPath page;
        page.moveTo(spine);
        page.cubicTo(spine + QPointF(side * half * 0.4, -s * 0.06),
                     spine + QPointF(side * half * 0.8, -s * 0.05),
                     spine + QPointF(side * half, -s * 0.02));
        page.lineTo(spine + QPointF(side * half, height));
        page.cubicTo(spine + QPointF(side * half * 0.8, height - s * 0.03),
                     spine + QPointF(side * half * 0.4, height - s * 0.04),
                     spine + QPointF(0, height + s * 0.02));
        page.closeSubpath();
        p.setPen(QPen(QColor(180, 150, 80), s * 0.012));
        p.setBrush(QColor(250, 243, 222));
        p.drawPath(page);
        p.setPen(QPen(QColor(110, 125, 165), s * 0.016, Qt::SolidLine, Qt::RoundCap));
        for (int line = 0; line < 5; ++line) {
            const qreal y = spine.y() + s * (0.05 + line * 0.065);
            // The fifth line stops short, like the end of a paragraph.
            const qreal end = line == 4 ? 0.55 : 0.82;
            p.drawLine(QPointF(spine.x() + side * half * 0.16, y),
                       QPointF(spine.x() + side * half * end, y - s * 0.01));
        }
    }
}

void drawBookmark(QPainter& p, qreal s) {
    QPainterPath ribbon;
    const qreal x = s * 0.5;
    ribbon.moveTo(x - s * 0.035, s * 0.36);
    ribbon.lineTo(x + s * 0.035, s * 0.36);
    ribbon.lineTo(x + s * 0.035, s * 0.86);
    // This point lies 0.05 above the two corners, which cuts the notch in the ribbon's tail.
    ribbon.lineTo(x, s * 0.81);
    ribbon.lineTo(x - s * 0.035, s * 0.86);
    ribbon.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(206, 44, 56));
    p.drawPath(ribbon);
}

}  // namespace

QImage drawIcon(int size) {
    QImage icon(size, size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so the surround must be cleared before drawing.
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    drawTile(p, s);
    drawPages(p, s);
    drawBookmark(p, s);
    return icon;
}
