#pragma once

#include "forms/SizeSteps.h"

#include <QMarginsF>
#include <optional>
#include <utility>

class QWidget;

// What a window manager on X11 is told and asked about a top-level window
// beyond what Qt offers. Elsewhere (another platform, the offscreen one) each
// call does nothing and knows nothing.
namespace WindowManagerHints {

// The frame the window manager has put around `window` (_NET_FRAME_EXTENTS),
// in the window's logical pixels, fractions kept at a fractional device-pixel
// ratio; nothing when it has said nothing yet or the native window does not
// exist yet.
std::optional<QMarginsF> frameExtents(QWidget* window);

// The widths and heights, in device pixels, that `window` asks the window
// manager to keep it to (WM_NORMAL_HINTS); one step of one pixel when it asks
// for nothing or the native window does not exist yet.
std::pair<SizeSteps, SizeSteps> sizeSteps(QWidget* window);

// Keeps `window` out of the task bar and the pager (_NET_WM_STATE_SKIP_TASKBAR,
// _NET_WM_STATE_SKIP_PAGER). Call before the window is mapped; creates the
// native window.
void keepOutOfTaskBar(QWidget* window);

}  // namespace WindowManagerHints
