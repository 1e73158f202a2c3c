/*
 * Paints the logo on a fixed 215 by 299 canvas, from back to front: background and frame, round
 * emblem with the open book, then the lettering below. Widths follow the canvas, but the vertical
 * positions are plain pixel values that fit together, so a change of height or of one block means
 * checking the others. Each helper sets the pen and brush it needs, as the painter keeps those of
 * the step before.
 */
#include "Logo.h"

#include "AssetFont.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

const QColor kNight(11, 27, 66);
const QColor kDeepBlue(24, 52, 112);
const QColor kGold(232, 188, 72);
const QColor kPaleGold(255, 226, 140);
const QColor kCream(250, 243, 222);

// The gradient lies in canvas coordinates, so `top` and `bottom` must enclose the shape that is
// filled; beyond them the end colours simply continue.
QLinearGradient goldGradient(qreal top, qreal bottom) {
    QLinearGradient gold(0, top, 0, bottom);
    gold.setColorAt(0, kPaleGold);
    gold.setColorAt(0.55, kGold);
    gold.setColorAt(1, kGold.darker(135));
    return gold;
}

void drawBackground(QPainter& p, const QRectF& r) {
    QLinearGradient sky(0, 0, 0, r.height());
    sky.setColorAt(0, kDeepBlue);
    sky.setColorAt(1, kNight);
    p.fillRect(r, sky);
    QRadialGradient glow(r.width() / 2, 104, 96);
    glow.setColorAt(0, QColor(70, 110, 190, 150));
    // Fades to the same blue at zero alpha, so filling the whole rectangle leaves the sky beyond
    // the radius of 96 unchanged.
    glow.setColorAt(1, QColor(70, 110, 190, 0));
    p.fillRect(r, glow);
    p.setPen(QPen(kGold, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(5, 5, -5, -5));
    p.setPen(QPen(kGold, 0.8));
    p.drawRect(r.adjusted(9, 9, -9, -9));
}

// An open book seen from the front, its pages fanning from the spine.
void drawBook(QPainter& p, QPointF centre) {
    const qreal halfWidth = 54;
    const qreal height = 58;
    for (int side : {-1, 1}) {
        // Counts down so that the front leaf is painted last. The leaves behind stand 4 and 8
        // pixels higher and end 3 and 6 pixels nearer the spine, which leaves their top edges
        // showing.
        for (int leaf = 2; leaf >= 0; --leaf) {
            const qreal lift = leaf * 4.0;
            QPainterPath page;
            page.moveTo(centre.x(), centre.y() + 6);
            page.cubicTo(centre.x() + side * halfWidth * 0.35, centre.y() - 4 - lift,
                         centre.x() + side * halfWidth * 0.7, centre.y() - lift,
                         centre.x() + side * (halfWidth - leaf * 3), centre.y() - 6 - lift);
            page.lineTo(centre.x() + side * (halfWidth - leaf * 3), centre.y() - 6 - lift + height);
            page.cubicTo(centre.x() + side * halfWidth * 0.7, centre.y() + height - lift,
                         centre.x() + side * halfWidth * 0.35, centre.y() + height - 2 - lift,
                         centre.x(), centre.y() + height + 6);
            page.closeSubpath();
            p.setPen(QPen(kGold.darker(120), 1));
            p.setBrush(leaf == 0 ? kCream : kCream.darker(108 + leaf * 6));
            p.drawPath(page);
        }
        // Lines of text on the front pages.
        p.setPen(QPen(QColor(120, 130, 160), 1.2));
        for (int line = 0; line < 6; ++line) {
            const qreal y = centre.y() + 6 + line * 7.5;
            const qreal x0 = centre.x() + side * 9;
            const qreal x1 = centre.x() + side * (line == 5 ? 30 : 44);
            p.drawLine(QPointF(x0, y), QPointF(x1, y - 2));
        }
    }
    // The bookmark ribbon hanging from the spine.
    QPainterPath ribbon;
    ribbon.moveTo(centre.x() - 4, centre.y() + 10);
    ribbon.lineTo(centre.x() + 4, centre.y() + 10);
    ribbon.lineTo(centre.x() + 4, centre.y() + height + 26);
    // The middle of the tail is 6 pixels higher than its corners, making a notch.
    ribbon.lineTo(centre.x(), centre.y() + height + 20);
    ribbon.lineTo(centre.x() - 4, centre.y() + height + 26);
    ribbon.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(196, 40, 52));
    p.drawPath(ribbon);
}

