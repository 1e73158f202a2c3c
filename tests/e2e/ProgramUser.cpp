/*
 * Drives the running program from outside, through its windows. They are looked up among those of
 * the program's process, by caption or, for the title screen, by size, and clicks go to design
 * places fitted to the window's size. start() or startInSession() has to come first, since the
 * process id selects the windows. The walks chain waits and clicks and stop at the first window
 * that does not come: missed() then stores the report of explain() for whatWentWrong() and returns
 * an invalid window.
 */
#include "ProgramUser.h"

#include "forms/Twips.h"

#include <QDir>
#include <algorithm>
#include <cmath>

namespace Design {

QRect resizedOuterGeometry(const QSize& screen, double ratio) {
    // The corner in logical pixels, from the screen's whole size in twips.
    const auto corner = [ratio](int devicePixels) {
        // Worked in whole logical pixels first: 2560 device pixels at ratio 2 are 1280 logical
        // ones, 19200 twips. Three quarters of that is 14400, half the rest 2400 twips, so the
        // corner is at 160 logical pixels, 320 on the device.
        const double twips = std::round(devicePixels / ratio) * kTwipsPerPixel;
        return std::round((twips - std::floor(0.75 * twips)) / 2 / kTwipsPerPixel);
    };
    const auto device = [ratio](double logical) {
        return static_cast<int>(std::lround(logical * ratio));
    };
    return {QPoint(device(corner(screen.width())), device(corner(screen.height()))),
            QSize(device(9600 / kTwipsPerPixel), device(6825 / kTwipsPerPixel))};
}

// The place counts from 1, row by row, and the integer division picks the row: cover 12 gives i =
// 11, column 1 of row 1, so its corner is at 840, 1200 twips.
DesignControl cover(int index) {
    const int i = index - 1;
    return {kLibraryClient, {120.0 + 720.0 * (i % 10), 120.0 + 1080.0 * (i / 10), 735, 1095}};
}

// Buttons stand 240 twips apart from 120 down, so button 3 is at 600; the recall button of the
// same index is on the same line, 240 twips to the right.
DesignControl storeBookmark(int index) {
    return {kReaderClient, {8040, 120.0 + 240.0 * (index - 1), 255, 255}};
}

DesignControl recallBookmark(int index) {
    return {kReaderClient, {8280, 120.0 + 240.0 * (index - 1), 255, 255}};
}

}  // namespace Design

const QString ProgramUser::kLibraryName =
    QStringLiteral("Menu Paginora: clicca sulla copertina del libro che vuoi visualizzare");

ProgramUser::ProgramUser(const QString& display) : display_(display), desktop_(display) {}

bool ProgramUser::start(const PageFolder& folder) {
    return program_.start(display_, folder.path());
}

bool ProgramUser::startInSession(const PageFolder& folder, const QProcessEnvironment& session) {
    return program_.startInSession(session, folder.path());
}

XWindow ProgramUser::waitForTitleScreen() const {
    // The title screen has no caption: it is known by its fixed size, in
    // device pixels, rounded at a fractional ratio.
    const double ratio = programRatio();
    // At ratio 1.25 the width of 586 logical pixels comes to 732.5, which may be rounded either
    // way; hence the one pixel of leeway below.
    const QSize size(qRound(Design::kTitleScreenClient.width() / kTwipsPerPixel * ratio),
                     qRound(Design::kTitleScreenClient.height() / kTwipsPerPixel * ratio));
    return desktop_.waitForWindow(program_.pid(), [&](const XWindow& w) {
        return qAbs(w.geometry.width() - size.width()) <= 1 &&
               qAbs(w.geometry.height() - size.height()) <= 1;
    });
}

XWindow ProgramUser::waitForLibrary() const {
    return waitForWindowNamed(kLibraryName);
}

XWindow ProgramUser::waitForReader(const QString& name) const {
    return waitForWindowNamed(name);
}

// The caption must match whole, so a reader is found only on the exact page and page count that
// its name was built with.
XWindow ProgramUser::waitForWindowNamed(const QString& name) const {
    return desktop_.waitForWindow(program_.pid(),
                                  [&](const XWindow& w) { return w.title == name; });
}

bool ProgramUser::waitUntilGone(const XWindow& window) const {
    return desktop_.waitUntilGone(program_.pid(), window.id);
}

// Goes by window id, not caption: another window with the same name does not count as this one.
bool ProgramUser::isShown(const XWindow& window) const {
    const QList<XWindow> shown = desktop_.windows(program_.pid());
    return std::any_of(shown.begin(), shown.end(),
                       [&](const XWindow& w) { return w.id == window.id; });
}

// The place is worked out from the size held in `window`. After a resize, pass the window as found
// again, or the click lands where the control used to be.
void ProgramUser::click(const XWindow& window, const DesignControl& control) const {
    desktop_.click(window,
                   designPoint(control.twips, control.designClient, window.geometry.size()));
}

bool ProgramUser::press(const XWindow& window, const QString& keys) const {
    return desktop_.key(window, keys);
}

// `done` is tested before each press, so nothing is typed if it holds already. The keys may be
// sent up to three times, five seconds apart, so they should do no harm when repeated; after the
// last attempt `done` gets one more wait.
bool ProgramUser::pressUntil(const XWindow& window, const QString& keys,
                             const std::function<bool()>& done) const {
    constexpr int kAttempts = 3;
    constexpr int kAttemptMs = 5000;
    for (int attempt = 0; attempt < kAttempts && !done(); ++attempt) {
        press(window, keys);
        if (waitFor(done, kAttemptMs)) {
            return true;
        }
    }
    return waitFor(done);
}

