#pragma once

#include <QByteArray>
#include <QImage>

// Encodes a drawn page as JPEG straight from its 32-bit pixels with
// libjpeg-turbo, which reads them as they lie in memory: Qt's own JPEG writer
// first converts every row, a third of the encoding time of a page. An empty
// array when the image cannot be encoded.
QByteArray encodePageJpeg(const QImage& image, int quality);

// Encodes an image with Qt's JPEG writer, at `quality` (the writer's own
// default when -1), progressive when asked. The demo books' pages and the odd
// pictures of the demo site are written so.
QByteArray writeJpeg(const QImage& image, int quality = -1, bool progressive = false);
