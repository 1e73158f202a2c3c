#include "display/PictureBound.h"

#include <QColorSpace>
#include <QImageReader>

bool PictureBound::allows(QSize size) {
    return !size.isEmpty() && size.width() <= kMaxSide && size.height() <= kMaxSide &&
           qint64{size.width()} * size.height() <= kMaxPixels;
}

QSize PictureBound::sizeOf(QImageReader& reader) {
    reader.setAllocationLimit(kReaderMegabytes);
    const QSize size = reader.size();
    return allows(size) ? size : QSize();
}

QImage PictureBound::read(QImageReader& reader) {
    if (sizeOf(reader).isEmpty()) {
        return {};
    }
    QImage picture = reader.read();
    const QColorSpace srgb(QColorSpace::SRgb);
    if (!picture.isNull() && picture.colorSpace().isValid() && picture.colorSpace() != srgb) {
        picture.convertToColorSpace(srgb);
    }
    return picture;
}
