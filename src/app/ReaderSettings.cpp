#include "app/ReaderSettings.h"

#include "app/Installation.h"
#include "app/WholeFile.h"
#include "platform/RegularFile.h"

#include <QByteArrayView>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <optional>
#include <utility>

Q_LOGGING_CATEGORY(lcReaderSettings, "paginora.settings", QtWarningMsg)

namespace ReaderSettings {
namespace {

constexpr char kSection[] = "reader";
constexpr char kKey[] = "night";

// The choice made in this run, once read or set.
std::optional<bool>& current() {
    static std::optional<bool> value;
    return value;
}

QString settingsPath() {
    return Installation::pageFolderFile(QString::fromLatin1(Installation::kSettingsFileName));
}

bool sameWord(QByteArrayView a, QByteArrayView b) {
    return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

// The section a line opens, if it opens one.
std::optional<QByteArrayView> sectionOf(QByteArrayView line) {
    const QByteArrayView t = line.trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']')) {
        return std::nullopt;
    }
    return t.sliced(1, t.size() - 2).trimmed();
}

bool opensOurSection(QByteArrayView line) {
    const std::optional<QByteArrayView> section = sectionOf(line);
    return section && sameWord(*section, kSection);
}

// The value of a "key=value" line for `key`, if it is one.
std::optional<QByteArrayView> valueOf(QByteArrayView line, const char* key) {
    const qsizetype equals = line.indexOf('=');
    if (equals < 0 || !sameWord(line.first(equals).trimmed(), key)) {
        return std::nullopt;
    }
    QByteArrayView value = line.sliced(equals + 1);
    const qsizetype comment = value.indexOf(';');
    return (comment >= 0 ? value.first(comment) : value).trimmed();
}

bool isOn(QByteArrayView value) {
    return sameWord(value, "true") || value == "1" || sameWord(value, "yes") ||
           sameWord(value, "on");
}

// Calls `use` with each line of `text`, its line end left out.
template <typename Use>
void forEachLine(const QByteArray& text, Use use) {
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype end = text.indexOf('\n', at);
        const qsizetype stop = end < 0 ? text.size() : end;
        use(QByteArrayView(text).sliced(at, stop - at));
        at = stop + 1;
    }
}

// The file's text; nothing when it is missing, no regular file or too long.
// A FIFO or a device in its place is never opened, so reading cannot block.
std::optional<QByteArray> readText(const QString& path) {
    if (!QFileInfo(path).exists()) {
        return QByteArray();
    }
    std::optional<QByteArray> text = RegularFile::readStart(path, kMaxFileBytes + 1);
    if (text && text->size() > kMaxFileBytes) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

bool nightIn(const QByteArray& text) {
    bool inSection = false;
    bool on = false;
    forEachLine(text, [&](QByteArrayView line) {
        if (sectionOf(line)) {
            inSection = opensOurSection(line);
        } else if (inSection) {
            if (const std::optional<QByteArrayView> value = valueOf(line, kKey)) {
                on = isOn(*value);
            }
        }
    });
    return on;
}

QByteArray withNight(const QByteArray& text, bool on) {
    QList<QByteArrayView> lines;
    forEachLine(text, [&](QByteArrayView line) { lines << line; });
    // Lines added end as the file's first line does; that line is never one
    // of the key's, so the choice is the same when the text is rewritten again.
    const QByteArray cr = !lines.isEmpty() && lines.first().endsWith('\r') ? "\r" : "";
    // Every line of the key goes; one is put back at the end of the first
    // [reader] section, or in a new section at the end of the file.
    QList<QByteArrayView> out;
    out.reserve(lines.size() + 2);
    qsizetype at = -1;
    bool inSection = false;
    for (const QByteArrayView line : std::as_const(lines)) {
        if (sectionOf(line)) {
            inSection = opensOurSection(line);
        } else if (inSection && valueOf(line, kKey)) {
            continue;
        }
        out << line;
        if (inSection && (at < 0 || at == out.size() - 1)) {
            at = out.size();
        }
    }
    const QByteArray header = QByteArray("[") + kSection + "]" + cr;
    if (at < 0) {
        out << header;
        at = out.size();
    }
    const QByteArray setting = QByteArray(kKey) + (on ? "=true" : "=false") + cr;
    out.insert(at, setting);
    QByteArray result;
    result.reserve(text.size() + header.size() + setting.size() + 2);
    for (const QByteArrayView line : std::as_const(out)) {
        result += line;
        result += '\n';
    }
    return result;
}

bool night() {
    if (!current()) {
        const std::optional<QByteArray> text = readText(settingsPath());
        if (!text) {
            qCInfo(lcReaderSettings) << "paginora.ini not read; night mode off";
        }
        current() = text && nightIn(*text);
    }
    return *current();
}

bool setNight(bool on) {
    current() = on;
    const QString path = settingsPath();
    const std::optional<QByteArray> text = readText(path);
    if (!text) {
        qCInfo(lcReaderSettings) << "paginora.ini not rewritten: not a regular file of its size";
        return false;
    }
    const QByteArray updated = withNight(*text, on);
    return bool(WholeFile::replace(path, updated));
}

}  // namespace ReaderSettings
