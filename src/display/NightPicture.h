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

// One pixel at night, alpha kept.
QRgb pixel(QRgb rgb);

}  // namespace NightPicture
