#include "app/Installation.h"

#include "library/BookCatalogue.h"
#include "platform/PageFolderLeftovers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

// The installation values as read at start (readSettings).
struct Settings {
    QString base = QString::fromLatin1(kDefaultSiteBase);
    QString contact = QString::fromLatin1(kDefaultContact);
    int timeoutMs = kDefaultTimeoutSeconds * 1000;
    QHash<QString, QString> folders;
};

Settings& settings() {
    static Settings values;
    return values;
}

// The page folder as made absolute once, before the program changes into it.
QString& preparedPageFolder() {
    static QString folder;
    return folder;
}

// The default for a timeout that is no positive number; at most a day.
int timeoutMsFrom(const QVariant& value) {
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    if (!ok || !(seconds > 0)) {
        return kDefaultTimeoutSeconds * 1000;
    }
    // A hand-written "1e300" or "inf" is a long wait, not a number past int;
    // "0.0004" a second, not 0 ms, which would switch every time limit off.
    return qRound(
        std::clamp(seconds, double{kShortestTimeoutSeconds}, double{kLongestTimeoutSeconds}) *
        1000.0);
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
    if (!preparedPageFolder().isEmpty()) {
        return preparedPageFolder();
    }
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
    // Made absolute before the working folder changes: a relative
    // $PAGINORA_HOME names the folder it named at start, from then on.
    preparedPageFolder().clear();
    preparedPageFolder() = pageFolderPath();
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
    readSettings();
    return true;
}

void readSettings() {
    const QSettings file(pageFolderFile(QString::fromLatin1(kSettingsFileName)),
                         QSettings::IniFormat);
    Settings values;
    if (file.status() == QSettings::NoError) {
        values.base = file.value(QStringLiteral("site/base"), values.base).toString();
        values.contact = file.value(QStringLiteral("site/contact"), values.contact).toString();
        values.timeoutMs = timeoutMsFrom(file.value(QStringLiteral("site/timeout")));
        for (const BookEntry& book : BookCatalogue::builtInRows()) {
            const QString key = QStringLiteral("folders/") + book.Title;
            if (file.contains(key)) {
                values.folders.insert(book.Title, file.value(key).toString());
            }
        }
    }
    settings() = std::move(values);
}

QString siteBase() {
    return settings().base;
}

QString contactAddress() {
    return settings().contact;
}

int requestTimeoutMs() {
    return settings().timeoutMs;
}

std::optional<QString> remoteFolderFor(const QString& title) {
    const auto folder = settings().folders.constFind(title);
    if (title.isEmpty() || folder == settings().folders.cend()) {
        return std::nullopt;
    }
    return *folder;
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
