#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "NginxSite.h"
#include "ProgramUser.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

using namespace E2eBooks;

namespace {

// A book that the export leaves out: cover 1, "La casa sul lago".
constexpr int kLeftOut = 1;

// The servers beside the plain one: the same export over HTTPS with HTTP/2,
// with a certificate from the test's own authority, and a plain one that
// redirects every address to it.
enum Server { Secure, RedirectsToSecure };
const QStringList kServers = {
    QStringLiteral("listen 127.0.0.1:@PORT0@ ssl http2;\n"
                   "ssl_certificate @DIR@/site.pem;\n"
                   "ssl_certificate_key @DIR@/site.key;\n"
                   "root @ROOT@;"),
    QStringLiteral("listen 127.0.0.1:@PORT1@;\n"
                   "return 301 https://127.0.0.1:@PORT0@$request_uri;"),
};

// The requests one server saw, as requests() gives them.
QStringList requestsTo(const QList<NginxSite::Seen>& seen, int port) {
    QStringList requests;
    for (const NginxSite::Seen& request : seen) {
        if (request.port == port) {
            requests << QStringLiteral("GET ") + request.target;
        }
    }
    return requests;
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The publisher's real deployment: `paginora-site --export` writes the site
// as files, the system's nginx serves them, and the real program reads a book
// from it end to end.
class TestE2eNginx : public E2eTestCase {
    Q_OBJECT

private slots:
    // One book exported, served by nginx under the names the reader asks for.
    void theExportIsServedByNginx() {
        QString error;
        QVERIFY2(serveTheExport(&error), qPrintable(error));
        QVERIFY(QFileInfo::exists(exportFolder() + QStringLiteral("/scr/primi/") +
                                  pageFile(book(), 0)));
    }

    // The typical run against nginx: the opening batch exactly as the reader
    // asks for it, a page after the opening ones, every page as exported; then
    // a book left out of the export, which nginx answers with its own 404 page,
    // gives the not-available message.
    void theReaderReadsFromNginx() {
        QString error;
        QVERIFY2(serveTheExport(&error), qPrintable(error));
        PageFolder folder(nginx_->base());
        const int last = book().OpeningPages;
        QVERIFY(folder.write(QStringLiteral("Segnalibro 1"), QByteArray::number(last) + "\r\n"));
        nginx_->clearRequests();
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        QCOMPARE(nginx_->requests(), QStringList());

        const XWindow reader = user.walkToReader(library, kRow, book().Title, book().PageCount);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
        // nginx logs a request once it has answered it.
        QVERIFY(waitFor([&] { return nginx_->requests().size() >= book().OpeningPages + 1; }));
        QCOMPARE(nginx_->requests(), openingBatch(book()));
        QCOMPARE(nginx_->statuses(), QList<int>(book().OpeningPages + 1, 200));
        for (int n = 0; n <= book().OpeningPages; ++n) {
            QCOMPARE(folder.read(pageFile(book(), n)),
                     exported(QStringLiteral("scr/primi/") + pageFile(book(), n)));
        }

        const int fetchedAlone = book().OpeningPages + 1;
        // The bookmark takes the reader to the last opening page, without a
        // request; one Page Down goes on to the first page fetched alone.
        user.click(reader, Design::recallBookmark(1));
        const QString lastName = ProgramUser::readerName(book().Title, last, book().PageCount);
        QCOMPARE(user.desktop().waitForName(reader, lastName), lastName);
        QVERIFY(user.pageDown(reader, book().Title, book().PageCount, last, fetchedAlone));
        QVERIFY(waitFor([&] { return nginx_->requests().size() >= book().OpeningPages + 2; }));
        QCOMPARE(nginx_->requests(), openingBatch(book()) << bookPageRequest(book(), fetchedAlone));
        QCOMPARE(nginx_->statuses().last(), 200);
        QCOMPARE(folder.read(pageFile(book(), fetchedAlone)), exportedBookPage(fetchedAlone));

        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+m"),
                                [&] { return !user.isShown(reader); }));
        const XWindow libraryAgain = user.waitForLibrary();
        QVERIFY_SHOWN(libraryAgain, user, "the library did not come back");
        nginx_->clearRequests();
        const BookEntry& leftOut = row(kLeftOut);
        user.click(libraryAgain, Design::cover(kLeftOut));
        const XWindow message =
            user.waitForWindowNamed(leftOut.Title + QStringLiteral(": aiuto in linea"));
        QVERIFY_SHOWN(message, user, "the not-available message did not appear");
        QVERIFY(waitFor([&] { return nginx_->requests().size() >= leftOut.OpeningPages + 1; }));
        QCOMPARE(nginx_->requests(), openingBatch(leftOut));
        QCOMPARE(nginx_->statuses(), QList<int>(leftOut.OpeningPages + 1, 404));
        QVERIFY(user.press(message, QStringLiteral("Return")));
        QVERIFY(user.waitUntilGone(message));
        QVERIFY(!folder.exists(pageFile(leftOut, 0)));
        QVERIFY(!folder.exists(pageFile(leftOut, leftOut.OpeningPages)));

        user.click(libraryAgain, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(user.program().standardError(), QByteArray());
    }

    // The same book over HTTPS and HTTP/2, from its https:// address or from
    // the http:// one that the site redirects: the opening batch over one
    // connection, a page after the opening ones over HTTP/2 too. The test's
    // authority is trusted as a publisher's test site would be, through
    // CURL_CA_BUNDLE.
    void theReaderReadsOverHttps_data() {
        QTest::addColumn<bool>("redirected");
        QTest::newRow("https://") << false;
        QTest::newRow("http:// redirected to https://") << true;
    }
    void theReaderReadsOverHttps() {
        QFETCH(bool, redirected);
        QString error;
        QVERIFY2(serveTheExport(&error), qPrintable(error));
        const QByteArray before = qgetenv("CURL_CA_BUNDLE");
        qputenv("CURL_CA_BUNDLE", nginx_->folder().toUtf8() + "/authority.pem");
        const auto restore = qScopeGuard([&before] { qputenv("CURL_CA_BUNDLE", before); });
        const int securePort = nginx_->port(Secure);
        const int firstPort = redirected ? nginx_->port(RedirectsToSecure) : securePort;
        PageFolder folder(QStringLiteral("%1://127.0.0.1:%2/")
                              .arg(redirected ? QStringLiteral("http") : QStringLiteral("https"))
                              .arg(firstPort));
        const int last = book().OpeningPages;
        QVERIFY(folder.write(QStringLiteral("Segnalibro 1"), QByteArray::number(last) + "\r\n"));
        nginx_->clearRequests();
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        const XWindow reader = user.walkToReader(library, kRow, book().Title, book().PageCount);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
        QVERIFY(waitFor([&] { return requestsTo(nginx_->seen(), securePort).size() >= last + 1; }));
        const QList<NginxSite::Seen> batch = nginx_->seen();
        QCOMPARE(requestsTo(batch, securePort), openingBatch(book()));
        if (redirected) {
            QCOMPARE(requestsTo(batch, firstPort), openingBatch(book()));
        }
        QSet<qint64> connections;
        for (const NginxSite::Seen& request : batch) {
            if (request.port == securePort) {
                QCOMPARE(request.protocol, QStringLiteral("HTTP/2.0"));
                QCOMPARE(request.status, 200);
                connections << request.connection;
            }
        }
        QCOMPARE(connections.size(), 1);
        for (int n = 0; n <= last; ++n) {
            QCOMPARE(folder.read(pageFile(book(), n)),
                     exported(QStringLiteral("scr/primi/") + pageFile(book(), n)));
        }

        const int fetchedAlone = last + 1;
        user.click(reader, Design::recallBookmark(1));
        const QString lastName = ProgramUser::readerName(book().Title, last, book().PageCount);
        QCOMPARE(user.desktop().waitForName(reader, lastName), lastName);
        QVERIFY(user.pageDown(reader, book().Title, book().PageCount, last, fetchedAlone));
        QVERIFY(waitFor([&] { return requestsTo(nginx_->seen(), securePort).size() >= last + 2; }));
        const NginxSite::Seen alone = nginx_->seen().last();
        QCOMPARE(QStringLiteral("GET ") + alone.target, bookPageRequest(book(), fetchedAlone));
        QCOMPARE(alone.port, securePort);
        QCOMPARE(alone.protocol, QStringLiteral("HTTP/2.0"));
        QCOMPARE(alone.status, 200);
        QCOMPARE(folder.read(pageFile(book(), fetchedAlone)), exportedBookPage(fetchedAlone));
        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+m"),
                                [&] { return !user.isShown(reader); }));
        const XWindow libraryAgain = user.waitForLibrary();
        QVERIFY_SHOWN(libraryAgain, user, "the library did not come back");
        user.click(libraryAgain, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(user.program().standardError(), QByteArray());
    }

