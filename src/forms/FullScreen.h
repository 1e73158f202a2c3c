#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QEvent;
class QWidget;

// Full screen for a window: F11 (and the platform's own full-screen keys)
// puts the window on the whole of its screen and takes it back to the size
// and place it had before. The window's resize handler keeps its controls in
// proportion, as at any resize; a full-screen request from the window manager
// comes through the same handler.
//
// The toggle starts nothing else, so its keys pass while the program is busy
// awaiting a download.
//
//     createControls: FullScreen::addTo(window);
namespace FullScreen {

// The keys that toggle full screen: F11 everywhere, and the platform's own.
QList<QKeySequence> keys();

// Adds the toggle to `window` as an action of its own; the window owns it.
QAction* addTo(QWidget* window);

// Puts `window` on its whole screen, or gives it back its size and place.
void toggle(QWidget* window);

// True for the key press, shortcut override or shortcut of one of keys().
bool isToggleInput(const QEvent* event);

}  // namespace FullScreen
