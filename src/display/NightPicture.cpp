#include "display/NightPicture.h"

#include <algorithm>

namespace NightPicture {

QRgb pixel(QRgb rgb) {
    const int r = qRed(rgb);
    const int g = qGreen(rgb);
    const int b = qBlue(rgb);
    const int shift = 255 - std::max({r, g, b}) - std::min({r, g, b});
    return qRgba(r + shift, g + shift, b + shift, qAlpha(rgb));
}

QImage of(const QImage& image, const QRect& source) {
    if (source.isEmpty() || !image.rect().contains(source)) {
        return {};
    }
    const QImage pixels =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_RGB32);
    QImage night(source.size(), pixels.format());
    night.setDevicePixelRatio(1.0);
    for (int y = 0; y < source.height(); ++y) {
        const auto* from =
            reinterpret_cast<const QRgb*>(pixels.constScanLine(source.top() + y)) + source.left();
        auto* to = reinterpret_cast<QRgb*>(night.scanLine(y));
        std::transform(from, from + source.width(), to, pixel);
    }
    return night;
}

}  // namespace NightPicture
