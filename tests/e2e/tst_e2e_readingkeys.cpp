#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "ProgramUser.h"
#include "support/TestMain.h"

#include <QColor>

using namespace E2eBooks;

namespace {

const QString kBookmark = QStringLiteral("Segnalibro 2");
const QString kResume = QStringLiteral("Riprendi");

// The reader's picture box, Image1, in twips of its design client area.
constexpr QRectF kReaderPictureTwips{120, 120, 7815, 6135};

QString pageName(int page) {
    return ProgramUser::readerName(book().Title, page, book().PageCount);
}

// The mean HSL lightness of the reader's picture box as it shows on the
// screen, 0 to 255: the demo pages are mostly white paper.
int boxLightness(const Desktop& desktop, const XWindow& reader) {
    const QImage client = desktop.clientImage(reader);
    if (client.isNull()) {
        return -1;
    }
    const double x = client.width() / Design::kReaderClient.width();
    const double y = client.height() / Design::kReaderClient.height();
    const QRect box = QRectF(kReaderPictureTwips.x() * x, kReaderPictureTwips.y() * y,
                             kReaderPictureTwips.width() * x, kReaderPictureTwips.height() * y)
                          .toRect()
                          .adjusted(4, 4, -4, -4);
    const QImage shown = client.copy(box).convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int row = 0; row < shown.height(); ++row) {
        for (int column = 0; column < shown.width(); ++column) {
            sum += QColor(shown.pixel(column, row)).lightness();
        }
    }
    return static_cast<int>(sum / qMax<qint64>(1, qint64(shown.width()) * shown.height()));
}

}  // namespace

// The real program read by keys alone, once the title screen's click has
// opened the reader (the one way into it): screen by screen across page ends,
// a page by number, bookmarks, night, the library; then started again, R goes
// back where the book was left, at night still. Bare, under openbox and
// under mutter.
class TestE2eReadingKeys : public E2eTestCase {
    Q_OBJECT

private slots:
    void readingByKeys() {
        PageFolder folder(site_.base());
        const int opening = book().OpeningPages;
        {
            ProgramUser user(display_.name());
            QVERIFY(user.start(folder));
            XWindow reader = openByKeys(user);
            QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
            site_.clearRequests();
            const int day = boxLightness(user.desktop(), reader);
            QVERIFY2(day > 160, qPrintable(QString::number(day)));

            // Two screens down, the third turns the page.
            QVERIFY(user.press(reader, QStringLiteral("space")));
            QVERIFY(user.press(reader, QStringLiteral("space")));
            QCOMPARE(user.desktop().windowName(reader.id), pageName(0));
            QVERIFY(user.press(reader, QStringLiteral("space")));
            QCOMPARE(user.desktop().waitForName(reader, pageName(1)), pageName(1));

            // Ctrl+G to the last opening page, then Space across its end: one
            // request; Shift+Space back onto it.
            QVERIFY(user.press(reader, QStringLiteral("ctrl+g")));
            const XWindow box = user.waitForWindowNamed(QStringLiteral("Vai alla pagina"));
            QVERIFY_SHOWN(box, user, "Ctrl+G opened no box");
            for (const char* key : {"ctrl+a", "1", "8", "Return"}) {
                QVERIFY(user.press(box, QString::fromLatin1(key)));
            }
            QCOMPARE(user.desktop().waitForName(reader, pageName(opening)), pageName(opening));
            for (int screen = 0; screen < 3; ++screen) {
                QVERIFY(user.pressUntil(reader, QStringLiteral("space"), [&, screen] {
                    return screen < 2 ||
                           user.desktop().windowName(reader.id) == pageName(opening + 1);
                }));
            }
            QCOMPARE(user.desktop().waitForName(reader, pageName(opening + 1)),
                     pageName(opening + 1));
            QVERIFY(user.press(reader, QStringLiteral("shift+space")));
            QCOMPARE(user.desktop().waitForName(reader, pageName(opening)), pageName(opening));

            // Ctrl+2 stores it; Ctrl+End and 2 go there and back (two page
            // changes on the recall, no request: an opening page).
            QVERIFY(user.press(reader, QStringLiteral("ctrl+2")));
            QVERIFY(waitFor([&] { return folder.read(kBookmark) == QByteArray("18\r\n"); }));
            QVERIFY(user.press(reader, QStringLiteral("ctrl+End")));
            QCOMPARE(user.desktop().waitForName(reader, pageName(book().PageCount)),
                     pageName(book().PageCount));
            QVERIFY(user.pressUntil(reader, QStringLiteral("2"), [&] {
                return user.desktop().windowName(reader.id) == pageName(opening);
            }));

            // Night: the page's paper goes dark; the choice is written.
            QVERIFY(user.press(reader, QStringLiteral("n")));
            QVERIFY(waitFor([&] { return boxLightness(user.desktop(), reader) < 100; }));
            QVERIFY(folder.read(QStringLiteral("paginora.ini")).contains("[reader]\nnight=true\n"));

            // Page Down to a page fetched alone, then the library: the place is
            // kept.
            QVERIFY(user.press(reader, QStringLiteral("Next")));
            QCOMPARE(user.desktop().waitForName(reader, pageName(opening + 1)),
                     pageName(opening + 1));
            QVERIFY(user.press(reader, QStringLiteral("space")));
            QVERIFY(user.press(reader, QStringLiteral("alt+m")));
            QVERIFY(user.waitUntilGone(reader));
            QCOMPARE(site_.requests(), (QStringList{bookPageRequest(book(), opening + 1),
                                                    bookPageRequest(book(), book().PageCount),
                                                    bookPageRequest(book(), opening + 1)}));
            QCOMPARE(folder.read(kResume), book().FileStem.toUtf8() + "\t" +
                                               QByteArray::number(opening + 1) + "\t630\r\n");

            const XWindow library = user.waitForLibrary();
            QVERIFY_SHOWN(library, user, "alt+m brought no library");
            // The library's "ESCI" ends the program.
            QVERIFY(user.press(library, QStringLiteral("alt+e")));
            QVERIFY(user.program().waitForExit());
            QCOMPARE(user.program().exitCode(), 0);
        }

        // Started again: the book opens on page 0, at night; R goes back.
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow reader = openByKeys(user);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));
        QVERIFY(waitFor([&] { return boxLightness(user.desktop(), reader) < 100; }));
        site_.clearRequests();
        QVERIFY(user.press(reader, QStringLiteral("r")));
        QCOMPARE(user.desktop().waitForName(reader, pageName(opening + 1)), pageName(opening + 1));
        QVERIFY(waitFor(
            [&] { return site_.requests() == QStringList{bookPageRequest(book(), opening + 1)}; }));
        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+e"),
                                [&] { return !user.isShown(reader); }));
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not come back");
        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

private:
    // The library by its keys (the arrows to the book's cover, Return), then
    // the click on the title screen that opens the reader on page 0.
    static XWindow openByKeys(ProgramUser& user) {
        const XWindow library = user.walkToLibrary();
        if (!library.isValid()) {
            return {};
        }
        for (int place = 1; place < kRow; ++place) {
            user.press(library, QStringLiteral("Right"));
        }
        user.press(library, QStringLiteral("Return"));
        const XWindow title = user.waitForTitleScreen();
        if (!title.isValid()) {
            return {};
        }
        user.click(title, Design::kTitleLogo);
        return user.waitForReader(pageName(0));
    }
};

PAGINORA_TEST_MAIN(TestE2eReadingKeys)
#include "tst_e2e_readingkeys.moc"
