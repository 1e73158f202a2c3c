/*
 * Checks the reader's four bookmarks through its own buttons: seg(n) stores the current page
 * number in a file named after the bookmark, rich(n) reads it back and turns the reader there.
 * Pages come from files written in advance or from a site the test starts itself, whose request
 * log shows what was downloaded. The tests share the application state, the page folder, the site
 * and the window behind dati(). Therefore init() rebuilds them and shows the reader, and cleanup()
 * unloads the windows before deleting the files. Each page turn or recall is followed by
 * Downloads::settle(), so that checks come after the page change has ended.
 */
#include "PublisherSite.h"
#include "app/AppState.h"
#include "app/Installation.h"
#include "library/BookCatalogue.h"
#include "support/AnsweredMessageBoxes.h"
#include "support/CataloguePages.h"
#include "support/Downloads.h"
#include "support/PageFolderMount.h"
#include "support/PageImages.h"
#include "support/TestFiles.h"
#include "support/TestMain.h"
#include "windows/Dati.h"
#include "windows/WindowFlow.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <memory>

namespace {

// Catalogue rows: 1 has pages 0 to 359, 2 pages 0 to 349, 16 pages 0 to 301;
// each has opening pages 0 to 18 or more.
using CataloguePages::row;

// Sets the book first, then the texts, and leaves the window alone; a reader already loaded has to
// be unloaded and shown again to open the new book.
void openBook(const BookEntry& entry) {
    SetCurrentBook(entry);
    InitAppTexts();
}

using CataloguePages::bookPageRequest;

// The page bar set, and a download it needs awaited.
void turnTo(Dati& reader, int page) {
    // A scroll bar signals only a changed value, so turning to the page already set does nothing
    // and downloads nothing.
    reader.VScroll2()->setValue(page);
    // A failed QVERIFY here marks the test as failed but returns only from this helper; the
    // calling test goes on.
    QVERIFY(Downloads::settle());
}

}  // namespace

