#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "ProgramUser.h"
#include "support/TestMain.h"

#include <cmath>

using namespace E2eBooks;

namespace {

// At a fractional ratio each edge is rounded to device pixels on its own: the
// size may be a pixel off, the place as much as one logical pixel.
bool closeTo(const QRect& seen, const QRect& expected) {
    const int place = static_cast<int>(std::ceil(programRatio()));
    const int size = programRatio() == std::floor(programRatio()) ? 0 : 1;
    return qAbs(seen.x() - expected.x()) <= (size ? place : 0) &&
           qAbs(seen.y() - expected.y()) <= (size ? place : 0) &&
           qAbs(seen.width() - expected.width()) <= size &&
           qAbs(seen.height() - expected.height()) <= size;
}

QString text(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The library's left margin, beside the covers: a click there hits the window
// and no control.
constexpr DesignControl kLibraryMargin{Design::kLibraryClient, {0, 120, 120, 3240}};

const QString kReaderBeforeAnyBook = ProgramUser::readerName(QString(), 0, 0);
const QString kSkipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
const QString kSkipPager = QStringLiteral("_NET_WM_STATE_SKIP_PAGER");

}  // namespace

// The windows as a window manager and a person see them: sizes with the
// frame, the frameless title screen out of the task bar, which window is in
// front and has the keys, and the close box. Bare and under openbox.
class TestE2eDesktop : public E2eTestCase {
    Q_OBJECT

private slots:
    // The title screen has no frame and no task bar entry; the reader opens in
    // front of it, and the reader and the library measure 640 × 455 outside
    // at the place the resizer centred them.
    void windowsAndTheirFrames() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const Desktop& desktop = user.desktop();
        const QRect outer = Design::resizedOuterGeometry(desktop.screenSize(), programRatio());

        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not appear");
        QCOMPARE(desktop.outerGeometry(title), title.geometry);
        const QSize screen = desktop.screenSize();
        // Centred: as far from the left edge as from the right, within the
        // rounding of a logical pixel on each side.
        const int rounding = 2 * static_cast<int>(std::ceil(programRatio()));
        QVERIFY2(
            qAbs(2 * title.geometry.x() + title.geometry.width() - screen.width()) <= rounding &&
                qAbs(2 * title.geometry.y() + title.geometry.height() - screen.height()) <=
                    rounding,
            qPrintable(QStringLiteral("the title screen is at ") + text(title.geometry)));
        QVERIFY2(desktop.states(title).contains(kSkipTaskbar) &&
                     desktop.states(title).contains(kSkipPager),
                 qPrintable(desktop.states(title).join(u' ')));
        // A normal window of its own: window managers keep a utility window,
        // or one transient for another, above the program's other windows.
        const QStringList types = desktop.property(title.id, QStringLiteral("_NET_WM_WINDOW_TYPE"));
        QVERIFY2(types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL")) &&
                     !types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")) &&
                     !types.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")),
                 qPrintable(types.join(u' ')));
        QCOMPARE(desktop.property(title.id, QStringLiteral("WM_TRANSIENT_FOR")), QStringList());

