#include "PageRenderer.h"
#include "display/PageBox.h"
#include "display/PageDisplay.h"
#include "display/PagePicture.h"
#include "display/PageWorker.h"
#include "display/ScaledPage.h"
#include "library/BookCatalogue.h"
#include "support/PageImages.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

const QString kPage = QStringLiteral("Nomelibro 12.jpg");
const QSize kBox(583, 442);
const QRect kTopBand(0, 0, 1240, 700);
const QRect kBottomBand(0, 1054, 1240, 700);
// A band shown right differs from the expected picture by less than this, a
// band shown 54 rows off by far more.
constexpr double kSamePicture = 2.0;

// The identifiers of the process's threads.
QSet<QString> threadIds() {
    const QStringList ids =
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return {ids.begin(), ids.end()};
}

// A thread's nice value, the nineteenth field of its stat line; the second,
// its name, is in brackets and may hold blanks.
int niceOf(const QString& threadId) {
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(threadId));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -100;
    }
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 16 ? fields[16].toInt() : -100;
}

PageRegion regionOf(const QString& path, const QRect& rect) {
    PagePicture picture;
    if (!picture.load(path)) {
        return {};
    }
    return picture.clip(rect).value_or(PageRegion{});
}

// Fills the file with other bytes, keeping its size and modification time.
bool spoilKeepingStamp(const QString& path) {
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    const QByteArray junk(file.size(), 'x');
    return file.write(junk) == junk.size() &&
           file.setFileTime(modified, QFileDevice::FileModificationTime);
}

