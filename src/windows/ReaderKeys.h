#pragma once

#include <QCoroTask>
#include <QObject>

class Dati;
class QKeyEvent;

// The reader's keys. Each one works through the window's controls, as the
// user's hand on them does: it sets the band bar or the page bar (so that
// their change handlers run, downloads and titles included) or clicks a
// bookmark button. While a download is awaited the busy state refuses them
// before they get here.
//
// - Space: the band down by one screen (the band's height less a tenth); at
//   the last band, the next page. Shift+Space: back the same way; at the first
//   band, the previous page at its last band, with no picture of its top
//   painted in between.
// - Page Down / Page Up: the next / previous page, wherever the focus is.
// - Down / Up: the band by the bar's small change (a focused bar keeps its
//   own arrow keys).
// - Ctrl+G: the "Vai alla pagina" box; Ctrl+Home / Ctrl+End: page 0 / the
//   last page.
// - N: night mode on or off, kept in paginora.ini.
// - R: back to the page and band the book was left at.
// - Ctrl+1..4 store bookmark 1..4, 1..4 recall it.
// - F1: the box of the keys.
class ReaderKeys : public QObject {
    Q_OBJECT

public:
    // The band's height less this tenth overlap: one screen of the page.
    static constexpr int kOverlapPercent = 10;

    ReaderKeys(Dati& reader, QObject* parent);

    // True when the key was used.
    bool press(QKeyEvent* event);

    // The rows one screen moves the band.
    static int screenRows();

private:
    bool pressPlain(int key);
    bool pressWithControl(int key);
    void screenDown();
    void screenUp();
    void toggleNight();
    void resume();
    // The page bar to `page`, that page change ended, then the band bar to
    // `band`: nothing of the page is painted before its band is in place.
    // Static: it touches nothing of the keys object, which may be gone (its
    // window unloaded) by the time a download ends.
    static QCoro::Task<> goTo(Dati& reader, int page, int band);

    Dati& reader_;
    QCoro::Task<> move_;
};
