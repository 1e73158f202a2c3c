#include "SiteContents.h"
#include "display/JpegDecoder.h"
#include "display/PagePicture.h"
#include "display/PictureBound.h"
#include "display/ScaledPage.h"
#include "support/LibjpegEncoding.h"
#include "support/PageImages.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QThread>
#include <cstring>

namespace {

const QString kPage = QStringLiteral("Nomelibro 12.jpg");

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file's modification time, to the nanosecond.
timespec modificationTime(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mtim : timespec{};
}

bool setModificationTime(const QString& path, const timespec& time) {
    const timespec times[2] = {{0, UTIME_OMIT}, time};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A picture that changes along both its rows and its columns, so that a pixel
// taken from the wrong column shows as well as one from the wrong row.
QImage checkered(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = qRgb((x / 3) % 256, (y / 5) % 256, ((x / 7 + y / 11) % 2) * 255);
        }
    }
    return picture;
}

// Page pictures the way publishers may make them.
enum class Kind { Colour, Grey, Progressive, Png, LongHeader, FillBytes, Cmyk };

// A CMYK JPEG, as print work flows make them, of the inverted colours of
// `picture` (Adobe's convention, which Qt's reader follows).
QByteArray encodeCmyk(const QImage& picture) {
    return LibjpegEncoding::encode(
        picture.size(), JCS_CMYK, 4,
        [&picture](int y, unsigned char* row) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                unsigned char* cmyk = row + size_t(x) * 4;
                cmyk[0] = uchar(255 - qRed(line[x]));
                cmyk[1] = uchar(255 - qGreen(line[x]));
                cmyk[2] = uchar(255 - qBlue(line[x]));
                cmyk[3] = 255;
            }
        },
        [](jpeg_compress_struct& info) { jpeg_set_quality(&info, 90, TRUE); });
}

QByteArray encode(const QImage& picture, Kind kind) {
    if (kind == Kind::Cmyk) {
        return encodeCmyk(picture);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, kind == Kind::Png ? "png" : "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(kind == Kind::Progressive);
    writer.write(kind == Kind::Grey ? picture.convertToFormat(QImage::Format_Grayscale8) : picture);
    if (kind == Kind::LongHeader) {
        // An application segment of 60000 bytes before the frame header, as
        // cameras and editors write their metadata.
        QByteArray segment("\xFF\xE1", 2);
        segment.append(char(60000 >> 8)).append(char(60000 & 0xFF));
        segment.append(QByteArray(60000 - 2, 'm'));
        bytes.insert(2, segment);
    }
    if (kind == Kind::FillBytes) {
        // Fill bytes before the first segment and before the frame header,
        // which libjpeg passes over.
        bytes.insert(bytes.indexOf(QByteArrayView("\xFF\xC0")), "\xFF\xFF\xFF");
        bytes.insert(2, "\xFF\xFF");
    }
    return bytes;
}

}  // namespace

