/*
 * Replaces a file's contents by writing a new file beside it, flushing it and renaming it over the
 * old one, so a failure before the rename leaves the old contents in place. `replace` first
 * refuses targets and folders that cannot be used, then has a new file claimed, written and
 * renamed, and flushes the folder last. Failures on the way are reduced to a `Failure`, which
 * `causeText` puts into words for the user, while the system's own wording goes to the log.
 */
#include "app/WholeFile.h"

#include "platform/DurableFiles.h"
#include "platform/PageFolderLeftovers.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace WholeFile {
namespace {

Q_LOGGING_CATEGORY(lcFiles, "paginora.files", QtWarningMsg)

// A name already taken (a leftover, another reader's) is passed over.
constexpr int kNameTries = 16;

// Read-only for whoever runs the program, the super-user included: the mode
// says so even where the system would let the super-user write.
bool isReadOnlyFile(const QFileInfo& target) {
    constexpr QFile::Permissions kWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    // A link is never read-only here, whatever it points at: the rename replaces the link itself.
    // A missing file is not read-only either.
    return target.isFile() && !target.isSymLink() &&
           (!target.isWritable() || !(target.permissions() & kWrite));
}

Failure systemFailure(const std::error_code& error, const QString& folder) {
    const std::error_condition condition = error.default_error_condition();
#ifdef EDQUOT
    // A used-up quota has no name in std::errc, so its number is compared; for the user it is a
    // full disk.
    if (condition == std::error_condition(EDQUOT, std::generic_category())) {
        return Failure::DiskFull;
    }
#endif
    if (condition == std::errc::no_space_on_device) {
        return Failure::DiskFull;
    }
    if (condition == std::errc::permission_denied ||
        condition == std::errc::operation_not_permitted ||
        condition == std::errc::read_only_file_system) {
        return Failure::FolderReadOnly;
    }
    if (condition == std::errc::no_such_file_or_directory ||
        condition == std::errc::not_a_directory) {
        // The missing name may be the new file's own, so the folder is looked at again before it
        // is called missing.
        return QFileInfo(folder).isDir() ? Failure::WriteFailed : Failure::FolderMissing;
    }
    return Failure::WriteFailed;
}

// For errno values; 0 matches no case above and comes out as WriteFailed.
Failure systemFailure(int error, const QString& folder) {
    return systemFailure(std::error_code(error, std::generic_category()), folder);
}

Failure fileFailure(const QFile& file, int error, const QString& folder) {
    qCInfo(lcFiles) << "writing" << file.fileName() << "failed:" << file.errorString();
    if (file.error() == QFileDevice::ResourceError) {
        return Failure::DiskFull;
    }
    return systemFailure(error, folder);
}

// A new file of ours beside `path`, claimed; nothing when none can be made.
std::optional<Failure> makeReplacement(QFile& file, const QString& path, const QString& folder) {
    for (int tried = 0; tried < kNameTries; ++tried) {
        file.setFileName(PageFolderLeftovers::replacementName(path));
        // NewOnly makes the open fail on a name in use instead of emptying that file. Unbuffered
        // sends the bytes straight to the system, so a full disk shows in what write() returns.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            if (RegularFile::claim(file, file.fileName())) {
                return std::nullopt;
            }
            file.close();
            continue;
        }
        // Kept at once, as exists() may change errno. If the name is there after all, another is
        // tried; if not, the fault lies elsewhere and more names would not help.
        const int error = errno;
        if (!file.exists()) {
            return fileFailure(file, error, folder);
        }
    }
    return Failure::WriteFailed;
}

std::optional<Failure> writeAndRename(QFile& file, const QString& path, const QByteArray& bytes,
                                      const QString& folder) {
    if (file.write(bytes) != bytes.size()) {
        return fileFailure(file, errno, folder);
    }
    QString why;
    if (!DurableFiles::flushFile(file, &why)) {
        qCInfo(lcFiles) << "flushing" << file.fileName() << "failed:" << why;
        const Failure failure = systemFailure(errno, folder);
        // Only a full disk keeps its own cause here; a permission error while flushing becomes
        // WriteFailed, not FolderReadOnly.
        return failure == Failure::DiskFull ? failure : Failure::WriteFailed;
    }
    // Renamed while still claimed: no start-up sweep takes it before.
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error) {
        qCInfo(lcFiles) << "renaming" << file.fileName() << "failed:" << error.message().c_str();
        return systemFailure(error, folder);
    }
    return std::nullopt;
}

}  // namespace

Written replace(const QString& path, const QByteArray& bytes) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (target.isDir() && !target.isSymLink()) {
        return Failure::FolderInPlace;
    }
    // Asked before isWritable(), which is false for a missing folder too and would give the wrong
    // cause.
    if (!QFileInfo(folder).isDir()) {
        return Failure::FolderMissing;
    }
    if (!QFileInfo(folder).isWritable()) {
        return Failure::FolderReadOnly;
    }
    // The rename needs write permission on the folder, not on the file, so without this check a
    // read-only file would be replaced.
    if (isReadOnlyFile(target)) {
        return Failure::FileReadOnly;
    }
    QFile file;
    if (const std::optional<Failure> failure = makeReplacement(file, path, folder)) {
        return *failure;
    }
    if (const std::optional<Failure> failure = writeAndRename(file, path, bytes, folder)) {
        file.remove();
        return *failure;
    }
    file.close();
    // Makes the rename itself last through a power cut. Its outcome does not change the answer, as
    // the new contents are already in place.
    DurableFiles::flushFolder(folder);
    return {};
}

QString causeText(Failure failure) {
    switch (failure) {
        case Failure::DiskFull:
            return QStringLiteral("il disco è pieno");
        case Failure::FolderReadOnly:
            return QStringLiteral("la cartella delle pagine non è scrivibile");
        case Failure::FolderMissing:
            return QStringLiteral("la cartella delle pagine non c'è più");
        case Failure::FileReadOnly:
            return QStringLiteral("il file è di sola lettura");
        case Failure::FolderInPlace:
            return QStringLiteral("al posto del file c'è una cartella");
        case Failure::WriteFailed:
            return QStringLiteral("errore di scrittura sul disco");
    }
    // Reached only by a value outside the cases above.
    return {};
}

}  // namespace WholeFile
