#pragma once

#include <QMarginsF>
#include <QSize>
#include <optional>

class QWidget;

// What a window manager is told and asked about a top-level window beyond
// what Qt offers: X11's properties. Elsewhere (another platform, the offscreen
// one) each call does nothing and knows nothing.
namespace WindowManagerHints {

// The frame the window manager has put around `window` (_NET_FRAME_EXTENTS),
// in the window's logical pixels, fractions kept at a fractional device-pixel
// ratio; nothing when it has said nothing yet or the native window does not
// exist yet.
std::optional<QMarginsF> frameExtents(QWidget* window);

// The sizes `window` asks the window manager to keep it to (WM_NORMAL_HINTS):
// base + k × increment, in device pixels.
struct ResizeIncrements {
    QSize increment;
    QSize base;  // 0 × 0 when it names none
};

// The increments `window` asks for; nothing when it asks for none or the
// native window does not exist yet.
std::optional<ResizeIncrements> resizeIncrements(QWidget* window);

// Keeps `window` out of the task bar and the pager (_NET_WM_STATE_SKIP_TASKBAR,
// _NET_WM_STATE_SKIP_PAGER). Call before the window is mapped; creates the
// native window.
void keepOutOfTaskBar(QWidget* window);

}  // namespace WindowManagerHints
