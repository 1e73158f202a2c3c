/*
 * Holds a clsResize from start to stop and passes resizes on to it only while it exists.
 */
#include "forms/FormResizer.h"

#include "forms/Form.h"
#include "forms/FormView.h"
#include "layout/clsResize.h"

FormResizer::FormResizer() = default;

// Defined here, where clsResize is a complete type, because the unique_ptr has to delete it.
FormResizer::~FormResizer() = default;

void FormResizer::start(Form& form, quint8 screenPercent, double outerWidthTwips,
                        double outerHeightTwips) {
    resizer_ = std::make_unique<clsResize>();
    resizer_->setSourceForm(std::make_shared<FormView>(form));
    resizer_->SizeFormToScreen(screenPercent);
    // Set after SizeFormToScreen, so this outer size replaces the one taken from the screen share.
    form.setHeight(outerHeightTwips);
    form.setWidth(outerWidthTwips);
}

void FormResizer::resizeControls() {
    if (resizer_) {
        resizer_->ResizeControls();
    }
}

void FormResizer::stop() {
    resizer_.reset();
}
