#include "forms/Form.h"

#include "forms/FormWidget.h"
#include "forms/SizeSteps.h"
#include "forms/Twips.h"
#include "platform/WindowManagerHints.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScreen>
#include <cmath>
#include <utility>

namespace {

// The widths and heights, in device pixels, that `window` asks the window
// manager to keep it to; one step of one pixel when it asks for nothing.
std::pair<SizeSteps, SizeSteps> sizeSteps(QWidget* window) {
    const auto increments = WindowManagerHints::resizeIncrements(window);
    if (!increments) {
        return {};
    }
    return {SizeSteps{increments->base.width(), increments->increment.width()},
            SizeSteps{increments->base.height(), increments->increment.height()}};
}

}  // namespace

Form::Form(const QString& name, QSizeF designClientTwips)
    : name_(name), designClientTwips_(designClientTwips) {}

Form::~Form() {
    delete widget_.data();
}

void Form::load() {
    if (isLoaded()) {
        return;
    }
    ++loads_;
    widget_ = new FormWidget(*this);
    widget_->setObjectName(name_);
    widget_->resize(twipsToPixels(designClientTwips_.width()),
                    twipsToPixels(designClientTwips_.height()));
    createControls(widget_);
    nameButtonsForScreenReaders();
    widget_->previewKeysOfChildren();
    FormRegistry::instance().formLoaded();
    Form_Load();
}

// Screen readers read a button's caption without its access-key marks; Qt
// drops only the first, and "&E&SCI" has two.
void Form::nameButtonsForScreenReaders() {
    static const QRegularExpression accessKeyMark(QStringLiteral("&(?!&)"));
    for (QObject* control : std::as_const(controls_)) {
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // "&&" stands for "&": its second mark goes.
            button->setAccessibleName(button->text().remove(accessKeyMark));
        }
    }
}

void Form::show() {
    load();
    // Form_Load may have unloaded the window again.
    if (!isLoaded()) {
        return;
    }
    if (!widget_->isVisible()) {
        if (outOfTaskBar_) {
            WindowManagerHints::keepOutOfTaskBar(widget_);
        }
        holdOuterGeometry();
    }
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
}

void Form::unload() {
    if (!isLoaded()) {
        return;
    }
    Form_Unload();
    FormWidget* window = widget_;
    widget_ = nullptr;
    outerPosition_.reset();
    outerWidth_.reset();
    outerHeight_.reset();
    controls_.clear();
    window->hide();
    window->deleteLater();
    FormRegistry::instance().formUnloaded();
}

FormWidget* Form::widget() {
    load();
    return widget_;
}

// Places are counted from the primary screen's corner, which need not be the
// desktop's origin when there are several screens.
QPoint Form::screenOrigin() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

double Form::Left() const {
    return pixelsToTwips(outerGeometry().x() - screenOrigin().x());
}
double Form::Top() const {
    return pixelsToTwips(outerGeometry().y() - screenOrigin().y());
}
double Form::Width() const {
    return pixelsToTwips(outerGeometry().width());
}
double Form::Height() const {
    return pixelsToTwips(outerGeometry().height());
}

void Form::setLeft(double twips) {
    outerPosition_ = QPoint(screenOrigin().x() + twipsToPixels(twips), outerGeometry().y());
    placeForOuterGeometry();
}

void Form::setTop(double twips) {
    outerPosition_ = QPoint(outerGeometry().x(), screenOrigin().y() + twipsToPixels(twips));
    placeForOuterGeometry();
}

void Form::setWidth(double twips) {
    outerWidth_ = twips;
    placeForOuterGeometry();
}

void Form::setHeight(double twips) {
    outerHeight_ = twips;
    placeForOuterGeometry();
}

QRect Form::outerGeometry() const {
    return QRectF(widget_->geometry()).marginsAdded(frame()).toRect();
}

QMarginsF Form::frame() const {
    if (const auto announced = WindowManagerHints::frameExtents(widget_)) {
        return *announced;
    }
    const QRect outer = widget_->frameGeometry();
    const QRect client = widget_->geometry();
    return QMargins(client.left() - outer.left(), client.top() - outer.top(),
                    outer.right() - client.right(), outer.bottom() - client.bottom());
}