void drawEmblem(QPainter& p, QPointF centre) {
    // With a pen 5 wide the ring reaches 76.5 from the centre, so the gradient runs over about its
    // full height.
    p.setPen(QPen(QBrush(goldGradient(centre.y() - 76, centre.y() + 76)), 5));
    p.setBrush(QColor(255, 255, 255, 18));
    p.drawEllipse(centre, 74, 74);
    p.setPen(QPen(kGold, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 66, 66);
    // Small stars around the ring.
    p.setPen(Qt::NoPen);
    p.setBrush(kPaleGold);
    for (int i = 0; i < 12; ++i) {
        const qreal angle = i * 30.0;
        const QPointF at = centre + QPointF(70 * qCos(qDegreesToRadians(angle)),
                                            70 * qSin(qDegreesToRadians(angle)));
        // Leaves out 0, 90, 180 and 270 degrees, so 8 of the 12 places get a dot. Radius 70 puts
        // them midway between the circles at 66 and 74.
        if (i % 3 != 0) {
            p.drawEllipse(at, 1.2, 1.2);
        }
    }
    // The book is drawn mostly downwards from the point it is given, so it starts 28 pixels higher
    // to sit in the middle of the ring.
    drawBook(p, centre - QPointF(0, 28));
}

void drawName(QPainter& p, const QRectF& r) {
    p.setPen(kCream);
    p.setFont(assetFont(QStringLiteral("Liberation Sans"), 19, QFont::Normal, true));
    p.drawText(QRectF(0, 186, r.width(), 26), Qt::AlignHCenter | Qt::AlignBottom,
               QStringLiteral("software"));

    QFont name = assetFont(QStringLiteral("Liberation Sans"), 35, QFont::Bold);
    name.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    QPainterPath text;
    // addText() starts at a left edge and does no centring, so the width is measured here, after
    // the letter spacing is set, since that widens the text.
    const qreal width = QFontMetricsF(name).horizontalAdvance(QStringLiteral("VELMORA"));
    text.addText((r.width() - width) / 2, 246, name, QStringLiteral("VELMORA"));
    p.setPen(QPen(kNight, 3));
    p.setBrush(Qt::NoBrush);
    // A dark outline, shifted right and down, serves as a shadow; it must come before the gold
    // fill, which covers the part under the letters.
    p.drawPath(text.translated(1.5, 2));
    p.setPen(Qt::NoPen);
    p.setBrush(goldGradient(216, 248));
    p.drawPath(text);

    p.setPen(QPen(kGold, 1));
    p.drawLine(QPointF(34, 258), QPointF(r.width() - 34, 258));
    QFont tagline = assetFont(QStringLiteral("Liberation Sans"), 11);
    tagline.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    p.setFont(tagline);
    p.setPen(kPaleGold);
    p.drawText(QRectF(0, 262, r.width(), 20), Qt::AlignHCenter | Qt::AlignVCenter,
               QStringLiteral("EDIZIONI DIGITALI"));
}

}  // namespace

QImage drawLogo() {
    QImage logo(215, 299, QImage::Format_RGB32);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = logo.rect();
    // Has to be first: it fills the whole canvas, whose pixels are undefined until then.
    drawBackground(p, r);
    drawEmblem(p, QPointF(r.width() / 2, 100));
    drawName(p, r);
    return logo;
}
