#include "forms/FullScreen.h"

#include <QAction>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QWidget>

namespace FullScreen {

QList<QKeySequence> keys() {
    QList<QKeySequence> sequences = QKeySequence::keyBindings(QKeySequence::FullScreen);
    const QKeySequence f11(Qt::Key_F11);
    if (!sequences.contains(f11)) {
        sequences.prepend(f11);
    }
    return sequences;
}

QAction* addTo(QWidget* window) {
    auto* action = new QAction(QStringLiteral("schermo intero"), window);
    action->setObjectName(QStringLiteral("fullScreen"));
    action->setShortcuts(keys());
    action->setShortcutContext(Qt::WindowShortcut);
    // A held key toggles once.
    action->setAutoRepeat(false);
    QObject::connect(action, &QAction::triggered, window, [window] { toggle(window); });
    window->addAction(action);
    return action;
}

// Only the full-screen state changes: a window maximized before comes back
// maximized. Qt keeps the size and place of before for the platform to give
// back.
void toggle(QWidget* window) {
    window->setWindowState(window->windowState() ^ Qt::WindowFullScreen);
}

bool isToggleInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            return keys().contains(QKeySequence(key->keyCombination()));
        }
        case QEvent::Shortcut:
            return keys().contains(static_cast<const QShortcutEvent*>(event)->key());
        default:
            return false;
    }
}

}  // namespace FullScreen
