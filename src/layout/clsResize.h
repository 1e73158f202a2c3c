#pragma once

#include "layout/LayoutForm.h"

#include <QtGlobal>
#include <memory>
#include <vector>

// Keeps the controls of one window in proportion to its client area.
//
// The first capture records the client size and every control's position and
// size (the baseline). Each later pass sets every control to its baseline
// values times the current client width (horizontal values) or height
// (vertical values) over the baseline's, so coming back to the baseline size
// puts every control back exactly. A control's Tag may limit what is scaled:
// a tag starting with "@" scales only the values whose letters it contains
// (L = Left, T = Top, W = Width, H = Height); any other tag scales all four.
// A baseline client width or height of 0 gives no factor for that axis: the
// pass then leaves every control's values on that axis where they are.
//
// A window owns one from Form_Load to Form_Unload, through FormResizer.
// setSourceForm must come before any other call.
class clsResize {
public:
    clsResize();
    ~clsResize();
    clsResize(const clsResize&) = delete;
    clsResize& operator=(const clsResize&) = delete;

    std::shared_ptr<LayoutForm> SourceForm() const;
    // Only stores the form: no capture, the baseline stays as it was.
    void setSourceForm(std::shared_ptr<LayoutForm> form);

    // Takes the current layout as the new baseline.
    void ReInitialise();
    // Centres the window at `percent` of the screen's width and height (outer
    // size), then scales the controls. Captures first when there is no
    // baseline yet. Failures of the window layer reach the caller.
    void SizeFormToScreen(quint8 percent);
    // Scales every recorded control from the baseline. Does nothing without
    // controls or while minimised; the first call only captures.
    void ResizeControls();

private:
    struct ControlGeometry {
        std::shared_ptr<LayoutControl> Control;
        qint32 BaseLeft = 0;
        qint32 BaseTop = 0;
        qint32 BaseWidth = 0;
        qint32 BaseHeight = 0;
    };

    void Class_Initialize();
    void Class_Terminate();
    void CaptureLayout();
    // CaptureLayout for the calls that report nothing: a capture that stops
    // part-way leaves mNeedsCapture set, so the next call captures again.
    void captureLayoutQuietly();
    static ControlGeometry captureControl(std::shared_ptr<LayoutControl> control);

    std::shared_ptr<LayoutForm> mSourceForm;
    qint32 mBaseScaleWidth;
    qint32 mBaseScaleHeight;
    std::vector<ControlGeometry> mControls;
    bool mNeedsCapture;
};
