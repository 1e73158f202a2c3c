/*
 * Stores a page's text inside its JPEG file and reads it back. withText bounds the text's UTF-8
 * bytes, splits them into comment segments and inserts these near the file's start, so that read
 * meets them before the picture's data. read walks the segments in turn, collects the pieces and
 * decodes them once it reaches the start of the scan. Pieces are cut by byte count and may split a
 * character, so they must be joined in file order before decoding.
 */
#include "text/EmbeddedText.h"

#include "platform/RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <array>

namespace {

constexpr uchar kMarker = 0xFF;
constexpr uchar kSoi = 0xD8;
constexpr uchar kSos = 0xDA;
constexpr uchar kEoi = 0xD9;
constexpr uchar kCom = 0xFE;
constexpr uchar kApp0 = 0xE0;
constexpr qsizetype kPrefixSize = sizeof(EmbeddedText::kPrefix) - 1;
// A segment's length counts its own two bytes.
constexpr qsizetype kMaxPayload = 0xFFFF - 2;
// 65533 - 16 = 65517 bytes of text, so the longest text, 262144 bytes, takes five segments: four
// full ones and one of 76 bytes.
constexpr qsizetype kMaxPiece = kMaxPayload - kPrefixSize;

QByteArray prefix() {
    // The array is wrapped without a copy; it lives as long as the program.
    return QByteArray::fromRawData(EmbeddedText::kPrefix, kPrefixSize);
}

// The UTF-8 bytes of `text`, cut at a character's start within the bound.
QByteArray boundedUtf8(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() <= EmbeddedText::kMaxTextBytes) {
        return utf8;
    }
    // utf8[end] is the first byte left out. If a character's bytes C3 A0 lie at 262143 and 262144,
    // the loop steps back from A0 to C3, and the text ends before both.
    qsizetype end = EmbeddedText::kMaxTextBytes;
    // Continuation bytes are 10xxxxxx.
    while (end > 0 && (static_cast<uchar>(utf8[end]) & 0xC0) == 0x80) {
        --end;
    }
    utf8.truncate(end);
    return utf8;
}

QByteArray segment(const QByteArray& piece) {
    // A piece of 5 bytes gives 2 + 16 + 5 = 23, written high byte first as 00 17; the marker's two
    // bytes are not counted.
    const qsizetype length = 2 + kPrefixSize + piece.size();
    QByteArray bytes;
    bytes.reserve(2 + length);
    bytes.append(static_cast<char>(kMarker)).append(static_cast<char>(kCom));
    bytes.append(static_cast<char>((length >> 8) & 0xFF)).append(static_cast<char>(length & 0xFF));
    bytes.append(prefix()).append(piece);
    return bytes;
}

// Where the text's segments go: after SOI and the JFIF header right after it,
// which a JFIF file must keep first.
qsizetype insertionPoint(const QByteArray& jpeg) {
    const auto at = [&jpeg](qsizetype i) { return static_cast<uchar>(jpeg[i]); };
    if (jpeg.size() >= 6 && at(2) == kMarker && at(3) == kApp0) {
        // A header length of 16 gives 4 + 16 = 20, the first byte after the header. A length that
        // reaches past the end of the data is not followed, and the segments go right after SOI.
        const qsizetype end = 4 + (qsizetype{at(4)} << 8 | at(5));
        if (end <= jpeg.size()) {
            return end;
        }
    }
    return 2;
}

bool readExactly(QIODevice& file, char* into, qint64 count) {
    while (count > 0) {
        const qint64 read = file.read(into, count);
        if (read <= 0) {
            return false;
        }
        into += read;
        count -= read;
    }
    return true;
}

// Reads instead of seeking, so a file that ends inside the segment is noticed.
bool skip(QIODevice& file, qint64 count) {
    std::array<char, 4096> discard{};
    while (count > 0) {
        const qint64 read = file.read(discard.data(), std::min<qint64>(count, discard.size()));
        if (read <= 0) {
            return false;
        }
        count -= read;
    }
    return true;
}

// The next marker's code, after any fill bytes; nothing at the end.
std::optional<uchar> nextMarker(QIODevice& file) {
    char byte = 0;
    if (!file.getChar(&byte) || static_cast<uchar>(byte) != kMarker) {
        return std::nullopt;
    }
    while (static_cast<uchar>(byte) == kMarker) {
        if (!file.getChar(&byte)) {
            return std::nullopt;
        }
    }
    return static_cast<uchar>(byte);
}

std::optional<QString> decoded(const QByteArray& utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Converting to a QString is what runs the decoder, so hasError can be asked only after this
    // line.
    QString text = decoder.decode(utf8);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

QByteArray EmbeddedText::withText(const QByteArray& jpeg, const QString& text) {
    if (jpeg.size() < 2 || static_cast<uchar>(jpeg[0]) != kMarker ||
        static_cast<uchar>(jpeg[1]) != kSoi) {
        return jpeg;
    }
    const QByteArray utf8 = boundedUtf8(text);
    QByteArray segments;
    // An empty text still takes one segment: the page has no words, and says so.
    qsizetype from = 0;
    do {
        segments.append(segment(utf8.mid(from, kMaxPiece)));
        from += kMaxPiece;
    } while (from < utf8.size());
    QByteArray result = jpeg;
    result.insert(insertionPoint(jpeg), segments);
    return result;
}

std::optional<QString> EmbeddedText::read(QIODevice& file) {
    std::array<char, 2> two{};
    if (!readExactly(file, two.data(), 2) || static_cast<uchar>(two[0]) != kMarker ||
        static_cast<uchar>(two[1]) != kSoi) {
        return std::nullopt;
    }
    QByteArray utf8;
    bool found = false;
    // Each marker counts, also one that is skipped or has no length, so the walk is bounded
    // whatever the file holds.
    for (int segments = 0; segments < kMaxSegments; ++segments) {
        const std::optional<uchar> marker = nextMarker(file);
        if (!marker || *marker == kEoi || *marker == kSoi) {
            return std::nullopt;
        }
        if (*marker == kSos) {
            // A text that was found but is empty gives an empty string, which differs from the
            // nothing given for a file without one.
            return found ? decoded(utf8) : std::nullopt;
        }
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7)) {
            continue;  // markers without a length
        }
        if (!readExactly(file, two.data(), 2)) {
            return std::nullopt;
        }
        const qint64 length = qint64{static_cast<uchar>(two[0])} << 8 | static_cast<uchar>(two[1]);
        // A length of 2 is an empty segment; less would make the payload negative.
        if (length < 2) {
            return std::nullopt;
        }
        const qint64 payload = length - 2;
        if (*marker != kCom || payload < kPrefixSize) {
            if (!skip(file, payload)) {
                return std::nullopt;
            }
            continue;
        }
        QByteArray bytes(payload, Qt::Uninitialized);
        if (!readExactly(file, bytes.data(), payload)) {
            return std::nullopt;
        }
        if (!bytes.startsWith(prefix())) {
            continue;
        }
        // Tested before appending, so the collected bytes never exceed the bound.
        if (utf8.size() + payload - kPrefixSize > kMaxTextBytes) {
            return std::nullopt;
        }
        utf8.append(bytes.constData() + kPrefixSize, payload - kPrefixSize);
        found = true;
    }
    return std::nullopt;
}

std::optional<QString> EmbeddedText::read(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return read(buffer);
}

// Only a regular file, as every page file is read: a pipe would wait for its
// writer, a link may lead out of the page folder.
std::optional<QString> EmbeddedText::readFile(const QString& path) {
    QFile file;
    if (!RegularFile::openForReading(file, path)) {
        return std::nullopt;
    }
    return read(file);
}
