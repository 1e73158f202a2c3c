#include "display/PictureBuffers.h"
#include "display/SmoothScaling.h"
#include "support/TestMain.h"

#include <QTest>
#include <algorithm>
#include <thread>

namespace {

// A page scaled for a box of 3498 × 2098 device pixels: 73 MB.
const QSize kLargePage(3498, 5257);
// A band of the default box at ratio 1: far below the smallest kept.
const QSize kSmallBand(521, 409);

}  // namespace

// The memory of the largest pictures goes back to be used again, on any
// thread, a few buffers' worth at most; smaller pictures and other formats
// are Qt's own.
class TestPictureBuffers : public QObject {
    Q_OBJECT

private slots:
    // Each row has a byte size of its own, so that no row is handed a buffer
    // another row let go.
    void theMemoryOfAPictureLetGoIsUsedAgain_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a large page") << kLargePage << QImage::Format_RGB32 << true;
        QTest::newRow("a large page, with alpha")
            << QSize(3500, 5257) << QImage::Format_ARGB32_Premultiplied << true;
        QTest::newRow("a box-sized band at 4K")
            << QSize(3498, 2098) << QImage::Format_RGB32 << true;
        QTest::newRow("a small band") << kSmallBand << QImage::Format_RGB32 << false;
        QTest::newRow("a large picture of 24-bit pixels")
            << QSize(3600, 5257) << QImage::Format_RGB888 << false;
    }
    void theMemoryOfAPictureLetGoIsUsedAgain() {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QFETCH(bool, kept);
        const uchar* first = nullptr;
        QImage image = PictureBuffers::image(size, format);
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), format);
        image.fill(Qt::red);
        QCOMPARE(image.pixelColor(size.width() - 1, size.height() - 1), QColor(Qt::red));
        first = image.constBits();
        const int keptBefore = PictureBuffers::keptBuffers();
        // Let go on another thread, as the interface thread lets go of what
        // the decoding thread made.
        std::thread([picture = std::move(image)]() mutable { picture = QImage(); }).join();
        QCOMPARE(PictureBuffers::keptBuffers(),
                 kept ? std::min(keptBefore + 1, PictureBuffers::kKeptBuffers) : keptBefore);
        if (kept) {
            const QImage again = PictureBuffers::image(size, format);
            QVERIFY(again.constBits() == first);
            QCOMPARE(again.size(), size);
        }
    }

    // A copy keeps the buffer: it goes back with the last copy.
    void theBufferGoesBackWithTheLastCopy() {
        const QSize size(3100, 5000);
        QImage image = PictureBuffers::image(size, QImage::Format_RGB32);
        const uchar* bits = image.constBits();
        QImage copy = image;
        const int keptBefore = PictureBuffers::keptBuffers();
        image = QImage();
        QCOMPARE(PictureBuffers::keptBuffers(), keptBefore);
        QVERIFY(copy.constBits() == bits);
        copy = QImage();
        QCOMPARE(PictureBuffers::keptBuffers(),
                 std::min(keptBefore + 1, PictureBuffers::kKeptBuffers));
        QVERIFY(PictureBuffers::image(size, QImage::Format_RGB32).constBits() == bits);
    }

    // However many pictures are let go, a few buffers are kept.
    void aFewBuffersAreKept() {
        std::vector<QImage> pictures;
        for (int i = 0; i < PictureBuffers::kKeptBuffers + 3; ++i) {
            pictures.push_back(PictureBuffers::image(QSize(3000 + i, 2000), QImage::Format_RGB32));
        }
        pictures.clear();
        QCOMPARE(PictureBuffers::keptBuffers(), PictureBuffers::kKeptBuffers);
        QVERIFY(PictureBuffers::keptBytes() <=
                std::size_t(PictureBuffers::kKeptBuffers) * 3006 * 2000 * 4);
    }

    // A page scaled up smoothly for a large box is drawn into a kept buffer,
    // and shows the picture all the same.
    void aScaledPageComesInAKeptBuffer() {
        QImage picture(1240, 1754, QImage::Format_RGB32);
        picture.fill(QColor(10, 200, 30));
        const uchar* bits = nullptr;
        {
            const QImage scaled = smoothlyScaled(picture, kLargePage);
            QCOMPARE(scaled.pixelColor(1000, 4000), QColor(10, 200, 30));
            bits = scaled.constBits();
        }
        const QImage again = smoothlyScaled(picture, kLargePage);
        QVERIFY(again.constBits() == bits);
        QCOMPARE(again.pixelColor(3497, 5256), QColor(10, 200, 30));
    }
};

PAGINORA_TEST_MAIN(TestPictureBuffers)
#include "tst_picturebuffers.moc"
