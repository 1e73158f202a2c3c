/*
 * Flushes through the system's own calls: fsync for a file or a folder, syncfs for a whole file
 * system. The two folder calls share onFolder(), and failed() turns the errno of a system call
 * into text.
 */
#include "platform/DurableFiles.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool failed(QString* why) {
    if (why) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
    }
    return false;
}

// Runs `flush` on an open descriptor of the folder at `path`.
template <typename Flush>
bool onFolder(const QString& path, Flush flush, QString* why) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return failed(why);
    }
    const bool flushed = flush(fd) == 0;
    // close() may change errno, which failed() still has to read.
    const int error = errno;
    ::close(fd);
    errno = error;
    return flushed || failed(why);
}

}  // namespace

bool DurableFiles::flushFile(QFile& file, QString* why) {
    // Qt's own buffer goes first: fsync reaches only bytes the system already has.
    if (!file.flush()) {
        if (why) {
            *why = file.errorString();
        }
        return false;
    }
    return ::fsync(file.handle()) == 0 || failed(why);
}

bool DurableFiles::flushFolder(const QString& path, QString* why) {
    return onFolder(path, ::fsync, why);
}

bool DurableFiles::flushFileSystemOf(const QString& path, QString* why) {
    return onFolder(path, ::syncfs, why);
}
