#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

class QIODevice;

// Decodes a rectangle of a JPEG picture with libjpeg, straight into the 32-bit
// pixels Qt paints from: the rows above the rectangle are skipped, those below
// it are never read, and no row is converted a second time.
class JpegDecoder {
public:
    // The pixels inside `rect` of the picture read from `file`, stretched to
    // `size` by taking the nearest pixel (`rect`'s own size: every pixel as it
    // is), in QImage::Format_RGB32. A null image when `file` holds no JPEG
    // picture that libjpeg turns into colours, or `rect` does not lie inside
    // it, or its data are broken beyond what libjpeg makes good.
    static QImage decode(QIODevice& file, const QRect& rect, QSize size);
};
