#include "PublisherSite.h"
#include "SiteContents.h"
#include "app/NumberText.h"
#include "net/HttpClient.h"
#include "pages/BookPages.h"
#include "pages/PageCache.h"
#include "support/SiteTestSupport.h"
#include "support/SyscallTrace.h"
#include "support/TestMain.h"

#include <sys/stat.h>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

// What a page file of a stored batch suffers before the next click.
enum class Damage { Emptied, Halved, Removed, EndCut };
Q_DECLARE_METATYPE(Damage)

// What an opening batch comes to.
enum class Verdict { Available, NotAvailable, Missing, Fails };
Q_DECLARE_METATYPE(Verdict)

namespace {

// The current book's page file.
QString pageFile(int page) {
    return BookPages::ofCurrentBook().filePath(page);
}

bool currentBookCached() {
    return OpeningPagesCached(BookPages::ofCurrentBook());
}

void deleteCurrentOpeningPages() {
    DeleteOpeningPages(BookPages::ofCurrentBook());
}

}  // namespace

// The opening batch and the two operations around it.
class TestOpeningPages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(site_.start()); }

    void init() { SiteTest::freshCase(site_); }

    // OpeningPages 20: 21 requests in order, 21 calls back, 21 pages stored
    // exactly as served.
    void fetchesEveryOpeningPageInOrder() {
        SiteTest::openBook(4);
        QCOMPARE(appState().OpeningPages, 20);
        HttpClient client;
        QList<int> progress;
        QVERIFY(SiteTest::fetchOpeningPages(client, [&progress](int n) { progress << n; }));

        QStringList expectedLog;
        QList<int> expectedProgress;
        for (int n = 0; n <= 20; ++n) {
            expectedLog << QStringLiteral("GET /scr/primi/LultimaestatediCaterina%20%1.jpg").arg(n);
            expectedProgress << n;
            QCOMPARE(TestFiles::read(pageFile(n)), site_.pageImage(4, n));
        }
        QCOMPARE(site_.requestLog(), expectedLog);
        QCOMPARE(progress, expectedProgress);
        QCOMPARE(SiteTest::pageFiles().size(), 21);
        QVERIFY(currentBookCached());
    }

    // Page files get the permissions the user's umask leaves, as every other
    // file the program writes; in the batch and in the reader alike.
    void pageFilesTakeTheUmask_data() {
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("002") << 002 << 0664;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("077") << 077 << 0600;
    }
    void pageFilesTakeTheUmask() {
        QFETCH(int, umask);
        QFETCH(int, mode);
        const mode_t before = ::umask(static_cast<mode_t>(umask));
        const auto restore = qScopeGuard([before] { ::umask(before); });
        SiteTest::openBook(3);
        HttpClient client;
        SiteTest::fetchOpeningPages(client);
        ReaderPageState state;
        state.PageText = QStringLiteral(" 57");
        SiteTest::fetchPage(client, state);
        QCOMPARE(state.PageFetched, 1);
        const QStringList files = SiteTest::pageFiles();
        QCOMPARE(files.size(), appState().OpeningPages + 2);
        for (const QString& name : files) {
            struct stat status {};
            QCOMPARE(
                ::stat(QFile::encodeName(Installation::pageFolderFile(name)).constData(), &status),
                0);
            QCOMPARE(static_cast<int>(status.st_mode & 0777), mode);
        }
    }

    // Nothing of the batch is flushed to the disk: the page folder is a cache.
    // Every page still takes its name by a rename from a temporary file of
    // this process's own. Seen in the system calls of the batch above, run by
    // this very test program under strace.
    void theBatchFlushesNothing() {
        QTemporaryDir scratch;
        const QString trace = scratch.filePath(QStringLiteral("trace"));
        QProcess traced;
        traced.start(QStringLiteral("strace"),
                     {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), trace,
                      QStringLiteral("-e"),
                      QStringLiteral("trace=fsync,fdatasync,syncfs,sync,sync_file_range,rename"),
                      QCoreApplication::applicationFilePath(),
                      QStringLiteral("fetchesEveryOpeningPageInOrder")});
        QVERIFY(traced.waitForFinished(120000));
        QCOMPARE(traced.exitCode(), 0);
        const QString output = QString::fromUtf8(TestFiles::read(trace));
        const QStringList calls = succeededCalls(output);
        // The set-up's settings file, written whole by QSaveFile, is flushed
        // before it takes its name; nothing is after that.
        const QStringList settings = calls.filter(QStringLiteral("/paginora.ini\")"));
        QVERIFY(!settings.isEmpty());
        const QStringList flushes =
            calls.mid(calls.lastIndexOf(settings.last()))
                .filter(QRegularExpression(QStringLiteral("^(f|fdata)?sync")));
        QVERIFY2(flushes.isEmpty(), qPrintable(flushes.join(u'\n')));
        const qint64 pid = output.section(u' ', 0, 0).toLongLong();
        for (int n = 0; n <= 20; ++n) {
            const QRegularExpression renamed(
                QStringLiteral("^rename\\(\".*/LultimaestatediCaterina %1\\.jpg\\.~paginora-%2-"
                               "\\w+\\.part\", \".*/LultimaestatediCaterina %1\\.jpg\"\\)")
                    .arg(n)
                    .arg(pid));
            QCOMPARE(calls.filter(renamed).size(), 1);
        }
    }

    // The verdict: available, not available (every page not found, or every
    // page of page 0's length), or a failure with its reason; pages not found
    // among others found fail the batch with their range once it has run to
    // its last page, any other failure ends it at once.
    void availability_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("openingPages");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<int>("reason");          // for Verdict::Fails
        QTest::addColumn<QList<int>>("missing");  // for Verdict::Missing: first and last
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("pagesDone");  // the progress calls
        const auto row = [](const char* name, int book, int openingPages, const QStringList& faults,
                            Verdict verdict, int requests, int reason = -1,
                            const QList<int>& missing = {}) {
            const int pagesDone = verdict == Verdict::Fails ? requests - 1 : openingPages + 1;
            QTest::newRow(name) << book << openingPages << faults << verdict << reason << missing
                                << requests << pagesDone;
        };
        const QString alike = QStringLiteral("large=3000,prefix=/scr/primi/");
        row("a book on the site", 1, 18, {}, Verdict::Available, 19);
        row("not on the site: every page not found", 30, 6, {}, Verdict::NotAvailable, 7);
        row("every page gone (410)", 1, 6, {"status=410,prefix=/scr/primi/"}, Verdict::NotAvailable,
            7);
        row("every page one large picture", 1, 18, {"large=3000000,prefix=/scr/primi/"},
            Verdict::NotAvailable, 19);
        row("every body empty", 1, 18, {"empty"}, Verdict::NotAvailable, 19);
        row("one page of another length", 1, 6, {"large=5000,pages=3", alike}, Verdict::Available,
            7);
        row("only the last page differs", 1, 6, {"large=5000,pages=6", alike}, Verdict::Available,
            7);
        row("only page 0 differs", 1, 6, {"large=5000,pages=0", alike}, Verdict::Available, 7);
        row("one empty body among pages alike", 1, 6, {"empty,pages=2", alike}, Verdict::Available,
            7);
        row("OpeningPages 0", 1, 0, {}, Verdict::NotAvailable, 1);
        row("the upload half done: pages 11 to 20 not there", 4, 20,
            {"status=404,prefix=/scr/primi/,pages=11-20"}, Verdict::Missing, 21, -1, {11, 20});
        row("page 0 alone not there", 1, 6, {"status=404,pages=0"}, Verdict::Missing, 7, -1,
            {0, 0});
        row("pages 2 and 5 not there", 1, 6, {"status=404,pages=2", "status=410,pages=5"},
            Verdict::Missing, 7, -1, {2, 5});
        row("the site asks to wait from page 3 on", 1, 6, {"status=429,retry=60,pages=3-6"},
            Verdict::Fails, 4, int(TransferFailure::Reason::AskedToWait));
        row("the site refuses every page", 1, 6, {"status=403"}, Verdict::Fails, 1,
            int(TransferFailure::Reason::Refused));
        row("a 304 for page 4", 1, 6, {"status=304,pages=4"}, Verdict::Fails, 5,
            int(TransferFailure::Reason::UnexpectedStatus));
        row("a soft 404 for every page", 1, 6, {"status=200"}, Verdict::Fails, 1,
            int(TransferFailure::Reason::NotAPage));
        // The request for page 0, then its redirect to the portal.
        QTest::newRow("a captive portal")
            << 1 << 6 << QStringList{"portal"} << Verdict::Fails
            << int(TransferFailure::Reason::NotAPage) << QList<int>() << 2 << 0;
        row("half of page 1", 1, 6, {"partial,pages=1"}, Verdict::Fails, 2,
            int(TransferFailure::Reason::PartOnly));
        row("every page gzip-encoded", 1, 6, {"gzip"}, Verdict::Available, 7);
    }
    void availability() {
        QFETCH(int, row);
        QFETCH(int, openingPages);
        QFETCH(QStringList, faults);
        QFETCH(Verdict, verdict);
        QFETCH(int, reason);
        QFETCH(QList<int>, missing);
        QFETCH(int, requests);
        QFETCH(int, pagesDone);
        SiteTest::openBook(row);
        appState().OpeningPages = static_cast<qint16>(openingPages);
        for (const QString& faultText : faults) {
            site_.addFault(SiteTest::fault(faultText));
        }
        HttpClient client;
        int calls = 0;
        std::optional<Verdict> got;
        try {
            got = SiteTest::fetchOpeningPages(client, [&calls](int) { ++calls; })
                      ? Verdict::Available
                      : Verdict::NotAvailable;
        } catch (const OpeningPagesMissing& error) {
            got = Verdict::Missing;
            QCOMPARE(QList<int>({error.firstPage(), error.lastPage()}), missing);
            QCOMPARE(error.failure().reason, TransferFailure::Reason::NotOnSite);
            QVERIFY2(error.failure().address.endsWith(QStringLiteral(" %1.jpg").arg(missing[0])),
                     qPrintable(error.failure().address));
        } catch (const TransferError& error) {
            got = Verdict::Fails;
            QCOMPARE(int(error.reason()), reason);
        }
        QCOMPARE(got, verdict);
        // Pages not found do not stop the batch; any other failure does.
        QCOMPARE(calls, pagesDone);
        QCOMPARE(site_.requests().size(), requests);
        // Only pages are stored: every file is one of the site's pictures.
        for (const QString& name : SiteTest::strayFiles()) {
            QVERIFY2(TestFiles::read(Installation::pageFolderFile(name)).startsWith("\xFF\xD8\xFF"),
                     qPrintable(name));
        }
    }

    // A batch that failed keeps its whole pages, and the next one takes them
    // as they are: only what is missing is asked for, and the book then opens.
    void aFailedBatchIsCompletedByTheNext_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QList<int>>("askedAgain");
        QTest::newRow("pages 11 to 20 not uploaded yet")
            << "status=404,prefix=/scr/primi/,pages=11-20"
            << QList<int>({11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
        QTest::newRow("rate-limited from page 6 on")
            << "status=429,retry=1,pages=6-20"
            << QList<int>({6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
        QTest::newRow("a captive portal at page 3")
            << "portal,pages=3-20"
            << QList<int>({3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
    }
    void aFailedBatchIsCompletedByTheNext() {
        QFETCH(QString, fault);
        QFETCH(QList<int>, askedAgain);
        SiteTest::openBook(4);
        site_.addFault(SiteTest::fault(fault));
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(std::exception, SiteTest::fetchOpeningPages(client));
        QVERIFY(!currentBookCached());
        for (const int n : askedAgain) {
            QVERIFY2(!QFileInfo::exists(pageFile(n)), qPrintable(pageFile(n)));
        }
        site_.clearFaults();
        site_.clearRequests();

        QVERIFY(SiteTest::fetchOpeningPages(client));
        QStringList expectedLog;
        for (const int n : askedAgain) {
            expectedLog << QStringLiteral("GET /scr/primi/LultimaestatediCaterina%20%1.jpg").arg(n);
        }
        QCOMPARE(site_.requestLog(), expectedLog);
        for (int n = 0; n <= 20; ++n) {
            QCOMPARE(TestFiles::read(pageFile(n)), site_.pageImage(4, n));
        }
        QVERIFY(currentBookCached());
    }

    // An all-empty site leaves no page file behind once the book is dropped.
    void emptyBodiesLeaveNothingBehind() {
        SiteTest::openBook(1);
        site_.addFault(SiteTest::fault(QStringLiteral("empty")));
        HttpClient client;
        QVERIFY(!SiteTest::fetchOpeningPages(client));
        QVERIFY(!currentBookCached());
        deleteCurrentOpeningPages();
        QCOMPARE(SiteTest::strayFiles(), QStringList());
    }

    // A newer, shorter page leaves nothing of the older, longer copy.
    void shorterPageReplacesTheWholeCopy() {
        SiteTest::openBook(1);
        appState().OpeningPages = 1;
        QVERIFY(TestFiles::write(pageFile(1), QByteArray(2'000'000, 'x')));
        HttpClient client;
        SiteTest::fetchOpeningPages(client);
        QCOMPARE(TestFiles::read(pageFile(1)), site_.pageImage(1, 1));
    }

    // A failure ends the batch and reaches the caller; what was stored stays.
    void failureEndsTheBatch_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<bool>("transferError");
        QTest::newRow("connection closed") << "drop,pages=5" << false << true;
        QTest::newRow("body cut short") << "truncate,pages=5" << false << true;
        QTest::newRow("page file cannot be written") << QString() << true << false;
    }
    void failureEndsTheBatch() {
        QFETCH(QString, fault);
        QFETCH(bool, writeFails);
        QFETCH(bool, transferError);
        SiteTest::openBook(2);
        if (!fault.isEmpty()) {
            site_.addFault(SiteTest::fault(fault));
        }
        // A folder under the page's name cannot be replaced by a file.
        const QString blocker = pageFile(5);
        if (writeFails) {
            QVERIFY(QDir().mkpath(blocker + QStringLiteral("/inside")));
        }
        HttpClient client;
        QList<int> progress;
        const auto batch = [&] {
            SiteTest::fetchOpeningPages(client, [&progress](int n) { progress << n; });
        };
        if (transferError) {
            QVERIFY_THROWS_EXCEPTION(TransferError, batch());
        } else {
            QVERIFY_THROWS_EXCEPTION(PageFileError, batch());
        }
        QCOMPARE(progress, QList<int>({0, 1, 2, 3, 4}));
        QStringList expectedLog;
        for (int n = 0; n <= 5; ++n) {
            expectedLog << QStringLiteral("GET /scr/primi/Ilsilenziodellemaree%20%1.jpg").arg(n);
        }
        QCOMPARE(site_.requestLog(), expectedLog);
        for (int n = 0; n <= 4; ++n) {
            QCOMPARE(TestFiles::read(pageFile(n)), site_.pageImage(2, n));
        }
        // Nothing else is left in the folder: no page 5, no temporary file.
        QDir(blocker).removeRecursively();
        QCOMPARE(SiteTest::strayFiles().size(), 5);
    }

    // A server error for the last opening page fails the batch with its
    // reason; nothing of its answer is kept as the page, so the book does
    // not count as cached.
    void aServerErrorForTheLastOpeningPage() {
        SiteTest::openBook(2);
        const int last = appState().OpeningPages;
        site_.addFault(SiteTest::fault(QStringLiteral("status=503,pages=%1").arg(last)));
        HttpClient client;
        std::optional<TransferFailure> failure;
        try {
            SiteTest::fetchOpeningPages(client);
        } catch (const TransferError& error) {
            failure = error.failure();
        }
        QVERIFY(failure);
        QCOMPARE(failure->reason, TransferFailure::Reason::SiteInTrouble);
        QCOMPARE(failure->status, 503L);
        QVERIFY2(failure->address.endsWith(QStringLiteral(" %1.jpg").arg(last)),
                 qPrintable(failure->address));
        QVERIFY(!QFileInfo::exists(pageFile(last)));
        QCOMPARE(SiteTest::strayFiles().size(), last);
        QVERIFY(!currentBookCached());
    }

    // The folder a page file should go into is not there.
    void failsWhenTheFolderIsMissing() {
        SiteTest::openBook(1);
        appState().FileStem = QStringLiteral("missing/Lacasasullago");
        // The site has pictures there.
        site_.addFault(SiteTest::fault(QStringLiteral("large=3000,prefix=/scr/primi/missing/")));
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(PageFileError, SiteTest::fetchOpeningPages(client));
    }

    // Every opening page counts: there, not empty and, when a JPEG, whole.
    // Pages 0 to 4 hold a whole JPEG; the last one, page 5, the bytes given.
    void openingPagesCached_data() {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QByteArray>("lastPageBytes");
        QTest::addColumn<bool>("cached");
        const QList<int> all = {0, 1, 2, 3, 4, 5};
        const QByteArray jpeg = wholeJpeg();
        QTest::newRow("nothing stored") << QList<int>() << QByteArray() << false;
        QTest::newRow("every page stored") << all << jpeg << true;
        QTest::newRow("last page alone") << QList<int>{5} << jpeg << false;
        QTest::newRow("a page before the last missing")
            << QList<int>{0, 1, 3, 4, 5} << jpeg << false;
        QTest::newRow("all but the last page")
            << QList<int>{0, 1, 2, 3, 4} << QByteArray() << false;
        QTest::newRow("last page empty") << all << QByteArray("") << false;
        QTest::newRow("last page cut before its end marker") << all << jpeg.chopped(2) << false;
        QTest::newRow("last page cut inside its end marker") << all << jpeg.chopped(1) << false;
        QTest::newRow("the start marker alone") << all << jpeg.first(2) << false;
        QTest::newRow("line end after the end marker") << all << jpeg + "\r\n" << true;
        QTest::newRow("zeros to a 4 KiB block")
            << all << jpeg + QByteArray(4096 - jpeg.size(), '\0') << true;
        QTest::newRow("end marker opening the last 4 KiB")
            << all << jpeg + QByteArray(4094, '\0') << true;
        QTest::newRow("end marker further back") << all << jpeg + QByteArray(4095, '\0') << false;
        // Only a picture is a page: what an older version stored for an error
        // answer makes the batch count as not cached.
        QTest::newRow("no JPEG: a site's error document")
            << all << QByteArray("<html>Not Found</html>") << false;
        QTest::newRow("a JPEG's start marker, then no picture")
            << all << QByteArray("\xFF\xD8<html></html>\xFF\xD9") << false;
    }
    void openingPagesCached() {
        QFETCH(QList<int>, pages);
        QFETCH(QByteArray, lastPageBytes);
        QFETCH(bool, cached);
        SiteTest::openBook(1);
        appState().OpeningPages = 5;
        for (int n : pages) {
            QVERIFY(TestFiles::write(pageFile(n), n == 5 ? lastPageBytes : wholeJpeg()));
        }
        QCOMPARE(currentBookCached(), cached);
    }

    // A batch found broken at the next click (a power cut, a full disk, a
    // hand in the folder) is completed: the broken page is downloaded again,
    // the whole ones are taken as they are, and the book then opens whole.
    void aBrokenBatchIsDownloadedAgain_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<Damage>("damage");
        QTest::newRow("page 7 emptied") << 7 << Damage::Emptied;
        QTest::newRow("page 7 cut in half") << 7 << Damage::Halved;
        QTest::newRow("page 7 missing") << 7 << Damage::Removed;
        QTest::newRow("last page cut short") << 18 << Damage::EndCut;
    }
    void aBrokenBatchIsDownloadedAgain() {
        QFETCH(int, page);
        QFETCH(Damage, damage);
        SiteTest::openBook(1);
        QCOMPARE(appState().OpeningPages, 18);
        HttpClient client;
        QVERIFY(SiteTest::fetchOpeningPages(client));
        QVERIFY(currentBookCached());
        damagePage(pageFile(page), damage);
        site_.clearRequests();

        // The click on the book.
        QVERIFY(!currentBookCached());
        QVERIFY(SiteTest::fetchOpeningPages(client));

        for (int n = 0; n <= 18; ++n) {
            QCOMPARE(TestFiles::read(pageFile(n)), site_.pageImage(1, n));
        }
        QCOMPARE(site_.requestLog(),
                 QStringList(QStringLiteral("GET /scr/primi/Lacasasullago%20%1.jpg").arg(page)));
        QCOMPARE(SiteTest::strayFiles().size(), 19);
        QVERIFY(currentBookCached());
    }

    // Pages 0 to OpeningPages go, missing ones included; nothing else does.
    void deleteOpeningPages() {
        SiteTest::openBook(1);
        appState().OpeningPages = 4;
        for (int n : {0, 1, 3, 4, 5}) {
            QVERIFY(TestFiles::write(pageFile(n), "page"));
        }
        QVERIFY(TestFiles::write(Installation::pageFolderFile(QStringLiteral("Ilritorno 0.jpg")),
                                 "page"));
        deleteCurrentOpeningPages();
        QCOMPARE(SiteTest::pageFiles(), QStringList({QStringLiteral("Ilritorno 0.jpg"),
                                                     QStringLiteral("Lacasasullago 5.jpg")}));
    }

    // A page that cannot go is passed over: the others go, the last one too,
    // and the book no longer counts as cached.
    void deleteOpeningPagesRaisesWhenAFileStays_data() {
        QTest::addColumn<int>("stuck");
        QTest::newRow("first page") << 0;
        QTest::newRow("middle page") << 1;
        QTest::newRow("last page") << 2;
    }
    void deleteOpeningPagesRaisesWhenAFileStays() {
        QFETCH(int, stuck);
        SiteTest::openBook(1);
        appState().OpeningPages = 2;
        for (int n = 0; n <= 2; ++n) {
            QVERIFY(TestFiles::write(pageFile(n), "page"));
        }
        QVERIFY(QFile::remove(pageFile(stuck)));
        QVERIFY(QDir().mkpath(pageFile(stuck) + QStringLiteral("/inside")));
        const auto removeFolder =
            qScopeGuard([stuck] { QDir(pageFile(stuck)).removeRecursively(); });
        QVERIFY_THROWS_EXCEPTION(PageFileError, deleteCurrentOpeningPages());
        QCOMPARE(SiteTest::pageFiles(), QStringList());
        QVERIFY(!currentBookCached());
    }

private:
    // A JPEG from its start marker to its end marker, as far as the check
    // for whole pages looks.
    static QByteArray wholeJpeg() { return QByteArray::fromHex("ffd8ffe000104a464946ffd9"); }

    static void damagePage(const QString& path, Damage damage) {
        QFile file(path);
        switch (damage) {
            case Damage::Emptied:
                QVERIFY(file.resize(0));
                break;
            case Damage::Halved:
                QVERIFY(file.resize(file.size() / 2));
                break;
            case Damage::Removed:
                QVERIFY(file.remove());
                break;
            case Damage::EndCut:
                QVERIFY(file.resize(file.size() - 1));
                break;
        }
    }

    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestOpeningPages)
#include "tst_openingpages.moc"