// The client area inside the frame of now, the frame's corner at the outer
// position and its size the outer size asked for. The frame may come in
// fractions of a logical pixel (a fractional device-pixel ratio): the client
// area is rounded once, as a whole, to the device pixels the window manager
// allows, so the outer size stays within a device pixel of the one asked for.
QRect Form::clientForOuterGeometry() const {
    const QMarginsF f = frame();
    const QPoint corner = outerPosition_.value_or(outerGeometry().topLeft());
    const double ratio = widget_->devicePixelRatioF();
    const auto [widthSteps, heightSteps] = sizeSteps(widget_);
    const auto inside = [ratio](const SizeSteps& steps, double outerTwips, double frame) {
        return steps.clientLengthFilling((outerTwips / kTwipsPerPixel - frame) * ratio, ratio);
    };
    const int width =
        outerWidth_ ? inside(widthSteps, *outerWidth_, f.left() + f.right()) : widget_->width();
    const int height =
        outerHeight_ ? inside(heightSteps, *outerHeight_, f.top() + f.bottom()) : widget_->height();
    const QPoint clientCorner = (QPointF(corner) + QPointF(f.left(), f.top())).toPoint();
    return {clientCorner, QSize(width, height).expandedTo(QSize(0, 0))};
}

// Without a frame known, the frame's corner is placed and the window manager
// puts the client area inside the frame it draws (and so tells us of it);
// with one, Qt would place the frame wrong when it learned of it only just
// before mapping, so the client area is placed.
void Form::placeForOuterGeometry() {
    // The moves and resizes made here come back to holdOuterGeometry at once.
    const QScopedValueRollback placing(placing_, true);
    const QRect client = clientForOuterGeometry();
    if (outerPosition_) {
        if (frame().isNull()) {
            widget_->move(*outerPosition_);
        } else {
            widget_->setGeometry(QRect(client.topLeft(), widget_->size()));
        }
    }
    keptFrame_ = frame();
    keptCorner_ = outerGeometry().topLeft();
    keptClientPosition_ = widget_->pos();
    keptClientSize_ = client.size();
    widget_->resizeClient(client.width(), client.height());
    // A size the window refuses is its own: see holdOuterGeometry.
    keptClientSize_ = widget_->size();
}

namespace {

// At a fractional device-pixel ratio each edge is rounded to device pixels on
// its own, so a place or size comes back a pixel off what was set.
bool nearly(QPoint a, QPoint b) {
    return qAbs(a.x() - b.x()) <= 1 && qAbs(a.y() - b.y()) <= 1;
}
bool nearly(QSize a, QSize b) {
    return qAbs(a.width() - b.width()) <= 1 && qAbs(a.height() - b.height()) <= 1;
}

}  // namespace

// A frame that turns up keeps either its corner or the client area where they
// were. Both moved, or another client size, means that someone else (the
// user, the window manager) has moved or resized the window since: from then
// on its place and size are theirs.
void Form::holdOuterGeometry() {
    if (placing_ || (!outerPosition_ && !outerWidth_ && !outerHeight_)) {
        return;
    }
    const bool moved = !nearly(outerGeometry().topLeft(), keptCorner_) &&
                       !nearly(widget_->pos(), keptClientPosition_);
    if (moved || !nearly(widget_->size(), keptClientSize_)) {
        outerPosition_.reset();
        outerWidth_.reset();
        outerHeight_.reset();
        return;
    }
    // A new frame is placed around at once; a pixel of rounding is not chased,
    // or the window and the window manager would answer each other for ever.
    const QRect wanted = clientForOuterGeometry();
    if (frame() != keptFrame_ || !nearly(wanted.topLeft(), widget_->pos()) ||
        !nearly(wanted.size(), widget_->size())) {
        placeForOuterGeometry();
    }
}

double Form::ScaleWidth() const {
    return pixelsToTwips(widget_->width());
}
double Form::ScaleHeight() const {
    return pixelsToTwips(widget_->height());
}

bool Form::isMinimized() const {
    return widget_->isMinimized();
}

bool Form::previewKeyPress(QKeyEvent*) {
    return false;
}

void Form::place(QWidget* control, double left, double top, double width, double height) {
    setTwipsGeometry(control, QRectF(left, top, width, height));
}

FormRegistry& FormRegistry::instance() {
    static FormRegistry registry;
    return registry;
}

void FormRegistry::formUnloaded() {
    --loaded_;
    if (loaded_ == 0) {
        emit lastFormUnloaded();
    }
}
