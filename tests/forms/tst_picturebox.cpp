#include "forms/PictureBox.h"
#include "support/TestMain.h"

#include <QPainter>

namespace {

// A picture of fine detail, where any scaling short cut shows: one-pixel
// stripes, a diagonal and a border.
QImage finePicture() {
    QImage picture(215, 299, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y, (x + y / 7) % 2 ? qRgb(250, 240, 10) : qRgb(10, 20, 90));
        }
    }
    QPainter painter(&picture);
    painter.setPen(Qt::red);
    painter.drawLine(0, 0, picture.width() - 1, picture.height() - 1);
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    return picture;
}

// The mean difference of two pictures' channels, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * left.width() * left.height());
}

}  // namespace

// A picture box shows its picture stretched to fill it, smoothly scaled at
// the screen's own pixels (run at device-pixel ratios 1 and 2).
class TestPictureBox : public QObject {
    Q_OBJECT

private slots:
    void stretchedToFillAtDevicePixels_data() {
        QTest::addColumn<QSize>("boxSize");
        QTest::newRow("the logo's box") << QSize(153, 215);
        QTest::newRow("wider than the picture") << QSize(400, 120);
    }
    void stretchedToFillAtDevicePixels() {
        QFETCH(QSize, boxSize);
        QWidget window;
        PictureBox box(&window);
        box.setGeometry(QRect(QPoint(0, 0), boxSize));
        const QImage source = finePicture();
        box.setPicture(source);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QImage shown = box.grab().toImage();
        const QSize devicePixels = (QSizeF(boxSize) * box.devicePixelRatioF()).toSize();
        QCOMPARE(shown.size(), devicePixels);
        // The test's own reference: the whole source, stretched to the box's
        // device pixels. Cropped, letterboxed or stretched at fewer pixels and
        // blown up, the picture is far from it.
        const QImage reference =
            source.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double difference = meanDifference(shown, reference);
        QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));
    }
};

PAGINORA_TEST_MAIN(TestPictureBox)
#include "tst_picturebox.moc"
