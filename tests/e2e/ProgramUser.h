#pragma once

#include "E2eHarness.h"

#include <QRectF>
#include <QSizeF>

// A control of a window: its place in twips in the window's design client area.
struct DesignControl {
    QSizeF designClient;
    QRectF twips;
};

// The design places of what the tests click, as the windows are drawn.
namespace Design {

inline constexpr QSizeF kTitleScreenClient{8790, 5415};
inline constexpr QSizeF kLibraryClient{7455, 5385};
inline constexpr QSizeF kReaderClient{8580, 6315};

inline constexpr DesignControl kTitleLogo{kTitleScreenClient, {480, 600, 2295, 3225}};
inline constexpr DesignControl kLibraryEsci{kLibraryClient, {5880, 4920, 1455, 255}};
inline constexpr DesignControl kReaderEsci{kReaderClient, {8040, 5880, 495, 375}};

// Where the library and the reader stand on a screen of `screen` device
// pixels at `ratio` device pixels a logical one: centred at three quarters of
// the whole screen, frame included, then given their outer size of 9600 × 6825
// twips from that corner; in device pixels.
QRect resizedOuterGeometry(const QSize& screen, double ratio = 1);

// Cover place i (1 to 31) of the library: ten a row.
DesignControl cover(int index);
// The reader's store button seg(n) and recall button rich(n), n = 1 to 4.
DesignControl storeBookmark(int index);
DesignControl recallBookmark(int index);

}  // namespace Design

// The library, and the title screen that a cover clicked in it brought in
// front of it.
struct ChosenBook {
    XWindow library;
    XWindow title;
};

// The real program in a page folder, used as a person would: it looks at the
// windows on the screen, clicks at places and presses keys.
class ProgramUser {
public:
    explicit ProgramUser(const QString& display);

    bool start(const PageFolder& folder);
    // As a desktop session starts it (see WaylandSession).
    bool startInSession(const PageFolder& folder, const QProcessEnvironment& session);
    Program& program() { return program_; }
    const Desktop& desktop() const { return desktop_; }

    // The windows, once they are on the screen at their final size.
    XWindow waitForTitleScreen() const;
    XWindow waitForLibrary() const;
    XWindow waitForReader(const QString& name) const;
    XWindow waitForWindowNamed(const QString& name) const;
    bool waitUntilGone(const XWindow& window) const;
    bool isShown(const XWindow& window) const;

    void click(const XWindow& window, const DesignControl& control) const;
    bool press(const XWindow& window, const QString& keys) const;
    // Presses `keys` until `done` holds: keys typed while the program waits for
    // the site are dropped, as the program means them to be.
    bool pressUntil(const XWindow& window, const QString& keys,
                    const std::function<bool()>& done) const;

    // From the program's start: the title screen, a click on it, the empty
    // reader, its "&menu". The library, or an invalid window when a step failed.
    XWindow walkToLibrary();
    // From the library: a cover, the title screen for the book, a click on it.
    // The reader on page 0 of the book, or an invalid window.
    XWindow walkToReader(const XWindow& library, int index, const QString& bookTitle,
                         int pageCount);
    // The program started in `folder`, walked to the library, cover `index`
    // clicked there: the title screen for the book, in front of the library.
    // The windows up to the step that failed; the others invalid.
    ChosenBook startAndChooseBook(const PageFolder& folder, int index);

    // What the last walk that failed saw.
    QString whatWentWrong() const;
    // `step` failed: what is on the screen, a screenshot of it, and how the
    // program stands.
    QString explain(const QString& step);

    // Page Down, one page at a time, from page `from` to page `to` of the book
    // shown; false when the reader's name does not follow.
    bool pageDown(const XWindow& reader, const QString& bookTitle, int pageCount, int from,
                  int to) const;

    // When PAGINORA_E2E_SCREENSHOTS is 1: a screenshot of the screen while
    // `window` is up, kept as `name`.png in the build folder's screenshot
    // folder. (A step that fails keeps one always.)
    void keepScreenshot(const QString& name, const XWindow& window) const;

    // The reader's name on a page: "<title> - romanzo di Morvani (pag. 3 di  312)".
    static QString readerName(const QString& bookTitle, int page, int pageCount);
    static const QString kLibraryName;

private:
    XWindow missed(const QString& step);
    void saveScreenshot(const QString& name, const XWindow& window) const;

    QString display_;
    Program program_;
    Desktop desktop_;
    QString whatWentWrong_;
};

// Fails the test when `window` is not on the screen, saying what was awaited,
// what is there instead and how the program stands.
#define QVERIFY_SHOWN(window, user, awaited)                            \
    do {                                                                \
        if (!(window).isValid()) {                                      \
            QFAIL(qPrintable((user).explain(QStringLiteral(awaited)))); \
        }                                                               \
    } while (false)

// Fails the test when `condition` does not hold, saying what was awaited, what
// is on the screen and how the program stands; all of which is looked at only
// then (QVERIFY2 would work its message out every time).
#define QVERIFY_USER(condition, user, awaited)                          \
    do {                                                                \
        if (!(condition)) {                                             \
            QFAIL(qPrintable((user).explain(QStringLiteral(awaited)))); \
        }                                                               \
    } while (false)