    // The publisher's upload half done: nginx answers the book's later
    // opening pages with its 404 page. The opening fails with a message, keeps
    // only the whole pages it got, and once the upload is complete the next
    // click asks for the missing pages alone and the book opens whole.
    void aHalfDoneUploadOpensOnceComplete() {
        QString error;
        QVERIFY2(serveTheExport(&error), qPrintable(error));
        const int last = book().OpeningPages;
        const int firstMissing = (last + 1) / 2;
        QTemporaryDir aside;
        QVERIFY(aside.isValid());
        const auto pagePath = [this](int n) {
            return exportFolder() + QStringLiteral("/scr/primi/") + pageFile(book(), n);
        };
        const auto asidePath = [&aside](int n) { return aside.filePath(QString::number(n)); };
        for (int n = firstMissing; n <= last; ++n) {
            QVERIFY(QFile::rename(pagePath(n), asidePath(n)));
        }
        const auto putBack = qScopeGuard([&] {
            for (int n = firstMissing; n <= last; ++n) {
                QFile::rename(asidePath(n), pagePath(n));
            }
        });
        PageFolder folder(nginx_->base());
        nginx_->clearRequests();
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        user.click(library, Design::cover(kRow));
        const XWindow message =
            user.waitForWindowNamed(book().Title + QStringLiteral(": aiuto in linea"));
        QVERIFY_SHOWN(message, user, "the message of the failed opening did not appear");
        QVERIFY(waitFor([&] { return nginx_->requests().size() >= last + 1; }));
        QCOMPARE(nginx_->requests(), openingBatch(book()));
        QList<int> statuses(last + 1, 200);
        for (int n = firstMissing; n <= last; ++n) {
            statuses[n] = 404;
        }
        QCOMPARE(nginx_->statuses(), statuses);
        for (int n = 0; n <= last; ++n) {
            QCOMPARE(folder.exists(pageFile(book(), n)), n < firstMissing);
        }
        QVERIFY(user.press(message, QStringLiteral("Return")));
        QVERIFY(user.waitUntilGone(message));

        // The upload completes.
        for (int n = firstMissing; n <= last; ++n) {
            QVERIFY(QFile::rename(asidePath(n), pagePath(n)));
        }
        nginx_->clearRequests();
        const XWindow libraryAgain = user.waitForLibrary();
        QVERIFY_SHOWN(libraryAgain, user, "the library did not come back");
        // The box's window goes before the program lets the library take
        // clicks again: a click in between would be dropped.
        QTest::qWait(1000);
        const XWindow reader =
            user.walkToReader(libraryAgain, kRow, book().Title, book().PageCount);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
        QVERIFY(waitFor([&] { return nginx_->requests().size() >= last + 1 - firstMissing; }));
        QCOMPARE(nginx_->requests(), openingBatch(book()).mid(firstMissing));
        for (int n = 0; n <= last; ++n) {
            QCOMPARE(folder.read(pageFile(book(), n)),
                     exported(QStringLiteral("scr/primi/") + pageFile(book(), n)));
        }
        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+m"),
                                [&] { return !user.isShown(reader); }));
        const XWindow libraryAtTheEnd = user.waitForLibrary();
        QVERIFY_SHOWN(libraryAtTheEnd, user, "the library did not come back");
        user.click(libraryAtTheEnd, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(user.program().standardError(), QByteArray());
    }

    void cleanupTestCase() { nginx_.reset(); }

