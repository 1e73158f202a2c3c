#include "windows/CoverPicture.h"

#include "pages/PictureBound.h"

#include <QImageReader>
#include <QResizeEvent>
#include <array>

namespace {

// The scales a JPEG decoder produces directly, coarsest first.
constexpr std::array kDivisors = {8, 4, 2, 1};

// Asked for exactly this size, Qt's JPEG reader decodes at 1 / divisor.
QSize divided(QSize full, int divisor) {
    return {full.width() / divisor, full.height() / divisor};
}

int divisorFor(QSize full, QSize wanted) {
    for (const int divisor : kDivisors) {
        const QSize decoded = divided(full, divisor);
        if (decoded.width() >= wanted.width() && decoded.height() >= wanted.height()) {
            return divisor;
        }
    }
    return 1;
}

}  // namespace

CoverPicture::CoverPicture(const QString& file, QWidget* parent) : PictureBox(parent), file_(file) {
    if (!file_.isEmpty()) {
        QImageReader reader(file_);
        fullSize_ = PictureBound::sizeOf(reader);
    }
}

void CoverPicture::resizeEvent(QResizeEvent* event) {
    PictureBox::resizeEvent(event);
    if (fullSize_.isEmpty() || event->size().isEmpty()) {
        return;
    }
    const QSize devicePixels = (QSizeF(event->size()) * devicePixelRatioF()).toSize();
    const int divisor = divisorFor(fullSize_, devicePixels);
    if (divisor == divisor_) {
        return;
    }
    divisor_ = divisor;
    QImageReader reader(file_);
    reader.setScaledSize(divided(fullSize_, divisor));
    setPicture(PictureBound::read(reader));
}
