#pragma once

#include <QHash>
#include <QObject>
#include <functional>

// While a handler awaits a download the program is busy. Busy refuses the
// user's input and nothing else: the windows repaint, timers and queued calls
// run as always.
//
// - mouse, wheel, key and touch input is refused, not queued, and so is a close
//   (the close box); releases pass, so that a press made before still ends
//   without starting anything;
// - a held scroll-bar arrow or button is let go when the busy time begins (the
//   user presses again to go on), and a button held down is let go without a
//   click;
// - drags are refused, the source told that nothing was taken;
// - the busy cursor shows;
// - Esc is not refused: it gives the download up; nor are the full-screen
//   keys, which start nothing.
//
class Busy;

// A handler that downloads holds a Busy for as long as it awaits:
//
//     const Busy busy([this] { Inet1()->giveUp(); });
//     co_await ...;
class BusyState : public QObject {
    Q_OBJECT

public:
    static BusyState& instance();
    bool isBusy() const { return !giveUps_.isEmpty(); }

signals:
    // From inside the busy time, as it begins; and once it has ended.
    void began();
    void ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class Busy;
    BusyState() = default;
    void begin(Busy* holder, std::function<void()> giveUp);
    void end(Busy* holder);
    static void letGoOfHeldControls();

    // What Esc does, for each Busy held.
    QHash<Busy*, std::function<void()>> giveUps_;
};

// The program is busy for the lifetime of this object; Esc calls `giveUp`.
// The user's input cannot start a second download meanwhile; should code hold
// a second Busy, the program stays busy until the last one ends.
class Busy {
public:
    explicit Busy(std::function<void()> giveUp);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};
