#include "forms/PictureBox.h"
#include "support/ImageDifference.h"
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
        const double difference = meanDifference(shown, stretchedReference(source, devicePixels));
        QVERIFY2(difference < 2.0, qPrintable(QString::number(difference)));
    }
};

PAGINORA_TEST_MAIN(TestPictureBox)
#include "tst_picturebox.moc"
