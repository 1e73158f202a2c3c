/*
 * Drives the real program inside a headless-style Wayland session of its own and checks, from the
 * X11 side, where its windows stand, how they stack and what is left when the session ends. One
 * session and one demo site are started before the first test and shared; the two tests that run
 * the program each start it afresh with their own page folder and end it through the library's
 * exit. Window changes happen in other processes, so the checks poll for a state instead of
 * reading it once.
 */
#include "E2eHarness.h"
#include "ProgramUser.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

namespace {

// Size first, then place: a rectangle 300 wide and 200 high at (10, 20) reads 300x200+10+20. Used
// for failure messages.
QString text(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// The processes whose environment holds `value`.
QStringList processesNaming(const QString& value) {
    // `value` must not be empty: every byte array contains the empty one, so each readable process
    // would match.
    QStringList found;
    const QByteArray wanted = value.toLocal8Bit();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        // Names that are not numbers, such as "self", convert to 0 and are skipped, so a process
        // is not counted again through such a link. One that has ended meanwhile, or whose
        // environment may not be read, fails to open and is left out.
        if (pid.toInt() > 0 && environment.open(QIODevice::ReadOnly) &&
            environment.readAll().contains(wanted)) {
            found.append(pid);
        }
    }
    return found;
}

}  // namespace

// The program started as a Wayland desktop starts it (GNOME's mutter with
// Xwayland, no platform chosen): it runs through X11, so its windows stand
// where it puts them and stack as on X11.
class TestE2eWayland : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QString error;
        // The session comes first, since its authority file is known once it has started.
        QVERIFY2(session_.start(&error), qPrintable(error));
        // xdotool, xprop and xwininfo open Xwayland's display with its authority.
        qputenv("XAUTHORITY", session_.xAuthority().toLocal8Bit());
        QVERIFY2(site_.start({}, &error), qPrintable(error));
    }

    void placedAndStackedAsOnX11() {
        PageFolder folder(site_.base());
        ProgramUser user(session_.display());
        QVERIFY(user.startInSession(folder, session_.environment()));
        const Desktop& desktop = user.desktop();
        const QSize screen = desktop.screenSize();

        // Found on Xwayland's display: the program chose X11.
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not appear on Xwayland");
        // Whole-number division drops half a pixel: a 301 wide window on a 1024 wide screen gives
        // 361, not 361.5. The check below therefore allows one pixel of difference, over both axes
        // together.
        const QPoint centred((screen.width() - title.geometry.width()) / 2,
                             (screen.height() - title.geometry.height()) / 2);
        QVERIFY2((title.geometry.topLeft() - centred).manhattanLength() <= 1,
                 qPrintable(text(title.geometry)));

        user.click(title, Design::kTitleLogo);
        const XWindow reader = user.waitForReader(ProgramUser::readerName(QString(), 0, 0));
        QVERIFY_SHOWN(reader, user, "a click on the title screen opened no reader");
        QVERIFY(waitFor([&] { return desktop.isAbove(reader, title); }));
        const QRect outer = Design::resizedOuterGeometry(screen);
        QVERIFY2(waitFor([&] { return desktop.outerGeometry(reader) == outer; }),
                 qPrintable(text(desktop.outerGeometry(reader)) + QStringLiteral(", not ") +
                            text(outer)));
        user.keepScreenshot(QStringLiteral("wayland-session-reader"), reader);

        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+m"),
                                [&] { return !user.isShown(reader); }));
        const XWindow library = user.waitForLibrary();
        QVERIFY_SHOWN(library, user, "the library did not open");
        // The library is looked up anew at each poll, so its frame is read from the window shown
        // at that moment.
        QVERIFY(waitFor([&] { return desktop.outerGeometry(user.waitForLibrary()) == outer; }));
        user.click(library, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // F11 puts the reader on the whole screen and gives back its size and
    // place, by the keyboard alone.
    void fullScreenByTheKeyboard() {
        PageFolder folder(site_.base());
        ProgramUser user(session_.display());
        QVERIFY(user.startInSession(folder, session_.environment()));
        const Desktop& desktop = user.desktop();
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not appear on Xwayland");
        user.click(title, Design::kTitleLogo);
        const XWindow reader = user.waitForReader(ProgramUser::readerName(QString(), 0, 0));
        QVERIFY_SHOWN(reader, user, "a click on the title screen opened no reader");
        const QRect outer = Design::resizedOuterGeometry(desktop.screenSize());
        QVERIFY(waitFor([&] { return desktop.outerGeometry(reader) == outer; }));
        // Read after the frame has settled; a geometry caught midway would never come back after
        // the second F11. `reader` itself still holds the values from when it was found.
        const QRect before = desktop
                                 .waitForWindow(user.program().pid(),
                                                [&](const XWindow& w) { return w.id == reader.id; })
                                 .geometry;

        QVERIFY(user.press(reader, QStringLiteral("F11")));
        const QRect screen(QPoint(), desktop.screenSize());
        // The id must match too, so another window as large as the screen does not pass for the
        // reader.
        const XWindow full = desktop.waitForWindow(user.program().pid(), [&](const XWindow& w) {
            return w.id == reader.id && w.geometry == screen;
        });
        QVERIFY_SHOWN(full, user, "F11 did not put the reader on the whole screen");
        user.keepScreenshot(QStringLiteral("wayland-session-reader-full-screen"), full);

        QVERIFY(user.press(full, QStringLiteral("F11")));
        const XWindow back = desktop.waitForWindow(user.program().pid(), [&](const XWindow& w) {
            return w.id == reader.id && w.geometry == before;
        });
        QVERIFY_SHOWN(back, user, "F11 again did not give the reader back its size");
        // The frame is checked apart from the window's own geometry, as it includes the
        // decorations.
        QVERIFY2(
            waitFor([&] { return desktop.outerGeometry(back) == outer; }),
            qPrintable(text(desktop.outerGeometry(back)) + QStringLiteral(", not ") + text(outer)));
        QVERIFY(
            user.pressUntil(back, QStringLiteral("alt+m"), [&] { return !user.isShown(back); }));
        const XWindow library = user.waitForLibrary();
        QVERIFY_SHOWN(library, user, "the library did not open");
        user.click(library, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // A session ends whole: mutter, Xwayland and the session's bus go with it.
    void theSessionLeavesNothingBehind() {
        // Declared outside the block because it is needed after the session is destroyed.
        QString runtimeDir;
        {
            WaylandSession session;
            QString error;
            QVERIFY2(session.start(&error), qPrintable(error));
            runtimeDir = session.environment().value(QStringLiteral("XDG_RUNTIME_DIR"));
            // Also gives the last check its meaning: a value that no process carried would leave
            // an empty list there from the start.
            QVERIFY(processesNaming(runtimeDir).size() >= 3);
        }
        // No polling here: the session's destructor must have seen its processes out before it
        // returns. The shared session still runs, so its runtime directory has to be a different
        // one.
        QCOMPARE(processesNaming(runtimeDir), QStringList());
    }

private:
    // Members are destroyed in reverse order, so the site goes before the session.
    WaylandSession session_;
    DemoSite site_;
};

PAGINORA_TEST_MAIN(TestE2eWayland)
#include "tst_e2e_wayland.moc"
