#pragma once

#include <QImage>

// Reduces a picture to 8-bit indexed colour with a palette of exactly 256
// entries, chosen by median cut over the picture's own colours.
QImage toIndexed256(const QImage& image);
