#include "app/Installation.h"

#include "library/BookCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace Installation {
namespace {

QSettings settings() {
    return QSettings(pageFolderFile(QString::fromLatin1(kSettingsFileName)), QSettings::IniFormat);
}

// Settings are read afresh on every call: the file is tiny, and an edit made
// while the program runs takes effect at once.
QVariant settingsValue(const QString& key, const QVariant& fallback) {
    const QSettings s = settings();
    if (s.status() != QSettings::NoError) {
        return fallback;
    }
    return s.value(key, fallback);
}

bool writeFileWhenMissing(const QString& path, const QByteArray& bytes) {
    if (QFileInfo::exists(path)) {
        return true;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

bool copyFileWhenMissing(const QString& from, const QString& to) {
    if (from.isEmpty() || QFileInfo::exists(to)) {
        return true;
    }
    return QFile::copy(from, to);
}

}  // namespace

QString pageFolderPath() {
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Paginora\\");
#else
    const QString home = qEnvironmentVariable("PAGINORA_HOME");
    const QString folder = home.isEmpty() ? QDir::homePath() + QStringLiteral("/Paginora") : home;
    return QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/');
#endif
}

QString pageFolderFile(const QString& fileName) {
    return pageFolderPath() + fileName;
}

bool preparePageFolder() {
    const QString folder = pageFolderPath();
    if (!QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        return false;
    }
    // Either file may fail to appear (a read-only folder): the program still runs,
    // with default values and without its tune.
    writeFileWhenMissing(pageFolderFile(QString::fromLatin1(kSettingsFileName)),
                         defaultSettingsText());
    copyFileWhenMissing(assetPath(QStringLiteral("Internet.mid")),
                        pageFolderFile(QStringLiteral("Internet.mid")));
    return true;
}

QString siteBase() {
    return settingsValue(QStringLiteral("site/base"), QString::fromLatin1(kDefaultSiteBase))
        .toString();
}

QString contactAddress() {
    return settingsValue(QStringLiteral("site/contact"), QString::fromLatin1(kDefaultContact))
        .toString();
}

int requestTimeoutMs() {
    bool ok = false;
    const double seconds =
        settingsValue(QStringLiteral("site/timeout"), kDefaultTimeoutSeconds).toDouble(&ok);
    return ok && seconds > 0 ? qRound(seconds * 1000.0) : kDefaultTimeoutSeconds * 1000;
}

std::optional<QString> remoteFolderFor(const QString& title) {
    if (title.isEmpty()) {
        return std::nullopt;
    }
    const QSettings s = settings();
    const QString key = QStringLiteral("folders/") + title;
    if (s.status() != QSettings::NoError || !s.contains(key)) {
        return std::nullopt;
    }
    return s.value(key).toString();
}

QByteArray defaultSettingsText() {
    QByteArray text;
    text += "[site]\n";
    text += QByteArray("base=") + kDefaultSiteBase + '\n';
    text += QByteArray("contact=") + kDefaultContact + '\n';
    text += "timeout=" + QByteArray::number(kDefaultTimeoutSeconds) + '\n';
    text += "\n[folders]\n";
    for (const BookEntry& book : BookCatalogue::builtInRows()) {
        text += book.Title.toUtf8() + '=' + book.DefaultRemoteFolder.toUtf8() + '\n';
    }
    return text;
}

QString assetPath(const QString& name) {
    const QString appDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QStringList folders = {
        qEnvironmentVariable("PAGINORA_ASSET_DIR"),
        appDir.isEmpty() ? QString() : appDir + QStringLiteral("/../share/paginora"),
        QStringLiteral(PAGINORA_INSTALLED_ASSET_DIR),
        QStringLiteral(PAGINORA_SOURCE_ASSET_DIR),
    };
    for (const QString& folder : folders) {
        if (folder.isEmpty()) {
            continue;
        }
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path)) {
            return QFileInfo(path).absoluteFilePath();
        }
    }
    return {};
}

}  // namespace Installation
