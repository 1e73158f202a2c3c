/*
 * Lays a small in-memory file system over a folder, so that tests can make that folder read-only
 * or full, or hold a file in place, without touching the disk below. Creation first moves the
 * process into its own mount namespace, then mounts and copies the folder's files in; the
 * destructor takes the mount away again. Failures come back as null or false, with the reason in
 * `why` where there is one.
 */
#include "support/PageFolderMount.h"

#include "app/Installation.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace {

// Needs the privilege to mount. Making every mount private keeps later mounts from spreading to
// the rest of the system. Success is remembered for the whole process, while a failure is tried
// again on the next call.
bool enterOwnMountNamespace(QString* why) {
    static bool entered = false;
    if (!entered && (::unshare(CLONE_NEWNS) != 0 ||
                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
        *why = QStringLiteral("no mount namespace of its own: ") + std::strerror(errno);
        return false;
    }
    entered = true;
    return true;
}

}  // namespace

std::unique_ptr<PageFolderMount> PageFolderMount::create(QString* why, const QString& folder) {
    if (!enterOwnMountNamespace(why)) {
        return nullptr;
    }
    auto mount = std::unique_ptr<PageFolderMount>(
        new PageFolderMount(folder.isEmpty() ? Installation::pageFolderPath() : folder));
    // On failure the unique_ptr runs the destructor, so a mount whose files could not be copied is
    // taken down again.
    if (!mount->mountWithTheFolderFiles(why)) {
        return nullptr;
    }
    return mount;
}

std::unique_ptr<PageFolderMount> PageFolderMount::readOnlyFolder(const QString& folder,
                                                                 QString* why) {
    if (::geteuid() != 0) {
        // Permission bits hold for anyone but root.
        if (!QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner)) {
            *why = QStringLiteral("cannot take the write permission from ") + folder;
        }
        // Null is no failure by itself here: without root there is no mount to own, and only a
        // text in `why` tells that the permissions could not be changed.
        return nullptr;
    }
    auto mount = create(why, folder);
    if (mount && !mount->setReadOnly(true)) {
        *why = QStringLiteral("remounting read-only was refused: ") + std::strerror(errno);
        return nullptr;
    }
    return mount;
}

PageFolderMount::PageFolderMount(const QString& folder)
    : path_(QDir::cleanPath(folder).toLocal8Bit()) {}

PageFolderMount::~PageFolderMount() {
    ::umount2(path_.constData(), MNT_DETACH);
    // The detached file system would otherwise stay the working directory; going in by path again
    // reaches the folder below.
    QDir::setCurrent(QString::fromLocal8Bit(path_));
}

// The kernel refuses the change to read-only while a file there is open for writing. errno is left
// for the caller to report.
bool PageFolderMount::setReadOnly(bool readOnly) {
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount(nullptr, path_.constData(), nullptr, flags, nullptr) == 0;
}

bool PageFolderMount::fill() {
    QFile filler(fillerPath());
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return false;
    }
    const QByteArray chunk(64 * 1024, 'x');
    // Unbuffered writes make a lack of space show at once. An empty 32 MiB mount takes at most 512
    // chunks of 64 KiB.
    while (filler.write(chunk) > 0) {
    }
    struct statvfs space {};
    // A write can stop for other reasons, so success also requires that no free block is left.
    return ::statvfs(path_.constData(), &space) == 0 && space.f_bavail == 0;
}

void PageFolderMount::unfill() {
    QFile::remove(fillerPath());
}

QString PageFolderMount::fillerName() {
    return QStringLiteral(".filler");
}

// Binding a file onto itself makes it a mount point, which cannot be renamed or deleted until
// unpin, though its content can still be written.
bool PageFolderMount::pin(const QString& path) {
    const QByteArray file = path.toLocal8Bit();
    return ::mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr) == 0;
}

void PageFolderMount::unpin(const QString& path) {
    ::umount2(path.toLocal8Bit().constData(), MNT_DETACH);
}

bool PageFolderMount::mountWithTheFolderFiles(QString* why) {
    QDir folder(QString::fromLocal8Bit(path_));
    // Read into memory before mounting, because the mount hides the originals. Subfolders are not
    // carried over.
    QMap<QString, QByteArray> files;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        files.insert(name, TestFiles::read(folder.filePath(name)));
    }
    if (::mount("tmpfs", path_.constData(), "tmpfs", 0, "size=32m") != 0) {
        *why = QStringLiteral("mounting a tmpfs was refused: ") + std::strerror(errno);
        return false;
    }
    QDir::setCurrent(folder.path());  // the new file system, not the one below
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        QFile file(folder.filePath(it.key()));
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) {
            *why = QStringLiteral("cannot carry ") + it.key() + QStringLiteral(" over");
            return false;
        }
    }
    return true;
}

QString PageFolderMount::fillerPath() const {
    return QString::fromLocal8Bit(path_) + QLatin1Char('/') + fillerName();
}
