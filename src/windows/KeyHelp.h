#pragma once

#include <QString>

class QKeyEvent;
class QWidget;

// The box F1 opens: every key of the window it is pressed in, in Italian.
namespace KeyHelp {

enum class Window { Title, Library, Reader };

// The keys of `window`, one "key: what it does" line each.
QString text(Window window);

// Opens the box over `parent`, without waiting for it to close.
void show(Window window, QWidget* parent);

// Opens the box when `event` is F1; true then.
bool pressed(Window window, const QKeyEvent* event, QWidget* parent);

}  // namespace KeyHelp
