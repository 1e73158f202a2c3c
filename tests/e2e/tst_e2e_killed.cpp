#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "PageRenderer.h"
#include "ProgramUser.h"
#include "net/HttpClient.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QRegularExpression>

using namespace E2eBooks;

namespace {

// A body far larger than any page, but the largest the program still takes:
// its transfer and its write take long enough to be caught in the middle.
constexpr qint64 kLargeBody = HttpClient::kMaxBodyBytes;
// A moment missed (the program was quicker than the test) is tried anew.
constexpr int kAttempts = 3;

const QString kBookmark = QStringLiteral("Segnalibro 1");
const QByteArray kBookmarkText = QByteArrayLiteral("7\r\n");

// When the program is killed.
enum class Moment {
    Transfer,  // the site has the request; its answer may be on its way
    Write,     // the program holds the page's file open, the body coming in
};

// Looks without a pause between two looks: the moments to catch last a few
// tens of milliseconds.
bool pollUntil(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > kStepMs) {
            return false;
        }
    }
    return true;
}

// Files that are not the installation's, the bookmark, or a page under its
// name: what a write cut short may leave.
QStringList unexpectedFiles(const PageFolder& folder) {
    static const QRegularExpression kPageName(
        QStringLiteral("^%1 \\d+\\.jpg$").arg(book().FileStem));
    QStringList unexpected;
    for (const QString& name : folder.files()) {
        if (name != QLatin1String("paginora.ini") && name != QLatin1String("Internet.mid") &&
            name != kBookmark && !kPageName.match(name).hasMatch()) {
            unexpected << name;
        }
    }
    return unexpected;
}

}  // namespace

Q_DECLARE_METATYPE(Moment)

// The real program killed (SIGKILL) while it fetches a page, in the opening
// batch and in the reader: the cache holds whole pages only, the bookmark is
// as it was, and the program started again in the same folder works.
class TestE2eKilled : public E2eTestCase {
    Q_OBJECT

private slots:
    void killedWhileFetchingAPage_data() {
        QTest::addColumn<bool>("inReader");
        QTest::addColumn<Moment>("moment");
        QTest::newRow("opening batch, mid-transfer") << false << Moment::Transfer;
        QTest::newRow("opening batch, while written") << false << Moment::Write;
        QTest::newRow("reader, mid-transfer") << true << Moment::Transfer;
        QTest::newRow("reader, while written") << true << Moment::Write;
    }
    void killedWhileFetchingAPage() {
        QFETCH(bool, inReader);
        QFETCH(Moment, moment);
        // The batch is hit at opening page 5; the reader at the first page it
        // fetches alone, of which the cache holds an older copy.
        const int page = inReader ? book().OpeningPages + 1 : 5;
        const QString request =
            inReader ? bookPageRequest(book(), page) : openingRequest(book(), page);
        const QString folderOnSite = inReader ? QStringLiteral("/scr/") + book().DefaultRemoteFolder
                                              : QStringLiteral("/scr/primi");
        const QStringList fault = {QStringLiteral("--fault"),
                                   QStringLiteral("large=%1,prefix=%2,pages=%3")
                                       .arg(kLargeBody)
                                       .arg(folderOnSite)
                                       .arg(page)};
        const QByteArray olderCopy = RenderPageJpeg(book(), page + 1);

        for (int attempt = 1; attempt <= kAttempts; ++attempt) {
            DemoSite faultySite;
            QString error;
            QVERIFY2(faultySite.start(fault, &error), qPrintable(error));
            PageFolder folder(faultySite.base());
            QVERIFY(folder.write(kBookmark, kBookmarkText));
            if (inReader) {
                QVERIFY(folder.write(pageFile(book(), page), olderCopy));
            }

            ProgramUser user(display_.name());
            QVERIFY(user.start(folder));
            const XWindow library = user.walkToLibrary();
            QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
            if (inReader) {
                const XWindow reader =
                    user.walkToReader(library, kRow, book().Title, book().PageCount);
                QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
                QVERIFY(user.pageDown(reader, book().Title, book().PageCount, 0, page - 1));
                QVERIFY(user.press(reader, QStringLiteral("Next")));
            } else {
                user.click(library, Design::cover(kRow));
            }
            if (!killAt(moment, user.program(), folder, faultySite, request)) {
                qInfo("attempt %d: the program was past the moment; trying again", attempt);
                continue;
            }
            QCOMPARE(user.program().exitStatus(), QProcess::CrashExit);
            faultySite.stop();

            // The page killed in the middle is not in the cache, or is the
            // copy that was there before; the pages before it are whole, and
            // there is nothing else.
            QCOMPARE(folder.read(pageFile(book(), page)), inReader ? olderCopy : QByteArray());
            QStringList pages;
            for (int n = 0; n < page; ++n) {
                QCOMPARE(folder.read(pageFile(book(), n)), RenderPageJpeg(book(), n));
                pages << pageFile(book(), n);
            }
            if (inReader) {
                pages << pageFile(book(), page);
            }
            pages.sort();
            QCOMPARE(folder.files().filter(QStringLiteral(".jpg")), pages);
            QCOMPARE(unexpectedFiles(folder), QStringList());
            QCOMPARE(folder.read(kBookmark), kBookmarkText);

            startedAgainItWorks(folder);
            return;
        }
        QFAIL("the program was never caught at the moment");
    }

private:
    // Freezes the program at `moment` and, when it is truly there, kills it.
    // False when the program had already gone past (it is killed all the same).
    // Pages are fetched one after the other, each stored before the next is
    // asked for: once the site has the request, what is written is that page.
    static bool killAt(Moment moment, Program& program, const PageFolder& folder,
                       const DemoSite& site, const QString& request) {
        const auto writing = [&] { return !program.filesOpenForWriting(folder.path()).isEmpty(); };
        const bool reached = pollUntil([&] { return site.requests().contains(request); }) &&
                             (moment == Moment::Transfer || pollUntil(writing));
        program.freeze();
        const bool there = reached && (moment == Moment::Transfer || writing());
        program.kill();
        return there;
    }

    // In the same folder, against a sound site: the book opens and the reader
    // fetches the first page after the opening ones, whole.
    void startedAgainItWorks(const PageFolder& folder) {
        folder.setSite(site_.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        const XWindow reader = user.walkToReader(library, kRow, book().Title, book().PageCount);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
        const int fetchedAlone = book().OpeningPages + 1;
        QVERIFY(user.pageDown(reader, book().Title, book().PageCount, 0, fetchedAlone));
        for (int n = 0; n <= fetchedAlone; ++n) {
            QCOMPARE(folder.read(pageFile(book(), n)), RenderPageJpeg(book(), n));
        }
        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+e"),
                                [&] { return !user.isShown(reader); }));
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not come back");
        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(folder.read(kBookmark), kBookmarkText);
    }
};

PAGINORA_TEST_MAIN(TestE2eKilled)
#include "tst_e2e_killed.moc"
