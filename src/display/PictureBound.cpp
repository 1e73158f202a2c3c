/*
 * Checks the size in a picture's header against the bound before any pixels are read, then brings
 * the pixels to sRGB and turns them upright. read() goes through sizeOf(), which also sets the
 * reader's allocation limit.
 */
#include "display/PictureBound.h"

#include <QColorSpace>
#include <QImageReader>
#include <QTransform>

namespace {

// As Qt's reader turns a picture by its transformation: mirrored, then a
// quarter turn clockwise.
QImage turnedUpright(const QImage& picture, QImageIOHandler::Transformations how) {
    const QImage mirrored = picture.mirrored(how.testFlag(QImageIOHandler::TransformationMirror),
                                             how.testFlag(QImageIOHandler::TransformationFlip));
    // A three-quarter turn has all three flags: mirrored both ways is a half turn, and the quarter
    // turn completes it.
    return how.testFlag(QImageIOHandler::TransformationRotate90)
               ? mirrored.transformed(QTransform().rotate(90))
               : mirrored;
}

}  // namespace

bool PictureBound::allows(QSize size) {
    // The sides alone are not enough: 16384 × 16384 passes both checks but has 268,435,456 pixels,
    // against a limit of 8,699,840.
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
    // Turned here, after the colours: Qt's turn drops the colour space.
    const bool upright = reader.autoTransform();
    reader.setAutoTransform(false);
    QImage picture = reader.read();
    const QColorSpace srgb(QColorSpace::SRgb);
    if (!picture.isNull() && picture.colorSpace().isValid() && picture.colorSpace() != srgb) {
        picture.convertToColorSpace(srgb);
    }
    return upright ? turnedUpright(picture, reader.transformation()) : picture;
}
