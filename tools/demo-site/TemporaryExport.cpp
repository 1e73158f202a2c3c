#include "TemporaryExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// mkdtemp's six characters.
const QString kSuffix = QStringLiteral(".export-XXXXXX");

QString prefixFor(const QFileInfo& target) {
    return QStringLiteral(".") + target.fileName();
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// An open descriptor of the folder at `path` itself, never of what a
// symbolic link there points to; -1 when it cannot be opened.
int openFolder(const QString& path) {
    return ::open(QFile::encodeName(path).constData(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool syncFolder(const QString& path) {
    const int fd = openFolder(path);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// Every file and folder of the export on the disk: one flush of its file
// system, where flushing each of thousands of files costs a journal commit
// apiece.
bool syncAll(const QString& folder) {
    const int fd = openFolder(folder);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::syncfs(fd) == 0;
    ::close(fd);
    return synced;
}

QString markerPath(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(TemporaryExport::kMarkerName);
}

bool writeMarker(const QString& folder) {
    QFile marker(markerPath(folder));
    const QByteArray text(TemporaryExport::kMarkerText);
    return marker.open(QIODevice::NewOnly) && marker.write(text) == text.size();
}

// The marker as written: a plain file (not a link) holding the marker's text.
bool hasMarker(const QString& folder) {
    const QString path = markerPath(folder);
    struct stat status {};
    const QByteArray text(TemporaryExport::kMarkerText);
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size != text.size()) {
        return false;
    }
    QFile marker(path);
    return marker.open(QIODevice::ReadOnly) && marker.read(text.size() + 1) == text;
}

// A folder that one of our exports into that target made: by name, a real
// folder (not a link), ours, with our marker in it.
bool isOurLeftover(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid() && hasMarker(path);
}

}  // namespace

TemporaryExport::TemporaryExport(const QString& target) : target_(target) {
    const QFileInfo info(target);
    QByteArray pattern =
        QFile::encodeName(info.absolutePath() + QLatin1Char('/') + prefixFor(info) + kSuffix);
    if (!::mkdtemp(pattern.data())) {
        return;
    }
    path_ = QFile::decodeName(pattern);
    lock_ = openFolder(path_);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0 || !writeMarker(path_)) {
        QDir(path_).removeRecursively();
        path_.clear();
    }
}

TemporaryExport::~TemporaryExport() {
    if (!committed_ && !path_.isEmpty()) {
        QDir(path_).removeRecursively();
    }
    if (lock_ >= 0) {
        ::close(lock_);
    }
}

bool TemporaryExport::isValid() const {
    return !path_.isEmpty();
}

QString TemporaryExport::path() const {
    return path_;
}

bool TemporaryExport::commit(QString* error) {
    // Not part of the site. A run killed from here on leaves a folder that is
    // no longer swept, but never a marker in the site.
    if (!QFile::remove(markerPath(path_))) {
        *error = QStringLiteral("cannot remove the export's marker: %1").arg(systemError());
        return false;
    }
    if (!syncAll(path_)) {
        *error = QStringLiteral("cannot flush the export to disk: %1").arg(systemError());
        return false;
    }
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) !=
        0) {
        *error =
            QStringLiteral("cannot put the export in place as %1: %2").arg(target_, systemError());
        return false;
    }
    committed_ = true;
    if (!syncFolder(QFileInfo(target_).absolutePath())) {
        *error =
            QStringLiteral("cannot flush the folder of %1 to disk: %2").arg(target_, systemError());
        return false;
    }
    return true;
}

QStringList TemporaryExport::sweepLeftovers(const QString& target) {
    const QFileInfo info(target);
    const QRegularExpression ours(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefixFor(info)) + QStringLiteral("\\.export-[A-Za-z0-9]{6}")));
    const QDir parent(info.absolutePath());
    QStringList notes;
    for (const QString& name :
         parent.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = parent.filePath(name);
        if (!ours.match(name).hasMatch() || !isOurLeftover(path)) {
            continue;
        }
        const int fd = openFolder(path);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody holds it: its export was killed.
            notes << (QDir(path).removeRecursively()
                          ? QStringLiteral("removed %1, left by an interrupted export").arg(path)
                          : QStringLiteral("cannot remove %1, left by an interrupted export")
                                .arg(path));
        } else {
            notes << QStringLiteral("left %1 alone: another export is writing it").arg(path);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return notes;
}
