/*
 * Collects a JPEG picture's Exif orientation and ICC profile from its segments, then applies both
 * to decoded pixels. The wants calls judge a segment by its first bytes, the add calls take its
 * payload and fill the state that everything else reads. Once the header is read, shownSize() and
 * storedRect() translate between the picture as shown and as stored, and shown() turns the cut
 * piece before converting its colours. Damaged input ends in a neutral value, orientation 1 or an
 * empty profile, not in an error.
 */
#include "display/JpegMetadata.h"

#include <QColorSpace>
#include <QTransform>

namespace {

// The lengths are given because the identifiers contain zero bytes, where a length found by
// searching for the terminator would stop short.
constexpr QByteArrayView kExifId("Exif\0\0", 6);
constexpr QByteArrayView kIccId("ICC_PROFILE\0", 12);
// The profile's identifier, then the chunk's number and the number of chunks.
constexpr qsizetype kIccHeader = kIccId.size() + 2;
// wantsApp1() and wantsApp2() see at most kIdLength bytes, so both identifiers must fit in them:
// 12 + 2 = 14, and 6 is less.
static_assert(kIccHeader == JpegMetadata::kIdLength && kExifId.size() <= kIccHeader);
constexpr quint16 kOrientationTag = 0x0112;
constexpr quint16 kShortType = 3;
constexpr qsizetype kIfdEntry = 12;

// The numbers of a TIFF structure, read in its own byte order; nothing is
// read beyond its bytes.
class TiffBytes {
public:
    explicit TiffBytes(QByteArrayView bytes) : bytes_(bytes) {}

