/*
 * Starts the site executable as a child process and judges it only from outside, by its output,
 * its exit status, its log file and its answers over HTTP. The serving test lets the program pick
 * its port, learns it through readPort and then sends its requests one after another, since the
 * log is compared in that order. The refusal tests are table-driven: a slot ending in _data fills
 * the rows, and the slot of the same name runs once per row with a new process.
 */
#include "PageRenderer.h"
#include "support/RawHttp.h"
#include "SiteContents.h"
#include "support/SiteTestSupport.h"
#include "support/TestMain.h"

#include <QDir>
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
        QProcess site;
        // Port 0 leaves the choice of a free port to the system, so parallel runs do not collide.
        // The two faults are limited to page 2 and to one folder, which leaves page 1 under
        // /scr/primi/ to be served unchanged.
        site.start(QStringLiteral(PAGINORA_SITE_BINARY),
                   {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--log"), log,
                    QStringLiteral("--fault"), QStringLiteral("notimage,pages=2"),
                    QStringLiteral("--fault"), QStringLiteral("empty,prefix=/scr/libro01/")});
        QVERIFY(site.waitForStarted(5000));
        const int port = readPort(site);
        QVERIFY(port > 0);

        const RawAnswer page = rawRequest(port, "/scr/primi/Lacasasullago%201.jpg");
        QCOMPARE(page.status, 200);
        // The same bytes as this process renders for that page.
        QCOMPARE(page.body, RenderPageJpeg(BookCatalogue::builtInRows()[0], 1));
        QCOMPARE(rawRequest(port, "/scr/primi/Lacasasullago%202.jpg").body,
                 SiteContents::notAnImage());
        // Page 30 is outside "pages=2", so only the fault with the prefix /scr/libro01/ applies
        // here.
        QCOMPARE(rawRequest(port, "/scr/libro01/001WK3DEGZ%2030.jpg").contentLength(), 0);
        QCOMPARE(rawRequest(port, "/nowhere").body, SiteContents::errorDocument());

        // The log is read while the program still runs, so each line has to reach the file without
        // waiting for the exit. Faulted and unknown addresses are logged too, still
        // percent-encoded as they were sent.
        QCOMPARE(QString::fromUtf8(TestFiles::read(log)),
                 QStringLiteral("GET /scr/primi/Lacasasullago%201.jpg\n"
                                "GET /scr/primi/Lacasasullago%202.jpg\n"
                                "GET /scr/libro01/001WK3DEGZ%2030.jpg\n"
                                "GET /nowhere\n"));
        site.terminate();
        QVERIFY(site.waitForFinished(5000));
    }

    void refusesWhatItCannotDo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("malformed fault") << QStringList{"--port", "0", "--fault", "slow"} << 2;
        QTest::newRow("port not a number") << QStringList{"--port", "eighty"} << 2;
        QTest::newRow("address not local")
            << QStringList{"--host", "192.0.2.1", "--port", "0"} << 1;
    }
    void refusesWhatItCannotDo() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess site;
        site.start(QStringLiteral(PAGINORA_SITE_BINARY), arguments);
        // A program that accepted the arguments would go on serving and never end, so the test
        // fails here after ten seconds.
        QVERIFY(site.waitForFinished(10000));
        QCOMPARE(site.exitCode(), exitCode);
        QVERIFY(!site.readAllStandardOutput().contains("listening"));
    }

    // What it does not understand it neither serves nor exports: it says so,
    // with its usage, and ends with status 2.
    void refusesWhatItDoesNotUnderstand_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("a folder alone") << QStringList{"site"};
        QTest::newRow("two rows after --rows")
            << QStringList{"--export", "site", "--rows", "6", "7"};
        QTest::newRow("empty rows") << QStringList{"--export", "site", "--rows", ""};
        QTest::newRow("--rows twice")
            << QStringList{"--export", "site", "--rows", "6", "--rows", "7"};
        QTest::newRow("--pdf twice for a row")
            << QStringList{"--export", "site", "--pdf", "6=a.pdf", "--pdf", "6=b.pdf"};
        // Port 0 is valid by itself, as the first test shows; it is the combination with --export
        // that is refused.
        QTest::newRow("a server option beside --export")
            << QStringList{"--export", "site", "--port", "0"};
        QTest::newRow("a fault it does not know") << QStringList{"--port", "0", "--fault", "odd"};
    }
    void refusesWhatItDoesNotUnderstand() {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        QProcess site;
        // The relative name "site" in the rows resolves against this empty folder, so even a
        // partial export would show up in the listing at the end.
        site.setWorkingDirectory(dir.path());
        site.start(QStringLiteral(PAGINORA_SITE_BINARY), arguments);
        QVERIFY(site.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(site.exitStatus(), QProcess::NormalExit);
        QCOMPARE(site.exitCode(), 2);
        QVERIFY(site.readAllStandardOutput().isEmpty());
        const QString errors = QString::fromLocal8Bit(site.readAllStandardError());
        // The leading line break demands that the usage starts a line of its own, after at least
        // one line that says what was wrong.
        QVERIFY2(errors.contains(QStringLiteral("\nusage: paginora-site [--host ADDRESS]")),
                 qPrintable(errors));
        // Nothing was exported, not even in part.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    void helpGoesToStandardOutput() {
        QProcess site;
        site.start(QStringLiteral(PAGINORA_SITE_BINARY), {QStringLiteral("--help")});
        QVERIFY(site.waitForFinished(10000));
        QCOMPARE(site.exitCode(), 0);
        QVERIFY(site.readAllStandardOutput().startsWith("usage: paginora-site "));
    }

private:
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
