#pragma once

#include "display/JpegMetadata.h"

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
    // breaks off before the picture's data. The size is the picture's as it
    // is shown: turned as its Exif orientation says.
    static QSize size(QIODevice& file);
    // How the JPEG picture in `bytes` is meant to be shown; upright and
    // without a profile when the bytes are no JPEG file libjpeg takes.
    static JpegMetadata metadata(const QByteArray& bytes);

    // The part `rect` of the JPEG picture in `bytes` (the whole picture when
    // there is no `rect`), in QImage::Format_RGB32: the very pixels of Qt's
    // JPEG reader, which has libjpeg decode to 24-bit rows and then converts
    // every row; here libjpeg writes Qt's layout itself, and stops after the
    // last row wanted. A null image when the bytes are no JPEG picture libjpeg
    // can give in colour, when it lies beyond PictureBound or `rect` is not
    // inside it, or when libjpeg fails: Qt's reader then decides.
    // The picture and `rect` are the picture as it is shown (metadata()):
    // turned and mirrored as its Exif orientation says, in sRGB when it has
    // a colour profile. An upright picture without a profile is decoded only
    // down to the last row of `rect`; any other is decoded as far as the part
    // of the stored picture that shows as `rect` needs, then turned and
    // converted.
    static QImage decode(const QByteArray& bytes, const std::optional<QRect>& rect = {});
};
