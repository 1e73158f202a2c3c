/*
 * Draws a book page with QPainter into an in-memory image and collects the text as it draws, so
 * that the JPEG functions can encode the picture and, where wanted, embed that text. Page 0 gets
 * the title layout, other numbers a running title, prose and a page number. The helpers share one
 * painter and one list of lines, and the order in which they append is the reading order. The
 * prose is seeded from the book code and the page number, so nothing is kept between calls.
 */
#include "PageRenderer.h"

#include "ItalianText.h"
#include "PageJpeg.h"

#include "text/EmbeddedText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

namespace {

const QColor kPaper(250, 247, 238);
const QColor kInk(34, 31, 28);
constexpr qreal kMarginLeft = 150;
constexpr qreal kMarginRight = 150;
constexpr qreal kTextTop = 190;
constexpr qreal kTextBottom = kPageHeight - 190;
constexpr qreal kIndent = 48;
constexpr int kPagesPerChapter = 12;
constexpr int kJpegQuality = 80;

// Sized in pixels rather than points, so the layout does not depend on the resolution of the paint
// device.
QFont serif(int pixelSize, bool italic = false, bool bold = false) {
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(pixelSize);
    font.setItalic(italic);
    font.setBold(bold);
    return font;
}

// FNV-1a: a stable hash (qHash is seeded per process).
quint64 stableHash(const QString& text) {
    quint64 hash = 0xCBF29CE484222325ULL;
    for (const char byte : text.toUtf8()) {
        // The cast keeps bytes from 0x80 up from being sign-extended into the high bits. The
        // product wraps modulo 2^64, as the hash intends.
        hash = (hash ^ static_cast<quint8>(byte)) * 0x100000001B3ULL;
    }
    return hash;
}

// The lines of text a page shows, in reading order.
using Lines = QStringList;

void drawCentered(QPainter& painter, const QFont& font, qreal top, const QString& text,
                  Lines& lines) {
    // Recorded as one line even when a long title wraps on the page.
    lines << text;
    painter.setFont(font);
    painter.drawText(QRectF(kMarginLeft, top, kPageWidth - kMarginLeft - kMarginRight, 400),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

void drawTitlePage(QPainter& painter, const BookEntry& book, Lines& lines) {
    drawCentered(painter, serif(40), 360, QStringLiteral("M O R V A N I"), lines);
    drawCentered(painter, serif(72, false, true), 560, book.Title, lines);
    drawCentered(painter, serif(36, true), 900, QStringLiteral("romanzo"), lines);
    drawCentered(painter, serif(30), 1480, QStringLiteral("VELMORA"), lines);
}

// Lays out one paragraph from `top`, justified, with an indented first line;
// returns where the next paragraph starts, or a value past the bottom when the
// page is full. What it draws of the paragraph goes into `lines`.
qreal drawParagraph(QPainter& painter, const QFont& font, qreal top, const QString& text,
                    Lines& lines) {
    // 1240 - 150 - 150 leaves a column of 940 pixels.
    const qreal width = kPageWidth - kMarginLeft - kMarginRight;
    const qreal lineHeight = QFontMetricsF(font).height() * 1.3;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignJustify);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = top;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        const qreal indent = line.lineNumber() == 0 ? kIndent : 0;
        line.setLineWidth(width - indent);
        // Positions are relative to the paragraph's own corner; the margin and `top` are added
        // when the line is drawn.
        line.setPosition(QPointF(indent, y - top));
        y += lineHeight;
    }
    layout.endLayout();
    qsizetype drawnEnd = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (top + line.y() + lineHeight > kTextBottom) {
            // 1565 is past the last usable position, 1564, so it ends the loop in drawTextPage.
            y = kTextBottom + 1;
            break;
        }
        line.draw(&painter, QPointF(kMarginLeft, top));
        drawnEnd = line.textStart() + line.textLength();
    }
    // A paragraph whose first line does not fit leaves no trace in the text, and a cut one is
    // recorded only up to its last drawn line.
    if (drawnEnd > 0) {
        lines << text.left(drawnEnd).trimmed();
    }
    return y;
}

void drawTextPage(QPainter& painter, const BookEntry& book, int page, Lines& lines) {
    painter.setFont(serif(24, true));
    painter.drawText(QRectF(0, 96, kPageWidth, 40), Qt::AlignHCenter, book.Title);
    lines << book.Title;
    painter.setFont(serif(26));
    painter.drawText(QRectF(0, kPageHeight - 130, kPageWidth, 40), Qt::AlignHCenter,
                     QString::number(page));

    qreal y = kTextTop;
    // Pages 1, 13, 25 and so on open a chapter: for page 13, 12 % 12 is 0 and the chapter is 12 /
    // 12 + 1 = 2. Their prose starts at 190 + 330 = 520.
    if ((page - 1) % kPagesPerChapter == 0) {
        const int chapter = (page - 1) / kPagesPerChapter + 1;
        drawCentered(painter, serif(44, false, true), y + 120,
                     QStringLiteral("Capitolo %1").arg(chapter), lines);
        y += 330;
    }
    // Shifting keeps the page numbers distinct, so two pages of one book never start from the same
    // seed.
    ItalianText prose(stableHash(book.BookCode) ^ (static_cast<quint64>(page) << 20));
    const QFont body = serif(28);
    while (y <= kTextBottom) {
        y = drawParagraph(painter, body, y, prose.paragraph(), lines);
    }
    // Drawn early but listed last, because it stands at the foot of the page.
    lines << QString::number(page);
}

}  // namespace

RenderedPage RenderPage(const BookEntry& book, int page) {
    QImage image(kPageWidth, kPageHeight, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the whole page must be painted before anything is
    // drawn on it.
    image.fill(kPaper);
    Lines lines;
    {
        // The block ends the painter before the image is put into the result.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(kInk);
        if (page == 0) {
            drawTitlePage(painter, book, lines);
        } else {
            drawTextPage(painter, book, page, lines);
        }
    }
    return {image, lines.join(QLatin1Char('\n'))};
}

QByteArray RenderPageJpeg(const BookEntry& book, int page) {
    const RenderedPage drawn = RenderPage(book, page);
    return EmbeddedText::withText(writeJpeg(drawn.picture, kJpegQuality), drawn.text);
}

QByteArray RenderPageJpegWithoutText(const BookEntry& book, int page) {
    return writeJpeg(RenderPage(book, page).picture, kJpegQuality);
}
