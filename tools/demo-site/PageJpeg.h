#pragma once

#include <QByteArray>
#include <QImage>

// Encodes a drawn page as JPEG straight from its 32-bit pixels with
// libjpeg-turbo, which reads them as they lie in memory: Qt's own JPEG writer
// first converts every row, a third of the encoding time of a page. An empty
// array when the image cannot be encoded.
QByteArray encodePageJpeg(const QImage& image, int quality);
