/*
 * Adapts a Form to the calls the resizer makes, mostly by handing them straight on. It keeps only
 * a reference, so the form must outlive the view. Screen lengths start as the primary screen's
 * logical pixels: 1920 across becomes 28800 twips.
 */
#include "forms/FormView.h"

#include "forms/Form.h"
#include "forms/FormControlView.h"
#include "forms/Twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

QRect screenGeometry() {
    return QGuiApplication::primaryScreen()->geometry();
}

}  // namespace

FormView::FormView(Form& form) : form_(form) {}

int FormView::ControlCount() const {
    return static_cast<int>(form_.controls().size());
}

std::shared_ptr<LayoutControl> FormView::Control(int index) const {
    // Each call makes a new wrapper; the index must be from 0 to ControlCount() - 1.
    return std::make_shared<FormControlView>(form_.controls().at(index));
}

double FormView::ScaleWidth() const {
    return form_.ScaleWidth();
}
double FormView::ScaleHeight() const {
    return form_.ScaleHeight();
}

void FormView::setLeft(double twips) {
    form_.setLeft(twips);
}
void FormView::setTop(double twips) {
    form_.setTop(twips);
}
void FormView::setWidth(double twips) {
    form_.setWidth(twips);
}
void FormView::setHeight(double twips) {
    form_.setHeight(twips);
}

int FormView::WindowState() const {
    // A maximised window also counts as Normal, so its controls are still scaled.
    return form_.isMinimized() ? Minimized : Normal;
}

void FormView::lockRedraw() {
    form_.widget()->setUpdatesEnabled(false);
}
void FormView::unlockRedraw() {
    // Updates are a flag, not a count: one unlock ends several locks.
    form_.widget()->setUpdatesEnabled(true);
}

double FormView::ScreenWidth() const {
    return pixelsToTwips(screenGeometry().width());
}
double FormView::ScreenHeight() const {
    return pixelsToTwips(screenGeometry().height());
}
