#include "pages/ResumeFile.h"

#include "app/Installation.h"
#include "app/WholeFile.h"
#include "platform/RegularFile.h"

#include <limits>

namespace ResumeFile {
namespace {

// A decimal number of at most `digits` digits, no sign, no blank.
std::optional<int> numberIn(const QByteArray& field, int maximum) {
    if (field.isEmpty() || field.size() > 5) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value <= maximum ? std::optional<int>(value) : std::nullopt;
}

bool isKeepable(const QString& stem) {
    const QByteArray bytes = stem.toUtf8();
    return !bytes.isEmpty() && bytes.size() <= kMaxStemBytes && !bytes.contains('\t') &&
           !bytes.contains('\r') && !bytes.contains('\n');
}

// The file's text, or nothing when it is missing, no regular file (a FIFO or
// device is never opened: reading cannot block), a link or too long.
std::optional<QByteArray> readText() {
    std::optional<QByteArray> text =
        RegularFile::readStart(Installation::pageFolderFile(fileName()), kMaxBytes + 1);
    if (text && text->size() > kMaxBytes) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

QString fileName() {
    return QStringLiteral("Riprendi");
}

QMap<QString, ResumePlace> placesIn(const QByteArray& text) {
    QMap<QString, ResumePlace> places;
    if (text.size() > kMaxBytes) {
        return places;
    }
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 3) {
            continue;
        }
        const QString stem = QString::fromUtf8(fields[0]);
        const std::optional<int> page = numberIn(fields[1], std::numeric_limits<qint16>::max());
        const std::optional<int> band = numberIn(fields[2], kMaxBand);
        if (!page || !band || !isKeepable(stem) || places.contains(stem)) {
            continue;
        }
        places.insert(stem, {static_cast<qint16>(*page), *band});
        if (places.size() == kMaxBooks) {
            break;
        }
    }
    return places;
}

QByteArray textOf(const QMap<QString, ResumePlace>& places) {
    QByteArray text;
    for (auto it = places.cbegin(); it != places.cend(); ++it) {
        text += it.key().toUtf8() + '\t' + QByteArray::number(it->page) + '\t' +
                QByteArray::number(it->band) + "\r\n";
    }
    return text;
}

std::optional<ResumePlace> recall(const QString& stem) {
    const std::optional<QByteArray> text = readText();
    if (!text) {
        return std::nullopt;
    }
    const QMap<QString, ResumePlace> places = placesIn(*text);
    const auto it = places.constFind(stem);
    return it == places.cend() ? std::nullopt : std::optional<ResumePlace>(*it);
}

// Written whole and flushed as the bookmarks are: whatever stood at the name
// (a link, a FIFO) is replaced, never written through.
bool keep(const QString& stem, ResumePlace place) {
    if (!isKeepable(stem) || place.page < 0 || place.band < 0 || place.band > kMaxBand) {
        return false;
    }
    QMap<QString, ResumePlace> places = placesIn(readText().value_or(QByteArray()));
    if (!places.contains(stem) && places.size() >= kMaxBooks) {
        places.erase(places.begin());
    }
    places.insert(stem, place);
    const QByteArray text = textOf(places);
    return bool(WholeFile::replace(Installation::pageFolderFile(fileName()), text));
}

}  // namespace ResumeFile
