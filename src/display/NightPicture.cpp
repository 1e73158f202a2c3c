#include "display/NightPicture.h"

#include <algorithm>

namespace NightPicture {
namespace {

// Written on whole 32-bit pixels, branch-free, so that the compiler makes it
// a few vector instructions for several pixels at a time.
void invertRow(QRgb* row, int width) {
    for (int x = 0; x < width; ++x) {
        const QRgb v = row[x];
        const int r = static_cast<int>((v >> 16) & 0xff);
        const int g = static_cast<int>((v >> 8) & 0xff);
        const int b = static_cast<int>(v & 0xff);
        const int shift = 255 - std::max(r, std::max(g, b)) - std::min(r, std::min(g, b));
        row[x] = (v & 0xff000000u) | static_cast<QRgb>((r + shift) << 16) |
                 static_cast<QRgb>((g + shift) << 8) | static_cast<QRgb>(b + shift);
    }
}

bool isRgb32(const QImage& image) {
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
}

}  // namespace

QRgb pixel(QRgb rgb) {
    QRgb one = rgb;
    invertRow(&one, 1);
    return one;
}

void invert(QImage& image) {
    if (image.isNull()) {
        return;
    }
    if (!isRgb32(image)) {
        image.convertTo(QImage::Format_RGB32);
    }
    for (int y = 0; y < image.height(); ++y) {
        invertRow(reinterpret_cast<QRgb*>(image.scanLine(y)), image.width());
    }
}

QImage of(const QImage& image, const QRect& source) {
    if (source.isEmpty() || !image.rect().contains(source)) {
        return {};
    }
    QImage night = image.copy(source);
    night.setDevicePixelRatio(1.0);
    invert(night);
    return night;
}

}  // namespace NightPicture
