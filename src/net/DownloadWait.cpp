#include "net/DownloadWait.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <utility>

namespace {

// Input that could start a handler. Releases pass, so that a press made before
// the wait still ends (a drag, a held button) without starting anything itself.
constexpr std::array kDroppedInput = {
    QEvent::MouseButtonPress,
    QEvent::MouseButtonDblClick,
    QEvent::MouseMove,
    QEvent::Wheel,
    QEvent::KeyPress,
    QEvent::ShortcutOverride,
    QEvent::Shortcut,
    QEvent::ContextMenu,
    QEvent::TouchBegin,
    QEvent::TouchUpdate,
    QEvent::TabletPress,
    QEvent::TabletMove,
    QEvent::NonClientAreaMouseButtonPress,
    QEvent::NonClientAreaMouseButtonDblClick,
    QEvent::NonClientAreaMouseMove,
};

bool isDroppedInput(const QEvent* event) {
    return std::find(kDroppedInput.begin(), kDroppedInput.end(), event->type()) !=
           kDroppedInput.end();
}

bool isEsc(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && !key->isAutoRepeat();
}

// Qt names every class of its own with a Q, those of its platform plugins too
// (QtWaylandClient::QWaylandDisplay, QXcbConnection); no class of the program
// starts so.
bool isClassOfOurs(const QObject* object) {
    return !QByteArrayView(object->metaObject()->className()).startsWith('Q');
}

// The program's own objects: its windows and controls, the objects of its own
// classes and what they own, and the application object, to which the
// program's queued calls go. Qt's own objects outside them (the platform's
// display and windows, whose timers and queued calls carry input, frames and
// pings) are not. A delayed single-shot call (QTimer::singleShot) is a timer
// of the event dispatcher's that does not name its receiver: it counts as
// ours, and when it is Qt's it only fires after the wait.
bool isOurs(const QObject* object) {
    if (object == QCoreApplication::instance() ||
        object->parent() == QAbstractEventDispatcher::instance(object->thread())) {
        return true;
    }
    for (; object; object = object->parent()) {
        if (object->isWidgetType() || isClassOfOurs(object)) {
            return true;
        }
    }
    return false;
}

// A drag from anywhere ends refused: no action is accepted, so that the source
// keeps what it dragged.
void refuseDrag(QEvent* event) {
    if (auto* drop = dynamic_cast<QDropEvent*>(event)) {
        drop->setDropAction(Qt::IgnoreAction);
    }
    event->ignore();
}

QApplication* widgetApplication() {
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

}  // namespace

DownloadWait::DownloadWait(QObject* download, std::function<void()> giveUp)
    : download_(download), giveUp_(std::move(giveUp)) {
    letGoOfHeldControls();
    QCoreApplication::instance()->installEventFilter(this);
    if (widgetApplication()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    emit announcer()->began();
}

DownloadWait::~DownloadWait() {
    if (widgetApplication()) {
        QGuiApplication::restoreOverrideCursor();
    }
}

DownloadWait* DownloadWait::announcer() {
    static auto* instance = new DownloadWait;
    return instance;
}

// A scroll bar's arrow or groove held down repeats its step on a timer, a
// button set to repeat likewise; a button held down clicks when let go. Each
// is let go here, as a release of the mouse would, but without a click and
// without a page change: a thumb being dragged goes back to its value first.
void DownloadWait::letGoOfHeldControls() {
    if (!widgetApplication()) {
        return;
    }
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setDown(false);
        } else if (auto* bar = qobject_cast<QScrollBar*>(widget)) {
            if (bar->isSliderDown()) {
                bar->setSliderPosition(bar->value());
            }
            // A bar with nothing pressed takes the release and does nothing.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(bar, &release);
        }
    }
}

bool DownloadWait::belongsToTheDownload(const QObject* object) const {
    for (; object; object = object->parent()) {
        if (object == download_) {
            return true;
        }
    }
    return false;
}

bool DownloadWait::eventFilter(QObject* watched, QEvent* event) {
    if (isEsc(event)) {
        giveUp_();
        return true;
    }
    switch (event->type()) {
        case QEvent::Timer:
        case QEvent::MetaCall:
            return isOurs(watched) && !belongsToTheDownload(watched);
        case QEvent::Close:
            // The close box, or a close posted before the wait.
            event->ignore();
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            refuseDrag(event);
            return true;
        default:
            break;
    }
    if (!isDroppedInput(event)) {
        return false;
    }
    // An accepted override tells the shortcut map that no shortcut is meant.
    event->accept();
    return true;
}
