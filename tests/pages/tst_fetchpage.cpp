/*
 * Runs the reader's page download against a local test site and checks what each kind of answer
 * leaves behind: the page file on disk, the fields of the ReaderPageState and the site's request
 * log. The main test is a table: a case opens a book, prepares the fault and any cached copy,
 * fetches page 57 once and compares the outcome with its row. Three smaller tests cover what the
 * table cannot show. The site and the client are shared by all cases, so init() resets the
 * surroundings before each one, and a book must be open before a page path is asked for.
 */
#include "PublisherSite.h"
#include "SiteContents.h"
#include "net/HttpClient.h"
#include "pages/BookPages.h"
#include "pages/PageCache.h"
#include "support/RefusedAddress.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"

namespace {

// Put into FetchedPagePath before a fetch: finding it there afterwards proves that FetchPage never
// assigned the field, which an empty string would not tell from an assignment of an empty path.
const QString kNotSet = QStringLiteral("(not set)");

// The current book's page file.
QString pageFile(int page) {
    // Depends on the book open at the moment of the call, so openBook() has to come first.
    return BookPages::ofCurrentBook().filePath(page);
}

// What the page file holds afterwards.
enum class Stored { Nothing, ThePage, TheCopy };

}  // namespace

// Lets Stored travel through addColumn and QFETCH. It stands outside the unnamed namespace because
// the macro specialises a Qt template, which must be done at global scope.
Q_DECLARE_METATYPE(Stored)

