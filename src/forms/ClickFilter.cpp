/*
 * Turns a left press and release on one widget into a click, remembering the press between the two
 * events.
 */
#include "forms/ClickFilter.h"

#include <QMouseEvent>
#include <QWidget>

ClickFilter::ClickFilter(QWidget* watched) : QObject(watched), watched_(watched) {
    watched->installEventFilter(this);
}

bool ClickFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Another button's press cancels a pending click: left down, right down, left up raises
        // nothing.
        pressed_ = mouse->button() == Qt::LeftButton;
        return pressed_;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release reaches the pressed widget even when the pointer has left it, hence the test
        // of the position.
        const bool click = pressed_ && mouse->button() == Qt::LeftButton &&
                           watched_->rect().contains(mouse->position().toPoint());
        pressed_ = false;
        if (click) {
            emit clicked();
        }
        return click;
    }
    return false;
}
