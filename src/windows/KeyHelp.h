#pragma once

#include <QString>
#include <QStringList>

class QKeyEvent;
class QWidget;

// The box F1 opens: every key of the window it is pressed in, in Italian.
namespace KeyHelp {

enum class Window { Title, Library, Reader };

// The keys `window` lists, as they are written in its box ("Ctrl+G").
QStringList keys(Window window);

// The keys of `window`, one "key: what it does" line each.
QString text(Window window);

// Opens the box over `parent`, without waiting for it to close.
void show(Window window, QWidget* parent);

// Opens the box when `event` is F1; true then.
bool pressed(Window window, const QKeyEvent* event, QWidget* parent);

}  // namespace KeyHelp
