/*
 * Follows a page from its file to the box it is painted in. PageDisplay is given a region with
 * show(), paints it with render() from a first, partial decode, and after keepWholePage() serves
 * further bands from the scaled page it keeps; wantsWholePage() tells whether that step is still
 * due. Results are compared by mean pixel difference with a separately made expected picture. To
 * prove that a band came from the kept page, the file is overwritten with junk under an unchanged
 * size and time. The last tests run the same path through the PageBox widget.
 */
#include "pages/PageBox.h"
#include "pages/PageDisplay.h"
#include "pages/PageImages.h"
#include "pages/PagePicture.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString kPage = QStringLiteral("Nomelibro 12.jpg");
const QSize kBox(583, 442);
const QRect kTopBand(0, 0, 1240, 700);
// The lowest band that fits: 1054 + 700 = 1754, the page height.
const QRect kBottomBand(0, 1054, 1240, 700);
// A band shown right differs from the expected picture by less than this, a
// band shown 54 rows off by far more.
constexpr double kSamePicture = 2.0;

// Gives an empty region when the file does not load or the rectangle does not fit, so such a
// failure shows up later as a wrong or null picture and not as a crash.
PageRegion regionOf(const QString& path, const QRect& rect) {
    PagePicture picture;
    if (!picture.load(path)) {
        return {};
    }
    return picture.clip(rect).value_or(PageRegion{});
}

// Fills the file with other bytes, keeping its size and modification time.
bool spoilKeepingStamp(const QString& path) {
    // Read before the file is touched, because writing changes it.
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        return false;
    }
    // ReadWrite does not truncate, so size() is still the old length and the junk covers the file
    // exactly.
    const QByteArray junk(file.size(), 'x');
    // The old time is put back only after the write, which would otherwise move it again.
    return file.write(junk) == junk.size() &&
           file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// The file is opened only because setFileTime() needs an open file; its bytes stay as they are.
bool setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(when, QFileDevice::FileModificationTime);
}

}  // namespace

