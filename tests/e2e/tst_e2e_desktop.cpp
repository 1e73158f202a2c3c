#include "E2eBooks.h"
#include "E2eHarness.h"
#include "E2eTestCase.h"
#include "PageRenderer.h"
#include "ProgramUser.h"
#include "support/TestMain.h"

#include <QPainter>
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

// The title screen's hint line, label(8): below the reader, so that it stays
// in view when the reader is in front.
constexpr DesignControl kTitleHint{Design::kTitleScreenClient, {3960, 4800, 4455, 255}};
// The reader's picture box, Image1.
constexpr QRectF kReaderPictureTwips{120, 120, 7815, 6135};

// The book opened second: another row than the one the runs read.
constexpr int kSecondRow = 1;

// How far, on average over its pixels and channels, the picture shown may
// stand from the band as the test scales it, leaving room for another JPEG
// decoder or scaler: the right picture stands below 0.5 on these mostly white
// pages, controls left at their old size at 7 or more, a band not stretched
// again to the new box far more.
constexpr double kPictureTolerance = 3;

const QString kReaderBeforeAnyBook = ProgramUser::readerName(QString(), 0, 0);
const QString kSkipTaskbar = QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR");
const QString kSkipPager = QStringLiteral("_NET_WM_STATE_SKIP_PAGER");

// A control's rectangle in pixels of a client area of `clientPixels`.
QRect designRect(const QRectF& twips, const QSizeF& designClient, const QSize& clientPixels) {
    const double x = clientPixels.width() / designClient.width();
    const double y = clientPixels.height() / designClient.height();
    return QRectF(twips.x() * x, twips.y() * y, twips.width() * x, twips.height() * y).toRect();
}

// The mean difference of two pictures of the same size, per pixel and channel.
double meanDifference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    if (left.size() != right.size() || left.isNull()) {
        return 255;
    }
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            sum += qAbs(qRed(l[x]) - qRed(r[x])) + qAbs(qGreen(l[x]) - qGreen(r[x])) +
                   qAbs(qBlue(l[x]) - qBlue(r[x]));
        }
    }
    return sum / (3.0 * left.width() * left.height());
}

// The band at the top of the page, 1240 × 700, stretched by the test to `box`.
QImage bandStretchedTo(const QImage& page, const QSize& box) {
    return page.copy(0, 0, 1240, 700).scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// How far the reader's picture box stands from page 0's top band stretched by
// the test to the box, once the picture has settled; 255 when it never shows.
double bandDifference(const Desktop& desktop, const XWindow& reader) {
    const QRect box =
        designRect(kReaderPictureTwips, Design::kReaderClient, reader.geometry.size());
    // The box's edge pixels may round either way.
    const QRect inside = QRect(QPoint(), box.size()).marginsRemoved(QMargins(3, 3, 3, 3));
    const QImage expected =
        bandStretchedTo(QImage::fromData(RenderPageJpeg(book(), 0)), box.size()).copy(inside);
    double difference = 255;
    waitFor([&] {
        difference = meanDifference(desktop.clientImage(reader).copy(box).copy(inside), expected);
        return difference <= kPictureTolerance;
    });
    return difference;
}

// The user's ways of giving the reader another size.
enum class Resize { Drag, Maximise };

}  // namespace

Q_DECLARE_METATYPE(Resize)

