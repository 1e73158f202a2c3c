#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QtGlobal>

// The segments cameras and colour-managed tools write into JPEG files, made
// byte by byte for tests: an Exif orientation (APP1) and an ICC profile in
// chunks (APP2), put into a JPEG file made by any encoder.
namespace JpegSegments {

// One entry of a TIFF directory.
struct TiffEntry {
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value;  // the first two bytes of the value field for a short
};

inline constexpr quint16 kOrientationTag = 0x0112;
inline constexpr quint16 kShort = 3;
inline constexpr quint16 kLong = 4;

inline void append16(QByteArray& bytes, quint32 value, bool bigEndian) {
    const auto high = static_cast<char>((value >> 8) & 0xFF);
    const auto low = static_cast<char>(value & 0xFF);
    bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
}

inline void append32(QByteArray& bytes, quint32 value, bool bigEndian) {
    append16(bytes, bigEndian ? value >> 16 : value & 0xFFFF, bigEndian);
    append16(bytes, bigEndian ? value & 0xFFFF : value >> 16, bigEndian);
}

// The bytes of an APP1 Exif segment after its length: a TIFF header and its
// first directory at `directory` (8 right after the header) claiming `count`
// entries, of which `entries` are written.
inline QByteArray exifPayload(const QList<TiffEntry>& entries, bool bigEndian = false,
                              quint32 directory = 8, int count = -1, quint16 magic = 42) {
    QByteArray tiff(bigEndian ? "MM" : "II");
    append16(tiff, magic, bigEndian);
    append32(tiff, directory, bigEndian);
    append16(tiff, count < 0 ? static_cast<quint32>(entries.size()) : quint32(count), bigEndian);
    for (const TiffEntry& entry : entries) {
        append16(tiff, entry.tag, bigEndian);
        append16(tiff, entry.type, bigEndian);
        append32(tiff, entry.count, bigEndian);
        if (entry.type == kShort) {
            append16(tiff, entry.value, bigEndian);
            append16(tiff, 0, bigEndian);
        } else {
            append32(tiff, entry.value, bigEndian);
        }
    }
    append32(tiff, 0, bigEndian);  // no further directory
    return QByteArray("Exif\0\0", 6) + tiff;
}

// An Exif orientation as cameras write it: after a few other tags.
inline QByteArray orientationPayload(int orientation, bool bigEndian = false) {
    return exifPayload(
        {{0x010F, 2, 4, 0}, {0x0110, 2, 4, 0}, {kOrientationTag, kShort, 1, quint32(orientation)}},
        bigEndian);
}

// A whole segment: its marker, its length, its bytes.
inline QByteArray segment(int marker, const QByteArray& payload) {
    QByteArray bytes;
    bytes.append(char(0xFF)).append(static_cast<char>(marker));
    append16(bytes, static_cast<quint32>(payload.size() + 2), true);
    return bytes + payload;
}

inline constexpr int kApp1 = 0xE1;
inline constexpr int kApp2 = 0xE2;

// The bytes of one APP2 chunk of an ICC profile after its length.
inline QByteArray profileChunk(const QByteArray& data, int number, int count) {
    return QByteArray("ICC_PROFILE\0", 12).append(char(number)).append(char(count)) + data;
}

// `profile` in `chunks` APP2 segments of about equal length.
inline QByteArray profileSegments(const QByteArray& profile, int chunks) {
    QByteArray bytes;
    const qsizetype length = (profile.size() + chunks - 1) / chunks;
    for (int i = 0; i < chunks; ++i) {
        bytes += segment(kApp2, profileChunk(profile.mid(i * length, length), i + 1, chunks));
    }
    return bytes;
}

// A JPEG file with `segments` put right after its start of image.
inline QByteArray inserted(QByteArray jpeg, const QByteArray& segments) {
    return jpeg.insert(2, segments);
}

// Where the pixel shown at `shown` is stored in a picture of `stored` pixels
// written with an Exif orientation: the orientation's own definition (which
// stored row and column become the top row and the left column shown).
inline QPoint storedPoint(QPoint shown, QSize stored, int orientation) {
    const int w = stored.width();
    const int h = stored.height();
    const int x = shown.x();
    const int y = shown.y();
    switch (orientation) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {y, h - 1 - x};
        case 7:
            return {w - 1 - y, h - 1 - x};
        case 8:
            return {w - 1 - y, x};
        default:
            return shown;
    }
}

inline bool transposes(int orientation) {
    return orientation >= 5;
}

// The picture to store with `orientation` so that it shows as `shown`.
inline QImage storedFor(const QImage& shown, int orientation) {
    const QImage source = shown.convertToFormat(QImage::Format_RGB32);
    const QSize size = transposes(orientation) ? source.size().transposed() : source.size();
    QImage stored(size, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QPoint at = storedPoint({x, y}, size, orientation);
            stored.setPixel(at, source.pixel(x, y));
        }
    }
    return stored;
}

// How `stored`, written with `orientation`, shows.
inline QImage shownFrom(const QImage& stored, int orientation) {
    const QImage source = stored.convertToFormat(QImage::Format_RGB32);
    const QSize size = transposes(orientation) ? source.size().transposed() : source.size();
    QImage shown(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            shown.setPixel(x, y, source.pixel(storedPoint({x, y}, source.size(), orientation)));
        }
    }
    return shown;
}

}  // namespace JpegSegments
