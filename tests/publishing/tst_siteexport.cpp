#include "ExportedFiles.h"
#include "PageRenderer.h"
#include "PublisherSite.h"
#include "SiteArguments.h"
#include "SiteContents.h"
#include "SiteExport.h"
#include "support/RawHttp.h"
#include "support/TestMain.h"
#include "text/EmbeddedText.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <csignal>

using namespace ExportedFiles;

namespace {

// A file's address on the site: UTF-8, percent-encoded, as the reader asks
// for pages.
QByteArray wireTarget(const QString& relativePath) {
    return "/" + QUrl::toPercentEncoding(relativePath, "/");
}

}  // namespace

// The site written as static files: exactly what the demo site serves, under
// the names the reader asks for, put in place whole or not at all. Where no
// real book is needed, the site and the export hold books of a few pages.
class TestSiteExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(site_.start()); }

    // Two books, one with an accented name: every file the site has for them
    // and nothing more, each byte for byte the site's answer to the reader's
    // address for it; the home page links only to files that are there; the
    // progress counts every page file once.
    void theExportIsWhatTheSiteServes() {
        const QList<int> rows{3, 6};
        QTemporaryDir parent;
        const QString target = parent.filePath(QStringLiteral("site"));
        SiteExport exporter(rows, books_);
        QList<int> counts;
        int announcedTotal = 0;
        QString error;
        QVERIFY2(exporter.write(
                     target,
                     [&](int done, int total) {
                         counts << done;
                         announcedTotal = total;
                     },
                     nullptr, &error),
                 qPrintable(error));

        const QStringList files = filesUnder(target);
        QCOMPARE(files, expectedFiles(rows, books_));
        QVERIFY(files.contains(QStringLiteral("scr/primi/Citt\u00e0divetro 2.jpg")));
        // The home page of an export of some books names only those; see below.
        for (const QString& file : files.filter(QStringLiteral(".jpg")) +
                                       QStringList{QStringLiteral("compralibri.html")}) {
            const RawAnswer answer = rawRequest(site_.port(), wireTarget(file));
            QCOMPARE(answer.status, 200);
            QVERIFY2(read(target + QLatin1Char('/') + file) == answer.body, qPrintable(file));
        }
        for (const QString& link : links(read(target + QStringLiteral("/index.html")))) {
            const QString path = QUrl::fromPercentEncoding(link.toUtf8());
            QVERIFY2(path == QStringLiteral("compralibri.html") || files.contains(path),
                     qPrintable(link));
        }

        const int pageFiles = static_cast<int>(files.size()) - 2;
        QCOMPARE(announcedTotal, pageFiles);
        QCOMPARE(exporter.pageFileCount(), pageFiles);
        QCOMPARE(counts.size(), pageFiles);
        for (int i = 0; i < counts.size(); ++i) {
            QCOMPARE(counts[i], i + 1);
        }
        // A web server running as another user can read it; nothing is left
        // beside it.
        QVERIFY(QFileInfo(target).permissions().testFlags(QFile::ReadOther | QFile::ExeOther));
        QCOMPARE(entriesOf(parent.path()), QStringList{QStringLiteral("site")});
    }

    // Every page file carries the text drawn on it, read back by the reader's
    // own reader: the title page's lines, or the running title, the prose and
    // the page number.
    void everyPageCarriesItsText() {
        const QList<BookEntry> books = smallBooks(13);
        QTemporaryDir parent;
        const QString target = parent.filePath(QStringLiteral("site"));
        SiteExport exporter({3, 6}, books);
        QString error;
        QVERIFY2(exporter.write(target, {}, nullptr, &error), qPrintable(error));
        for (const int row : {3, 6}) {
            const BookEntry& book = books[row - 1];
            for (int page = 0; page <= book.PageCount; ++page) {
                const std::optional<QString> text =
                    EmbeddedText::readFile(target + SiteContents::bookPagePath(book, page));
                QVERIFY2(text, qPrintable(SiteContents::bookPagePath(book, page)));
                QCOMPARE(*text, RenderPage(book, page).text);
                const QStringList lines = text->split(QLatin1Char('\n'));
                QCOMPARE(lines.first(), page == 0 ? QStringLiteral("M O R V A N I") : book.Title);
                QCOMPARE(lines.last(),
                         page == 0 ? QStringLiteral("VELMORA") : QString::number(page));
                QCOMPARE_GT(text->split(u' ').size(), page == 0 ? 4 : 200);
                if (page <= book.OpeningPages) {
                    QCOMPARE(
                        EmbeddedText::readFile(target + SiteContents::openingPagePath(book, page)),
                        text);
                }
            }
            // A chapter opens on page 13: its heading is the second line.
            QCOMPARE(EmbeddedText::readFile(target + SiteContents::bookPagePath(book, 13))
                         ->section(u'\n', 1, 1),
                     QStringLiteral("Capitolo 2"));
        }
    }

    // The export of every book has the site's own home page, byte for byte:
    // the built-in catalogue's, and that of the books the tests export.
    void theHomePageOfAWholeExportIsTheSites_data() {
        QTest::addColumn<QList<BookEntry>>("books");
        QTest::newRow("the built-in catalogue") << SiteContents::builtInBooks();
        QTest::newRow("books of a few pages") << books_;
    }
    void theHomePageOfAWholeExportIsTheSites() {
        QFETCH(QList<BookEntry>, books);
        PublisherSite site(books);
        QVERIFY(site.start());
        QCOMPARE(SiteContents::homePageFor(SiteContents::rowsWithPages(books), books),
                 rawRequest(site.port(), "/").body);
        QCOMPARE(SiteContents::rowsWithPages(books).size(), 29);
    }

    // A folder that holds anything, or a file, is not replaced; an empty folder
    // is.
    void whatIsAlreadyThere_data() {
        QTest::addColumn<QString>("alreadyThere");
        QTest::addColumn<bool>("exported");
        QTest::newRow("a folder with a file") << QStringLiteral("folder with a file") << false;
        QTest::newRow("a folder with a hidden file") << QStringLiteral("hidden file") << false;
        QTest::newRow("a file") << QStringLiteral("file") << false;
        QTest::newRow("an empty folder") << QStringLiteral("empty folder") << true;
    }
    void whatIsAlreadyThere() {
        QFETCH(QString, alreadyThere);
        QFETCH(bool, exported);
        QTemporaryDir parent;
        const QString target = parent.filePath(QStringLiteral("site"));
        const QString inside = alreadyThere == QLatin1String("hidden file")
                                   ? QStringLiteral("/.keep")
                                   : QStringLiteral("/notes.txt");
        if (alreadyThere == QLatin1String("file")) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("mine") == 4);
        } else {
            QVERIFY(QDir().mkpath(target));
        }
        if (alreadyThere.contains(QLatin1String("file")) && alreadyThere != QLatin1String("file")) {
            QFile file(target + inside);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("mine") == 4);
        }

        SiteExport exporter({16}, books_);
        QString error;
        QCOMPARE(exporter.write(target, {}, nullptr, &error), exported);
        QCOMPARE(entriesOf(parent.path()), QStringList{QStringLiteral("site")});
        if (exported) {
            QCOMPARE(filesUnder(target), expectedFiles({16}, books_));
        } else {
            QVERIFY2(error.contains(target) && error.contains(QLatin1String("already exists")),
                     qPrintable(error));
            QCOMPARE(read(alreadyThere == QLatin1String("file") ? target : target + inside),
                     QByteArray("mine"));
        }
    }

    // Stopped half-way, the export leaves nothing: no site, no temporary folder.
    void aCancelledExportLeavesNothing() {
        constexpr int kCancelledAt = 20;
        // Once cancelled, every worker (the pool's and the caller's) may still
        // finish the page it draws, two files at most: the books are longer.
        const int workers = QThreadPool::globalInstance()->maxThreadCount() + 1;
        QTemporaryDir parent;
        const QString target = parent.filePath(QStringLiteral("site"));
        std::atomic<bool> cancel = false;
        int lastSeen = 0;
        SiteExport exporter({16, 17}, smallBooks(kCancelledAt + 2 * workers));
        QString error;
        QVERIFY(!exporter.write(
            target,
            [&](int done, int) {
                lastSeen = done;
                cancel = done >= kCancelledAt;
            },
            &cancel, &error));
        QCOMPARE(error, QStringLiteral("interrupted"));
        QVERIFY(lastSeen >= kCancelledAt);
        QVERIFY(lastSeen < exporter.pageFileCount());
        QCOMPARE(entriesOf(parent.path()), QStringList());
    }

    // The real executable, interrupted as a person would with Ctrl+C or kill,
    // once it is busy writing: it leaves nothing behind and says so.
    void anInterruptedExecutableLeavesNothing_data() {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void anInterruptedExecutableLeavesNothing() {
        QFETCH(int, signalNumber);
        QTemporaryDir parent;
        QProcess exporter;
        exporter.start(QStringLiteral(PAGINORA_SITE_BINARY),
                       {QStringLiteral("--export"), parent.filePath(QStringLiteral("site"))});
        QVERIFY(exporter.waitForStarted(10000));
        // Busy: the temporary folder beside the target holds pages.
        QVERIFY(waitUntil([&] {
            const QStringList entries = entriesOf(parent.path());
            return !entries.isEmpty() && filesUnder(parent.filePath(entries.first())).size() > 40;
        }));
        ::kill(static_cast<pid_t>(exporter.processId()), signalNumber);
        QVERIFY(exporter.waitForFinished(60000));
        QCOMPARE(exporter.exitStatus(), QProcess::NormalExit);
        QCOMPARE(exporter.exitCode(), 1);
        QVERIFY(exporter.readAllStandardError().contains("interrupted"));
        QCOMPARE(entriesOf(parent.path()), QStringList());
    }

    // On a terminal the export counts its pages in place; into a pipe or a
    // file it says only what it did.
    void progressOnTheTerminal() {
        QTemporaryDir parent;
        const QString command =
            QStringLiteral("%1 --export %2 --rows 16")
                .arg(QStringLiteral(PAGINORA_SITE_BINARY), parent.filePath(QStringLiteral("site")));
        QProcess terminal;  // script(1) runs the command on a pseudo-terminal
        terminal.start(QStringLiteral("script"),
                       {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")});
        QVERIFY(terminal.waitForFinished(120000));
        QCOMPARE(terminal.exitCode(), 0);
        const QByteArray shown = terminal.readAllStandardOutput();
        QVERIFY2(shown.contains("\rexporting: 325 / 325 pages"), shown.constData());
        QVERIFY(shown.count("\rexporting: ") > 10);

        QProcess piped;
        piped.start(QStringLiteral(PAGINORA_SITE_BINARY),
                    {QStringLiteral("--export"), parent.filePath(QStringLiteral("again")),
                     QStringLiteral("--rows"), QStringLiteral("16")});
        QVERIFY(piped.waitForFinished(120000));
        QCOMPARE(piped.exitCode(), 0);
        QVERIFY(!piped.readAllStandardError().contains("exporting:"));
        QVERIFY(piped.readAllStandardOutput().startsWith("exported 325 page files"));
    }

    void rowLists_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("rows");  // empty: refused
        QTest::newRow("one row") << QStringLiteral("3") << QList<int>{3};
        QTest::newRow("rows and a range")
            << QStringLiteral("1,4-6, 29") << QList<int>{1, 4, 5, 6, 29};
        QTest::newRow("repeats once") << QStringLiteral("3,2-4") << QList<int>{3, 2, 4};
        QTest::newRow("row 0") << QStringLiteral("0") << QList<int>{};
        QTest::newRow("a row without pages") << QStringLiteral("28-30") << QList<int>{};
        QTest::newRow("past the catalogue") << QStringLiteral("32") << QList<int>{};
        QTest::newRow("backwards") << QStringLiteral("5-3") << QList<int>{};
        QTest::newRow("a word") << QStringLiteral("tre") << QList<int>{};
        QTest::newRow("empty item") << QStringLiteral("3,") << QList<int>{};
    }
    void rowLists() {
        QFETCH(QString, text);
        QFETCH(QList<int>, rows);
        QString error;
        const auto parsed = SiteArguments::parseRows(text, SiteContents::rowsWithPages(), &error);
        if (rows.isEmpty()) {
            QVERIFY(!parsed);
            QVERIFY(!error.isEmpty());
        } else {
            QVERIFY2(parsed, qPrintable(error));
            QCOMPARE(*parsed, rows);
        }
    }

private:
    static bool waitUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 1200; ++i) {
            if (condition()) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    const QList<BookEntry> books_ = smallBooks();
    PublisherSite site_{books_};
};

PAGINORA_TEST_MAIN(TestSiteExport)
#include "tst_siteexport.moc"
