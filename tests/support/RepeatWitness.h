#pragma once

#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>

// Controls that repeat as a held one does, started by the test: once a
// witness has repeated a few times, a held control that still repeated would
// have too. Waiting on the witness replaces holding for a fixed time.

// A button set to repeat, held down from start() on.
class ButtonRepeatWitness {
public:
    ButtonRepeatWitness(int delayMs, int intervalMs) {
        button_.setAutoRepeat(true);
        button_.setAutoRepeatDelay(delayMs);
        button_.setAutoRepeatInterval(intervalMs);
    }
    void start() { button_.setDown(true); }
    int repeats() const { return int(clicks_.count()); }

private:
    QPushButton button_;
    QSignalSpy clicks_{&button_, &QAbstractButton::clicked};
};

// A scroll bar whose arrow is held from start() on, with the delay and
// interval a mouse press on an arrow uses.
class BarRepeatWitness : public QScrollBar {
public:
    BarRepeatWitness() { setRange(0, 1000); }
    void start() { setRepeatAction(SliderSingleStepAdd); }
    int repeats() const { return value(); }
};
