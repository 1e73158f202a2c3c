/*
 * Runs the site program as a separate process and judges it from outside: by its first output
 * line, its answers to raw HTTP requests, its log file and its exit code. A good start prints the
 * port, which readPort() extracts for the requests that follow; a bad command line must end the
 * process before it prints that line.
 */
#include "PageRenderer.h"
#include "RawHttp.h"
#include "SiteContents.h"
#include "SiteTestSupport.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

// The real `paginora-site` executable, as the end-to-end tests start it.
class TestSiteBinary : public QObject {
    Q_OBJECT

private slots:
    void firstLineNamesThePortAndFaultsAndLogWork() {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("log"));
        // Declared after dir and therefore destroyed first: a site still running after a failed
        // check is killed before its log folder is removed.
        QProcess site;
        // Port 0 lets the system choose a free port, so the real one has to be read from the
        // output.
        site.start(QStringLiteral(PAGINORA_SITE_BINARY),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), log,
                    QStringLiteral("--fault"), QStringLiteral("notimage,pages=2"),
                    QStringLiteral("--fault"), QStringLiteral("empty,prefix=/scr/libro01/")});
        QVERIFY(site.waitForStarted(5000));
        const int port = readPort(site);
        QVERIFY(port > 0);

        // Page 1 under primi matches neither fault, so it arrives as a normal picture.
        const RawAnswer page = rawRequest(port, "/scr/primi/Lacasasullago%201.jpg");
        QCOMPARE(page.status, 200);
        // The same bytes as this process renders for that page.
        QCOMPARE(page.body, RenderPageJpeg(BookCatalogue::builtInRows()[0], 1));
        QCOMPARE(rawRequest(port, "/scr/primi/Lacasasullago%202.jpg").body,
                 SiteContents::notAnImage());
        // The path begins with the prefix of the second fault, so the answer has no body.
        QCOMPARE(rawRequest(port, "/scr/libro01/001WK3DEGZ%2030.jpg").contentLength(), 0);
        QCOMPARE(rawRequest(port, "/nowhere").body, SiteContents::errorDocument());

        // Faulty and unknown addresses are logged like the others, in order and still escaped. The
        // log is read while the site runs, so its lines must already be written out.
        QCOMPARE(QString::fromUtf8(SiteTest::readFile(log)),
                 QStringLiteral("GET /scr/primi/Lacasasullago%201.jpg\n"
                                "GET /scr/primi/Lacasasullago%202.jpg\n"
                                "GET /scr/libro01/001WK3DEGZ%2030.jpg\n"
                                "GET /nowhere\n"));
        site.terminate();
        QVERIFY(site.waitForFinished(5000));
    }

    // Each row has one bad argument. A malformed fault ends with code 2, an unusable port or
    // address with code 1.
    void refusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("malformed fault") << QStringList{"--port", "0", "--fault", "slow"} << 2;
        QTest::newRow("port not a number") << QStringList{"--port", "eighty"} << 1;
        QTest::newRow("address not local")
            << QStringList{"--host", "192.0.2.1", "--port", "0"} << 1;
    }
    void refusesWhatItCannotDo() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess site;
        site.start(QStringLiteral(PAGINORA_SITE_BINARY), arguments);
        QVERIFY(site.waitForFinished(10000));
        QCOMPARE(site.exitCode(), exitCode);
        QVERIFY(!site.readAllStandardOutput().contains("listening"));
    }

private:
    // The line may arrive in pieces, so output is gathered until a newline comes, or until 10
    // seconds pass without more or the process ends. A line ending in :40123 gives 40123; without
    // a match the result is 0, which the caller rejects.
    static int readPort(QProcess& site) {
        QByteArray output;
        while (!output.contains('\n') && site.waitForReadyRead(10000)) {
            output += site.readAllStandardOutput();
        }
        static const QRegularExpression kFirstLine(
            QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\\n"));
        const auto match = kFirstLine.match(QString::fromUtf8(output));
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }
};

PAGINORA_TEST_MAIN(TestSiteBinary)
#include "tst_sitebinary.moc"
