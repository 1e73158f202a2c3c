#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "PageRenderer.h"
#include "ProgramUser.h"
#include "support/TestMain.h"

#include <QRegularExpression>

using namespace E2eBooks;

namespace {

// The site stalls the page at the moment the kill is to land, for longer than
// any test runs; the program waits as long (its timeout) without giving up.
constexpr int kStallMs = 600000;
constexpr double kPatientSeconds = 600;
// How much of the page the site sends before it stalls mid-body: a few KiB,
// far less than any page.
constexpr int kSentBeforeTheStall = 4096;

// The bookmark holds the last opening page: recalled, it takes the reader
// there without a request, one Page Down before the first page fetched alone.
const QString kBookmark = QStringLiteral("Segnalibro 1");
QByteArray bookmarkText() {
    return QByteArray::number(book().OpeningPages) + "\r\n";
}

// When the program is killed.
enum class Moment {
    Transfer,  // the site has the request and answers nothing yet
    Write,     // the program holds the page's file open, part of the body in it
};

// The site's stall at `moment` for the addresses under `folderOnSite`, page `page`.
QStringList stallAt(Moment moment, const QString& folderOnSite, int page) {
    const QString kind =
        moment == Moment::Transfer
            ? QStringLiteral("delay=%1").arg(kStallMs)
            : QStringLiteral("trickle=%1,every=%2").arg(kSentBeforeTheStall).arg(kStallMs);
    return {QStringLiteral("--fault"),
            kind + QStringLiteral(",prefix=%1,pages=%2").arg(folderOnSite).arg(page)};
}

// Files that are not the installation's, the bookmark, the reader's resume
// file or a page under its name: what a write cut short may leave.
QStringList unexpectedFiles(const PageFolder& folder) {
    static const QRegularExpression kPageName(
        QStringLiteral("^%1 \\d+\\.jpg$").arg(book().FileStem));
    QStringList unexpected;
    for (const QString& name : folder.files()) {
        if (name != QLatin1String("paginora.ini") && name != QLatin1String("Internet.mid") &&
            name != kBookmark && name != QLatin1String("Riprendi") &&
            !kPageName.match(name).hasMatch()) {
            unexpected << name;
        }
    }
    return unexpected;
}

}  // namespace

Q_DECLARE_METATYPE(Moment)

// The real program killed (SIGKILL) while it fetches a page, in the opening
// batch and in the reader, at a moment the site holds it in: the cache holds
// whole pages only (beside them at most the killed page's part file), the
// bookmark is as it was, and the program started again in the same folder
// removes the part file and works.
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
        const QByteArray olderCopy = RenderPageJpeg(book(), page + 1);

        DemoSite stallingSite;
        QString error;
        QVERIFY2(stallingSite.start(stallAt(moment, folderOnSite, page), &error),
                 qPrintable(error));
        PageFolder folder(stallingSite.base(), kPatientSeconds);
        QVERIFY(folder.write(kBookmark, bookmarkText()));
        if (inReader) {
            QVERIFY(folder.write(pageFile(book(), page), olderCopy));
        }

        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        if (inReader) {
            const XWindow reader = openOnTheLastOpeningPage(user, library);
            QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
            QVERIFY(user.press(reader, QStringLiteral("Next")));
        } else {
            user.click(library, Design::cover(kRow));
        }
        // The site holds the page at the moment: the program waits there.
        QVERIFY_USER(waitFor([&] { return stallingSite.requests().contains(request); }), user,
                     "the page was not asked for");
        const auto writing = [&] {
            return !user.program().filesOpenForWriting(folder.path()).isEmpty();
        };
        if (moment == Moment::Write) {
            QVERIFY_USER(waitFor(writing), user, "the page's file was not opened");
        } else {
            QVERIFY(!writing());
        }
        const qint64 killed = user.program().pid();
        user.program().kill();
        QCOMPARE(user.program().exitStatus(), QProcess::CrashExit);
        stallingSite.stop();

        // The page killed in the middle is not in the cache, or is the copy
        // that was there before; the pages before it are whole, and there is
        // nothing else.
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
        QCOMPARE(folder.files().filter(QRegularExpression(QStringLiteral("\\.jpg$"))), pages);
        // A write cut short leaves its part file, named after the killed run,
        // and nothing else; the next start removes it.
        const QRegularExpression partFile(
            QStringLiteral("^%1\\.~paginora-%2-\\w{6}\\.part$")
                .arg(QRegularExpression::escape(pageFile(book(), page)))
                .arg(killed));
        const QStringList leftovers = unexpectedFiles(folder);
        QCOMPARE(leftovers.size(), moment == Moment::Write ? 1 : 0);
        QCOMPARE(leftovers.filter(partFile), leftovers);
        QCOMPARE(folder.read(kBookmark), bookmarkText());

        startedAgainItWorks(folder);
    }

private:
    // From the library: the book's reader, then the bookmark recalled to the
    // last opening page. An invalid window when a step failed.
    static XWindow openOnTheLastOpeningPage(ProgramUser& user, const XWindow& library) {
        const XWindow reader = user.walkToReader(library, kRow, book().Title, book().PageCount);
        if (!reader.isValid()) {
            return {};
        }
        user.click(reader, Design::recallBookmark(1));
        const QString last =
            ProgramUser::readerName(book().Title, book().OpeningPages, book().PageCount);
        return user.desktop().waitForName(reader, last) == last ? reader : XWindow{};
    }

    // In the same folder, against a sound site: the book opens and the reader
    // fetches the first page after the opening ones, whole.
    void startedAgainItWorks(const PageFolder& folder) {
        folder.setSite(site_.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        const XWindow reader = openOnTheLastOpeningPage(user, library);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
        const int fetchedAlone = book().OpeningPages + 1;
        QVERIFY(
            user.pageDown(reader, book().Title, book().PageCount, fetchedAlone - 1, fetchedAlone));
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
        QCOMPARE(folder.read(kBookmark), bookmarkText());
        QCOMPARE(unexpectedFiles(folder), QStringList());
    }
};

PAGINORA_TEST_MAIN(TestE2eKilled)
#include "tst_e2e_killed.moc"
