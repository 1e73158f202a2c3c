#include "SiteContents.h"
#include "display/JpegDecoder.h"
#include "display/PageBox.h"
#include "display/PageDisplay.h"
#include "display/PagePicture.h"
#include "display/ScaledPage.h"
#include "support/JpegSegments.h"
#include "support/PageImages.h"
#include "support/TestMain.h"
#include "windows/CoverPicture.h"

#include <lcms2.h>
#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <memory>

using namespace JpegSegments;

namespace {

const QString kPage = QStringLiteral("Nomelibro 12.jpg");
const QSize kPageSize = PageImages::kPageSize;
const QRect kTopBand(0, 0, 1240, 700);
const QRect kBottomBand(0, 1054, 1240, 700);
const QRect kWhole(QPoint(0, 0), kPageSize);
const QSize kBox(583, 442);
// A page shown as it should differs from the upright page by less than this
// (two encodings' losses); one turned or mirrored wrongly by far more.
constexpr double kSamePage = 2.0;
// Two colour engines' conversions of a page differ by less than this, the
// page converted and as it is by more than the other.
constexpr double kSameColours = 1.0;
constexpr double kOtherColours = 5.0;

// A page whose colours change smoothly along its rows and its columns, so
// that any turn or mirror shows, and saturated enough that a colour profile
// does.
QImage colourfulPage(QSize size = kPageSize) {
    QImage page(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            line[x] = qRgb(x * 255 / (size.width() - 1), y * 255 / (size.height() - 1),
                           255 - (x + y) * 255 / (size.width() + size.height() - 2));
        }
    }
    return page;
}

