#include "display/SmoothScaling.h"
#include "support/TestMain.h"

#include <QPainter>
#include <QTest>
#include <cstring>

namespace {

// Colours that change along the rows and the columns, so that a row or a
// column taken from the wrong place shows.
QImage patterned(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            row[x] = qRgb((x * 7) & 0xff, (y * 5) & 0xff, (x ^ y) & 0xff);
        }
    }
    return picture;
}

// Qt's bilinear filtering of the whole picture at once, on the calling thread.
QImage filteredWhole(const QImage& picture, QSize size) {
    QImage whole(size, QImage::Format_RGB32);
    QPainter painter(&whole);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), picture);
    return whole;
}

}  // namespace

class TestSmoothScaling : public QObject {
    Q_OBJECT

private slots:
    // A large picture is filtered in stripes on several threads: every row,
    // the stripes' edges too, is the row filtering the whole picture gives.
    void stripesGiveThePictureFilteredWhole_data() {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        QTest::newRow("a band for a 4K box") << QSize(1240, 700) << QSize(3840, 2168);
        QTest::newRow("a page for a 4K box") << QSize(1240, 1754) << QSize(3840, 5432);
        QTest::newRow("odd rows, a little larger") << QSize(1201, 997) << QSize(1999, 1301);
        QTest::newRow("below the stripes' size") << QSize(620, 350) << QSize(1100, 880);
        QTest::newRow("a band for a 1080p box") << QSize(1240, 700) << QSize(1880, 1061);
    }
    void stripesGiveThePictureFilteredWhole() {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        const QImage picture = patterned(from);
        const QImage scaled = smoothlyScaled(picture, to);
        const QImage expected = filteredWhole(picture, to);
        QCOMPARE(scaled.size(), to);
        QCOMPARE(scaled.format(), QImage::Format_RGB32);
        for (int y = 0; y < to.height(); ++y) {
            if (std::memcmp(scaled.constScanLine(y), expected.constScanLine(y),
                            std::size_t(to.width()) * 4) != 0) {
                QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(y)));
            }
        }
    }
};

PAGINORA_TEST_MAIN(TestSmoothScaling)
#include "tst_smoothscaling.moc"
