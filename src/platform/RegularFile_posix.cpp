#include "platform/RegularFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Looked at before it is opened, so that no device is ever opened; checked
// again once open, in case the name changed meanwhile. Non-blocking only for
// the open: a FIFO answers at once and is refused by its type.
int openRegular(const QByteArray& path) {
    struct stat named {};
    if (::lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode)) {
        return -1;
    }
    const int fd =
        ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !sameFile(named, opened)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

namespace RegularFile {

bool openForReading(QFile& file, const QString& path, QIODevice::OpenMode mode) {
    file.close();
    const int fd = openRegular(QFile::encodeName(path));
    if (fd < 0) {
        return false;
    }
    if (!file.open(fd, mode | QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

// flock, not fcntl's locks: it belongs to the open file, not to the process,
// so a second open in this process does not take it over, and it ends with
// the last descriptor of the open file, also when the process is killed.
bool claim(const QFile& file, const QString& path) {
    const int fd = file.handle();
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return false;
    }
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0 &&
           sameFile(opened, named);
}

}  // namespace RegularFile
