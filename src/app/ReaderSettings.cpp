#include "app/ReaderSettings.h"

#include "app/Installation.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QSaveFile>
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

// The section a line opens, if it opens one.
std::optional<QByteArray> sectionOf(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']')) {
        return std::nullopt;
    }
    return t.mid(1, t.size() - 2).trimmed().toLower();
}

// The value of a "key=value" line for `key`, if it is one.
std::optional<QByteArray> valueOf(const QByteArray& line, const char* key) {
    const qsizetype equals = line.indexOf('=');
    if (equals < 0 || line.left(equals).trimmed().toLower() != key) {
        return std::nullopt;
    }
    QByteArray value = line.mid(equals + 1);
    const qsizetype comment = value.indexOf(';');
    if (comment >= 0) {
        value.truncate(comment);
    }
    return value.trimmed().toLower();
}

bool isOn(const QByteArray& value) {
    return value == "true" || value == "1" || value == "yes" || value == "on";
}

// The file's text; nothing when it is missing, no regular file or too long.
// A FIFO or a device in its place is never opened, so reading cannot block.
std::optional<QByteArray> readText(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        return QByteArray();
    }
    if (!info.isFile() || info.isSymLink() || info.size() > kMaxFileBytes) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray text = file.read(kMaxFileBytes + 1);
    if (text.size() > kMaxFileBytes) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

bool nightIn(const QByteArray& text) {
    bool inSection = false;
    bool on = false;
    for (const QByteArray& line : text.split('\n')) {
        if (const std::optional<QByteArray> section = sectionOf(line)) {
            inSection = *section == kSection;
        } else if (inSection) {
            if (const std::optional<QByteArray> value = valueOf(line, kKey)) {
                on = isOn(*value);
            }
        }
    }
    return on;
}

QByteArray withNight(const QByteArray& text, bool on) {
    const QByteArray cr = text.contains("\r\n") ? "\r" : "";
    QList<QByteArray> lines = text.split('\n');
    // split() gives one empty piece after a final line end.
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    // Every line of the key goes; one is put back at the end of the first
    // [reader] section, or in a new section at the end of the file.
    QList<QByteArray> out;
    qsizetype at = -1;
    bool inSection = false;
    for (const QByteArray& line : std::as_const(lines)) {
        if (const std::optional<QByteArray> section = sectionOf(line)) {
            inSection = *section == kSection;
        } else if (inSection && valueOf(line, kKey)) {
            continue;
        }
        out << line;
        if (inSection && (at < 0 || at == out.size() - 1)) {
            at = out.size();
        }
    }
    if (at < 0) {
        out << QByteArray("[") + kSection + "]" + cr;
        at = out.size();
    }
    out.insert(at, QByteArray(kKey) + (on ? "=true" : "=false") + cr);
    return out.join('\n') + '\n';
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
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
           file.write(updated) == updated.size() && file.commit();
}

}  // namespace ReaderSettings
