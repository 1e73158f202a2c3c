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
#include <QTemporaryDir>

#include <memory>

using namespace E2eBooks;

namespace {

// A book that the export leaves out: cover 1, "La casa sul lago".
constexpr int kLeftOut = 1;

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
        if (!nginx->start(exportFolder(), error)) {
            return false;
        }
        nginx_ = std::move(nginx);
        return true;
    }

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
