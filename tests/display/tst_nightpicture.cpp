#include "display/NightPicture.h"
#include "display/PageBox.h"
#include "support/PageImages.h"
#include "support/TestMain.h"

#include <QColor>
#include <QFile>
#include <algorithm>

namespace {

// HSL chroma in 0..255: max - min.
int chromaOf(QRgb c) {
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)});
}

// HSL lightness times two, in 0..510: max + min, exactly.
int lightness2Of(QRgb c) {
    return std::max({qRed(c), qGreen(c), qBlue(c)}) + std::min({qRed(c), qGreen(c), qBlue(c)});
}

// The largest difference of one channel of one pixel between two pictures of
// the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

}  // namespace

// The page at night: lightness inverted, hue and chroma kept, one pixel at a
// time; on the reader's box, every pixel shown.
class TestNightPicture : public QObject {
    Q_OBJECT

private slots:
    void pixels_data() {
        QTest::addColumn<QRgb>("day");
        QTest::addColumn<QRgb>("night");
        QTest::newRow("white paper") << qRgb(255, 255, 255) << qRgb(0, 0, 0);
        QTest::newRow("black ink") << qRgb(0, 0, 0) << qRgb(255, 255, 255);
        QTest::newRow("middle grey stays") << qRgb(128, 127, 128) << qRgb(128, 127, 128);
        QTest::newRow("pure red stays red") << qRgb(255, 0, 0) << qRgb(255, 0, 0);
        QTest::newRow("cream paper: a dark warm page") << qRgb(250, 240, 220) << qRgb(35, 25, 5);
        QTest::newRow("dark blue: a light blue") << qRgb(10, 20, 90) << qRgb(165, 175, 245);
        QTest::newRow("alpha kept") << qRgba(200, 100, 50, 77) << qRgba(205, 105, 55, 77);
    }
    void pixels() {
        QFETCH(QRgb, day);
        QFETCH(QRgb, night);
        QCOMPARE(NightPicture::pixel(day), night);
        QCOMPARE(NightPicture::pixel(night), day);
    }

    // Over a grid of the colour cube: lightness mirrored exactly, chroma the
    // same, hue the same (to Qt's rounding), twice gives the colour back.
    void lightnessInvertedHueKept() {
        for (int r = 0; r < 256; r += 5) {
            for (int g = 0; g < 256; g += 3) {
                for (int b = 0; b < 256; b += 7) {
                    const QRgb day = qRgb(r, g, b);
                    const QRgb night = NightPicture::pixel(day);
                    if (lightness2Of(night) != 510 - lightness2Of(day) ||
                        chromaOf(night) != chromaOf(day) || NightPicture::pixel(night) != day) {
                        QFAIL(qPrintable(QStringLiteral("rgb %1 %2 %3").arg(r).arg(g).arg(b)));
                    }
                    const int dayHue = QColor(day).hslHue();
                    const int nightHue = QColor(night).hslHue();
                    const int apart = std::abs(dayHue - nightHue);
                    if (std::min(apart, 360 - apart) > 1 && dayHue >= 0) {
                        QFAIL(qPrintable(QStringLiteral("hue of rgb %1 %2 %3: %4, %5")
                                             .arg(r)
                                             .arg(g)
                                             .arg(b)
                                             .arg(dayHue)
                                             .arg(nightHue)));
                    }
                }
            }
        }
    }

    void regions_data() {
        QTest::addColumn<QRect>("source");
        QTest::addColumn<bool>("made");
        QTest::newRow("whole") << QRect(0, 0, 40, 30) << true;
        QTest::newRow("inside") << QRect(5, 7, 20, 10) << true;
        QTest::newRow("over the edge") << QRect(30, 0, 20, 10) << false;
        QTest::newRow("empty") << QRect(3, 3, 0, 5) << false;
    }
    void regions() {
        QFETCH(QRect, source);
        QFETCH(bool, made);
        const QImage page =
            PageImages::make(QSize(40, 30), 3).convertToFormat(QImage::Format_RGB32);
        const QImage night = NightPicture::of(page, source);
        QCOMPARE(!night.isNull(), made);
        if (!made) {
            return;
        }
        QCOMPARE(night.size(), source.size());
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                QCOMPARE(night.pixel(x, y),
                         NightPicture::pixel(page.pixel(source.left() + x, source.top() + y)));
            }
        }
    }

    // The box at night shows every pixel of its day picture at night, and
    // gives the day picture back when night ends. A box smaller than the band
    // inverts the scaled picture, exactly; a larger one the band before it is
    // enlarged: the filter rounds the other way, and where colours meet a
    // pixel is the mixture of two night colours, so that pixels differ by a
    // few levels at most, by no more than two on average.
    void theBoxAtNight_data() {
        QTest::addColumn<QSize>("boxSize");
        QTest::addColumn<QRect>("band");
        QTest::addColumn<int>("levelsAway");
        QTest::newRow("top band, default box") << QSize(521, 410) << QRect(0, 0, 1240, 700) << 0;
        QTest::newRow("bottom band, large box")
            << QSize(1600, 900) << QRect(0, 1054, 1240, 700) << 4;
    }
    void theBoxAtNight() {
        QFETCH(QSize, boxSize);
        QFETCH(QRect, band);
        QFETCH(int, levelsAway);
        const QString path = QStringLiteral("Notte 1.jpg");
        QVERIFY(PageImages::write(path, PageImages::kPageSize, 2));
        PageBox box;
        box.resize(boxSize);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(box.loadPicture(path));
        const PageRegion whole = *box.picture();
        box.setPicture({whole.file, whole.pictureSize, band});
        const QImage day = box.shownImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY(!day.isNull());

        box.setNight(true);
        QVERIFY(box.isNight());
        const QImage night = box.shownImage().convertToFormat(QImage::Format_RGB32);
        const QImage dayAtNight = NightPicture::of(day, day.rect());
        QCOMPARE(night.size(), dayAtNight.size());
        QVERIFY(largestDifference(night, dayAtNight) <= levelsAway);
        QVERIFY(PageImages::meanDifference(night, dayAtNight) <= levelsAway / 2.0);
        QVERIFY(PageImages::meanDifference(night, day) > 20);
        // Painted again, the same.
        QCOMPARE(box.shownImage().convertToFormat(QImage::Format_RGB32), night);

        box.setNight(false);
        QCOMPARE(box.shownImage().convertToFormat(QImage::Format_RGB32), day);
        QFile::remove(path);
    }
};

PAGINORA_TEST_MAIN(TestNightPicture)
#include "tst_nightpicture.moc"
