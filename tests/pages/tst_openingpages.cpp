#include "PublisherSite.h"
#include "SiteContents.h"
#include "SiteTestSupport.h"
#include "app/NumberText.h"
#include "net/HttpClient.h"
#include "pages/PageAddresses.h"
#include "pages/PageCache.h"
#include "support/SyscallTrace.h"
#include "support/TestMain.h"

#include <sys/stat.h>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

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
        QVERIFY(FetchOpeningPages(client, [&progress](int n) { progress << n; }));

        QStringList expectedLog;
        QList<int> expectedProgress;
        for (int n = 0; n <= 20; ++n) {
            expectedLog << QStringLiteral("GET /scr/primi/LultimaestatediCaterina%20%1.jpg").arg(n);
            expectedProgress << n;
            QCOMPARE(TestFiles::read(PageFilePath(n)), site_.pageImage(4, n));
        }
        QCOMPARE(site_.requestLog(), expectedLog);
        QCOMPARE(progress, expectedProgress);
        QCOMPARE(SiteTest::pageFiles().size(), 21);
        QVERIFY(OpeningPagesCached());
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
        SiteTest::openBook(30);
        HttpClient client;
        FetchOpeningPages(client, {});
        ReaderPageState state;
        state.PageText = QStringLiteral("7");
        FetchPage(client, state);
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

    // A batch that returns has every page and every name on the disk: the
    // pages before the last, then the last page, are flushed before the last
    // page takes its name, and that name is flushed before the batch returns.
    // Seen in the system calls of the batch above, run by this very test
    // program under strace.
    void theBatchIsOnTheDiskWhenItReturns() {
        QTemporaryDir scratch;
        const QString trace = scratch.filePath(QStringLiteral("trace"));
        QProcess traced;
        traced.start(QStringLiteral("strace"),
                     {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-o"), trace,
                      QStringLiteral("-e"), QStringLiteral("trace=fsync,syncfs,rename"),
                      QCoreApplication::applicationFilePath(),
                      QStringLiteral("fetchesEveryOpeningPageInOrder")});
        QVERIFY(traced.waitForFinished(120000));
        QCOMPARE(traced.exitCode(), 0);
        const QStringList calls = succeededCalls(QString::fromUtf8(TestFiles::read(trace)));
        const auto renameOf = [&calls](int page) {
            const QString name = QStringLiteral("/LultimaestatediCaterina %1.jpg\")").arg(page);
            for (qsizetype i = 0; i < calls.size(); ++i) {
                if (calls[i].startsWith(QLatin1String("rename(")) && calls[i].contains(name)) {
                    return i;
                }
            }
            return qsizetype(-1);
        };
        const qsizetype before = renameOf(19);
        const qsizetype last = renameOf(20);
        QVERIFY2(before >= 0 && last > before, qPrintable(calls.join(u'\n')));
        const QStringList between = calls.mid(before + 1, last - before - 1);
        QVERIFY2(!between.filter(QStringLiteral("syncfs")).isEmpty(), "pages before not flushed");
        QVERIFY2(!between.filter(QStringLiteral("fsync")).isEmpty(), "the last page not flushed");
        // The folder, as the rename names it: "rename(TEMPORARY, FOLDER/NAME)".
        const QString renamed = calls[last];
        const qsizetype nameAt = renamed.lastIndexOf(QLatin1String("/LultimaestatediCaterina 20"));
        const QString folder = renamed.mid(renamed.lastIndexOf(u'"', nameAt) + 1,
                                           nameAt - renamed.lastIndexOf(u'"', nameAt) - 1);
        QVERIFY2(!calls.mid(last + 1).filter(QStringLiteral("<%1>)").arg(folder)).isEmpty(),
                 qPrintable(folder));
    }

    void availability_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("openingPages");
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<bool>("available");
        QTest::newRow("a book on the site") << 1 << 18 << QStringList() << true;
        QTest::newRow("not on the site: every page the error document")
            << 30 << 6 << QStringList() << false;
        QTest::newRow("every page one large body")
            << 1 << 18 << QStringList{"large=3000000,prefix=/scr/primi/"} << false;
        QTest::newRow("every body empty") << 1 << 18 << QStringList{"empty"} << false;
        QTest::newRow("one page of another length")
            << 30 << 6 << QStringList{"notimage,pages=3"} << true;
        QTest::newRow("only the last page differs")
            << 30 << 6 << QStringList{"notimage,pages=6"} << true;
        QTest::newRow("only page 0 differs") << 30 << 6 << QStringList{"notimage,pages=0"} << true;
        QTest::newRow("one empty body among pages alike")
            << 30 << 6 << QStringList{"empty,pages=2"} << true;
        QTest::newRow("OpeningPages 0") << 1 << 0 << QStringList() << false;
    }
    void availability() {
        QFETCH(int, row);
        QFETCH(int, openingPages);
        QFETCH(QStringList, faults);
        QFETCH(bool, available);
        SiteTest::openBook(row);
        appState().OpeningPages = static_cast<qint16>(openingPages);
        for (const QString& faultText : faults) {
            site_.addFault(SiteTest::fault(faultText));
        }
        HttpClient client;
        int calls = 0;
        QCOMPARE(FetchOpeningPages(client, [&calls](int) { ++calls; }), available);
        // The batch always runs to the last opening page.
        QCOMPARE(calls, openingPages + 1);
        QCOMPARE(site_.requests().size(), openingPages + 1);
    }

    // An all-empty site leaves no page file behind once the book is dropped.
    void emptyBodiesLeaveNothingBehind() {
        SiteTest::openBook(1);
        site_.addFault(SiteTest::fault(QStringLiteral("empty")));
        HttpClient client;
        QVERIFY(!FetchOpeningPages(client, {}));
        QVERIFY(!OpeningPagesCached());
        DeleteOpeningPages();
        QCOMPARE(SiteTest::strayFiles(), QStringList());
    }

    // A newer, shorter page leaves nothing of the older, longer copy.
    void shorterPageReplacesTheWholeCopy() {
        SiteTest::openBook(1);
        appState().OpeningPages = 1;
        QVERIFY(TestFiles::write(PageFilePath(1), QByteArray(2'000'000, 'x')));
        HttpClient client;
        FetchOpeningPages(client, {});
        QCOMPARE(TestFiles::read(PageFilePath(1)), site_.pageImage(1, 1));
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
        const QString blocker = PageFilePath(5);
        if (writeFails) {
            QVERIFY(QDir().mkpath(blocker + QStringLiteral("/inside")));
        }
        HttpClient client;
        QList<int> progress;
        const auto batch = [&] {
            FetchOpeningPages(client, [&progress](int n) { progress << n; });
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
            QCOMPARE(TestFiles::read(PageFilePath(n)), site_.pageImage(2, n));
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
            FetchOpeningPages(client, {});
        } catch (const TransferError& error) {
            failure = error.failure();
        }
        QVERIFY(failure);
        QCOMPARE(failure->reason, TransferFailure::Reason::SiteInTrouble);
        QCOMPARE(failure->status, 503L);
        QVERIFY2(failure->address.endsWith(QStringLiteral(" %1.jpg").arg(last)),
                 qPrintable(failure->address));
        QVERIFY(!QFileInfo::exists(PageFilePath(last)));
        QCOMPARE(SiteTest::strayFiles().size(), last);
        QVERIFY(!OpeningPagesCached());
    }

    // The folder a page file should go into is not there.
    void failsWhenTheFolderIsMissing() {
        SiteTest::openBook(1);
        appState().FileStem = QStringLiteral("missing/Lacasasullago");
        HttpClient client;
        QVERIFY_THROWS_EXCEPTION(PageFileError, FetchOpeningPages(client, {}));
    }

    // Only the file of page OpeningPages counts, and only when not empty.
    void openingPagesCached_data() {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<QByteArray>("lastPageBytes");
        QTest::addColumn<bool>("cached");
        QTest::newRow("nothing stored") << QList<int>() << QByteArray() << false;
        QTest::newRow("every page stored")
            << QList<int>{0, 1, 2, 3, 4, 5} << QByteArray("jpeg") << true;
        QTest::newRow("last page alone") << QList<int>{5} << QByteArray("jpeg") << true;
        QTest::newRow("all but the last page")
            << QList<int>{0, 1, 2, 3, 4} << QByteArray() << false;
        QTest::newRow("last page empty") << QList<int>{0, 1, 2, 3, 4, 5} << QByteArray("") << false;
    }
    void openingPagesCached() {
        QFETCH(QList<int>, pages);
        QFETCH(QByteArray, lastPageBytes);
        QFETCH(bool, cached);
        SiteTest::openBook(1);
        appState().OpeningPages = 5;
        for (int n : pages) {
            QVERIFY(TestFiles::write(PageFilePath(n), n == 5 ? lastPageBytes : QByteArray("page")));
        }
        QCOMPARE(OpeningPagesCached(), cached);
    }

    // Pages 0 to OpeningPages go, missing ones included; nothing else does.
    void deleteOpeningPages() {
        SiteTest::openBook(1);
        appState().OpeningPages = 4;
        for (int n : {0, 1, 3, 4, 5}) {
            QVERIFY(TestFiles::write(PageFilePath(n), "page"));
        }
        QVERIFY(TestFiles::write(Installation::pageFolderFile(QStringLiteral("Ilritorno 0.jpg")),
                                 "page"));
        DeleteOpeningPages();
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
            QVERIFY(TestFiles::write(PageFilePath(n), "page"));
        }
        QVERIFY(QFile::remove(PageFilePath(stuck)));
        QVERIFY(QDir().mkpath(PageFilePath(stuck) + QStringLiteral("/inside")));
        const auto removeFolder =
            qScopeGuard([stuck] { QDir(PageFilePath(stuck)).removeRecursively(); });
        QVERIFY_THROWS_EXCEPTION(PageFileError, DeleteOpeningPages());
        QCOMPARE(SiteTest::pageFiles(), QStringList());
        QVERIFY(!OpeningPagesCached());
    }

private:
    PublisherSite site_;
};

PAGINORA_TEST_MAIN(TestOpeningPages)
#include "tst_openingpages.moc"
