/*
 * Inverts the lightness of 32-bit pixels in place, row by row, with SSE2 where the build has it.
 * of() and scaled() work on images of their own and pass them to invert(). The vector loop leaves
 * the end of a row to the plain one, so both must give equal results.
 */
#include "display/NightPicture.h"

#include "display/SmoothScaling.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NightPicture {
namespace {

// One pixel at a time.
void invertPixels(QRgb* row, int width) {
    for (int x = 0; x < width; ++x) {
        const QRgb v = row[x];
        const int r = static_cast<int>((v >> 16) & 0xff);
        const int g = static_cast<int>((v >> 8) & 0xff);
        const int b = static_cast<int>(v & 0xff);
        // For (200, 50, 10) the shift is 255 - 200 - 10 = 45, giving (245, 95, 55). Results lie
        // between 255 - max and 255 - min, so no channel spills into its neighbour.
        const int shift = 255 - std::max(r, std::max(g, b)) - std::min(r, std::min(g, b));
        row[x] = (v & 0xff000000u) | static_cast<QRgb>((r + shift) << 16) |
                 static_cast<QRgb>((g + shift) << 8) | static_cast<QRgb>(b + shift);
    }
}

#if defined(__SSE2__)
// Four pixels at a time. Each channel c becomes (c - min) + (255 - max), two
// byte operations that cannot overflow since min <= c <= max.
void invertRow(QRgb* row, int width) {
    const __m128i lowByte = _mm_set1_epi32(0xff);
    const __m128i colour = _mm_set1_epi32(0x00ffffff);
    const __m128i all = _mm_set1_epi8(static_cast<char>(0xff));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        // Rows need not start on a 16-byte boundary, hence the unaligned load and store.
        auto* at = reinterpret_cast<__m128i*>(row + x);
        const __m128i v = _mm_loadu_si128(at);
        const __m128i g = _mm_srli_epi32(v, 8);
        const __m128i r = _mm_srli_epi32(v, 16);
        // Byte 0 of each pixel: max(b, g, r), min(b, g, r).
        const __m128i most = _mm_and_si128(_mm_max_epu8(v, _mm_max_epu8(g, r)), lowByte);
        const __m128i least = _mm_and_si128(_mm_min_epu8(v, _mm_min_epu8(g, r)), lowByte);
        // Copies byte 0 to the three colour bytes.
        const auto spread = [](__m128i b0) {
            return _mm_or_si128(b0, _mm_or_si128(_mm_slli_epi32(b0, 8), _mm_slli_epi32(b0, 16)));
        };
        const __m128i night =
            _mm_add_epi8(_mm_sub_epi8(v, spread(least)), _mm_sub_epi8(all, spread(most)));
        // The alpha byte may have wrapped in the sum, so it is taken from `v` again.
        _mm_storeu_si128(at,
                         _mm_or_si128(_mm_and_si128(night, colour), _mm_andnot_si128(colour, v)));
    }
    // The last 0 to 3 pixels.
    invertPixels(row + x, width - x);
}
#else
void invertRow(QRgb* row, int width) {
    invertPixels(row, width);
}
#endif

// Premultiplied formats are left out: their channels are scaled by alpha, and the formula counts
// from 255.
bool isRgb32(const QImage& image) {
    return image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
}

}  // namespace

QRgb pixel(QRgb rgb) {
    QRgb one = rgb;
    invertPixels(&one, 1);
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
        // scanLine() detaches shared pixels, so other copies of the image keep theirs.
        invertRow(reinterpret_cast<QRgb*>(image.scanLine(y)), image.width());
    }
}

QImage scaled(QImage picture, QSize size) {
    // In 64 bits, as the product of two int sides can overflow.
    if (static_cast<qint64>(picture.width()) * picture.height() <
        static_cast<qint64>(size.width()) * size.height()) {
        invert(picture);
        return smoothlyScaled(picture, size);
    }
    QImage night = smoothlyScaled(picture, size);
    invert(night);
    return night;
}

QImage of(const QImage& image, const QRect& source) {
    if (source.isEmpty() || !image.rect().contains(source)) {
        return {};
    }
    QImage night = image.copy(source);
    // The copy carries over the ratio of `image`, while `source` counts plain pixels.
    night.setDevicePixelRatio(1.0);
    invert(night);
    return night;
}

}  // namespace NightPicture
