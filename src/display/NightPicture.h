#pragma once

#include <QImage>
#include <QRect>

// The page at night: every pixel's lightness inverted, its hue and chroma
// kept, so that dark text on a light page becomes light text on a dark page
// and coloured pictures keep their colours. For a pixel (r, g, b) each channel
// c becomes c + 255 - max(r, g, b) - min(r, g, b): HSL lightness L goes to
// 1 - L exactly, max - min stays. Done twice, it gives the pixel back.
namespace NightPicture {

// The picture at night, in place, in one pass over its pixels; a picture of
// another format than 32-bit RGB is made one first. A null image stays null.
void invert(QImage& image);

// `source` of `image` at night; a null image when `source` is not inside
// `image`.
QImage of(const QImage& image, const QRect& source);

// `picture` at night, smoothly scaled to `size` (smoothlyScaled): inverted
// before it is scaled when it has fewer pixels than `size`, after otherwise, so
// that the inversion is one pass over the smaller of the two. Grey pixels come
// out the same either way (their inversion is 255 - c, which commutes with
// filtering); where two colours meet, an enlarged picture shows the mixture of
// their night colours rather than the night colour of their mixture.
QImage scaled(QImage picture, QSize size);

// One pixel at night, alpha kept.
QRgb pixel(QRgb rgb);

}  // namespace NightPicture