private:
    // The first caller exports the book and starts nginx on it; every test
    // function asks for it, so that each runs alone as well.
    bool serveTheExport(QString* error) {
        if (nginx_) {
            return true;
        }
        if (!siteDir_.isValid()) {
            *error = QStringLiteral("no folder for the export");
            return false;
        }
        QProcess exporter;
        exporter.start(QStringLiteral(PAGINORA_SITE_BINARY),
                       {QStringLiteral("--export"), exportFolder(), QStringLiteral("--rows"),
                        QString::number(kRow)});
        if (!exporter.waitForFinished(300000) || exporter.exitCode() != 0) {
            *error = QStringLiteral("the export failed: ") +
                     QString::fromUtf8(exporter.readAllStandardError());
            return false;
        }
        auto nginx = std::make_unique<NginxSite>();
        QProcess certificates;
        certificates.start(QStringLiteral(MAKE_TEST_CERTIFICATES), {nginx->folder()});
        if (!certificates.waitForFinished(120000) || certificates.exitCode() != 0) {
            *error = QStringLiteral("no test certificates: ") +
                     QString::fromUtf8(certificates.readAllStandardError());
            return false;
        }
        if (!nginx->start(exportFolder(), error, kServers)) {
            return false;
        }
        nginx_ = std::move(nginx);
        return true;
    }

    QString exportFolder() const { return siteDir_.filePath(QStringLiteral("site")); }
    // A page of the whole book as the export holds it.
    QByteArray exportedBookPage(int page) const {
        return exported(QStringLiteral("scr/%1/%2 %3.jpg")
                            .arg(book().DefaultRemoteFolder, book().BookCode)
                            .arg(page));
    }

    QByteArray exported(const QString& relativePath) const {
        const QByteArray bytes = readWhole(exportFolder() + QLatin1Char('/') + relativePath);
        return bytes.isEmpty() ? QByteArray("missing from the export: ") + relativePath.toUtf8()
                               : bytes;
    }

    QTemporaryDir siteDir_;
    std::unique_ptr<NginxSite> nginx_;
};

PAGINORA_TEST_MAIN(TestE2eNginx)
#include "tst_e2e_nginx.moc"
