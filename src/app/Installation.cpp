#include "app/Installation.h"

#include "app/WholeFile.h"
#include "library/BookCatalogue.h"
#include "platform/PageFolderLeftovers.h"
#include "platform/RegularFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Installation {
namespace {

Q_LOGGING_CATEGORY(lcSettings, "paginora.settings", QtWarningMsg)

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

QString settingsPath() {
    return pageFolderFile(QString::fromLatin1(kSettingsFileName));
}

// The settings' bytes, when they are a regular file no larger than any
// settings are; nothing else is read.
std::optional<QByteArray> settingsBytes() {
    std::optional<QByteArray> bytes = RegularFile::readStart(settingsPath(), kMaxSettingsBytes + 1);
    if (bytes && bytes->size() > kMaxSettingsBytes) {
        qCInfo(lcSettings) << settingsPath() << "is larger than any settings: defaults used";
        return std::nullopt;
    }
    return bytes;
}

// A file that is missing, empty or cannot be read (a FIFO, a link, a folder)
// is replaced by the defaults, whole: a full disk leaves it as it was, and the
// next start tries again.
void writeDefaultSettingsWhenUnusable() {
    const std::optional<QByteArray> bytes =
        RegularFile::readStart(settingsPath(), kMaxSettingsBytes + 1);
    if (bytes && !bytes->trimmed().isEmpty()) {
        return;
    }
    if (const auto failure = WholeFile::replace(settingsPath(), defaultSettingsText()).failure()) {
        qCInfo(lcSettings) << "the default settings could not be written:"
                           << WholeFile::causeText(*failure);
    }
}

// A base is a folder: without its trailing slash the pages' paths would run
// on from its last name ("libri" + "scr/…"). An empty one is a missing one.
QString siteBaseFrom(const QVariant& value) {
    QString base = value.toString().trimmed();
    if (base.isEmpty()) {
        return QString::fromLatin1(kDefaultSiteBase);
    }
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    return base;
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

// "link/../Paginora" is the folder beside the link's target, as the system
// goes there, not beside the link: made absolute without cleaning, the part
// that exists is resolved, links and all, and only the rest is cleaned as text.
QString resolvedFolder(const QString& folder) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(
        std::filesystem::absolute(std::filesystem::path(folder.toStdU16String()), error), error);
    if (error) {
        return QDir::cleanPath(QDir(folder).absolutePath());
    }
    return QDir::cleanPath(QString::fromStdU16String(resolved.u16string()));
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
    return resolvedFolder(folder) + QLatin1Char('/');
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
    PageFolderLeftovers::remove(pageFolderPath());
    // Either file may fail to appear (a full disk): the program still runs,
    // with default values and without its tune.
    writeDefaultSettingsWhenUnusable();
    copyFileWhenMissing(assetPath(QStringLiteral("Internet.mid")),
                        pageFolderFile(QStringLiteral("Internet.mid")));
    readSettings();
    return true;
}

// The file is looked at first: QSettings would wait on a FIFO and read a
// device without end.
void readSettings() {
    Settings values;
    for (const BookEntry& book : BookCatalogue::builtInRows()) {
        values.folders.insert(book.Title, book.DefaultRemoteFolder);
    }
    if (!settingsBytes()) {
        settings() = std::move(values);
        return;
    }
    const QSettings file(settingsPath(), QSettings::IniFormat);
    if (file.status() == QSettings::NoError) {
        values.base = siteBaseFrom(file.value(QStringLiteral("site/base")));
        values.contact = file.value(QStringLiteral("site/contact"), values.contact).toString();
        values.timeoutMs = timeoutMsFrom(file.value(QStringLiteral("site/timeout")));
        for (const BookEntry& book : BookCatalogue::builtInRows()) {
            const QString folder =
                file.value(QStringLiteral("folders/") + book.Title).toString().trimmed();
            if (!folder.isEmpty()) {
                values.folders.insert(book.Title, folder);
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
