#include "platform/WindowManagerHints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

// Qt's own connection, when the program runs on X11.
xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto reply = owned(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t nativeWindow(QWidget* window) {
    return static_cast<xcb_window_t>(window->winId());
}

// A property made of 32-bit values; empty when it is not set.
template <typename Value>
std::vector<Value> property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                            xcb_atom_t type) {
    const auto reply = owned(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 64), nullptr));
    if (!reply || reply->format != 32 || reply->type != type) {
        return {};
    }
    const auto* values = static_cast<const Value*>(xcb_get_property_value(reply.get()));
    return std::vector<Value>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

}  // namespace

namespace WindowManagerHints {

std::optional<QMarginsF> frameExtents(QWidget* window) {
    xcb_connection_t* c = connection();
    // A window not created yet has no frame; asking must not create it, or Qt
    // no longer places its frame where it was moved to.
    if (!c || window->internalWinId() == 0) {
        return std::nullopt;
    }
    // left, right, top, bottom, in device pixels
    // One connection for the program's life: the atom is asked for once.
    static const xcb_atom_t frameExtentsAtom = atom(c, "_NET_FRAME_EXTENTS");
    const auto extents =
        property<uint32_t>(c, nativeWindow(window), frameExtentsAtom, XCB_ATOM_CARDINAL);
    if (extents.size() != 4) {
        return std::nullopt;
    }
    const qreal ratio = window->devicePixelRatioF();
    const auto logical = [ratio](uint32_t pixels) { return pixels / ratio; };
    return QMarginsF(logical(extents[0]), logical(extents[2]), logical(extents[1]),
                     logical(extents[3]));
}

std::optional<ResizeIncrements> resizeIncrements(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c || window->internalWinId() == 0) {
        return std::nullopt;
    }
    // flags, x, y, width, height, min (2), max (2), increment (2), aspects (4),
    // base (2), gravity
    const auto hints = property<int32_t>(c, nativeWindow(window), XCB_ATOM_WM_NORMAL_HINTS,
                                         XCB_ATOM_WM_SIZE_HINTS);
    constexpr int32_t kIncrement = 1 << 6;
    constexpr int32_t kBase = 1 << 8;
    if (hints.size() < 17 || !(hints[0] & kIncrement) || hints[9] <= 0 || hints[10] <= 0) {
        return std::nullopt;
    }
    ResizeIncrements increments{QSize(hints[9], hints[10]), QSize(0, 0)};
    if (hints[0] & kBase) {
        increments.base = QSize(hints[15], hints[16]);
    }
    return increments;
}

void keepOutOfTaskBar(QWidget* window) {
    xcb_connection_t* c = connection();
    if (!c) {
        return;
    }
    const xcb_window_t native = nativeWindow(window);
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const auto states = property<xcb_atom_t>(c, native, state, XCB_ATOM_ATOM);
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const xcb_atom_t skip = atom(c, name);
        if (std::find(states.begin(), states.end(), skip) == states.end()) {
            xcb_change_property(c, XCB_PROP_MODE_APPEND, native, state, XCB_ATOM_ATOM, 32, 1,
                                &skip);
        }
    }
    xcb_flush(c);
}

}  // namespace WindowManagerHints
