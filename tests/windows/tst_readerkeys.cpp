/*
 * Drives the reader window with simulated key presses and checks where its page and band stand,
 * which picture it shows and what it asked of the site. A typical test places the reader with
 * showAt(), clears the request log in site_ so that the opening's own requests don't count,
 * presses a key, waits until no download is awaited and then compares. The waiting matters,
 * because a key pressed during a download is refused and would be lost. cleanup() runs after each
 * data row and removes windows, site faults, bookmarks and the resume file, so that a row starts
 * from what it sets up itself.
 */
#include "PublisherSite.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "app/ReaderSettings.h"
#include "display/NightPicture.h"
#include "display/PageBox.h"
#include "forms/BusyState.h"
#include "forms/FormWidget.h"
#include "library/BookCatalogue.h"
#include "pages/ResumeFile.h"
#include "reader/BookmarkFile.h"
#include "support/BoxPicture.h"
#include "support/CataloguePages.h"
#include "support/PageImages.h"
#include "support/ReaderBook.h"
#include "support/SiteTestSupport.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/FrmSplash.h"
#include "windows/KeyHelp.h"
#include "windows/Menu.h"
#include "windows/WindowFlow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>

namespace {

using ReaderBook::book;
using ReaderBook::kLastBand;
using ReaderBook::kPageChangeEndsMs;
using ReaderBook::pageFile;
using ReaderBook::readerName;
using ReaderBook::settled;
using ReaderBook::showAt;

using Keys = QList<QKeyCombination>;
using Pages = QList<int>;

// Order and repeats are kept, since the result is compared with the whole request log: {40, 40}
// gives the same request twice, and an empty list means that nothing may have been asked.
QStringList requestsFor(const Pages& pages) {
    QStringList requests;
    for (const int page : pages) {
        requests << CataloguePages::bookPageRequest(book(), page);
    }
    return requests;
}

// Until no download is awaited.
bool settledWindows() {
    // Gives true at once when nothing is being downloaded, and false when the time runs out. It
    // fails no test by itself, so callers wrap it in QVERIFY.
    return QTest::qWaitFor([] { return !BusyState::instance().isBusy(); }, kPageChangeEndsMs);
}

// Sends the keys one by one to the widget that has the focus, or to the reader's window when none
// has it. The focus is looked up again for each key, because the key before may have moved it. A
// failed QVERIFY leaves only this function, so callers must look at QTest::currentTestFailed()
// afterwards.
void press(const Keys& keys) {
    for (const QKeyCombination key : keys) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : dati().widget(), key.key(), key.keyboardModifiers());
        // Each key waits for the page change of the one before; otherwise the second of two Spaces
        // could fall into a download and be refused.
        QVERIFY(settled());
    }
}

// What a paint of the box shows: the page file and the region of it.
struct Painted {
    QString fileName;
    QRect rect;
};

// Records what the box paints, from the moment it is made.
class PaintWatch : public QObject {
public:
    // The box is watched only while this object lives: Qt drops the event filter when the watch is
    // destroyed at the end of the test.
    explicit PaintWatch(PageBox* box) : box_(box) { box->installEventFilter(this); }
    QList<Painted> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter runs before the box handles the event, so this notes the picture about to be
        // painted. Paints without a ready picture are left out, as they have no file or region to
        // record.
        if (watched == box_ && event->type() == QEvent::Paint && box_->isPictureReady() &&
            box_->picture()) {
            painted << Painted{BoxPicture::of(box_).fileName, box_->picture()->rect};
        }
        // False passes the event on, so that the box still paints itself.
        return false;
    }

private:
    PageBox* box_;
};

const QByteArray kNightOn = "[reader]\nnight=true\n";

}  // namespace

// Lets Bars travel through the QVariant-based columns of the data tables. The macro has to stand
// at global scope, outside any namespace.
Q_DECLARE_METATYPE(Bars)

