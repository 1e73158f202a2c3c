#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <optional>

class QIODevice;

// What the program reads of JPEG files itself, without Qt's image readers.
class JpegDecoder {
public:
    // The size of the JPEG picture read from `file`, from its frame header,
    // as libjpeg reads it; little more than the segments before the picture's
    // data is read. An empty size when `file` is no JPEG file libjpeg takes or
    // breaks off before the picture's data.
    static QSize size(QIODevice& file);

    // The part `rect` of the JPEG picture in `bytes` (the whole picture when
    // there is no `rect`), in QImage::Format_RGB32: the very pixels of Qt's
    // JPEG reader, which has libjpeg decode to 24-bit rows and then converts
    // every row; here libjpeg writes Qt's layout itself, and stops after the
    // last row wanted. A null image when the bytes are no JPEG picture libjpeg
    // can give in colour, when it lies beyond PictureBound or `rect` is not
    // inside it, or when libjpeg fails: Qt's reader then decides.
    static QImage decode(const QByteArray& bytes, const std::optional<QRect>& rect = {});
};
