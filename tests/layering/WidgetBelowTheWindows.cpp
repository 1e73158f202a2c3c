// Built only by the layering test: a widget header in code that links the
// lower library alone must not compile.
#include <QWidget>

int widgetBelowTheWindows() {
    QWidget widget;
    return widget.width();
}
