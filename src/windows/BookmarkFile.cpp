#include "windows/BookmarkFile.h"

#include "app/NumberText.h"

#include <QFile>
#include <QLocale>
#include <QSaveFile>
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

// The new text goes to a temporary file that replaces the old one only when
// it is written whole; QSaveFile refuses to replace a file that is read-only.
// Unbuffered, so that a write that fails (a full disk) is seen: QSaveFile
// commits a buffered file whose flush failed, empty.
bool store(qint16 index, qint16 page) {
    QSaveFile file(fileName(index));
    const QByteArray line = QByteArray::number(page) + "\r\n";
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
           file.write(line) == line.size() && file.commit();
}

std::optional<qint16> recall(qint16 index) {
    QFile file(fileName(index));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return firstValue(file.readLine());
}

std::optional<qint16> firstValue(const QByteArray& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(QString::fromLatin1(valueText(text)).trimmed(), &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    // nearbyint rounds a half to the even neighbour.
    const double whole = std::nearbyint(value);
    if (whole < std::numeric_limits<qint16>::min() || whole > std::numeric_limits<qint16>::max()) {
        return std::nullopt;
    }
    return static_cast<qint16>(whole);
}

}  // namespace BookmarkFile
