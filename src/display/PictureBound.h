#pragma once

#include <QImage>
#include <QSize>
#include <QtGlobal>

class QImageReader;

// The largest picture the program takes from outside. A page is about 1240 ×
// 1754 pixels; a header that claims far more (a few hundred bytes can claim
// 65500 × 65500) would have the decoders allocate gigabytes before the first
// row, so such a file counts as no picture at all. Every size is checked from
// the header, before anything is decoded.
class PictureBound {
public:
    static constexpr int kMaxSide = 16384;
    static constexpr qint64 kMaxPixels = qint64{4} * 1240 * 1754;
    // Qt's image readers, in megabytes: a picture within the bound at eight
    // bytes a pixel, its widest format.
    static constexpr int kReaderMegabytes = 72;

    // True when a picture of `size` pixels is one the program takes.
    static bool allows(QSize size);

    // The size in the header `reader` reads; empty when there is none or it
    // lies beyond the bound.
    static QSize sizeOf(QImageReader& reader);
    // The picture `reader` reads, when its header names a size within the
    // bound, in sRGB when it has a colour profile of another space, turned
    // upright when the reader is set to (QImageReader::setAutoTransform());
    // a null image otherwise, nothing decoded.
    static QImage read(QImageReader& reader);
};
