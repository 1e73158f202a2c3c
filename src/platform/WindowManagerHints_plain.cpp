/*
 * Without X11 properties both queries return nullopt, and keeping out of the task bar does
 * nothing.
 */
#include "platform/WindowManagerHints.h"

namespace WindowManagerHints {

std::optional<QMarginsF> frameExtents(QWidget*) {
    return std::nullopt;
}

std::optional<ResizeIncrements> resizeIncrements(QWidget*) {
    return std::nullopt;
}

void keepOutOfTaskBar(QWidget*) {}

}  // namespace WindowManagerHints