QByteArray jpegOf(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(picture);
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// `picture` converted from the colour space of `profile` to sRGB by Little
// CMS, a colour engine of its own.
QImage convertedByLcms(const QImage& picture, const QByteArray& profile) {
    const std::unique_ptr<void, decltype(&cmsCloseProfile)> from(
        cmsOpenProfileFromMem(profile.constData(), static_cast<cmsUInt32Number>(profile.size())),
        cmsCloseProfile);
    const std::unique_ptr<void, decltype(&cmsCloseProfile)> to(cmsCreate_sRGBProfile(),
                                                               cmsCloseProfile);
    if (!from || !to) {
        return {};
    }
    const std::unique_ptr<void, decltype(&cmsDeleteTransform)> transform(
        cmsCreateTransform(from.get(), TYPE_BGRA_8, to.get(), TYPE_BGRA_8,
                           INTENT_RELATIVE_COLORIMETRIC, 0),
        cmsDeleteTransform);
    if (!transform) {
        return {};
    }
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QImage converted(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        cmsDoTransform(transform.get(), source.constScanLine(y), converted.scanLine(y),
                       static_cast<cmsUInt32Number>(source.width()));
        // The fourth byte is no colour; Qt's layout wants it opaque.
        auto* line = reinterpret_cast<QRgb*>(converted.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            line[x] |= 0xFF000000;
        }
    }
    return converted;
}

PageRegion regionOf(const QString& path, const QRect& rect) {
    PagePicture picture;
    return picture.load(path) ? picture.clip(rect).value_or(PageRegion{}) : PageRegion{};
}

QSize deviceBox(const PageBox& box) {
    return PageDisplay::deviceSize(box.size(), box.devicePixelRatioF());
}

// What a box of `box` device pixels shows of `rect` of `page`: the page
// scaled by the box's size over the rectangle's, the rectangle cut out.
QImage boxPictureOf(const QImage& page, const QRect& rect, QSize box) {
    const double sx = static_cast<double>(box.width()) / rect.width();
    const double sy = static_cast<double>(box.height()) / rect.height();
    const QImage scaled = page.scaled(qRound(page.width() * sx), qRound(page.height() * sy),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.copy(qRound(rect.x() * sx), qRound(rect.y() * sy), box.width(), box.height());
}

}  // namespace

class TestPictureMetadata : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QFile::remove(kPage); }

    // A page stored turned or mirrored, with the Exif orientation that puts
    // it upright, shows as the upright page: its size, every band and the
    // whole page are the page as shown.
    void showsAPageAsItsOrientationSays_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<QRect>("rect");
        const std::pair<const char*, QRect> regions[] = {
            {"band at 0", kTopBand}, {"band at 1054", kBottomBand}, {"whole", kWhole}};
        for (int orientation = 1; orientation <= 8; ++orientation) {
            for (const auto& [name, rect] : regions) {
                const bool bigEndian = orientation % 2 == 0;
                QTest::addRow("%d, %s, %s", orientation, bigEndian ? "Motorola" : "Intel", name)
                    << orientation << bigEndian << rect;
            }
        }
    }
    void showsAPageAsItsOrientationSays() {
        QFETCH(int, orientation);
        QFETCH(bool, bigEndian);
        QFETCH(QRect, rect);
        const QImage upright = colourfulPage();
        const QImage stored = storedFor(upright, orientation);
        const QByteArray plain = jpegOf(stored);
        const QByteArray bytes =
            inserted(plain, segment(kApp1, orientationPayload(orientation, bigEndian)));
        QVERIFY(writeBytes(kPage, bytes));
        const QImage uprightShown = QImage::fromData(jpegOf(upright)).copy(rect);
        if (orientation != 1) {
            // The fixture tells the turns apart.
            QVERIFY(PageImages::meanDifference(QImage::fromData(jpegOf(stored)).copy(rect),
                                               uprightShown) > 10 * kSamePage);
        }

        PagePicture picture;
        QVERIFY(picture.load(kPage));
        QCOMPARE(picture.size(), kPageSize);
        QFile file(kPage);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(JpegDecoder::size(file), kPageSize);
        const QImage shown = PagePicture::decode(*picture.clip(rect));
        QCOMPARE(shown.size(), rect.size());
        QVERIFY2(PageImages::meanDifference(shown, uprightShown) < kSamePage,
                 "as the upright page");
        // Exactly the stored picture's pixels, turned.
        const QImage turned = shownFrom(JpegDecoder::decode(plain), orientation).copy(rect);
        QCOMPARE(PageImages::meanDifference(shown, turned), 0.0);
        const QImage whole = PagePicture::decodeWhole(bytes);
        QCOMPARE(PageImages::meanDifference(whole.copy(rect), turned), 0.0);
        const ScaledPage scaled =
            ScaledPage::decode({*PageFile::read(kPage), rect.size(), rect.size() / 2});
        QCOMPARE(scaled.pictureSize, kPageSize);
    }

    // The bound on a picture's size holds for the picture as shown: a header
    // that claims more, turned, is no picture; up to the bound it is one, as
    // large as shown.
    void takesATurnedPictureOnlyWithinTheBound_data() {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("taken");
        QTest::newRow("the longest side, turned") << QSize(16384, 16) << 6 << true;
        QTest::newRow("a side one past the bound, turned") << QSize(16385, 16) << 8 << false;
        QTest::newRow("four pages, turned") << QSize(1754, 4 * 1240) << 5 << true;
        QTest::newRow("a row past four pages, turned") << QSize(1755, 4 * 1240) << 7 << false;
        QTest::newRow("a row past four pages, upside down") << QSize(4 * 1240, 1755) << 3 << false;
    }
    void takesATurnedPictureOnlyWithinTheBound() {
        QFETCH(QSize, stored);
        QFETCH(int, orientation);
        QFETCH(bool, taken);
        const QByteArray bytes = inserted(SiteContents::hugePicture(stored, true),
                                          segment(kApp1, orientationPayload(orientation)));
        QVERIFY(writeBytes(kPage, bytes));
        const QSize shown = transposes(orientation) ? stored.transposed() : stored;
        PagePicture picture;
        QCOMPARE(picture.load(kPage), taken);
        QCOMPARE(picture.size(), taken ? shown : QSize());
        const QRect corner(0, 0, 16, 16);
        QCOMPARE(JpegDecoder::decode(bytes, corner).isNull(), !taken);
        QCOMPARE(PagePicture::decode({*PageFile::read(kPage), shown, corner}).isNull(), !taken);
    }

    // The reader's box shows the band of the page as shown, from the first
    // picture to the kept page that serves band moves.
    void theBoxShowsTheBandOfThePageAsShown_data() {
        QTest::addColumn<int>("orientation");
        for (const int orientation : {3, 6, 7, 8}) {
            QTest::addRow("%d", orientation) << orientation;
        }
    }
    void theBoxShowsTheBandOfThePageAsShown() {
        QFETCH(int, orientation);
        const QImage upright = colourfulPage();
        QVERIFY(writeBytes(kPage, inserted(jpegOf(storedFor(upright, orientation)),
                                           segment(kApp1, orientationPayload(orientation)))));
        const QImage uprightPage = QImage::fromData(jpegOf(upright));
        PageBox box;
        box.resize(kBox);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (const QRect& band : {kTopBand, kBottomBand}) {
            box.setPicture(regionOf(kPage, band));
            QTRY_VERIFY(box.isPictureReady());
            QTRY_VERIFY(box.isIdle());
            QVERIFY2(PageImages::meanDifference(box.grab().toImage(),
                                                boxPictureOf(uprightPage, band, deviceBox(box))) <
                         kSamePage,
                     qPrintable(QStringLiteral("band at %1").arg(band.y())));
        }
        QCOMPARE(box.keptPages(), 1);
    }

    // A page with an embedded colour profile shows converted to sRGB, as a
    // colour engine of its own converts it, and clearly unlike its colours
    // taken as they are; in one chunk or several, turned or not.
    void showsAProfiledPageInSrgb_data() {
        QTest::addColumn<int>("chunks");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QRect>("rect");
        QTest::newRow("one chunk, band at 0") << 1 << 1 << kTopBand;
        QTest::newRow("one chunk, band at 1054") << 1 << 1 << kBottomBand;
        QTest::newRow("three chunks, whole") << 3 << 1 << kWhole;
        QTest::newRow("turned, band at 1054") << 2 << 6 << kBottomBand;
    }
    void showsAProfiledPageInSrgb() {
        QFETCH(int, chunks);
        QFETCH(int, orientation);
        QFETCH(QRect, rect);
        const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        QVERIFY(!profile.isEmpty());
        const QImage upright = colourfulPage();
        const QByteArray plain = jpegOf(upright);
        const QImage asTheyAre = JpegDecoder::decode(plain);
        const QImage converted = convertedByLcms(asTheyAre, profile);
        QVERIFY(!converted.isNull());
        QByteArray bytes = inserted(plain, profileSegments(profile, chunks));
        if (orientation != 1) {
            const QByteArray stored = jpegOf(storedFor(upright, orientation));
            bytes = inserted(stored, segment(kApp1, orientationPayload(orientation)) +
                                         profileSegments(profile, chunks));
        }
        QVERIFY(writeBytes(kPage, bytes));
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        const QImage shown = PagePicture::decode(*picture.clip(rect));
        QCOMPARE(shown.size(), rect.size());
        QVERIFY(PageImages::meanDifference(shown, converted.copy(rect)) < kSameColours);
        QVERIFY(PageImages::meanDifference(shown, asTheyAre.copy(rect)) > kOtherColours);
        const QImage whole = PagePicture::decodeWhole(bytes);
        QVERIFY(PageImages::meanDifference(whole.copy(rect), converted.copy(rect)) < kSameColours);
    }

    // A cover, and the pictures of the other boxes, show as the page does:
    // upright and in sRGB, the cover still decoded at a reduced scale.
    void showsACoverUprightInSrgb_data() {
        QTest::addColumn<int>("orientation");
        QTest::addColumn<bool>("profiled");
        QTest::newRow("upright, profiled") << 1 << true;
        QTest::newRow("turned") << 6 << false;
        QTest::newRow("turned the other way, profiled") << 8 << true;
        QTest::newRow("mirrored, profiled") << 2 << true;
        QTest::newRow("turned, profiled") << 6 << true;
    }
    void showsACoverUprightInSrgb() {
        QFETCH(int, orientation);
        QFETCH(bool, profiled);
        const QImage upright = colourfulPage(QSize(480, 640));
        const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        const QByteArray segments = segment(kApp1, orientationPayload(orientation)) +
                                    (profiled ? profileSegments(profile, 1) : QByteArray());
        QVERIFY(writeBytes(kPage, inserted(jpegOf(storedFor(upright, orientation)), segments)));
        const QImage decoded = QImage::fromData(jpegOf(upright));
        const QImage expected = profiled ? convertedByLcms(decoded, profile) : decoded;
        QVERIFY(PageImages::meanDifference(expected, decoded) > (profiled ? kOtherColours : -1));

        CoverPicture cover(kPage, nullptr);
        cover.resize(120, 160);
        cover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cover));
        // A quarter of each side covers the place.
        QCOMPARE(cover.picture().size(), upright.size() / 4);
        const QImage reduced = expected.scaled(cover.picture().size(), Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation);
        QVERIFY(PageImages::meanDifference(cover.picture(), reduced) < kSamePage);
        PictureBox box(nullptr);
        QVERIFY(box.loadPicture(kPage));
        QVERIFY(PageImages::meanDifference(box.picture(), expected) < kSamePage);
    }

    // A damaged Exif or ICC segment is ignored: the page shows as stored,
    // exactly as without the segment. One that runs past the end of the file
    // leaves no picture; nothing ever crashes.
    void ignoresADamagedSegment_data() {
        QTest::addColumn<QByteArray>("segments");
        QTest::addColumn<bool>("taken");
        const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
        const auto exif = [](const QByteArray& payload) { return segment(kApp1, payload); };
        const TiffEntry six{kOrientationTag, kShort, 1, 6};
        QTest::newRow("Exif identifier only") << exif(QByteArray("Exif\0\0", 6)) << true;
        QTest::newRow("TIFF header cut short") << exif(QByteArray("Exif\0\0II*", 9)) << true;
        QTest::newRow("no byte order") << exif(exifPayload({six}).replace(6, 2, "XY")) << true;
        QTest::newRow("not TIFF") << exif(exifPayload({six}, false, 8, -1, 43)) << true;
        QTest::newRow("directory past the segment")
            << exif(exifPayload({six}, true, 0xFFFFFFF0u)) << true;
        QTest::newRow("directory at the last byte") << exif(exifPayload({six}, false, 31)) << true;
        QTest::newRow("absurd count of entries")
            << exif(exifPayload({{0x010F, 2, 4, 0}}, false, 8, 65535)) << true;
        QTest::newRow("entry cut short")
            << exif(exifPayload({six}, false, 8, -1).left(6 + 8 + 2 + 9)) << true;
        QTest::newRow("orientation 0")
            << exif(exifPayload({{kOrientationTag, kShort, 1, 0}})) << true;
        QTest::newRow("orientation 9")
            << exif(exifPayload({{kOrientationTag, kShort, 1, 9}})) << true;
        QTest::newRow("orientation as a long")
            << exif(exifPayload({{kOrientationTag, kLong, 1, 6}})) << true;
        QTest::newRow("two orientations")
            << exif(exifPayload({{kOrientationTag, kShort, 2, 6}})) << true;
        QTest::newRow("only the first Exif segment counts")
            << exif(exifPayload({})) + exif(orientationPayload(6)) << true;
        const auto chunk = [&](int number, int count) {
            return segment(kApp2, profileChunk(adobe, number, count));
        };
        QTest::newRow("profile chunk 0 of 1") << chunk(0, 1) << true;
        QTest::newRow("profile chunk 2 of 1") << chunk(2, 1) << true;
        QTest::newRow("profile of no chunks") << chunk(1, 0) << true;
        QTest::newRow("profile chunk twice") << chunk(1, 2) + chunk(1, 2) << true;
        QTest::newRow("profile chunk missing") << chunk(2, 2) << true;
        QTest::newRow("chunk counts differ") << chunk(1, 2) + chunk(2, 3) << true;
        QTest::newRow("profile chunk header cut short")
            << segment(kApp2, QByteArray("ICC_PROFILE\0\1", 13)) << true;
        QTest::newRow("profile of no profile")
            << segment(kApp2, profileChunk(QByteArray(600, 'x'), 1, 1)) << true;
        QTest::newRow("profile cut short")
            << segment(kApp2, profileChunk(adobe.left(adobe.size() / 2), 1, 1)) << true;
        QByteArray past;
        for (int i = 1; i <= 20; ++i) {
            past += segment(kApp2, profileChunk(QByteArray(60000, 'p'), i, 20));
        }
        QTest::newRow("profile past the bound") << past << true;
        QTest::newRow("segment past the end of the file")
            << QByteArray("\xFF\xE1\xFF\xF0", 4) + QByteArray("Exif\0\0", 6) << false;
        QTest::newRow("profile segment past the end of the file")
            << QByteArray("\xFF\xE2\xFF\xF0", 4) + QByteArray("ICC_PROFILE\0\1\1", 14) << false;
    }
    void ignoresADamagedSegment() {
        QFETCH(QByteArray, segments);
        QFETCH(bool, taken);
        const QImage page = colourfulPage(QSize(240, 320));
        const QByteArray plain = jpegOf(page);
        // Past the end: the segment is all there is after the start of image.
        const QByteArray bytes = taken ? inserted(plain, segments) : plain.left(2) + segments;
        QVERIFY(writeBytes(kPage, bytes));
        PagePicture picture;
        QCOMPARE(picture.load(kPage), taken);
        if (!taken) {
            QVERIFY(PagePicture::decodeWhole(bytes).isNull());
            return;
        }
        QCOMPARE(picture.size(), page.size());
        const QImage asStored = JpegDecoder::decode(plain);
        const QRect band(0, 40, 240, 100);
        QCOMPARE(PagePicture::decode(*picture.clip(band)), asStored.copy(band));
        QCOMPARE(PagePicture::decodeWhole(bytes), asStored);
    }
};

PAGINORA_TEST_MAIN(TestPictureMetadata)
#include "tst_picturemetadata.moc"
