#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "NginxSite.h"
#include "ProgramUser.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

using namespace E2eBooks;

namespace {

// A book that the export leaves out: cover 1, "La casa sul lago".
constexpr int kLeftOut = 1;

QStringList openingBatch(const BookEntry& entry) {
    QStringList requests;
    for (int n = 0; n <= entry.OpeningPages; ++n) {
        requests << openingRequest(entry, n);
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
        QVERIFY(siteDir_.isValid());
        QProcess exporter;
        exporter.start(QStringLiteral(PAGINORA_SITE_BINARY),
                       {QStringLiteral("--export"), exportFolder(), QStringLiteral("--rows"),
                        QString::number(kRow)});
        QVERIFY(exporter.waitForFinished(300000));
        QVERIFY2(exporter.exitCode() == 0, exporter.readAllStandardError().constData());

        nginx_ = std::make_unique<NginxSite>();
        QString error;
        QVERIFY2(nginx_->start(exportFolder(), &error), qPrintable(error));
    }

    // The typical run against nginx: the opening batch exactly as the reader
    // asks for it, a page after the opening ones, every page as exported; then
    // a book left out of the export, which nginx answers with its own 404 page,
    // gives the not-available message.
    void theReaderReadsFromNginx() {
        QVERIFY2(nginx_, "nginx is not serving the export");
        PageFolder folder(nginx_->base());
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
        QVERIFY(user.pageDown(reader, book().Title, book().PageCount, 0, fetchedAlone));
        QVERIFY(waitFor([&] { return nginx_->requests().size() >= book().OpeningPages + 2; }));
        QCOMPARE(nginx_->requests(), openingBatch(book()) << bookPageRequest(book(), fetchedAlone));
        QCOMPARE(nginx_->statuses().last(), 200);
        QCOMPARE(folder.read(pageFile(book(), fetchedAlone)),
                 exported(QStringLiteral("scr/%1/%2 %3.jpg")
                              .arg(book().DefaultRemoteFolder, book().BookCode)
                              .arg(fetchedAlone)));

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

    void cleanupTestCase() { nginx_.reset(); }

private:
    QString exportFolder() const { return siteDir_.filePath(QStringLiteral("site")); }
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
