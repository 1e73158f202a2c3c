#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

class QIODevice;
class QString;

// Decodes a rectangle of a JPEG picture with libjpeg, straight into the 32-bit
// pixels Qt paints from: the rows above the rectangle are skipped, those below
// it are never read, and no row is converted a second time.
class JpegDecoder {
public:
    // The pixels inside `rect` of the picture read from `file`, stretched to
    // `size` by taking the nearest pixel (`rect`'s own size: every pixel as it
    // is), in QImage::Format_RGB32. A null image when `file` holds no JPEG
    // picture that libjpeg turns into colours, or `rect` does not lie inside
    // it, or its data are broken beyond what libjpeg makes good. The pixels
    // go into `reuse` when it is an image of that size and format held by
    // nobody else: a large new image costs the system a page fault for every
    // few kilobytes.
    static QImage decode(QIODevice& file, const QRect& rect, QSize size, QImage reuse = {});
    // The same for the picture in the file at `path`, its upper and lower
    // parts decoded at once, the lower on a thread of the global pool: on a
    // machine with more than one core the picture is there sooner.
    static QImage decodeInTwo(const QString& path, const QRect& rect, QSize size,
                              QImage reuse = {});

    // The size of the JPEG picture read from `file`, from its frame header;
    // only the segments before the picture's data are read. An empty size when
    // `file` is no JPEG file or breaks off before the picture's data.
    static QSize size(QIODevice& file);
};
