#include "display/SmoothScaling.h"

#include "display/PictureBuffers.h"

#include <QPainter>

QImage smoothlyScaled(const QImage& picture, QSize size) {
    if (picture.isNull() || size.isEmpty()) {
        return {};
    }
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    if (size == opaque.size()) {
        return opaque;
    }
    if (size.width() * 2 < opaque.width() || size.height() * 2 < opaque.height()) {
        return opaque.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QImage scaled = PictureBuffers::image(size, QImage::Format_RGB32);
    if (scaled.isNull()) {
        return {};
    }
    QPainter painter(&scaled);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), size), opaque);
    return scaled;
}
