/*
 * Drives the reader window as a user would and compares what its page box paints with the same
 * band scaled straight from the page file. Pages come from files in the page folder or from a site
 * the tests start, which logs requests and can be told to fail or delay. A test prepares files,
 * faults and state, shows dati(), then turns pages with turnTo(), which waits for downloads.
 * shown() waits for the picture's decoding, while settle() waits until the box has no background
 * work left. Window, application state, files and site are shared, so init() and cleanup() restore
 * them around every test.
 */
#include "PageRenderer.h"
#include "PublisherSite.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "display/PageBox.h"
#include "display/PagePicture.h"
#include "forms/FormWidget.h"
#include "forms/ScrollBarStyle.h"
#include "forms/Twips.h"
#include "layout/clsResize.h"
#include "library/BookCatalogue.h"
#include "net/HttpClient.h"
#include "support/CataloguePages.h"
#include "support/Downloads.h"
#include "support/PageImages.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QWheelEvent>

namespace {

// Row 1 of the catalogue: opening pages 0 to 18, pages 0 to 359.
const BookEntry& book() {
    return BookCatalogue::builtInRows()[0];
}

// Follows the book's title in the window title; the page number, itself preceded by a blank, comes
// next.
const QString kTitleTail = QStringLiteral(" - romanzo di Morvani (pag.");
// Largest mean difference at which two pictures count as the same. It leaves room for small
// differences of scaling and decoding, so equality of pixels is not asked for.
constexpr double kSamePicture = 2.0;

// The bare file name, relative to the current folder; enough for writing and reading fixtures, but
// not equal to the path the reader keeps.
QString pageFile(int page) {
    return CataloguePages::pageFile(book(), page);
}

// The page's file as the reader names it: its full path.
QString pageFolderFile(int page) {
    return Installation::pageFolderFile(pageFile(page));
}

// Turns the reader to `page` as its page bar does, and waits for a download
// it needs to end; false when it did not.
bool turnTo(int page) {
    // Setting the value the bar already has signals nothing, so a turn to the page shown does not
    // load it again.
    dati().VScroll2()->setValue(page);
    return Downloads::settle();
}

QString bookPageRequest(int page) {
    return CataloguePages::bookPageRequest(book(), page);
}

void openBook(const BookEntry& entry) {
    SetCurrentBook(entry);
    InitAppTexts();
}

// What the box shows once the picture set last is decoded: until then it shows
// the one before.
QImage shown() {
    // A null image stands for a picture that was not ready in time; no older picture is passed off
    // as the current one.
    if (!QTest::qWaitFor([] { return dati().Image1()->isPictureReady(); })) {
        return QImage();
    }
    // Grabs the widget as painted, in device pixels, so its size is that of deviceBox() and not
    // the box's logical size.
    return dati().Image1()->grab().toImage();
}

// The box's size in the pixels of its screen.
QSize deviceBox() {
    const PageBox* box = dati().Image1();
    // Rounds because the ratio may be fractional: 521 logical pixels at 1.25 are 651.25, hence
    // 651.
    return QSize(qRound(box->width() * box->devicePixelRatioF()),
                 qRound(box->height() * box->devicePixelRatioF()));
}

// Gives `target` the focus as a user does: Tab from the control that has it.
bool tabTo(QWidget* target) {
    // The window has 13 controls that take Tab, so 20 presses go round once with some to spare; a
    // target that refuses the focus ends the loop instead of hanging it.
    for (int presses = 0; presses < 20 && QApplication::focusWidget() != target; ++presses) {
        QWidget* focused = QApplication::focusWidget();
        // With no focused control the first Tab goes to the window itself.
        QTest::keyClick(focused ? focused : target->window(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

// What the box should show with the band bar at `top`: 700 rows of the full width of 1240, scaled
// to the screen's pixels. A page has 1754 rows, so the lowest band starts at 1754 - 700 = 1054.
QImage expectedBand(const QString& path, int top) {
    return PageImages::expected(path, QRect(0, top, 1240, 700), deviceBox());
}

// What the event loop does between two actions of the user: unloaded windows
// go, the window paints, the whole page it painted and its neighbours are
// decoded in the background and kept, and the window paints again.
void settle() {
    // Deferred deletions are sent explicitly, since processEvents() may leave them waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    // cleanup() calls this after unloading, when there is no page box to wait for.
    if (dati().isLoaded()) {
        QVERIFY(QTest::qWaitFor([] { return dati().Image1()->isIdle(); }));
    }
    // The repaint asked for by the last finished decode is delivered here; a grab afterwards shows
    // the kept page.
    QCoreApplication::processEvents();
}

// The box's picture as the window paints it once its band is decoded; a null
// image when it never is.
QImage paintedPicture() {
    return QTest::qWaitFor([] { return dati().Image1()->isPictureReady(); }) ? shown() : QImage();
}

}  // namespace

// Unlike a fixture that opens the window itself, init() leaves showing to each test, because
// several change files, state or faults first and the reader takes them in when it is shown.
class TestDati : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(site_.start());
        QSettings ini(Installation::pageFolderFile(QStringLiteral("paginora.ini")),
                      QSettings::IniFormat);
        ini.setValue(QStringLiteral("site/base"), site_.baseUrl());
        ini.setValue(QStringLiteral("site/timeout"), 10);
        // Written out before readSettings() reads the same file; until then the settings may exist
        // only in memory.
        ini.sync();
        Installation::readSettings();
        // Every opening page is the same picture, encoded once.
        const QString fixture = QStringLiteral("fixture.jpg.part");
        QVERIFY(PageImages::write(fixture));
        pageBytes_ = TestFiles::read(fixture);
        // The fixture's name does not end in .jpg, so cleanup() would not delete it.
        QVERIFY(QFile::remove(fixture));
    }
    void cleanupTestCase() { site_.stop(); }

    void init() {
        // Starts from an empty state, so that a page count or book left by the test before has no
        // effect on this one.
        appState() = AppState{};
        InitAppTexts();
        openBook(book());
        // Pages 0 to 18 inclusive, as OpeningPages is the last such page. Page 19 has no file
        // unless a test writes or downloads it.
        for (int page = 0; page <= book().OpeningPages; ++page) {
            QVERIFY(TestFiles::write(pageFile(page), pageBytes_));
        }
        // A fault set by one test would otherwise still drop or delay the same page in the next.
        site_.clearFaults();
        site_.clearRequests();
    }
    void cleanup() {
        // Windows are unloaded and their deletions delivered before the page files go, so no
        // reader is left working on a deleted page.
        UnloadAllWindows();
        frmSplash().unload();
        settle();
        for (const QString& name : QDir().entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
            QFile::remove(name);
        }
    }

    // ---- layout -------------------------------------------------------------

    void controlsAreLaidOutAsDesigned_data() {
        // One row for each visible control: object name, caption, tool tip and designed rectangle.
        // The rectangle is in twips, 1440 to the inch, so at 96 dots per inch 15 twips make a
        // pixel and a 255-twip button is 17 pixels wide.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QRectF>("design");
        const QString store =
            QStringLiteral("memorizza la pagina corrente con il segnalibro n. %1");
        const QString recall =
            QStringLiteral("richiama la pagina memorizzata con il segnalibro n. %1");
        QTest::newRow("Image1") << "Image1" << QString() << QString()
                                << QRectF(120, 120, 7815, 6135);
        QTest::newRow("seg(1)") << "seg(1)"
                                << "s1" << store.arg(1) << QRectF(8040, 120, 255, 255);
        QTest::newRow("seg(2)") << "seg(2)"
                                << "s2" << store.arg(2) << QRectF(8040, 360, 255, 255);
        QTest::newRow("rich(1)") << "rich(1)"
                                 << "r1" << recall.arg(1) << QRectF(8280, 120, 255, 255);
        QTest::newRow("rich(2)") << "rich(2)"
                                 << "r2" << recall.arg(2) << QRectF(8280, 360, 255, 255);
        QTest::newRow("seg(3)") << "seg(3)"
                                << "s3" << store.arg(3) << QRectF(8040, 600, 255, 255);
        QTest::newRow("seg(4)") << "seg(4)"
                                << "s4" << store.arg(4) << QRectF(8040, 840, 255, 255);
        QTest::newRow("rich(3)") << "rich(3)"
                                 << "r3" << recall.arg(3) << QRectF(8280, 600, 255, 255);
        QTest::newRow("rich(4)") << "rich(4)"
                                 << "r4" << recall.arg(4) << QRectF(8280, 840, 255, 255);
        QTest::newRow("VScroll") << "VScroll" << QString() << QString()
                                 << QRectF(8040, 1080, 255, 4095);
        QTest::newRow("VScroll2") << "VScroll2" << QString() << QString()
                                  << QRectF(8280, 1080, 255, 4095);
        QTest::newRow("indietro") << "indietro"
                                  << "&menu" << QString() << QRectF(8040, 5520, 495, 375);
        QTest::newRow("esci") << "esci"
                              << "&E&SCI"
                              << "clicca per uscire dall'applicazione"
                              << QRectF(8040, 5880, 495, 375);
    }
    // Positions are checked after the load's resizing: the design rectangle
    // times the client area's growth.
    void controlsAreLaidOutAsDesigned() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, toolTip);
        QFETCH(QRectF, design);
        dati().show();
        // Looks the control up by object name, parentheses included; a renamed control fails here
        // and not in the geometry.
        auto* control = dati().widget()->findChild<QWidget*>(name);
        QVERIFY(control);
        // Only push buttons have a caption; for the page box and the bars that column is empty and
        // not checked.
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), caption);
        }
        QCOMPARE(control->toolTip(), toolTip);
        // The growth in each direction, from a designed client area of 8580 by 6315 twips. With a
        // client width of 9438, fx is 1.1 and a control designed at 8040 must stand at 8844.
        const double fx = dati().ScaleWidth() / 8580.0;
        const double fy = dati().ScaleHeight() / 6315.0;
        const QRectF twips = twipsGeometry(control);
        // Half a twip is a small fraction of a pixel, so a position rounded to whole pixels before
        // the conversion would usually fail.
        QVERIFY2(qAbs(twips.x() - design.x() * fx) < 0.5, qPrintable(QString::number(twips.x())));
        QVERIFY(qAbs(twips.y() - design.y() * fy) < 0.5);
        QVERIFY(qAbs(twips.width() - design.width() * fx) < 0.5);
        QVERIFY(qAbs(twips.height() - design.height() * fy) < 0.5);
    }

    void theControlCollectionIncludesTheHiddenComponents() {
        // Loading is enough: the collection is complete before the window has been shown.
        dati().load();
        QStringList names;
        for (const QObject* control : dati().controls()) {
            names << control->objectName();
        }
        // The order is part of the check. rich(1) and rich(2) come before seg(3), and the two
        // components without a place on the window close the list.
        QCOMPARE(names, QStringList({"Image1", "seg(1)", "seg(2)", "rich(1)", "rich(2)", "seg(3)",
                                     "seg(4)", "rich(3)", "rich(4)", "VScroll", "VScroll2",
                                     "indietro", "esci", "PictureClip1", "Inet1"}));
        Dati& d = dati();
        // The names alone would not prove it: each accessor must return the very object that
        // stands in the collection.
        QCOMPARE(d.controls(),
                 QList<QObject*>({d.Image1(), d.seg(1), d.seg(2), d.rich(1), d.rich(2), d.seg(3),
                                  d.seg(4), d.rich(3), d.rich(4), d.VScroll(), d.VScroll2(),
                                  d.indietro(), d.esci(), d.PictureClip1(), d.Inet1()}));
    }

    void tabOrderFollowsTheLayout() {
        dati().show();
        QStringList order;
        QWidget* w = dati().Image1();
        // The focus chain is a ring, so the walk ends on coming back to the page box. The test is
        // at the bottom because start and end are the same widget.
        do {
            // The chain also holds widgets that Tab passes over, such as containers; those are
            // left out.
            if (w->focusPolicy() & Qt::TabFocus) {
                order << w->objectName();
            }
            w = w->nextInFocusChain();
        } while (w != dati().Image1());
        // The page box first, as it is first in the window's layout: the page
        // is the document a screen reader's user lands on.
        QCOMPARE(order, QStringList({"Image1", "seg(1)", "seg(2)", "rich(1)", "rich(2)", "seg(3)",
                                     "seg(4)", "rich(3)", "rich(4)", "VScroll", "VScroll2",
                                     "indietro", "esci"}));
    }

    void scrollBarLimits() {
        dati().show();
        const QScrollBar* band = dati().VScroll();
        const QScrollBar* page = dati().VScroll2();
        // Order of the values: minimum, maximum, single step, page step. 1054 is the first row of
        // the lowest band (1754 rows less the 700 shown), and 359 is the last page.
        QCOMPARE(
            QList<int>({band->minimum(), band->maximum(), band->singleStep(), band->pageStep()}),
            QList<int>({0, 1054, 40, 120}));
        QCOMPARE(
            QList<int>({page->minimum(), page->maximum(), page->singleStep(), page->pageStep()}),
            QList<int>({0, 359, 1, 5}));
        // Both in the classic Windows look, with plain page areas.
        QVERIFY(qobject_cast<const ScrollBarStyle*>(band->style()));
        QVERIFY(qobject_cast<const ScrollBarStyle*>(page->style()));
    }

    void theOuterSizeIsFixed() {
        dati().show();
        // In twips, borders included: at 96 dots per inch 640 by 455 pixels.
        QCOMPARE(dati().Width(), 9600.0);
        QCOMPARE(dati().Height(), 6825.0);
        QVERIFY(dati().resizer());
    }

    // ---- page display -------------------------------------------------------

    void opensOnPageZeroWithTheBandAtTheTop() {
        dati().show();
        QCOMPARE(dati().widget()->windowTitle(),
                 book().Title + kTitleTail + QStringLiteral(" 0 di  359)"));
        QCOMPARE(dati().pageState().PagePath, pageFolderFile(0));
        QCOMPARE(dati().pageState().CurrentPage, qint16(0));
        QVERIFY(PageImages::meanDifference(shown(), expectedBand(pageFile(0), 0)) < kSamePicture);
        // Page 0 is an opening page and has its file, so showing the reader asks the site for
        // nothing.
        QVERIFY(site_.requestLog().isEmpty());
    }

    void theBandAtItsLowestShowsTheLastRows() {
        dati().show();
        QVERIFY(turnTo(7));
        dati().VScroll()->setValue(1054);
        const QImage bottom = expectedBand(pageFile(7), 1054);
        QVERIFY(PageImages::meanDifference(shown(), bottom) < kSamePicture);
        // The band 54 rows higher must be clearly different, above 10 where 2 counts as the same;
        // otherwise the check before it could pass for a wrong band.
        QVERIFY(PageImages::meanDifference(shown(), expectedBand(pageFile(7), 1000)) >
                5 * kSamePicture);
        settle();  // now from the kept page
        QVERIFY(PageImages::meanDifference(shown(), bottom) < kSamePicture);
    }

    // Page 18 is the last opening page and page 19 the first one downloaded. The visits 18, 19,
    // 18, 19 must leave two requests, both for 19: the file kept from the first visit does not
    // spare the second.
    void theLastOpeningPageIsNotDownloadedTheNextOneIsAtEveryVisit() {
        dati().show();
        QVERIFY(turnTo(18));
        QVERIFY(site_.requestLog().isEmpty());
        QVERIFY(turnTo(19));
        QVERIFY(turnTo(18));
        QVERIFY(turnTo(19));
        QCOMPARE(site_.requestLog(), QStringList({bookPageRequest(19), bookPageRequest(19)}));

        const QString stored = Installation::pageFolderFile(pageFile(19));
        QFile file(stored);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The stored file holds the site's bytes unchanged, not a picture encoded again.
        QCOMPARE(file.readAll(), site_.pageImage(1, 19));
        QCOMPARE(dati().pageState().PagePath, stored);
        QCOMPARE(dati().pageState().PageFetched, qint16(0));
        QCOMPARE(dati().widget()->windowTitle(),
                 book().Title + kTitleTail + QStringLiteral(" 19 di  359)"));
        settle();
        QVERIFY(PageImages::meanDifference(shown(), expectedBand(stored, 0)) < kSamePicture);
    }

    void aPageChangeBringsTheBandToTheTop() {
        dati().show();
        // Moved away from the top first, so that the zero below is the page change's doing.
        dati().VScroll()->setValue(500);
        QVERIFY(turnTo(3));
        QCOMPARE(dati().VScroll()->value(), 0);
        QVERIFY(PageImages::meanDifference(shown(), expectedBand(pageFile(3), 0)) < kSamePicture);
    }

    void bandMovesNeverDownload() {
        dati().show();
        QVERIFY(turnTo(25));
        settle();
        // Page 25 lies after the opening pages, so the turn to it was logged; only the band moves
        // may count from here.
        site_.clearRequests();
        // Goes to both ends and stops at 333, a value that is no multiple of the bar's step of 40.
        for (int top : {40, 1054, 0, 333}) {
            dati().VScroll()->setValue(top);
        }
        QVERIFY(site_.requestLog().isEmpty());
        QCOMPARE(dati().pageState().PagePath, pageFolderFile(25));
        QVERIFY(PageImages::meanDifference(
                    shown(), expectedBand(Installation::pageFolderFile(pageFile(25)), 333)) <
                kSamePicture);
    }

    void aFailedDownloadShowsTheCachedCopy() {
        // The copy left by an earlier visit, in place before the site is made to drop the
        // connection for page 30.
        QVERIFY(PageImages::write(pageFile(30)));
        site_.addFault(*SiteFault::parse(QStringLiteral("drop,pages=30")));
        dati().show();
        QVERIFY(turnTo(30));
        const QStringList requests = site_.requestLog();
        QVERIFY(!requests.isEmpty());
        // Filtering must remove nothing: every request was for page 30. The number of tries is
        // left open, but there has to be at least one.
        QCOMPARE(requests.filter(bookPageRequest(30)), requests);
        QCOMPARE(dati().pageState().PagePath, pageFolderFile(30));
        QVERIFY(PageImages::meanDifference(shown(), expectedBand(pageFile(30), 0)) < kSamePicture);
    }

    void aBookWithOnePageCannotTurn() {
        // PageCount is the number of the last page, so 0 means a book with page 0 alone. Set
        // before show(), which gives the page bar its maximum.
        appState().PageCount = 0;
        dati().show();
        QCOMPARE(dati().VScroll2()->maximum(), 0);
        // The key reaches the reader but the bar has nowhere to go, so the value stays 0 and the
        // title keeps its page.
        QTest::keyClick(dati().esci(), Qt::Key_PageDown);
        QCOMPARE(dati().VScroll2()->value(), 0);
        QVERIFY(dati().widget()->windowTitle().endsWith(QStringLiteral("(pag. 0 di  0)")));
    }

    void theReaderBeforeAnyBook() {
        // Undoes the book that init() set. The title then starts with its tail and the file name
        // with the blank before the page number; there is no such file, so the box stays empty.
        appState() = AppState{};
        InitAppTexts();
        dati().show();
        QCOMPARE(dati().widget()->windowTitle(), kTitleTail + QStringLiteral(" 0 di  0)"));
        QCOMPARE(dati().pageState().PagePath,
                 Installation::pageFolderFile(QStringLiteral(" 0.jpg")));
        QVERIFY(dati().Image1()->shownImage().isNull());
        QCOMPARE(dati().VScroll2()->maximum(), 0);
        QVERIFY(site_.requestLog().isEmpty());
    }

    void unloadingAndShowingAgainReturnsToPageZero() {
        dati().show();
        QVERIFY(turnTo(5));
        dati().VScroll()->setValue(200);
        dati().unload();
        settle();
        // The resizer lives from load to unload, while the page state outlasts the unload and
        // still says 5. It is the next show() that sets it back to page 0.
        QVERIFY(!dati().resizer());
        QCOMPARE(dati().pageState().CurrentPage, qint16(5));
        dati().show();
        QCOMPARE(dati().pageState().CurrentPage, qint16(0));
        QCOMPARE(dati().VScroll()->value(), 0);
        QCOMPARE(dati().pageState().PagePath, pageFolderFile(0));
        QVERIFY(PageImages::meanDifference(shown(), expectedBand(pageFile(0), 0)) < kSamePicture);
    }

    // ---- background decoding ------------------------------------------------

    // The box is drawn at the pixels of its screen: on a high-density screen a
    // page of text is closer to its band scaled straight to the screen's pixels
    // than to one scaled to the box's logical pixels and enlarged.
    void theBoxShowsAPageOfTextAtTheScreensResolution() {
        // A page of text has fine detail, which shows the loss from scaling twice far better than
        // a smooth picture would.
        QVERIFY(TestFiles::write(pageFile(2), RenderPageJpeg(book(), 2)));
        dati().show();
        QVERIFY(turnTo(2));
        settle();
        const QImage picture = shown();
        const QImage sharp = expectedBand(pageFile(2), 0);
        QCOMPARE(picture.size(), deviceBox());
        QVERIFY(PageImages::meanDifference(picture, sharp) < kSamePicture);
        // At a ratio of 1 both ways of scaling give the same size, and there is nothing to tell
        // apart.
        if (dati().Image1()->devicePixelRatioF() > 1.0) {
            const QImage enlarged =
                PageImages::expected(pageFile(2), QRect(0, 0, 1240, 700), dati().Image1()->size())
                    .scaled(deviceBox(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            // Being a little closer is not enough: the box must differ from the sharp band by less
            // than half of what it differs from the enlarged one.
            QVERIFY(PageImages::meanDifference(picture, sharp) <
                    PageImages::meanDifference(picture, enlarged) / 2);
        }
    }

    // The next page, decoded ahead, shows at once, smoothly scaled; one whose
    // file was written anew after it was decoded ahead shows the new file.
    void aTurnToAPageDecodedAheadShowsItsFileAsItIsNow_data() {
        QTest::addColumn<bool>("writtenAnew");
        QTest::newRow("unchanged") << false;
        QTest::newRow("written anew") << true;
    }
    void aTurnToAPageDecodedAheadShowsItsFileAsItIsNow() {
        QFETCH(bool, writtenAnew);
        // Pages 3 and 4 get different texts, since the shared fixture would make a wrong page look
        // right.
        for (int page : {3, 4}) {
            QVERIFY(TestFiles::write(pageFile(page), RenderPageJpeg(book(), page)));
        }
        dati().show();
        QVERIFY(turnTo(3));
        settle();
        // The page shown and its two neighbours, 2, 3 and 4: page 4 is decoded before the turn to
        // it.
        QCOMPARE(dati().Image1()->keptPages(), 3);
        if (writtenAnew) {
            const QDateTime before = QFileInfo(pageFile(4)).lastModified();
            // Puts the picture of page 14 in the file of page 4, so the picture decoded ahead is
            // now the wrong one.
            QVERIFY(TestFiles::write(pageFile(4), RenderPageJpeg(book(), 14)));
            QFile file(pageFile(4));
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Moves the file's time a full second on. Both writes can fall within the same tick of
            // a coarse file clock, and then the time would not show the change.
            QVERIFY(file.setFileTime(before.addSecs(1), QFileDevice::FileModificationTime));
        }
        // Taken from the file as it is now, after any rewriting, so it is page 14's picture in the
        // second row.
        const QImage expected = expectedBand(pageFile(4), 0);
        QVERIFY(turnTo(4));
        // Measured before settle(), to catch what shows at once and not what the background work
        // brings later.
        const double first = PageImages::meanDifference(shown(), expected);
        if (writtenAnew) {
            // A new file is first shown from its band, decoded by itself.
            QVERIFY(first < PageImages::meanDifference(shown(), expectedBand(pageFile(3), 0)));
        } else {
            QVERIFY(first < kSamePicture);
        }
        settle();
        QVERIFY(PageImages::meanDifference(shown(), expected) < kSamePicture);
    }

    // Turning on while the page just shown is decoded in the background, its
    // band or its whole page: its picture never takes the place of the page
    // turned to.
    void aTurnDuringABackgroundDecodeShowsThePageTurnedTo_data() {
        QTest::addColumn<bool>("wholePage");
        QTest::newRow("during the band's decode") << false;
        QTest::newRow("during the whole page's decode") << true;
    }
    void aTurnDuringABackgroundDecodeShowsThePageTurnedTo() {
        QFETCH(bool, wholePage);
        // Page 9 must not look like page 5, or a late picture of page 5 in its place would go
        // unnoticed.
        QVERIFY(PageImages::write(pageFile(9), PageImages::kPageSize, 1));
        dati().show();
        settle();
        QVERIFY(turnTo(5));
        // Lets the window paint page 5, which sets its decoding going; without this the next turn
        // would come before there was anything to interrupt.
        QCoreApplication::processEvents();
        if (wholePage) {
            // Once the band has been painted the decoding of the whole page follows, so the turn
            // below meets that stage instead.
            QVERIFY(PageImages::meanDifference(paintedPicture(), expectedBand(pageFile(5), 0)) <
                    kSamePicture);
        }
        QVERIFY(turnTo(9));
        // Any late result of page 5 has arrived by now, so the picture checked below is the final
        // one.
        settle();
        QCOMPARE(dati().pageState().CurrentPage, qint16(9));
        QVERIFY(PageImages::meanDifference(shown(), expectedBand(pageFile(9), 0)) < kSamePicture);
        QVERIFY(dati().Image1()->keptPages() <= 3);
    }

    // A page after the opening pages is downloaded at every visit; when the
    // download brings the bytes decoded ahead, the picture decoded ahead shows
    // at once, otherwise the download's picture shows.
    void aDownloadedPageShowsThePictureDecodedAheadOnlyForTheSameBytes_data() {
        QTest::addColumn<bool>("sameBytes");
        QTest::newRow("same bytes") << true;
        QTest::newRow("other bytes") << false;
    }
    void aDownloadedPageShowsThePictureDecodedAheadOnlyForTheSameBytes() {
        QFETCH(bool, sameBytes);
        const QString stored = Installation::pageFolderFile(pageFile(20));
        // Page 20 already has a file before its download: the site's own bytes, or a valid picture
        // of another page.
        QVERIFY(TestFiles::write(stored,
                                 sameBytes ? site_.pageImage(1, 20) : RenderPageJpeg(book(), 7)));
        dati().show();
        QVERIFY(turnTo(19));
        // While page 19 is shown its neighbours 18 and 20 are decoded from the files on disk,
        // which makes three kept pages.
        settle();
        QCOMPARE(dati().Image1()->keptPages(), 3);
        site_.clearRequests();

        QVERIFY(turnTo(20));
        // One request in both rows: a picture decoded ahead saves the decoding, not the download.
        QCOMPARE(site_.requestLog(), QStringList{bookPageRequest(20)});
        const QImage expected = expectedBand(stored, 0);
        // With other bytes the first picture may still be a coarser one, so that row is checked
        // only after settle().
        if (sameBytes) {
            QVERIFY(PageImages::meanDifference(shown(), expected) < kSamePicture);
        }
        settle();
        QVERIFY(PageImages::meanDifference(shown(), expected) < kSamePicture);
    }

    // A cache that forgot to drop pages would pass three at the third or fourth turn; going
    // through all the opening pages also shows that the limit holds later on.
    void memoryStaysBoundedOverManyTurns() {
        dati().show();
        for (int page = 1; page <= 18; ++page) {
            QVERIFY(turnTo(page));
            settle();
            QVERIFY(dati().Image1()->keptPages() <= 3);
        }
    }

    // ---- failures -----------------------------------------------------------

    void whatIsNoPictureLeavesTheBoxEmptyUnderTheRightTitle_data() {
        QTest::addColumn<QByteArray>("bytes");
        // A null array means that no file is written, unlike an array that is empty but not null.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("<html>404</html>");
    }
    void whatIsNoPictureLeavesTheBoxEmptyUnderTheRightTitle() {
        QFETCH(QByteArray, bytes);
        QFile::remove(pageFile(4));
        if (!bytes.isNull()) {
            // The file object closes at the end of this block, so its bytes are on disk before the
            // reader opens the page.
            QFile file(pageFile(4));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        dati().show();
        QVERIFY(turnTo(4));
        // The title follows the page chosen, whether or not its picture could be read.
        QCOMPARE(dati().widget()->windowTitle(),
                 book().Title + kTitleTail + QStringLiteral(" 4 di  359)"));
        QVERIFY(dati().Image1()->shownImage().isNull());
        // Selecting the page again retries.
        QVERIFY(PageImages::write(pageFile(4)));
        // Moves the band because the page bar already stands at 4, where setting it again would
        // signal nothing.
        dati().VScroll()->setValue(40);
        QVERIFY(PageImages::meanDifference(shown(), expectedBand(pageFile(4), 40)) < kSamePicture);
    }

    void aBandOutsideThePictureLeavesTheWholePage_data() {
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<int>("top");
        // A band from row 1054 needs 1054 + 700 = 1754 rows, and this picture has 1500. The other
        // row fails by width: 1000 where the band takes 1240. In both the whole picture is fitted
        // to the box.
        QTest::newRow("short page, band at the bottom") << QSize(1240, 1500) << 1054;
        QTest::newRow("narrow page, band at the top") << QSize(1000, 1754) << 0;
    }
    void aBandOutsideThePictureLeavesTheWholePage() {
        QFETCH(QSize, pictureSize);
        QFETCH(int, top);
        QVERIFY(PageImages::write(pageFile(6), pictureSize));
        dati().show();
        QVERIFY(turnTo(6));
        // For the row with top 0 the bar is already there; the turn to the page has shown the
        // picture.
        dati().VScroll()->setValue(top);
        QVERIFY(PageImages::meanDifference(
                    shown(), PageImages::expected(pageFile(6), QRect(QPoint(0, 0), pictureSize),
                                                  deviceBox())) < kSamePicture);
    }

    // A close that comes while the page is downloaded (posted now, delivered
    // while the download waits) is dropped; the page change ends normally.
    void theCloseBoxWaitsForADownload() {
        site_.addFault(*SiteFault::parse(QStringLiteral("delay=300,pages=19")));
        dati().show();
        // Posted, not sent: the event stays queued until the download's wait runs the event loop,
        // which puts the close in the middle of the page change. The queue owns the event and
        // deletes it.
        QCoreApplication::postEvent(dati().widget(), new QCloseEvent);
        QVERIFY(turnTo(19));
        QVERIFY(dati().isLoaded());
        QCOMPARE(dati().pageState().CurrentPage, qint16(19));
        QCOMPARE(site_.requestLog(), QStringList{bookPageRequest(19)});
        // Gives a close that was only put off the chance to arrive; the window must still be
        // loaded afterwards.
        settle();
        QVERIFY(dati().isLoaded());
        QVERIFY(PageImages::meanDifference(
                    shown(), expectedBand(Installation::pageFolderFile(pageFile(19)), 0)) <
                kSamePicture);
        // With no download running the same close unloads the reader, so the refusal above was due
        // to the download.
        dati().widget()->close();
        QVERIFY(!dati().isLoaded());
    }

    // ---- keys, wheel, buttons -----------------------------------------------

    // With the focus on a button; a focused scroll bar keeps its own keys.
    void keysTurnPagesAndMoveTheBandFromAnyButton_data() {
        QTest::addColumn<QString>("focus");
        QTest::newRow("store button") << "seg(2)";
        QTest::newRow("menu button") << "indietro";
        QTest::newRow("exit button") << "esci";
    }
    void keysTurnPagesAndMoveTheBandFromAnyButton() {
        QFETCH(QString, focus);
        dati().show();
        // Focus moves only within an active window, so the Tab presses have to wait for it.
        QVERIFY(QTest::qWaitForWindowActive(dati().widget()));
        QWidget* target = dati().widget()->findChild<QWidget*>(focus);
        QVERIFY(tabTo(target));
        // Two presses reach page 2. Two Downs then move the band by 2 x 40 = 80 and one Up brings
        // it back to 40, so the band is off the top when PageUp goes to page 1 and has to reset it
        // to 0.
        QTest::keyClick(target, Qt::Key_PageDown);
        QTest::keyClick(target, Qt::Key_PageDown);
        QCOMPARE(dati().VScroll2()->value(), 2);
        QTest::keyClick(target, Qt::Key_Down);
        QTest::keyClick(target, Qt::Key_Down);
        QCOMPARE(dati().VScroll()->value(), 80);
        QTest::keyClick(target, Qt::Key_Up);
        QCOMPARE(dati().VScroll()->value(), 40);
        QTest::keyClick(target, Qt::Key_PageUp);
        QCOMPARE(dati().VScroll2()->value(), 1);
        QCOMPARE(dati().VScroll()->value(), 0);
        QCOMPARE(dati().pageState().CurrentPage, qint16(1));
    }

    void theWheelOverThePageMovesTheBand() {
        dati().show();
        PageBox* box = dati().Image1();
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        // An angle of -120 is one notch of a common wheel, turned towards the user. The position
        // lies in the middle of the page box.
        QWheelEvent down(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(box, &down);
        // How far a notch goes depends on the system's wheel setting, so the distance is read back
        // and used for the expected band instead of being fixed here.
        const int moved = dati().VScroll()->value();
        QVERIFY(moved > 0);
        QVERIFY(PageImages::meanDifference(shown(), expectedBand(pageFile(0), moved)) <
                kSamePicture);
        QWheelEvent up(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        // The same notch the other way must undo the first exactly.
        QCoreApplication::sendEvent(box, &up);
        QCOMPARE(dati().VScroll()->value(), 0);
    }

    void menuLeavesForTheLibrary() {
        // The title screen is opened first, so that its being unloaded afterwards says something.
        frmSplash().show();
        dati().show();
        dati().indietro()->click();
        QVERIFY(!dati().isLoaded());
        QVERIFY(!frmSplash().isLoaded());
        QVERIFY(menu().isLoaded());
        QVERIFY(menu().widget()->isVisible());
    }

    void exitReturnsToTheTitleScreen() {
        dati().show();
        dati().esci()->click();
        // Leaving by this button unloads the reader and shows the title screen, whose label must
        // carry the closing text rather than the one it opens with.
        QVERIFY(!dati().isLoaded());
        QVERIFY(frmSplash().widget()->isVisible());
        QCOMPARE(frmSplash().label(2)->text(), QStringLiteral("       elaborazione eseguita per"));
    }

private:
    // Shared by all the tests, from initTestCase() to cleanupTestCase(); init() clears its faults
    // and its log.
    PublisherSite site_;
    QByteArray pageBytes_;
};

// The class has Q_OBJECT and is declared in a source file, so the generated moc code is included
// after it, where the full class is known.
PAGINORA_TEST_MAIN(TestDati)
#include "tst_dati.moc"
