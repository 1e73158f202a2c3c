/*
 * Keeps the picture at full size and scales it only while painting, caching the result so that
 * repaints at an unchanged size reuse it.
 */
#include "forms/PictureBox.h"

#include "display/PictureBound.h"
#include "forms/ClickFilter.h"

#include <QImageReader>
#include <QPainter>

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    connect(new ClickFilter(this), &ClickFilter::clicked, this, &PictureBox::clicked);
}

void PictureBox::setPicture(const QImage& picture) {
    picture_ = picture;
    // A null pixmap's 0 x 0 size fails the check in paintEvent, which forces rescaling even if the
    // control's size stays the same.
    stretched_ = QPixmap();
    update();
}

bool PictureBox::loadPicture(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    setPicture(PictureBound::read(reader));
    return !picture_.isNull();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (picture_.isNull() || size().isEmpty()) {
        return;
    }
    // Stretched at the screen's own pixels, so that it is sharp at 150 % or 200 %.
    const qreal ratio = devicePixelRatioF();
    const QSize devicePixels = (QSizeF(size()) * ratio).toSize();
    if (stretched_.size() != devicePixels || stretched_.devicePixelRatio() != ratio) {
        stretched_ = QPixmap::fromImage(
            picture_.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        // A 100 x 80 control at ratio 1.5 has a 150 x 120 pixmap; without this it would draw too
        // large and be cut off.
        stretched_.setDevicePixelRatio(ratio);
    }
    QPainter(this).drawPixmap(0, 0, stretched_);
}
