#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "ProgramUser.h"
#include "support/TestMain.h"

#include <QFile>
#include <QRegularExpression>

using namespace E2eBooks;

namespace {

// Far above what the program needs to show any page; far below what decoding
// a picture of the size such a page claims would take (gigabytes). Built with
// AddressSanitizer, the program holds freed memory in quarantine and a shadow
// of every byte: there the ceiling is twice as high, still far below.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kMemoryCeilingKb = 2 * 400 * 1024;
#else
constexpr qint64 kMemoryCeilingKb = 400 * 1024;
#endif

// The most memory the process has held at once (VmHWM); -1 when unknown.
qint64 peakMemoryKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    static const QRegularExpression kPeak(QStringLiteral("^VmHWM:\\s+(\\d+) kB$"),
                                          QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = kPeak.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

}  // namespace

// The real program on pages of a few hundred bytes whose header claims a
// picture of 16000 x 16000 pixels or more: it shows them as it shows a file
// that is no picture, stays small, and answers the next key. Pages that claim
// the most it takes are shown, within the same memory.
class TestE2eHugePages : public E2eTestCase {
    Q_OBJECT

private slots:
    void pagesClaimingAHugePicture_data() {
        QTest::addColumn<int>("side");
        QTest::newRow("16000 x 16000") << 16000;
        QTest::newRow("65500 x 65500, libjpeg's largest") << 65500;
        // Just within the bound: decoded, blank below its few real rows.
        QTest::newRow("2949 x 2949, the largest taken") << 2949;
    }
    void pagesClaimingAHugePicture() {
        QFETCH(int, side);
        DemoSite site;
        QString error;
        QVERIFY2(site.start({QStringLiteral("--fault"),
                             QStringLiteral("huge=%1,prefix=/scr/primi/,pages=0-1").arg(side)},
                            &error),
                 qPrintable(error));
        PageFolder folder(site.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        // The reader shows page 0, then pages 1 and 2 as Page Down asks: each
        // key is answered after a huge page was shown.
        const XWindow reader = user.walkToReader(library, kRow, book().Title, book().PageCount);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
        QVERIFY_USER(user.pageDown(reader, book().Title, book().PageCount, 0, 2), user,
                     "Page Down was not answered");
        const qint64 peakKb = peakMemoryKb(user.program().pid());
        QVERIFY(peakKb > 0);
        qInfo("peak memory: %lld kB", peakKb);
        QVERIFY2(peakKb < kMemoryCeilingKb, qPrintable(QStringLiteral("peak %1 kB").arg(peakKb)));
        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+e"),
                                [&] { return !user.isShown(reader); }));
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not come back");
        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }
};

PAGINORA_TEST_MAIN(TestE2eHugePages)
#include "tst_e2e_hugepages.moc"