        user.click(title, Design::kTitleLogo);
        const XWindow reader = user.waitForReader(kReaderBeforeAnyBook);
        QVERIFY_SHOWN(reader, user, "a click on the title screen opened no reader");
        QVERIFY(waitFor([&] { return desktop.isAbove(reader, title); }));
        QVERIFY2(waitFor([&] {
                     return closeTo(desktop.outerGeometry(user.waitForReader(kReaderBeforeAnyBook)),
                                    outer);
                 }),
                 qPrintable(text(desktop.outerGeometry(reader)) + QStringLiteral(", not ") +
                            text(outer)));
        user.keepScreenshot(QStringLiteral("reader-in-front-of-the-title-screen"), reader);

        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+m"),
                                [&] { return !user.isShown(reader); }));
        const XWindow library = user.waitForLibrary();
        QVERIFY_SHOWN(library, user, "the library did not open");
        QVERIFY2(
            waitFor([&] { return closeTo(desktop.outerGeometry(user.waitForLibrary()), outer); }),
            qPrintable(text(desktop.outerGeometry(user.waitForLibrary())) +
                       QStringLiteral(", not ") + text(outer)));
        user.keepScreenshot(QStringLiteral("library-framed"), library);

        // At 225 % the library is taller than the screen: its access key, not
        // a click on a button that may lie below the screen's edge.
        QVERIFY(user.press(library, QStringLiteral("alt+e")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // A book opened, the title screen comes in front of the library. A click
    // on the library gives it the keys: Alt+E typed then is the library's
    // "&E&SCI", which leaves the title screen up.
    void theKeysGoWhereTheClickWas() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const Desktop& desktop = user.desktop();
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));

        user.click(library, Design::cover(kRow));
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not come for the book");
        QVERIFY(waitFor([&] { return desktop.isAbove(title, library); }));
        QVERIFY(waitFor([&] { return desktop.focusedWindow() == title.id; }));

        user.click(library, kLibraryMargin);
        QVERIFY2(waitFor([&] { return desktop.focusedWindow() == library.id; }),
                 qPrintable(QStringLiteral("the focus is on ") + desktop.focusedWindow()));
        desktop.typeToFocus(QStringLiteral("alt+e"));
        QVERIFY(user.waitUntilGone(library));
        QVERIFY(user.isShown(title));
        QVERIFY(user.program().isRunning());

        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // The library by the keyboard alone: the cover grid has the keys when the
    // library opens, the arrows walk it, Return opens the book under the mark.
    void aBookOpensFromTheKeyboard() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        site_.clearRequests();

        for (int place = 1; place < kRow; ++place) {
            QVERIFY(user.press(library, QStringLiteral("Right")));
        }
        QVERIFY(user.press(library, QStringLiteral("Return")));
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "Return on the marked cover opened no book");
        QVERIFY(waitFor([&] { return user.desktop().isAbove(title, library); }));
        QStringList opening;
        for (int page = 0; page <= book().OpeningPages; ++page) {
            opening << openingRequest(book(), page);
        }
        QCOMPARE(site_.requests(), opening);

        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.waitUntilGone(title));
        user.click(library, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // The not-available message comes in front of the library with the keys:
    // Return, typed to whatever has the focus, closes it.
    void theMessageBoxIsInFrontAndFocused() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const Desktop& desktop = user.desktop();
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));

        const BookEntry& entry = row(31);
        user.click(library, Design::cover(31));
        const XWindow message =
            user.waitForWindowNamed(entry.Title + QStringLiteral(": aiuto in linea"));
        QVERIFY_SHOWN(message, user, "the not-available message did not appear");
        QVERIFY(waitFor([&] { return desktop.isAbove(message, library); }));
        QVERIFY2(waitFor([&] { return desktop.focusedWindow() == message.id; }),
                 qPrintable(QStringLiteral("the focus is on ") + desktop.focusedWindow()));
        user.keepScreenshot(QStringLiteral("message-in-front"), message);

        desktop.typeToFocus(QStringLiteral("Return"));
        QVERIFY(user.waitUntilGone(message));
        QVERIFY(user.isShown(library));
        user.click(library, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // The close box unloads the window it closes: the reader goes and the title
    // screen stays; the library, the last window, ends the program.
    void theCloseBoxUnloadsTheWindow() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        if (!user.desktop().managed()) {
            QSKIP("a bare X server draws no close box");
        }
        QVERIFY(user.start(folder));
        const Desktop& desktop = user.desktop();

        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not appear");
        user.click(title, Design::kTitleLogo);
        const XWindow reader = user.waitForReader(kReaderBeforeAnyBook);
        QVERIFY_SHOWN(reader, user, "a click on the title screen opened no reader");
        QVERIFY(desktop.closeBox(reader));
        QVERIFY(user.waitUntilGone(reader));
        QVERIFY(user.isShown(title));

        // Right after its close key the window manager may still hold the
        // pointer and take a click for itself: click until the reader is up.
        XWindow again;
        for (int attempt = 0; attempt < 3 && !again.isValid(); ++attempt) {
            user.click(title, Design::kTitleLogo);
            again = user.desktop().waitForWindow(
                user.program().pid(),
                [&](const XWindow& w) { return w.title == kReaderBeforeAnyBook; }, 5000);
        }
        QVERIFY_SHOWN(again, user, "the reader did not open again");
        QVERIFY(
            user.pressUntil(again, QStringLiteral("alt+m"), [&] { return !user.isShown(again); }));
        const XWindow library = user.waitForLibrary();
        QVERIFY_SHOWN(library, user, "the library did not open");
        QVERIFY(desktop.closeBox(library));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitStatus(), QProcess::NormalExit);
        QCOMPARE(user.program().exitCode(), 0);
        QCOMPARE(user.program().standardError(), QByteArray());
    }
};

PAGINORA_TEST_MAIN(TestE2eDesktop)
#include "tst_e2e_desktop.moc"
