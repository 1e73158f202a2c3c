/*
 * Turns key presses into moves of the reader window's bars, clicks on its bookmark buttons and
 * changes to its picture. press() sorts a key by its modifiers and hands it to pressPlain() or
 * pressWithControl(); a false result means the key was not used here. screenUp() and resume() may
 * need a page change and then a band, so both go through the coroutine goTo(), whose task is kept
 * in move_.
 */
#include "windows/ReaderKeys.h"

#include "app/AppState.h"
#include "app/ReaderSettings.h"
#include "display/PageBox.h"
#include "pages/ResumeFile.h"
#include "windows/Dati.h"
#include "windows/GoToPage.h"
#include "windows/KeyHelp.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <utility>

namespace {

// The bookmark a digit key names, 1 to 4; 0 for any other key.
int bookmarkOf(int key) {
    // Qt numbers the digit keys in a row, so Key_3 - Key_0 gives 3. The 0 for other keys lets
    // callers test the result as a condition.
    return key >= Qt::Key_1 && key <= Qt::Key_4 ? key - Qt::Key_0 : 0;
}

// The keys a focused scroll bar keeps for itself.
bool isBarKey(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

}  // namespace

ReaderKeys::ReaderKeys(Dati& reader, QObject* parent) : QObject(parent), reader_(reader) {}

int ReaderKeys::screenRows() {
    // With a ViewHeight of 700 the overlap is 700 * 10 / 100 = 70 and a screen is 630 rows. The
    // division rounds the overlap down.
    const int band = appState().ViewHeight;
    return band - band * kOverlapPercent / 100;
}

bool ReaderKeys::press(QKeyEvent* event) {
    // Keys of the numeric keypad carry a modifier of their own; without this mask they would match
    // none of the exact comparisons below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // This test comes first, or pressPlain() would take Up and Down from a focused bar. With Ctrl
    // held it does not apply, so Ctrl+Home still reaches the page bar.
    if (modifiers == Qt::NoModifier && isBarKey(key) &&
        qobject_cast<QScrollBar*>(reader_.widget()->focusWidget())) {
        return false;
    }
    if (KeyHelp::pressed(KeyHelp::Window::Reader, event, reader_.widget())) {
        return true;
    }
    if (modifiers == Qt::NoModifier) {
        return pressPlain(key);
    }
    if (modifiers == Qt::ShiftModifier && key == Qt::Key_Space) {
        screenUp();
        return true;
    }
    return modifiers == Qt::ControlModifier && pressWithControl(key);
}

bool ReaderKeys::pressPlain(int key) {
    if (const int bookmark = bookmarkOf(key)) {
        reader_.rich(bookmark)->click();
        return true;
    }
    switch (key) {
        case Qt::Key_Space:
            screenDown();
            return true;
        case Qt::Key_PageDown:
            reader_.VScroll2()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case Qt::Key_PageUp:
            reader_.VScroll2()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case Qt::Key_Down:
            reader_.VScroll()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            return true;
        case Qt::Key_Up:
            reader_.VScroll()->triggerAction(QAbstractSlider::SliderSingleStepSub);
            return true;
        case Qt::Key_N:
            toggleNight();
            return true;
        case Qt::Key_R:
            resume();
            return true;
        default:
            return false;
    }
}

bool ReaderKeys::pressWithControl(int key) {
    if (const int bookmark = bookmarkOf(key)) {
        reader_.seg(bookmark)->click();
        return true;
    }
    QScrollBar* pages = reader_.VScroll2();
    switch (key) {
        case Qt::Key_G:
            GoToPage::open(reader_.widget(), pages);
            return true;
        case Qt::Key_Home:
            pages->setValue(pages->minimum());
            return true;
        case Qt::Key_End:
            pages->setValue(pages->maximum());
            return true;
        default:
            return false;
    }
}

void ReaderKeys::screenDown() {
    QScrollBar* band = reader_.VScroll();
    // With screens of 630 rows and a maximum of 1000, the band goes 0, 630, 1000, and the next
    // press turns the page.
    if (band->value() < band->maximum()) {
        band->setValue(std::min(band->value() + screenRows(), band->maximum()));
    } else {
        // The page change brings the band to the top.
        reader_.VScroll2()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
}

void ReaderKeys::screenUp() {
    QScrollBar* band = reader_.VScroll();
    QScrollBar* pages = reader_.VScroll2();
    if (band->value() > band->minimum()) {
        band->setValue(std::max(band->value() - screenRows(), band->minimum()));
    } else if (pages->value() > pages->minimum()) {
        // The band's maximum is read here, before the page changes. On the first page at its top
        // neither branch runs, yet press() still reports the key as used.
        move_ = goTo(reader_, pages->value() - 1, band->maximum());
    }
}

QCoro::Task<> ReaderKeys::goTo(Dati& reader, int page, int band) {
    // Made before the wait, so that it can tell afterwards whether the window was unloaded
    // meanwhile; `reader` and `pages` may not be touched until it has been asked.
    const Form::LoadWatch stillLoaded(reader);
    QScrollBar* pages = reader.VScroll2();
    if (pages->value() != page) {
        pages->setValue(page);
        // The page change ends inside setValue() for a page in the page folder;
        // otherwise once its download has. Its last picture, the top band, is
        // only queued for painting: the band moves before the event loop runs.
        co_await std::exchange(reader.pageChange(), QCoro::Task<>());
        if (!stillLoaded) {
            co_return;
        }
    }
    reader.VScroll()->setValue(band);
}

void ReaderKeys::toggleNight() {
    PageBox* box = reader_.Image1();
    box->setNight(!box->isNight());
    ReaderSettings::setNight(box->isNight());
}

void ReaderKeys::resume() {
    const std::optional<ResumePlace> place = ResumeFile::recall(appState().FileStem);
    QScrollBar* pages = reader_.VScroll2();
    // No stored place, or a page outside the bar's present range, leaves the reader where it is.
    // The band is not checked here: setValue() in goTo() bounds it to the band bar's range.
    if (!place || place->page < pages->minimum() || place->page > pages->maximum()) {
        return;
    }
    move_ = goTo(reader_, place->page, place->band);
}
