#pragma once

#include <QProxyStyle>

// The classic Windows scroll bar, the look the program always had, with the
// page areas either side of the thumb filled with one plain colour: the mean
// of the two colours that Windows dithers there. A patterned or graded fill
// along a bar's length goes through Qt's painting threads, which at every
// change of value costs more than all the rest of the bar, and on a busy
// machine holds up what the window paints next.
class ScrollBarStyle : public QProxyStyle {
    Q_OBJECT

public:
    ScrollBarStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

    // The plain colour of a page area: pressed or not.
    static QColor pageAreaColour(const QPalette& palette, bool pressed);
};