// The reader's keys act through its bars and buttons: each row starts the
// reader on a page and band, presses keys and checks where the bars stand,
// what was asked of the site, the title and the region of the page shown.
class TestReaderKeys : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(ReaderBook::open(site_)); }

    void cleanupTestCase() { ReaderBook::close(site_); }

    // Runs after each row, also after a failed one, which may have left a dialog open or a delay
    // set on the site. Dialogs are closed first, then the windows; the title screen is unloaded by
    // a call of its own.
    void cleanup() {
        site_.clearFaults();
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(top)) {
                top->close();
            }
        }
        UnloadAllWindows();
        frmSplash().unload();
        // Objects given to deleteLater() are destroyed here and now, so that the next row doesn't
        // meet a window of this one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The stored files go last, when the windows that use them are gone. Without this, the row
        // that recalls a bookmark never stored could find one from another test.
        for (qint16 n = 1; n <= 4; ++n) {
            QFile::remove(BookmarkFile::fileName(n));
        }
        QFile::remove(Installation::pageFolderFile(ResumeFile::fileName()));
    }

    void keyActions_data() {
        QTest::addColumn<Bars>("start");
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<Bars>("after");
        QTest::addColumn<Pages>("requested");

        // Pages count from 0, so PageCount is also the number of the last page. In the same way
        // OpeningPages is the last page shown without a request, and opening + 1 the first that is
        // asked of the site.
        const int last = book().PageCount;
        const int opening = book().OpeningPages;
        const QKeyCombination space(Qt::Key_Space);
        const QKeyCombination shiftSpace(Qt::ShiftModifier, Qt::Key_Space);

        // The box shows 700 rows of the page; a tenth less is 700 - 70 = 630, the step of Space in
        // all the rows below.
        QTest::newRow("Space: one screen less a tenth")
            << Bars{3, 0} << Keys{space} << Bars{3, 630} << Pages{};
        // 0 + 630 + 630 = 1260 lies past the last band, so the second step is cut short there and
        // doesn't spill over to the next page.
        QTest::newRow("Space twice: stops at the last band")
            << Bars{3, 0} << Keys{space, space} << Bars{3, kLastBand} << Pages{};
        QTest::newRow("Space at the last band: the next page at its top")
            << Bars{3, kLastBand} << Keys{space} << Bars{4, 0} << Pages{};
        // The first Space aims at 500 + 630 = 1130 and is held at the last band; only the second
        // one turns the page. The last band must therefore not lie beyond 1130 for this row to
        // hold.
        QTest::newRow("Space across the end of the last opening page: one request")
            << Bars{opening, 500} << Keys{space, space} << Bars{opening + 1, 0}
            << Pages{opening + 1};
        QTest::newRow("Space on the last page's last band: nothing")
            << Bars{last, kLastBand} << Keys{space} << Bars{last, kLastBand} << Pages{};
        QTest::newRow("Shift+Space: one screen back")
            << Bars{3, kLastBand} << Keys{shiftSpace} << Bars{3, kLastBand - 630} << Pages{};
        QTest::newRow("Shift+Space twice: stops at the first band")
            << Bars{3, kLastBand} << Keys{shiftSpace, shiftSpace} << Bars{3, 0} << Pages{};
        QTest::newRow("Shift+Space at the first band: the previous page's last band")
            << Bars{3, 0} << Keys{shiftSpace} << Bars{2, kLastBand} << Pages{};
        QTest::newRow("Shift+Space back onto a fetched page: one request")
            << Bars{opening + 2, 0} << Keys{shiftSpace} << Bars{opening + 1, kLastBand}
            << Pages{opening + 1};
        QTest::newRow("Shift+Space at page 0's top: nothing")
            << Bars{0, 0} << Keys{shiftSpace} << Bars{0, 0} << Pages{};
        // 100 + 630 = 730 and 730 - 630 = 100. This works because 730 is not past the last band; a
        // step that was cut short would not lead back to its start.
        QTest::newRow("Space then Shift+Space: back where it was")
            << Bars{5, 100} << Keys{space, shiftSpace} << Bars{5, 100} << Pages{};
        QTest::newRow("Page Down: the next page")
            << Bars{5, 300} << Keys{QKeyCombination(Qt::Key_PageDown)} << Bars{6, 0} << Pages{};
        QTest::newRow("Ctrl+End: the last page")
            << Bars{5, 300} << Keys{QKeyCombination(Qt::ControlModifier, Qt::Key_End)}
            << Bars{last, 0} << Pages{last};
        QTest::newRow("Ctrl+Home: page 0")
            << Bars{opening + 3, 300} << Keys{QKeyCombination(Qt::ControlModifier, Qt::Key_Home)}
            << Bars{0, 0} << Pages{};
        // A bookmark holds a page and no band, so band 300 becomes 0. Page 12 must stay among the
        // opening pages for the empty request list to be right.
        QTest::newRow("2: bookmark 2 recalled, an opening page")
            << Bars{5, 300} << Keys{QKeyCombination(Qt::Key_2)} << Bars{12, 0} << Pages{};
        // The log must hold page 40 twice: each of the two page changes asks the site again.
        QTest::newRow("4: bookmark 4 recalled, a fetched page: two page changes")
            << Bars{5, 300} << Keys{QKeyCombination(Qt::Key_4)} << Bars{40, 0} << Pages{40, 40};
        QTest::newRow("3: bookmark 3 never stored: nothing")
            << Bars{5, 300} << Keys{QKeyCombination(Qt::Key_3)} << Bars{5, 300} << Pages{};
        // Page 30 and band 424 come from the line for this book that keyActions() writes into the
        // resume file.
        QTest::newRow("R: the kept page and band")
            << Bars{0, 0} << Keys{QKeyCombination(Qt::Key_R)} << Bars{30, 424} << Pages{30};
        QTest::newRow("R on the kept page: the band only")
            << Bars{30, 0} << Keys{QKeyCombination(Qt::Key_R)} << Bars{30, 424} << Pages{};
    }
    void keyActions() {
        QFETCH(Bars, start);
        QFETCH(Keys, keys);
        QFETCH(Bars, after);
        QFETCH(Pages, requested);
        // Bookmarks 2 and 4 exist for every row, while 3 is left out on purpose for the row that
        // recalls it.
        QVERIFY(BookmarkFile::store(2, 12));
        QVERIFY(BookmarkFile::store(4, 40));
        // One line for each book: its stem, the page and the band, separated by tabs. The line of
        // another book stands first, so R must find its line by the stem and not take the first
        // one, which would lead to page 7 at band 100.
        QVERIFY(TestFiles::write(
            Installation::pageFolderFile(ResumeFile::fileName()),
            "Altro libro\t7\t100\r\n" + book().FileStem.toUtf8() + "\t30\t424\r\n"));
        showAt(start);
        // A check that fails inside showAt() ends only that helper; without this test the row
        // would go on from a wrong start.
        if (QTest::currentTestFailed()) {
            return;
        }
        // Showing the start page may itself have asked for a page, so the log is emptied just
        // before the keys.
        site_.clearRequests();

        press(keys);
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(bars(), after);
        // The bars, the page state, the title and the picture are compared separately, because one
        // could move without the others. The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(dati().pageState().CurrentPage, qint16(after.page));
        QCOMPARE(dati().widget()->windowTitle(), readerName(after.page));
        QCOMPARE(site_.requestLog(), requestsFor(requested));
        const PageBox* box = dati().Image1();
        QVERIFY(box->picture());
        QCOMPARE(BoxPicture::of(box).fileName, pageFile(after.page));
        // The band is the top row of the region shown, which is 1240 wide and 700 high: band 630
        // shows rows 630 to 1329.
        QCOMPARE(box->picture()->rect, QRect(0, after.band, 1240, 700));
    }

    // Back over a page's top, the previous page shows at its last band: no
    // picture of that page's top band is ever painted on the way.
    void backOverATopPaintsNoTopBand_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("onto an opening page") << 5;
        QTest::newRow("onto a fetched page") << book().OpeningPages + 2;
    }
    void backOverATopPaintsNoTopBand() {
        QFETCH(int, page);
        showAt({page, 0});
        if (QTest::currentTestFailed()) {
            return;
        }
        // Made only after the start page is in place, so the paints of showAt() are not recorded.
        PaintWatch watch(dati().Image1());
        QTest::keyClick(dati().widget(), Qt::Key_Space, Qt::ShiftModifier);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QTRY_COMPARE_WITH_TIMEOUT(bars(), (Bars{page - 1, kLastBand}), kPageChangeEndsMs);
        QVERIFY(settled());
        // repaint() paints at once, without waiting for the event loop, so the list holds at least
        // the final picture and the checks below can't pass on an empty one.
        dati().Image1()->repaint();
        QVERIFY(!watch.painted.isEmpty());
        for (const Painted& p : std::as_const(watch.painted)) {
            // Only pictures of the previous page are judged. Starting from page 5, a late paint of
            // page 5 at row 0 is allowed, but page 4 at any row other than the last band fails.
            QVERIFY2(p.fileName != pageFile(page - 1) || p.rect.top() == kLastBand,
                     qPrintable(
                         QStringLiteral("painted %1 at row %2").arg(p.fileName).arg(p.rect.top())));
        }
        QCOMPARE(watch.painted.last().fileName, pageFile(page - 1));
    }

    // Ctrl+G opens "Vai alla pagina" bounded by the book; Enter sets the page
    // bar, which downloads a page after the opening ones as a move of the bar
    // does.
    void goToPageByNumber_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::addColumn<Pages>("requested");
        // The numbers are tied to the book used here: 7 must be an opening page, 250 a fetched one
        // and 359 the last.
        QTest::newRow("an opening page") << "7" << 7 << Pages{};
        QTest::newRow("a fetched page") << "250" << 250 << Pages{250};
        QTest::newRow("the last page") << "359" << 359 << Pages{359};
    }
    void goToPageByNumber() {
        QFETCH(QString, typed);
        QFETCH(int, page);
        QFETCH(Pages, requested);
        showAt({0, 0});
        site_.clearRequests();
        QTest::keyClick(dati().widget(), Qt::Key_G, Qt::ControlModifier);
        // The box is looked up as soon as the key click returns, so Ctrl+G must open it without
        // waiting in a loop of its own for the answer.
        auto* box = dati().widget()->findChild<QInputDialog*>(QStringLiteral("goToPage"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("Vai alla pagina"));
        QCOMPARE(box->intMinimum(), 0);
        QCOMPARE(box->intMaximum(), book().PageCount);
        auto* spin = box->findChild<QSpinBox*>();
        QVERIFY(spin);
        // Selecting first makes the typed digits replace the number already there instead of being
        // added to it.
        spin->selectAll();
        QTest::keyClicks(spin, typed);
        QTest::keyClick(spin, Qt::Key_Return);
        QVERIFY(settled());
        QCOMPARE(bars(), (Bars{page, 0}));
        QCOMPARE(dati().widget()->windowTitle(), readerName(page));
        // Typing 250 passes through 2 and 25, and page 25 would need a request too. A log with
        // page 250 alone shows that the page changes on Enter and not with each digit.
        QCOMPARE(site_.requestLog(), requestsFor(requested));
    }

    // Ctrl+1 to Ctrl+4 store the page shown as s1 to s4 do.
    void storeByKey_data() {
        QTest::addColumn<int>("bookmark");
        QTest::addColumn<int>("page");
        QTest::newRow("Ctrl+1 on page 0") << 1 << 0;
        QTest::newRow("Ctrl+3 on page 17") << 3 << 17;
        QTest::newRow("Ctrl+4 on a fetched page") << 4 << 33;
    }
    void storeByKey() {
        QFETCH(int, bookmark);
        QFETCH(int, page);
        showAt({page, 200});
        site_.clearRequests();
        // The codes of the digit keys follow one another in Qt, so Key_0 + 3 is Key_3.
        QTest::keyClick(dati().widget(), static_cast<Qt::Key>(Qt::Key_0 + bookmark),
                        Qt::ControlModifier);
        // The file holds the page number and a line end, here "17\r\n" for page 17; band 200 is
        // not stored. Storing must neither move the reader nor ask the site for anything.
        QCOMPARE(TestFiles::read(BookmarkFile::fileName(static_cast<qint16>(bookmark))),
                 QByteArray::number(page) + "\r\n");
        QCOMPARE(bars(), (Bars{page, 200}));
        QCOMPARE(site_.requestLog(), QStringList());
    }

    // The place is kept when the reader leaves the book, and R brings it back
    // after the reader opened again on page 0.
    void theReaderKeepsThePlaceItLeaves() {
        showAt({25, 630});
        dati().indietro()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ResumeFile::recall(book().FileStem), (ResumePlace{25, 630}));
        // The whole file is compared, so leaving the book must write exactly one line when there
        // was no file before.
        QCOMPARE(TestFiles::read(Installation::pageFolderFile(ResumeFile::fileName())),
                 book().FileStem.toUtf8() + "\t25\t630\r\n");
        // The windows are really destroyed here, so the reader shown next is a new one and can
        // know the place only from the file.
        UnloadAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        dati().show();
        QVERIFY(QTest::qWaitForWindowActive(dati().widget()));
        QVERIFY(settled());
        QCOMPARE(bars(), (Bars{0, 0}));
        site_.clearRequests();
        QTest::keyClick(dati().widget(), Qt::Key_R);
        QVERIFY(settled());
        QCOMPARE(bars(), (Bars{25, 630}));
        QCOMPARE(site_.requestLog(), requestsFor({25}));
        QCOMPARE(dati().Image1()->picture()->rect, QRect(0, 630, 1240, 700));
    }

    // N shows the page with its lightness inverted, pixel for pixel; N again
    // gives the page back. The choice is written into paginora.ini.
    void nightModeByKey() {
        const QString ini = Installation::pageFolderFile(QStringLiteral("paginora.ini"));
        // Read before the test changes any setting, so that the file can be put back at the end.
        // Night is then switched off, because N toggles and needs a known start.
        const QByteArray iniBefore = TestFiles::read(ini);
        QVERIFY(ReaderSettings::setNight(false));
        // Space and Shift+Space from here come back to the same band.
        showAt({3, 424});
        const QImage day = dati().Image1()->shownImage();
        QVERIFY(!day.isNull());

        // The page at night comes from the worker; until then the box shows
        // the picture before.
        QTest::keyClick(dati().widget(), Qt::Key_N);
        // The choice holds at once, though the picture follows only when the worker is done; hence
        // the wait before the image is taken.
        QVERIFY(dati().Image1()->isNight());
        QVERIFY(settled());
        const QImage night = dati().Image1()->shownImage();
        QCOMPARE(night.size(), day.size());
        // QImage compares the format as well as the pixels, so both sides are brought to RGB32
        // first.
        QCOMPARE(night.convertToFormat(QImage::Format_RGB32),
                 NightPicture::of(day.convertToFormat(QImage::Format_RGB32), day.rect()));
        // Guards the comparison above, which would also pass if the inversion changed nothing on
        // either side.
        QVERIFY(PageImages::meanDifference(night, day) > 50);
        QVERIFY(ReaderSettings::nightIn(TestFiles::read(ini)));
        // What else the file held is still there.
        QVERIFY(TestFiles::read(ini).contains("[site]"));

        // A page change and a band move keep the night.
        QTest::keyClick(dati().widget(), Qt::Key_Space);
        QVERIFY(settled());
        QVERIFY(dati().Image1()->isNight());

        // Space went from 424 to 424 + 630 = 1054, and 630 back gives 424 again. Had the step been
        // cut short at the last band, the region would differ and the comparison with the day
        // picture would fail.
        QTest::keyClick(dati().widget(), Qt::Key_Space, Qt::ShiftModifier);
        QVERIFY(settled());
        QTest::keyClick(dati().widget(), Qt::Key_N);
        QVERIFY(settled());
        QCOMPARE(dati().Image1()->shownImage(), day);
        QVERIFY(!ReaderSettings::nightIn(TestFiles::read(ini)));
        // cleanup() doesn't touch this file, so the test itself puts back the bytes it read at the
        // start.
        QVERIFY(TestFiles::write(ini, iniBefore));
    }

    // F1 lists the keys of the window it is pressed in, in Italian, and
    // does nothing else: the window stays as it was.
    void f1ListsTheKeys_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("listed");
        const QStringList everywhere{QStringLiteral("F1"), QStringLiteral("F11"),
                                     QStringLiteral("Esc")};
        // "N:" and "R:" are searched with their colon, since a bare letter would be found in
        // almost any text.
        QTest::newRow("reader") << "dati" << everywhere + QStringList{"Spazio", "Maiusc+Spazio",
                                                                      "Ctrl+G", "Ctrl+Home",
                                                                      "N:",     "R:",
                                                                      "Ctrl+1", "Pag Giù"};
        QTest::newRow("library") << "menu" << everywhere + QStringList{"Frecce", "Invio / Spazio"};
        QTest::newRow("title screen")
            << "frmSplash" << everywhere + QStringList{"un tasto qualsiasi"};
    }
    void f1ListsTheKeys() {
        QFETCH(QString, window);
        QFETCH(QStringList, listed);
        // The casts give all branches one type, Form&, as the windows are of different classes.
        Form& form = window == QLatin1String("dati")   ? static_cast<Form&>(dati())
                     : window == QLatin1String("menu") ? static_cast<Form&>(menu())
                                                       : static_cast<Form&>(frmSplash());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(form.widget()));
        // F1 is refused while a download is awaited, so a window that starts one when it opens
        // must finish it first.
        QVERIFY(settledWindows());
        QTest::keyClick(form.widget(), Qt::Key_F1);
        auto* box = form.widget()->findChild<QMessageBox*>(QStringLiteral("keyHelp"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("Tasti"));
        for (const QString& key : std::as_const(listed)) {
            QVERIFY2(box->text().contains(key), qPrintable(key));
        }
        // The title screen lists "any key" among its keys; F1 must show the help there and not
        // count as that key.
        QVERIFY(form.isLoaded());
        if (window == QLatin1String("dati")) {
            QCOMPARE(bars(), (Bars{0, 0}));
        }
    }

    // While a page downloads the reader's keys are refused, not queued: the
    // page the download was for comes, at its top, and nothing else moves.
    void keysWaitForNoDownload_data() {
        QTest::addColumn<QKeyCombination>("key");
        QTest::newRow("Space") << QKeyCombination(Qt::Key_Space);
        QTest::newRow("Shift+Space") << QKeyCombination(Qt::ShiftModifier, Qt::Key_Space);
        QTest::newRow("Page Down") << QKeyCombination(Qt::Key_PageDown);
        QTest::newRow("Ctrl+Home") << QKeyCombination(Qt::ControlModifier, Qt::Key_Home);
        QTest::newRow("1") << QKeyCombination(Qt::Key_1);
        QTest::newRow("R") << QKeyCombination(Qt::Key_R);
        QTest::newRow("N") << QKeyCombination(Qt::Key_N);
        QTest::newRow("Ctrl+G") << QKeyCombination(Qt::ControlModifier, Qt::Key_G);
        QTest::newRow("F1") << QKeyCombination(Qt::Key_F1);
    }
    void keysWaitForNoDownload() {
        QFETCH(QKeyCombination, key);
        // Bookmark 1 and a kept place are stored so that the keys 1 and R would have somewhere to
        // go. Without them these rows would pass even if the keys were not refused.
        QVERIFY(BookmarkFile::store(1, 7));
        QVERIFY(ResumeFile::keep(book().FileStem, {9, 100}));
        const int opening = book().OpeningPages;
        // From the last opening page, Page Down needs the first page that must be fetched. The
        // delay of 1500 ms on the book's folder keeps that download running while the second key
        // arrives.
        showAt({opening, 0});
        const bool night = dati().Image1()->isNight();
        site_.addFault(SiteTest::fault(
            QStringLiteral("delay=1500,prefix=/scr/%1").arg(book().DefaultRemoteFolder)));
        site_.clearRequests();
        QTest::keyClick(dati().widget(), Qt::Key_PageDown);
        // Makes sure that the download is still awaited; otherwise the key below would be pressed
        // in an idle reader and the row would show nothing.
        QVERIFY(BusyState::instance().isBusy());
        QTest::keyClick(dati().widget(), key.key(), key.keyboardModifiers());
        QVERIFY(settled());
        QCOMPARE(bars(), (Bars{opening + 1, 0}));
        QCOMPARE(site_.requestLog(), requestsFor({opening + 1}));
        // The bars and the log can't tell whether N, Ctrl+G or F1 acted. N would have changed the
        // night state, and the other two would have left a dialog under the window.
        QCOMPARE(dati().Image1()->isNight(), night);
        QCOMPARE(dati().widget()->findChild<QDialog*>(), nullptr);
    }

    // The buttons' access keys, as F1 lists them.
    void accessKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("Alt+M: the library") << int(Qt::Key_M) << "menu";
        QTest::newRow("Alt+E: the title screen") << int(Qt::Key_E) << "frmSplash";
    }
    void accessKeys() {
        QFETCH(int, key);
        QFETCH(QString, shown);
        showAt({3, 0});
        // An access key clicks its button the way a click that is seen does:
        // a moment later.
        QTest::keyClick(dati().widget(), static_cast<Qt::Key>(key), Qt::AltModifier);
        QTRY_VERIFY(!dati().isLoaded());
        QVERIFY(shown == QLatin1String("menu") ? menu().isLoaded() : frmSplash().isLoaded());
        // Qt's codes for letter keys equal those of the capital letters, so Key_M gives "Alt+M" to
        // search for in the help text.
        QVERIFY(
            KeyHelp::text(KeyHelp::Window::Reader).contains(QStringLiteral("Alt+") + QChar(key)));
    }

private:
    // One site serves all the tests, so its request log and faults are shared: tests that compare
    // the log empty it after their own preparation, and cleanup() clears the faults.
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestReaderKeys)
#include "tst_readerkeys.moc"
