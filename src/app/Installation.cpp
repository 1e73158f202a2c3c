#include "app/Installation.h"

#include "library/BookCatalogue.h"
#include "platform/PageFolderLeftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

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

QString systemReason(const std::error_code& error) {
    return QString::fromStdString(error.message());
}

// Creates the folder when missing, makes it the working directory and makes
// sure a file can be written in it: the page cache and the bookmarks live
// there. Nothing when it can be used; else why not, for the user.
std::optional<QString> usePageFolder(const QString& folder) {
    const QFileInfo place(QDir::cleanPath(folder));
    if (place.exists() && !place.isDir()) {
        return QStringLiteral("al suo posto c'è un file, non una cartella");
    }
    const std::filesystem::path path(folder.toStdU16String());
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        return QStringLiteral("non è stato possibile crearla (%1)").arg(systemReason(error));
    }
    std::filesystem::current_path(path, error);
    if (error) {
        return QStringLiteral("non è stato possibile entrarvi (%1)").arg(systemReason(error));
    }
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("paginora.XXXXXX.probe")));
    if (!probe.open()) {
        return QStringLiteral("non vi si può scrivere (%1)").arg(probe.errorString());
    }
    return std::nullopt;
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

bool preparePageFolder(QString* problem) {
    const std::optional<QString> failure = usePageFolder(pageFolderPath());
    if (failure) {
        if (problem) {
            *problem = *failure;
        }
        return false;
    }
    // A run killed in the middle of a download leaves its temporary page file.
    PageFolderLeftovers::remove(pageFolderPath(), std::chrono::seconds(kLongestTimeoutSeconds));
    // Either file may fail to appear (a full disk): the program still runs,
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
    if (!ok || !(seconds > 0)) {
        return kDefaultTimeoutSeconds * 1000;
    }
    // A hand-written "1e300" or "inf" is a long wait, not a number past int;
    // "0.0004" a second, not 0 ms, which would switch every time limit off.
    return qRound(
        std::clamp(seconds, double{kShortestTimeoutSeconds}, double{kLongestTimeoutSeconds}) *
        1000.0);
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
    // Beside the program first, so that an installation moved elsewhere (an
    // unpacked package) still finds its own assets.
    const QStringList folders = {
        qEnvironmentVariable("PAGINORA_ASSET_DIR"),
        appDir.isEmpty() ? QString() : appDir + QStringLiteral("/../share/paginora"),
        QStringLiteral(PAGINORA_INSTALLED_ASSET_DIR),
#ifdef PAGINORA_SOURCE_ASSET_DIR
        QStringLiteral(PAGINORA_SOURCE_ASSET_DIR),
#endif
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
