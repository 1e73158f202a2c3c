#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "PageRenderer.h"
#include "ProgramUser.h"
#include "app/Installation.h"
#include "support/TestMain.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using namespace E2eBooks;

namespace {

QString readerName(int page) {
    return ProgramUser::readerName(book().Title, page, book().PageCount);
}

const QString kReaderBeforeAnyBook = QStringLiteral(" - romanzo di Morvani (pag. 0 di  0)");
const QByteArray kBookmarkOfPage19 = QByteArrayLiteral("19\r\n");

}  // namespace

// The real program under Xvfb against the real demo site, used as a person
// would: the typical run, a book that is not on the site yet, and a second run
// in the same page folder.
class TestE2eProgram : public E2eTestCase {
    Q_OBJECT

private slots:
    // Started, the program shows its title screen alone; a key ends it cleanly,
    // and it has put its tune into the page folder.
    void titleScreenKeyEndsTheProgram() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not appear");
        QCOMPARE(user.desktop().windows(user.program().pid()).size(), 1);
        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(user.program().standardError(), QByteArray());
        QVERIFY(folder.exists(QStringLiteral("Internet.mid")));
    }

    // A FIFO where the settings or the tune should be is a missing file: the
    // title screen comes up at once and nothing waits on the FIFO; the
    // settings are written again in its place, and the tune is not played.
    void aFifoInThePageFolderHoldsNothingUp_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("paginora.ini") << QStringLiteral("paginora.ini") << true;
        QTest::newRow("Internet.mid") << QStringLiteral("Internet.mid") << false;
    }
    void aFifoInThePageFolderHoldsNothingUp() {
        QFETCH(QString, name);
        QFETCH(bool, replaced);
        PageFolder folder(site_.base());
        QFile::remove(folder.file(name));
        QCOMPARE(::mkfifo(QFile::encodeName(folder.file(name)).constData(), 0644), 0);
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not appear");
        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
        const QFileInfo after(folder.file(name));
        QCOMPARE(after.isFile(), replaced);
        if (replaced) {
            QCOMPARE(folder.read(name), Installation::defaultSettingsText());
        }
    }

    // Title screen, the empty reader, the library, a cover and its batch, the
    // title screen for the book, the reader on the book up to the first page
    // fetched alone, a bookmark, back to the title screen, and the end.
    void typicalRun() {
        PageFolder folder(site_.base());
        site_.clearRequests();
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));

        const XWindow start = user.waitForTitleScreen();
        QVERIFY_SHOWN(start, user, "the title screen did not appear");
        user.keepScreenshot(QStringLiteral("title-screen"), start);

        user.click(start, Design::kTitleLogo);
        const XWindow emptyReader = user.waitForReader(kReaderBeforeAnyBook);
        QVERIFY_SHOWN(emptyReader, user, "the reader did not open before any book");
        user.keepScreenshot(QStringLiteral("reader-before-any-book"), emptyReader);

        QVERIFY(user.pressUntil(emptyReader, QStringLiteral("alt+m"),
                                [&] { return !user.isShown(emptyReader); }));
        const XWindow library = user.waitForLibrary();
        QVERIFY_SHOWN(library, user, "the library did not open");
        QVERIFY(user.waitUntilGone(emptyReader));
        QVERIFY(user.waitUntilGone(start));
        user.keepScreenshot(QStringLiteral("library"), library);
        QCOMPARE(site_.requests(), QStringList());

        user.click(library, Design::cover(kRow));
        const XWindow bookTitle = user.waitForTitleScreen();
        QVERIFY_SHOWN(bookTitle, user, "the title screen did not come back for the book");
        QCOMPARE(site_.requests(), openingBatch(book()));
        for (int n = 0; n <= book().OpeningPages; ++n) {
            QCOMPARE(folder.read(pageFile(book(), n)), RenderPageJpeg(book(), n));
        }
        user.keepScreenshot(QStringLiteral("title-screen-for-the-book"), bookTitle);

        user.click(bookTitle, Design::kTitleLogo);
        const XWindow reader = user.waitForReader(readerName(0));
        QVERIFY_SHOWN(reader, user, "the reader did not open on page 0 of the book");
        const int fetchedAlone = book().OpeningPages + 1;
        QVERIFY(user.pageDown(reader, book().Title, book().PageCount, 0, fetchedAlone));
        QCOMPARE(site_.requests(), openingBatch(book()) << bookPageRequest(book(), fetchedAlone));
        QCOMPARE(folder.read(pageFile(book(), fetchedAlone)), RenderPageJpeg(book(), fetchedAlone));
        user.keepScreenshot(QStringLiteral("reader"), reader);

        user.click(reader, Design::storeBookmark(1));
        QVERIFY(waitFor(
            [&] { return folder.read(QStringLiteral("Segnalibro 1")) == kBookmarkOfPage19; }));

        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+e"),
                                [&] { return !user.isShown(reader); }));
        QVERIFY(user.waitUntilGone(reader));
        QVERIFY(user.waitUntilGone(library));
        const QList<XWindow> left = user.desktop().windows(user.program().pid());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().id, bookTitle.id);
        user.keepScreenshot(QStringLiteral("closing-title-screen"), bookTitle);

        QVERIFY(user.press(bookTitle, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(user.program().standardError(), QByteArray());
        QCOMPARE(site_.requests(), openingBatch(book()) << bookPageRequest(book(), fetchedAlone));
    }

    // The next run in the page folder the typical run leaves (the book's
    // opening pages and bookmark 1 on page 19): the book opens from the cache,
    // and the bookmark selects its page.
    void theBookmarkIsRecalledInTheNextRun() {
        PageFolder folder(site_.base());
        for (int n = 0; n <= book().OpeningPages; ++n) {
            QVERIFY(folder.write(pageFile(book(), n), RenderPageJpeg(book(), n)));
        }
        QVERIFY(folder.write(QStringLiteral("Segnalibro 1"), kBookmarkOfPage19));
        site_.clearRequests();
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));

        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        // The book's pages are in the cache: it opens without a request.
        const XWindow reader = user.walkToReader(library, kRow, book().Title, book().PageCount);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
        QCOMPARE(site_.requests(), QStringList());
        user.click(reader, Design::recallBookmark(1));
        QCOMPARE(user.desktop().waitForName(reader, readerName(19)), readerName(19));
        // The recall selects the page and then shows it once more: a page after
        // the opening ones is fetched at each of the two.
        QVERIFY(waitFor([&] { return site_.requests().size() == 2; }));
        QCOMPARE(site_.requests(), QStringList(2, bookPageRequest(book(), 19)));
        QCOMPARE(folder.read(QStringLiteral("Segnalibro 1")), kBookmarkOfPage19);

        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+e"),
                                [&] { return !user.isShown(reader); }));
        const XWindow bookTitle = user.waitForTitleScreen();
        QVERIFY_SHOWN(bookTitle, user, "the title screen did not come back");
        QVERIFY(user.press(bookTitle, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(user.program().standardError(), QByteArray());
    }

    // One request per page, whatever the site answers: the first page after
    // the opening ones is asked for once, also when its download fails, and
    // nothing is asked for again later. The reader reaches the page before it
    // by a bookmark, which asks for nothing (an opening page).
    void eachPageIsAskedForOnce_data() {
        QTest::addColumn<QStringList>("fault");
        const QString page = QStringLiteral(",prefix=/scr/%1,pages=%2")
                                 .arg(book().DefaultRemoteFolder)
                                 .arg(book().OpeningPages + 1);
        const auto fault = [&](const char* kind) {
            return QStringList{QStringLiteral("--fault"), QLatin1String(kind) + page};
        };
        QTest::newRow("a sound site") << QStringList();
        QTest::newRow("the connection dropped") << fault("drop");
        QTest::newRow("the body cut short") << fault("truncate");
        QTest::newRow("an empty body") << fault("empty");
        QTest::newRow("silent past the timeout") << fault("delay=5000");
    }
    void eachPageIsAskedForOnce() {
        QFETCH(QStringList, fault);
        DemoSite site;
        QString error;
        QVERIFY2(site.start(fault, &error), qPrintable(error));
        PageFolder folder(site.base(), 2);
        const int last = book().OpeningPages;
        QVERIFY(folder.write(QStringLiteral("Segnalibro 1"), QByteArray::number(last) + "\r\n"));
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));

        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        const XWindow reader = user.walkToReader(library, kRow, book().Title, book().PageCount);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
        user.click(reader, Design::recallBookmark(1));
        QCOMPARE(user.desktop().waitForName(reader, readerName(last)), readerName(last));
        QCOMPARE(site.requests(), openingBatch(book()));
        QVERIFY(user.pageDown(reader, book().Title, book().PageCount, last, last + 1));
        const QStringList expected = openingBatch(book()) << bookPageRequest(book(), last + 1);
        QCOMPARE(site.requests(), expected);

        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+e"),
                                [&] { return !user.isShown(reader); }));
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not come back");
        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(site.requests(), expected);
    }

    // Rows 30 and 31 are not on the site: the message box says so under the
    // book's title, the cache keeps none of the book's pages, and the library
    // goes on answering.
    void aBookNotYetAvailable_data() {
        QTest::addColumn<int>("index");
        QTest::newRow("place 30") << 30;
        QTest::newRow("place 31") << 31;
    }
    void aBookNotYetAvailable() {
        QFETCH(int, index);
        const BookEntry& entry = row(index);
        PageFolder folder(site_.base());
        site_.clearRequests();
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));

        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));

        user.click(library, Design::cover(index));
        const XWindow message =
            user.waitForWindowNamed(entry.Title + QStringLiteral(": aiuto in linea"));
        QVERIFY_SHOWN(message, user, "the not-available message did not appear");
        user.keepScreenshot(QStringLiteral("not-available-%1").arg(index), message);
        QCOMPARE(site_.requests(), QStringList{openingRequest(entry, 0)});
        QVERIFY(user.press(message, QStringLiteral("Return")));
        QVERIFY(user.waitUntilGone(message));
        QCOMPARE(folder.files().filter(QStringLiteral(".jpg")), QStringList());
        QVERIFY(!folder.exists(pageFile(entry, 0)));

        // The library still answers: its "&E&SCI" ends the program, the title
        // screen having gone with the reader's "&menu".
        user.click(library, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(user.program().standardError(), QByteArray());
    }
};

PAGINORA_TEST_MAIN(TestE2eProgram)
#include "tst_e2e_program.moc"
