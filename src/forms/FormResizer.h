#pragma once

#include <QtGlobal>
#include <memory>

class Form;
class clsResize;

// The proportional resizer that a window owns from Form_Load to Form_Unload.
// At load it sizes the window to a share of the screen and then to its outer
// design size; at every resize it keeps the controls in proportion.
//
//     Form_Load:   Resizer.start(*this, 75, 9600, 6825);
//     Form_Resize: Resizer.resizeControls();
//     Form_Unload: Resizer.stop();
class FormResizer {
public:
    FormResizer();
    ~FormResizer();
    FormResizer(const FormResizer&) = delete;
    FormResizer& operator=(const FormResizer&) = delete;

    void start(Form& form, quint8 screenPercent, double outerWidthTwips, double outerHeightTwips);
    // Nothing between stop and start.
    void resizeControls();
    void stop();

    // The resizer, from start to stop.
    const clsResize* get() const { return resizer_.get(); }

private:
    std::unique_ptr<clsResize> resizer_;
};