// The reader's single-page download.
class TestFetchPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // If the site does not start, Qt Test runs none of the cases, so none of them meets a null
        // client_.
        QVERIFY(site_.start());
        client_ = std::make_unique<HttpClient>();
    }

    // Qt Test calls this before each row of a table too, so faults and files of one row do not
    // reach the next.
    void init() { SiteTest::freshCase(site_); }

    // The values of a row are matched to the columns by position and type, so a new column needs a
    // value at the same place in each row, those built by noPage included.
    void fetchPage_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QByteArray>("copy");  // null: no copy in the cache
        QTest::addColumn<bool>("siteDown");
        QTest::addColumn<Stored>("stored");
        QTest::addColumn<int>("pageFetched");
        QTest::addColumn<bool>("pathSet");
        // How FetchPage says why it stored nothing, to no user; empty: it did not fail.
        QTest::addColumn<QString>("why");
        // Meant to be longer than a page: if the new page were written over it without cutting the
        // file, a tail of x would remain and the content check would fail.
        const QByteArray longCopy(2'000'000, 'x');
        const QByteArray noCopy;
        QTest::newRow("page, no copy")
            << 1 << QString() << noCopy << false << Stored::ThePage << 1 << true << QString();
        QTest::newRow("page over a longer copy")
            << 1 << QString() << longCopy << false << Stored::ThePage << 1 << true << QString();
        QTest::newRow("empty body, no copy")
            << 1 << "empty" << noCopy << false << Stored::Nothing << 0 << true << QString();
        // An empty body is no failure: no reason is given and the path is set. What counts is the
        // file: with a copy there, PageFetched becomes 1.
        QTest::newRow("empty body, a copy")
            << 1 << "empty" << longCopy << false << Stored::TheCopy << 1 << true << QString();
        // QByteArray("") is empty but not null, so a file of zero bytes is written first. It does
        // not count as a copy: it must be gone afterwards, and PageFetched stays 0.
        QTest::newRow("empty body, an empty file")
            << 1 << "empty" << QByteArray("") << false << Stored::Nothing << 0 << true << QString();
        QTest::newRow("site down, a copy") << 1 << QString() << longCopy << true << Stored::TheCopy
                                           << 0 << false << QStringLiteral("no connection");
        QTest::newRow("site down, no copy") << 1 << QString() << noCopy << true << Stored::Nothing
                                            << 0 << false << QStringLiteral("no connection");
        QTest::newRow("timeout, a copy")
            << 1 << "delay=5000" << longCopy << false << Stored::TheCopy << 0 << false
            << QStringLiteral("too slow");
        QTest::newRow("closed without an answer, no copy")
            << 1 << "drop" << noCopy << false << Stored::Nothing << 0 << false
            << QStringLiteral("connection lost");
        QTest::newRow("connection dropped mid-body, no copy")
            << 1 << "truncate" << noCopy << false << Stored::Nothing << 0 << false
            << QStringLiteral("connection lost");
        QTest::newRow("connection dropped mid-body, a copy")
            << 1 << "truncate" << longCopy << false << Stored::TheCopy << 0 << false
            << QStringLiteral("connection lost");
        // A server error is no answer: the cached copy stays, nothing is stored.
        QTest::newRow("server error, a copy")
            << 1 << "status=503" << longCopy << false << Stored::TheCopy << 0 << false
            << QStringLiteral("server error (503)");
        QTest::newRow("server error, no copy")
            << 1 << "status=500" << noCopy << false << Stored::Nothing << 0 << false
            << QStringLiteral("server error (500)");
        QTest::newRow("a proxy's 407, a copy")
            << 1 << "status=407" << longCopy << false << Stored::TheCopy << 0 << false
            << QStringLiteral("proxy");
        // Only a page is stored as a page: any other answer is a failed
        // request, with its reason, that never replaces the copy.
        const auto noPage = [&](const char* name, int row, const QString& fault,
                                const QString& why) {
            // One call adds two rows with the same answer: noPage("403", ...) gives "403, a copy"
            // and "403, no copy".
            QTest::newRow(qPrintable(QStringLiteral("%1, a copy").arg(QLatin1String(name))))
                << row << fault << longCopy << false << Stored::TheCopy << 0 << false << why;
            QTest::newRow(qPrintable(QStringLiteral("%1, no copy").arg(QLatin1String(name))))
                << row << fault << noCopy << false << Stored::Nothing << 0 << false << why;
        };
        noPage("not an image", 1, "notimage", QStringLiteral("not a page"));
        // Needs no fault: the site itself answers 404 for this book.
        noPage("book not on the site", 30, QString(), QStringLiteral("not on the site (404)"));
        noPage("403", 1, "status=403", QStringLiteral("refused by the site (403)"));
        noPage("404", 1, "status=404", QStringLiteral("not on the site (404)"));
        noPage("410", 1, "status=410", QStringLiteral("not on the site (410)"));
        noPage("429 with its wait", 1, "status=429,retry=60",
               QStringLiteral("the site asks to wait (429) (retry after 60 s)"));
        noPage("304", 1, "status=304", QStringLiteral("unexpected status (304)"));
        noPage("206", 1, "partial", QStringLiteral("only part of the page (206)"));
        // The status says success here, so only a look at the body can turn the answer down.
        noPage("soft 404", 1, "status=200", QStringLiteral("not a page"));
        noPage("captive portal", 1, "portal", QStringLiteral("not a page"));
        noPage("unknown encoding", 1, "badencoding", QStringLiteral("unreadable encoding"));
        // The stored file is compared with the plain page image, so the body has to be decoded
        // before it is written.
        QTest::newRow("gzip-encoded, over a copy")
            << 1 << "gzip" << longCopy << false << Stored::ThePage << 1 << true << QString();
        QTest::newRow("deflate-encoded, no copy")
            << 1 << "deflate" << noCopy << false << Stored::ThePage << 1 << true << QString();
    }
    void fetchPage() {
        QFETCH(int, row);
        QFETCH(QString, fault);
        QFETCH(QByteArray, copy);
        QFETCH(bool, siteDown);
        QFETCH(Stored, stored);
        QFETCH(int, pageFetched);
        QFETCH(bool, pathSet);
        QFETCH(QString, why);
        const BookEntry& book = SiteTest::openBook(row);
        // Only a held-back answer needs the short timeout; in other rows it could cut off a good
        // answer that is merely slow.
        if (fault.startsWith(QLatin1String("delay="))) {
            SiteTest::setTimeoutSeconds(SiteTest::kShortTimeoutSeconds);
        }
        const RefusedAddress downSite;
        if (siteDown) {
            QVERIFY(downSite.isValid());
            SiteTest::setInstallationValue(QStringLiteral("site/base"), downSite.base());
        }
        if (!fault.isEmpty()) {
            site_.addFault(SiteTest::fault(fault));
        }
        const QString path = pageFile(57);
        // Tests for null, not for empty, or the row with an empty file would run without its file.
        if (!copy.isNull()) {
            QVERIFY(TestFiles::write(path, copy));
        }
        ReaderPageState state;
        state.PageText = QStringLiteral(" 57");
        state.FetchedPagePath = kNotSet;

        SiteTest::fetchPage(*client_, state);

        QCOMPARE(state.PageFetched, pageFetched);
        QCOMPARE(state.FetchedPagePath, pathSet ? path : kNotSet);
        QCOMPARE(state.FetchFailure.isEmpty(), why.isEmpty());
        // Any text contains the empty string, so for rows without a reason the comparison above is
        // the one that checks.
        QVERIFY2(state.FetchFailure.contains(why), qPrintable(state.FetchFailure));
        if (!siteDown) {
            // With two arguments, arg() fills %1 and %2 and leaves %20, the encoded space, as it
            // stands: book 1 gives "GET /scr/primi/Lacasasullago%2057.jpg". A third argument would
            // replace the %20.
            QStringList expectedLog(QStringLiteral("GET /scr/%1/%2%2057.jpg")
                                        .arg(book.DefaultRemoteFolder, book.BookCode));
            // A portal's redirect is followed to its login page.
            if (fault == QLatin1String("portal")) {
                expectedLog << QStringLiteral("GET ") + QLatin1String(SiteFault::kPortalPath);
            }
            QCOMPARE(site_.requestLog(), expectedLog);
        }
        // Both entries are built for each row, hence the guard: book 30 has no page image to ask
        // for, and its rows never expect ThePage.
        const QMap<Stored, QByteArray> contents = {
            {Stored::ThePage, row <= 29 ? site_.pageImage(row, 57) : QByteArray()},
            {Stored::TheCopy, copy},
        };
        QCOMPARE(QFileInfo::exists(path), stored != Stored::Nothing);
        if (stored != Stored::Nothing) {
            QCOMPARE(TestFiles::read(path), contents.value(stored));
        }
        // Nothing else appears in the folder: no partial file, no temporary file.
        QCOMPARE(SiteTest::strayFiles(), stored == Stored::Nothing
                                             ? QStringList()
                                             : QStringList(QFileInfo(path).fileName()));
    }

    // PageFetched already 1 stays 1 when the download fails.
    void failureLeavesPageFetchedAsItWas() {
        SiteTest::openBook(1);
        site_.addFault(SiteTest::fault(QStringLiteral("drop")));
        ReaderPageState state;
        state.PageText = QStringLiteral(" 57");
        // The table expects 0 after a failure, so a fetch that wrongly reset the field would pass
        // there; starting from 1 shows it.
        state.PageFetched = 1;
        SiteTest::fetchPage(*client_, state);
        QCOMPARE(state.PageFetched, 1);
    }

    // The page asked for names the file it is stored in, even when the page
    // text has changed by the time the body arrives.
    void storesUnderThePageAskedFor() {
        SiteTest::openBook(1);
        ReaderPageState state;
        state.PageText = QStringLiteral(" 57");
        // Called directly, not through SiteTest::fetchPage, to get control back in mid-download: a
        // QCoro task starts at once and returns here at its first suspension. It goes on writing
        // to state, which must therefore outlive it.
        QCoro::Task<> fetching = FetchPage(*client_, BookPages::ofCurrentBook(), state);
        // While the page is awaited.
        state.PageText = QStringLiteral(" 58");
        SiteTest::awaitTask(std::move(fetching));
        QCOMPARE(state.FetchedPagePath, pageFile(57));
        QCOMPARE(TestFiles::read(pageFile(57)), site_.pageImage(1, 57));
        QVERIFY(!QFileInfo::exists(pageFile(58)));
    }

    // A page file that cannot be written ends FetchPage quietly.
    void unwritablePageFileIsQuiet() {
        SiteTest::openBook(1);
        const QString path = pageFile(57);
        // Puts a folder where the page file belongs. The child inside keeps it from being removed
        // as an empty folder to make room.
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        ReaderPageState state;
        state.PageText = QStringLiteral(" 57");
        SiteTest::fetchPage(*client_, state);
        QCOMPARE(state.PageFetched, 0);
        QVERIFY(QFileInfo(path).isDir());
        // Cleared before the last check, so that strayFiles() can show only what the fetch itself
        // left.
        QDir(path).removeRecursively();
        QCOMPARE(SiteTest::strayFiles(), QStringList());
    }

private:
    // Declared before client_ and so destroyed after it: the site outlives the client that talks
    // to it.
    PublisherSite site_;
    // One client for every case, as the reader keeps its own.
    std::unique_ptr<HttpClient> client_;
};

PAGINORA_TEST_MAIN(TestFetchPage)
#include "tst_fetchpage.moc"
