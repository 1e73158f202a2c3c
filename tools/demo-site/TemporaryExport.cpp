/*
 * Builds an export in a sibling folder of the target, so that putting it in place is a single
 * rename inside one parent folder. The constructor makes, locks and marks the folder, and an empty
 * path_ records that one of these steps failed. commit() takes the marker out, flushes, renames
 * and sets committed_, which keeps the destructor from deleting anything. sweepLeftovers() needs
 * no instance: it goes by name, ownership, marker and lock.
 */
#include "TemporaryExport.h"

#include "platform/DurableFiles.h"
#include "platform/FolderHold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The six characters QTemporaryDir makes unique.
const QString kSuffix = QStringLiteral(".export-XXXXXX");

// The constructor and sweepLeftovers() both build names from this, so that a sweep finds what an
// export made: "/srv/site" gives ".site".
QString prefixFor(const QFileInfo& target) {
    return QStringLiteral(".") + target.fileName();
}

QString markerPath(const QString& folder) {
    return folder + QLatin1Char('/') + QLatin1String(TemporaryExport::kMarkerName);
}

// NewOnly makes the open fail if the file already exists, and a short write counts as failure too.
bool writeMarker(const QString& folder) {
    QFile marker(markerPath(folder));
    const QByteArray text(TemporaryExport::kMarkerText);
    return marker.open(QIODevice::NewOnly) && marker.write(text) == text.size();
}

// The marker as written: a plain file (not a link) holding the marker's text.
bool hasMarker(const QString& folder) {
    const QFileInfo info(markerPath(folder));
    const QByteArray text(TemporaryExport::kMarkerText);
    // isFile() follows links, hence the separate test for a link.
    if (info.isSymLink() || !info.isFile() || info.size() != text.size()) {
        return false;
    }
    QFile marker(info.filePath());
    // Asks for one byte more than the text, so a file that has grown since the size check does not
    // match.
    return marker.open(QIODevice::ReadOnly) && marker.read(text.size() + 1) == text;
}

}  // namespace

TemporaryExport::TemporaryExport(const QString& target) : target_(target) {
    const QFileInfo info(target);
    QTemporaryDir made(info.absolutePath() + QLatin1Char('/') + prefixFor(info) + kSuffix);
    if (!made.isValid()) {
        return;
    }
    // `made` goes out of scope with the constructor and would otherwise take the folder with it.
    made.setAutoRemove(false);
    path_ = made.path();
    // The lock comes before the marker: a sweep running at the same moment passes over a folder
    // without a marker, and once the marker is there the lock is held.
    hold_ = std::make_unique<FolderHold>(path_);
    if (!hold_->isHeld() || !writeMarker(path_)) {
        QDir(path_).removeRecursively();
        path_.clear();
    }
}

TemporaryExport::~TemporaryExport() {
    // hold_ is destroyed after this body, so the folder is still locked while it is being removed.
    if (!committed_ && !path_.isEmpty()) {
        QDir(path_).removeRecursively();
    }
}

bool TemporaryExport::isValid() const {
    return !path_.isEmpty();
}

QString TemporaryExport::path() const {
    return path_;
}

// Call it only while isValid(): it works on path_ without checking that it is set.
bool TemporaryExport::commit(QString* error) {
    // Not part of the site. A run killed from here on leaves a folder that is
    // no longer swept, but never a marker in the site.
    if (!QFile::remove(markerPath(path_))) {
        *error = QStringLiteral("cannot remove the export's marker");
        return false;
    }
    QString why;
    // Flushing before the rename keeps a power cut from leaving the target's name on files whose
    // contents never reached the disk.
    if (!DurableFiles::flushFileSystemOf(path_, &why)) {
        *error = QStringLiteral("cannot flush the export to disk: %1").arg(why);
        return false;
    }
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) !=
        0) {
        *error = QStringLiteral("cannot put the export in place as %1: %2")
                     .arg(target_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Set before the last flush: the folder already bears the target's name, so a failure below
    // returns false but leaves the site in place.
    committed_ = true;
    if (!DurableFiles::flushFolder(QFileInfo(target_).absolutePath(), &why)) {
        *error = QStringLiteral("cannot flush the folder of %1 to disk: %2").arg(target_, why);
        return false;
    }
    return true;
}

QStringList TemporaryExport::sweepLeftovers(const QString& target) {
    const QFileInfo info(target);
    // The file name is escaped because a dot in it would match any character. For "site",
    // ".site.export-a1B2c3" matches and ".site2.export-a1B2c3" does not.
    const QRegularExpression ours(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefixFor(info)) + QStringLiteral("\\.export-[A-Za-z0-9]{6}")));
    const QDir parent(info.absolutePath());
    QStringList notes;
    for (const QString& name :
         parent.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = parent.filePath(name);
        if (!ours.match(name).hasMatch() || !FolderHold::isOwnFolder(path) || !hasMarker(path)) {
            continue;
        }
        // Taking the lock is the test, and keeping it until the end of this round covers the
        // removal as well.
        const FolderHold hold(path);
        if (hold.isHeld()) {
            // Nobody holds it: its export was killed.
            notes << (QDir(path).removeRecursively()
                          ? QStringLiteral("removed %1, left by an interrupted export").arg(path)
                          : QStringLiteral("cannot remove %1, left by an interrupted export")
                                .arg(path));
        } else {
            notes << QStringLiteral("left %1 alone: another export is writing it").arg(path);
        }
    }
    return notes;
}
