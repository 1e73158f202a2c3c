#include "E2eHarness.h"
#include "support/TestMain.h"

#include <QDir>

// The real program under Xvfb.
class TestE2eProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(display_.start(&error), qPrintable(error));
        QDir().mkpath(QStringLiteral(PAGINORA_SCREENSHOT_DIR));
    }

    // Started, the program shows its title screen alone; a key ends it cleanly
    // and it has written its default files into the page folder.
    void titleScreenKeyEndsTheProgram() {
        PageFolder folder(QStringLiteral("http://127.0.0.1:9/"));
        Program program;
        QVERIFY(program.start(display_.name(), folder.path()));
        Desktop desktop(display_.name());
        const XWindow splash = desktop.waitForWindow(
            program.pid(), [](const XWindow& w) { return w.geometry.size() == QSize(586, 361); });
        QVERIFY2(!splash.id.isEmpty(), "the title screen did not appear");
        QCOMPARE(desktop.windows(program.pid()).size(), 1);
        desktop.screenshot(QStringLiteral(PAGINORA_SCREENSHOT_DIR "/title-screen.png"));
        desktop.key(splash, QStringLiteral("q"));
        QVERIFY(program.waitForExit(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFile::exists(folder.file(QStringLiteral("Internet.mid"))));
    }

private:
    VirtualDisplay display_;
};

PAGINORA_TEST_MAIN(TestE2eProgram)
#include "tst_e2e_program.moc"
