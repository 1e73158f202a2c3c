#include "forms/BusyState.h"

#include "forms/FullScreen.h"

#include <QAbstractButton>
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
// the busy time still ends (a drag, a held button) without starting anything.
constexpr std::array kRefusedInput = {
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

bool isRefusedInput(const QEvent* event) {
    return std::find(kRefusedInput.begin(), kRefusedInput.end(), event->type()) !=
           kRefusedInput.end();
}

bool isEsc(const QEvent* event) {
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && !key->isAutoRepeat();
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

BusyState& BusyState::instance() {
    static auto* state = new BusyState;
    return *state;
}

void BusyState::begin(Busy* holder, std::function<void()> giveUp) {
    giveUps_.insert(holder, std::move(giveUp));
    if (giveUps_.size() > 1) {
        return;
    }
    letGoOfHeldControls();
    QCoreApplication::instance()->installEventFilter(this);
    if (widgetApplication()) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    emit began();
}

void BusyState::end(Busy* holder) {
    giveUps_.remove(holder);
    if (!giveUps_.isEmpty()) {
        return;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    if (widgetApplication()) {
        QGuiApplication::restoreOverrideCursor();
    }
    emit ended();
}

// A scroll bar's arrow or groove held down repeats its step on a timer, a
// button set to repeat likewise; a button held down clicks when let go. Each
// is let go here, as a release of the mouse would, but without a click and
// without a page change: a thumb being dragged goes back to its value first.
void BusyState::letGoOfHeldControls() {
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

bool BusyState::eventFilter(QObject*, QEvent* event) {
    if (isEsc(event)) {
        // Each download ends later, from the event loop; the copies stay valid.
        for (const std::function<void()>& giveUp : QList(giveUps_.values())) {
            giveUp();
        }
        return true;
    }
    switch (event->type()) {
        case QEvent::Close:
            // The close box, or a close posted before the busy time.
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
    // Full screen starts nothing: its keys pass.
    if (!isRefusedInput(event) || FullScreen::isToggleInput(event)) {
        return false;
    }
    // An accepted override tells the shortcut map that no shortcut is meant.
    event->accept();
    return true;
}

Busy::Busy(std::function<void()> giveUp) {
    BusyState::instance().begin(this, std::move(giveUp));
}

Busy::~Busy() {
    BusyState::instance().end(this);
}