    // False when the bytes do not start with a TIFF header.
    bool readByteOrder() {
        // Eight bytes hold the byte order mark, the number 42 and the offset of the first
        // directory.
        if (bytes_.size() < 8) {
            return false;
        }
        if (bytes_.startsWith("II")) {
            littleEndian_ = true;
        } else if (!bytes_.startsWith("MM")) {
            return false;
        }
        quint16 magic = 0;
        return read16(2, magic) && magic == 42;
    }
    bool read16(qint64 at, quint16& value) const {
        // `at` is 64 bits wide, so a 32-bit offset from the file plus a few bytes cannot wrap
        // round and pass this check.
        if (at < 0 || at + 2 > bytes_.size()) {
            return false;
        }
        const auto b0 = static_cast<quint8>(bytes_[at]);
        const auto b1 = static_cast<quint8>(bytes_[at + 1]);
        value = static_cast<quint16>(littleEndian_ ? b0 | b1 << 8 : b0 << 8 | b1);
        return true;
    }
    bool read32(qint64 at, quint32& value) const {
        quint16 first = 0;
        quint16 second = 0;
        if (!read16(at, first) || !read16(at + 2, second)) {
            return false;
        }
        // The halves are already in the right byte order, only their places differ: 08 00 00 00
        // after "II" gives first = 8, second = 0, so 8.
        value = littleEndian_ ? quint32{second} << 16 | first : quint32{first} << 16 | second;
        return true;
    }

private:
    QByteArrayView bytes_;
    bool littleEndian_ = false;
};

// The orientation in the first directory of a TIFF structure; 1 when there
// is none or it is no orientation.
int orientationIn(QByteArrayView tiff) {
    TiffBytes bytes(tiff);
    quint32 directory = 0;
    quint16 entries = 0;
    if (!bytes.readByteOrder() || !bytes.read32(4, directory) ||
        !bytes.read16(directory, entries)) {
        return 1;
    }
    // The entry count comes from the file, but the loop ends at the first entry that reaches past
    // the bytes.
    for (qint64 entry = qint64{directory} + 2; entries > 0; --entries, entry += kIfdEntry) {
        quint16 tag = 0;
        quint16 type = 0;
        quint32 count = 0;
        quint16 value = 0;
        if (!bytes.read16(entry, tag) || !bytes.read16(entry + 2, type) ||
            !bytes.read32(entry + 4, count) || !bytes.read16(entry + 8, value)) {
            return 1;
        }
        // An entry is tag, type, count and value at 0, 2, 4 and 8. A short sits in the first two
        // bytes of the value field in either byte order, so read16 at 8 is enough. The first
        // orientation entry decides, even when it is malformed.
        if (tag == kOrientationTag) {
            return type == kShortType && count == 1 && value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

}  // namespace

void JpegMetadata::addApp1(QByteArrayView payload) {
    if (exifSeen_ || !payload.startsWith(kExifId)) {
        return;
    }
    // Set before parsing, so a first Exif segment with a broken directory still keeps later ones
    // out.
    exifSeen_ = true;
    // Offsets in the TIFF structure count from its own start, just after the identifier.
    orientation_ = orientationIn(payload.sliced(kExifId.size()));
}

bool JpegMetadata::wantsApp1(QByteArrayView start) const {
    return !exifSeen_ && start.startsWith(kExifId);
}

bool JpegMetadata::wantsApp2(qsizetype length, QByteArrayView start) const {
    // chunkBytes_ counts profile data only, so the 14 header bytes are added to what is still
    // allowed.
    return !chunksDamaged_ && start.startsWith(kIccId) &&
           length <= kMaxProfileBytes - chunkBytes_ + kIccHeader;
}

void JpegMetadata::addApp2(QByteArrayView payload) {
    if (chunksDamaged_ || payload.size() <= kIccHeader || !payload.startsWith(kIccId)) {
        return;
    }
    // Through quint8, since a plain char may be signed and would make numbers above 127 negative.
    const int number = static_cast<quint8>(payload[kIccId.size()]);
    const int count = static_cast<quint8>(payload[kIccId.size() + 1]);
    // The first chunk fixes the number of chunks, and later ones must agree with it. A count of 0
    // leaves the list empty and fails the test below.
    if (chunks_.empty() && count > 0) {
        chunks_.resize(static_cast<size_t>(count));
    }
    const QByteArrayView data = payload.sliced(kIccHeader);
    const bool fits = number >= 1 && number <= count &&
                      static_cast<size_t>(count) == chunks_.size() &&
                      chunks_[static_cast<size_t>(number - 1)].isEmpty() &&
                      data.size() <= kMaxProfileBytes - chunkBytes_;
    // One bad or repeated chunk gives up the whole profile for good: with the flag set, later
    // chunks are neither wanted nor added.
    if (!fits) {
        chunks_.clear();
        chunkBytes_ = 0;
        chunksDamaged_ = true;
        return;
    }
    chunks_[static_cast<size_t>(number - 1)] = data.toByteArray();
    chunkBytes_ += data.size();
}

QByteArray JpegMetadata::profile() const {
    QByteArray whole;
    for (const QByteArray& chunk : chunks_) {
        // A chunk without data is never stored, so an empty one here means it is missing.
        if (chunk.isEmpty()) {
            return {};
        }
    }
    whole.reserve(chunkBytes_);
    for (const QByteArray& chunk : chunks_) {
        whole += chunk;
    }
    return whole;
}

QSize JpegMetadata::shownSize(QSize stored) const {
    return transposes() ? stored.transposed() : stored;
}

// Expects `shown` to lie inside shownSize(stored). For orientation 6 and a stored 400 x 300, the
// shown top band (0, 0, 300, 100) gives (0, 300 - 0 - 300, 100, 300), the left 100 columns. Each
// case must stay the inverse of the same case in oriented().
QRect JpegMetadata::storedRect(const QRect& shown, QSize stored) const {
    const int w = stored.width();
    const int h = stored.height();
    const QRect r = shown;
    switch (orientation_) {
        case 2:
            return {w - r.x() - r.width(), r.y(), r.width(), r.height()};
        case 3:
            return {w - r.x() - r.width(), h - r.y() - r.height(), r.width(), r.height()};
        case 4:
            return {r.x(), h - r.y() - r.height(), r.width(), r.height()};
        case 5:
            return {r.y(), r.x(), r.height(), r.width()};
        case 6:
            return {r.y(), h - r.x() - r.width(), r.height(), r.width()};
        case 7:
            return {w - r.y() - r.height(), h - r.x() - r.width(), r.height(), r.width()};
        case 8:
            return {w - r.y() - r.height(), r.x(), r.height(), r.width()};
        default:
            return r;
    }
}

QImage JpegMetadata::shown(const QImage& piece) const {
    return inSrgb(oriented(piece));
}

QImage JpegMetadata::oriented(const QImage& piece) const {
    const QTransform quarterTurn = QTransform().rotate(90);
    switch (orientation_) {
        case 2:
            return piece.mirrored(true, false);
        case 3:
            return piece.mirrored(true, true);
        case 4:
            return piece.mirrored(false, true);
        case 5:
            // The turn is clockwise and comes first; with the mirroring after it, rows and columns
            // simply change places.
            return piece.transformed(quarterTurn).mirrored(true, false);
        case 6:
            return piece.transformed(quarterTurn);
        case 7:
            return piece.transformed(quarterTurn).mirrored(false, true);
        case 8:
            return piece.transformed(QTransform().rotate(270));
        default:
            return piece;
    }
}

QImage JpegMetadata::inSrgb(QImage piece) const {
    const QByteArray bytes = profile();
    if (bytes.isEmpty() || piece.isNull()) {
        return piece;
    }
    const QColorSpace space = QColorSpace::fromIccProfile(bytes);
    const QColorSpace srgb(QColorSpace::SRgb);
    if (!space.isValid() || space == srgb) {
        return piece;
    }
    // This only labels the pixels with their space; the next call changes their values.
    piece.setColorSpace(space);
    piece.convertToColorSpace(srgb);
    return piece;
}
