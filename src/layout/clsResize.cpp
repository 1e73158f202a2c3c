#include "layout/clsResize.h"

#include "layout/PropertyFailure.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// A window-layer length as a 32-bit integer: nearest, ties to even (the
// default rounding mode). A length that does not fit is an overflow.
qint32 roundToLong(double twips) {
    const double rounded = std::nearbyint(twips);
    if (!(rounded >= std::numeric_limits<qint32>::min() &&
          rounded <= std::numeric_limits<qint32>::max())) {
        throw PropertyFailure(PropertyFailure::Overflow);
    }
    return static_cast<qint32>(rounded);
}

// Capture of an ordinary control: a read that fails for whatever reason gives 0.
qint32 readOrZero(const LayoutControl& control, std::string_view name) {
    try {
        return roundToLong(control.value(name));
    } catch (const PropertyFailure&) {
        return 0;
    }
}

// These failures skip one write; any other skips the rest of the control.
bool skipsOneWrite(int number) {
    switch (number) {
        case PropertyFailure::ReadOnly:
        case PropertyFailure::NotSettableOnThisControl:
        case PropertyFailure::NotAvailableAtRunTime:
        case PropertyFailure::NoSuchProperty:
            return true;
        default:
            return false;
    }
}

// The tag in upper case when it starts with "@"; every other tag scales all.
QString scalingTag(const QString& tag) {
    const QString upper = tag.toUpper();
    return upper.startsWith(u'@') ? upper : QStringLiteral("@L,T,W,H");
}

// Current over baseline client length. A baseline of 0 gives no factor: that
// axis of every control is then left where it is.
std::optional<double> factor(double current, qint32 baseline) {
    if (baseline == 0) {
        return std::nullopt;
    }
    return current / baseline;
}

struct Factors {
    std::optional<double> horizontal;
    std::optional<double> vertical;
};

// One guarded write of a scaling pass.
struct ScaledWrite {
    char16_t letter;
    std::string_view name;
    qint32 base;
    std::optional<double> factor;
};

// Writes, in the order L, T, W, H, the values the tag selects; unrounded.
void scaleControl(LayoutControl& control, const std::array<ScaledWrite, 4>& writes) {
    const QString tag = scalingTag(control.Tag());
    for (const ScaledWrite& write : writes) {
        if (!tag.contains(write.letter) || !write.factor) {
            continue;
        }
        try {
            control.setValue(write.name, write.base * *write.factor);
        } catch (const PropertyFailure& failure) {
            if (!skipsOneWrite(failure.number())) {
                return;
            }
        }
    }
}

// Redrawing of the form is frozen for as long as this lives.
class RedrawLock {
public:
    explicit RedrawLock(LayoutForm& form) : form_(form) { form_.lockRedraw(); }
    ~RedrawLock() { form_.unlockRedraw(); }
    RedrawLock(const RedrawLock&) = delete;
    RedrawLock& operator=(const RedrawLock&) = delete;

private:
    LayoutForm& form_;
};

}  // namespace

clsResize::clsResize() {
    Class_Initialize();
}

clsResize::~clsResize() {
    Class_Terminate();
}

void clsResize::Class_Initialize() {
    mSourceForm = nullptr;
    mBaseScaleWidth = 0;
    mBaseScaleHeight = 0;
    mControls.clear();
    mNeedsCapture = true;
}

void clsResize::Class_Terminate() {
    mControls.clear();
    mSourceForm = nullptr;
}

std::shared_ptr<LayoutForm> clsResize::SourceForm() const {
    return mSourceForm;
}

void clsResize::setSourceForm(std::shared_ptr<LayoutForm> form) {
    mSourceForm = std::move(form);
}

void clsResize::ReInitialise() {
    captureLayoutQuietly();
}

void clsResize::SizeFormToScreen(quint8 percent) {
    if (mNeedsCapture) {
        CaptureLayout();
    }
    const double share = static_cast<float>(percent) / 100.0;
    const double screenHeight = mSourceForm->ScreenHeight();
    const double screenWidth = mSourceForm->ScreenWidth();
    const qint32 height = roundToLong(std::floor(share * screenHeight));
    const qint32 width = roundToLong(std::floor(share * screenWidth));
    // A half twip is handed on as it is.
    mSourceForm->setTop((screenHeight - height) / 2);
    mSourceForm->setLeft((screenWidth - width) / 2);
    mSourceForm->setHeight(height);
    mSourceForm->setWidth(width);
    ResizeControls();
}

void clsResize::ResizeControls() {
    if (mSourceForm->ControlCount() == 0) {
        return;
    }
    if (mSourceForm->WindowState() == LayoutForm::Minimized) {
        return;
    }
    if (mNeedsCapture) {
        captureLayoutQuietly();
        return;
    }
    const RedrawLock lock(*mSourceForm);
    const Factors factors{factor(mSourceForm->ScaleWidth(), mBaseScaleWidth),
                          factor(mSourceForm->ScaleHeight(), mBaseScaleHeight)};
    // By index, on a copy of each record: a control's handlers may not pull
    // the records from under the pass.
    for (std::size_t i = 0; i < mControls.size(); ++i) {
        const ControlGeometry record = mControls[i];
        const bool line = record.Control->isLine();
        const std::array<ScaledWrite, 4> writes{{
            {u'L', line ? "X1" : "Left", record.BaseLeft, factors.horizontal},
            {u'T', line ? "Y1" : "Top", record.BaseTop, factors.vertical},
            {u'W', line ? "X2" : "Width", record.BaseWidth, factors.horizontal},
            {u'H', line ? "Y2" : "Height", record.BaseHeight, factors.vertical},
        }};
        scaleControl(*record.Control, writes);
    }
}

void clsResize::CaptureLayout() {
    // Until this capture completes there is no baseline to scale from, also
    // when an earlier one had completed: a capture that stops part-way leaves
    // half-filled records that no pass may use, and the next call captures again.
    mNeedsCapture = true;
    mBaseScaleWidth = roundToLong(mSourceForm->ScaleWidth());
    mBaseScaleHeight = roundToLong(mSourceForm->ScaleHeight());
    mControls.clear();
    const int count = mSourceForm->ControlCount();
    mControls.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        mControls[static_cast<std::size_t>(i)] = captureControl(mSourceForm->Control(i));
    }
    mNeedsCapture = false;
}

void clsResize::captureLayoutQuietly() {
    try {
        CaptureLayout();
    } catch (const PropertyFailure&) {
        // Stopped part-way; mNeedsCapture is set.
    }
}

clsResize::ControlGeometry clsResize::captureControl(std::shared_ptr<LayoutControl> control) {
    ControlGeometry record{std::move(control)};
    const LayoutControl& c = *record.Control;
    if (c.isLine()) {
        // A line's ends are read unguarded: a failure stops the capture.
        record.BaseLeft = roundToLong(c.value("X1"));
        record.BaseTop = roundToLong(c.value("Y1"));
        record.BaseWidth = roundToLong(c.value("X2"));
        record.BaseHeight = roundToLong(c.value("Y2"));
    } else {
        record.BaseLeft = readOrZero(c, "Left");
        record.BaseTop = readOrZero(c, "Top");
        record.BaseWidth = readOrZero(c, "Width");
        record.BaseHeight = readOrZero(c, "Height");
    }
    return record;
}