class TestBookmarksReader : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first init(), which needs both the site's address in the settings and
    // the encoded picture.
    void initTestCase() {
        QVERIFY(site_.start());
        QSettings ini(Installation::pageFolderFile(QStringLiteral("paginora.ini")),
                      QSettings::IniFormat);
        ini.setValue(QStringLiteral("site/base"), site_.baseUrl());
        // The file has to be on disk before readSettings() reads it; otherwise the reader could
        // still ask the address set earlier.
        ini.sync();
        Installation::readSettings();
        // Every opening page is the same picture, encoded once.
        const QString fixture = QStringLiteral("fixture.jpg.part");
        QVERIFY(PageImages::write(fixture));
        pageBytes_ = TestFiles::read(fixture);
        QVERIFY(QFile::remove(fixture));
    }
    void cleanupTestCase() { site_.stop(); }

    // The state is reset before the book is set, and the page files exist before show(), which
    // displays page 0 at once. Every test thus starts with the reader open on page 0 of row 1 and
    // an empty request log.
    void init() {
        appState() = AppState{};
        openBook(row(1));
        // OpeningPages is the number of the last opening page, not a count, so the loop includes
        // it: 18 gives the 19 files 0 to 18.
        for (int page = 0; page <= row(1).OpeningPages; ++page) {
            QVERIFY(TestFiles::write(CataloguePages::pageFile(row(1), page), pageBytes_));
        }
        site_.clearRequests();
        dati().show();
    }
    void cleanup() {
        UnloadAllWindows();
        // Objects released with deleteLater() go now, rather than living on into the next test's
        // window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QString& name :
             QDir().entryList({QStringLiteral("*.jpg"), QStringLiteral("Segnalibro*")},
                              QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            // A bookmark may be a file or, after one test, a folder. Each call fails harmlessly on
            // the other kind, so both are tried and their results ignored.
            QFile::remove(name);
            QDir().rmdir(name);
        }
    }

    // Page 0 is a valid bookmark, not a sign of an empty one. The three bytes are the digit, a
    // carriage return and a line feed.
    void storingPageZeroWritesThreeBytesAndRecallShowsIt() {
        dati().seg(2)->click();
        QCOMPARE(TestFiles::read(QStringLiteral("Segnalibro 2")), QByteArray("0\r\n"));
        turnTo(dati(), 5);
        // The band is moved off the top so that the zero checked at the end can come only from the
        // recall.
        dati().VScroll()->setValue(120);
        dati().rich(2)->click();
        QVERIFY(Downloads::settle());
        QCOMPARE(dati().pageState().CurrentPage, qint16(0));
        QCOMPARE(dati().VScroll2()->value(), 0);
        QCOMPARE(dati().VScroll()->value(), 0);
    }

    // The second store replaces the file's content instead of adding to it: after 3 and then 17
    // the file holds one line, and the recall from page 2 goes to 17.
    void storingTwiceKeepsTheSecondPage() {
        turnTo(dati(), 3);
        dati().seg(1)->click();
        turnTo(dati(), 17);
        dati().seg(1)->click();
        QCOMPARE(TestFiles::read(QStringLiteral("Segnalibro 1")), QByteArray("17\r\n"));
        turnTo(dati(), 2);
        dati().rich(1)->click();
        QVERIFY(Downloads::settle());
        QCOMPARE(dati().pageState().CurrentPage, qint16(17));
    }

    // Recalling the page shown shows it again from the top and downloads it
    // once more; recalling another page runs the page change twice.
    void recallRunsThePageChange_data() {
        QTest::addColumn<int>("shownPage");
        QTest::addColumn<int>("storedPage");
        // The expected number of requests for the stored page, counted from the click on the
        // recall button.
        QTest::addColumn<int>("downloads");
        QTest::newRow("the page shown, after the opening pages") << 40 << 40 << 1;
        QTest::newRow("another page, after the opening pages") << 0 << 50 << 2;
        QTest::newRow("an opening page") << 7 << 3 << 0;
    }
    void recallRunsThePageChange() {
        QFETCH(int, shownPage);
        QFETCH(int, storedPage);
        QFETCH(int, downloads);
        turnTo(dati(), storedPage);
        dati().seg(3)->click();
        // In the row 40 and 40 the bar already stands at 40, so this turn does nothing and the
        // recall meets the page it stored.
        turnTo(dati(), shownPage);
        dati().VScroll()->setValue(500);
        // The turns above downloaded pages after the opening ones; their requests must not be
        // counted with those of the recall.
        site_.clearRequests();

        dati().rich(3)->click();

        QVERIFY(Downloads::settle());
        QCOMPARE(dati().pageState().CurrentPage, qint16(storedPage));
        QCOMPARE(dati().VScroll()->value(), 0);
        // The list constructor repeats the request `downloads` times: two equal entries for page
        // 50, an empty list for opening page 3. Any request for another page fails the comparison
        // too.
        QCOMPARE(site_.requestLog(), QStringList(downloads, bookPageRequest(row(1), storedPage)));
    }

    // The bookmark file carries no book, so 340 stored in row 1 is recalled in row 2, whose last
    // page is 349. Row 16 ends at 301: there the same bookmark is out of range, and the reader
    // stays on page 0 without a request.
    void aBookmarkIsSharedByAllBooks() {
        turnTo(dati(), 340);
        dati().seg(4)->click();
        dati().unload();

        openBook(row(2));
        dati().show();
        dati().rich(4)->click();
        QVERIFY(Downloads::settle());
        QCOMPARE(dati().pageState().CurrentPage, qint16(340));
        // Looks for the request without counting it, since a recall of another page runs the page
        // change twice.
        QVERIFY(site_.requestLog().contains(bookPageRequest(row(2), 340)));
        dati().unload();

        openBook(row(16));
        dati().show();
        site_.clearRequests();
        dati().rich(4)->click();
        QVERIFY(Downloads::settle());
        QCOMPARE(dati().pageState().CurrentPage, qint16(0));
        QVERIFY(site_.requestLog().isEmpty());
    }

    // What a bookmark file may hold, and the page a recall then shows. Halves go to the even
    // number (7.5 to 8, 6.5 to 6), a comma ends the value, and quotes and leading blanks are
    // dropped. 40000 exceeds the 16-bit limit of 32767, and 360 is one past the last page, 359.
    void recallReadsTheFirstValueOrDoesNothing_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("page");
        // The page the test turns to before the recall, hence the one still shown when the recall
        // does nothing.
        const int unchanged = 2;
        QTest::newRow("7.5") << QByteArray("7.5") << 8;
        QTest::newRow("6.5") << QByteArray("6.5") << 6;
        QTest::newRow("leading blank") << QByteArray(" 12") << 12;
        QTest::newRow("comma") << QByteArray("12,3") << 12;
        QTest::newRow("quoted") << QByteArray("\"12\"") << 12;
        QTest::newRow("empty") << QByteArray("") << unchanged;
        QTest::newRow("text") << QByteArray("abc") << unchanged;
        QTest::newRow("out of 16 bits") << QByteArray("40000") << unchanged;
        QTest::newRow("negative") << QByteArray("-3") << unchanged;
        QTest::newRow("past the last page") << QByteArray("360") << unchanged;
    }
    void recallReadsTheFirstValueOrDoesNothing() {
        QFETCH(QByteArray, text);
        QFETCH(int, page);
        QVERIFY(TestFiles::write(QStringLiteral("Segnalibro 1"), text));
        turnTo(dati(), 2);
        dati().VScroll()->setValue(80);
        dati().rich(1)->click();
        QVERIFY(Downloads::settle());
        QCOMPARE(dati().pageState().CurrentPage, qint16(page));
        // A recall that does nothing leaves the band at 80 as well; a page change would have
        // brought it to 0. No row stores page 2, so page 2 here means that nothing happened.
        QCOMPARE(dati().VScroll()->value(), page == 2 ? 80 : 0);
    }

    // cleanup() deletes the bookmark files after each test, so bookmark 3 has no file here.
    void recallOfABookmarkNeverStoredDoesNothing() {
        turnTo(dati(), 9);
        dati().rich(3)->click();
        QVERIFY(Downloads::settle());
        QCOMPARE(dati().pageState().CurrentPage, qint16(9));
    }

    // A store that fails says why in a box and changes nothing: the bookmark
    // stored before is the one a recall goes to. One that succeeds says
    // nothing.
    void aStoreThatCannotWriteSaysSoAndChangesNothing_data() {
        QTest::addColumn<QString>("kind");
        // The end of the message expected in the box; empty where the store succeeds and no box
        // may appear.
        QTest::addColumn<QString>("cause");
        QTest::newRow("stored") << "stored" << QString();
        QTest::newRow("folder in the file's place")
            << "folder" << QStringLiteral("al posto del file c'è una cartella");
        QTest::newRow("read-only file")
            << "read-only file" << QStringLiteral("il file è di sola lettura");
        QTest::newRow("full disk") << "full disk" << QStringLiteral("il disco è pieno");
    }
    void aStoreThatCannotWriteSaysSoAndChangesNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const QString bookmark = Installation::pageFolderFile(QStringLiteral("Segnalibro 1"));
        // Held by a smart pointer because a failed check returns early from the test, and the
        // mount must be released then too.
        std::unique_ptr<PageFolderMount> mount;
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkdir(bookmark));
        } else {
            // The earlier bookmark, page 3: a failed store must leave it in place for the recall
            // at the end.
            QVERIFY(TestFiles::write(bookmark, "3\r\n"));
        }
        if (kind == QStringLiteral("read-only file")) {
            QVERIFY(QFile::setPermissions(bookmark, QFile::ReadOwner | QFile::ReadGroup));
        } else if (kind == QStringLiteral("full disk")) {
            QString why;
            mount = PageFolderMount::create(&why);
            if (!mount) {
                // Where the mount cannot be made the row is skipped with the reason, not failed.
                QSKIP(qPrintable(why));
            }
            QVERIFY(mount->fill());
        }
        turnTo(dati(), 9);
        {
            // Boxes are answered only within this block, which holds the store alone. Without an
            // answer a modal box would stop the test.
            AnsweredMessageBoxes boxes;
            dati().seg(1)->click();
            QCoreApplication::processEvents();
            if (cause.isEmpty()) {
                QCOMPARE(boxes.lines(), QStringList());
            } else {
                QCOMPARE(
                    boxes.lines(),
                    QStringList{appState().MessageTitle +
                                QStringLiteral(": Segnalibro n. 1 non memorizzato: ") + cause});
                // value(0) yields a default entry if no box was seen, so the check fails instead
                // of reading past the list.
                QCOMPARE(boxes.seen.value(0).icon, QMessageBox::Warning);
            }
        }
        if (mount) {
            mount->unfill();
        }
        QCOMPARE(QFileInfo(bookmark).isDir(), kind == QStringLiteral("folder"));
        QCOMPARE(dati().pageState().CurrentPage, qint16(9));
        turnTo(dati(), 5);
        dati().rich(1)->click();
        QVERIFY(Downloads::settle());
        // A successful store gives 9 and a failed one leaves 3. A folder holds no number to read,
        // so there the recall does nothing and page 5 stays.
        const qint16 stored = kind == QStringLiteral("stored") ? 9 : 3;
        QCOMPARE(dati().pageState().CurrentPage, kind == QStringLiteral("folder") ? 5 : stored);
        QFile::setPermissions(bookmark, QFile::ReadOwner | QFile::WriteOwner);
        mount.reset();
    }

    // Bookmarks live in files: a window object made afresh, as in a later run,
    // recalls them.
    void bookmarksOutliveTheWindowObject() {
        turnTo(dati(), 9);
        dati().seg(2)->click();
        UnloadAllWindows();

        Dati later;
        later.show();
        // The new window opens on page 0, not 9, so the 9 reached below can come only from the
        // bookmark file.
        QCOMPARE(later.pageState().CurrentPage, qint16(0));
        later.rich(2)->click();
        QVERIFY(Downloads::settle());
        QCOMPARE(later.pageState().CurrentPage, qint16(9));
        // The window is a local object, so it is unloaded before it goes out of scope.
        later.unload();
    }

private:
    PublisherSite site_;
    // The encoded picture, filled once by initTestCase() and written by init() as each opening
    // page.
    QByteArray pageBytes_;
};

PAGINORA_TEST_MAIN(TestBookmarksReader)
#include "tst_bookmarksreader.moc"
