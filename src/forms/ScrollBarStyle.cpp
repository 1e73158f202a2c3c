#include "forms/ScrollBarStyle.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

QColor mean(const QColor& a, const QColor& b) {
    return QColor((a.red() + b.red() + 1) / 2, (a.green() + b.green() + 1) / 2,
                  (a.blue() + b.blue() + 1) / 2);
}

}  // namespace

// Without the Windows style the application's own serves as the base.
ScrollBarStyle::ScrollBarStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Windows"))) {}

void ScrollBarStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element != CE_ScrollBarAddPage && element != CE_ScrollBarSubPage) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->fillRect(option->rect,
                      pageAreaColour(option->palette, option->state.testFlag(State_Sunken)));
}

// Windows dithers the shadow over the dark colour where the page area is
// pressed, the light colour over the window's otherwise.
QColor ScrollBarStyle::pageAreaColour(const QPalette& palette, bool pressed) {
    return pressed ? mean(palette.shadow().color(), palette.dark().color())
                   : mean(palette.light().color(), palette.window().color());
}
