/*
 * Holds a folder through an exclusive flock on a descriptor of its own; handle_ is non-negative
 * only while that lock is held.
 */
#include "platform/FolderHold.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

FolderHold::FolderHold(const QString& path)
    : handle_(::open(QFile::encodeName(path).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
    // The lock goes with the open descriptor, which the system closes when
    // the process dies.
    if (handle_ >= 0 && ::flock(handle_, LOCK_EX | LOCK_NB) != 0) {
        ::close(handle_);
        // Makes isHeld false and keeps the destructor from closing the descriptor again.
        handle_ = -1;
    }
}

FolderHold::~FolderHold() {
    if (handle_ >= 0) {
        ::close(handle_);
    }
}

bool FolderHold::isHeld() const {
    return handle_ >= 0;
}

bool FolderHold::isOwnFolder(const QString& path) {
    struct stat status {};
    // lstat describes a link itself, so a link to a folder fails S_ISDIR.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid();
}