class TestPagePictureDisplay : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(PageImages::write(kPage)); }
    void cleanup() { QFile::remove(kPage); }

    // With nothing shown, before the first show() or after clear(), there is no image and also no
    // whole page to fetch.
    void anEmptyDisplayShowsNothing() {
        PageDisplay display;
        QVERIFY(display.render(kBox).isNull());
        display.show(regionOf(kPage, kTopBand));
        QVERIFY(!display.render(kBox).isNull());
        display.clear();
        QVERIFY(display.render(kBox).isNull());
        QVERIFY(!display.wantsWholePage(kBox));
    }

    // The band is the same picture whether it comes from the first, partial
    // decode or from the page kept afterwards.
    void showsTheBandStretchedToTheBox_data() {
        QTest::addColumn<QRect>("band");
        QTest::addColumn<QSize>("box");
        QTest::newRow("top") << kTopBand << kBox;
        QTest::newRow("middle") << QRect(0, 333, 1240, 700) << kBox;
        QTest::newRow("bottom") << kBottomBand << kBox;
        QTest::newRow("bottom, large box") << kBottomBand << QSize(1430, 1010);
    }
    void showsTheBandStretchedToTheBox() {
        QFETCH(QRect, band);
        QFETCH(QSize, box);
        const QImage expected = PageImages::expected(kPage, band, box);
        // A band at the top is shifted down and the others up, so the shifted band stays on the
        // page: 1054 - 54 = 1000 fits, while 1054 + 54 + 700 = 1808 would pass 1754.
        const QImage offByRows =
            PageImages::expected(kPage, band.translated(0, band.y() ? -54 : 54), box);
        // Guards the test itself: a shift of 54 rows must differ by more than 5 * 2.0 = 10, or the
        // comparisons below could not tell a misplaced band from a right one.
        QVERIFY(PageImages::meanDifference(expected, offByRows) > 5 * kSamePicture);

        PageDisplay display;
        display.show(regionOf(kPage, band));
        // Must come before keepWholePage(), so that this image stems from the partial decode and
        // the later one from the kept page.
        const QImage first = display.render(box);
        QVERIFY(display.wantsWholePage(box));
        display.keepWholePage(box);
        QVERIFY(!display.wantsWholePage(box));
        const QImage kept = display.render(box);

        QCOMPARE(first.size(), box);
        QCOMPARE(kept.size(), box);
        QVERIFY2(PageImages::meanDifference(first, expected) < kSamePicture, "first display");
        QVERIFY2(PageImages::meanDifference(kept, expected) < kSamePicture, "kept page");
    }

    void theWholePictureFillsTheBox() {
        PagePicture picture;
        QVERIFY(picture.load(kPage));
        PageDisplay display;
        display.show(*picture.whole());
        const QImage shown = display.render(kBox);
        QCOMPARE(PageImages::meanDifference(
                     shown,
                     PageImages::expected(kPage, QRect(QPoint(0, 0), PageImages::kPageSize), kBox)),
                 0.0);
        // The region was already the whole page, so rendering it leaves nothing more to keep.
        QVERIFY(!display.wantsWholePage(kBox));
    }

    void bandMovesCopyFromTheKeptPageWithoutReadingTheFile() {
        const QImage expected = PageImages::expected(kPage, kBottomBand, kBox);
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        display.render(kBox);
        display.keepWholePage(kBox);
        // Both this region and the expected picture are made before the file is spoiled, since
        // neither could be read from junk.
        const PageRegion bottom = regionOf(kPage, kBottomBand);
        QVERIFY(spoilKeepingStamp(kPage));

        display.show(bottom);
        // A band of the same unchanged file at the same box size needs no new decode.
        QVERIFY(!display.wantsWholePage(kBox));
        QVERIFY(PageImages::meanDifference(display.render(kBox), expected) < kSamePicture);
    }

    void aPageWrittenAnewIsDecodedAfresh() {
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        display.render(kBox);
        display.keepWholePage(kBox);
        const QDateTime before = QFileInfo(kPage).lastModified();
        QVERIFY(PageImages::write(kPage, PageImages::kPageSize, 1));
        // Both writes may fall within the same tick of the file clock, so the time is moved on by
        // a second to make the new file distinguishable from the old.
        QVERIFY(setModified(kPage, before.addSecs(1)));
        const QImage expected = PageImages::expected(kPage, kTopBand, kBox);

        // The region is taken again after the rewrite; the page kept from the old file must no
        // longer count.
        display.show(regionOf(kPage, kTopBand));
        QVERIFY(display.wantsWholePage(kBox));
        QVERIFY(PageImages::meanDifference(display.render(kBox), expected) < kSamePicture);
    }

    void aNewBoxSizeScalesThePageAfresh() {
        const QSize larger(700, 530);
        PageDisplay display;
        display.show(regionOf(kPage, kBottomBand));
        display.render(kBox);
        display.keepWholePage(kBox);
        // The kept page is scaled for one box size: made for 583 x 442, it does not serve 700 x
        // 530.
        QVERIFY(display.wantsWholePage(larger));
        const QImage shown = display.render(larger);
        QCOMPARE(shown.size(), larger);
        QVERIFY(PageImages::meanDifference(
                    shown, PageImages::expected(kPage, kBottomBand, larger)) < kSamePicture);
    }

    void aPageThatNoLongerDecodesLeavesTheBoxEmpty() {
        PageDisplay display;
        display.show(regionOf(kPage, kTopBand));
        // Removed after show() but before the first render(), so the decode itself is what fails.
        QVERIFY(QFile::remove(kPage));
        QVERIFY(display.render(kBox).isNull());
        display.keepWholePage(kBox);
        // A failed attempt counts as done. Were the page still wanted, a caller that asks after
        // each painting would try again without end.
        QVERIFY(!display.wantsWholePage(kBox));
        QVERIFY(display.render(kBox).isNull());
    }

    // Once a new page has been painted, the box keeps the whole page as soon as
    // the event loop runs; the next band comes from it.
    void theBoxKeepsTheWholePageAfterPainting() {
        PageBox box;
        box.resize(kBox);
        const QImage bottom = PageImages::expected(kPage, kBottomBand, kBox);
        const PageRegion bottomBand = regionOf(kPage, kBottomBand);
        QVERIFY(box.loadPicture(kPage));
        box.setPicture(regionOf(kPage, kTopBand));
        // grab() paints the widget at once, without it being on screen, and this painting is what
        // makes the whole page due.
        QVERIFY(PageImages::meanDifference(box.grab().toImage(),
                                           PageImages::expected(kPage, kTopBand, kBox)) <
                kSamePicture);
        // Has to run before the file is spoiled: the page is read and kept here, not during the
        // painting.
        QCoreApplication::processEvents();
        QVERIFY(spoilKeepingStamp(kPage));

        box.setPicture(bottomBand);
        QVERIFY(PageImages::meanDifference(box.grab().toImage(), bottom) < kSamePicture);
    }

    // A failed load leaves the current picture in place, and after clear() it leaves the box
    // empty.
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
};

PAGINORA_TEST_MAIN(TestPagePictureDisplay)
#include "tst_pagepicturedisplay.moc"