// The windows as a window manager and a person see them: sizes with the
// frame, the frameless title screen out of the task bar, which window is in
// front and has the keys, a shown window brought forward again, the reader
// sized by the user, panels that reserve screen space, and the close box.
// Bare, under openbox and under mutter.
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
        const Desktop& desktop = user.desktop();
        const ChosenBook chosen = user.startAndChooseBook(folder, kRow);
        QVERIFY2(chosen.title.isValid(), qPrintable(user.whatWentWrong()));
        const XWindow& library = chosen.library;
        const XWindow& title = chosen.title;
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
        QCOMPARE(site_.requests(), openingBatch(book()));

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

    // With the reader up, the user brings the title screen forward and clicks
    // it again: the reader, already shown, comes back to the front with the
    // keys, the same window on the same page.
    void aSecondClickBringsTheReaderForward() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        QVERIFY(user.start(folder));
        const Desktop& desktop = user.desktop();
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not appear");
        user.click(title, Design::kTitleLogo);
        const XWindow reader = user.waitForReader(kReaderBeforeAnyBook);
        QVERIFY_SHOWN(reader, user, "a click on the title screen opened no reader");
        QVERIFY(waitFor([&] { return desktop.isAbove(reader, title); }));

        QVERIFY(desktop.bringForward(title));
        QVERIFY(waitFor([&] { return desktop.isAbove(title, reader); }));
        user.click(title, kTitleHint);
        QVERIFY2(
            waitFor([&] {
                return desktop.isAbove(reader, title) && desktop.activeWindow() == reader.id;
            }),
            qPrintable(QStringLiteral("stacked %1, active %2; the reader is %3")
                           .arg(desktop.stacking().join(u' '), desktop.activeWindow(), reader.id)));
        const QList<XWindow> shown = desktop.windows(user.program().pid());
        QCOMPARE(shown.size(), 2);
        QCOMPARE(user.waitForReader(kReaderBeforeAnyBook).id, reader.id);

        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.waitUntilGone(title));
        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+e"),
                                [&] { return !user.isShown(reader); }));
        const XWindow again = user.waitForTitleScreen();
        QVERIFY_SHOWN(again, user, "the title screen did not come back");
        QVERIFY(user.press(again, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // A second cover clicked while the title screen for the first book is up
    // behind the library: the second book's opening pages are fetched and the
    // title screen, still loaded, only comes to the front with the keys; a
    // click on it opens the reader on the second book.
    void aSecondCoverBringsTheTitleScreenForward() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        const Desktop& desktop = user.desktop();
        const ChosenBook chosen = user.startAndChooseBook(folder, kRow);
        QVERIFY2(chosen.title.isValid(), qPrintable(user.whatWentWrong()));
        const XWindow& library = chosen.library;
        const XWindow& title = chosen.title;

        QVERIFY(desktop.bringForward(library));
        QVERIFY(waitFor([&] { return desktop.isAbove(library, title); }));
        site_.clearRequests();
        const BookEntry& second = row(kSecondRow);
        user.click(library, Design::cover(kSecondRow));
        QVERIFY2(
            waitFor([&] {
                return desktop.isAbove(title, library) && desktop.activeWindow() == title.id;
            }),
            qPrintable(QStringLiteral("stacked %1, active %2; the title screen is %3")
                           .arg(desktop.stacking().join(u' '), desktop.activeWindow(), title.id)));
        QCOMPARE(site_.requests(), openingBatch(second));
        QCOMPARE(user.waitForTitleScreen().id, title.id);

        user.click(title, Design::kTitleLogo);
        const XWindow reader =
            user.waitForReader(ProgramUser::readerName(second.Title, 0, second.PageCount));
        QVERIFY_SHOWN(reader, user, "the title screen opened no reader on the second book");
        user.click(reader, Design::kReaderEsci);
        QVERIFY(user.waitUntilGone(reader));
        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // The user gives the reader another size: its controls follow (the store
    // button s1 answers at its place in the new size) and the band is
    // stretched again to the new picture box.
    void theReaderFollowsTheUsersSize_data() {
        QTest::addColumn<Resize>("how");
        QTest::newRow("dragged larger") << Resize::Drag;
        QTest::newRow("maximised") << Resize::Maximise;
    }
    void theReaderFollowsTheUsersSize() {
        QFETCH(Resize, how);
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        const Desktop& desktop = user.desktop();
        if (how == Resize::Maximise && !desktop.managed()) {
            QSKIP("a bare X server has no maximise button");
        }
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        const XWindow reader = user.walkToReader(library, kRow, book().Title, book().PageCount);
        QVERIFY2(reader.isValid(), qPrintable(user.whatWentWrong()));

        const QSize dragged(900, 700);
        QVERIFY(how == Resize::Drag ? desktop.resize(reader, dragged) : desktop.maximise(reader));
        const XWindow resized = desktop.waitForWindow(user.program().pid(), [&](const XWindow& w) {
            return w.id == reader.id &&
                   (how == Resize::Drag ? w.geometry.size() == dragged
                                        : w.geometry.width() > dragged.width());
        });
        QVERIFY_SHOWN(resized, user, "the reader did not take its new size");

        const QRect box =
            designRect(kReaderPictureTwips, Design::kReaderClient, resized.geometry.size());
        // The box's edge pixels may round either way.
        const QRect inside = QRect(QPoint(), box.size()).marginsRemoved(QMargins(3, 3, 3, 3));
        const QImage page = QImage::fromData(RenderPageJpeg(book(), 0));
        QVERIFY(!page.isNull());
        const QImage expected = bandStretchedTo(page, box.size()).copy(inside);
        double difference = 255;
        QVERIFY2(waitFor([&] {
                     const QImage shown = desktop.clientImage(resized).copy(box).copy(inside);
                     difference = meanDifference(shown, expected);
                     return difference <= kPictureTolerance;
                 }),
                 qPrintable(QStringLiteral("the picture stands %1 from the band stretched to %2x%3")
                                .arg(difference)
                                .arg(box.width())
                                .arg(box.height())));
        qInfo("the picture stands %.1f from the band stretched by the test", difference);

        user.click(resized, Design::storeBookmark(1));
        QVERIFY2(waitFor([&] { return folder.read(QStringLiteral("Segnalibro 1")) == "0\r\n"; }),
                 "the store button s1 is not where the new size puts it");
        user.click(resized, Design::kReaderEsci);
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the reader's ESCI, at its new place, did not answer");
        QVERIFY(user.waitUntilGone(resized));
        QVERIFY(user.press(title, QStringLiteral("q")));
        QVERIFY(user.waitUntilGone(title));
        user.click(library, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // Full screen and back, by F11 or by the window manager's own request:
    // the window takes the whole screen, its controls in proportion (the
    // reader's band stretched again to its box at the screen's pixels, the
    // buttons answering where the whole screen puts them), and comes back to
    // the size and place it had.
    void fullScreenAndBack_data() {
        QTest::addColumn<bool>("reader");
        QTest::addColumn<bool>("byTheKey");
        QTest::newRow("reader, F11") << true << true;
        QTest::newRow("reader, the window manager's request") << true << false;
        QTest::newRow("library, F11") << false << true;
    }
    void fullScreenAndBack() {
        QFETCH(bool, reader);
        QFETCH(bool, byTheKey);
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        const Desktop& desktop = user.desktop();
        if (!desktop.managed()) {
            QSKIP("a bare X server has no full screen");
        }
        QVERIFY(user.start(folder));
        const XWindow library = user.walkToLibrary();
        QVERIFY2(library.isValid(), qPrintable(user.whatWentWrong()));
        const XWindow window =
            reader ? user.walkToReader(library, kRow, book().Title, book().PageCount) : library;
        QVERIFY2(window.isValid(), qPrintable(user.whatWentWrong()));
        const QRect outerBefore = desktop.outerGeometry(window);
        const QRect screen(QPoint(), desktop.screenSize());
        const auto toggle = [&](bool on) {
            return byTheKey ? user.press(window, QStringLiteral("F11"))
                            : desktop.requestFullScreen(window, on);
        };

        QVERIFY(toggle(true));
        const XWindow full = desktop.waitForWindow(user.program().pid(), [&](const XWindow& w) {
            return w.id == window.id && w.geometry == screen;
        });
        QVERIFY_SHOWN(full, user, "the window did not take the whole screen");
        QVERIFY(desktop.states(full).contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")));
        if (reader) {
            const double difference = bandDifference(desktop, full);
            QVERIFY2(difference <= kPictureTolerance,
                     qPrintable(QStringLiteral("full screen, the picture stands %1 from the band")
                                    .arg(difference)));
            user.keepScreenshot(QStringLiteral("reader-full-screen"), full);
            user.click(full, Design::storeBookmark(2));
            QVERIFY2(
                waitFor([&] { return folder.read(QStringLiteral("Segnalibro 2")) == "0\r\n"; }),
                "full screen, the store button s2 is not where the whole screen puts it");
        }

        QVERIFY(toggle(false));
        const XWindow back = desktop.waitForWindow(user.program().pid(), [&](const XWindow& w) {
            return w.id == window.id && w.geometry == window.geometry;
        });
        QVERIFY_SHOWN(back, user, "the window did not come back to its size");
        QVERIFY2(waitFor([&] { return desktop.outerGeometry(back) == outerBefore; }),
                 qPrintable(text(desktop.outerGeometry(back)) + QStringLiteral(", not ") +
                            text(outerBefore)));
        QVERIFY(!desktop.states(back).contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")));
        if (reader) {
            QVERIFY(bandDifference(desktop, back) <= kPictureTolerance);
            user.click(back, Design::kReaderEsci);
            const XWindow title = user.waitForTitleScreen();
            QVERIFY_SHOWN(title, user, "the reader's ESCI did not answer");
            QVERIFY(user.waitUntilGone(back));
            QVERIFY(user.press(title, QStringLiteral("q")));
            QVERIFY(user.waitUntilGone(title));
        }
        user.click(library, Design::kLibraryEsci);
        QVERIFY(user.program().waitForExit());
        QCOMPARE(user.program().exitCode(), 0);
    }

    // Panels that reserve strips of the screen (at its left and top edges)
    // change nothing: the title screen is centred on the whole screen, and the
    // reader and the library stand where the whole screen puts them.
    void panelsChangeNothing() {
        PageFolder folder(site_.base());
        ProgramUser user(display_.name());
        const Desktop& desktop = user.desktop();
        if (!desktop.managed()) {
            QSKIP("a bare X server keeps no work area");
        }
        const QSize screen = desktop.screenSize();
        DockPanel left;
        DockPanel top;
        QString error;
        QVERIFY2(left.start(display_.name(), QStringLiteral("left"), 80, &error),
                 qPrintable(error));
        QVERIFY2(top.start(display_.name(), QStringLiteral("top"), 60, &error), qPrintable(error));
        const QRect freed(80, 60, screen.width() - 80, screen.height() - 60);
        QVERIFY2(waitFor([&] { return desktop.workArea() == freed; }),
                 qPrintable(QStringLiteral("the work area is ") + text(desktop.workArea())));

        QVERIFY(user.start(folder));
        const XWindow title = user.waitForTitleScreen();
        QVERIFY_SHOWN(title, user, "the title screen did not appear");
        const QRect centred(QPoint((screen.width() - title.geometry.width()) / 2,
                                   (screen.height() - title.geometry.height()) / 2),
                            title.geometry.size());
        QVERIFY2(qAbs(title.geometry.x() - centred.x()) <= 1 &&
                     qAbs(title.geometry.y() - centred.y()) <= 1,
                 qPrintable(text(title.geometry) + QStringLiteral(", not ") + text(centred)));

        const QRect outer = Design::resizedOuterGeometry(screen);
        user.click(title, Design::kTitleLogo);
        const XWindow reader = user.waitForReader(kReaderBeforeAnyBook);
        QVERIFY_SHOWN(reader, user, "a click on the title screen opened no reader");
        // Looked up afresh each time: the window is placed after it is mapped.
        const auto readerOuter = [&] {
            return desktop.outerGeometry(user.waitForReader(kReaderBeforeAnyBook));
        };
        QVERIFY2(waitFor([&] { return readerOuter() == outer; }),
                 qPrintable(text(readerOuter()) + QStringLiteral(", not ") + text(outer)));
        QVERIFY(user.pressUntil(reader, QStringLiteral("alt+m"),
                                [&] { return !user.isShown(reader); }));
        const XWindow library = user.waitForLibrary();
        QVERIFY_SHOWN(library, user, "the library did not open");
        const auto libraryOuter = [&] { return desktop.outerGeometry(user.waitForLibrary()); };
        QVERIFY2(waitFor([&] { return libraryOuter() == outer; }),
                 qPrintable(text(libraryOuter()) + QStringLiteral(", not ") + text(outer)));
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
