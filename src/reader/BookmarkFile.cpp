/*
 * Keeps each bookmark's page number in a small file of its own and reads it back, allowing for
 * content edited by hand. store replaces the file that filePath names; recall reads the start of
 * the same file and leaves the parsing to firstValue, which takes the value's characters from
 * valueText. A file that cannot be read and a value that cannot be used both come back as nothing.
 */
#include "reader/BookmarkFile.h"

#include "app/Installation.h"
#include "app/NumberText.h"
#include "platform/RegularFile.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace BookmarkFile {
namespace {

QByteArray valueText(const QByteArray& text) {
    qsizetype at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    if (at < text.size() && text[at] == '"') {
        const qsizetype end = text.indexOf('"', at + 1);
        // Without a closing quote end is -1, and mid takes the rest of the text.
        return text.mid(at + 1, end < 0 ? -1 : end - at - 1);
    }
    qsizetype end = at;
    while (end < text.size() && text[end] != ',' && text[end] != '\r' && text[end] != '\n') {
        ++end;
    }
    return text.mid(at, end - at);
}

}  // namespace

QString fileName(qint16 index) {
    return QStringLiteral("Segnalibro") + NumberText(index);
}

QString filePath(qint16 index) {
    return Installation::pageFolderFile(fileName(index));
}

WholeFile::Written store(qint16 index, qint16 page) {
    return WholeFile::replace(filePath(index), QByteArray::number(page) + "\r\n");
}

std::optional<qint16> recall(qint16 index) {
    const std::optional<QByteArray> start = RegularFile::readStart(filePath(index), kReadBytes);
    if (!start) {
        return std::nullopt;
    }
    return firstValue(*start);
}

QString storeFailureText(qint16 index, WholeFile::Failure failure) {
    return QStringLiteral("Segnalibro n. %1 non memorizzato: %2")
        .arg(QString::number(index), WholeFile::causeText(failure));
}

std::optional<qint16> firstValue(const QByteArray& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(QString::fromLatin1(valueText(text)).trimmed(), &ok);
    // NaN compares false with both limits below, so this test is what keeps it from the cast.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    // nearbyint rounds a half to the even neighbour.
    const double whole = std::nearbyint(value);
    // Tested after rounding: 32767.4 becomes 32767 and passes, 32767.5 becomes 32768 and is
    // refused.
    if (whole < std::numeric_limits<qint16>::min() || whole > std::numeric_limits<qint16>::max()) {
        return std::nullopt;
    }
    return static_cast<qint16>(whole);
}

}  // namespace BookmarkFile
