/*
 * Turns a QImage into JPEG bytes in two ways: straight through libjpeg-turbo, or through Qt's
 * image writer. Neither function keeps state between calls.
 */
#include "PageJpeg.h"

#include <QBuffer>
#include <QImageWriter>

#include <turbojpeg.h>

#include <memory>

namespace {

// How a 32-bit QImage pixel lies in memory: 0xAARRGGBB as a native integer.
constexpr int kPixelFormat = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? TJPF_BGRX : TJPF_XRGB;

struct CompressorDeleter {
    void operator()(void* handle) const { tjDestroy(handle); }
};

struct BufferDeleter {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

}  // namespace

QByteArray encodePageJpeg(const QImage& image, int quality) {
    // The compressor is told one pixel layout only, so any other format is converted first. The
    // fourth byte of an ARGB32 pixel is skipped as padding, so alpha has no effect.
    const QImage pixels =
        image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_RGB32);
    const std::unique_ptr<void, CompressorDeleter> compressor(tjInitCompress());
    if (!compressor || pixels.isNull()) {
        return {};
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed = tjCompress2(compressor.get(), pixels.constBits(), pixels.width(),
                                   static_cast<int>(pixels.bytesPerLine()), pixels.height(),
                                   kPixelFormat, &out, &size, TJSAMP_420, quality, 0);
    // With a null `out`, libjpeg-turbo allocates the buffer itself. It is taken over before the
    // result is checked, so the failure return frees it too.
    const std::unique_ptr<unsigned char, BufferDeleter> jpeg(out);
    if (failed != 0) {
        return {};
    }
    // Copies the bytes, since the library's buffer is freed on return.
    return QByteArray(reinterpret_cast<const char*>(jpeg.get()), static_cast<qsizetype>(size));
}

QByteArray writeJpeg(const QImage& image, int quality, bool progressive) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}