Q_DECLARE_METATYPE(Kind)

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
        QCOMPARE(whole->file.path, QFileInfo(kPage).canonicalFilePath());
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
        QVERIFY(picture.load(kPage));
        QVERIFY(!picture.load(name));
        QVERIFY(!picture.isLoaded());
        QVERIFY(!picture.whole());
        QVERIFY(!picture.clip(QRect(0, 0, 10, 10)));
        QDir().rmdir(name);
        QFile::remove(name);
    }

    // A header that claims far more than any page names no picture, on every
    // path that reads one, and nothing is decoded; up to the bound it does.
    void takesPicturesOnlyWithinTheBound_data() {
        QTest::addColumn<QSize>("claimed");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<bool>("taken");
        QTest::newRow("16000 x 16000, progressive") << QSize(16000, 16000) << true << false;
        QTest::newRow("65500 x 65500, progressive") << QSize(65500, 65500) << true << false;
        QTest::newRow("65500 x 65500, baseline") << QSize(65500, 65500) << false << false;
        QTest::newRow("a side one past the bound") << QSize(16, 16385) << false << false;
        QTest::newRow("the longest side") << QSize(16, 16384) << false << true;
        QTest::newRow("a row past four pages") << QSize(4 * 1240, 1755) << true << false;
        QTest::newRow("four pages") << QSize(4 * 1240, 1754) << true << true;
    }
    void takesPicturesOnlyWithinTheBound() {
        QFETCH(QSize, claimed);
        QFETCH(bool, progressive);
        QFETCH(bool, taken);
        writeBytes(kPage, SiteContents::hugePicture(claimed, progressive));
        PagePicture picture;
        QCOMPARE(picture.load(kPage), taken);
        QCOMPARE(picture.size(), taken ? claimed : QSize());
        const QRect corner(0, 0, 16, 16);
        const std::optional<PageFile> file = PageFile::read(kPage);
        QVERIFY(file);
        QCOMPARE(PagePicture::decode({*file, claimed, corner}, corner.size() * 2).isNull(), !taken);
        QCOMPARE(JpegDecoder::decode(file->bytes, corner).isNull(), !taken);
        QImageReader reader(kPage);
        reader.setClipRect(corner);
        QCOMPARE(PictureBound::read(reader).isNull(), !taken);
        const ScaledPage scaled = ScaledPage::decode({*file, corner.size(), corner.size()});
        QCOMPARE(scaled.image.isNull(), !taken);
    }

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
        QVERIFY(PageImages::write(kPage, pictureSize));
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        const std::optional<PageRegion> region = picture.clip(rect);
        QCOMPARE(region.has_value(), inside);
        if (inside) {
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
        const QImage decoded = PagePicture::decode(*picture.clip(rect));
        const QImage whole = QImageReader(kPage).read();
        QCOMPARE(decoded.size(), rect.size());
        QCOMPARE(PageImages::meanDifference(decoded, whole.copy(rect)), 0.0);
    }

    // Every kind of picture gives its size and exactly the pixels Qt's own
    // reader gives, whichever decoder reads it.
    void readsEveryKindOfPicture_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QRect>("rect");
        const QRect band(0, 333, 1240, 700);
        QTest::newRow("colour JPEG") << Kind::Colour << band;
        QTest::newRow("grey JPEG") << Kind::Grey << band;
        QTest::newRow("progressive JPEG") << Kind::Progressive << band;
        QTest::newRow("PNG") << Kind::Png << band;
        QTest::newRow("JPEG with a long header") << Kind::LongHeader << band;
        QTest::newRow("JPEG with fill bytes before markers") << Kind::FillBytes << band;
        QTest::newRow("CMYK JPEG") << Kind::Cmyk << band;
        QTest::newRow("corner away from the edges") << Kind::Colour << QRect(101, 1201, 333, 444);
    }
    void readsEveryKindOfPicture() {
        QFETCH(Kind, kind);
        QFETCH(QRect, rect);
        writeBytes(kPage, encode(checkered(PageImages::kPageSize), kind));
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        QCOMPARE(picture.size(), PageImages::kPageSize);
        const QImage decoded = PagePicture::decode(*picture.clip(rect));
        QCOMPARE(decoded.size(), rect.size());
        QCOMPARE(PageImages::meanDifference(decoded, QImageReader(kPage).read().copy(rect)), 0.0);
        // The size of a JPEG file is read from its header by us, of other
        // pictures by Qt.
        QFile file(kPage);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(JpegDecoder::size(file), kind != Kind::Png ? PageImages::kPageSize : QSize());
    }

    // libjpeg's own decode gives exactly the bytes of Qt's reader, alpha and
    // all, for every JPEG kind and region; it leaves every other picture, and
    // regions outside the picture, to Qt's reader.
    void decodesJpegFilesAsQtDoes_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<bool>("decoded");
        const QRect whole(QPoint(0, 0), PageImages::kPageSize);
        QTest::newRow("colour, top band") << Kind::Colour << QRect(0, 0, 1240, 700) << true;
        QTest::newRow("colour, last band") << Kind::Colour << QRect(0, 1054, 1240, 700) << true;
        QTest::newRow("colour, whole") << Kind::Colour << whole << true;
        QTest::newRow("colour, one odd row") << Kind::Colour << QRect(0, 333, 1240, 1) << true;
        QTest::newRow("colour, corner") << Kind::Colour << QRect(101, 1201, 333, 444) << true;
        QTest::newRow("grey, middle band") << Kind::Grey << QRect(0, 333, 1240, 700) << true;
        QTest::newRow("progressive, whole") << Kind::Progressive << whole << true;
        QTest::newRow("long header, band") << Kind::LongHeader << QRect(0, 40, 1240, 700) << true;
        QTest::newRow("fill bytes, band") << Kind::FillBytes << QRect(0, 40, 1240, 700) << true;
        QTest::newRow("PNG") << Kind::Png << whole << false;
        QTest::newRow("CMYK") << Kind::Cmyk << whole << false;
        QTest::newRow("below the picture") << Kind::Colour << QRect(0, 1100, 1240, 700) << false;
        QTest::newRow("right of it") << Kind::Colour << QRect(1, 0, 1240, 700) << false;
    }
    void decodesJpegFilesAsQtDoes() {
        QFETCH(Kind, kind);
        QFETCH(QRect, rect);
        QFETCH(bool, decoded);
        const QByteArray bytes = encode(checkered(PageImages::kPageSize), kind);
        const bool whole = rect == QRect(QPoint(0, 0), PageImages::kPageSize);
        const QImage image = whole ? JpegDecoder::decode(bytes) : JpegDecoder::decode(bytes, rect);
        QCOMPARE(!image.isNull(), decoded);
        if (!decoded) {
            return;
        }
        QBuffer buffer;
        buffer.setData(bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QImage expected =
            QImageReader(&buffer).read().convertToFormat(QImage::Format_RGB32).copy(rect);
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.size(), rect.size());
        for (int y = 0; y < rect.height(); ++y) {
            QVERIFY2(std::memcmp(image.constScanLine(y), expected.constScanLine(y),
                                 size_t(rect.width()) * 4) == 0,
                     qPrintable(QStringLiteral("row %1").arg(y)));
        }
    }

    // A region is scaled to the box smoothly: within a fraction of a level of
    // the test's own smooth scaling of Qt's decode of the region, many times
    // nearer than a stretch that takes the nearest pixel. The first picture of
    // a page is as sharp as the one that stays.
    void scalesARegionSmoothly_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QSize>("size");
        const QRect top(0, 0, 1240, 700);
        const QRect middle(0, 333, 1240, 700);
        QTest::newRow("narrower and taller") << Kind::Colour << middle << QSize(1162, 880);
        QTest::newRow("smaller") << Kind::Colour << top << QSize(581, 440);
        QTest::newRow("larger") << Kind::Colour << QRect(40, 50, 300, 200) << QSize(701, 499);
        QTest::newRow("grey") << Kind::Grey << middle << QSize(583, 442);
        QTest::newRow("progressive") << Kind::Progressive << middle << QSize(583, 442);
        QTest::newRow("PNG") << Kind::Png << middle << QSize(583, 442);
        QTest::newRow("grey, a little narrower") << Kind::Grey << middle << QSize(1042, 818);
        QTest::newRow("PNG, a little narrower") << Kind::Png << middle << QSize(1042, 818);
    }
    void scalesARegionSmoothly() {
        QFETCH(Kind, kind);
        QFETCH(QRect, rect);
        QFETCH(QSize, size);
        writeBytes(kPage, encode(checkered(PageImages::kPageSize), kind));
        const QImage region = QImageReader(kPage).read().copy(rect);
        const QImage expected =
            region.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage nearest = region.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        const QImage scaled = PagePicture::decode(*picture.clip(rect), size);
        QCOMPARE(scaled.size(), size);
        QCOMPARE(scaled.format(), QImage::Format_RGB32);
        const double off = PageImages::meanDifference(scaled, expected);
        QVERIFY2(off < 1.0, qPrintable(QString::number(off)));
        QVERIFY(off * 4 < PageImages::meanDifference(nearest, expected));
    }

    void refusesAJpegFileThatBreaksOffInItsHeader() {
        QFile file(kPage);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(300);
        file.close();
        writeBytes(kPage, head);
        PagePicture picture;
        QVERIFY(!picture.load(kPage));
    }

    // A file that breaks off inside the picture's data shows what there is,
    // the rest filled in, as Qt's reader shows it.
    void aJpegFileThatBreaksOffInItsDataShowsWhatThereIs() {
        QFile file(kPage);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(file.size() / 4);
        file.close();
        writeBytes(kPage, head);
        const QRect band(0, 0, 1240, 700);
        QImageReader reader(kPage);
        reader.setClipRect(band);
        const QImage expected = reader.read();
        QVERIFY(!expected.isNull());
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        QCOMPARE(PageImages::meanDifference(PagePicture::decode(*picture.clip(band)), expected),
                 0.0);
    }

    // A file rewritten with other bytes of the same length, its time stamp
    // kept (a file system counts time in steps of up to two seconds), is another
    // picture.
    void aSameSizeRewriteWithinTheTimeStepIsReadAgain() {
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        const QRect band(0, 0, 1240, 700);
        const QImage before = PagePicture::decode(*picture.clip(band));
        const QDateTime modified = QFileInfo(kPage).lastModified();
        const qint64 size = QFileInfo(kPage).size();
        QVERIFY(PageImages::write(kPage, PageImages::kPageSize, 1));
        QFile file(kPage);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(size));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();

        QVERIFY(picture.load(kPage));
        const QImage after = PagePicture::decode(*picture.clip(band));
        QVERIFY(PageImages::meanDifference(after, before) > 5);
    }

    // A page reached through a symbolic link in the folder's path is the same
    // page file as the one reached directly.
    void aPathThroughALinkNamesTheSameFile() {
        QVERIFY(QFile::link(QDir::currentPath(), QStringLiteral("linked")));
        const std::optional<PageFile> direct = PageFile::read(kPage);
        const std::optional<PageFile> linked = PageFile::read(QStringLiteral("linked/") + kPage);
        QFile::remove(QStringLiteral("linked"));
        QVERIFY(direct && linked);
        QCOMPARE(linked->path, direct->path);
        QVERIFY(*linked == *direct);
    }

    // A file read again with the bytes it had shares them, even after other
    // files were read; one changed in place, even by a single byte at its end,
    // gives its new bytes.
    void aFileReadAgainSharesItsBytesUntilItChanges() {
        const QByteArray original = TestFiles::read(kPage);
        const std::optional<PageFile> first = PageFile::read(kPage);
        QVERIFY(first);
        for (int other = 0; other < PageFile::kRemembered - 1; ++other) {
            const QString name = QStringLiteral("other %1.jpg").arg(other);
            QVERIFY(TestFiles::write(name, original));
            QVERIFY(PageFile::read(name));
        }
        const std::optional<PageFile> again = PageFile::read(kPage);
        QVERIFY(again);
        QVERIFY(again->bytes.isSharedWith(first->bytes));

        QByteArray changed = original;
        changed.back() = static_cast<char>(changed.back() ^ 0x01);
        QVERIFY(TestFiles::write(kPage, changed));
        const std::optional<PageFile> after = PageFile::read(kPage);
        QVERIFY(after);
        QCOMPARE(after->bytes, changed);
        QVERIFY(!(*after == *first));
    }

    // A file that lay unchanged for longer than a file system's time step
    // before it was read is known again by its stamp, unread; anything done
    // to it since, even with its modification time put back, shows.
    void aSettledFileIsKnownByItsStampUntilItChanges() {
        const QByteArray original = TestFiles::read(kPage);
        const QString inPlace = QStringLiteral("in place.jpg");
        const QString replaced = QStringLiteral("replaced.jpg");
        QVERIFY(TestFiles::write(inPlace, original));
        QVERIFY(TestFiles::write(replaced, original));
        QThread::msleep(static_cast<unsigned long>(PageFile::kTimeStepNs / 1'000'000 + 100));
        QHash<QString, PageFile> first;
        for (const QString& name : {kPage, inPlace, replaced}) {
            const std::optional<PageFile> read = PageFile::read(name);
            QVERIFY(read);
            first.insert(name, *read);
        }

        QByteArray other = original;
        other[other.size() / 2] = static_cast<char>(other[other.size() / 2] ^ 0x55);
        const timespec inPlaceModified = modificationTime(inPlace);
        const timespec replacedModified = modificationTime(replaced);
        {
            QFile file(inPlace);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.write(other) == other.size());
        }
        const QString download = replaced + QStringLiteral(".part");
        QVERIFY(TestFiles::write(download, other));
        QVERIFY(QFile::remove(replaced) && QFile::rename(download, replaced));
        QVERIFY(setModificationTime(inPlace, inPlaceModified));
        QVERIFY(setModificationTime(replaced, replacedModified));

        const std::optional<PageFile> unchanged = PageFile::read(kPage);
        QVERIFY(unchanged && unchanged->bytes.isSharedWith(first[kPage].bytes));
        for (const QString& name : {inPlace, replaced}) {
            const std::optional<PageFile> read = PageFile::read(name);
            QVERIFY(read);
            QCOMPARE(read->bytes, other);
        }
    }

    void aFileWrittenAnewIsReadAgain() {
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        QVERIFY(PageImages::write(kPage, QSize(1240, 1500)));
        QVERIFY(picture.load(kPage));
        QCOMPARE(picture.size(), QSize(1240, 1500));
        QVERIFY(!picture.clip(QRect(0, 1054, 1240, 700)));
    }

    // A region holds the bytes it was cut from: what the file holds later
    // does not change its picture.
    void aRegionDecodesTheBytesItWasCutFrom() {
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        const PageRegion band = *picture.clip(QRect(0, 0, 1240, 700));
        const QImage expected = PagePicture::decode(band);
        QVERIFY(QFile::remove(kPage));
        QCOMPARE(PageImages::meanDifference(PagePicture::decode(band), expected), 0.0);
    }

    void aFileLargerThanAnyDownloadIsNoPage() {
        QFile file(kPage);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(PageFile::kMaxBytes + 1));
        file.close();
        QVERIFY(!PageFile::read(kPage));
        PagePicture picture;
        QVERIFY(!picture.load(kPage));
    }
};

PAGINORA_TEST_MAIN(TestPagePicture)
#include "tst_pagepicture.moc"
