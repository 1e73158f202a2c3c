#include "Cover.h"

#include "AssetFont.h"
#include "CoverMotif.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTextLayout>
#include <stdexcept>

namespace {

struct CoverDesign {
    CoverMotif motif;
    QColor paperTop;
    QColor paperBottom;
    QColor ink;  // title, author and frame
    MotifColours picture;
};

// Row by row, from 1: motif; paper from top to bottom; ink; the picture's sky, main
// and light colours.
// clang-format off
const CoverDesign kDesigns[kCoverCount] = {
    // La casa sul lago
    {CoverMotif::LakeHouse, {28, 70, 96}, {12, 36, 56}, {240, 226, 180},
     {{120, 170, 200}, {40, 100, 140}, {250, 236, 200}}},
    // Il silenzio delle maree
    {CoverMotif::MoonWaves, {30, 40, 80}, {14, 18, 44}, {220, 228, 245},
     {{60, 80, 140}, {40, 70, 130}, {245, 240, 210}}},
    // Nebbia a Trieste
    {CoverMotif::Fog, {90, 98, 108}, {50, 56, 66}, {245, 245, 240},
     {{170, 178, 186}, {70, 78, 92}, {230, 232, 236}}},
    // L'ultima estate di Caterina
    {CoverMotif::Sun, {200, 90, 40}, {120, 40, 30}, {255, 240, 200},
     {{250, 180, 90}, {40, 110, 150}, {255, 230, 120}}},
    // Ombre sul Po
    {CoverMotif::River, {50, 62, 44}, {24, 32, 22}, {236, 230, 200},
     {{190, 170, 120}, {70, 100, 70}, {230, 220, 180}}},
    // Città di vetro
    {CoverMotif::Skyline, {20, 90, 110}, {10, 40, 56}, {210, 245, 250},
     {{140, 210, 225}, {50, 120, 150}, {220, 250, 255}}},
    // Il giardino dei limoni
    {CoverMotif::Lemons, {30, 96, 60}, {14, 52, 32}, {255, 246, 170},
     {{200, 230, 180}, {50, 130, 60}, {250, 220, 60}}},
    // Lettere da Palermo
    {CoverMotif::Envelope, {140, 60, 50}, {80, 30, 28}, {250, 232, 200},
     {{230, 190, 150}, {160, 50, 40}, {250, 244, 228}}},
    // Sotto il cielo di Bari
    {CoverMotif::NightSky, {24, 50, 100}, {10, 22, 52}, {250, 230, 160},
     {{40, 70, 130}, {30, 90, 140}, {250, 235, 170}}},
    // La notte, il mare
    {CoverMotif::MoonWaves, {16, 24, 40}, {4, 8, 18}, {200, 220, 240},
     {{30, 44, 80}, {20, 60, 100}, {230, 236, 250}}},
    // Perché partire
    {CoverMotif::Birds, {230, 170, 80}, {170, 90, 50}, {60, 30, 20},
     {{250, 210, 140}, {150, 90, 60}, {80, 50, 40}}},
    // Il treno delle sei
    {CoverMotif::Rails, {70, 60, 90}, {36, 30, 50}, {245, 220, 170},
     {{220, 150, 110}, {90, 70, 70}, {250, 220, 150}}},
    // Vento di tramontana
    {CoverMotif::Wind, {60, 110, 150}, {30, 60, 90}, {240, 248, 255},
     {{170, 205, 230}, {60, 110, 160}, {250, 252, 255}}},
    // L'isola che non c'è
    {CoverMotif::Island, {20, 130, 140}, {10, 70, 90}, {255, 250, 220},
     {{150, 220, 230}, {20, 110, 140}, {240, 220, 150}}},
    // Una stanza in via Roma
    {CoverMotif::Windows, {150, 110, 70}, {90, 60, 36}, {255, 240, 210},
     {{60, 80, 120}, {200, 150, 100}, {255, 220, 120}}},
    // Il ritorno
    {CoverMotif::Road, {110, 120, 60}, {60, 66, 30}, {250, 244, 210},
     {{200, 220, 230}, {110, 150, 80}, {240, 230, 200}}},
    // Fiori d'inverno
    {CoverMotif::SnowFlowers, {70, 90, 130}, {36, 46, 80}, {245, 248, 255},
     {{180, 200, 230}, {190, 60, 90}, {240, 240, 255}}},
    // Memorie di un orologiaio
    {CoverMotif::Clock, {90, 60, 40}, {46, 30, 20}, {240, 210, 150},
     {{170, 130, 90}, {140, 100, 60}, {250, 240, 220}}},
    // La signora del terzo piano
    {CoverMotif::Windows, {110, 50, 80}, {60, 24, 44}, {250, 225, 235},
     {{40, 40, 70}, {150, 110, 130}, {255, 210, 110}}},
    // Sabbia, sale e silenzio
    {CoverMotif::Dunes, {210, 170, 110}, {150, 110, 70}, {70, 40, 20},
     {{250, 220, 170}, {220, 170, 100}, {255, 245, 220}}},
    // Il ponte sull'Adige
    {CoverMotif::Bridge, {60, 80, 90}, {30, 40, 48}, {240, 236, 220},
     {{180, 200, 210}, {60, 100, 120}, {210, 190, 160}}},
    // Quando tornerà la primavera
    {CoverMotif::Flowers, {120, 170, 90}, {60, 110, 50}, {255, 255, 235},
     {{200, 230, 250}, {230, 100, 140}, {250, 200, 220}}},
    // Caffè amaro
    {CoverMotif::Cup, {70, 40, 26}, {36, 20, 12}, {240, 220, 190},
     {{160, 110, 80}, {110, 70, 40}, {250, 245, 235}}},
    // Il figlio del fornaio
    {CoverMotif::Wheat, {190, 140, 60}, {120, 80, 30}, {255, 248, 225},
     {{240, 210, 150}, {160, 110, 40}, {250, 220, 120}}},
    // Le stagioni di Matilde
    {CoverMotif::Leaves, {100, 80, 60}, {56, 44, 32}, {250, 238, 210},
     {{230, 220, 200}, {120, 100, 70}, {250, 240, 220}}},
    // Nessuno è innocente
    {CoverMotif::Keyhole, {40, 40, 44}, {12, 12, 14}, {230, 60, 50},
     {{60, 50, 40}, {90, 90, 96}, {255, 230, 160}}},
    // La bottega dell'antiquario
    {CoverMotif::Vase, {100, 70, 100}, {50, 34, 56}, {245, 225, 190},
     {{200, 180, 160}, {170, 90, 50}, {240, 200, 120}}},
    // Storia di un amore a Venezia
    {CoverMotif::Heart, {150, 30, 50}, {80, 12, 28}, {255, 230, 210},
     {{240, 170, 150}, {40, 90, 120}, {250, 90, 110}}},
};
// clang-format on

// Book covers are about 1 : 1.43; each book is a little wider or narrower.
QSize coverSize(int row) {
    const int width = 297 + (row * 53) % 121;
    const int height = std::clamp(width * 143 / 100 + (row * 29) % 31 - 15, 411, 620);
    return {width, height};
}

void drawPaper(QPainter& p, const QRectF& r, const CoverDesign& d) {
    QLinearGradient paper(0, 0, r.width() * 0.3, r.height());
    paper.setColorAt(0, d.paperTop);
    paper.setColorAt(1, d.paperBottom);
    p.fillRect(r, paper);
    // The shadow of the spine along the left edge.
    QLinearGradient spine(0, 0, r.width() * 0.06, 0);
    spine.setColorAt(0, QColor(0, 0, 0, 110));
    spine.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(0, 0, r.width() * 0.06, r.height()), spine);
    const qreal m = r.width() * 0.045;
    p.setPen(QPen(d.ink, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(m, m, -m, -m));
    p.setPen(QPen(d.ink, 0.8));
    p.drawRect(r.adjusted(m + 5, m + 5, -m - 5, -m - 5));
}

// Lays out the title in lines no wider than `width`; returns its height.
qreal layOut(QTextLayout& layout, qreal width) {
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// The title, as large as fits the band, centred in it.
void drawTitle(QPainter& p, const QRectF& band, const QString& title, const QColor& ink) {
    for (int pixels = static_cast<int>(band.width() * 0.16);; pixels -= 1) {
        QTextLayout layout(title, assetFont(QStringLiteral("DejaVu Serif"), pixels, QFont::Bold));
        const qreal height = layOut(layout, band.width());
        bool fits = height <= band.height();
        for (int i = 0; i < layout.lineCount(); ++i) {
            fits = fits && layout.lineAt(i).naturalTextWidth() <= band.width();
        }
        if (fits || pixels <= 10) {
            p.setPen(ink);
            layout.draw(&p, QPointF(band.left(), band.center().y() - height / 2));
            return;
        }
    }
}

void drawAuthor(QPainter& p, const QRectF& band, const QColor& ink) {
    QFont font = assetFont(QStringLiteral("Liberation Sans"), static_cast<int>(band.height() * 0.7),
                           QFont::Bold);
    font.setCapitalization(QFont::AllUppercase);
    font.setLetterSpacing(QFont::PercentageSpacing, 125);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(band, Qt::AlignCenter, QStringLiteral("Morvani"));
}

void drawPublisherMark(QPainter& p, const QRectF& band, const QColor& ink) {
    const qreal radius = band.height() * 0.42;
    QFont font =
        assetFont(QStringLiteral("Liberation Sans"), static_cast<int>(band.height() * 0.5));
    font.setItalic(true);
    const QString name = QStringLiteral("software VELMORA");
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(name);
    const qreal left = band.center().x() - (textWidth + radius * 2.6) / 2;
    const QPointF centre(left + radius, band.center().y());
    p.setPen(QPen(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius, radius);
    p.setFont(
        assetFont(QStringLiteral("Liberation Sans"), static_cast<int>(radius * 1.3), QFont::Bold));
    p.drawText(QRectF(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2),
               Qt::AlignCenter, QStringLiteral("V"));
    p.setFont(font);
    p.drawText(QRectF(left + radius * 2.6, band.top(), textWidth + 2, band.height()),
               Qt::AlignVCenter | Qt::AlignLeft, name);
}

}  // namespace

QImage drawCover(int row, const QString& title) {
    if (row < 1 || row > kCoverCount) {
        throw std::out_of_range("no cover for this row");
    }
    const CoverDesign& design = kDesigns[row - 1];
    QImage cover(coverSize(row), QImage::Format_RGB32);
    QPainter p(&cover);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = cover.rect();
    const auto band = [&r](qreal top, qreal height) {
        return QRectF(r.width() * 0.12, r.height() * top, r.width() * 0.76, r.height() * height);
    };
    drawPaper(p, r, design);
    drawAuthor(p, band(0.075, 0.045), design.ink);
    drawTitle(p, band(0.13, 0.25), title, design.ink);
    const QRectF picture = band(0.41, 0.43);
    drawCoverMotif(p, design.motif, picture, design.picture);
    p.setPen(QPen(design.ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(picture);
    drawPublisherMark(p, band(0.875, 0.045), design.ink);
    return cover;
}
