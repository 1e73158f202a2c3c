/*
 * Draws one cover, decoded no finer than its place needs, and turns keys and screen-reader actions
 * into signals. The constructor takes just the stored size and orientation from the file;
 * resizeEvent() picks a divisor from them and loads the pixels, so nothing is decoded until the
 * place has a size. An accessible wrapper, registered once through a factory, presents the widget
 * as a button.
 */
#include "windows/CoverPicture.h"

#include "display/PictureBound.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <array>

namespace {

// The scales a JPEG decoder produces directly, coarsest first.
constexpr std::array kDivisors = {8, 4, 2, 1};

// Asked for exactly this size, Qt's JPEG reader decodes at 1 / divisor.
QSize divided(QSize full, int divisor) {
    return {full.width() / divisor, full.height() / divisor};
}

// Both sides must cover the wanted size, and the first match wins: for 1600 x 2400 stored and 300
// x 400 wanted, 8 gives 200 x 300, too small, and 4 gives 400 x 600, so the result is 4.
int divisorFor(QSize full, QSize wanted) {
    for (const int divisor : kDivisors) {
        const QSize decoded = divided(full, divisor);
        if (decoded.width() >= wanted.width() && decoded.height() >= wanted.height()) {
            return divisor;
        }
    }
    return 1;
}

constexpr std::array kMoveKeys = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,
                                  Qt::Key_Down, Qt::Key_Home,  Qt::Key_End};
constexpr std::array kPressKeys = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};

template <std::size_t N>
bool isOneOf(const std::array<Qt::Key, N>& keys, int key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A place of the grid as screen readers see it: a button that presses.
class CoverAccessible : public QAccessibleWidget {
public:
    explicit CoverAccessible(CoverPicture* cover) : QAccessibleWidget(cover, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked()"));
    }
    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << pressAction();
    }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            emit static_cast<CoverPicture*>(widget())->clicked();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }
};

// Qt asks with a class name and an object; a null answer leaves the object to other factories.
QAccessibleInterface* coverAccessible(const QString& className, QObject* object) {
    auto* cover = qobject_cast<CoverPicture*>(object);
    return className == QLatin1String("CoverPicture") && cover ? new CoverAccessible(cover)
                                                               : nullptr;
}

}  // namespace

CoverPicture::CoverPicture(const QString& file, QWidget* parent) : PictureBox(parent), file_(file) {
    static const bool factoryInstalled = (QAccessible::installFactory(coverAccessible), true);
    Q_UNUSED(factoryInstalled);
    // Without a file fullSize_ keeps its empty default, which makes resizeEvent() return early.
    if (!file_.isEmpty()) {
        QImageReader reader(file_);
        fullSize_ = PictureBound::sizeOf(reader);
        // Qt's flag for a 270-degree turn contains the 90-degree one, so this test catches both.
        turned_ = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    }
}

void CoverPicture::paintEvent(QPaintEvent* event) {
    PictureBox::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    // The focus mark: a frame in the highlight colour, inside the place.
    constexpr int kMarkWidth = 3;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Highlight), kMarkWidth));
    // A pen is centred on its line, so the frame moves in by half its width, 1.5, to keep the
    // whole stroke inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(kMarkWidth / 2.0, kMarkWidth / 2.0, -kMarkWidth / 2.0,
                                             -kMarkWidth / 2.0));
}

void CoverPicture::keyPressEvent(QKeyEvent* event) {
    // A held Enter or Space clicks once, while a held arrow keeps asking for moves.
    if (isOneOf(kPressKeys, event->key()) && !event->isAutoRepeat()) {
        emit clicked();
    } else if (isOneOf(kMoveKeys, event->key())) {
        emit keyMoved(event->key());
    } else {
        PictureBox::keyPressEvent(event);
    }
}

void CoverPicture::focusInEvent(QFocusEvent* event) {
    PictureBox::focusInEvent(event);
    update();
}

void CoverPicture::focusOutEvent(QFocusEvent* event) {
    PictureBox::focusOutEvent(event);
    update();
}

void CoverPicture::resizeEvent(QResizeEvent* event) {
    PictureBox::resizeEvent(event);
    if (fullSize_.isEmpty() || event->size().isEmpty()) {
        return;
    }
    const QSize devicePixels = (QSizeF(event->size()) * devicePixelRatioF()).toSize();
    // The decoder scales the picture as stored, before it is turned upright.
    const int divisor = divisorFor(fullSize_, turned_ ? devicePixels.transposed() : devicePixels);
    // divisor_ starts at 0, which divisorFor() never returns, so the first usable resize decodes.
    if (divisor == divisor_) {
        return;
    }
    divisor_ = divisor;
    QImageReader reader(file_);
    reader.setAutoTransform(true);
    reader.setScaledSize(divided(fullSize_, divisor));
    setPicture(PictureBound::read(reader));
}
