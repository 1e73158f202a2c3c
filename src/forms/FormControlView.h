#pragma once

#include "layout/LayoutControl.h"

#include <QObject>
#include <QPointer>

class QWidget;

// A control of a Form as the resizer sees it. A widget has Left, Top, Width and
// Height in twips, relative to its parent, kept with their fractions (see
// forms/Twips.h). Any other QObject is a non-visual component: it has no
// position or size, and reading or writing one fails with NoSuchProperty. A
// control that no longer exists fails with ObjectNotSet. There are no line
// controls. The Tag is the control's dynamic property "Tag" (empty when unset).
class FormControlView : public LayoutControl {
public:
    explicit FormControlView(QObject* control);

    bool isLine() const override { return false; }
    QString Tag() const override;
    double value(std::string_view name) const override;
    void setValue(std::string_view name, double twips) override;

private:
    QWidget* widget() const;

    QPointer<QObject> control_;
};