bool setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` as a download stores a page: a new file renamed over the old
// one, a second later than it.
bool storeAsDownloaded(const QString& path, const QByteArray& bytes) {
    const QDateTime before = QFileInfo(path).lastModified();
    const QString temporary = path + QStringLiteral(".part");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        return false;
    }
    file.close();
    return QFile::remove(path) && QFile::rename(temporary, path) &&
           setModified(path, before.addSecs(1));
}

// Decodes and keeps the whole page the display wants for the box, as the
// worker does.
bool keepWholePage(PageDisplay& display, QSize deviceBox) {
    const std::optional<ScaleRequest> request = display.missingPage(deviceBox);
    if (!request) {
        return false;
    }
    display.keep(ScaledPage::decode(*request));
    return !display.missingPage(deviceBox);
}

}  // namespace

class TestPagePictureDisplay : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(PageImages::write(kPage)); }
    void cleanup() {
        for (const QString& name : QDir().entryList({QStringLiteral("*.jpg*")}, QDir::Files)) {
            QFile::remove(name);
        }
    }

    void anEmptyDisplayShowsNothing() {
        PageDisplay display;
        QVERIFY(display.render(kBox).isNull());
        QVERIFY(!display.missingPage(kBox));
        display.show(regionOf(kPage, kTopBand));
        QVERIFY(!display.render(kBox).isNull());
        QVERIFY(display.missingPage(kBox));
        display.clear();
        QVERIFY(display.render(kBox).isNull());
        QVERIFY(!display.missingPage(kBox));
    }

    // The band is the same picture at the device's pixels whether it comes from
    // the first, partial decode or from the whole page kept afterwards.
    void showsTheBandStretchedToTheBox_data() {
        QTest::addColumn<QRect>("band");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("top") << kTopBand << kBox << 1.0;
        QTest::newRow("middle") << QRect(0, 333, 1240, 700) << kBox << 1.0;
        QTest::newRow("bottom") << kBottomBand << kBox << 1.0;
        QTest::newRow("bottom, large box") << kBottomBand << QSize(1430, 1010) << 1.0;
        QTest::newRow("top, ratio 2") << kTopBand << kBox << 2.0;
        QTest::newRow("bottom, ratio 2") << kBottomBand << kBox << 2.0;
        QTest::newRow("middle, ratio 1.5") << QRect(0, 333, 1240, 700) << kBox << 1.5;
        QTest::newRow("bottom, ratio 1.25") << kBottomBand << kBox << 1.25;
    }
    void showsTheBandStretchedToTheBox() {
        QFETCH(QRect, band);
        QFETCH(QSize, box);
        QFETCH(qreal, ratio);
        const QSize deviceBox = PageDisplay::deviceSize(box, ratio);
        const QImage expected = PageImages::expected(kPage, band, deviceBox);
        const QImage offByRows =
            PageImages::expected(kPage, band.translated(0, band.y() ? -54 : 54), deviceBox);
        QVERIFY(PageImages::meanDifference(expected, offByRows) > 5 * kSamePicture);

        PageDisplay display;
        display.show(regionOf(kPage, band));
        const QImage first = display.render(box, ratio);
        QVERIFY(keepWholePage(display, deviceBox));
        const QImage kept = display.render(box, ratio);

        QCOMPARE(first.size(), deviceBox);
        QCOMPARE(kept.size(), deviceBox);
        QCOMPARE(kept.devicePixelRatio(), ratio);
        QVERIFY2(PageImages::meanDifference(first, expected) < kSamePicture, "first display");
        QVERIFY2(PageImages::meanDifference(kept, expected) < kSamePicture, "kept page");
    }

    // The kept page is as sharp as the device: closer to the band scaled
    // straight to the device's pixels than to one scaled to the box's logical
    // pixels and enlarged.
    void theKeptPageHasTheDevicesResolution() {
        const QByteArray text = RenderPageJpeg(BookCatalogue::builtInRows()[0], 3);
        QVERIFY(!text.isEmpty());
        QVERIFY(storeAsDownloaded(kPage, text));
        const qreal ratio = 2.0;
        const QSize deviceBox = PageDisplay::deviceSize(kBox, ratio);
        const QImage sharp = PageImages::expected(kPage, kTopBand, deviceBox);
        const QImage enlarged =
            PageImages::expected(kPage, kTopBand, kBox)
                .scaled(deviceBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        QVERIFY(keepWholePage(display, deviceBox));
        const QImage shown = display.render(kBox, ratio);
        QVERIFY(PageImages::meanDifference(shown, sharp) < kSamePicture);
        QVERIFY(PageImages::meanDifference(shown, sharp) <
                PageImages::meanDifference(shown, enlarged) / 2);
    }

    void theWholePictureFillsTheBox() {
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        PageDisplay display;
        display.show(*picture.whole());
        const QImage expected =
            PageImages::expected(kPage, QRect(QPoint(0, 0), PageImages::kPageSize), kBox);
        QVERIFY(PageImages::meanDifference(display.render(kBox), expected) < kSamePicture);
        QVERIFY(keepWholePage(display, kBox));
        QCOMPARE(PageImages::meanDifference(display.render(kBox), expected), 0.0);
    }

    void bandMovesCopyFromTheKeptPageWithoutReadingTheFile() {
        const QImage expected = PageImages::expected(kPage, kBottomBand, kBox);
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        display.render(kBox);
        QVERIFY(keepWholePage(display, kBox));
        const PageRegion bottom = regionOf(kPage, kBottomBand);
        QVERIFY(spoilKeepingStamp(kPage));

        display.show(bottom);
        QVERIFY(!display.missingPage(kBox));
        QVERIFY(PageImages::meanDifference(display.render(kBox), expected) < kSamePicture);
    }

    void aPageWrittenAnewIsDecodedAfresh() {
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        display.render(kBox);
        QVERIFY(keepWholePage(display, kBox));
        const QDateTime before = QFileInfo(kPage).lastModified();
        QVERIFY(PageImages::write(kPage, PageImages::kPageSize, 1));
        QVERIFY(setModified(kPage, before.addSecs(1)));
        const QImage expected = PageImages::expected(kPage, kTopBand, kBox);

        display.show(regionOf(kPage, kTopBand));
        QVERIFY(display.missingPage(kBox));
        QVERIFY(PageImages::meanDifference(display.render(kBox), expected) < kSamePicture);
        QVERIFY(keepWholePage(display, kBox));
        QVERIFY(PageImages::meanDifference(display.render(kBox), expected) < kSamePicture);
    }

    // A page downloaded again is a new file: its kept picture serves it only
    // when it holds the very bytes the picture was decoded from.
    void aPageStoredAgainKeepsItsPictureOnlyForTheSameBytes_data() {
        QTest::addColumn<bool>("sameBytes");
        QTest::newRow("same bytes") << true;
        QTest::newRow("other bytes of the same length") << false;
    }
    void aPageStoredAgainKeepsItsPictureOnlyForTheSameBytes() {
        QFETCH(bool, sameBytes);
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        QVERIFY(keepWholePage(display, kBox));
        QByteArray bytes = contents(kPage);
        if (!sameBytes) {
            // A changed byte in the middle of the picture's data.
            bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x55);
        }
        QVERIFY(storeAsDownloaded(kPage, bytes));

        display.show(regionOf(kPage, kTopBand));
        QCOMPARE(display.missingPage(kBox).has_value(), !sameBytes);
    }

    void aNewBoxSizeOrRatioScalesThePageAfresh_data() {
        QTest::addColumn<QSize>("box");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("larger box") << QSize(700, 530) << 1.0;
        QTest::newRow("another screen's ratio") << kBox << 2.0;
    }
    void aNewBoxSizeOrRatioScalesThePageAfresh() {
        QFETCH(QSize, box);
        QFETCH(qreal, ratio);
        const QSize deviceBox = PageDisplay::deviceSize(box, ratio);
        PageDisplay display;
        display.show(regionOf(kPage, kBottomBand));
        QVERIFY(keepWholePage(display, kBox));
        QVERIFY(display.missingPage(deviceBox));
        const QImage shown = display.render(box, ratio);
        QCOMPARE(shown.size(), deviceBox);
        QVERIFY(PageImages::meanDifference(
                    shown, PageImages::expected(kPage, kBottomBand, deviceBox)) < kSamePicture);
        QVERIFY(keepWholePage(display, deviceBox));
        QCOMPARE(display.keptPages(), 1);
    }

    void aPageThatDoesNotDecodeLeavesTheBoxEmpty() {
        PageDisplay display;
        PageRegion band = regionOf(kPage, kTopBand);
        // Its header is whole, its picture's data broken off.
        band.file.bytes.truncate(300);
        display.show(band);
        QVERIFY(display.render(kBox).isNull());
        QVERIFY(keepWholePage(display, kBox));
        QVERIFY(display.render(kBox).isNull());
    }

    // Three pages are kept: the one shown, and of the others those lately
    // used; a fourth makes room.
    void keepsThreePagesNeverDroppingTheOneShown() {
        const QStringList names = {QStringLiteral("A 1.jpg"), QStringLiteral("A 2.jpg"),
                                   QStringLiteral("A 3.jpg"), QStringLiteral("A 4.jpg")};
        for (const QString& name : names) {
            QVERIFY(PageImages::write(name));
        }
        auto request = [](const QString& name) {
            return ScaleRequest{PageFile::read(name).value_or(PageFile{}), kTopBand.size(), kBox};
        };
        PageDisplay display;
        display.show(regionOf(names[0], kTopBand));
        QVERIFY(keepWholePage(display, kBox));
        display.keep(ScaledPage::decode(request(names[1])));
        display.keep(ScaledPage::decode(request(names[2])));
        QVERIFY(display.touch(request(names[1])));
        display.keep(ScaledPage::decode(request(names[3])));

        QCOMPARE(display.keptPages(), PageDisplay::kKeptPages);
        QVERIFY(!display.missingPage(kBox));
        QVERIFY(display.touch(request(names[1])));
        QVERIFY(display.touch(request(names[3])));
        QVERIFY(!display.touch(request(names[2])));
    }

    // Before a page is made while three are kept, the page least lately used
    // goes, unless it is shown or wanted; a display keeping fewer keeps all.
    void makesRoomForAPageAboutToBeMade_data() {
        QTest::addColumn<int>("kept");
        QTest::addColumn<QList<int>>("wanted");
        QTest::addColumn<QList<int>>("left");
        QTest::newRow("the least lately used goes") << 3 << QList<int>{} << QList<int>{0, 1};
        QTest::newRow("a wanted page stays") << 3 << QList<int>{2} << QList<int>{0, 2};
        QTest::newRow("all wanted") << 3 << QList<int>{1, 2} << QList<int>{0, 1, 2};
        QTest::newRow("the page shown stays") << 3 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
        QTest::newRow("room enough") << 2 << QList<int>{} << QList<int>{0, 1};
    }
    void makesRoomForAPageAboutToBeMade() {
        QFETCH(int, kept);
        QFETCH(QList<int>, wanted);
        QFETCH(QList<int>, left);
        QList<ScaleRequest> requests;
        for (int i = 0; i < kept; ++i) {
            const QString name = QStringLiteral("B %1.jpg").arg(i);
            QVERIFY(PageImages::write(name));
            requests.append(
                ScaleRequest{PageFile::read(name).value_or(PageFile{}), kTopBand.size(), kBox});
        }
        PageDisplay display;
        display.show(regionOf(QStringLiteral("B 0.jpg"), kTopBand));
        for (const ScaleRequest& request : std::as_const(requests)) {
            display.keep(ScaledPage::decode(request));
        }
        // The least lately used is the last kept but the page shown.
        for (int i = 1; i < kept; ++i) {
            QVERIFY(display.touch(requests[kept - i]));
        }
        QList<PageFile> files;
        for (int i : std::as_const(wanted)) {
            files.append(requests[i].file);
        }

        display.makeRoom(files, kBox);

        QCOMPARE(display.keptPages(), left.size());
        for (int i = 0; i < kept; ++i) {
            QCOMPARE(display.touch(requests[i]), left.contains(i));
        }
    }

    // A band goes once the kept page serves it, and with it the picture
    // painted from the band, not a paint later. What it still shows stays.
    void freesTheBandOnceThePageServesIt() {
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        const BandRequest request = *display.missingBand(kBox);
        const QImage band = PagePicture::decode(request.region, request.box);
        QVERIFY(display.keepBand({request.region, request.box, band}));
        QVERIFY(!display.render(kBox).isNull());
        QVERIFY(!band.isDetached());

        QVERIFY(keepWholePage(display, kBox));
        QVERIFY(band.isDetached());
        QVERIFY(!display.render(kBox).isNull());
    }

    // What the last paint drew: the content's own picture at the box's size
    // (a kept page then draws the same, with no need of a second paint), or
    // another, or nothing.
    void knowsWhetherTheContentIsPainted_data() {
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("painted");
        QTest::newRow("its band painted") << "band painted" << true;
        QTest::newRow("its band painted, then its page kept") << "page kept" << true;
        QTest::newRow("its band kept, not painted") << "band kept" << false;
        QTest::newRow("its band painted, then another band shown") << "other band" << false;
        QTest::newRow("its band painted for another box") << "other box" << false;
        QTest::newRow("its band painted, then cleared") << "cleared" << false;
    }
    void knowsWhetherTheContentIsPainted() {
        QFETCH(QString, after);
        QFETCH(bool, painted);
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        QVERIFY(!display.hasPaintedContent(kBox));
        const BandRequest request = *display.missingBand(kBox);
        QVERIFY(display.keepBand(
            {request.region, request.box, PagePicture::decode(request.region, request.box)}));
        if (after != QLatin1String("band kept")) {
            QVERIFY(!display.render(kBox).isNull());
        }
        if (after == QLatin1String("page kept")) {
            QVERIFY(keepWholePage(display, kBox));
        } else if (after == QLatin1String("other band")) {
            display.show(regionOf(kPage, kBottomBand));
        } else if (after == QLatin1String("cleared")) {
            display.clear();
        }
        const QSize box = after == QLatin1String("other box") ? kBox * 2 : kBox;
        QCOMPARE(display.hasPaintedContent(box), painted);
    }

    // Once a new page has been painted, the box has its whole page decoded in
    // the background; the next band comes from it.
    void theBoxKeepsTheWholePageAfterPainting() {
        PageBox box;
        box.resize(kBox);
        const QImage bottom = PageImages::expected(kPage, kBottomBand, deviceBox(box));
        const PageRegion bottomBand = regionOf(kPage, kBottomBand);
        QVERIFY(box.loadPicture(kPage));
        box.setPicture(regionOf(kPage, kTopBand));
        QTRY_VERIFY(box.isIdle());
        QVERIFY(PageImages::meanDifference(box.grab().toImage(),
                                           PageImages::expected(kPage, kTopBand, deviceBox(box))) <
                kSamePicture);
        QCOMPARE(box.keptPages(), 1);
        QVERIFY(spoilKeepingStamp(kPage));

        box.setPicture(bottomBand);
        QVERIFY(PageImages::meanDifference(box.grab().toImage(), bottom) < kSamePicture);
    }

    // On screen, a region of a page not kept is decoded on a worker thread
    // and painted when it is there; then its whole page is kept.
    void theBoxDecodesARegionInTheBackground() {
        PageBox box;
        box.resize(kBox);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setPicture(regionOf(kPage, kTopBand));
        QTRY_VERIFY(box.isPictureReady());
        QTRY_VERIFY(box.isIdle());
        QCOMPARE(box.keptPages(), 1);
        QVERIFY(PageImages::meanDifference(box.grab().toImage(),
                                           PageImages::expected(kPage, kTopBand, deviceBox(box))) <
                kSamePicture);
    }

    // Pages scaled for a box as large as a 4K screen's take some 80 MB each:
    // two are kept, the one shown and the next, and the page before is not
    // decoded ahead; a smaller box keeps its neighbours on both sides.
    void keepsTwoPagesWhenThreeWouldTakeTooMuch_data() {
        QTest::addColumn<QSize>("boxSize");
        QTest::addColumn<int>("kept");
        QTest::newRow("default box") << kBox << 3;
        QTest::newRow("4K box") << QSize(3840, 2080) << 2;
    }
    void keepsTwoPagesWhenThreeWouldTakeTooMuch() {
        QFETCH(QSize, boxSize);
        QFETCH(int, kept);
        const QString next = QStringLiteral("Nomelibro 13.jpg");
        const QString before = QStringLiteral("Nomelibro 11.jpg");
        QVERIFY(PageImages::write(next, PageImages::kPageSize, 1));
        QVERIFY(PageImages::write(before, PageImages::kPageSize, 2));
        const PageRegion nextBand = regionOf(next, kTopBand);
        const PageRegion beforeBand = regionOf(before, kTopBand);
        PageBox box;
        box.resize(boxSize);
        box.setPicture(regionOf(kPage, kTopBand));
        box.grab();
        box.decodeAhead({next, before}, kTopBand.size());
        QTRY_VERIFY(box.isIdle());
        QCOMPARE(box.keptPages(), kept);

        // A page kept is ready the moment it is shown; one not kept waits
        // for its band.
        box.setPicture(beforeBand);
        QCOMPARE(box.isPictureReady(), kept == 3);
        box.setPicture(nextBand);
        QVERIFY(box.isPictureReady());
        QFile::remove(next);
        QFile::remove(before);
    }

    // Pages decoded ahead show without reading their files; one written anew
    // meanwhile shows the new file.
    void pagesDecodedAheadShowAtOnceUnlessWrittenAnew_data() {
        QTest::addColumn<bool>("writtenAnew");
        QTest::newRow("unchanged") << false;
        QTest::newRow("written anew") << true;
    }
    void pagesDecodedAheadShowAtOnceUnlessWrittenAnew() {
        QFETCH(bool, writtenAnew);
        const QString next = QStringLiteral("Nomelibro 13.jpg");
        QVERIFY(PageImages::write(next));
        PageBox box;
        box.resize(kBox);
        box.setPicture(regionOf(kPage, kTopBand));
        box.grab();
        box.decodeAhead({next, QStringLiteral("Nomelibro 11.jpg")}, kTopBand.size());
        QTRY_VERIFY(box.isIdle());
        QCOMPARE(box.keptPages(), 2);
        if (writtenAnew) {
            QVERIFY(PageImages::write(next, PageImages::kPageSize, 1));
            QVERIFY(setModified(next, QFileInfo(kPage).lastModified().addSecs(1)));
        }
        const QImage expected = PageImages::expected(next, kTopBand, deviceBox(box));
        const PageRegion band = regionOf(next, kTopBand);
        if (!writtenAnew) {
            QVERIFY(spoilKeepingStamp(next));
        }

        box.setPicture(band);
        if (writtenAnew) {
            // Decoded afresh: until then the box shows the page before.
            QTRY_VERIFY(box.isPictureReady());
        }
        QVERIFY(PageImages::meanDifference(box.grab().toImage(), expected) < kSamePicture);
        QTRY_VERIFY(box.isIdle());
        QVERIFY(PageImages::meanDifference(box.grab().toImage(), expected) < kSamePicture);
    }

    // A page rewritten with other bytes of the same length within the file
    // system's time step (its stamp unchanged) is decoded afresh.
    void aSameSizeRewriteWithinTheTimeStepIsShownAnew() {
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        QVERIFY(keepWholePage(display, kBox));
        const QFileInfo info(kPage);
        const QDateTime modified = info.lastModified();
        QVERIFY(PageImages::write(kPage, PageImages::kPageSize, 1));
        QFile file(kPage);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.resize(info.size()));
        QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        file.close();
        const PageRegion band = regionOf(kPage, kTopBand);
        QVERIFY(!band.file.bytes.isEmpty());

        display.show(band);
        QVERIFY(display.missingPage(kBox));
        const QImage expected = PageImages::expected(kPage, kTopBand, kBox);
        QVERIFY(PageImages::meanDifference(display.render(kBox), expected) < kSamePicture);
    }

    // A page decoded ahead from bytes its file no longer has, arriving after
    // the page shown was decoded from the new bytes, never replaces it.
    void aPageDecodedFromFormerBytesNeverReplacesThePageShown() {
        const PageRegion former = regionOf(kPage, kTopBand);
        QVERIFY(PageImages::write(kPage, PageImages::kPageSize, 1));
        const PageRegion band = regionOf(kPage, kTopBand);
        PageDisplay display;
        display.show(band);
        QVERIFY(keepWholePage(display, kBox));
        QVERIFY(!display.keep(ScaledPage::decode({former.file, kTopBand.size(), kBox})));

        QVERIFY(!display.missingPage(kBox));
        QVERIFY(display.isReady(kBox));
        const QImage expected = PageImages::expected(kPage, kTopBand, kBox);
        QVERIFY(PageImages::meanDifference(display.render(kBox), expected) < kSamePicture);
    }

    // A page reached through a symbolic link in the folder's path is the page
    // kept for the direct path: one key, one decode.
    void aPageThroughALinkIsThePageKept() {
        QVERIFY(QFile::link(QDir::currentPath(), QStringLiteral("linked")));
        PageDisplay display;
        display.show(regionOf(QStringLiteral("linked/") + kPage, kTopBand));
        const bool kept = keepWholePage(display, kBox);
        display.show(regionOf(kPage, kBottomBand));
        const bool missing = display.missingPage(kBox).has_value();
        QFile::remove(QStringLiteral("linked"));
        QVERIFY(kept);
        QVERIFY(!missing);
        QCOMPARE(display.keptPages(), 1);
    }

    // On screen, the first picture painted for a page never seen is the one
    // that stays: until it is there the box shows the page before, never a
    // coarser picture of the new one; nor one decoded for the size the box
    // had when the page was set, before the layout sized it.
    void theFirstPicturePaintedForANewPageIsTheOneThatStays_data() {
        QTest::addColumn<bool>("resized");
        QTest::newRow("turn") << false;
        QTest::newRow("turn, then the box resized") << true;
    }
    void theFirstPicturePaintedForANewPageIsTheOneThatStays() {
        QFETCH(bool, resized);
        const QString before = QStringLiteral("Nomelibro 2.jpg");
        const QString next = QStringLiteral("Nomelibro 3.jpg");
        const BookEntry& book = BookCatalogue::builtInRows()[0];
        for (const auto& [name, page] : {std::pair(before, 2), std::pair(next, 3)}) {
            QFile file(name);
            const QByteArray bytes = RenderPageJpeg(book, page);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        PageBox box;
        box.resize(resized ? kBox / 2 : kBox);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setPicture(regionOf(before, kTopBand));
        QTRY_VERIFY(box.isIdle());
        box.setPicture(regionOf(next, kTopBand));
        if (resized) {
            QCoreApplication::processEvents();
            box.resize(kBox);
        }
        const QImage sharp = PageImages::expected(next, kTopBand, deviceBox(box));
        // The fixture shows a coarse picture: the band stretched to the nearest
        // pixels is far from the smooth one.
        const QImage coarse = QImage(next).copy(kTopBand).scaled(deviceBox(box));
        QVERIFY(PageImages::meanDifference(coarse, sharp) > kSamePicture);

        do {
            QCoreApplication::processEvents();
            const QImage frame = box.grab().toImage();
            const QImage old = PageImages::expected(before, kTopBand, frame.size());
            QImage blank(frame.size(), frame.format());
            blank.fill(frame.pixel(0, 0));
            if (PageImages::meanDifference(frame, old) > kSamePicture &&
                PageImages::meanDifference(frame, blank) > 0) {
                QVERIFY2(PageImages::meanDifference(frame, sharp) < kSamePicture,
                         "a coarser picture first");
            }
        } while (!box.isIdle());
        QVERIFY(PageImages::meanDifference(box.grab().toImage(), sharp) < kSamePicture);
    }

    // Once a result is reported the worker holds nothing of it: the pages kept
    // are the display's three, never a fourth held back.
    void theWorkerKeepsNoResult() {
        PageWorker worker;
        std::optional<ScaledPage> page;
        std::optional<DecodedBand> band;
        connect(&worker, &PageWorker::pageDecoded, this, [&](const ScaledPage& p) { page = p; });
        connect(&worker, &PageWorker::bandDecoded, this, [&](const DecodedBand& b) { band = b; });
        const PageRegion region = regionOf(kPage, kTopBand);
        worker.want(BandRequest{region, kBox}, {ScaleRequest{region.file, kTopBand.size(), kBox}});
        QTRY_VERIFY(page && band && worker.isIdle());
        QVERIFY(!page->image.isNull() && !band->image.isNull());
        QTRY_VERIFY(page->image.isDetached());
        QTRY_VERIFY(band->image.isDetached());
    }

    // The worker's thread runs below the interface thread's priority, so that
    // waking it cannot take the interface thread's processor. A picture too
    // small for Qt to scale on threads of its own.
    void theWorkersThreadYieldsToTheInterfaceThread() {
#ifndef Q_OS_LINUX
        QSKIP("a thread has a nice value of its own on Linux");
#endif
        const QString tiny = QStringLiteral("Nomelibro 13.jpg");
        QVERIFY(PageImages::write(tiny, QSize(32, 32)));
        const QSet<QString> before = threadIds();
        PageWorker worker;
        bool decoded = false;
        connect(&worker, &PageWorker::bandDecoded, this, [&] { decoded = true; });
        worker.want(BandRequest{regionOf(tiny, QRect(0, 0, 32, 32)), QSize(16, 16)}, {});
        QTRY_VERIFY(decoded && worker.isIdle());
        const QSet<QString> started = threadIds() - before;
        QCOMPARE(started.size(), 1);
        // Five nicer than the interface thread, whatever nice value the tests
        // were started with.
        const int interface = niceOf(QString::number(QCoreApplication::applicationPid()));
        for (const QString& id : started) {
            QCOMPARE(niceOf(id), std::min(interface + 5, 19));
        }
        QFile::remove(tiny);
    }

    void loadingWhatIsNoPictureLeavesTheBoxAsItWas() {
        PageBox box;
        box.resize(kBox);
        QVERIFY(box.loadPicture(kPage));
        QVERIFY(!box.loadPicture(QStringLiteral("Nomelibro 99.jpg")));
        QVERIFY(box.picture());
        box.clear();
        QVERIFY(!box.loadPicture(QStringLiteral("Nomelibro 99.jpg")));
        QVERIFY(box.shownImage().isNull());
    }

private:
    static QSize deviceBox(const PageBox& box) {
        return PageDisplay::deviceSize(box.size(), box.devicePixelRatioF());
    }
};

PAGINORA_TEST_MAIN(TestPagePictureDisplay)
#include "tst_pagepicturedisplay.moc"