XWindow ProgramUser::walkToLibrary() {
    const XWindow start = waitForTitleScreen();
    if (!start.isValid()) {
        return missed(QStringLiteral("the title screen did not appear"));
    }
    click(start, Design::kTitleLogo);
    const XWindow emptyReader = waitForReader(readerName(QString(), 0, 0));
    if (!emptyReader.isValid()) {
        return missed(QStringLiteral("a click on the title screen opened no reader"));
    }
    // Success is judged by the reader going away, not by the library coming, which is awaited
    // separately so that each failure has its own message.
    if (!pressUntil(emptyReader, QStringLiteral("alt+m"), [&] { return !isShown(emptyReader); })) {
        return missed(QStringLiteral("alt+m left the reader up"));
    }
    const XWindow library = waitForLibrary();
    return library.isValid() ? library : missed(QStringLiteral("the library did not appear"));
}

XWindow ProgramUser::walkToReader(const XWindow& library, int index, const QString& bookTitle,
                                  int pageCount) {
    click(library, Design::cover(index));
    const XWindow title = waitForTitleScreen();
    if (!title.isValid()) {
        return missed(QStringLiteral("cover %1 brought no title screen").arg(index));
    }
    click(title, Design::kTitleLogo);
    // Page 0 with the book's own count: a wrong `pageCount` makes this wait fail even if the
    // reader is up.
    const XWindow reader = waitForReader(readerName(bookTitle, 0, pageCount));
    return reader.isValid() ? reader
                            : missed(QStringLiteral("a click on the title screen for the book "
                                                    "opened no reader"));
}

ChosenBook ProgramUser::startAndChooseBook(const PageFolder& folder, int index) {
    if (!start(folder)) {
        return {missed(QStringLiteral("the program did not start")), {}};
    }
    const XWindow library = walkToLibrary();
    if (!library.isValid()) {
        // walkToLibrary() has already recorded the reason; calling missed() here would overwrite
        // it with a vaguer one.
        return {};
    }
    click(library, Design::cover(index));
    const XWindow title = waitForTitleScreen();
    if (!title.isValid()) {
        return {library, missed(QStringLiteral("cover %1 brought no title screen").arg(index))};
    }
    // The title screen can be found before it is stacked in front, so its place above the library
    // is awaited on its own.
    if (!waitFor([&] { return desktop_.isAbove(title, library); })) {
        return {library, missed(QStringLiteral("the title screen for the book stayed behind the "
                                               "library"))};
    }
    return {library, title};
}

QString ProgramUser::whatWentWrong() const {
    return whatWentWrong_;
}

QString ProgramUser::explain(const QString& step) {
    QStringList seen;
    for (const XWindow& window : desktop_.windows(program_.pid())) {
        seen << QStringLiteral("\"%1\" %2x%3+%4+%5")
                    .arg(window.title)
                    .arg(window.geometry.width())
                    .arg(window.geometry.height())
                    .arg(window.geometry.x())
                    .arg(window.geometry.y());
    }
    // Named after the process id, so programs failing in one run keep separate pictures, while
    // repeated failures of one program share a name.
    const QString shot = QStringLiteral("missed-%1").arg(program_.pid());
    saveScreenshot(shot, XWindow{});
    return step + QStringLiteral("; on the screen: ") +
           (seen.isEmpty() ? QStringLiteral("nothing") : seen.join(QStringLiteral(", "))) +
           QStringLiteral("; see ") + shot + QStringLiteral(".png; the program: ") +
           program_.state();
}

// Returns the invalid window itself, so that a walk can record the failure and give up in one
// return statement.
XWindow ProgramUser::missed(const QString& step) {
    whatWentWrong_ = explain(step);
    return {};
}

bool ProgramUser::pageDown(const XWindow& reader, const QString& bookTitle, int pageCount, int from,
                           int to) const {
    // The name is awaited after each key, so no key is sent before the previous page has shown.
    // From 0 to 2 it presses twice, awaiting pages 1 and 2; when `from` equals `to` it presses
    // nothing and returns true.
    for (int page = from + 1; page <= to; ++page) {
        const QString name = readerName(bookTitle, page, pageCount);
        if (!press(reader, QStringLiteral("Next")) || desktop_.waitForName(reader, name) != name) {
            return false;
        }
    }
    return true;
}

void ProgramUser::keepScreenshot(const QString& name, const XWindow& window) const {
    if (qEnvironmentVariable("PAGINORA_E2E_SCREENSHOTS") == QLatin1String("1")) {
        saveScreenshot(name, window);
    }
}

void ProgramUser::saveScreenshot(const QString& name, const XWindow& window) const {
    // A run under a window manager keeps its own, frames and all.
    const QString folder =
        QDir(QStringLiteral(PAGINORA_SCREENSHOT_DIR)).filePath(windowManagerToRun());
    QDir().mkpath(folder);
    desktop_.screenshot(QDir(folder).filePath(name + QStringLiteral(".png")), window);
}

QString ProgramUser::readerName(const QString& bookTitle, int page, int pageCount) {
    // The two spaces before the total are part of the caption and are needed for the exact match.
    // Without a book the title is empty and the name starts with the space before the dash.
    return QStringLiteral("%1 - romanzo di Morvani (pag. %2 di  %3)")
        .arg(bookTitle)
        .arg(page)
        .arg(pageCount);
}
