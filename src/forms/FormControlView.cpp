/*
 * Reads or writes one side of a control's twips rectangle by name. A call first resolves the live
 * widget, then finds the name in a fixed table of QRectF member pointers, and goes through
 * twipsGeometry or setTwipsGeometry. A failure at either of the first two steps throws before any
 * geometry changes.
 */
#include "forms/FormControlView.h"

#include "forms/Twips.h"
#include "layout/PropertyFailure.h"

#include <QRectF>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <array>

namespace {

// A named side of a control's twips rectangle. Setting Left or Top moves the
// control and keeps its size.
struct Side {
    std::string_view name;
    qreal (QRectF::*read)() const;
    void (QRectF::*write)(qreal);
};

constexpr std::array<Side, 4> kSides{{
    {"Left", &QRectF::x, &QRectF::moveLeft},
    {"Top", &QRectF::y, &QRectF::moveTop},
    {"Width", &QRectF::width, &QRectF::setWidth},
    {"Height", &QRectF::height, &QRectF::setHeight},
}};

const Side& sideNamed(std::string_view name) {
    // The match is exact and case-sensitive: "X1" or "left" ends in NoSuchProperty.
    const auto side = std::find_if(kSides.begin(), kSides.end(),
                                   [name](const Side& s) { return s.name == name; });
    if (side == kSides.end()) {
        throw PropertyFailure(PropertyFailure::NoSuchProperty);
    }
    return *side;
}

}  // namespace

FormControlView::FormControlView(QObject* control) : control_(control) {}

QString FormControlView::Tag() const {
    return control_ ? control_->property("Tag").toString() : QString();
}

double FormControlView::value(std::string_view name) const {
    const QWidget* control = widget();
    return (twipsGeometry(control).*sideNamed(name).read)();
}

void FormControlView::setValue(std::string_view name, double twips) {
    QWidget* control = widget();
    const Side& side = sideNamed(name);
    // The whole rectangle is read and stored again, so the other sides keep their fractions: a
    // Left stored as 100 twips (pixel 7) still reads 100 after Width is written.
    QRectF geometry = twipsGeometry(control);
    (geometry.*side.write)(twips);
    setTwipsGeometry(control, geometry);
}

QWidget* FormControlView::widget() const {
    // Tested before the cast, because qobject_cast also gives null for a live object that is not a
    // widget.
    if (!control_) {
        throw PropertyFailure(PropertyFailure::ObjectNotSet);
    }
    auto* control = qobject_cast<QWidget*>(control_.data());
    if (!control) {
        throw PropertyFailure(PropertyFailure::NoSuchProperty);
    }
    return control;
}
