#include "forms/Form.h"

#include "forms/FormWidget.h"
#include "forms/Twips.h"

#include <QKeyEvent>
#include <utility>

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
    widget_->show();
    applyOuterSizeSetWhileHidden();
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
    widthSetWhileHidden_.reset();
    heightSetWhileHidden_.reset();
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
    return pixelsToTwips(widget_->frameGeometry().x());
}
double Form::Top() const {
    return pixelsToTwips(widget_->frameGeometry().y());
}
double Form::Width() const {
    return pixelsToTwips(widget_->frameGeometry().width());
}
double Form::Height() const {
    return pixelsToTwips(widget_->frameGeometry().height());
}

void Form::setLeft(double twips) {
    widget_->move(twipsToPixels(twips), widget_->frameGeometry().y());
}

void Form::setTop(double twips) {
    widget_->move(widget_->frameGeometry().x(), twipsToPixels(twips));
}

void Form::setWidth(double twips) {
    if (!widget_->isVisible()) {
        widthSetWhileHidden_ = twips;
    }
    const int frame = widget_->frameGeometry().width() - widget_->width();
    widget_->resizeClient(std::max(0, twipsToPixels(twips) - frame), widget_->height());
}

void Form::setHeight(double twips) {
    if (!widget_->isVisible()) {
        heightSetWhileHidden_ = twips;
    }
    const int frame = widget_->frameGeometry().height() - widget_->height();
    widget_->resizeClient(widget_->width(), std::max(0, twipsToPixels(twips) - frame));
}

// Shown, the window has its frame: the client area gives way so that the outer
// size is the one asked for.
void Form::applyOuterSizeSetWhileHidden() {
    if (const auto height = std::exchange(heightSetWhileHidden_, std::nullopt)) {
        setHeight(*height);
    }
    if (const auto width = std::exchange(widthSetWhileHidden_, std::nullopt)) {
        setWidth(*width);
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
