// The Exif and ICC segments of a JPEG header on any bytes, without the JPEG
// around them: the input is a run of segments, each a byte naming it (odd:
// APP1, even: APP2), two bytes of length and that many bytes, as the decoder
// hands them over. Then what the reader does with them: the size and the
// rectangle as shown, and a small picture turned and converted.
#include "display/JpegMetadata.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JpegMetadata metadata;
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (qsizetype at = 0; at + 3 <= input.size();) {
        const bool exif = static_cast<quint8>(input[at]) % 2 == 1;
        const qsizetype length = std::min<qsizetype>(
            static_cast<quint8>(input[at + 1]) << 8 | static_cast<quint8>(input[at + 2]),
            input.size() - at - 3);
        const QByteArrayView payload = input.sliced(at + 3, length);
        const QByteArrayView start =
            payload.first(std::min(payload.size(), JpegMetadata::kIdLength));
        if (exif && metadata.wantsApp1(start)) {
            metadata.addApp1(payload);
        } else if (!exif && metadata.wantsApp2(length, start)) {
            metadata.addApp2(payload);
        }
        at += 3 + length;
    }
    if (metadata.orientation() < 1 || metadata.orientation() > 8 ||
        metadata.profile().size() > JpegMetadata::kMaxProfileBytes) {
        std::abort();
    }
    const QSize stored(7, 5);
    const QSize shown = metadata.shownSize(stored);
    const QRect part(1, 2, shown.width() - 1, shown.height() - 2);
    const QRect source = metadata.storedRect(part, stored);
    const QSize sourceSize = shown == stored ? part.size() : part.size().transposed();
    if (!QRect(QPoint(0, 0), stored).contains(source) || source.size() != sourceSize) {
        std::abort();  // the part lies inside the stored picture, just as large
    }
    QImage piece(source.size(), QImage::Format_RGB32);
    piece.fill(0xFF336699);
    if (metadata.shown(piece).size() != part.size()) {
        std::abort();
    }
    return 0;
}
