/*
 * Exercises PagePicture on real files in the working directory: loading a picture, cutting regions
 * out of it and decoding such a region. A load fixes the size that clip() checks rectangles
 * against, and decode() later reads the pixels from the file that the region names. The page file
 * is written before each row and removed after it, so a test may overwrite or delete it freely.
 */
#include "pages/PageImages.h"
#include "pages/PagePicture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QImageReader>

namespace {

// A relative name, so it is resolved against the current directory.
const QString kPage = QStringLiteral("Nomelibro 12.jpg");

// QVERIFY returns only from this helper: on a failed open the test is marked as failed, but the
// caller carries on. The file is closed on return, so its bytes are out before the caller loads
// it.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class TestPagePicture : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(PageImages::write(kPage)); }
    void cleanup() { QFile::remove(kPage); }

    void loadsAPictureByItsHeader() {
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        QVERIFY(picture.isLoaded());
        QCOMPARE(picture.size(), PageImages::kPageSize);
        const std::optional<PageRegion> whole = picture.whole();
        QVERIFY(whole);
        QCOMPARE(whole->rect, QRect(QPoint(0, 0), PageImages::kPageSize));
        // The picture was loaded by a relative name, yet the region carries the absolute path.
        QCOMPARE(whole->file.absolutePath, QDir::current().absoluteFilePath(kPage));
    }

    void refusesWhatIsNoPicture_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("folder");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("error page")
            << QByteArray("<html><body>404 Not Found</body></html>") << false;
        QTest::newRow("folder") << QByteArray() << true;
    }
    // Null bytes mean that no file is made. A non-null array is written out even when its length
    // is zero.
    void refusesWhatIsNoPicture() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, folder);
        const QString name = QStringLiteral("Nomelibro 13.jpg");
        if (folder) {
            QVERIFY(QDir().mkdir(name));
        } else if (!bytes.isNull()) {
            writeBytes(name, bytes);
        }
        PagePicture picture;
        // A good picture is loaded first, so the checks below also prove that a failed load drops
        // the earlier picture instead of keeping it.
        QVERIFY(picture.load(kPage));
        QVERIFY(!picture.load(name));
        QVERIFY(!picture.isLoaded());
        QVERIFY(!picture.whole());
        QVERIFY(!picture.clip(QRect(0, 0, 10, 10)));
        // One of these two calls does the work and the other fails without effect, depending on
        // whether the row made a folder or a file. cleanup() removes only kPage.
        QDir().rmdir(name);
        QFile::remove(name);
    }

    // The bottom band ends at 1054 + 700 = 1754, exactly the page height, and starting at 1055 is
    // one row too far. On the short page the same 1754 exceeds 1500. An empty rectangle is refused
    // although it lies within the page.
    void clipsOnlyInsideThePicture_data() {
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("inside");
        const QSize page = PageImages::kPageSize;
        QTest::newRow("band at the top") << page << QRect(0, 0, 1240, 700) << true;
        QTest::newRow("band at the bottom") << page << QRect(0, 1054, 1240, 700) << true;
        QTest::newRow("one row past the bottom") << page << QRect(0, 1055, 1240, 700) << false;
        QTest::newRow("above the top") << page << QRect(0, -1, 1240, 700) << false;
        QTest::newRow("narrow page") << QSize(1200, 1754) << QRect(0, 0, 1240, 700) << false;
        QTest::newRow("short page") << QSize(1240, 1500) << QRect(0, 1054, 1240, 700) << false;
        QTest::newRow("empty rectangle") << page << QRect(0, 0, 0, 700) << false;
    }
    void clipsOnlyInsideThePicture() {
        QFETCH(QSize, pictureSize);
        QFETCH(QRect, rect);
        QFETCH(bool, inside);
        // Replaces the page that init() wrote with one of the row's size.
        QVERIFY(PageImages::write(kPage, pictureSize));
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        const std::optional<PageRegion> region = picture.clip(rect);
        QCOMPARE(region.has_value(), inside);
        if (inside) {
            // A region is either the rectangle asked for or nothing; it is not trimmed to fit.
            QCOMPARE(region->rect, rect);
            QCOMPARE(region->pictureSize, pictureSize);
        }
    }

    // A region decodes to exactly those pixels of the whole picture.
    void decodesTheRegionsPixels_data() {
        QTest::addColumn<QRect>("rect");
        QTest::newRow("top") << QRect(0, 0, 1240, 700);
        QTest::newRow("middle") << QRect(0, 333, 1240, 700);
        QTest::newRow("bottom") << QRect(0, 1054, 1240, 700);
        QTest::newRow("whole") << QRect(QPoint(0, 0), PageImages::kPageSize);
    }
    void decodesTheRegionsPixels() {
        QFETCH(QRect, rect);
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        // The result of clip() is dereferenced unchecked, so each row's rectangle must lie inside
        // the page.
        const QImage decoded = PagePicture::decode(*picture.clip(rect));
        const QImage whole = QImageReader(kPage).read();
        QCOMPARE(decoded.size(), rect.size());
        // The difference must be exactly zero: decoding a part may not deviate from cutting it out
        // of the full decode.
        QCOMPARE(PageImages::meanDifference(decoded, whole.copy(rect)), 0.0);
    }

    // The same object loads the same path twice and must report the new height. The band that
    // fitted before now ends at 1754, past 1500, and is refused.
    void aFileWrittenAnewIsReadAgain() {
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        QVERIFY(PageImages::write(kPage, QSize(1240, 1500)));
        QVERIFY(picture.load(kPage));
        QCOMPARE(picture.size(), QSize(1240, 1500));
        QVERIFY(!picture.clip(QRect(0, 1054, 1240, 700)));
    }

    void aRegionOfAFileThatIsGoneDecodesToNothing() {
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        // The region is taken while the file still exists. Decoding reads the file only when
        // called, so it then yields a null image.
        const PageRegion band = *picture.clip(QRect(0, 0, 1240, 700));
        QVERIFY(QFile::remove(kPage));
        QVERIFY(PagePicture::decode(band).isNull());
    }
};

PAGINORA_TEST_MAIN(TestPagePicture)
#include "tst_pagepicture.moc"
