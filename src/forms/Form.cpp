#include "forms/Form.h"

#include "forms/FormWidget.h"
#include "forms/Twips.h"
#include "forms/WindowManagerHints.h"

#include <QKeyEvent>
#include <QScopedValueRollback>

Form::Form(const QString& name, QSizeF designClientTwips)
    : name_(name), designClientTwips_(designClientTwips) {}

Form::~Form() {
    delete widget_.data();
}

void Form::load() {
    if (isLoaded()) {
        return;
    }
    widget_ = new FormWidget(*this);
    widget_->setObjectName(name_);
    widget_->resize(twipsToPixels(designClientTwips_.width()),
                    twipsToPixels(designClientTwips_.height()));
    createControls(widget_);
    widget_->previewKeysOfChildren();
    FormRegistry::instance().formLoaded();
    Form_Load();
}

void Form::show() {
    load();
    // Form_Load may have unloaded the window again.
    if (!isLoaded()) {
        return;
    }
    if (!widget_->isVisible()) {
        if (widget_->windowType() == Qt::Tool) {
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

double Form::Left() const {
    return pixelsToTwips(outerGeometry().x());
}
double Form::Top() const {
    return pixelsToTwips(outerGeometry().y());
}
double Form::Width() const {
    return pixelsToTwips(outerGeometry().width());
}
double Form::Height() const {
    return pixelsToTwips(outerGeometry().height());
}

void Form::setLeft(double twips) {
    outerPosition_ = QPoint(twipsToPixels(twips), outerGeometry().y());
    placeForOuterGeometry();
}

void Form::setTop(double twips) {
    outerPosition_ = QPoint(outerGeometry().x(), twipsToPixels(twips));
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
    return widget_->geometry().marginsAdded(frame());
}

QMargins Form::frame() const {
    if (const auto announced = WindowManagerHints::frameExtents(widget_)) {
        return *announced;
    }
    const QRect outer = widget_->frameGeometry();
    const QRect client = widget_->geometry();
    return {client.left() - outer.left(), client.top() - outer.top(),
            outer.right() - client.right(), outer.bottom() - client.bottom()};
}

// The client area inside the frame of now, the frame's corner at the outer
// position and its size the outer size asked for.
QRect Form::clientForOuterGeometry() const {
    const QMargins f = frame();
    const QPoint corner = outerPosition_.value_or(outerGeometry().topLeft());
    const int width =
        outerWidth_ ? twipsToPixels(*outerWidth_) - f.left() - f.right() : widget_->width();
    const int height =
        outerHeight_ ? twipsToPixels(*outerHeight_) - f.top() - f.bottom() : widget_->height();
    return {corner + QPoint(f.left(), f.top()), QSize(width, height).expandedTo(QSize(0, 0))};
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
    keptCorner_ = outerGeometry().topLeft();
    keptClientPosition_ = widget_->pos();
    keptClientSize_ = client.size();
    widget_->resizeClient(client.width(), client.height());
    // A size the window refuses is its own: see holdOuterGeometry.
    keptClientSize_ = widget_->size();
}

// A frame that turns up keeps either its corner or the client area where they
// were. Both moved, or another client size, means that someone else (the
// user, the window manager) has moved or resized the window since: from then
// on its place and size are theirs.
void Form::holdOuterGeometry() {
    if (placing_ || (!outerPosition_ && !outerWidth_ && !outerHeight_)) {
        return;
    }
    const bool moved =
        outerGeometry().topLeft() != keptCorner_ && widget_->pos() != keptClientPosition_;
    if (moved || widget_->size() != keptClientSize_) {
        outerPosition_.reset();
        outerWidth_.reset();
        outerHeight_.reset();
        return;
    }
    if (clientForOuterGeometry() != widget_->geometry()) {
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
